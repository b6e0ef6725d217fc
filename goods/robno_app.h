#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "goods/robno_host.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace zuv::admin {
class ZuvTransferButton;
}

namespace zuv {

struct RobnoServices;
struct ZuvReportRequest;

class RobMainInlineTable;
class RobPanel;
class RobnoLists;
class RobnoOperations;
class RobnoReportMenu;
class ZuvFocusNode;
class ZuvModuleMenu;
class ZuvTableController;

// What a goods report is asked for: the order reports ("order") or one document's ("document").
struct RobReportRequest
{
    QString kind;
    QString vnal;
    QString nalog;
    std::optional<RobDokument> document;
};

// The order and document operations that run as a form, a preview, a question and an apply on the
// server (the goods operations; the window finds them in its RobnoServices). Each answers the
// applied operation's reply, or nothing when the operator gave up or it failed (they report their
// own failures).
struct RobWindowOperations
{
    // The storno of `source` {VRSTA, SIFOJ, BROJ} into the order `target` {VNAL, NALOG}.
    std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context, AppSession session, QVariantMap target, QVariantMap source)> storno;
    // "order_rename", "document_convert", "document_copy", "document_move" of `source`.
    std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context, AppSession session, QString code, QVariantMap source,
                                                          QString title)>
        business;
    // The unposting question: whether the documents go too, or nothing when the operator gave up.
    std::function<QCoro::Task<std::optional<bool>>(QWidget* context, QString vnal, QString nalog, QString documentReason,
                                                   bool canDocuments)>
        unpostQuestion;
    // The ledger balance of the partner of `source` {VRSTA, SIFOJ, BROJ}; a failed request is passed on.
    std::function<QCoro::Task<void>(QWidget* context, AppSession session, QVariantMap source)> partnerBalance;
    // The fiscal receipt of `document` {vrsta, sifoj, broj}; it shows its own failures.
    std::function<QCoro::Task<void>(QWidget* context, AppSession session, QVariantMap document)> fiscalReceipt;
    // The e-invoice ("e") or the e-dispatch note ("o") of `document` {vrsta, sifoj, broj}; true when
    // the documents are to be read again (a dispatch note saved or sent).
    std::function<QCoro::Task<bool>(QWidget* context, AppSession session, QString letter, QVariantMap document)> electronic;
    // The requisition's parameter dialog: {parameters, single, save_template, revision}, or nothing.
    std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context, AppSession session, RobDokument document)> requisitionChoice;
};

// "Robno": the goods window. Three lists that follow each other's selection, each editable in
// place: the order kinds, the orders of the selected kind and the documents of the selected
// order. Every load carries a generation number, so a late reply never overwrites a newer one;
// every wait checks that the window still exists before it changes anything.
class RobnoApp : public QWidget, public ZuvPageGuard, private RobnoHost
{
    Q_OBJECT
public:
    RobnoApp(AppSession session, std::optional<QVariantMap> stockTarget = std::nullopt, bool exitOnBack = false,
             QWidget* parent = nullptr);
    ~RobnoApp() override;

