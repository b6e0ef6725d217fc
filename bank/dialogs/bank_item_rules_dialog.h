#pragma once

// "Poveži sa tabelom za prepoznavanje računa": the recognition rules of one counter-party bank
// account, in the user's general scope ("Opšta pravila") and the open firm's ("Firmina pravila"),
// kept in a grid and written back over the revision they were read with. Opened from a row of the
// statement dialog; it answers {rules_changed, choice?}, or nothing when closed without a write.
//
//   std::optional<QJsonObject> answer = co_await showBankItemRules(parent, session, item, question);

#include "app/session/app_session.h"
#include "bank/dialogs/bank_dialog_support.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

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

// The content of the program's sized, titled dialog (openBankItemRules); the dialog ends through
// the surface it stands on.
class BankItemRulesDialog : public QWidget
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
    QPushButton* linkButton() const { return m_link; }
    QPushButton* matchButton() const { return m_match; }
    const std::optional<QJsonObject>& answer() const { return *m_answer; }
    // The answer, kept past the dialog itself for the one awaiting it.
    std::shared_ptr<std::optional<QJsonObject>> answerHolder() const { return m_answer; }
    // Reads the rules, once it stands in its dialog.
    void start();
    const AppSession& session() const { return m_session; }
    // Esc and "Odustani": closes without writing, unless it works.
    void escape() { cancel(); }
    // Before the window it stands in closes it: not while it works; a write made meanwhile is
    // answered as changed rules.
    bool mayClose();

    // The side panel: the selected rule's ledger, partner, payment code, reference and
    // description, its collective flag, and "Sačuvaj izmene".
    QLineEdit* input(const QString& key) const;
    QCheckBox* collectiveBox() const { return m_collective; }
    QPushButton* saveSideButton() const { return m_saveSide; }
    // The name of the code beside "Konto" or "Partner", from the local code lists.
    QString nameBeside(const QString& key) const;
    std::optional<QJsonObject> selectedRule() const;
    bool canEditSide() const;
    bool hasChanges() const;
    // The stored form of a typed ledger account or subanalytic code (for the ledger account given);
    // an empty text for an empty one, nothing for a code the lists do not hold.
    QCoro::Task<std::optional<QString>> codeFor(QString key, QString text, QString ledger);
    // The same over the code lists already loaded.
    std::optional<QString> storedCode(const QString& key, const QString& text, const QString& ledger) const;
    // F2 or the search button of "Konto" or "Partner": the code list's picker.
    QCoro::Task<void> pick(QString key);
    // Enter in a side panel input.
    QCoro::Task<void> enterIn(QString key);
    // "Preuzmi izvorni podatak": the item's own value of the key.
    void takeSource(const QString& key);
    // "Upari vezni dokument": the item matching dialog on the question; its answer leaves with
    // "Zapamti i izađi".
    void matchDocument();
    // "Dodaj račun partneru": the account on a partner's card, in its first free account field.
    QCoro::Task<void> linkAccount();

    // The grid's row save and delete: a failure carries its message and changes nothing.
    void saveRow(const QJsonObject& stored, const QJsonObject& edited);
    void deleteRow(const QJsonObject& row);
    // "Zapamti i izađi" (close) and a save that keeps the dialog open.
    QCoro::Task<void> save(bool close);
    // "Proveri kod NBS": the register's answer for the account, shown as it stands.
    QCoro::Task<void> checkAtNbs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter that no control took keeps the rules and leaves, as the default action.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadCodeLists();
    QCoro::Task<void> linkNow();
    void select(int index);
    void sourceDefaults();
    void fillInputs(const QJsonObject& values);
    void sideChanged();
    void redrawSide();
    QJsonObject* selectedRulePointer();
    void cancel();
    // Closes the dialog it stands in.
    void leave();
    // The start of a busy step: the error line cleared.
    void begin();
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
    std::shared_ptr<std::optional<QJsonObject>> m_answer = std::make_shared<std::optional<QJsonObject>>();
    std::optional<QJsonObject> m_choice;
    // The selected rule by its working identity (-1: none) and its place among the shown rules.
    int m_selectedId = -1;
    int m_selectedIndex = 0;
    bool m_gridWorking = false;
    bool m_filling = false;
    QHash<QString, QList<QVariantMap>> m_codeLists;

    QLabel* m_header = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_nbs = nullptr;
    QPushButton* m_link = nullptr;
    QPushButton* m_match = nullptr;
    QHash<QString, QLineEdit*> m_inputs;
    QHash<QString, QLabel*> m_names;
    QList<QWidget*> m_sideButtons;
    QCheckBox* m_collective = nullptr;
    QPushButton* m_saveSide = nullptr;
    QPushButton* m_userScope = nullptr;
    QPushButton* m_firmScope = nullptr;
    ZuvTableController* m_controller = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_saveClose = nullptr;
};

// The rules shown in the program's dialog over parent (not closed by a press beside it), reading
// them already; the dialog's surface says when it closed.
BankItemRulesDialog* openBankItemRules(QWidget* parent, AppSession session, QJsonObject item, std::optional<QJsonObject> question);

QCoro::Task<std::optional<QJsonObject>> showBankItemRules(QWidget* parent, AppSession session, QJsonObject item,
                                                          std::optional<QJsonObject> question);

} // namespace zuv
