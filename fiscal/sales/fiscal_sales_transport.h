#pragma once

#include <QByteArray>
#include "platform/zuv_ordered_json.h"

namespace zuv {

// Above this many UTF-8 bytes an export travels gzipped.
inline constexpr qsizetype kFiscalSalesPlainXmlLimit = 256'000;

// The arguments of a fiscal-sales operation as they go on the wire: an `xml` text over 256,000
// UTF-8 bytes is replaced by `xml_gzip` (gzip level 6, Base64) and `xml_sha256` (of the plain
// bytes, lower-case hex), appended after the other keys, which the server inflates and checks. The
// caller's map is not changed.
ZuvJsonMap fiscalSalesTransport(const ZuvJsonMap& arguments);

// The standard gzip container of the bytes at compression level 6.
QByteArray fiscalSalesGzip(const QByteArray& bytes);

} // namespace zuv
