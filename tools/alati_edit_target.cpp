/*
 * Remembers the text field a popup tool was opened for, runs the tool as a dialog and writes its
 * result back into that field. The target is built from the focused widget or from a given one,
 * and alatiRunToolPopup hands it the result once the dialog has closed. The field may change or be
 * deleted while the dialog is open, so its state is asked again before it is written. The other
 * helpers let a title bar drag the popup, turn a tool into a page, and report its size after a
 * layout.
 */
#include "tools/alati_edit_target.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_edit_input.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QTimer>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>

namespace zuv {

std::optional<AlatiEditTarget> AlatiEditTarget::capture()
{
    return of(QApplication::focusWidget());
}

std::optional<AlatiEditTarget> AlatiEditTarget::of(QWidget* widget)
{
    QLineEdit* field = nullptr;
    bool dateKind = false;
    // Walks up to and including the widget's own window and stops there, so a part of a spin box
    // finds the box's line edit, while focus in a dialog never leads to a field of the window
    // behind it.
    for (QWidget* w = widget; w && !field; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            field = line;
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            field = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }
    if (!field)
        return std::nullopt;
    // A date editor is recognised by its ancestors, since the field found is just the line edit
    // inside it. The text plays no part here; isDate looks at that separately.
    for (QWidget* w = field->parentWidget(); w && !dateKind; w = w->isWindow() ? nullptr : w->parentWidget())
        dateKind = qobject_cast<QDateTimeEdit*>(w) != nullptr;
    if (auto* input = qobject_cast<ZuvEditInput*>(field))
        dateKind = dateKind || input->isDateField();
    AlatiEditTarget target;
    target.m_field = field;
    target.m_dateKind = dateKind;
    if (!target.isAvailable())
        return std::nullopt;
    return target;
}

bool AlatiEditTarget::isAvailable() const
{
    // The null check comes first because the QPointer clears itself when the field is deleted.
    // Every echo mode but Normal counts as a password field.
    return m_field && m_field->isVisible() && m_field->isEnabled() && !m_field->isReadOnly() && m_field->echoMode() == QLineEdit::Normal;
}

QWidget* AlatiEditTarget::context() const
{
    return isAvailable() ? m_field.data() : nullptr;
}

bool AlatiEditTarget::acceptsCalculator() const
{
    // Depends on the kind of field, not on its text: a plain field holding 1.2.25 is a date for
    // isDate and still accepts the calculator.
    return isAvailable() && !m_dateKind;
}

bool AlatiEditTarget::isDate() const
{
    // Checks the shape, not the calendar: 31.12.99. matches through the optional last dot,
    // 99.99.99 matches too, and 2025-01-02 does not, as the first group takes at most two digits.
    static const QRegularExpression date(QStringLiteral(R"(^[0-9]{1,2}[./-][0-9]{1,2}[./-][0-9]{2,4}\.?$)"));
    return m_dateKind || (m_field && date.match(m_field->text().trimmed()).hasMatch());
}

QString AlatiEditTarget::text() const
{
    return m_field ? m_field->text() : QString();
}

void AlatiEditTarget::writeText(const QString& text) const
{
    if (!isAvailable())
        return;
    m_field->selectAll();
    m_field->insert(text);
    // The insert emits change signals, and a slot may hide, disable or delete the field, so it is
    // checked again before it gets the focus.
    if (isAvailable())
        m_field->setFocus(Qt::OtherFocusReason);
}

// The context is used only before the co_await, so it need not outlive the dialog; the target is
// held by value in the coroutine for the same wait.
QCoro::Task<void> alatiRunToolPopup(QWidget* context, std::optional<AlatiEditTarget> target, AlatiToolBuilder build)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = !ZuvWorkspaceScope::active(context);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            QWidget* tool = build(parent, [parent](const QVariant& result) { parent->finish(result); });
            // The tool is a card over the dimmed window: filled, or the window shows through it.
            tool->setAutoFillBackground(true);
            // In a window too low for it the tool scrolls rather than being squeezed; around the
            // card the area stays clear.
            QScrollArea* area = zuvCappedScrollingContent(tool, {}, {}, false, parent);
            area->setObjectName(QStringLiteral("alatiAlatKlizanje"));
            area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            area->setFocusPolicy(Qt::NoFocus);
            area->setAutoFillBackground(false);
            area->viewport()->setAutoFillBackground(false);
            return static_cast<QWidget*>(area);
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    // A dialog closed without a result gives an invalid value and leaves the field as it was; a
    // valid value replaces the text even when it is empty.
    if (result.isValid() && target && target->isAvailable())
        target->writeText(result.toString());
}

