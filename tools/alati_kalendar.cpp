/*
 * Shows a month as a grid of day buttons, with the dates and the moves between them kept in
 * m_state and the widgets only mirroring it. The arrows, the day cells and "Danas" change m_state
 * first and then call redraw(), which fills the labels and the 42 cells again. Both close buttons
 * go through closeCalendar(), which emits closed() with a date text or an invalid QVariant, while
 * Esc emits the invalid one directly. showAlatiKalendar() builds the widget inside a tool popup
 * and ties closed() to the popup's finish callback.
 */
#include "tools/alati_kalendar.h"

#include "ui/desktop/zuv_help_button.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

QToolButton* arrow(QWidget* parent, ZuvIcon glyph, const QString& name, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    zuvSetIconOnly(b, glyph, tip);
    b->setToolTip(tip);
    return b;
}

// A day of the grid: it takes its column's width, 2 px from the next, and is a quarter wider
// than it is high.
class DayCell : public QToolButton
{
public:
    explicit DayCell(QWidget* parent)
        : QToolButton(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(40);
    }
    bool hasHeightForWidth() const override { return true; }
    // The proportion is set here: a width of 45 gives 36, and 48 gives 38.4, rounded to 38.
    // sizeHint() and resizeEvent() both use it, and the fixed 40 by 32 of minimumSizeHint() agrees
    // with it, so a change of the ratio has to reach that pair too.
    int heightForWidth(int width) const override { return int(std::lround(width / 1.25)); }
    QSize sizeHint() const override
    {
        const int width = std::max(45, QToolButton::sizeHint().width());
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {40, 32}; }

protected:
    // setFixedHeight() leads to a further resize event at the same width. By then height() equals
    // the wanted value, so the comparison is what ends the repetition.
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        // The row's height follows the width the column gave.
        if (const int wanted = heightForWidth(width()); height() != wanted)
            setFixedHeight(wanted);
    }
};

} // namespace

