/*
 * Builds pop-up menus whose exec is awaited and resumes with the chosen value, or with nothing on
 * Escape. In the table menu the keyboard focus is the current entry: the highlight, the delayed
 * description and the digits typed so far all follow it, and an entry hands its value to closeWith
 * on the menu. Keys go to the focused entry first, and those it ignores travel up to the menu.
 * Entries, title and width have to be set before exec, which fixes the size. The input mode menu
 * is simpler: it paints its rows itself and keeps an index instead of a focused child.
 */
#include "ui/table/zuv_table_menu_item.h"

#include "ui/table/zuv_input_mode_accessible.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace zuv {

namespace {

// A QPointer turns null when the menu is destroyed, so active() gives no dangling pointer.
QPointer<ZuvTableMenu> g_activeMenu;
int g_delay = 1000;
QPointer<ZuvInputModeMenu> g_activeModeMenu;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The entry starts without a parent and gets one when addItem puts it in the layout. A disabled
// entry takes no focus, which keeps it from becoming the current one.
ZuvTableMenuItem::ZuvTableMenuItem(Options options, ZuvTableMenu* menu)
    : QWidget(nullptr)
    , m_options(std::move(options))
    , m_menu(menu)
{
    setFixedHeight(m_options.height);
    setFocusPolicy(m_options.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setMouseTracking(true);
    if (!m_options.tooltip.isEmpty()) {
        // The whole label of an entry cut short: it wakes only for a pointer that rests on it.
        setToolTip(m_options.tooltip);
        ZuvToolTips::setTiming(this, {2000, ZuvToolTips::kApplication.stayMs, 0});
    }
    // The current entry's colour comes in (and goes) over a fifth of a second.
    m_highlight.setDuration(200);
    m_highlight.setStartValue(0.0);
    m_highlight.setEndValue(1.0);
    connect(&m_highlight, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAccessibleName(m_options.text);
    m_digitTimer.setSingleShot(true);
    m_digitTimer.setInterval(g_delay);
    connect(&m_digitTimer, &QTimer::timeout, this, &ZuvTableMenuItem::jumpToTypedNumber);
    m_descriptionTimer.setSingleShot(true);
    m_descriptionTimer.setInterval(g_delay);
    connect(&m_descriptionTimer, &QTimer::timeout, this, &ZuvTableMenuItem::showDescription);
    // Put off until the event loop runs again, since the entry is not yet in a menu while it is
    // being constructed. With the entry as the timer's context, the call is dropped if the entry
    // is destroyed first.
    if (m_options.focusOnOpen) {
        QTimer::singleShot(0, this, [this] {
            if (isEntryEnabled())
                setFocus(Qt::OtherFocusReason);
        });
    }
}

// Changes the wait before a typed number jumps and before a description shows. Each entry copies
// it into its timers when constructed, so entries that already exist keep the old one.
ZuvScopedOverride ZuvTableMenuItem::setDelay(int milliseconds)
{
    return ZuvScopedOverride::replace(g_delay, milliseconds);
}

int ZuvTableMenuItem::delay()
{
    return g_delay;
}

// The description is a top-level window without a parent, so it would stay on screen if the entry
// didn't close it here.
ZuvTableMenuItem::~ZuvTableMenuItem()
{
    clearDigits();
    hideDescription();
}

void ZuvTableMenuItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const bool current = m_options.enabled && hasFocus();
    // The text colour is picked for the final background, while the fill beneath it fades in by
    // alpha: halfway through, an opaque highlight is painted at 0.5.
    const QColor background = current ? a.selectedMenuColor() : a.menuColor();
    const double shown = highlightShown();
    if (shown > 0) {
        QColor fill = a.selectedMenuColor();
        fill.setAlphaF(fill.alphaF() * shown);
        p.fillRect(rect(), fill);
    }
    QColor text = zuvReadableForeground(background);
    if (!m_options.enabled)
        text.setAlphaF(0.4);
    p.setPen(text);
    const QRect box = rect().adjusted(16, 0, -16, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_options.text, Qt::ElideRight, box.width()));
}

// While the fade runs its value decides; at rest the focus alone does, which gives 1 or 0.
double ZuvTableMenuItem::highlightShown() const
{
    const bool current = m_options.enabled && hasFocus();
    if (m_highlight.state() != QAbstractAnimation::Running)
        return current ? 1.0 : 0.0;
    return m_highlight.currentValue().toDouble();
}

// Starts from what is on screen, so a fade turned round midway doesn't jump. An entry that loses
// the focus at 0.5 goes on from 100 of the 200 ms and is gone 100 ms later. The time is set after
// start, because starting a stopped animation rewinds it.
void ZuvTableMenuItem::fadeHighlight(bool in)
{
    const double from = m_highlight.state() == QAbstractAnimation::Running ? m_highlight.currentValue().toDouble()
                                                                          : (in ? 0.0 : 1.0);
    m_highlight.stop();
    m_highlight.setDirection(in ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_highlight.start();
    m_highlight.setCurrentTime(int(200 * from));
}

void ZuvTableMenuItem::accept()
{
    if (!m_options.enabled)
        return;
    hideDescription();
    if (m_menu)
        m_menu->closeWith(m_options.value);
}

// The order of the steps matters: a shortcut comes before number typing, so a digit that is also a
// shortcut closes the menu at once instead of being collected.
void ZuvTableMenuItem::keyPressEvent(QKeyEvent* event)
{
    const bool ctrlAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // 1. letter shortcuts
    if (!event->isAutoRepeat() && m_options.enabled && !ctrlAlt) {
        const QString typed = event->text().toUpper();
        if (typed.size() == 1) {
            for (const auto& [key, value] : m_options.shortcuts) {
                if (key.toUpper() == typed) {
                    clearDigits();
                    hideDescription();
                    if (m_options.onKeyboardConfirm)
                        m_options.onKeyboardConfirm();
                    if (m_menu)
                        m_menu->closeWith(value);
                    return;
                }
            }
        }
    }
    // 2. number typing in confirm mode
    if (m_options.confirmOnDoubleTap) {
        const QString t = event->text();
        if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'9') {
            // Each digit restarts the wait, so 1 and then 2 within the delay look for 12, not for
            // 1 and 2 in turn.
            m_digits += t;
            hideDescription();
            m_digitTimer.start();
            return;
        }
    }
    // 3. any other key drops a pending jump
    if (!m_digits.isEmpty())
        clearDigits();
    // 4. Enter
    if (isEnter(event->key()) && (m_options.confirmOnDoubleTap || m_options.onKeyboardConfirm)) {
        if (m_options.onKeyboardConfirm && m_options.enabled)
            m_options.onKeyboardConfirm();
        accept();
        return;
    }
    // 5. movement
    const int key = event->key();
    // The arrows move here in both modes: left to the parent they would only scroll the list's area.
    const bool arrows = key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrows || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        move(key, event->modifiers());
        return;
    }
    // Ignoring the event lets it go on to the parents, which is how Escape reaches the menu.
    event->ignore();
}

