#pragma once

// "Izvod": one bank statement stored on the work server, with the posting proposal of the
// automatic posting service (source BANK). The user proposes ("Predloži knjiženje"), sees the
// open questions painted red, and hands the proposal back with "Proknjiži izvod"; the caller posts
// it. Only an answer of "prepare" is handed back, never a prerequisites answer.
//
//   std::optional<ZuvRecord> proposal = co_await showBankStatement(parent, session, "B17", true);

#include "app/session/app_session.h"
#include "auto_posting/auto_posting_services.h"
#include "bank/dialogs/bank_dialog_support.h"
#include "bank/readers/bank_statement.h"
#include "legacy/interpreter/zuv_value.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QResizeEvent;
class QScrollArea;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvResizableAlertDialog;

class ZuvTable;

// The content of the program's sized dialog (openBankStatement): the frame gives it the title, the
// size it keeps and Esc; the dialog ends through the surface it stands on.
class BankStatementDialog : public QWidget
{
    Q_OBJECT

public:
    BankStatementDialog(AppSession session, QString statementId, bool allowPosting, QWidget* parent = nullptr);
    // Inspection only: a statement file that an import refused, with the reason; nothing but
    // "Zatvori" is offered.
    BankStatementDialog(AppSession session, std::optional<BankStatement> statement, QString pdfPath,
                        std::optional<QString> message, QWidget* parent = nullptr);
    ~BankStatementDialog() override;

    // The frame it is shown in: the title follows the statement, its date at the title's end.
    void attach(ZuvResizableAlertDialog* frame);
    // Reads the stored statement, once it stands in its dialog.
    void start();
    // Esc and "Zatvori": the dialog closes without a result unless it works.
    void escape();
    // Closes the dialog it stands in, with the proposal handed back when there is one.
    void leave();
    const AppSession& session() const { return m_session; }
    // What the dialog hands back, kept past the dialog itself for the one awaiting it.
    std::shared_ptr<std::optional<ZuvRecord>> handedBack() const { return m_result; }

