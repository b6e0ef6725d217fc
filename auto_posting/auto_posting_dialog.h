#pragma once

// "eKnjiženje": the documents that arrive from outside (received and sent e-invoices, received
// fiscal receipts, bank statements, fiscal sales), listed per chosen source, marked and posted in
// batches; the last group can be undone. Every long action goes through one run wrapper, so a
// second click while one runs is dropped, and every wait ends by checking that the window is still
// open.

#include "auto_posting/auto_posting_deletion.h"
#include "auto_posting/auto_posting_document_menu.h"
#include "auto_posting/auto_posting_drag.h"
#include "auto_posting/auto_posting_host.h"
#include "auto_posting/auto_posting_import.h"
#include "auto_posting/auto_posting_proposal_preview.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;

class QDialog;

namespace zuv {
class ZuvBusyIndicator;

class AutoPostingBatch;
class AutoPostingExceptionsTab;
class AutoPostingSinglePanel;
class AutoPostingSettingsTabs;
class AutoPostingRepository;
class AutoPostingSchemasTab;
struct AutoPostingTabHost;
class EracRow;
class ZuvHelpButton;
class ZuvTable;
struct ZuvTableOption;

// Statements and fiscal sales may be deleted, and received receipts not yet posted.
bool postingCanDeleteDocument(const QVariantMap& row);

// The rows, in list order, that share the row's key: its partner key for field "pib", else its
// document number; none when that key is blank.
QList<QVariantMap> postingMatchingDocuments(const QList<QVariantMap>& rows, const QVariantMap& row, const QString& field);

class AutoPostingApp : public QWidget, private AutoPostingHost
{
    Q_OBJECT
public:
    explicit AutoPostingApp(AppSession session, QWidget* parent = nullptr);
    // Single-document mode: no tabs and no lists, the one document's panel.
    AutoPostingApp(AppSession session, AutoPostingSingleDocument single, QWidget* parent = nullptr);
    ~AutoPostingApp() override;

    // The firm's OTHER show_posting_result, from the result dialog's check box; a refusal
    // ("Nema prava izmene postavki firme.") is shown in the dialog and the box keeps its value.
    QCoro::Task<void> setShowPostingResult(bool value, QPointer<QDialog> dialog);

    // Source codes in the fixed order: SEF, OUT by "e", FISK by "x", BANK by "F", RIZUZ by "R".
    static QStringList availableSources(const QString& letters);
    // The first available of SEF, FISK, BANK, RIZUZ; RIZUZ when none is.
    static QString primarySource(const QString& letters);
    static QString sourceLabel(const QString& code);
    // A document row as the table shows it, built from one entry of a source's list.
    static QVariantMap documentRow(const QVariantMap& item, const QString& source);
    static QString rowKey(const QVariantMap& row);
    // The row's document type: its own, else its register row's code; empty when neither names one.
    static QString documentType(const QVariantMap& row);
    // The register's invoices as one source answer; without includePosted those a posting order
    // names already are left out.
    static QVariantMap registerItems(const QList<EracRow>& invoices, bool includePosted = false);

    // The window's state, read by its screen and its tests.
    const QString& source() const { return m_s.source; }
    const QStringList& sources() const { return m_s.sources; }
    const QList<QVariantMap>& shownRows() const { return m_s.shown; }
    int selectedIndex() const { return m_s.selected; }
    const QSet<QString>& marks() const { return m_s.marks.keys(); }
    bool isBusy() const { return m_s.busy; }
    bool hasMore() const { return !m_s.nextOffsets.isEmpty(); }
    const QString& errorText() const { return m_s.error; }
    const QString& progressText() const { return m_s.progress; }
    const AutoPostingResultActions& resultActions() const { return m_s.results; }
    QString titleText() const;
    // The rows of the last batch written from this window, as the result dialog and report show them.
    const QList<QVariantMap>& lastReportRows() const { return m_s.lastReport; }
    // How many loads have finished (a reload is seen by its count changing).
    int loadCount() const { return m_s.loads; }

    // The actions of the screen; each runs through the run wrapper.
    QCoro::Task<void> load(bool sync = false) override;
    QCoro::Task<void> moreDocuments();
    QCoro::Task<void> postDocuments() override;
    // Enter on a bank statement: its dialog, and with a proposal handed back the statement posted.
    QCoro::Task<void> openBankStatement(int index);
    // Enter or a double click on a row: a statement opens its dialog, an e-invoice or a receipt the
    // one-document window ("Predloži knjiženje"); a document written there leaves the list and the
    // next one is selected.
    // During a batch's review (`duringReview`) the run that holds the window busy waits for it.
    QCoro::Task<void> openDocument(int index, bool duringReview = false) override;
    QCoro::Task<void> undoLastPosting();
    // The chosen sources become exactly these, the choice is remembered and the lists reload.
    QCoro::Task<void> applySources(QStringList sources);
    void toggleMark(int index);
    // A click on a sortable header: a new key sorts descending for "date" and ascending for any
    // other, the same key again reverses the order; the selected row stays selected.
    void sortDocuments(const QString& key);
    const QString& sortKey() const { return m_sortKey; }
    bool sortDescending() const { return m_sortDescending; }
    // The header's check box: every shown row marked, some, or none (also for an empty list).
    Qt::CheckState allMarked() const;
    // Clears the marks when every shown row is marked, else marks them all.
    void toggleAll();

