#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace zuv {

// The grid's small month picker "Izbor datuma": arrows move the day, Enter takes it, a click on a
// day takes that day at once.
class ZuvKeyboardDatePicker : public QDialog
{
    Q_OBJECT
public:
    ZuvKeyboardDatePicker(QDate date, QWidget* parent = nullptr);

    QDate selectedDate() const { return m_selected; }
    QDate gridStart() const;
    QString headerText() const;
    QString cellText(int index) const;
    void changeDay(int delta);
    void changeMonth(int delta);
    std::optional<QDate> result() const { return m_result; }
    // Only the days from `first` to `last` can be reached and taken; the others stay greyed.
    void setRange(QDate first, QDate last);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void choose(QDate date);
    bool inRange(QDate date) const;
    QDate bounded(QDate date) const;

    QDate m_selected;
    QDate m_first;
    QDate m_last;
    std::optional<QDate> m_result;
    QLabel* m_header = nullptr;
    QList<QToolButton*> m_cells;
};

// Opens the picker over the grid; gives the chosen date, or nothing when cancelled. With a range,
// only its days from `first` to `last` can be taken.
QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date);
QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date, QDate first, QDate last);


// The general date picker of the suite: a month calendar or a typed date; a double click on a day
// takes that day at once.
class ZuvDatePickerDialog : public QDialog
{
    Q_OBJECT
public:
    enum class EntryMode { Calendar, Input, CalendarOnly, InputOnly };

    struct Options
    {
        std::optional<QDate> initialDate;
        QDate firstDate = QDate(1900, 1, 1);
        QDate lastDate = QDate(2100, 12, 31);
        EntryMode initialEntryMode = EntryMode::Calendar;
        QString helpText = QStringLiteral("Izaberite datum");
        QString cancelText = QStringLiteral("Otkaži");
        QString confirmText = QStringLiteral("U redu");
    };

    explicit ZuvDatePickerDialog(Options options, QWidget* parent = nullptr);

    // The chosen day as the headline shows it: the medium date of the users' language, short
    // weekday, day and short month ("pet, 10. maj").
    static QString mediumDate(QDate date);

    std::optional<QDate> selectedDate() const { return m_selected; }
    std::optional<QDate> result() const { return m_result; }
    EntryMode mode() const { return m_mode; }
    bool hasModeButton() const;
    QCalendarWidget* calendar() const { return m_calendar; }
    QLineEdit* dateField() const { return m_field; }

    // What the calendar reports: a pointer press (its time stamp and screen position) and a day.
    void notePointerDown(quint64 stamp, QPointF position);
    void dayChanged(QDate date);
    void clearClicks();
    void confirm();
    void toggleMode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isCalendar() const { return m_mode == EntryMode::Calendar || m_mode == EntryMode::CalendarOnly; }
    void refresh();
    void focusEntry();

    Options m_options;
    EntryMode m_mode;
    std::optional<QDate> m_selected;
    std::optional<QDate> m_result;
    std::optional<quint64> m_lastPointerDownStamp;
    std::optional<QPointF> m_lastPointerDownPosition;
    int m_pointerDownCount = 0;
    int m_handledPointerDownCount = 0;
    std::optional<QDate> m_lastClickDate;
    std::optional<quint64> m_lastClickStamp;
    std::optional<QPointF> m_lastClickPosition;
    int m_lastClickDownCount = -1;
    QScrollArea* m_scroll = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_fieldError = nullptr;
    QToolButton* m_modeButton = nullptr;
};

// Opens the general date picker over the caller's inner window or dialog.
QCoro::Task<std::optional<QDate>> showZuvDatePicker(QWidget* context, ZuvDatePickerDialog::Options options);

} // namespace zuv
