/*
 * Shows the label of one stored code in a painted frame and lets the user change it from a popup
 * list. A key or mouse press leads to open(), which waits for pick() and then stores the code,
 * repaints and tells the owner. pick() is static and needs only a widget to stand beside, so it
 * also serves callers that have no such field. The painted parts and the size hints are all
 * measured from frameRect(), which leaves room for the caption.
 */
#include "ui/table/zuv_table_choice_field.h"

#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_icon.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionFrame>

namespace zuv {

// The field starts disabled, since no callback is set yet; setOnChanged enables it.
ZuvTableChoiceField::ZuvTableChoiceField(QString label, ZuvOrderedTexts choices, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_choices(std::move(choices))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_label);
    setMinimumHeight(minimumSizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(false);
}

// Does not call the change callback, so an owner can set the value from its own data without being
// called back.
void ZuvTableChoiceField::setValue(const QString& code)
{
    m_value = code;
    update();
}

void ZuvTableChoiceField::setOnChanged(std::function<void(const QString&)> onChanged)
{
    m_onChanged = std::move(onChanged);
    setEnabled(bool(m_onChanged));
}

// A code that is not among the choices is shown as it is, so an unknown stored value stays
// visible.
QString ZuvTableChoiceField::labelOf(const QString& code) const
{
    for (const auto& [c, label] : m_choices) {
        if (c == code)
            return label;
    }
    return code;
}

QFont ZuvTableChoiceField::captionFont() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    return small;
}

QRect ZuvTableChoiceField::frameRect() const
{
    // The caption stands in the frame's top edge, so the frame starts half a caption lower.
    const int half = m_label.isEmpty() ? 0 : QFontMetrics(captionFont()).height() / 2;
    // With a caption 12 px high, a field of 34 px gets a frame of 28 px starting at 6.
    return rect().adjusted(0, half, 0, 0);
}

QRect ZuvTableChoiceField::captionRect() const
{
    if (m_label.isEmpty())
        return {};
    const QFontMetrics metrics(captionFont());
    // Keeps the caption off the arrow: a field 160 px wide gives it at most 116. In a very narrow
    // field the room falls to 0, the rectangle is empty and paintEvent leaves the caption out.
    const int room = qMax(0, width() - 16 - 28);
    return {8, 0, qMin(metrics.horizontalAdvance(m_label) + 8, room), metrics.height()};
}

QRect ZuvTableChoiceField::arrowRect() const
{
    const QRect frame = frameRect();
    return {frame.right() - 23, frame.top() + (frame.height() - 20) / 2, 20, 20};
}

QSize ZuvTableChoiceField::sizeHint() const
{
    // The top of frameRect() depends on the caption's font alone and not on the current size, so
    // the hint does not change as the field is resized.
    return {160, 28 + frameRect().top()};
}

QSize ZuvTableChoiceField::minimumSizeHint() const
{
    return {60, 28 + frameRect().top()};
}

void ZuvTableChoiceField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = frameRect();
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // The 28 px on the right are kept for the arrow, so a long label is cut before it.
    const QRect box = frameRect().adjusted(8, 0, -28, 0);
    p.setPen(palette().color(group, QPalette::Text));
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(labelOf(m_value), Qt::ElideRight, box.width()));
    zuvIcon(ZuvIcon::ArrowDropDown).paint(&p, arrowRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (const QRect caption = captionRect(); !caption.isEmpty()) {
        // Wipes out the piece of frame line behind the caption, so it has to come after the frame
        // is drawn and before the text.
        p.fillRect(caption, palette().color(group, QPalette::Window));
        // Set before the text is cut, because p.fontMetrics() measures with the painter's current
        // font.
        p.setFont(captionFont());
        p.setPen(palette().color(group, QPalette::PlaceholderText));
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, caption.width() - 8));
    }
}

void ZuvTableChoiceField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down ||
                        key == Qt::Key_F4)) {
        // The returned task is dropped on purpose of the call: a QCoro task starts at once and
        // runs on without its handle.
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZuvTableChoiceField::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    open();
}

// While a list is open, m_open turns further calls away. A dismissed list leaves the value as it
// was; choosing the current code again still calls the owner.
QCoro::Task<void> ZuvTableChoiceField::open()
{
    if (m_open || !m_onChanged)
        co_return;
    // The field may be destroyed while the list is open, so no member is touched after the wait
    // until this has been tested.
    QPointer<ZuvTableChoiceField> self(this);
    m_open = true;
    // Shared, because the menu's items keep copies of the callback that sets it while this
    // coroutine reads it after the wait.
    auto keyboard = std::make_shared<bool>(false);
    std::function<void()> onKeyboard;
    if (m_keyShortcuts || m_afterKeyboardConfirm)
        onKeyboard = [keyboard] { *keyboard = true; };
    const QList<QPair<QString, QString>> noAliases;
    auto picking = pick(this, m_choices, m_menuWidth, m_value, m_confirmOnDoubleTap, noAliases, m_keyShortcuts, onKeyboard,
                        m_menuTitle);
    const auto code = co_await std::move(picking);
    if (!self)
        co_return;
    m_open = false;
    if (!code)
        co_return;
    // Stored before the callback runs, so an owner that reads value() there gets the new code.
    setValue(*code);
    if (m_onChanged)
        m_onChanged(*code);
    // The owner's callback may have deleted the field, so it is tested again before a member is
    // read.
    if (self && *keyboard && m_afterKeyboardConfirm)
        m_afterKeyboardConfirm();
}

