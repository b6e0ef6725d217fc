/*
 * A line edit that lets QLineEdit take the input first and then corrects the outcome, comparing
 * the text and caret before and after. An armed replacement, the formatters made from a picture,
 * or the date formatter may change or undo the input, and edited is emitted if the text still
 * differs. A separate scope object watches the whole application and puts the caret at the start
 * of editable fields under its root when they gain the focus. Its generation counter cancels
 * resets that later input has overtaken.
 */
#include "ui/table/zuv_edit_input.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zuv {

// Turns a picture into formatters that get the value before and after an input; returning the
// earlier value undoes the input. A picture of no known form gives an empty list, so nothing is
// checked.
QList<ZuvInputFormatter> zuvTablePictureFormatters(const QString& picture)
{
    if (picture == u"!") {
        return {[](const ZuvEditValue&, const ZuvEditValue& proposed) {
            ZuvEditValue v = proposed;
            v.text = v.text.toUpper();
            return v;
        }};
    }
    // "#####.##": as many digits before the point and after it as the picture has; a comma is
    // taken for the point. "99999.99" is the legacy numeric picture: the same digits, and a leading
    // minus may be typed, so that a negative number reaches the cell's own check.
    const QChar digit = picture.startsWith(u'9') ? u'9' : u'#';
    // The count makes sure that all characters but the one point are the digit sign. "#####.##"
    // has 8 characters with the point at 5, so 5 digits may stand before it and 2 after.
    if (const qsizetype point = picture.indexOf(u'.');
        point > 0 && point + 1 < picture.size() && picture.count(digit) == picture.size() - 1) {
        const qsizetype whole = point;
        const qsizetype fraction = picture.size() - point - 1;
        const bool allowMinus = digit == u'9';
        return {[whole, fraction, allowMinus](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
            ZuvEditValue v = proposed;
            v.text.replace(u',', u'.');
            const QString unsignedText = allowMinus && v.text.startsWith(u'-') ? v.text.mid(1) : v.text;
            const qsizetype at = unsignedText.indexOf(u'.');
            const QString before = at < 0 ? unsignedText : unsignedText.left(at);
            const QString after = at < 0 ? QString() : unsignedText.mid(at + 1);
            const auto digits = [](const QString& t) { return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }); };
            // Unfinished input must pass, so an empty part counts as digits: "12." and ".5" are
            // accepted, and "-" where a minus is allowed. A second point ends up in the fraction
            // and is refused there.
            if (!digits(before) || !digits(after) || before.size() > whole || after.size() > fraction)
                return previous;
            return v;
        }};
    }
    // A picture of "#" signs alone takes digits, at most as many as it has signs.
    if (!picture.isEmpty() && picture.count(u'#') == picture.size()) {
        const int limit = int(picture.size());
        return {[limit](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
            for (QChar c : proposed.text) {
                if (c < u'0' || c > u'9')
                    return previous;
            }
            if (proposed.text.size() > limit)
                return previous;
            return proposed;
        }};
    }
    return {};
}

ZuvEditInput::ZuvEditInput(QWidget* parent)
    : QLineEdit(parent)
{
}

// The extent is the caret and the base the other end of the selection. With characters 2 to 5
// selected and the caret at 2, the base is 5 and the extent 2.
ZuvEditValue ZuvEditInput::editValue() const
{
    ZuvEditValue v;
    v.text = text();
    const int cursor = cursorPosition();
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + int(selectedText().size());
        v.extent = cursor;
        v.base = cursor == start ? end : start;
    } else {
        v.base = v.extent = cursor;
    }
    return v;
}

void ZuvEditInput::setEditValue(const ZuvEditValue& value)
{
    // setText drops the undo history and moves the caret, so it is called for a real change alone.
    if (text() != value.text)
        setText(value.text);
    if (value.base == value.extent)
        setCursorPosition(value.extent);
    else
        setSelection(value.base, value.extent - value.base);
}

void ZuvEditInput::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Moving the caret shows that the old text is to be edited, so the next character is
        // inserted and does not replace it.
        m_replaceArmed = false;
        break;
    default:
        break;
    }
    // Taken before the base class acts, as the formatters need the state to fall back to.
    const ZuvEditValue previous = editValue();
    QLineEdit::keyPressEvent(event);
    applyFormatters(previous);
}

void ZuvEditInput::inputMethodEvent(QInputMethodEvent* event)
{
    const ZuvEditValue previous = editValue();
    QLineEdit::inputMethodEvent(event);
    // While a composition is open its text is not yet part of text(); the check waits until it is
    // committed or dropped.
    if (event->preeditString().isEmpty())
        applyFormatters(previous);
}

void ZuvEditInput::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // A click places the caret where the operator wants it; keyboard and program focus arm the
    // replacement and start at the first character.
    if (event->reason() == Qt::MouseFocusReason) {
        m_replaceArmed = false;
    } else {
        m_replaceArmed = true;
        if (!isReadOnly())
            setCursorPosition(0);
    }
}

void ZuvEditInput::mousePressEvent(QMouseEvent* event)
{
    m_replaceArmed = false;
    QLineEdit::mousePressEvent(event);
}

