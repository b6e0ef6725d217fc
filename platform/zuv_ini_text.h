#pragma once

#include <QByteArray>
#include <QString>

namespace zuv {

// The text of an INI file: UTF-8 without a leading byte-order mark, or Windows-1250 when the bytes
// are not valid UTF-8 (older installations wrote them so). Never fails on content.
QString zuvDecodeIni(const QByteArray& bytes);

} // namespace zuv
