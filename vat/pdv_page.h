#pragma once

// PdvPage, "Obračun PDV-a": one firm's VAT for one month or quarter (or a free period). The main
// button downloads the period's ledger snapshot from the work server ("1/3"), runs the firm's VAT
// calculation locally on a worker ("2/3"), keeps the result as a local draft and shows its books;
// "Odobri i sačuvaj" ("3/3") sends the changed ledger items, the DBF and the calculation archive
// in one request under a new id, and a lost answer is settled by the status of that id. An approved
// period reopens from the server read-only and can be corrected by a new calculation.
//
//   auto* page = new PdvPage(session, pdvDefaultEnvironment(sync), parent);
//
// Everything that waits runs on a worker; the page re-checks that it is still shown and that the
// period is unchanged before it writes what came back. The page keeps the screen, the start and
// the calculation; its workbench, prints, approval and SEF link are parts of their own over the
// page's one PdvPageState.

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"
#include "vat/pdv_page_environment.h"
#include "vat/pdv_page_host.h"
#include "vat/pdv_page_sef_link.h"
#include "vat/pdv_page_state.h"
#include "vat/pdv_page_workbench.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QResizeEvent;
class QScrollArea;
class QLabel;
class QLineEdit;
class QTabWidget;
class QPushButton;
class QVBoxLayout;

namespace zuv::assets {
class ZuvAssetSync;
}

namespace zuv {

class PdvApi;
class ZuvTable;
class ZuvBusyIndicator;
class ZuvElidedLabel;
class PdvBooks;
class PdvCalculation;
struct PdvCalculationRun;
class PdvDraftStore;
class PdvSefPage;
class PdvPreliminaryPage;

// Whether the processing report shows a failure: a failed run, a result row marked "E" in USTAT or
// with a note in UERR, or the text or a diagnostics line speaking of an error.
bool pdvProcessingHasErrors(const PdvCalculationResult* result, bool failed, const QString& text);

// The installation's programs: the signed store of the session when it is in use, else the local
// APL folder of the settings file and its SYS folder. Throws ZuvAssetSyncMissing without sync.
PdvPageEnvironment pdvDefaultEnvironment(std::shared_ptr<assets::ZuvAssetSync> sync);

// The page on the program's own environment, as the finance menu's "Obračun PDV-a" opens it; the
// shell gives it to every window (ZuvModuleServices). It reads the signed files through the
// synchronisation of the parent's window (assets::ZuvAssetSyncService); a window given none shows
// that it is missing in its place.
std::function<QWidget*(const AppSession& session, QWidget* parent)> pdvPageOpener();

class PdvPageApproval;
class PdvPagePrints;

class PdvPage : public QWidget, private PdvPageHost
{
    Q_OBJECT
public:
    PdvPage(AppSession session, PdvPageEnvironment environment, QWidget* parent = nullptr);
    ~PdvPage() override;

    // What the screen shows, for tests and the caller.
    QString status() const { return m_state.status; }
    QString statusShown() const;
    QString settingsError() const { return m_settingsError; }
    QString checkError() const { return m_state.checkError; }
    QString phaseText() const { return m_phaseText; }
    QString fromText() const override;
    QString toText() const override;
    bool busy() const { return m_state.busy; }
    bool approved() const { return m_state.approved; }
    int periodMonths() const { return m_state.periodMonths; }
    bool settingsLoading() const { return m_settingsLoading; }
    bool archivesLoaded() const { return m_archivesLoaded; }
    bool checking() const { return m_checking; }
    QString pendingApprovalId() const { return m_state.pendingApprovalId; }
    const PdvCalculationResult* result() const { return m_state.result ? m_state.result.get() : nullptr; }
    const PdvBooks* books() const { return m_state.books.get(); }
    std::optional<PdvSnapshot> snapshot() const { return m_state.snapshot; }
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
    ZuvTable* bookSelector() const { return m_workbench->bookSelector(); }
    // The chosen book's code (empty: none); the list's row of a book (-1: not listed).
    QString currentBook() const { return m_workbench->currentBook(); }
    int bookRow(const QString& code) const { return m_workbench->bookRow(code); }
    ZuvTable* bookTable() const { return m_workbench->bookTable(); }
    // The workbench: the current book's heading, its exports, the row filter and the reports.
    QLabel* bookHeading() const { return m_workbench->bookHeading(); }
    QPushButton* pdfButton() const { return m_workbench->pdfButton(); }
    QPushButton* excelButton() const { return m_workbench->excelButton(); }
    QLabel* filterLine() const { return m_workbench->filterLine(); }
    QPushButton* clearFilterButton() const { return m_workbench->clearFilterButton(); }
    ZuvTable* reportList() const { return m_workbench->reportList(); }
    // "PDV obračun", "SEF" and (when the firm may file it) "Preliminarna prijava".
    QTabWidget* tabs() const { return m_tabs; }
    QLabel* sefTab() const { return m_sefLink->sefTab(); }
    // A shown book row's SEF action: "SEND_PE" a new individual record prefilled from the row (the
    // row menu offers it for output rows with a PIB), "SEF" the row's linked record.
    QCoro::Task<void> bookRowAction(QString action, int row) { return m_workbench->bookRowAction(std::move(action), row); }
    // The record tabs' content, built for a whole month or quarter (none otherwise).
    PdvSefPage* sefPage() const { return m_sefLink->sefPage(); }
    PdvPreliminaryPage* preliminaryPage() const { return m_sefLink->preliminaryPage(); }
    QString bookFilter() const { return m_workbench->bookFilter(); }
    const std::vector<ZuvRecord>& shownRows() const { return m_workbench->shownRows(); }
    const QStringList& shownFooter() const { return m_workbench->shownFooter(); }
    // The row menu's filters: "" all rows, "position" the POPDV position of `row`, "without-position",
    // "without-sef". Ignored while busy.
    void filterRows(const QString& filter, int row) { m_workbench->filterRows(filter, row); }
    // Where an export is saved: the chosen path, or empty when the user cancels.
    using SaveLocation = std::function<QString(QWidget* context, const QString& suggested, const QString& filter)>;
    void setSaveLocation(SaveLocation location) { m_saveLocation = std::move(location); }
    // The codes of the report list's entries, in order ("XML" only up to the business year 2026).
    QStringList reportActions() const { return m_workbench->reportActions(); }

