/*
 * Lets the user pick a day in one of two dialogs, each opened by a coroutine that waits for it and
 * hands back its result. The first draws a grid of 42 cells around one selected day: keys and
 * buttons move or take that day, and refresh() redraws the grid from it. The second joins a
 * QCalendarWidget and a typed field, and works out double clicks from the presses its event filter
 * counts and the days the calendar reports. Both set their result just before accept(), so a
 * cancelled dialog leaves it empty.
 */
#include "ui/table/zuv_date_picker_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_icon.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <cmath>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The theme's disabled text colour; a theme that gives every state one text colour gets the text
// halfway to its ground instead, so the neighbouring months still read as set apart.
QColor neighbouringMonthColour(const QPalette& colours)
{
    const QColor disabled = colours.color(QPalette::Disabled, QPalette::Text);
    const QColor text = colours.color(QPalette::Active, QPalette::Text);
    if (disabled != text)
        return disabled;
    const QColor ground = colours.color(QPalette::Active, QPalette::Base);
    // The midpoint is taken per channel: black text (0) on a white ground (255) gives 127, a mid
    // grey. Alpha is not carried over, so the result is opaque.
    return QColor((text.red() + ground.red()) / 2, (text.green() + ground.green()) / 2, (text.blue() + ground.blue()) / 2);
}

} // namespace