// Moves the focus among the enabled entries and scrolls the target into view. It returns false
// only when there is no menu; with no enabled entry the key still counts as handled.
bool ZuvTableMenuItem::move(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_menu)
        return false;
    QList<ZuvTableMenuItem*> candidates;
    for (ZuvTableMenuItem* item : m_menu->items()) {
        if (item->isEntryEnabled())
            candidates.append(item);
    }
    if (candidates.isEmpty())
        return true;
    // Confirm mode follows the order given in the options, other menus the places on screen. The
    // sort is stable, so entries with equal order keep the sequence they were added in.
    if (m_options.confirmOnDoubleTap) {
        std::stable_sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) {
            return a->options().order.value_or(0) < b->options().order.value_or(0);
        });
    } else {
        std::stable_sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    }
    const int n = int(candidates.size());
    int current = int(candidates.indexOf(this));
    const int height = m_menu->scrollArea() ? m_menu->scrollArea()->viewport()->height() : 240;
    // A page is the number of rows 24 high that fit the viewport: 240 gives 10, cut to 7 when
    // there are just 7 entries.
    const int page = qBound(1, height / 24, n);
    const bool ctrl = modifiers & Qt::ControlModifier;
    int target = current;
    if (key == Qt::Key_Home || (ctrl && key == Qt::Key_PageUp))
        target = 0;
    else if (key == Qt::Key_End || (ctrl && key == Qt::Key_PageDown))
        target = n - 1;
    else if (key == Qt::Key_Down)
        target = current + 1;
    else if (key == Qt::Key_Up)
        target = current - 1;
    else if (key == Qt::Key_PageDown)
        target = current + page;
    else if (key == Qt::Key_PageUp)
        target = current - page;
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
    // With 5 entries, Down on index 4 gives 5 % 5 = 0 and Up on index 0 gives 4 % 5 = 4. Pages,
    // Home, End and confirm mode stop at the ends instead.
    if (arrow && !m_options.confirmOnDoubleTap && current >= 0)
        target = (target + n) % n; // outside confirm mode the arrows go round, as in any menu
    else
        target = qBound(0, target, n - 1);
    ZuvTableMenuItem* item = candidates[target];
    item->setFocus(Qt::TabFocusReason);
    // Half the viewport as a margin keeps the target near the middle, with its neighbours visible
    // on both sides.
    if (m_menu->scrollArea())
        m_menu->scrollArea()->ensureWidgetVisible(item, 0, m_menu->scrollArea()->viewport()->height() / 2);
    return true;
}

