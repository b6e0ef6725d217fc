/*
 * Lets the user pick one code out of code and label pairs, through a painted field and a popup
 * list. The field's open() creates the list and waits in a coroutine for exec(); it then stores
 * and reports the code and, one turn of the event loop later, either runs the after-choice
 * callback or takes the focus back. In the list, keys and typed search move m_selected, the wheel
 * moves the pixel offset m_offset, and painting works from these two. closeWith() ends the wait,
 * with a code or with nothing.
 */
#include "ui/table/zuv_parameter_choice.h"

#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zuv {

namespace {

// The list that exec() was last called on. Being a QPointer it turns null when that list is
// destroyed, but closing alone does not clear it here, so a caller who needs an open list also
// checks isVisible().
QPointer<ZuvParameterChoiceList> g_activeList;

} // namespace

ZuvParameterChoiceList::ZuvParameterChoiceList(ZuvOrderedTexts choices, const QString& current, QWidget* parent)
    : ZuvTablePopup(parent)
    , m_choices(std::move(choices))
{
    setObjectName(QStringLiteral("zuv-parameter-choice-list"));
    setFocusPolicy(Qt::StrongFocus);
    // The first pair with the current code wins. When no code matches, m_selected keeps its
    // default 0, so the list opens on the first row.
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices[i].first == current) {
            m_selected = i;
            break;
        }
    }
}

ZuvParameterChoiceList* ZuvParameterChoiceList::active()
{
    return g_activeList;
}

QCoro::Task<std::optional<QString>> ZuvParameterChoiceList::exec(QRect globalField)
{
    // The list stands over the window it was opened in and keeps 40 px of it free.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
    const int room = over ? over->height() : screen.height();
    // With 31 rows in a window 700 high this is min(1240, 660, 360) = 360. The qMax below keeps
    // one whole row even where the window leaves less than that.
    const int height = std::min({int(m_choices.size()) * kRowHeight, room - 40, 360});
    setFixedSize(globalField.width(), qMax(height, kRowHeight));
    g_activeList = this;
    // Asks for the focus and the scroll position once more when control is back in the event loop,
    // after the popup has been started. With the list as context object, the timer does nothing if
    // the list is gone by then.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        reveal();
    });
    reveal();
    auto task = run(globalField.topLeft());
    setFocus(Qt::OtherFocusReason);
    // Past this wait no member is read, just the local result, so the answer does not depend on
    // the list still being there.
    const auto code = co_await task;
    if (!code)
        co_return std::nullopt;
    co_return code->toString();
}

int ZuvParameterChoiceList::page() const
{
    return qMax(1, height() / kRowHeight);
}

// Scrolls by the least that brings the whole selected row into view. At height 360 and offset 0,
// row 11 ends at 480, so the offset becomes 120; a row already in view leaves it alone.
void ZuvParameterChoiceList::reveal()
{
    const int top = m_selected * kRowHeight;
    if (top < m_offset)
        m_offset = top;
    else if (top + kRowHeight > m_offset + height())
        m_offset = qMin(top + kRowHeight - height(), qMax(0, int(m_choices.size()) * kRowHeight - height()));
    update();
}

// Every keyboard move and search hit comes through here. The index may lie outside the list: it is
// clamped to the first or last row and never wraps round.
void ZuvParameterChoiceList::moveTo(int index)
{
    if (m_choices.isEmpty())
        return;
    m_selected = qBound(0, index, int(m_choices.size()) - 1);
    reveal();
}

