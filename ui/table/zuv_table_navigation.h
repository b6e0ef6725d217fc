#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QKeyEvent;

namespace zuv {

class ZuvIncrementalSearch;

// One key of a list's typed search. True when the search took the key: typed characters and
// Backspace never reach the list's other keys, also when nothing matches. Navigation keys reset
// the search and are left to the caller.
bool zuvHandleTableSearch(QKeyEvent* event, ZuvIncrementalSearch& search, const std::function<void(int)>& onFound,
                          const QStringList& values, const std::optional<QStringList>& fallbackValues = std::nullopt,
                          int width = 0, bool valuesUpper = false);

// Whether the key is one that resets a typed search (arrows, paging, Home, End, Tab, Esc, Enter,
// Insert, Delete).
bool zuvIsSearchResetKey(int key);

} // namespace zuv