bool alatiShiftPressed()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

namespace {

// Dragging a popup tool's title bar moves the whole popup by the pointer's movement; the offset
// adds up over the drags, without bounds, and is lost with the popup.
class AlatiCaptionDrag : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* caption = qobject_cast<QWidget*>(watched);
        if (!caption)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            // Global positions are used because the caption moves with the popup, and local ones
            // would shift under the pointer during the drag.
            m_last = static_cast<QMouseEvent*>(event)->globalPosition();
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_last || !(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPointF delta = mouse->globalPosition() - *m_last;
            m_last = mouse->globalPosition();
            ZuvDialogSurface* surface = ZuvDialogSurface::of(caption);
            if (!surface || !surface->content() || delta.isNull())
                return true;
            QWidget* content = surface->content();
            // The total is kept on the content: a press at x 100 and moves to 110 and 125 add 10
            // and 15, which takes zuvShiftX from 0 to 25. A property not yet set reads as 0.
            content->setProperty("zuvShiftX", content->property("zuvShiftX").toReal() + delta.x());
            content->setProperty("zuvShiftY", content->property("zuvShiftY").toReal() + delta.y());
            QEvent relayout(QEvent::LayoutRequest);
            // Sent rather than posted, so the surface handles it before the call returns and the
            // event can live on the stack.
            QApplication::sendEvent(surface, &relayout);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!m_last || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            m_last.reset();
            return true;
        default:
            return false;
        }
    }

private:
    // The pointer's last global position; empty while no drag is running, which makes stray moves
    // and releases pass through.
    std::optional<QPointF> m_last;
};

} // namespace

QWidget* alatiToolCaption(QWidget* parent, ZuvIcon icon, const QString& title)
{
    auto* caption = new QWidget(parent);
    caption->setObjectName(QStringLiteral("alatiAlatNaslov"));
    caption->setCursor(Qt::SizeAllCursor);
    caption->installEventFilter(new AlatiCaptionDrag(caption));
    auto* row = new QHBoxLayout(caption);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new QLabel(caption);
    glyph->setObjectName(QStringLiteral("alatiAlatIkona"));
    glyph->setPixmap(zuvIcon(icon).pixmap(20, 20));
    row->addWidget(glyph);
    row->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title), caption), 1);
    return caption;
}

void alatiUsePageForm(QFrame* tool, std::initializer_list<QWidget*> ownChrome)
{
    for (QWidget* w : ownChrome)
        w->hide();
    tool->setFrameShape(QFrame::NoFrame);
    tool->setProperty("zuvDialogCard", false);
    // Lifts the width limits of the popup form, so the window around the tool decides how wide it
    // is.
    tool->setMinimumWidth(0);
    tool->setMaximumWidth(QWIDGETSIZE_MAX);
}

void alatiReportContentSize(QWidget* tool, QEvent* event, const std::function<void(const QSizeF&)>& onContentSize)
{
    if (!onContentSize || (event->type() != QEvent::LayoutRequest && event->type() != QEvent::Show))
        return;
    QPointer<QWidget> self(tool);
    // Waits for the current event to be finished, so the size hint is read after the layout. The
    // callback is copied because the caller's reference may be gone by then, and the timer is
    // dropped if the tool is deleted first.
    QTimer::singleShot(0, tool, [self, onContentSize] {
        if (self && self->isVisible() && !self->sizeHint().isEmpty())
            onContentSize(QSizeF(self->sizeHint()));
    });
}

} // namespace zuv