void ZuvParameterChoiceList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    p.fillRect(rect(), a.menuColor());
    for (int i = 0; i < m_choices.size(); ++i) {
        // Rows end 8 pixels short of the right edge, where the scrollbar is painted.
        const QRect row(0, i * kRowHeight - m_offset, width() - 8, kRowHeight);
        if (!row.intersects(rect()))
            continue;
        const QColor background = i == m_selected ? a.selectedMenuColor() : a.menuColor();
        p.fillRect(row, background);
        p.setPen(zuvReadableForeground(background));
        p.drawText(row.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_choices[i].second, Qt::ElideRight, row.width() - 24));
    }
    // The scrollbar stays visible.
    const int total = qMax(1, int(m_choices.size()) * kRowHeight);
    // The thumb's share of the height is the visible share of the rows: 360 * 360 / 1240 = 104,
    // leaving 256 of travel. At offset 120 of 880 it stands at 256 * 120 / 880 = 34. The qMax
    // calls around it keep both divisors above zero when the list is empty or fits whole.
    const int thumb = qMax(24, height() * height() / total);
    const int travel = height() - thumb;
    const int maxOffset = qMax(1, total - height());
    p.fillRect(QRect(width() - 8, 0, 8, height()), QColor(0, 0, 0, 10));
    p.fillRect(QRect(width() - 7, travel * m_offset / maxOffset, 6, thumb), QColor(0, 0, 0, 110));
}

void ZuvParameterChoiceList::keyReleaseEvent(QKeyEvent* event)
{
    // An Enter whose key-down went elsewhere, such as the one that opened the list from the field,
    // finds m_pending empty and chooses nothing. Repeats are skipped because a held key can also
    // send releases.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() && m_pending) {
        const int index = *m_pending;
        m_pending.reset();
        closeWith(m_choices[index].first);
        return;
    }
    ZuvTablePopup::keyReleaseEvent(event);
}

void ZuvParameterChoiceList::keyPressEvent(QKeyEvent* event)
{
    QStringList codes, labels;
    for (const auto& [code, label] : m_choices) {
        codes.append(code);
        labels.append(label);
    }
    // The search sees the key first; the navigation below gets just what it does not take. Its
    // hits go through moveTo(), so they are scrolled into view as well.
    if (zuvHandleTableSearch(
            event, m_search, [this](int index) { moveTo(index); }, codes, labels, 0))
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        moveTo(m_selected + 1);
        return;
    case Qt::Key_Up:
        moveTo(m_selected - 1);
        return;
    case Qt::Key_PageDown:
        moveTo(ctrl ? int(m_choices.size()) - 1 : m_selected + page());
        return;
    case Qt::Key_PageUp:
        moveTo(ctrl ? 0 : m_selected - page());
        return;
    case Qt::Key_Home:
        moveTo(0);
        return;
    case Qt::Key_End:
        moveTo(int(m_choices.size()) - 1);
        return;
    // Swallowed, so that sideways arrows neither move the selection nor travel on to another
    // widget.
    case Qt::Key_Left:
    case Qt::Key_Right:
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Remembers the row instead of closing, and ignores repeats, so moving the highlight while
        // Enter is held does not change what the release takes.
        if (!event->isAutoRepeat() && !m_choices.isEmpty())
            m_pending = m_selected;
        return;
    case Qt::Key_Escape:
        if (!event->isAutoRepeat())
            closeWith(std::nullopt);
        return;
    default:
        event->ignore();
    }
}

void ZuvParameterChoiceList::mousePressEvent(QMouseEvent* event)
{
    // The offset turns the widget's y into a position among the rows: y 50 at offset 120 gives 170
    // / 40 = row 4. A press below the last row is ignored.
    const int index = (int(event->position().y()) + m_offset) / kRowHeight;
    if (index >= 0 && index < m_choices.size())
        closeWith(m_choices[index].first);
}

void ZuvParameterChoiceList::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units, hence 40 pixels or one row. The selection stays where it is,
    // possibly out of view, until the next moveTo() reveals it.
    m_offset = qBound(0, m_offset - event->angleDelta().y() / 3, qMax(0, int(m_choices.size()) * kRowHeight - height()));
    update();
}

// ---- the field ----

