#pragma once

#include <QString>

namespace zuv {

// Puts the whole file `from` in the place of `to` in one step: a reader sees the previous file or
// the new one, never none. False, with both files as they were, when the rename fails.
bool zuvRenameOver(const QString& from, const QString& to);

} // namespace zuv
