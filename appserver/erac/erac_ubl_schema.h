#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zuv::appserver {

// The first place where an invoice or credit note (by its root) departs from its UBL 2.1 schema (an element
// the schema does not know or does not allow there, a second one where one may stand, a value of
// the wrong type), as one Serbian sentence naming the element and its line; none when the
// document conforms. The schemas are the server's own copy, compiled once; nothing is read from
// the network or the disk. The bytes must already have passed SefInvoiceXml::load. Throws
// HttpError 500 when the server's schemas cannot be compiled.
std::optional<QString> eracUblSchemaProblem(const QByteArray& xml);

} // namespace zuv::appserver