    // Deleting documents: the marked ones, or the given one when none is marked.
    QCoro::Task<void> deleteDocument(QVariantMap row) { return m_deletion->deleteDocuments(std::move(row)); }
    bool deletionOffered(const QVariantMap& selected) const { return m_deletion->offered(selected); }
    AutoPostingSchemasTab* schemasTab() const;
    ZuvTable* tableWidget() const { return m_table; }

    // Dragging rows onto an order list: the row under the pointer, or every marked row when it is
    // marked (in list order); none while busy or read-only. The drop posts through postDropped,
    // whose target the batch posting takes from dropTarget() while it runs.
    QStringList draggedKeys(const QVariantMap& row) const { return m_documentDrag->draggedKeys(row); }
    std::shared_ptr<ZuvPostingDrag> documentDrag(const QVariantMap& row) { return m_documentDrag->documentDrag(row); }
    void startDocumentDrag(const QVariantMap& row, QWidget* source) { m_documentDrag->start(row, source); }
    QCoro::Task<void> postDropped(QString destination, ZuvSelectedOrder order, QStringList keys)
    {
        return m_documentDrag->postDropped(std::move(destination), std::move(order), std::move(keys));
    }
    const std::optional<AutoPostingDropTarget>& dropTarget() const { return m_s.dropTarget; }
    // An RI-ZUZ export whose cash registers are not linked to warehouses yet.
    static bool fiscalSalesPending(const QVariantMap& row);

    // Files dropped on the document list (".xml" fiscal sales, ".pdf" statements); a second drop
    // while one import runs is ignored.
    QCoro::Task<void> importPaths(QStringList paths) { return m_import->importPaths(std::move(paths)); }
    // "Očitaj": the receipt reading dialog; a saved receipt adds FISK to the sources and reloads.
    QCoro::Task<void> readFiscalReceipt() { return m_import->readFiscalReceipt(); }
    bool canImport() const { return m_import->canImport(); }
    // "Uvezi izvode ili XML fiskalne prodaje": the files chosen go to the import.
    void chooseImportFiles() { m_import->chooseImportFiles(); }
    // An entry of "Podešavanja knjiženja": the setup dialog for one section ("SEF", "OUT", "FISK",
    // "BANK", "OTHER"); after a save the settings are read again. The operator's own order choices
    // of SEF and FISK go to the dialog, and a save of the firm's setup removes them.
    QCoro::Task<void> setup(QString section);
    // The per-operator order choice the setup dialog takes over: destination "F" or "R", kind
    // "method" or "date".
    QString orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const;
    bool isImporting() const { return m_import->isImporting(); }
    // "Ponovo očitaj izvod": the row's statement, or the marked statements, read again from their
    // stored PDF after the operator's "Očitaj"; the outcome is shown at the end.
    QCoro::Task<void> refreshBankPdf(QVariantMap row) { return m_rowMenu->refreshBankPdf(std::move(row)); }

    bool isSingleDocument() const { return m_s.single.has_value(); }
    const std::optional<AutoPostingSingleDocument>& singleDocument() const { return m_s.single; }
    // A new problem text after the opener's preview (empty: the actions unlock).
    void setLocalProblem(const QString& text);
    // The application the document goes to: the chosen one, else the document's schema's, else F.
    QString singleApplication() const override;
    void chooseApplication(const QString& application);
    // Closes the single-document dialog: true after the document was written, false for "Izlaz".
    void closeSingleDocument(bool posted) override;
    // "Predloži knjiženje": the document's proposal prepared and shown in place of the panel; a
    // goods proposal that needs no check of its items goes straight to the posting, with review.
    QCoro::Task<void> prepareProposal() override;
    // "Nazad na dokument" and Esc in the preview: the panel again (not while busy).
    void backToDocument() { m_preview->backToDocument(); }
    // "Dodaj konto … u kontni plan": the accounts read again and the document prepared anew.
    QCoro::Task<void> addMissingAccount() { return m_preview->addMissingAccount(); }
    bool isPreviewing() const { return m_s.previewing; }
    // The window's current help topic (raw id, title): schemas, goods or financial preview, the
    // single document, else the sources. F1 and the window's help button open it.
    std::pair<QString, QString> helpTopic() const;
    const QVariantMap& proposal() const { return m_s.proposal; }
    // Where the document was written from this window (vnal, nalog), once it was.
    const std::optional<QVariantMap>& postedOrder() const { return m_s.postedOrder; }
    AutoPostingExceptionsTab* exceptionsTab() const;
    // "Postavke knjiženja": from the selected document to its posting schema. The editor opens on
    // the one schema of its partner and type when it may be saved, on a new FIRM schema when there
    // is none; otherwise the schemas view shows, in the scope that holds them.
    QCoro::Task<void> openDocumentRules() override;
    // The last failure was a schema selection: none found (true) or several (false).
    const std::optional<bool>& schemaSelectionNoMatch() const { return m_s.schemaSelection; }
    // Single-document mode: the schemas view in place of the document, until "Nazad na dokument".
    bool isShowingSchemas() const { return m_s.showingSchemas; }
    void leaveSchemasView() override;