    // The changed VAT fields of the result's ledger items against the snapshot; "Obračun je
    // proizveo nepoznat GLK ključ.", "Očekivan ceo broj".
    static ZuvJsonList changes(const PdvSnapshot& snapshot, const PdvCalculationResult& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> loadArchives() override;
    QCoro::Task<void> resolveSelectedPeriod();
    QCoro::Task<void> start();
    QCoro::Task<void> calculate();
    // The end of a calculation on the screen: its failure said, or its result taken as the page's.
    void showCalculationFailure(const std::exception_ptr& failure, const PdvCalculationRun& run);
    void takeCalculation(PdvCalculationRun& run, const QMap<QString, bool>& options, const QString& key);
    QCoro::Task<std::optional<bool>> chooseDraft();
    // The newest draft of the period when it corrects `supersedes` (none: no correction) is
    // offered; true when a new calculation is to follow.
    QCoro::Task<bool> offerDraft(std::pair<QDate, QDate> period, int generation, std::optional<QString> supersedes);
    QCoro::Task<void> showProcessingReport();
    QCoro::Task<void> editParameters();
    QString saveLocation(const QString& suggested, const QString& filter) override;

    // The screen, top to bottom: the check and settings errors with their retries, the period and
    // the main buttons, the options and sealed calculations, the progress and unfinished
    // approvals, the status, the tabs.
    void buildCheckRows(QVBoxLayout* root);
    void buildControls(QVBoxLayout* root);
    void buildPanels(QVBoxLayout* root);
    void sizePanels();
    void buildProgress(QVBoxLayout* root);
    void buildStatus(QVBoxLayout* root);
    void buildTabs(QVBoxLayout* root);

    void setPeriod();
    void invalidatePeriod();
    void clearWorkingTables() override;
    void phase(const QString& text) override;
    void endPhase() override;
    void refresh() override;
    // The screen brought to the page's state, part by part; `sealed`: the period has a sealed
    // calculation, `pending`: an approval's answer is awaited.
    void refreshErrors(bool sealed);
    void refreshPeriodControls(bool pending);
    void refreshButtons(bool pending, bool sealed);
    void refreshArchives(bool sealed);
    void refreshProgress(bool pending);
    void giveReadyFocus();
    std::optional<ZuvJsonMap> matchingArchive() const;
    QString contextKey() const override;
    std::optional<std::pair<QDate, QDate>> period() const override;
    QWidget* widget() override { return this; }
    void showPeriod(QDate from, QDate to) override;
    std::shared_ptr<PdvApi> sharedApi() override;
    std::shared_ptr<PdvDraftStore> drafts();
    void loadDraft(struct PdvDraft draft);

    // What the page's parts share, and the parts, children of the page.
    PdvPageState m_state;
    std::shared_ptr<PdvApi> m_api;
    std::shared_ptr<PdvDraftStore> m_drafts;
    PdvPagePrints* m_prints = nullptr;
    PdvPageWorkbench* m_workbench = nullptr;
    PdvPageSefLink* m_sefLink = nullptr;
    PdvPageApproval* m_approval = nullptr;

    // The page's own state.
    bool m_readyFocusGiven = false;
    bool m_checking = false;
    bool m_settingsLoading = true;
    bool m_archivesLoading = true;
    bool m_archivesLoaded = false;
    bool m_draftOpen = false;
    bool m_canCorrect = false;
    int m_periodIndex = 1;
    int m_periodGeneration = 0;
    QString m_settingsError;
    QString m_archivesError;
    QString m_phaseText;
    QList<ZuvJsonMap> m_archives;
    QList<ZuvJsonMap> m_pendingApprovals;
    std::shared_ptr<PdvCancellation> m_cancellation;
    std::shared_ptr<PdvCalculation> m_calculation;
    // The options the next calculation runs with.
    QMap<QString, bool> m_options;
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
    QGroupBox* m_optionsPanel = nullptr;
    QScrollArea* m_optionsScroll = nullptr;
    QWidget* m_archivesPanel = nullptr;
    QMap<QString, QCheckBox*> m_optionBoxes;
    QComboBox* m_archiveList = nullptr;
    QPushButton* m_reloadArchives = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QLabel* m_noArchive = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_phase = nullptr;
    ZuvBusyIndicator* m_phaseSpinner = nullptr;
    QPushButton* m_pending = nullptr;
    QPushButton* m_report = nullptr;
    QWidget* m_pendingList = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_statusArea = nullptr;
    ZuvElidedLabel* m_busyStatus = nullptr;
    QTabWidget* m_tabs = nullptr;
    SaveLocation m_saveLocation;
    bool m_filling = false;
};

} // namespace zuv
