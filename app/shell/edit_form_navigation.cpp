/*
 * Moves the keyboard focus between the fields of a form, on Enter, Down and Up or when a
 * controller asks. Both ways end in move, which may wait for an asynchronous validator and then
 * picks the neighbour from the given focus order or, when none was given, from the form's fields
 * sorted by their place on the screen. One move runs at a time, guarded by m_moving. The form and
 * its controller point at each other, and setController and the destructor keep the two ends in
 * step.
 */
#include "app/shell/edit_form_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace zuv {

namespace {

// MultiLine stands apart because Enter and the arrows have a meaning inside the text; None is any
// other widget, such as a button.
enum class EditorKind { None, SingleLine, MultiLine };

EditorKind editorKind(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w))
        return EditorKind::SingleLine;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return EditorKind::MultiLine;
    // The viewport of a text area holds the focus on its behalf.
    if (w && w->parentWidget()
        && (qobject_cast<const QTextEdit*>(w->parentWidget()) || qobject_cast<const QPlainTextEdit*>(w->parentWidget())))
        return EditorKind::MultiLine;
    return EditorKind::None;
}

bool readOnly(const QWidget* w)
{
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->isReadOnly();
    return false;
}

} // namespace

EditFormNavigationController::~EditFormNavigationController() = default;

QCoro::Task<> EditFormNavigationController::moveFrom(QWidget* handle, int step, bool validate)
{
    if (!m_form)
        co_return;
    QCoro::Task<> moving = m_form->move(handle, step, validate);
    co_await moving;
}

EditFormNavigation::EditFormNavigation(QWidget* form, EditFormNavigationController* controller,
                                       QList<QWidget*> focusOrder, FieldValidator validator)
    : QObject(form)
    , m_form(form)
    , m_validator(std::move(validator))
{
    setFocusOrder(std::move(focusOrder));
    setController(controller);
    // Keys reach the form when the focused child has not accepted them, so a control that uses
    // Down itself keeps it.
    form->installEventFilter(this);
}

EditFormNavigation::~EditFormNavigation()
{
    // The controller may have been given to another form since; its pointer is cleared only while
    // it still points here.
    if (m_controller && m_controller->m_form == this)
        m_controller->m_form = nullptr;
}

void EditFormNavigation::setController(EditFormNavigationController* controller)
{
    if (m_controller == controller)
        return;
    if (m_controller && m_controller->m_form == this)
        m_controller->m_form = nullptr;
    // The old controller is released before the new one is taken. A form that held the new
    // controller loses it here, and the comparison with this keeps that form from clearing the
    // link later.
    m_controller = controller;
    if (controller)
        controller->m_form = this;
}

void EditFormNavigation::setFocusOrder(QList<QWidget*> focusOrder)
{
    m_focusOrder.clear();
    for (QWidget* w : focusOrder)
        m_focusOrder.append(w);
}

// Deleted widgets drop out, so positions in the result count living fields only.
QList<QWidget*> EditFormNavigation::focusOrderAlive() const
{
    QList<QWidget*> order;
    for (const QPointer<QWidget>& w : m_focusOrder) {
        if (w)
            order.append(w.data());
    }
    return order;
}

QList<QWidget*> EditFormNavigation::candidates() const
{
    QList<QWidget*> fields;
    if (!m_form)
        return fields;
    for (QWidget* field : m_form->findChildren<QWidget*>()) {
        // Text areas are fields too: the walk goes into them, and only leaving them is theirs.
        const EditorKind kind = editorKind(field);
        // A viewport also counts as MultiLine but is dropped here, so that a text area appears
        // once, as itself.
        if (kind == EditorKind::None || (kind == EditorKind::MultiLine && !qobject_cast<QTextEdit*>(field)
                                         && !qobject_cast<QPlainTextEdit*>(field)))
            continue;
        // Visibility is judged relative to the form, so fields count even while the form itself is
        // hidden. A field that takes focus by click alone is not part of the walk.
        if (readOnly(field) || !field->isEnabled() || !field->isVisibleTo(m_form) || !(field->focusPolicy() & Qt::TabFocus))
            continue;
        // A line edit inside a composite control (a combo or spin box) is that control's own part.
        if (field->parentWidget() && field->parentWidget() != m_form && field->parentWidget()->focusProxy() == field)
            continue;
        fields.append(field);
    }
    // Global positions make fields with different parents comparable. Tops are compared exactly: a
    // field at x 300, y 40 comes before one at x 10, y 41.
    std::stable_sort(fields.begin(), fields.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint(0, 0));
        const QPoint pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return fields;
}