// Gives the focus to the first enabled entry whose value, trimmed, is the same digits as those
// typed. The texts are compared, not the numbers, so 07 does not find 7. Nothing is chosen yet,
// and without a match the focus stays where it is.
void ZuvTableMenuItem::jumpToTypedNumber()
{
    const QString typed = m_digits;
    m_digits.clear();
    if (typed.isEmpty() || !m_menu)
        return;
    for (ZuvTableMenuItem* item : m_menu->items()) {
        if (!item->isEntryEnabled())
            continue;
        const QString text = zuvFieldText(item->options().value).trimmed();
        bool digits = !text.isEmpty();
        for (QChar c : text) {
            if (c < u'0' || c > u'9')
                digits = false;
        }
        if (digits && text == typed) {
            item->setFocus(Qt::TabFocusReason);
            if (m_menu->scrollArea())
                m_menu->scrollArea()->ensureWidgetVisible(item, 0, m_menu->scrollArea()->viewport()->height() / 2);
            return;
        }
    }
}

void ZuvTableMenuItem::clearDigits()
{
    m_digits.clear();
    m_digitTimer.stop();
}

// In confirm mode a press just makes the entry current and the double click accepts it; otherwise
// the press itself chooses.
void ZuvTableMenuItem::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_options.confirmOnDoubleTap) {
        if (m_options.enabled)
            setFocus(Qt::MouseFocusReason);
        return;
    }
    accept();
}

void ZuvTableMenuItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (m_options.confirmOnDoubleTap && m_options.enabled)
        accept();
}

// The first move only notes the position. A menu that opens under a resting pointer therefore
// doesn't pull the focus away from the entry it opened on.
void ZuvTableMenuItem::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint now = event->globalPosition().toPoint();
    if (m_options.enabled && now != m_lastMouse && !m_lastMouse.isNull() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_lastMouse = now;
}

// The old description and its timer are dropped before the wait starts anew, so the text shows
// only after the focus has rested here for the full delay.
void ZuvTableMenuItem::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    hideDescription();
    if (m_options.enabled && m_options.description && !m_options.description->isEmpty())
        m_descriptionTimer.start();
    if (m_options.enabled)
        fadeHighlight(true);
    update();
}

// Digits typed so far are dropped with the focus, or the timer could still move it after the user
// has gone elsewhere.
void ZuvTableMenuItem::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    clearDigits();
    hideDescription();
    if (m_options.enabled)
        fadeHighlight(false);
    update();
}

