#pragma once

// PdvPage, "Obračun PDV-a": one firm's VAT for one month or quarter (or a free period). The main
// button downloads the period's ledger snapshot from the work server ("1/3"), runs the firm's VAT
// calculation locally on a worker ("2/3"), keeps the result as a local draft and shows its books;
// "Odobri i sačuvaj" ("3/3") sends the changed ledger items, the DBF and the calculation archive
// in one request under a new id, and a lost answer is settled by the status of that id. An approved
// period reopens from the server read-only and can be corrected by a new calculation.
//
//   auto* page = new PdvPage(session, pdvDefaultEnvironment(), parent);
//
// Everything that waits runs on a worker; the page re-checks that it is still shown and that the
// period is unchanged before it writes what came back.

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <future>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace zuv {

class PdvApi;
struct PdvArchiveInput;
struct PdvExportColumn;
class PdvBooks;
class PdvCalculation;
class PdvDraftStore;
class PdvWorkflowRuntime;
class PdvSefPage;
class PdvPreliminaryPage;
class ZuvSources;
struct ZuvSignedAssets;

// Where a calculation finds the firm's programs and the SYS files; each called on a worker.
struct PdvPageEnvironment
{
    std::function<std::shared_ptr<ZuvSources>(const AppSession&)> programs;
    std::function<QByteArray(const AppSession&, const QString& name)> readSystem;
    // The recapitulation's program folder, SYS folder and signed store (none: the folders).
    std::function<QString()> aplFolder;
    std::function<QString()> sysFolder;
    std::function<std::shared_ptr<const ZuvSignedAssets>(const AppSession&)> assets;
    // Empty: <user data>/ZUVWEB/pdv_drafts.
    QString draftFolder;
};

// What a print in the firm's layout needs, taken on the screen and rendered on a worker: the firm's
// data for the heading (none: asked of the server's settings), the programs and the print's stop.
struct PdvLegacyPrint
{
    ZuvJsonMap identity;
    AppSession session;
    PdvPageEnvironment environment;
    std::shared_ptr<PdvApi> api;
    std::shared_ptr<std::atomic<bool>> stop;
    QDate from;
    QDate to;

    QByteArray render(const PdvCalculationResult& result, const std::optional<QString>& code,
                      const std::optional<QString>& position, const std::function<int(const QStringList&)>& chooser,
                      const std::optional<std::vector<ZuvList>>& inputRows = std::nullopt);
};

// Whether the processing report shows a failure: a failed run, a result row marked "E" in USTAT or
// with a note in UERR, or the text or a diagnostics line speaking of an error.
bool pdvProcessingHasErrors(const PdvCalculationResult* result, bool failed, const QString& text);

// The installation's programs: the signed store of the session when it is in use, else the local
// APL folder of the settings file and its SYS folder.
PdvPageEnvironment pdvDefaultEnvironment();

class PdvPage : public QWidget
{
    Q_OBJECT
public:
    PdvPage(AppSession session, PdvPageEnvironment environment, QWidget* parent = nullptr);
    ~PdvPage() override;

    // What the screen shows, for tests and the caller.
    QString status() const { return m_status; }
    QString statusShown() const;
    QString settingsError() const { return m_settingsError; }
    QString checkError() const { return m_checkError; }
    QString phaseText() const { return m_phaseText; }
    QString fromText() const;
    QString toText() const;
    bool busy() const { return m_busy; }
    bool approved() const { return m_approved; }
    int periodMonths() const { return m_periodMonths; }
    bool settingsLoading() const { return m_settingsLoading; }
    bool archivesLoaded() const { return m_archivesLoaded; }
    bool checking() const { return m_checking; }
    QString pendingApprovalId() const { return m_pendingApprovalId; }
    const PdvCalculationResult* result() const { return m_result ? m_result.get() : nullptr; }
    const PdvBooks* books() const { return m_books.get(); }
    std::optional<PdvSnapshot> snapshot() const { return m_snapshot; }
    QString sealDescription() const;
    PdvApi& api();
    void setStreamLimit(int milliseconds);

    QComboBox* periodSelector() const { return m_period; }
    QCheckBox* customPeriodBox() const { return m_custom; }
    QLineEdit* fromField() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* recapButton() const { return m_recap; }
    QPushButton* parametersButton() const { return m_parameters; }
    QPushButton* pendingButton() const { return m_pending; }
    QPushButton* processingReportButton() const { return m_report; }
    bool reportHasErrors() const;
    // The processing report's text as "Pregled izveštaja o obradi" prints it.
    QString processingReportText() const;
    // The books that have rows: "Knjige" and "Redova"; Enter or a double click previews one.
    QTableWidget* bookSelector() const { return m_book; }
    // The chosen book's code (empty: none); the list's row of a book (-1: not listed).
    QString currentBook() const;
    int bookRow(const QString& code) const;
    QTableWidget* bookTable() const { return m_table; }
    // The workbench: the current book's heading, its exports, the row filter and the reports.
    QLabel* bookHeading() const { return m_heading; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* excelButton() const { return m_excel; }
    QLabel* filterLine() const { return m_filterLine; }
    QPushButton* clearFilterButton() const { return m_clearFilter; }
    QListWidget* reportList() const { return m_reportList; }
    // "PDV obračun", "SEF" and (when the firm may file it) "Preliminarna prijava".
    QTabWidget* tabs() const { return m_tabs; }
    QLabel* sefTab() const { return m_sefTab; }
    // A shown book row's SEF action: "SEND_PE" a new individual record prefilled from the row (the
    // row menu offers it for output rows with a PIB), "SEF" the row's linked record.
    QCoro::Task<void> bookRowAction(QString action, int row);
    // The record tabs' content, built for a whole month or quarter (none otherwise).
    PdvSefPage* sefPage() const { return m_sefPage; }
    PdvPreliminaryPage* preliminaryPage() const { return m_preliminaryPage; }
    QString bookFilter() const { return m_filter; }
    const std::vector<ZuvRecord>& shownRows() const { return m_shown; }
    const QStringList& shownFooter() const { return m_footer; }
    // The row menu's filters: "" all rows, "position" the POPDV position of `row`, "without-position",
    // "without-sef". Ignored while busy.
    void filterRows(const QString& filter, int row);
    // Where an export is saved: the chosen path, or empty when the user cancels.
    using SaveLocation = std::function<QString(QWidget* context, const QString& suggested, const QString& filter)>;
    void setSaveLocation(SaveLocation location) { m_saveLocation = std::move(location); }
    // The codes of the report list's entries, in order ("XML" only up to the business year 2026).
    QStringList reportActions() const;
    QLabel* bookTotals() const { return m_totals; }

    // The changed VAT fields of the result's ledger items against the snapshot; "Obračun je
    // proizveo nepoznat GLK ključ.", "Očekivan ceo broj".
    static ZuvJsonList changes(const PdvSnapshot& snapshot, const PdvCalculationResult& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> loadArchives();
    QCoro::Task<void> resolveSelectedPeriod();
    QCoro::Task<void> start();
    QCoro::Task<void> calculate();
    QCoro::Task<void> download(bool preservePeriod);
    QCoro::Task<void> approve();
    QCoro::Task<void> checkPending(QString id);
    // "REKAPITULACIJA": with the SEF tab's review code first, or compared at once with a saved return.
    QCoro::Task<void> openRecapitulation(std::optional<QString> initialAction = std::nullopt,
                                         std::optional<QString> selectedId = std::nullopt, bool compareInitially = false);
    QCoro::Task<std::optional<bool>> chooseDraft();
    // The newest draft of the period when it corrects `supersedes` (none: no correction) is
    // offered; true when a new calculation is to follow.
    QCoro::Task<bool> offerDraft(std::pair<QDate, QDate> period, int generation, std::optional<QString> supersedes);
    QCoro::Task<void> showProcessingReport();
    QCoro::Task<void> exportBook(bool pdf);
    // The current book in the viewer ("PDV_pregled.pdf"), as its PDF export would write it.
    QCoro::Task<void> preview();
    // The firm, the period and the book: the heading of a book's preview and exports.
    QString workbenchHeading(const QString& code) const;
    // A whole book in the firm's layout; a filtered one and the book "XX" as a table of the rows.
    QCoro::Task<QByteArray> bookPdf(QString code, QString heading, std::vector<PdvExportColumn> columns, std::vector<ZuvRecord> rows,
                                    QStringList footer);
    QCoro::Task<void> openReport(int index);
    QCoro::Task<void> reportAction(QString code);
    QCoro::Task<void> taxXml();
    QCoro::Task<void> exportCalculation();
    // A print in the firm's layout (none: the POPDV form), filed among the prepared reports; a
    // sealed calculation's copy from its archive.
    // `inputRows`: the input invoices downloaded from SEF, for the input list "TUP".
    QCoro::Task<QByteArray> legacyPdf(std::optional<QString> code, std::optional<QString> position,
                                      std::optional<std::vector<ZuvList>> inputRows = std::nullopt);
    PdvLegacyPrint legacyPrint(QDate from, QDate to);
    // The archive keeps every book as the firm's print and as a workbook.
    void withBookPrints(PdvArchiveInput& input, std::shared_ptr<const PdvCalculationResult> result, QDate from, QDate to);
    QCoro::Task<void> editParameters();
    // The period's SEF lists refreshed after a result was made (true), loaded or downloaded; a
    // failed list leaves the result and shows under "Detalji".
    QCoro::Task<void> refreshSefAfterLoad(bool afterCalculation);
    QCoro::Task<void> showSefErrorDetails();
    QCoro::Task<void> showRowDetails(int row, bool positions);
    QCoro::Task<void> choosePosition(QStringList items, std::shared_ptr<std::promise<int>> answer);
    void rowMenu(const QPoint& at);
    QString saveLocation(const QString& suggested, const QString& filter);
    QString bookHeadingText() const;
    void refreshWorkbench();

    void setPeriod();
    void invalidatePeriod();
    void clearWorkingTables();
    void phase(const QString& text);
    void endPhase();
    void refresh();
    void showBook();
    std::optional<ZuvJsonMap> matchingArchive() const;
    QString contextKey() const;
    std::optional<std::pair<QDate, QDate>> period() const;
    std::shared_ptr<PdvDraftStore> drafts();
    void loadDraft(struct PdvDraft draft);

    AppSession m_session;
    PdvPageEnvironment m_environment;
    std::shared_ptr<PdvApi> m_api;
    std::shared_ptr<PdvDraftStore> m_drafts;

    // The page's state.
    bool m_busy = false;
    bool m_readyFocusGiven = false;
    bool m_checking = false;
    bool m_settingsLoading = true;
    bool m_archivesLoading = true;
    bool m_archivesLoaded = false;
    bool m_approved = false;
    bool m_draftOpen = false;
    bool m_canCorrect = false;
    bool m_reportFailed = false;
    bool m_customPeriod = false;
    int m_periodMonths = 0;
    int m_periodIndex = 1;
    int m_periodGeneration = 0;
    QString m_settingsError;
    QString m_checkError;
    QString m_archivesError;
    QString m_status;
    QString m_phaseText;
    QString m_processingReport;
    QString m_pendingApprovalId;
    std::optional<QString> m_supersedes;
    std::optional<QString> m_selectedArchiveId;
    QList<ZuvJsonMap> m_archives;
    QList<ZuvJsonMap> m_pendingApprovals;
    std::optional<ZuvJsonMap> m_approvedArchive;
    ZuvJsonMap m_reportIdentity;
    std::optional<PdvSnapshot> m_snapshot;
    std::shared_ptr<const PdvCalculationResult> m_result;
    std::shared_ptr<const PdvCalculationResult> m_booksResult;
    std::unique_ptr<PdvBooks> m_books;
    QMap<QString, QString> m_sourceHashes;
    std::optional<QString> m_resultContextKey;
    std::shared_ptr<PdvCancellation> m_cancellation;
    std::shared_ptr<PdvCalculation> m_calculation;
    std::shared_ptr<PdvWorkflowRuntime> m_workflow;
    QMap<QString, bool> m_options;
    // The lists of the last SEF refresh that failed; the refresh running; each refresh's number.
    QString m_sefError;
    bool m_sefRefreshing = false;
    int m_sefGeneration = 0;
    // The options and the answered questions the result on screen was calculated with.
    QMap<QString, bool> m_runOptions;
    ZuvJsonList m_runAnswers;
    QElapsedTimer m_phaseClock;
    QTimer m_phaseTimer;
    int m_streamLimit = 300000;

    // The controls.
    QLabel* m_checkErrorLabel = nullptr;
    QPushButton* m_recheck = nullptr;
    QLabel* m_seal = nullptr;
    QLabel* m_settingsErrorLabel = nullptr;
    QPushButton* m_retrySettings = nullptr;
    QLabel* m_notPayer = nullptr;
    QLabel* m_periodLabel = nullptr;
    QComboBox* m_period = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QCheckBox* m_custom = nullptr;
    QPushButton* m_main = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_recap = nullptr;
    QPushButton* m_parameters = nullptr;
    QMap<QString, QCheckBox*> m_optionBoxes;
    QComboBox* m_archiveList = nullptr;
    QPushButton* m_reloadArchives = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QLabel* m_noArchive = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_phase = nullptr;
    QPushButton* m_pending = nullptr;
    QPushButton* m_report = nullptr;
    QWidget* m_pendingList = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_sefErrorLabel = nullptr;
    QPushButton* m_sefDetails = nullptr;
    QTableWidget* m_book = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_heading = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_excel = nullptr;
    QLabel* m_filterLine = nullptr;
    QPushButton* m_clearFilter = nullptr;
    QListWidget* m_reportList = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_sefTab = nullptr;
    QLabel* m_preliminaryTab = nullptr;
    QWidget* m_sefHost = nullptr;
    QWidget* m_preliminaryHost = nullptr;
    PdvSefPage* m_sefPage = nullptr;
    PdvPreliminaryPage* m_preliminaryPage = nullptr;
    // The period, firm, approval and books the record tabs were built for.
    QString m_evidenceKey;
    void rebuildEvidenceTabs();
    QCoro::Task<void> sefReport(QString code);
    QString m_filter;
    QString m_filterPosition;
    bool m_rowDetailsOpen = false;
    std::shared_ptr<std::atomic<bool>> m_printStop = std::make_shared<std::atomic<bool>>(false);
    std::vector<ZuvRecord> m_shown;
    QStringList m_footer;
    SaveLocation m_saveLocation;
    bool m_filling = false;
};

} // namespace zuv
