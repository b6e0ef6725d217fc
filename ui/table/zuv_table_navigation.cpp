/*
 * Turns key and wheel events of a row list into calls on the owner's callbacks. The functions keep
 * no state: typed text lives in the search object the caller passes in, and the result tells the
 * caller whether the event was used up.
 */
#include "ui/table/zuv_table_navigation.h"

#include "ui/table/zuv_incremental_search.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace zuv {

bool zuvIsSearchResetKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

bool zuvHandleTableSearch(QKeyEvent* event, ZuvIncrementalSearch& search, const std::function<void(int)>& onFound,
                          const QStringList& values, const std::optional<QStringList>& fallbackValues, int width,
                          bool valuesUpper)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Tested before the modifiers, so Ctrl+Home resets the search too.
    if (zuvIsSearchResetKey(event->key())) {
        search.reset();
        return false;
    }
    // Shift is not among these, so capitals can be typed.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Handled apart because the text of Backspace is a control character, which the filter below
    // refuses.
    if (event->key() == Qt::Key_Backspace) {
        search.backspace();
    } else {
        const QString character = event->key() == Qt::Key_Space ? QStringLiteral(" ") : event->text();
        if (character.isEmpty())
            return false;
        for (QChar c : character) {
            // One control character refuses the whole key and leaves the search unchanged.
            const ushort u = c.unicode();
            if (u < 32 || (u >= 127 && u <= 159))
                return false;
        }
        search.append(character, width);
    }
    int index = valuesUpper ? search.findUpper(values, width) : search.find(values, width);
    // The callback cannot tell which list matched, so both must hold their rows in the same order.
    if (index < 0 && fallbackValues)
        index = search.find(*fallbackValues, 0);
    if (index >= 0 && onFound)
        onFound(index);
    return true;
}

bool zuvResolveTableWheel(QWheelEvent* event, QWidget* focus, const std::function<void()>& onDown,
                          const std::function<void()>& onUp)
{
    if (!event)
        return false;
    // Qt counts a turn away from the user as positive; the list then moves up.
    const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    if (dy == 0)
        return false;
    event->accept();
    // Only the sign counts: -120 and -240 both call onDown once.
    if (dy < 0) {
        if (onDown)
            onDown();
    } else if (onUp) {
        onUp();
    }
    if (focus)
        focus->setFocus(Qt::MouseFocusReason);
    return true;
}

} // namespace zuv