namespace {

// Room around the description's card that its shadow fades out in.
constexpr int kDescriptionShadow = 10;

// The description's window: a card in the menu's colour with rounded corners and the shadow of a
// raised panel, its text wrapped 12 clear of a thin bar that always shows and drags, so a long text
// scrolls. `height` receives the card's height: the text's, at most `maxHeight`.
QWidget* descriptionPanel(const QString& text, int width, int maxHeight, int* height)
{
    auto* panel = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    // Closing the window also deletes it, so hideDescription has nothing left to free.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The window itself has to be see-through for the card's rounded corners and the shadow around
    // it to show.
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setObjectName(QStringLiteral("zuv-menu-description"));
    const QColor menu = ZuvTableAppearance::current().menuColor();
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, menu);
    pal.setColor(QPalette::WindowText, zuvReadableForeground(menu));
    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("zuv-menu-description-card"));
    card->setStyleSheet(QStringLiteral("#zuv-menu-description-card { background: %1; border-radius: 6px; }")
                            .arg(menu.name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    card->setGraphicsEffect(shadow);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("zuv-menu-description-text"));
    label->setTextFormat(Qt::RichText);
    // The text is escaped before the tags are added, so a < in it appears as written. Line breaks
    // are replaced after that, as their tags would otherwise be escaped too.
    label->setText(QStringLiteral("<p style=\"line-height:125%\">%1</p>")
                       .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 12, 0);
    label->setPalette(pal);
    zuvSetDesignFont(label, 13);
    // The bar and the card's two margins of 12 come off the width the text is measured for: a card
    // 480 wide leaves 480 - 24 - 8 = 448.
    constexpr int bar = 8;
    auto* pane = new ZuvParameterScrollPane(label, bar, bar, true, card);
    pane->scrollArea()->viewport()->setAutoFillBackground(false);
    pane->scrollArea()->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->addWidget(pane);
    auto* around = new QVBoxLayout(panel);
    around->setContentsMargins(kDescriptionShadow, kDescriptionShadow, kDescriptionShadow, kDescriptionShadow);
    around->addWidget(card);
    *height = qMin(label->heightForWidth(width - 24 - bar) + 24, maxHeight);
    return panel;
}

} // namespace

// Runs when the wait is over and shows the description 6 below the entry, or 6 above it when it
// would come within 12 of the screen's bottom. With the bottom at 1079, an entry from 1000 to 1024
// and a card 200 high, 1030 + 200 passes 1067, so the card's top goes to 1000 - 200 - 6 = 794.
void ZuvTableMenuItem::showDescription()
{
    if (!hasFocus() || !m_options.description)
        return;
    QWidget* window = this->window();
    const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = qMin(screen.width() - 24, 480);
    int height = 0;
    QWidget* panel = descriptionPanel(*m_options.description, width, int(screen.height() * 0.65), &height);
    const QPoint bottomLeft = mapToGlobal(QPoint(0, this->height()));
    int left = qBound(screen.left() + 12, bottomLeft.x(), screen.right() - width - 12);
    int top = bottomLeft.y() + 6;
    if (top + height > screen.bottom() - 12)
        top = mapToGlobal(QPoint(0, 0)).y() - height - 6;
    // When neither side has enough room, this keeps the card on the screen even if it then covers
    // the entry.
    top = qBound(screen.top() + 12, top, screen.bottom() - height - 12);
    // The card stands where the panel belongs; its shadow lies around it.
    panel->setGeometry(QRect(left, top, width, height)
                           .adjusted(-kDescriptionShadow, -kDescriptionShadow, kDescriptionShadow, kDescriptionShadow));
    panel->show();
    m_description = panel;
}

// Stops the wait as well as closing the window, so a description that has not appeared yet won't
// come up later. Calling it with nothing shown does no harm.
void ZuvTableMenuItem::hideDescription()
{
    m_descriptionTimer.stop();
    if (m_description)
        m_description->close();
    m_description = nullptr;
}