ZuvKeyboardDatePicker::ZuvKeyboardDatePicker(QDate date, QWidget* parent)
    : QDialog(parent)
    , m_selected(date)
{
    setObjectName(QStringLiteral("zuv-date-picker"));
    setWindowTitle(QStringLiteral("Izbor datuma"));
    // The dialog itself must be able to hold the focus, as keyPressEvent handles the arrows, Enter
    // and Escape here and the child buttons take no focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The program's dialog card: its title, and its text and filled actions. The picker keeps the
    // keys itself, so neither the card nor its actions take the focus.
    auto* card = new ZuvConfirmDialog(this);
    card->setFocusPolicy(Qt::NoFocus);
    card->setTitle(windowTitle());
    outer->addWidget(card);
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("zuv-date-picker-days"));
    body->setFixedSize(340, 350);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0); // the gaps between the rows are the ones placed below
    auto* head = new QHBoxLayout;
    auto* previous = new QToolButton(body);
    zuvSetIconOnly(previous, ZuvIcon::ChevronLeft, QStringLiteral("Prethodni mesec"));
    previous->setFocusPolicy(Qt::NoFocus);
    auto* next = new QToolButton(body);
    zuvSetIconOnly(next, ZuvIcon::ChevronRight, QStringLiteral("Sledeći mesec"));
    next->setFocusPolicy(Qt::NoFocus);
    m_header = new QLabel(body);
    m_header->setAlignment(Qt::AlignCenter);
    head->addWidget(previous);
    head->addWidget(m_header, 1);
    head->addWidget(next);
    layout->addLayout(head);
    layout->addSpacing(6);
    // The weekday row and the days share their columns: cells of one square side, the same gaps,
    // both rows centred; 8 pixels part the weekdays from the days.
    constexpr int kCell = 42;
    constexpr int kGap = 2;
    auto* weekdays = new QGridLayout;
    weekdays->setHorizontalSpacing(kGap);
    weekdays->setAlignment(Qt::AlignHCenter);
    const QStringList days = {QStringLiteral("P"), QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("Č"),
                              QStringLiteral("P"), QStringLiteral("S"), QStringLiteral("N")};
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(days[i], body);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(kCell);
        weekdays->addWidget(l, 0, i);
    }
    layout->addLayout(weekdays);
    layout->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setSpacing(kGap);
    grid->setAlignment(Qt::AlignHCenter);
    // Six weeks of seven days hold any month: at most 6 leading days and 31 of its own make 37.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new QToolButton(body);
        cell->setFocusPolicy(Qt::NoFocus);
        cell->setAutoRaise(true);
        cell->setFixedSize(kCell, kCell);
        grid->addWidget(cell, i / 7, i % 7);
        // The cell keeps its index and not a date. The day is worked out at the click from the
        // month then shown, so the connection stays right after the month changes.
        connect(cell, &QToolButton::clicked, this, [this, i] { choose(gridStart().addDays(i)); });
        // The position in m_cells is the day's offset from gridStart(); refresh() and cellText()
        // rely on this order.
        m_cells.append(cell);
    }
    layout->addLayout(grid);
    layout->addStretch();
    card->setContent(body);
    QPushButton* cancel = card->addAction(QStringLiteral("Odustani"));
    QPushButton* pick = card->addAction(QStringLiteral("Izaberi"), ZuvConfirmDialog::ActionStyle::Filled);
    for (QPushButton* action : {cancel, pick}) {
        action->setFocusPolicy(Qt::NoFocus);
        // QDialog would otherwise let Enter press an auto-default button; here Enter belongs to
        // keyPressEvent.
        action->setAutoDefault(false);
    }
    connect(previous, &QToolButton::clicked, this, [this] { changeMonth(-1); });
    connect(next, &QToolButton::clicked, this, [this] { changeMonth(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pick, &QPushButton::clicked, this, [this] { choose(m_selected); });
    // Needs m_header and all the cells in place, so it comes last.
    refresh();
}

// The Monday on or before the first of the selected month, which is the date of cell 0. For May
// 2024 the first is a Wednesday (dayOfWeek 3), so the grid goes back 2 days to 29 April; a month
// that begins on a Monday goes back 0 days.
QDate ZuvKeyboardDatePicker::gridStart() const
{
    const QDate first(m_selected.year(), m_selected.month(), 1);
    return first.addDays(-(first.dayOfWeek() - 1));
}

QString ZuvKeyboardDatePicker::headerText() const
{
    return m_selected.toString(QStringLiteral("MM.yyyy"));
}

QString ZuvKeyboardDatePicker::cellText(int index) const
{
    // QList::value gives a null pointer for an index outside the list, so such an index yields an
    // empty text.
    return m_cells.value(index) ? m_cells[index]->text() : QString();
}

void ZuvKeyboardDatePicker::setRange(QDate first, QDate last)
{
    m_first = first;
    m_last = last;
    // The selection is pulled into the new range at once, so that Enter cannot be left on a day
    // that choose() refuses.
    m_selected = bounded(m_selected);
    refresh();
}

// Both ends belong to the range, and an invalid end means no limit on that side.
bool ZuvKeyboardDatePicker::inRange(QDate date) const
{
    return (!m_first.isValid() || date >= m_first) && (!m_last.isValid() || date <= m_last);
}

// Moves past an end stop at that end. With a last day of 10 April, one month on from 15 March
// gives 10 April, not 15 April.
QDate ZuvKeyboardDatePicker::bounded(QDate date) const
{
    if (m_first.isValid() && date < m_first)
        return m_first;
    if (m_last.isValid() && date > m_last)
        return m_last;
    return date;
}

void ZuvKeyboardDatePicker::changeDay(int delta)
{
    m_selected = bounded(m_selected.addDays(delta));
    refresh();
}

void ZuvKeyboardDatePicker::changeMonth(int delta)
{
    // addMonths keeps the day and clamps it to the length of the target month.
    m_selected = bounded(m_selected.addMonths(delta));
    // The clamped day is the new selection and the old one is not remembered: 31 January goes to
    // 29 February in a leap year, and one month back from there is 29 January.
    refresh();
}

// Redraws the header and all cells from m_selected and the range. Whatever changes one of these
// has to call it afterwards, as nothing else updates the grid.
void ZuvKeyboardDatePicker::refresh()
{
    m_header->setText(headerText());
    const QDate start = gridStart();
    for (int i = 0; i < m_cells.size(); ++i) {
        const QDate d = start.addDays(i);
        QToolButton* cell = m_cells[i];
        cell->setText(QString::number(d.day()));
        QFont f = cell->font();
        f.setBold(d == m_selected);
        cell->setFont(f);
        // Days outside the range are greyed and cannot be clicked; the keys are held inside it by
        // bounded().
        cell->setEnabled(inRange(d));
        // The theme's colours: the chosen day on its primary colour (the palette has no lighter
        // container of it), the neighbouring months' days in its disabled text colour.
        const QPalette colours = palette();
        // Stays empty for a plain day of the shown month. Setting the empty sheet matters, because
        // the cells are reused and one may still carry the highlight of the last selection.
        QString style;
        if (d == m_selected)
            style = QStringLiteral("background:%1;color:%2;border-radius:6px;")
                        .arg(colours.color(QPalette::Highlight).name(QColor::HexArgb),
                             colours.color(QPalette::HighlightedText).name(QColor::HexArgb));
        else if (d.month() != m_selected.month())
            style = QStringLiteral("color:%1;").arg(neighbouringMonthColour(colours).name(QColor::HexArgb));
        cell->setStyleSheet(style);
    }
}

// The one way to a result, shared by the cells, the pick button and Enter. A day outside the range
// leaves the dialog open and the result unset.
void ZuvKeyboardDatePicker::choose(QDate date)
{
    if (!inRange(date))
        return;
    m_result = date;
    accept();
}

void ZuvKeyboardDatePicker::keyPressEvent(QKeyEvent* event)
{
    // A held key acts once: its repeats are accepted and dropped, so they move no further days and
    // do not reach the parent. An Enter still held from opening the picker does not take the day
    // at once either.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_selected);
        return;
    case Qt::Key_Left:
        changeDay(-1);
        return;
    case Qt::Key_Right:
        changeDay(1);
        return;
    case Qt::Key_Up:
        // One row of the grid is one week, so up and down keep the weekday and may cross into the
        // next month, which then becomes the shown one.
        changeDay(-7);
        return;
    case Qt::Key_Down:
        changeDay(7);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date)
{
    // Invalid dates stand for "no range" in the longer overload.
    QCoro::Task<std::optional<QDate>> choosing = zuvDatePickerKeyboard(context, date, QDate(), QDate());
    co_return co_await choosing;
}

QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date, QDate first, QDate last)
{
    QPointer<ZuvKeyboardDatePicker> picker = new ZuvKeyboardDatePicker(date, context);
    // A range is set when both ends are valid; with one end alone, no limit applies.
    if (first.isValid() && last.isValid())
        picker->setRange(first, last);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // The focus is asked for on the next turn of the event loop, after the code below has begun to
    // show the dialog. The picker may be gone by then, hence the QPointer.
    QTimer::singleShot(0, picker, [picker] {
        if (picker)
            picker->setFocus(Qt::OtherFocusReason);
    });
    ZuvKeyboardDatePicker* shown = picker;
    // Waits for the dialog to end, then reads the day through result(), which is empty after a
    // cancel.
    QCoro::Task<std::optional<QDate>> choosing = zuvChooseInDialog<QDate>(shown, context, [shown] { return shown->result(); });
    std::optional<QDate> chosen = co_await choosing;
    co_return chosen;
}

} // namespace zuv

