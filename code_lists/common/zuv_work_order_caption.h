#pragma once

#include <QString>

namespace zuv {

// One line for a work order: the number without trailing blanks, then ", " and the trimmed name
// when the name is not blank.
QString zuvWorkOrderCaption(const QString& number, const QString& name);

} // namespace zuv