// ---- the menu ----

ZuvTableMenu::ZuvTableMenu(QWidget* parent)
    : ZuvTablePopup(parent)
{
    setObjectName(QStringLiteral("zuv-table-menu"));
    setFrameShape(QFrame::StyledPanel);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZuvTableAppearance::current().menuColor());
    setPalette(pal);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 8);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the area, so entries fill the menu and cut their text short
    // instead of scrolling sideways.
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_area->setWidget(m_body);
    outer->addWidget(m_area);
}

// The layout's parent takes ownership of the entry; the returned pointer is for further set-up.
// The entry's height is added to the running content height, as setTitle and addDivider do for
// theirs.
ZuvTableMenuItem* ZuvTableMenu::addItem(ZuvTableMenuItem::Options options)
{
    auto* item = new ZuvTableMenuItem(std::move(options), this);
    m_layout->addWidget(item);
    m_items.append(item);
    m_contentHeight += item->options().height;
    return item;
}

ZuvTableMenuItem* ZuvTableMenu::addEntry(const QVariant& value, const QString& text, bool enabled)
{
    ZuvTableMenuItem::Options entry;
    entry.value = value;
    entry.text = text;
    entry.enabled = enabled;
    entry.height = 24;
    return addItem(std::move(entry));
}

// The first title that isn't empty stays; later calls change nothing. It goes above the scroll
// area rather than into it, so it remains visible while the entries scroll.
void ZuvTableMenu::setTitle(const QString& title)
{
    if (title.isEmpty() || m_title)
        return;
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("zuv-table-menu-title"));
    m_title->setContentsMargins(10, 0, 10, 6);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_title);
    m_contentHeight += m_title->sizeHint().height();
}

QString ZuvTableMenu::title() const
{
    return m_title ? m_title->text() : QString();
}

// Measures the entries added so far, so it belongs after the last one. With a widest text of 100,
// a frame of 1 and a scroll bar of 16 the menu needs 100 + 32 + 2 + 16 = 150, which a minimum of
// 180 raises to 180. A maximum below the minimum gives way to it.
void ZuvTableMenu::fitMenuWidth(int minimum, int maximum)
{
    int widest = 0;
    for (const ZuvTableMenuItem* item : m_items)
        widest = qMax(widest, item->fontMetrics().horizontalAdvance(item->options().text));
    // The entry's paddings of 16 either side, the frame, and room for the scroll bar of a long menu.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area->verticalScrollBar());
    m_width = qBound(minimum, widest + 32 + 2 * frameWidth() + scrollBar, qMax(minimum, maximum));
}

// A divider is not among m_items, so the keys and the width measurement pass over it.
void ZuvTableMenu::addDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(16);
    m_layout->addWidget(line);
    m_contentHeight += 16;
}

ZuvTableMenu* ZuvTableMenu::active()
{
    return g_activeMenu;
}

// Fixes the size, shows the menu and resumes with the chosen value, or with none when it is
// dismissed. The focus goes to the enabled entry that holds initialValue, the last such if several
// do, and otherwise to the menu itself.
QCoro::Task<std::optional<QVariant>> ZuvTableMenu::exec(QPoint globalTopLeft, std::optional<QVariant> initialValue)
{
    // The stretch takes up spare height, so the entries stay together at the top.
    m_layout->addStretch();
    setFixedWidth(m_width);
    setFixedHeight(shownHeight());
    g_activeMenu = this;
    ZuvTableMenuItem* focus = nullptr;
    for (ZuvTableMenuItem* item : m_items) {
        if (initialValue && item->options().value == *initialValue && item->isEntryEnabled())
            focus = item;
    }
    QPointer<ZuvTableMenu> self(this);
    // If nothing in the menu has the focus by the next turn of the event loop, the menu takes it,
    // so that arrows and Escape have a receiver.
    QTimer::singleShot(0, this, [self, focus] {
        if (self && !focus && !self->focusWidget())
            self->setFocus(Qt::OtherFocusReason);
    });
    // A QCoro task starts running when it is created, so run is already under way when the focus
    // is set; awaiting it first would put the focus off until the menu had closed.
    auto task = run(globalTopLeft);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    co_return co_await task;
}