ZuvParameterChoiceField::ZuvParameterChoiceField(ZuvOrderedTexts choices, std::optional<QString> initialValue,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_choices(std::move(choices))
    , m_value(std::move(initialValue))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame is painted, not a child widget, so this spacer holds its place in the layout and
    // keeps the error label below it. The layout owns the spacer.
    m_frameSpace = new QSpacerItem(0, frameHeight(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(m_frameSpace);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zuv-parameter-choice-error"));
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->hide();
    layout->addWidget(m_error);
}

void ZuvParameterChoiceField::setOnChanged(std::function<void(const QString&)> onChanged)
{
    // Without a callback the field shows disabled but keeps its focus, so that the form's keys it
    // takes (Enter, Space, Down, Up) never reach the form.
    m_onChanged = std::move(onChanged);
    update();
}

void ZuvParameterChoiceField::setDense(bool dense)
{
    m_dense = dense;
    m_frameSpace->changeSize(0, frameHeight(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer changed in place does not tell its layout, so without this the old height would
    // stay in use.
    layout()->invalidate();
    updateGeometry();
    update();
}

void ZuvParameterChoiceField::setValidator(std::function<std::optional<QString>(const std::optional<QString>&)> validator)
{
    m_validator = std::move(validator);
}

bool ZuvParameterChoiceField::validate()
{
    // No validator means no message, which counts as valid. The label is hidden again as soon as a
    // later check passes.
    const auto message = m_validator ? m_validator(m_value) : std::nullopt;
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    return !message;
}

QRect ZuvParameterChoiceField::arrowRect() const
{
    return {width() - 26, (frameHeight() - 20) / 2, 20, 20};
}

QString ZuvParameterChoiceField::shownLabel() const
{
    if (!m_value)
        return QString();
    for (const auto& [code, label] : m_choices) {
        if (code == *m_value)
            return label;
    }
    // A value that none of the choices carries shows as empty text; value() still returns it.
    return QString();
}

void ZuvParameterChoiceField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int pad = m_dense ? 4 : 8;
    const QRect frame(0, 0, width() - 1, frameHeight() - 1);
    p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(Qt::black), hasFocus() ? 2 : 1));
    p.drawRoundedRect(frame, 4, 4);
    p.setFont(font());
    p.setPen(palette().color(m_onChanged ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The 28 pixels at the right keep the label clear of the arrow, which starts 26 from the edge.
    const QRect text = frame.adjusted(8, pad, -28, -pad);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(shownLabel(), Qt::ElideRight, text.width()));
    zuvIcon(ZuvIcon::ArrowDropDown)
        .paint(&p, arrowRect(), Qt::AlignCenter, m_onChanged ? QIcon::Normal : QIcon::Disabled);
}

void ZuvParameterChoiceField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ZuvParameterChoiceField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ZuvParameterChoiceField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Taken also while disabled, so the form does not act on it.
        open();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ZuvParameterChoiceField::mousePressEvent(QMouseEvent* event)
{
    if (m_onChanged)
        open();
    QWidget::mousePressEvent(event);
}

QCoro::Task<void> ZuvParameterChoiceField::open()
{
    // One list at a time: m_open stays true across the wait, so a second key or click returns
    // here.
    if (m_open || !m_onChanged || m_choices.isEmpty())
        co_return;
    // The field can be destroyed while the list is open, so after the wait self is tested before
    // any member is touched.
    QPointer<ZuvParameterChoiceField> self(this);
    m_open = true;
    auto* list = new ZuvParameterChoiceList(m_choices, m_value.value_or(QString()), window());
    const QRect field(mapToGlobal(QPoint(0, 0)), QSize(width(), frameHeight()));
    auto choosing = list->exec(field);
    const auto code = co_await std::move(choosing);
    if (!self)
        co_return;
    m_open = false;
    if (code) {
        // Stored before the callback runs, so a callback that reads value() gets the new code.
        // Choosing the code already held is reported too. The callback is tested again because it
        // may have been removed during the wait.
        m_value = *code;
        update();
        if (m_onChanged)
            m_onChanged(*code);
    }
    const bool chosen = code.has_value();
    // Put off to the event loop, so the follow-up runs after this coroutine has ended. A field
    // hidden in the meantime neither runs the after-choice callback nor takes the focus.
    QTimer::singleShot(0, this, [self, chosen] {
        if (!self || !self->isVisible())
            return;
        if (chosen) {
            if (self->m_afterChoice)
                self->m_afterChoice();
        } else {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace zuv
