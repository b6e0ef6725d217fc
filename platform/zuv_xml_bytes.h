#pragma once

#include <QByteArray>
#include <QString>

namespace pugi {
class xml_document;
class xml_node;
}

namespace zuv {

// A pugixml document as UTF-8 bytes, saved with its flags (a declaration unless the flags say
// otherwise), so every writer of invoices, exports and drafts produces text one way.
QByteArray zuvXmlSave(const pugi::xml_document& document, const char* indent, unsigned int flags);

// One node and its subtree as UTF-8 bytes, never with a declaration.
QByteArray zuvXmlPrint(const pugi::xml_node& node, const char* indent, unsigned int flags);

// Whether a text holds a control character other than tab, line feed and carriage return. XML 1.0
// cannot carry one, not even as a character reference, so a document with it is not well formed;
// every writer refuses such a text before it writes it.
bool zuvXmlHasControlCharacter(const QString& text);
// The same of UTF-8 bytes, where a byte below 32 is always that control character itself.
bool zuvXmlHasControlCharacter(const QByteArray& utf8);

} // namespace zuv