// Opens under the anchor, or above it when there is no room below but enough above. On a screen
// 1080 high, an anchor at 1000 that is 24 high and a menu of 200 would end at 1224, so the menu
// starts at 800. When neither side fits it stays below.
QCoro::Task<std::optional<QVariant>> ZuvTableMenu::execBelow(QWidget* anchor)
{
    const QSize size(m_width, shownHeight());
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    const QRect screen = anchor->screen() ? anchor->screen()->availableGeometry() : QRect(top, size);
    // The inner maximum keeps the bounds in order when the menu is wider than the screen, which
    // then starts at the left edge.
    const int left = qBound(screen.left(), top.x(), qMax(screen.left(), screen.right() + 1 - size.width()));
    int y = top.y() + anchor->height();
    if (y + size.height() > screen.bottom() + 1 && top.y() - size.height() >= screen.top())
        y = top.y() - size.height();
    auto showing = exec(QPoint(left, y));
    co_return co_await std::move(showing);
}

// Builds a menu under the anchor and reports the index of the chosen entry. The caller's open flag
// blocks a second menu while one is up. It is a reference written again after the await, so it
// must live as long as the anchor does. A result with closed unset means that nothing was shown or
// that the anchor vanished; closed without an index means dismissal.
QCoro::Task<ZuvTableMenu::DropDownChoice> ZuvTableMenu::dropDown(QWidget* anchor, bool& open, QList<DropDownEntry> entries, DropDownFit fit)
{
    if (open || !anchor)
        co_return DropDownChoice{};
    auto* menu = new ZuvTableMenu(anchor->window());
    QVariantList values;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].dividerBefore)
            menu->addDivider();
        // An entry without a value stands for its position, so three such entries answer 0, 1 and
        // 2. The index is found again by value, and the first of equal values wins.
        values.append(entries[i].value.isValid() ? entries[i].value : QVariant(i));
        menu->addEntry(values.last(), entries[i].text, entries[i].enabled);
    }
    if (fit.dividerAfter)
        menu->addDivider();
    menu->fitMenuWidth(fit.minimumWidth, fit.maximumWidth);
    menu->setMaxMenuHeight(fit.maximumHeight);
    const QPointer<QWidget> guard(anchor);
    open = true;
    auto choosing = menu->execBelow(anchor);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // The flag is left alone here, because it may have gone together with the anchor.
    if (!guard)
        co_return DropDownChoice{};
    open = false;
    DropDownChoice choice{.closed = true};
    const int index = chosen ? int(values.indexOf(*chosen)) : -1;
    if (index >= 0 && entries[index].enabled)
        choice.index = index;
    co_return choice;
}

// Gets the keys the focused entry ignored, and all of them while the menu itself has the focus.
void ZuvTableMenu::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        closeWith(std::nullopt);
        return;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Outside confirm mode the standard traversal moves by the entries' places on screen.
        QList<ZuvTableMenuItem*> enabled;
        for (ZuvTableMenuItem* item : m_items) {
            if (item->isEntryEnabled())
                enabled.append(item);
        }
        if (enabled.isEmpty())
            return;
        auto* current = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
        int index = int(enabled.indexOf(current));
        // With no entry current, Down starts at the first and Up at the last. Adding the count
        // keeps the remainder from going negative: with 4 entries, Up on index 0 gives (0 - 1 + 4)
        // % 4 = 3.
        if (index < 0)
            index = key == Qt::Key_Down ? 0 : int(enabled.size()) - 1;
        else // a standard menu goes round: Up on the first entry takes the last, Down on the last the first
            index = (index + (key == Qt::Key_Down ? 1 : -1) + int(enabled.size())) % int(enabled.size());
        enabled[index]->setFocus(Qt::TabFocusReason);
        m_area->ensureWidgetVisible(enabled[index]);
        return;
    }
    // Without a current entry Enter is swallowed and the menu stays open.
    if (isEnter(key)) {
        if (auto* current = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget()))
            current->accept();
        return;
    }
    ZuvTablePopup::keyPressEvent(event);
}

