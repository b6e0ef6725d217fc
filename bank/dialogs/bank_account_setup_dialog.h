#pragma once

// "Izvodi banaka": the statement's own bank account in the firm's BANK setup of the automatic
// posting service: its order kind, the bank's ledger account and the customers' and suppliers'
// accounts. The firm's other accounts and the recognition rules are kept as they are; the write
// carries the revision it read, so a change made elsewhere meanwhile is refused, not overwritten.
//
//   std::optional<QString> saved = co_await showBankAccountSetup(parent, session, "160-0000000100000-00");
//   // "FIRM" after a save, nothing otherwise.

#include "app/session/app_session.h"
#include "bank/dialogs/bank_dialog_support.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zuv {

class BankAccountSetupDialog : public BankDialog
{
    Q_OBJECT

public:
    BankAccountSetupDialog(AppSession session, QString account, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    // The account's row as the inputs hold it.
    QJsonObject accountRow() const;
    QLineEdit* field(const QString& key) const;
    QPushButton* saveButton() const { return m_save; }
    const std::optional<QString>& answer() const { return m_answer; }

    QCoro::Task<void> save();

protected:
    bool working() const override { return m_busy; }

private:
    QCoro::Task<void> load();
    void redraw();

    AppSession m_session;
    QString m_account;
    bool m_busy = true;
    bool m_canSave = false;
    QString m_error;
    QJsonArray m_firmAccounts;
    QJsonObject m_row;
    qint64 m_revision = 0;
    std::optional<QString> m_answer;

    QProgressBar* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QList<QPair<QString, QLineEdit*>> m_fields;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

QCoro::Task<std::optional<QString>> showBankAccountSetup(QWidget* parent, AppSession session, QString account);

} // namespace zuv
