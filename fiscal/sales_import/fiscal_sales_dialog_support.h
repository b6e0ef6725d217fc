#pragma once

// What the fiscal sales dialogs share: the busy state and its red error line, Escape that closes
// only while nothing runs, work started once when first shown, dialogs shown over them, and the
// grid columns of their tables.

#include "mail/email_error_text.h"
#include "ui/help/zuv_help.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

#include <QSize>

#include <exception>
#include <optional>
#include <functional>

class QLabel;
class QVBoxLayout;

class QHBoxLayout;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvTableController;

// The help topics of the import: the import, posting and detail dialogs share one (priority 9),
// the payment options dialog has its own above it (priority 10).
const ZuvHelpTopic& fiscalSalesHelpTopic();
const ZuvHelpTopic& fiscalSalesPaymentsHelpTopic();

// The user's text of a failure of the import's work: the e-mail intake's one mapping.
using mail::emailErrorText;

// Runs long work under the application-wide modal window "Obrada u toku…" (a spinner, the wait
// cursor, no way to dismiss it), removed again however the work ends; its failure passes on.
// Fails with "Prozor za uvoz je zatvoren." when the calling screen is no longer shown.
QCoro::Task<void> withZuvXmlProgress(QWidget* context, std::function<QCoro::Task<void>()> work);

// Every work dialog stands in the import's help scope: F1 opens its topic.
class FiscalSalesWorkDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FiscalSalesWorkDialog(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }

protected:
    // Runs long work: busy meanwhile, a failure's text (emailErrorText) kept as the error, never
    // rethrown. With showProgress, under withZuvXmlProgress.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> work, bool showProgress = false);
    // Called once, when the dialog is first shown.
    virtual void started() = 0;
    virtual void redraw() = 0;
    // A failure of run(), after the error was set.
    virtual void failed(const QString&) {}
    // Shown over this dialog; nothing waits for its answer. With `then`, called when it closes
    // while this dialog is still open.
    void present(QDialog* dialog, std::function<void()> then = {});

    // The top of every fiscal sales dialog: its title as a heading, the busy bar and, after
    // `between` (for lines that stand above the error), the red error line; fills the two members.
    QVBoxLayout* startLayout(const std::function<void(QVBoxLayout*)>& between = {});

    // Whether the table's open edit finished and the dialog is still open and idle: false means
    // the caller's action is dropped.
    QCoro::Task<bool> readyAfterEditing(ZuvTableController* controller);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    bool m_busy = true;
    QString m_error;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QLabel* m_errorLine = nullptr;

private:
    bool m_started = false;
    // The minimum the dialog asked for, before a surface's room lowered it.
    std::optional<QSize> m_wantedMinimum;
};

ZuvTableColumn fiscalSalesColumn(const char* key, const char* title, double width, bool right = false);
ZuvTableColumn fiscalSalesMoneyColumn(const char* key, const char* title, double width);
ZuvTableColumn fiscalSalesNumberColumn(const char* key, const char* title, double width);
ZuvTableColumn fiscalSalesDateColumn(const char* key, const char* title, double width);

// A tab button of the fiscal sales dialogs: checkable, the current one in the appearance's colour
// for selected buttons.
QPushButton* fiscalSalesTabButton(const QString& title, QWidget* parent);

// A dialog's foot: `leading` at the left and `trailing` at the right, each in the order given (a
// button box orders its buttons by role, differently in every style).
QHBoxLayout* fiscalSalesActionRow(const QList<QPushButton*>& leading, const QList<QPushButton*>& trailing);

} // namespace zuv
