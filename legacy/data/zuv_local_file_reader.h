#pragma once

#include <QJsonObject>

namespace zuv {

// The "file" route's exists, isdir and read answers for plain local paths of the workstation.
// Expected conditions (missing file, file-system failure) are reported in the reply; only an
// unknown operation, an unresolved logical name and a file over 8 MiB raise ZuvError.
QJsonObject zuvReadLocalFile(const QJsonObject& request);

} // namespace zuv
