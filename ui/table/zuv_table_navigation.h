#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QKeyEvent;
class QWheelEvent;
class QWidget;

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

// The wheel of an owner-drawn row list (the grid itself scrolls by the wheel on its own): a wheel
// turn with a vertical part is claimed (accepted, so no enclosing view scrolls as well) and calls
// onDown when it turns towards the user (the list moves down) and onUp otherwise, then gives the
// focus to focus. True when the event was taken; a purely sideways turn is left to others.
bool zuvResolveTableWheel(QWheelEvent* event, QWidget* focus, const std::function<void()>& onDown,
                          const std::function<void()>& onUp);

} // namespace zuv