// ---- input modes ----

ZuvInputModeMenu::ZuvInputModeMenu(ZuvOrderedTexts modes, QString current, QWidget* parent)
    : ZuvTablePopup(parent)
    , m_modes(std::move(modes))
{
    setObjectName(QStringLiteral("zuv-input-mode-menu"));
    setFocusPolicy(Qt::StrongFocus);
    // The first mode is selected when the current code is not in the list.
    m_selected = 0;
    for (int i = 0; i < m_modes.size(); ++i) {
        if (m_modes[i].first == current) {
            m_selected = i;
            break;
        }
    }
    // A static local is initialised once, so the factory is installed a single time however many
    // menus are made.
    static const bool accessible = [] {
        QAccessible::installFactory(zuvInputModeAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // At least 180 wide, or the longest text with the 12 either side that paintEvent leaves. The
    // height is 24 a row plus 4: three modes give 76.
    int width = 180;
    for (const auto& mode : m_modes)
        width = qMax(width, fontMetrics().horizontalAdvance(mode.second) + 24);
    setFixedSize(width, int(m_modes.size()) * 24 + 4);
}

ZuvInputModeMenu* ZuvInputModeMenu::active()
{
    return g_activeModeMenu;
}

// Resumes with the code of the chosen mode, or with none on dismissal. The focus is requested at
// once and again on the next turn of the event loop, since the keys are handled by the menu
// itself.
QCoro::Task<std::optional<QString>> ZuvInputModeMenu::exec(QPoint globalTopLeft)
{
    g_activeModeMenu = this;
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    auto task = run(globalTopLeft);
    setFocus(Qt::OtherFocusReason);
    const auto code = co_await task;
    if (!code)
        co_return std::nullopt;
    co_return code->toString();
}

void ZuvInputModeMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    for (int i = 0; i < m_modes.size(); ++i) {
        const QRect row = modeRect(i);
        const QColor background = i == m_selected ? a.selectedMenuColor() : a.menuColor();
        p.fillRect(row, background);
        p.setPen(zuvReadableForeground(background));
        p.drawText(row.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, m_modes[i].second);
    }
}

// Moves the selection or closes the menu. The arrows go round, so with 3 modes Down on index 2
// gives 0 and Up on index 0 gives 2; an empty list keeps the index at 0.
void ZuvInputModeMenu::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_modes.size());
    switch (event->key()) {
    case Qt::Key_Down:
        m_selected = n ? (m_selected + 1) % n : 0;
        break;
    case Qt::Key_Up:
        m_selected = n ? (m_selected - 1 + n) % n : 0;
        break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        m_selected = 0;
        break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        m_selected = qMax(0, n - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A repeated Enter from a key still held down does not choose, and an empty list has no
        // mode to index.
        if (!event->isAutoRepeat() && n > 0)
            closeWith(m_modes[m_selected].first);
        return;
    case Qt::Key_Escape:
        closeWith(std::nullopt);
        return;
    default:
        event->ignore();
        return;
    }
    update();
    // The rows are not widgets and get no focus of their own, so assistive tools have to be told
    // which child is now selected.
    QAccessibleEvent moved(this, QAccessible::Selection);
    moved.setChild(m_selected);
    QAccessible::updateAccessibility(&moved);
}

void ZuvInputModeMenu::mousePressEvent(QMouseEvent* event)
{
    // Takes off the 2 above the first row: y 50 gives 48 / 24 = 2, the third mode. With three
    // modes y 75 gives 3, which is outside the list, so that press does nothing.
    const int i = (int(event->position().y()) - 2) / 24;
    if (i >= 0 && i < m_modes.size())
        closeWith(m_modes[i].first);
}

} // namespace zuv
