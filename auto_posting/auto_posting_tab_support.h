#pragma once

// What the schemas and exceptions tabs share with the posting window: the window's run wrapper
// and state as a host, the service's maps as Qt maps, the window's questions, and the
// registrations through which the schema editor and the setup dialog join once they exist.

#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_value.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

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

// A message of texts the operator may select and copy, scrolling within 700 × 400, with
// "Zatvori" (Esc closes it too; a click beside it does not).
void autoPostingShowTexts(QWidget* context, const QString& objectName, const QString& title, const QString& text);

// Items side by side, wrapping onto further lines (4 px apart) as the width needs; hidden items
// take no room. With `oneRowFrom` set, from that width up the items stand on one line: the first
// at the left, the second in the middle, the others at the right.
class AutoPostingWrappingRow : public QLayout
{
public:
    explicit AutoPostingWrappingRow(QWidget* parent, int oneRowFrom = 0);
    ~AutoPostingWrappingRow() override;
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    static constexpr int kGap = 4;
    int place(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> m_items;
    int m_oneRowFrom = 0;
};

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

// The editors of the setup subsystem, the e-mail intake and the receipt dialog, registered when they
// are linked in; until then "Izmeni" and the setup menu stay disabled and the tool row has no e-mail
// button. The window registers the receipt viewer itself.
struct AutoPostingEditors
{
    // Opens the schema editor for one partner's schemas and completes with the rules it saved
    // through `save` (none when it was closed without saving).
    using RuleEditor = std::function<QCoro::Task<std::optional<QVariantList>>(
        QWidget* context, AppSession session, QString source, QVariantMap schema, QString partnerName,
        QList<QVariantMap> scopeRules, std::function<QCoro::Task<void>(QVariantList)> save)>;
    // Opens the setup dialog for one section; "FIRM" or "USER" after a save, none otherwise.
    using SetupDialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QVariantMap initial,
                                                                          QString section, AppSession session)>;
    // Shows a stored received receipt (its local row); completes when it is closed.
    using ReceiptDialog = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QVariantMap receipt)>;
    // Runs a long import step behind the modal "Obrada u toku…" window over the screen.
    using ImportProgress = std::function<QCoro::Task<void>(QWidget* context, std::function<QCoro::Task<void>()> work)>;
    static void registerImportProgress(ImportProgress progress);
    static const ImportProgress& importProgress();
    // The fiscal-sales import dialog for one export file; true when something was imported.
    using FiscalSalesImport = std::function<QCoro::Task<bool>(QWidget* context, AppSession session, QString path)>;
    static void registerFiscalSalesImport(FiscalSalesImport dialog);
    static const FiscalSalesImport& fiscalSalesImport();
    // What the fiscal-sales posting dialog is opened with: the imported documents, the firm's
    // automate and show-result settings and the goods order they go into (none: as the setup says).
    struct FiscalSalesRun
    {
        QStringList ids;
        bool automate = false;
        bool showResult = true;
        std::optional<std::pair<QString, QString>> target; // vnal, nalog
    };
    // The fiscal-sales posting dialog for imported documents: the server's answer of its post
    // (`results` with each written goods document, `batch_id`), none when nothing was posted.
    using FiscalSalesPosting =
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, AppSession session, FiscalSalesRun run)>;
    static void registerFiscalSalesPosting(FiscalSalesPosting dialog);
    static const FiscalSalesPosting& fiscalSalesPosting();
    // The detail of one imported fiscal-sales document, by its id; completes when it is closed.
    using FiscalSalesDetail = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString id)>;
    static void registerFiscalSalesDetail(FiscalSalesDetail dialog);
    static const FiscalSalesDetail& fiscalSalesDetail();
    // The statement dialog for one stored statement; the proposal to post with its answers, or nothing.
    using BankStatement = std::function<QCoro::Task<std::optional<ZuvRecord>>(QWidget* context, AppSession session, QString id)>;
    static void registerBankStatement(BankStatement dialog);
    static const BankStatement& bankStatement();
    // The e-mail intake's button for the tool row: none when intake is off for this device. It
    // calls `closed` after its intake dialog closes.
    using EmailReading = std::function<QWidget*(QWidget* parent, AppSession session, std::function<void()> closed)>;
    static void registerEmailReading(EmailReading button);
    static const EmailReading& emailReading();
    // The BANK setup opened for one bank account (the statement dialog's "Postavke izvoda"); "FIRM"
    // or "USER" after a save, none otherwise.
    using BankAccountSetup = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, AppSession session, QString account)>;
    static void registerBankAccountSetup(BankAccountSetup dialog);
    static const BankAccountSetup& bankAccountSetup();
    static void registerRuleEditor(RuleEditor editor);
    static void registerSetupDialog(SetupDialog dialog);
    static void registerReceiptDialog(ReceiptDialog dialog);
    static const RuleEditor& ruleEditor();
    static const SetupDialog& setupDialog();
    static const ReceiptDialog& receiptDialog();
};

} // namespace zuv
