#pragma once

// The texts the VAT screens show for failures.

#include <QString>

#include <exception>

namespace zuv {

// A few detail lines, safe to show, for any failure of a VAT server call: the known server texts,
// the SEF fields it names as invalid, the HTTP statuses and one general line, and never any other
// text of the server. Lines are separated by "\n". Never fails.
QString pdvSafeFailureDetails(const std::exception_ptr& failure);
// A message failure's own message (the legacy runtime's, the server's detail, the program's);
// any other failure's safe detail lines.
QString pdvFailureText(const std::exception_ptr& failure);

} // namespace zuv
