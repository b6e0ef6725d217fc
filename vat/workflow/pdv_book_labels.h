#pragma once

// The fourteen VAT books: code and title, in the order they are listed everywhere.

#include <QString>

#include <utility>
#include <vector>

namespace zuv {

const std::vector<std::pair<QString, QString>>& pdvBookLabels();

} // namespace zuv