namespace zuv {

// The parameter is moved from, so the mode and the day are read from m_options. Members are
// initialised in the order of their declaration, so m_options must stay declared before m_mode and
// m_selected.
ZuvDatePickerDialog::ZuvDatePickerDialog(Options options, QWidget* parent)
    : QDialog(parent)
    , m_options(std::move(options))
    , m_mode(m_options.initialEntryMode)
    , m_selected(m_options.initialDate)
{
    setObjectName(QStringLiteral("zuv-date-picker-dialog"));
    setFixedWidth(360);
    auto* outer = new QVBoxLayout(this);
    // Where the window is too low for it, the content scrolls and the actions stay in reach.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("zuv-date-picker-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so no sideways scrolling is needed and its
    // bar can stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(m_scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    auto* help = new QLabel(m_options.helpText, this);
    texts->addWidget(help);
    texts->addSpacing(12);
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("zuv-date-picker-headline"));
    QFont big = m_headline->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    m_headline->setFont(big);
    texts->addWidget(m_headline);
    header->addLayout(texts, 1);
    m_modeButton = new QToolButton(this);
    m_modeButton->setVisible(hasModeButton());
    connect(m_modeButton, &QToolButton::clicked, this, &ZuvDatePickerDialog::toggleMode);
    header->addWidget(m_modeButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_calendar = new QCalendarWidget(this);
    // Month and day names in the users' language, whatever the machine's own locale.
    m_calendar->setLocale(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia));
    m_calendar->setDateRange(m_options.firstDate, m_options.lastDate);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // Set before the signals are connected, so the initial day does not pass through dayChanged()
    // as if the user had picked it.
    if (m_selected)
        m_calendar->setSelectedDate(*m_selected);
    // The presses land on the calendar's inner widgets and not on the calendar itself, so the
    // filter goes on each of its present descendants.
    for (QWidget* w : m_calendar->findChildren<QWidget*>())
        w->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, &ZuvDatePickerDialog::dayChanged);
    // After a page turn the same spot shows another day, so a click made before it may not count
    // as the first half of a double click.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this] { clearClicks(); });
    // The filter sees a press before the calendar acts on it. Unequal counts therefore mean a
    // press is still being handled, and the clicked signal will report its day; equal counts mean
    // that the keyboard moved the selection.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        // A change by the keyboard arrives without a new press.
        if (m_pointerDownCount == m_handledPointerDownCount && m_calendar->selectedDate() != m_selected)
            dayChanged(m_calendar->selectedDate());
    });
    layout->addWidget(m_calendar);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("dd.MM.yyyy"));
    if (m_selected)
        m_field->setText(m_selected->toString(QStringLiteral("dd.MM.yyyy")));
    connect(m_field, &QLineEdit::returnPressed, this, &ZuvDatePickerDialog::confirm);
    layout->addWidget(m_field);
    m_fieldError = new QLabel(this);
    m_fieldError->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_fieldError->hide();
    layout->addWidget(m_fieldError);
    layout->addStretch();
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(m_options.cancelText, this);
    auto* ok = new QPushButton(m_options.confirmText, this);
    // With auto-default on, QDialog could answer Enter by pressing one of these buttons; the
    // field's Enter goes to confirm() through returnPressed instead.
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ZuvDatePickerDialog::confirm);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    outer->addLayout(actions);
    refresh();
}

