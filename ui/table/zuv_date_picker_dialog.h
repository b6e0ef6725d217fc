#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void choose(QDate date);

    QDate m_selected;
    std::optional<QDate> m_result;
    QLabel* m_header = nullptr;
    QList<QToolButton*> m_cells;
};

// Opens the picker over the grid; gives the chosen date, or nothing when cancelled.
QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date);

} // namespace zuv
