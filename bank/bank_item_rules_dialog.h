#pragma once

// "Poveži sa tabelom za prepoznavanje računa": the recognition rules of one counter-party bank
// account, in the user's general scope ("Opšta pravila") and the open firm's ("Firmina pravila"),
// kept in a grid and written back over the revision they were read with. Opened from a row of the
// statement dialog; it answers {rules_changed, choice?}, or nothing when closed without a write.
//
//   std::optional<QJsonObject> answer = co_await showBankItemRules(parent, session, item, question);

#include "app/session/app_session.h"
#include "bank/bank_dialog_support.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zuv {

class ZuvTable;
class ZuvTableController;
class ZuvTableRow;

// A rule as it is written: without the keys that begin with two underscores.
QJsonObject bankCleanRule(const QJsonObject& rule);
// The length limits of a rule's keys, checked in the grid and before a write; an error text or
// nothing. An empty ledger account is refused with "Izaberite konto.".
std::optional<QString> bankRuleCellProblem(const QString& key, const QString& value);
// Whether an account number belongs to the dialog's account: the same text, or the same account
// once both are normalised.
bool bankSameAccount(const QString& dialogAccount, const QString& value);

class BankItemRulesDialog : public BankDialog
{
    Q_OBJECT

public:
    BankItemRulesDialog(AppSession session, QJsonObject item, std::optional<QJsonObject> question, QWidget* parent = nullptr);
    ~BankItemRulesDialog() override;

    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QString headerText() const;
    QString scope() const { return m_scope; }
    void showScope(const QString& scope);
    // The rules of the shown scope that belong to the dialog's account, in list order.
    QList<QJsonObject> visibleRules() const;
    bool scopeChanged(const QString& scope) const;
    bool canSave() const;
    ZuvTable* table() const { return m_table; }
    QPushButton* saveAndCloseButton() const { return m_saveClose; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* nbsButton() const { return m_nbs; }
    const std::optional<QJsonObject>& answer() const { return m_answer; }

    // The grid's row save and delete: a failure carries its message and changes nothing.
    void saveRow(const QJsonObject& stored, const QJsonObject& edited);
    void deleteRow(const QJsonObject& row);
    // "Zapamti i izađi" (close) and a save that keeps the dialog open.
    QCoro::Task<void> save(bool close);
    // "Proveri kod NBS": the register's answer for the account, shown as it stands.
    QCoro::Task<void> checkAtNbs();

protected:
    bool working() const override { return m_busy; }
    void escape() override { cancel(); }
    void closing() override;

private:
    QCoro::Task<void> load();
    void cancel();
    // The end of a busy step: its failure's text (empty for none), idle again.
    void finish(const QString& failure);
    void markDirty(const QString& scope);
    QJsonArray cleanRules(const QString& scope) const;
    QJsonObject validated(const QJsonObject& rule) const;
    void redraw();
    void rebuildTable();

    AppSession m_session;
    QJsonObject m_item;
    std::optional<QJsonObject> m_question;
    QString m_account;

    bool m_busy = true;
    QString m_error;
    QString m_scope = QStringLiteral("FIRM");
    QHash<QString, QList<QJsonObject>> m_rules;
    QHash<QString, QString> m_storedText;
    QHash<QString, qint64> m_revision;
    QHash<QString, bool> m_canSave;
    int m_nextId = 0;
    bool m_rulesChanged = false;
    std::optional<QJsonObject> m_answer;

    QLabel* m_header = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_nbs = nullptr;
    QPushButton* m_userScope = nullptr;
    QPushButton* m_firmScope = nullptr;
    ZuvTableController* m_controller = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_saveClose = nullptr;
};

QCoro::Task<std::optional<QJsonObject>> showBankItemRules(QWidget* parent, AppSession session, QJsonObject item,
                                                          std::optional<QJsonObject> question);

} // namespace zuv
