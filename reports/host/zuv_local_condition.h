#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QString>

#include <vector>

namespace zuv {

// The rows of a register that meet a legacy condition ("BOX == 'O' .AND. BROJ = 'PO-1'"), the
// condition evaluated on each row in turn by an interpreter of its own: the row's fields are all
// it sees, nothing in it reaches a file, a program, a table or the server, and a condition that
// runs away ends on the interpreter's budget. The condition never becomes SQL. ZuvError with the
// interpreter's message for a condition that does not parse or fails, "Uslov lokalne CMD tabele
// nije logički" when a row gives anything but a truth value.
std::vector<ZuvRecord> zuvRowsMeetingCondition(const std::vector<ZuvRecord>& rows, const QString& condition);

} // namespace zuv
