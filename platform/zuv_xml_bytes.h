#pragma once

#include <QByteArray>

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

} // namespace zuv
