#pragma once

// What the schemas and exceptions tabs share with the posting window: the window's run wrapper
// and state as a host, the service's maps as Qt maps and the window's questions.

#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_value.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QShowEvent;
class QWidget;

namespace zuv {

class ZuvTable;
struct ZuvTableColumn;

// The window as the tabs see it.
struct AutoPostingTabHost
{
    using Action = std::function<QCoro::Task<void>()>;
    // The window's run wrapper: dropped while busy; a failure ends in the error line.
    std::function<QCoro::Task<void>(Action)> run;
    std::function<bool()> busy;
    std::function<void(const QString&)> setError;
    // The document rows shown, and the selected one (-1: none).
    std::function<QList<QVariantMap>()> documents;
    std::function<int()> selectedDocument;
    // The rules or settings changed: the document list is filtered again.
    std::function<void()> changed;
};

// Runs an action of a run wrapper; the text of its failure, empty when it succeeded.
QCoro::Task<QString> autoPostingFailureText(std::function<QCoro::Task<void>()> action);

// A column of the window's grids.
ZuvTableColumn autoPostingColumn(const char* key, const char* title, double width, bool date = false);
// The grid of a tab, made into the tab's layout when the tab is first shown, so that the window's
// document grid is the first one the window holds; true when it was made now.
bool autoPostingMakeGrid(QWidget* tab, ZuvTable*& grid);

// The partner key of a PIB[:JBKJS] text.
QString autoPostingPartnerKey(const QVariant& value);
QVariantMap autoPostingMap(const ZuvRecord& record);
ZuvRecord autoPostingRecord(const QVariantMap& map);
QList<QVariantMap> autoPostingRows(const QVariant& value);

// A red message the operator may select, wrapping, in a box at most `maxHeight` high that scrolls
// when the text is longer; `text` is the label inside.
QScrollArea* autoPostingMessageBox(QLabel* text, int maxHeight, QWidget* parent);
// Shows `text` in such a box, the box taking the new text's height; an empty text hides it.
void autoPostingShowMessage(QScrollArea* box, const QString& text);

// A message of texts the operator may select and copy, scrolling within 700 × 400, with
// "Zatvori" (Esc closes it too; a click beside it does not).
void autoPostingShowTexts(QWidget* context, const QString& objectName, const QString& title, const QString& text);

// The window's question: plain ("eKnjiženje", "Odustani" / "Nastavi") or, for deleting schemas,
// without a title and with "Odustani" / "Potvrdi" at the two ends of its row. Closing it any
// other way answers false.
QCoro::Task<bool> autoPostingConfirm(QWidget* context, QString text, bool deletingSchemas = false);

// A question of the window's own with its two answers: true only for `yes`. Closing it any other
// way answers false. Without a `yes` it is a notice whose one button is `no`.
struct AutoPostingQuestion
{
    QString name; // the dialog's object name
    QString title;
    QString text;
    QString no;
    QString yes;
    bool yesFocused = true; // which answer takes the first focus
};
QCoro::Task<bool> autoPostingAsk(QWidget* context, AutoPostingQuestion question);

} // namespace zuv