QCoro::Task<> EditFormNavigation::move(QWidget* handle, int step, bool validate)
{
    // A request made while the validator is still being awaited is dropped, not queued.
    if (m_moving)
        co_return;
    if (!handle)
        handle = QApplication::focusWidget();
    if (!handle || !m_form)
        co_return;
    const QList<QWidget*> order = focusOrderAlive();
    const bool hasEditor = editorKind(handle) != EditorKind::None;
    // A widget that is no editor can be left only by a given order. The stored list is tested, not
    // the living one, so an order whose widgets are all gone does not turn into the sorted search.
    if (!hasEditor && m_focusOrder.isEmpty())
        co_return;
    if (hasEditor && readOnly(handle))
        co_return;

    QPointer<EditFormNavigation> self(this);
    QPointer<QWidget> from(handle);
    m_moving = true;
    // Its destructor frees the flag on each way out, including an exception from the validator,
    // and does nothing when the navigation object was deleted meanwhile.
    struct Clear
    {
        QPointer<EditFormNavigation> nav;
        ~Clear()
        {
            if (nav)
                nav->m_moving = false;
        }
    } clear{self};

    if (validate && hasEditor && m_validator) {
        QCoro::Task<bool> asking = m_validator(handle);
        const bool ok = co_await asking;
        // The form or the field may have been deleted during the wait, so this comes before
        // members are used again.
        if (!self || !from)
            co_return;
        if (!ok) {
            // A refused value keeps the user on the field, even if the focus wandered off while
            // the validator was running.
            from->setFocus(Qt::OtherFocusReason);
            co_return;
        }
    }
    // The form may have been closed or hidden during the wait.
    if (!m_form || !m_form->isVisible())
        co_return;

    const QList<QWidget*> list = m_focusOrder.isEmpty() ? candidates() : order;
    qsizetype position = list.indexOf(from.data());
    // The starting widget may be only a part of a listed one: if the order names a combo box and
    // its inner line edit has the focus, the combo box is found as the ancestor.
    if (position < 0) {
        const QWidget* focus = QApplication::focusWidget();
        position = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (focus && (list[i] == focus || list[i]->isAncestorOf(focus))) {
                position = i;
                break;
            }
        }
        if (position < 0)
            co_return;
    }
    // The walk does not wrap: with three fields, a step of 1 from position 2 gives 3, and the
    // focus stays where it started. The Tab reasons make a line edit select its text, as real
    // tabbing does.
    const qsizetype target = position + step;
    if (target < 0 || target >= list.size())
        from->setFocus(Qt::OtherFocusReason);
    else
        list[target]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Returning false leaves the key to the form. Moves started here ask for validation and are not
// awaited, so the filter may return while the validator is still pending.
bool EditFormNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_form || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries the keypad modifier and must count as plain; Shift, Ctrl and the
    // like leave the key to others.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_form->isAncestorOf(focus))
        return false;
    const EditorKind kind = editorKind(focus);
    if (kind == EditorKind::MultiLine)
        return false;

    int step = 0;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (kind == EditorKind::SingleLine) {
            step = 1;
        } else {
            // Outside an editor, Enter moves only from a widget in the given order that is not its
            // last. On the last one, or with no order, the key stays free for a button or the
            // form.
            const QList<QWidget*> order = focusOrderAlive();
            const qsizetype at = order.indexOf(focus);
            if (order.size() >= 2 && at >= 0 && at < order.size() - 1)
                step = 1;
        }
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -1;
        break;
    default:
        break;
    }
    if (step == 0)
        return false;
    // A bound key is the form's even when the move changes nothing; no handler above it sees it.
    move(focus, step, true);
    return true;
}

} // namespace zuv