// The texts and lists are taken by value because the coroutine outlives the call that started it.
// `context` is used only before the wait, so it may go away while the list is open.
QCoro::Task<std::optional<QString>> ZuvTableChoiceField::pick(QWidget* context, ZuvOrderedTexts choices,
                                                               std::optional<int> width, QString current,
                                                               bool confirmOnDoubleTap,
                                                               QList<QPair<QString, QString>> keyAliases,
                                                               bool keyShortcuts, std::function<void()> onKeyboardConfirm,
                                                               QString title)
{
    QWidget* window = context->window();
    const QRect overlay = window->geometry();
    const QRect screen = context->screen() ? context->screen()->availableGeometry() : overlay;
    // Twice the field's width unless one is given: a 160 px field asks for 320, but a window of
    // 300 allows 268. The menu never gets less than 80.
    const int w = qMin(width.value_or(context->width() * 2), overlay.width() - 32);
    const int maxHeight = qMin(int(overlay.height() * 0.6), screen.height());
    auto* menu = new ZuvTableMenu(window);
    menu->setMenuWidth(qMax(w, 80));
    menu->setMaxMenuHeight(maxHeight);
    menu->setTitle(title);

    QList<QPair<QString, QVariant>> shortcuts;
    if (keyShortcuts) {
        for (const auto& [code, label] : choices)
            shortcuts.append({code, code});
        // An alias equal to a code takes that key over: with codes A and B, the alias B for A
        // makes B choose A. Other aliases are added as new keys, and without `keyShortcuts` they
        // are ignored.
        for (const auto& [alias, code] : keyAliases) {
            bool replaced = false;
            for (auto& s : shortcuts) {
                if (s.first == alias) {
                    s.second = code;
                    replaced = true;
                }
            }
            if (!replaced)
                shortcuts.append({alias, code});
        }
    }
    bool hasCurrent = false;
    for (const auto& c : choices)
        hasCurrent = hasCurrent || c.first == current;
    // A current value outside the list puts the focus on the first choice; an empty list gives an
    // empty code.
    const QString focusCode = hasCurrent ? current : (choices.isEmpty() ? QString() : choices.first().first);
    for (int i = 0; i < choices.size(); ++i) {
        ZuvTableMenuItem::Options o;
        o.value = choices[i].first;
        o.text = choices[i].second;
        o.order = i;
        o.confirmOnDoubleTap = confirmOnDoubleTap;
        o.onKeyboardConfirm = onKeyboardConfirm;
        o.shortcuts = shortcuts;
        if (confirmOnDoubleTap)
            o.description = choices[i].second;
        else
            o.tooltip = choices[i].second;
        o.focusOnOpen = choices[i].first == focusCode;
        menu->addItem(o);
    }
    QPoint topLeft;
    if (confirmOnDoubleTap) {
        const int estimated = qBound(0, int(choices.size()) * 24 + 16, maxHeight);
        // Centred on the window's height but level with the field's left edge: 5 choices count as
        // 136 px, so in a window 600 px high they start 232 px below its top.
        topLeft = QPoint(context->mapToGlobal(QPoint(0, 0)).x(), overlay.top() + (overlay.height() - estimated) / 2);
    } else {
        // Below the field, or above it where the screen ends first, so that the whole list shows.
        const int estimated = qMin(int(choices.size()) * 24 + 20 + (title.isEmpty() ? 0 : 24), maxHeight);
        const QPoint field = context->mapToGlobal(QPoint(0, 0));
        int top = field.y() + context->height();
        // With 5 choices and no title the list counts as 140 px. For a field 34 px high at 900 on
        // a screen ending at 1039, it would reach 1074, so it opens above, at 760.
        if (top + estimated > screen.bottom() && field.y() - estimated >= screen.top())
            top = field.y() - estimated;
        // Where neither side has room, the list is pushed up until it ends with the screen. The
        // inner qMax keeps the upper bound from dropping under the lower one, which qBound
        // requires.
        top = qBound(screen.top(), top, qMax(screen.top(), screen.bottom() + 1 - estimated));
        const int left = qBound(screen.left(), field.x(), qMax(screen.left(), screen.right() + 1 - qMax(w, 80)));
        topLeft = QPoint(left, top);
    }
    auto choosing = menu->exec(topLeft, focusCode);
    const auto chosen = co_await std::move(choosing);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

} // namespace zuv
