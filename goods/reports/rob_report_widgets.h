#pragma once

// Small pieces the goods report screens share.

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/session/app_session.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_desktop_session.h"

#include "goods/rob_records.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace zuv {

// A control with its label above it, `width` wide.
inline QWidget* robLabelled(const QString& label, QWidget* control, int width, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(label, box));
    column->addWidget(control);
    box->setFixedWidth(width);
    return box;
}

// F2 in a report's date field opens the date picker, as in the other date fields of the program:
// from the day the field holds (today when none), the chosen day replaces the text and the
// keyboard is back in the field.
void robDatePickerKey(QLineEdit* field);
// An option's hint, given line by line: it wakes after 300 ms, stays up to 8 s and wraps within
// 300 px, as the other report options' hints do.
void robOptionHint(QWidget* option, const QString& lines);

// A period box of the stock card and the stock list: it shows its day with a calendar sign and
// takes no typing; a click on it, F2 or Space opens the date picker (1 January 1900 to
// 1 January 2100) on its day, and the chosen day replaces it.
void robDateBox(QLineEdit* field);
// A code field's picker: F2 in the field and the search button at its right end ("Izbor iz
// šifarnika (F2)") both run `pick`. The button is the returned action.
QAction* robCodePicker(QLineEdit* field, std::function<void()> pick);
// The picker of the code list `table` ("s_mag", "s_roba") on a code field: F2 or its search button
// opens it from the field's code; the chosen code replaces the text and the keyboard is back.
void robCodeListPicker(QLineEdit* field, const AppSession& session, const QString& table);
// F2 in a report's article field, or its search button, opens the article picker from the code the field holds; the
// chosen code replaces the text and the keyboard is back in the field.
void robArticlePickerKey(QLineEdit* field, const AppSession& session);
// Enter in any of the fields presses the button while it is enabled: the keyboard starts in a
// field, far from the page's button.
void robEnterPresses(const QList<QLineEdit*>& fields, QPushButton* button);

// A titled list of ticks over the page, in a scrolling box of `listSize`, with the one action
// "Potvrdi" in focus. Every tick counts at once, so there is no cancel and leaving it any way keeps
// the choice. The caller makes the list; the dialog is named `objectName`.
void robShowTickList(QWidget* page, const QString& objectName, const QString& title, QWidget* list, const QSize& listSize);

// What the search dialog of a report table ended with: "clear" (the filter goes), "filter",
// "start" or "current" (find from the first row or after the selected one), and the typed text.
struct RobTableSearchChoice
{
    QString action;
    QString text;
};
// The texts of one page's search dialog: its title, the field's label, "find from the current
// row" as the page words it, and the object names of the dialog and its field.
struct RobTableSearchTexts
{
    QString title;
    QString label;
    QString fromCurrent;
    QString objectName;
    QString fieldName;
};
// The search dialog over a report table, opened with `start`: "Poništi filter", "Odustani",
// "Traži od početka", texts.fromCurrent and "Primeni filter"; Enter in the field looks on from the
// current row once the key is handled. Nothing when it was left.
QCoro::Task<std::optional<RobTableSearchChoice>> robOpenTableSearch(QWidget* context, RobTableSearchTexts texts, QString start);
// The first of `count` rows from the start (after `selected` when fromCurrent and a row is
// selected) that `matches`; -1 when none. It does not wrap around.
int robFindRow(int count, int selected, bool fromCurrent, const std::function<bool(int)>& matches);
// The message of a search that found nothing.
QString robSearchMissText(const QString& text, bool fromCurrent);

// How the row keys of a stock report's table move its selection.
struct RobTableKeyRule
{
    int pageStep = 10;
    // Arrow Up with no row selected takes the last row (else the first).
    bool upFromNoneToLast = false;
};
// The report table's own keys: arrows, Page Down and Up (Ctrl: the last and the first row), Home and
// End. A held key moves once: its repeats are taken and do nothing. Returns whether the key was
// taken, and calls `select` with the row to select when it moves; other keys pass on.
bool robTableKey(QKeyEvent* event, int count, int selected, const RobTableKeyRule& rule, const std::function<void(int)>& select);

// "Prekini čekanje": shown while a request waits, it sets the flag the request was given.
inline QPushButton* robCancelButton(const QString& objectName, std::function<std::shared_ptr<std::atomic_bool>()> flag, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Prekini čekanje"), parent);
    button->setObjectName(objectName);
    QObject::connect(button, &QPushButton::clicked, parent, [flag = std::move(flag)] {
        if (const std::shared_ptr<std::atomic_bool> abort = flag())
            abort->store(true);
    });
    return button;
}

// The keyboard a page's start gives to `target`, unless the operator has meanwhile opened a window
// of its own over the page (a picker, a dialog) that holds it.
inline void robTakeStartFocus(QWidget* page, QWidget* target)
{
    const QWidget* held = QApplication::focusWidget();
    if (held && held->window() != page->window())
        return;
    target->setFocus();
}

// The text a failure shows in a page's message line.
inline QString robFailureMessage(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromUtf8(e.what());
}

// The default period of a business year: from 1 January to today in the current year, else to
// 31 December; a year that is no number is the current one.
inline std::pair<QDate, QDate> robDefaultPeriod(const QString& businessYear)
{
    bool numeric = false;
    int year = businessYear.trimmed().toInt(&numeric);
    if (!numeric)
        year = QDate::currentDate().year();
    return {QDate(year, 1, 1), year == QDate::currentDate().year() ? QDate::currentDate() : QDate(year, 12, 31)};
}

// The session of a desktop destination as the report pages need it.
inline AppSession robSessionOf(const ZuvDesktopSession& d)
{
    return zuvAppSessionOf(d);
}

} // namespace zuv
