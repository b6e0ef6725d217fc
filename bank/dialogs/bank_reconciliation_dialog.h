#pragma once

// "Predlog naloga — partneri i dokumenti": the open questions of one or more statements' proposals
// at once. Each question gets its partner (picked among the candidates) and its document, or an
// answer from the recognition rules of its account; confirming hands the choices back and posts
// nothing.
//
//   std::optional<QJsonObject> choices = co_await showBankReconciliation(parent, questions, groups, session);
//   // {question key: choice}, or {"__rules_changed": {}} when rules were changed meanwhile.

#include "app/session/app_session.h"
#include "bank/dialogs/bank_dialog_support.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvTable;

// The grid rows of the questions, grouped under their proposals' orders when groups are given:
// each carries `_question_keys`, `_bank`, `_blocked`, `_partner`, `_brdok` and `reason`, and an
// empty `_separator` row stands between two groups.
QList<QJsonObject> bankMatchingDisplayRows(const QJsonArray& questions, const QJsonArray& groups, const QJsonObject& choices);

// The content of the program's sized, titled dialog (openBankReconciliation); the dialog ends
// through the surface it stands on.
class BankReconciliationDialog : public QWidget
{
    Q_OBJECT

public:
    BankReconciliationDialog(QJsonArray questions, QJsonArray groups, AppSession session, QWidget* parent = nullptr);

    const QJsonObject& choices() const { return m_choices; }
    QList<QJsonObject> displayRows() const;
    ZuvTable* table() const { return m_table; }
    QPushButton* confirmButton() const { return m_confirm; }
    const std::optional<QJsonObject>& answer() const { return *m_answer; }
    // The answer, kept past the dialog itself for the one awaiting it.
    std::shared_ptr<std::optional<QJsonObject>> answerHolder() const { return m_answer; }
    const AppSession& session() const { return m_session; }
    // "Odustani" and Esc: closes without an answer.
    void leave();

    // A click on "Izabrani partner": the candidates of each of the row's questions, or its rules.
    QCoro::Task<void> pickPartner(int row);
    // Enter or a double click: the recognition rules of each of the row's questions in turn.
    QCoro::Task<void> chooseRow(int row);

private:
    QCoro::Task<bool> choose(QJsonObject question);
    QJsonObject question(const QString& key) const;
    QStringList keysOf(const QJsonObject& row) const;
    void redraw();

    QJsonArray m_questions;
    QJsonArray m_groups;
    AppSession m_session;
    QJsonObject m_choices;
    bool m_picking = false;
    std::shared_ptr<std::optional<QJsonObject>> m_answer = std::make_shared<std::optional<QJsonObject>>();

    ZuvTable* m_table = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// "Izaberite partnera": the candidates of one question; Enter or a double click picks one. The
// content of the program's sized dialog (pickBankPartner), which closes it with the code.
class BankPartnerPicker : public QWidget
{
    Q_OBJECT

public:
    BankPartnerPicker(const QJsonObject& question, QWidget* parent = nullptr);
    ZuvTable* table() const { return m_table; }
    QSize sizeHint() const override;

private:
    QJsonArray m_partners;
    ZuvTable* m_table = nullptr;
};

// The candidate picked for the question over context, its code; empty when the picker was left by
// "Odustani", Esc or a press beside it.
QCoro::Task<QString> pickBankPartner(QWidget* context, QJsonObject question);

// One open question answered by hand: the partner among the candidates (or none where the account
// allows it), and the settled document from the partner's analytic card, the item's own reference
// kept, or a BRDOK typed where that is allowed. "Izaberi" only while the selection resolves it. The
// content of the program's sized, titled dialog (openBankItemMatching), which it closes itself.
class BankItemMatchingDialog : public QWidget
{
    Q_OBJECT

public:
    BankItemMatchingDialog(QJsonObject question, QWidget* parent = nullptr);

    // The choice as it stands: partner, the document (typed, the own reference, or a card row's),
    // `keep_reference`, and `manual_document` only for a typed one.
    QJsonObject selection() const;
    const std::optional<QJsonObject>& answer() const { return *m_answer; }
    // The answer, kept past the dialog itself for the one awaiting it.
    std::shared_ptr<std::optional<QJsonObject>> answerHolder() const { return m_answer; }
    QString title() const;
    QString itemText() const;
    QString selectionText() const;
    QString brdokHelpText() const;
    QString longReferenceText() const;
    QComboBox* partnerList() const { return m_partners; }
    QCheckBox* keepReferenceBox() const { return m_keep; }
    QCheckBox* manualBox() const { return m_manual; }
    QLineEdit* brdokField() const { return m_brdok; }
    ZuvTable* card() const { return m_card; }
    QPushButton* chooseButton() const { return m_choose; }
    // The control that takes the keys as the dialog shows: "Izaberi" when the question starts
    // resolved, else the partner list.
    QWidget* firstFocus() const;
    QSize sizeHint() const override;

    void setPartner(const std::optional<QString>& partner);
    void activateCardRow(int index);
    // "Izaberi": closes with the selection while it resolves the question.
    void choose();
    // "Odustani" and Esc: closes without a selection.
    void leave();

protected:
    // Enter that no control took presses "Izaberi", as a dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QJsonObject> cardRows() const;
    void redraw();

    QJsonObject m_question;
    std::optional<QString> m_partner;
    std::optional<QString> m_document;
    bool m_keepReference = false;
    bool m_manualDocument = false;
    std::optional<int> m_limit;
    bool m_redrawing = false;
    std::shared_ptr<std::optional<QJsonObject>> m_answer = std::make_shared<std::optional<QJsonObject>>();

    QLabel* m_item = nullptr;
    QComboBox* m_partners = nullptr;
    QCheckBox* m_keep = nullptr;
    QCheckBox* m_manual = nullptr;
    QWidget* m_brdokRow = nullptr;
    QLineEdit* m_brdok = nullptr;
    QLabel* m_brdokCut = nullptr;
    QLabel* m_brdokHelp = nullptr;
    QLabel* m_longReference = nullptr;
    ZuvTable* m_card = nullptr;
    QLabel* m_selection = nullptr;
    QPushButton* m_choose = nullptr;
};

// The matching of one question in the program's titled dialog over parent: 1200 wide and 65 % of
// the screen's height high where the window has room; a press beside it, like "Odustani" and Esc,
// closes it without a selection.
BankItemMatchingDialog* openBankItemMatching(QWidget* parent, QJsonObject question);

// Completes with the selection after "Izaberi", nothing after "Odustani", Esc or a press beside it.
QCoro::Task<std::optional<QJsonObject>> showBankItemMatching(QWidget* parent, QJsonObject question);

// The matching shown in the program's dialog over parent, anchored to it and not closed by a press
// beside it; the dialog's surface says when it closed.
BankReconciliationDialog* openBankReconciliation(QWidget* parent, QJsonArray questions, QJsonArray groups, AppSession session);

QCoro::Task<std::optional<QJsonObject>> showBankReconciliation(QWidget* parent, QJsonArray questions, QJsonArray groups,
                                                               AppSession session);

} // namespace zuv
