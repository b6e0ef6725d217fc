#pragma once

#include <functional>

class QObject;
class QWidget;

namespace zuv {

// Runs `action` once `widget` has painted (for a window being started: after its first frame), on
// the event loop and only while `context` lives. Start-time work the user does not wait for goes
// here, so it never holds the first frame back. A widget already on screen is asked to paint; a null
// widget runs the action on the next turn of the loop.
void zuvAfterFirstFrame(QWidget* widget, QObject* context, std::function<void()> action);

} // namespace zuv