// m_state is built from m_target and not from target, which has already been moved from. This
// relies on m_target being declared before m_state in the class, because members are initialised
// in declaration order. Without a target the state gets a null text beside today's date.
AlatiKalendar::AlatiKalendar(std::optional<AlatiEditTarget> target, QDate today, QWidget* parent)
    : QFrame(parent)
    , m_target(std::move(target))
    , m_state(today, m_target ? m_target->text() : QString())
{
    setObjectName(QStringLiteral("AlatiKalendar"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(390);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    m_caption = alatiToolCaption(this, ZuvIcon::Calendar, QStringLiteral("Kalendar"));
    header->addWidget(m_caption, 1);
    auto* closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("alatiKalendarZatvoriIkona"));
    zuvSetIconOnly(closeIcon, ZuvIcon::Close, QStringLiteral("Zatvori"));
    closeIcon->setToolTip(QStringLiteral("Zatvori — držite SHIFT za prenos datuma"));
    connect(closeIcon, &QToolButton::clicked, this, [this] { closeCalendar(); });
    header->addWidget(closeIcon);
    zuvLeaveRoomForHelp(header, column->contentsMargins().right());
    // Kept, like m_caption, because usePageForm() needs both header widgets later.
    m_closeIcon = closeIcon;
    column->addLayout(header);

    auto* selectors = new QHBoxLayout;
    auto* prevYear = arrow(this, ZuvIcon::ChevronLeft, QStringLiteral("alatiPrethodnaGodina"), QStringLiteral("Prethodna godina"));
    auto* nextYear = arrow(this, ZuvIcon::ChevronRight, QStringLiteral("alatiSledecaGodina"), QStringLiteral("Sledeća godina"));
    auto* prevMonth = arrow(this, ZuvIcon::ChevronLeft, QStringLiteral("alatiPrethodniMesec"), QStringLiteral("Prethodni mesec"));
    auto* nextMonth = arrow(this, ZuvIcon::ChevronRight, QStringLiteral("alatiSledeciMesec"), QStringLiteral("Sledeći mesec"));
    m_year = new QLabel(this);
    m_year->setObjectName(QStringLiteral("alatiKalendarGodina"));
    m_month = new QLabel(this);
    m_month->setObjectName(QStringLiteral("alatiKalendarMesec"));
    for (QLabel* l : {m_year, m_month}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    selectors->addWidget(prevYear);
    selectors->addWidget(m_year, 1);
    selectors->addWidget(nextYear);
    selectors->addWidget(prevMonth);
    selectors->addWidget(m_month, 1);
    selectors->addWidget(nextMonth);
    column->addLayout(selectors);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("alatiKalendarCrta"));
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // The comma operator runs its left side first, so redraw() already sees the moved month. The
    // three connections below and "Danas" depend on the same order.
    connect(prevYear, &QToolButton::clicked, this, [this] { m_state.moveYear(-1), redraw(); });
    connect(nextYear, &QToolButton::clicked, this, [this] { m_state.moveYear(1), redraw(); });
    connect(prevMonth, &QToolButton::clicked, this, [this] { m_state.moveMonth(-1), redraw(); });
    connect(nextMonth, &QToolButton::clicked, this, [this] { m_state.moveMonth(1), redraw(); });

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // The columns run from Monday to Sunday, so m_state.grid() has to start on a Monday for the
    // days to stand under the right title. The titles are UTF-8 because of "Čet".
    const char* const titles[] = {"Pon", "Uto", "Sre", "Čet", "Pet", "Sub", "Ned"};
    for (int c = 0; c < 7; ++c) {
        auto* t = new QLabel(QString::fromUtf8(titles[c]), this);
        t->setAlignment(Qt::AlignCenter);
        t->setStyleSheet(QStringLiteral("font-weight: bold;"));
        zuvSetDesignFont(t, 11);
        grid->addWidget(t, 0, c);
    }
    // Six weeks of seven days. The index i ties together the cell's place, m_days[i] and
    // m_state.grid()[i]. Row 0 holds the titles, so i = 9 lands in row 1 + 9 / 7 = 2 and column 9
    // % 7 = 2, under "Sre".
    for (int i = 0; i < 42; ++i) {
        auto* day = new DayCell(this);
        day->setObjectName(QStringLiteral("alatiDan_%1").arg(i));
        day->setAutoRaise(true);
        // The cell captures its index and not a date, since the date it stands for changes with
        // the visible month. The date is looked up at the moment of the click.
        connect(day, &QToolButton::clicked, this, [this, i] {
            m_state.select(m_state.grid()[i]);
            redraw();
        });
        grid->addWidget(day, 1 + i / 7, i % 7);
        m_days.append(day);
    }
    column->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    auto* todayButton = new QPushButton(QStringLiteral("Danas"), this);
    todayButton->setObjectName(QStringLiteral("alatiKalendarDanas"));
    connect(todayButton, &QPushButton::clicked, this, [this] { m_state.goToday(), redraw(); });
    auto* close = new QPushButton(QStringLiteral("Zatvori"), this);
    close->setObjectName(QStringLiteral("alatiKalendarZatvori"));
    close->setDefault(true);
    zuvStyleButton(todayButton, ZuvActionLook::Outlined);
    zuvStyleButton(close, ZuvActionLook::Filled);
    close->setToolTip(QStringLiteral("Držite SHIFT pri kliku da datum vratite u aktivno polje"));
    connect(close, &QPushButton::clicked, this, [this] { closeCalendar(); });
    bottom->addWidget(todayButton);
    bottom->addStretch(1);
    bottom->addWidget(close);
    column->addLayout(bottom);
    // The year, month and day widgets have no text until this call, and it reads m_days[0] to
    // m_days[41], so it must come after the grid is filled.
    redraw();
}

void AlatiKalendar::redraw()
{
    m_year->setText(QString::number(m_state.visibleMonth().year()) + u'.');
    m_month->setText(AlatiKalendarState::monthName(m_state.visibleMonth().month()));
    const auto days = m_state.grid();
    for (int i = 0; i < 42; ++i) {
        const QDate d = days[i];
        QToolButton* b = m_days[i];
        b->setText(QString::number(d.day()));
        const bool selected = d == m_state.selected();
        const bool today = d == m_state.today();
        const bool sunday = d.dayOfWeek() == 7;
        const bool inside = m_state.inVisibleMonth(d);
        // The style sheet is put together afresh for each cell, so nothing stays from the month
        // shown before. One background is chosen, in the order selected, today, Sunday.
        QString style = QStringLiteral("border-radius: 4px;");
        if (selected)
            style += QStringLiteral("background: #cfe0ff; font-weight: bold;");
        else if (today)
            style += QStringLiteral("background: #ffe3c8;");
        else if (sunday)
            style += QStringLiteral("background: #e6e6e6;");
        // Separate from the background choice, so today keeps its border even when it is the
        // selected day and has the selection's blue background.
        if (today)
            style += QStringLiteral("border: 2px solid #b5651d; font-weight: bold;");
        // The grey of a neighbouring month comes before the Sunday red: a Sunday outside the
        // visible month has grey digits, though it may still have the Sunday background.
        if (!inside)
            style += QStringLiteral("color: #a0a0a0;");
        else if (sunday)
            style += QStringLiteral("color: #c62828;");
        b->setStyleSheet(style);
        b->setProperty("alatiSelected", selected);
        // The cell shows only the day number, which can occur twice in the grid, so the tooltip
        // gives the full date.
        b->setToolTip(AlatiKalendarState::formatDate(d));
    }
}

// Until this is called m_onContentSize is empty, and event() passes that empty function on.
void AlatiKalendar::usePageForm(std::function<void(const QSizeF&)> onContentSize)
{
    m_onContentSize = std::move(onContentSize);
    alatiUsePageForm(this, {m_caption, m_closeIcon});
}

bool AlatiKalendar::event(QEvent* event)
{
    // QFrame handles the event first and its answer is what is returned; the size report only
    // watches and does not consume anything.
    const bool handled = QFrame::event(event);
    alatiReportContentSize(this, event, m_onContentSize);
    return handled;
}

// The keypad flag is masked out before the comparison, so it does not stop Esc from closing. Esc
// with Shift, Ctrl or Alt goes on to QFrame.
void AlatiKalendar::keyPressEvent(QKeyEvent* event)
{
    // Esc closes without a date, as the calculator does (Enter on a focused day is the program's
    // rule for every button).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit closed(QVariant());
        return;
    }
    QFrame::keyPressEvent(event);
}

// Shift is read when the close button is clicked. A date goes out only if there is a target and it
// is a date field; m_target is tested before it is dereferenced, which an empty optional would not
// allow. In the other cases the invalid QVariant stands for closing without a result.
void AlatiKalendar::closeCalendar()
{
    if (alatiShiftPressed() && m_target && m_target->isDate())
        emit closed(AlatiKalendarState::formatDate(m_state.selected()));
    else
        emit closed(QVariant());
}

// The lambda holds its own copy of the target for the widget it builds. The popup's parent is the
// context of the connection, so finish is no longer called once that parent is destroyed.
QCoro::Task<void> showAlatiKalendar(QWidget* context, std::optional<AlatiEditTarget> target)
{
    QCoro::Task<void> popup = alatiRunToolPopup(context, target, [target](QWidget* parent, std::function<void(const QVariant&)> finish) {
        auto* tool = new AlatiKalendar(target, QDate::currentDate(), parent);
        QObject::connect(tool, &AlatiKalendar::closed, parent, std::move(finish));
        return tool;
    });
    co_await std::move(popup);
}

} // namespace zuv