QString ZuvDatePickerDialog::mediumDate(QDate date)
{
    return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia).toString(date, QStringLiteral("ddd, d. MMM"));
}

// The two "only" modes are fixed, so they get no button to switch with.
bool ZuvDatePickerDialog::hasModeButton() const
{
    return m_mode == EntryMode::Calendar || m_mode == EntryMode::Input;
}

// Shows the headline and the one entry that fits the mode, calendar or field. The button carries
// the icon and the hint of the other mode, the one it leads to.
void ZuvDatePickerDialog::refresh()
{
    m_headline->setText(m_selected ? mediumDate(*m_selected) : m_options.helpText);
    m_calendar->setVisible(isCalendar());
    m_field->setVisible(!isCalendar());
    m_modeButton->setIcon(zuvIcon(isCalendar() ? ZuvIcon::Edit : ZuvIcon::Calendar));
    m_modeButton->setToolTip(isCalendar() ? QStringLiteral("Unos datuma") : QStringLiteral("Kalendar"));
    if (!isCalendar())
        m_field->setFocus(Qt::OtherFocusReason);
}

void ZuvDatePickerDialog::focusEntry()
{
    // The days or the typed date, never the mode button: an arrow or a digit then does what it says.
    if (isCalendar())
        m_calendar->setFocus(Qt::OtherFocusReason);
    else
        m_field->setFocus(Qt::OtherFocusReason);
}

void ZuvDatePickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the frame: the surface that shows the picker gives the first control the keyboard first.
    QTimer::singleShot(0, this, [this] { focusEntry(); });
}

void ZuvDatePickerDialog::toggleMode()
{
    // A click from before the switch must not pair with one made after returning to the calendar.
    clearClicks();
    m_mode = isCalendar() ? EntryMode::Input : EntryMode::Calendar;
    refresh();
    focusEntry();
}

// Records a press for dayChanged() to judge. The running count tells presses apart even when their
// time stamps are equal.
void ZuvDatePickerDialog::notePointerDown(quint64 stamp, QPointF position)
{
    m_lastPointerDownStamp = stamp;
    m_lastPointerDownPosition = position;
    ++m_pointerDownCount;
}

void ZuvDatePickerDialog::clearClicks()
{
    m_lastClickDate.reset();
    m_lastClickStamp.reset();
}

// Selects the day, and takes it when this is the second click on it. With the first press at count
// 1 and stamp 1000, a second at count 2 and stamp 1250 on the same day closes the dialog; at stamp
// 1301 it becomes a new first click.
void ZuvDatePickerDialog::dayChanged(QDate date)
{
    const quint64 stamp = m_lastPointerDownStamp.value_or(0);
    // Has to be worked out before the next line marks the press as handled, which makes the counts
    // equal.
    const bool byPointer = m_lastPointerDownStamp.has_value() && m_pointerDownCount != m_handledPointerDownCount;
    m_handledPointerDownCount = m_pointerDownCount;
    bool secondClick = false;
    if (byPointer && m_lastClickStamp && stamp - *m_lastClickStamp <= 300 &&
        m_pointerDownCount == m_lastClickDownCount + 1 && m_lastClickDate == date && m_lastPointerDownPosition &&
        m_lastClickPosition) {
        const QPointF d = *m_lastPointerDownPosition - *m_lastClickPosition;
        // The presses may lie up to 100 pixels apart in a straight line: 60 across and 80 down is
        // just within it.
        secondClick = std::hypot(d.x(), d.y()) <= 100;
    }
    m_selected = date;
    refresh();
    if (secondClick) {
        m_result = date;
        accept();
    } else if (byPointer) {
        m_lastClickDate = date;
        m_lastClickStamp = stamp;
        m_lastClickDownCount = m_pointerDownCount;
        m_lastClickPosition = m_lastPointerDownPosition;
    } else {
        // A change by the keyboard ends a pair that was under way.
        clearClicks();
    }
}

// Takes the typed date or the calendar's day, depending on the mode. Text that gives no date, or
// one outside firstDate to lastDate (both allowed), shows the error and keeps the dialog open.
void ZuvDatePickerDialog::confirm()
{
    if (!isCalendar()) {
        const auto typed = zuvParseDateOnly(m_field->text());
        if (!typed || *typed < m_options.firstDate || *typed > m_options.lastDate) {
            m_fieldError->setText(QStringLiteral("Datum nije ispravan (dd.MM.yyyy)."));
            m_fieldError->show();
            return;
        }
        m_fieldError->hide();
        m_selected = typed;
    }
    // In the calendar modes there may be no day yet, as the initial date is optional; the dialog
    // then stays open.
    if (!m_selected)
        return;
    m_result = m_selected;
    accept();
}

bool ZuvDatePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a double click arrives as a double-click event.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        notePointerDown(me->timestamp(), me->globalPosition());
    }
    // The press is just noted here and goes on to the calendar, which still has to handle it.
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<std::optional<QDate>> showZuvDatePicker(QWidget* context, ZuvDatePickerDialog::Options options)
{
    auto* dialog = new ZuvDatePickerDialog(std::move(options), context);
    QCoro::Task<std::optional<QDate>> choosing = zuvChooseInDialog<QDate>(dialog, context, [dialog] { return dialog->result(); });
    std::optional<QDate> chosen = co_await choosing;
    co_return chosen;
}

} // namespace zuv