    bool isBusy() const { return m_busy; }
    bool inspectionOnly() const { return !m_pdfPath.isEmpty(); }
    // The PIB line as shown: in inspection a PIB other than the firm's is struck through.
    QString pibLineHtml() const;
    QString titleText() const;
    QString messageText() const;
    QString orderKindText() const { return m_orderKindText; }
    QString warningsText() const;
    const std::optional<BankStatement>& statement() const { return m_statement; }
    const QJsonObject& proposal() const { return m_proposalJson; }
    const QJsonObject& itemChoices() const { return m_itemChoices; }
    const QJsonArray& openQuestions() const { return m_openQuestions; }
    // The proposal handed back by "Proknjiži izvod"; none otherwise.
    const std::optional<ZuvRecord>& postedProposal() const { return *m_result; }
    ZuvTable* table() const { return m_table; }
    QPushButton* proposeButton() const { return m_propose; }
    QPushButton* postButton() const { return m_post; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* settingsButton() const { return m_settings; }
    // The transient notice at the foot of the window ("Kopirano pravila: …").
    QString noticeText() const;
    // Whether the shown row at index is painted as an open question.
    bool rowMarked(int index) const;

    // The answer to one item's question, as the matching dialogs give it; the proposal is made
    // again with it.
    void setItemChoice(int sequence, const QJsonObject& choice);
    QCoro::Task<void> prepare();
    // Enter or a double click on a row: the recognition rules of its item's account; an answer
    // that changed rules or chose a document proposes again.
    QCoro::Task<void> editRules(int index);

    // "Postavke izvoda": the statement's account in the firm's BANK setup; the order kind is read
    // again afterwards and the proposal and answers are dropped.
    QCoro::Task<void> openSettings();
    // The one counter-party account of a shown row (3-13-2), or none when its items name none,
    // several, or one that is no account.
    std::optional<QString> ruleAccount(int index) const;
    // The row menu's "Kopiraj knjiženja" and "Nalepi knjiženja".
    bool canCopyRules(int index) const;
    bool canPasteRules(int index) const;
    QCoro::Task<void> copyRecognition(int index);
    QCoro::Task<void> pasteRecognition(int index);

    // Whole minor units as "1 234.56"; anything else as its text.
    static QString money(const QVariant& value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToWindow();
    // The window the statement's height follows.
    QPointer<QWidget> m_sizedBy;
    QCoro::Task<void> load();
    QCoro::Task<void> loadOrderType(bool refresh);
    QCoro::Task<void> prepareNow();
    QCoro::Task<void> showPdf();
    void post();
    // The start of an operation: busy, the message cleared.
    void begin();
    // The end of an operation: its failure's text (empty for none), idle again.
    void finish(const QString& failure);
    bool canHandBack() const;
    void redraw();
    void rebuildTable();
    // The proposal's drawn column widths shared out over `contentWidth`, none below its title or
    // the texts of `whole` under its key.
    void shareProposalWidths(QList<ZuvTableColumn>& columns, int contentWidth, const QHash<QString, QStringList>& whole) const;
    // The companion summary's box at most 130 high, the warnings' at most 12 % of the window, each
    // no taller than its text.
    void fitTextBoxes();
    bool questionOpen(const QJsonObject& question) const;
    QList<QJsonObject> shownRows() const;
    bool rowMarkedIn(const QList<QJsonObject>& rows, int index) const;
    QCoro::Task<bool> pasteNow(QString target);
    void notice(const QString& text, int milliseconds = 0);

    void build();

    AppSession m_session;
    QString m_pdfPath;
    QString m_statementId;
    bool m_allowPosting = true;

    std::optional<BankStatement> m_statement;
    ZuvRecord m_proposal;
    QJsonObject m_proposalJson;
    QString m_message;
    QString m_orderKindText = QStringLiteral("nije definisana");
    bool m_busy = true;
    bool m_statementValid = false;
    QJsonObject m_itemChoices;
    QJsonArray m_openQuestions;
    std::shared_ptr<std::optional<ZuvRecord>> m_result = std::make_shared<std::optional<ZuvRecord>>();

    QPointer<ZuvResizableAlertDialog> m_frame;
    QString m_titleText = QStringLiteral("Izvod");
    QLabel* m_date = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_companions = nullptr;
    QScrollArea* m_companionsBox = nullptr;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_details = nullptr;
    QLabel* m_kindLine = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_balances = nullptr;
    QLabel* m_proposalLine = nullptr;
    QLabel* m_warnings = nullptr;
    QScrollArea* m_warningsBox = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_settings = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_propose = nullptr;
    QPushButton* m_post = nullptr;
};

// The report of a batch import: the entries, one paragraph each, under "Uvoz PDF izvoda".
QCoro::Task<void> showBankImportReport(QWidget* parent, QStringList entries);

// The statement shown in the program's dialog over parent (on the root navigator, not closed by a
// click beside it), reading it already; the dialog's surface says when it closed.
BankStatementDialog* openBankStatement(QWidget* parent, AppSession session, QString statementId, bool allowPosting);
// The same for the inspection of a refused statement file.
BankStatementDialog* openBankStatementPreview(QWidget* parent, AppSession session, std::optional<BankStatement> statement,
                                              QString pdfPath, std::optional<QString> message);

// Opens the inspection of a refused statement file modally over parent.
QCoro::Task<void> showBankStatementPreview(QWidget* parent, AppSession session, std::optional<BankStatement> statement,
                                           QString pdfPath, std::optional<QString> message);

// "Izvod" as the automatic posting window's services give it (AutoPostingServices::bankStatement).
AutoPostingServices::BankStatement bankStatementOpener();
// The posting window's batch answers its statements' open questions in the reconciliation dialog.
AutoPostingServices::BankReconciliation bankReconciliationOpener();
// The inspection of a refused statement file as the posting window's import shows it.
AutoPostingServices::BankStatementPreview bankStatementPreviewOpener();

// Opens the dialog modally over parent and completes with the proposal to post, or with nothing
// when it was closed otherwise.
QCoro::Task<std::optional<ZuvRecord>> showBankStatement(QWidget* parent, AppSession session, QString statementId,
                                                         bool allowPosting);

} // namespace zuv