void ZuvEditInput::applyFormatters(const ZuvEditValue& previous)
{
    const ZuvEditValue proposed = editValue();
    if (proposed.text == previous.text)
        return;
    ZuvEditValue result = proposed;
    if (m_dateField) {
        result = ZuvDateOverwriteFormatter::formatEditUpdate(previous, proposed);
    } else {
        // The replacement comes before the formatters. Typing 7 at the start of an armed "123"
        // proposes "7123", which the picture "###" would refuse; replaced first, it is "7" and
        // passes.
        result = replace(previous, result);
        for (const ZuvInputFormatter& f : m_formatters)
            result = f(previous, result);
    }
    if (!(result == proposed))
        setEditValue(result);
    // A refused input ends with the earlier text and so emits nothing.
    if (text() != previous.text)
        emit edited(text());
}

// On the first change of text after arming, keeps just what was typed and drops the old content.
// For "123" with the caret at 0, typing 7 gives "7123" with the caret at 1; the span 0 to 1 is the
// typed part, "7".
ZuvEditValue ZuvEditInput::replace(const ZuvEditValue& previous, const ZuvEditValue& proposed)
{
    if (!m_replaceOnTyping || m_dateField || proposed.text == previous.text || proposed.composing)
        return proposed;
    const bool wasArmed = m_replaceArmed;
    // Used up by this change even if it is a deletion, which leaves an empty span below and passes
    // unchanged.
    m_replaceArmed = false;
    if (!wasArmed)
        return proposed;
    const int start = previous.valid() ? previous.start() : 0;
    const int end = proposed.valid() ? proposed.extent : 0;
    if (start >= end || proposed.text.size() < end)
        return proposed;
    const QString typed = proposed.text.mid(start, end - start);
    return ZuvEditValue{typed, int(typed.size()), int(typed.size()), false};
}

// ---- initial caret ----

ZuvInitialCaretScope::ZuvInitialCaretScope(QWidget* root)
    : QObject(root)
    , m_root(root)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &ZuvInitialCaretScope::focusChanged);
    // A field may hold the focus already, and no signal will come for it; this treats it as newly
    // focused on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] { focusChanged(nullptr, QApplication::focusWidget()); });
}

ZuvInitialCaretScope::~ZuvInitialCaretScope()
{
    ++m_generation;
    qApp->removeEventFilter(this);
}

bool ZuvInitialCaretScope::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // A key press cancels a pending reset, so the caret is not pulled back from under the
        // typing.
        ++m_generation;
        break;
    case QEvent::MouseButtonPress:
        if (watched->isWidgetType()) {
            ++m_generation;
            auto* me = static_cast<QMouseEvent*>(event);
            // If the focus moved while the button was already down, focusChanged() kept the widget
            // that had it before. Starting from that one lets the release see that the click
            // changed the focus.
            QWidget* start = m_focusBeforePress ? m_focusBeforePress->data() : QApplication::focusWidget();
            m_focusBeforePress.reset();
            m_pointer = PointerStart{start, me->globalPosition().toPoint(), false};
        }
        break;
    case QEvent::MouseMove:
        if (m_pointer && watched->isWidgetType()) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A drag is a pointer more than 4 px away from where it was pressed, in a straight line.
            const QPointF moved = me->globalPosition() - QPointF(m_pointer->position);
            if (std::hypot(moved.x(), moved.y()) > 4)
                m_pointer->moved = true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_pointer && watched->isWidgetType()) {
            const PointerStart start = *m_pointer;
            m_pointer.reset();
            QWidget* focus = QApplication::focusWidget();
            // A plain click into another field puts the caret at its start. A drag keeps its
            // selection, and a click within the field that had the focus leaves the caret where it
            // was placed.
            if (!start.moved && focus && focus != start.focus) {
                if (QLineEdit* field = editor(focus))
                    schedule(field);
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZuvInitialCaretScope::focusChanged(QWidget* old, QWidget* now)
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        m_focusBeforePress = QPointer<QWidget>(old);
    if (now == m_lastPrimaryFocus)
        return;
    m_lastPrimaryFocus = now;
    ++m_generation;
    if (QLineEdit* field = editor(now)) {
        // Reset at once and again after the current event, in case the caret is moved in between.
        reset(field);
        schedule(field);
    }
}

// Gives the widget as a field this scope cares for: a visible, writable line edit that is the root
// or lies under it; otherwise null.
QLineEdit* ZuvInitialCaretScope::editor(QWidget* focus) const
{
    auto* field = qobject_cast<QLineEdit*>(focus);
    if (!field || !m_root || !field->isVisible() || field->isReadOnly())
        return nullptr;
    if (field != m_root && !m_root->isAncestorOf(field))
        return nullptr;
    return field;
}

void ZuvInitialCaretScope::schedule(QLineEdit* field)
{
    // Each request takes a new number and so outdates earlier ones: with 7 and 8 pending, the
    // timer of 7 finds 8 and does nothing. The field must also still exist, have the focus and
    // hold the same text.
    const quint64 token = ++m_generation;
    const QString text = field->text();
    QPointer<QLineEdit> guard(field);
    QTimer::singleShot(0, this, [this, token, text, guard] {
        if (!guard || token != m_generation || !guard->isVisible() || !guard->hasFocus() || guard->text() != text)
            return;
        reset(guard);
    });
}

void ZuvInitialCaretScope::reset(QLineEdit* field)
{
    // setCursorPosition also clears a selection, so a field with selected text is reset even when
    // its caret is at 0.
    if (field->hasSelectedText() || field->cursorPosition() != 0)
        field->setCursorPosition(0);
}

} // namespace zuv
