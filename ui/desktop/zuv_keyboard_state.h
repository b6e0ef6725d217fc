#pragma once

#include <Qt>

class QInputEvent;

namespace zuv {

// The modifiers (Ctrl, Alt, Shift, Meta) as the last key or pointer event that reached the
// application carried them. An application event filter keeps it, so events sent by tests count the
// same as the window system's.
class ZuvKeyboardState
{
public:
    // Installs the observer once; safe to call again.
    static void ensureInstalled();
    static Qt::KeyboardModifiers modifiers();
    static bool ctrlHeld() { return modifiers().testFlag(Qt::ControlModifier); }
    // Ctrl and Shift together: remembered geometry is to be forgotten instead of saved.
    static bool resetRequested()
    {
        const auto held = modifiers();
        return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
    }
    // The modifiers held once this event has been delivered: a modifier key's own press holds it and
    // its release lets it go, whatever the platform put in the event.
    static Qt::KeyboardModifiers modifiersAfter(const QInputEvent* event);
    // For tests and for events that never reach the application (focus changes of the window system).
    static void setModifiers(Qt::KeyboardModifiers modifiers);
};

} // namespace zuv