    static constexpr int kBatchLimit = 200;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // ---- what the window does for its parts ----
    QWidget* hostWidget() override { return this; }
    QVariantMap rulesRecord() const override;
    AutoPostingSchemasTab* buildSchemasTab(QWidget* parent) override;
    QWidget* addHelpButton() override;

    void addEmailButton();
    QWidget* buildPreview() override { return m_preview->build(); }
    void redrawPreview() override { m_preview->redraw(); }
    // The caller keeps the action alive until the run ends (it awaits it).
    QCoro::Task<void> run(Action action) override;
    // After a run started from here: the keyboard back on `origin`, else on the list.
    void giveFocusBack(bool startedHere, QWidget* origin);
    QCoro::Task<void> loadNow(bool sync) override;
    QCoro::Task<QVariantMap> sourceAnswer(QString source, bool sync, std::optional<qint64> offset = std::nullopt);
    QCoro::Task<QVariantMap> localInvoices(QString source, bool sync);
    QCoro::Task<void> refreshUndoAvailability() override;
    QCoro::Task<void> openStatementFromReview() override;
    QCoro::Task<void> undoNow();
    QCoro::Task<void> chooseSources();
    AutoPostingRepository api(const QString& source = {}) const override;
    void addDocuments(const QVariantMap& answer, const QString& source);
    void filterDocuments() override;
    QList<QVariantMap> batchRows() const override;
    void redraw() override;
    void refreshHelp() override;
    void buildTable();
    // The local partner list (empty when it cannot be read), and the addresses it gives the
    // e-invoice and receipt rows.
    QCoro::Task<QList<QVariantMap>> partnerRows() const;
    static void completeAddresses(QList<std::pair<QString, QVariantMap>>& answers, const QList<QVariantMap>& partners);
    // The row's own source, else the window's.
    QString rowSource(const QVariantMap& row) const override;

    AutoPostingState m_s;
    std::unique_ptr<AutoPostingBatch> m_batch;
    std::unique_ptr<AutoPostingSinglePanel> m_singlePanel;
    std::unique_ptr<AutoPostingSettingsTabs> m_tabPart;
    std::unique_ptr<AutoPostingDocumentDrag> m_documentDrag;
    std::unique_ptr<AutoPostingDeletion> m_deletion;
    std::unique_ptr<AutoPostingDocumentMenu> m_rowMenu;
    std::unique_ptr<AutoPostingProposalPreview> m_preview;
    std::unique_ptr<AutoPostingImport> m_import;
    QString m_lastAction = QStringLiteral("posting");
    bool m_undoApplied = false;
    ZuvRecord m_undoPreview; // the service's last undoable group, as the last availability check read it
    // The undo group of the document last posted in its own window from here, until the undo
    // availability has been asked about it.
    QString m_postedBatch;

    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QScrollArea* m_errorBox = nullptr; // scrolls the error line past its height
    QPushButton* m_refresh = nullptr;
    QPushButton* m_post = nullptr;
    QPushButton* m_sourceButton = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_report = nullptr; // "Izveštaj": the last batch's report
    QPushButton* m_importButton = nullptr; // none without "F" and "R"
    QPointer<QWidget> m_emailButton;      // the e-mail intake's, when the window was given it and it is on
    bool m_emailAsked = false;            // the window's services were asked for it (at the first showing)
    QHBoxLayout* m_tools = nullptr;       // the tool row
    QPushButton* m_setupMenu = nullptr;    // "Podešavanja knjiženja"
    QPushButton* m_more = nullptr;
    QWidget* m_readReceipt = nullptr; // none without "x" or in a read-only firm
    QTabWidget* m_tabs = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_errorRules = nullptr; // "Postavke knjiženja" under a schema-selection error
    bool m_listFocused = false; // the keyboard given to the list at the first showing
    // Beside the title: in single-document mode, and in list mode while a preview or the schemas show.
    ZuvHelpButton* m_helpButton = nullptr;
    // The document list's order and its header elements (the same ones at every rebuild).
    QString m_sortKey = QStringLiteral("date");
    bool m_sortDescending = true;
    struct ListHeaders;
    std::shared_ptr<ListHeaders> m_listHeaders;
};

} // namespace zuv