    // The goods reports ("Formiranje izveštaja", "Prikaz-štampa dokumenta"). The task ends when the
    // reports dialog has closed.
    using ReportsOpener = std::function<QCoro::Task<void>(QWidget* context, AppSession session, RobReportRequest request)>;
    // The reports menu request of a goods order: "Izveštaji naloga " + kind + "/" + number.
    static ZuvReportRequest orderReportRequest(const QString& vnal, const QString& nalog);
    // "Kontiranje naloga u GLK": opens the posting of the selected order; `posted` runs once a
    // posting was written.
    using PostingOpener = std::function<void(QWidget* context, const AppSession& session, const QString& vnal,
                                             const QString& nalog, std::function<void()> posted)>;
    // "Obračun amortizacije": opens the depreciation of the selected unofficial order with the
    // order's date as dd.MM.yyyy; `closed` runs when it has closed, written or not.
    using DepreciationOpener = std::function<void(QWidget* context, const AppSession& session, const QString& date,
                                                  const QString& nalog, const QString& vnal, std::function<void()> closed)>;
    // "Rekapitulacija RI-ZUZ" of an order holding documents posted from fiscal sales.
    using FiscalSalesRecap = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString vnal, QString nalog)>;

    // ---- state as the screen shows it ----
    const QList<RobVrstaNaloga>& vrste() const { return m_s.vrste; }
    const QList<RobNalog>& nalozi() const { return m_s.nalozi; }
    const QList<RobDokument>& dokumenti() const { return m_s.dokumenti; }
    int vrstaIndex() const { return m_s.vrstaIndex; }
    int nalogIndex() const { return m_s.nalogIndex; }
    int dokIndex() const { return m_s.dokIndex; }
    bool loadingVrste() const { return m_s.loadingVrste; }
    bool loadingNalozi() const { return m_s.loadingNalozi; }
    bool loadingDokumenti() const { return m_s.loadingDokumenti; }
    bool loading() const { return m_s.loading(); }
    // A selection has just moved: the orders or documents under it load once the keys rest.
    bool dependentLoadDue() const;
    // Leaving is being asked or made ready: another Escape waits for its answer.
    bool leaving() const { return m_exiting; }
    bool busy() const { return m_s.busy; }
    bool inMainOperation() const { return m_s.inMainOperation; }
    QString errorText() const { return m_s.error; }
    QString notice() const;
    RobMainInlineTable* list(int level) const { return m_s.lists[level]; }
    RobPanel* panel(int level) const { return m_s.panels[level]; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* narrowBackButton() const { return m_narrowBack; }
    QPushButton* pilotButton() const { return m_pilot; }
    admin::ZuvTransferButton* transferButton() const { return m_transfer; }
    const AppSession& session() const { return m_s.session; }

    // ---- operations ----
    QCoro::Task<void> loadVrste(std::optional<QString> keep = std::nullopt) override;
    QCoro::Task<void> loadNalozi(QString vnal, std::optional<QString> keep = std::nullopt,
                                 std::optional<RobDokument> keepDocument = std::nullopt) override;
    QCoro::Task<void> loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument = std::nullopt,
                                    bool refreshOrderCounters = false) override;
    QCoro::Task<void> refreshOrderCounters(QString vnal) override;
    void selectVrsta(int index);
    void selectNalog(int index);
    void selectDok(int index);
    void navigateMain(int level, int step);
    // Abandons every load that is still waiting: the lists keep what they show, the controls come back.
    void cancelLoads();
    QCoro::Task<void> processDocument(QString mode);
    // The selected document's page, in its items dialog; the documents come again when it closes.
    QCoro::Task<void> openDocument() override;
    // A new document of the selected order through the header editor; the saved one is selected.
    QCoro::Task<void> addDocument() override;
    bool documentOpen() const;
    QCoro::Task<void> requestExit(bool fromEscape = false);
    // The desktop closing the window from outside: only once no operation runs and every open
    // row is saved; a page of the main window always lets it go.
    QCoro::Task<bool> mayClose() override;
    // Renumbers the selected order or converts, copies or moves the selected document, then
    // follows the result: the order kinds, orders and documents where it landed.
    QCoro::Task<void> orderOperation(QString code);
    // The storno of a document into the selected, unofficial order; the new document is selected.
    QCoro::Task<void> formStorno();
    // Takes the selected officialized order back to the unofficial state, with its financial order.
    QCoro::Task<void> unpostOrder();
    // "Uvid u stanje poslovnog partnera" of the selected document; a failure is shown in a notice.
    QCoro::Task<void> showPartnerBalance();
    // "Fiskalni račun": the selected retail document handed to the point of sale; its order's documents come again.
    QCoro::Task<void> runFiscal();
    QCoro::Task<void> runElectronicCmd(QString letter);
    // Whether the selected order's unofficial documents may be officialized in one run, and that run.
    bool canOfficializeOrder() const;
    QCoro::Task<void> officializeOrder();
    // "Automatsko formiranje trebovanja": the proposal from the selected document, asked and formed.
    QCoro::Task<void> formTrebovanje();

    // The rows the lists show, made afresh from the records.
    static ZuvTableRow kindRow(const RobVrstaNaloga& v);
    static ZuvTableRow orderRow(const RobNalog& n);
    static ZuvTableRow documentRow(const RobDokument& d);
    // The new-row values of a level.
    ZuvTableRow newRowTemplate(int level) const;
    static bool isSupervisor(const AppSession& session);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The test-report button sits in the page's title bar, or at the end of the tool row in an inner window.
    void placePilotButton(bool inTools);
    // ---- what the window does for its parts ----
    QWidget* hostWidget() override { return this; }
    void redraw() override;
    const RobnoServices& services() const override;
    bool given(bool present, const char* service) override;
    void showNotice(const QString& text) override;
    QCoro::Task<bool> confirm(QString title, QString text, QString cancelText = QStringLiteral("Odustani")) override;
    // No operation runs and the open row of each list is saved (desktop mode's leaving).
    QCoro::Task<bool> editsFinished();
    QCoro::Task<void> mainOperation(std::function<QCoro::Task<void>()> action) override;
    void openReports(const QString& kind) override;

    void updatePanels() override;
    std::optional<bool> mainKeys(int level, QKeyEvent* event) override;
    QCoro::Task<void> saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited) override;
    QCoro::Task<void> deleteMainInline(int level, ZuvTableRow row, bool returnErac = false) override;
    QCoro::Task<void> returnAllDocuments() override;
    void setError(const QString& text);
    void startup();

    RobnoState m_s;
    RobnoLists* m_lists = nullptr;
    RobnoOperations* m_operations = nullptr;
    RobnoReportMenu* m_reports = nullptr;
    std::optional<QVariantMap> m_initialTarget;
    bool m_exitOnBack = false;

    bool m_exiting = false;

    QWidget* m_wide = nullptr;
    QWidget* m_narrow = nullptr;
    QLabel* m_errorStrip = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_pilot = nullptr;
    admin::ZuvTransferButton* m_transfer = nullptr;
    QLabel* m_titleBar = nullptr;
    QWidget* m_titleRow = nullptr;
    QHBoxLayout* m_titleLayout = nullptr;
    QHBoxLayout* m_toolsLayout = nullptr;
    bool m_pilotInTools = false;
    QToolButton* m_back = nullptr;
    QWidget* m_narrowTitleRow = nullptr;
    QToolButton* m_narrowBack = nullptr;
    ZuvModuleMenu* m_menu = nullptr;
};

} // namespace zuv
