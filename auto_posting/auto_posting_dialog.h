#pragma once

// "eKnjiženje": the documents that arrive from outside (received and sent e-invoices, received
// fiscal receipts, bank statements, fiscal sales), listed per chosen source, marked and posted in
// batches; the last group can be undone. Every long action goes through one run wrapper, so a
// second click while one runs is dropped, and every wait ends by checking that the window is still
// open.

#include "app/session/app_session.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_result_actions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace zuv {

class AutoPostingRepository;
class ZuvTable;

class AutoPostingApp : public QWidget
{
    Q_OBJECT
public:
    explicit AutoPostingApp(AppSession session, QWidget* parent = nullptr);
    ~AutoPostingApp() override;

    // Source codes in the fixed order: SEF, OUT by "e", FISK by "x", BANK by "F", RIZUZ by "R".
    static QStringList availableSources(const QString& letters);
    // The first available of SEF, FISK, BANK, RIZUZ; RIZUZ when none is.
    static QString primarySource(const QString& letters);
    static QString sourceLabel(const QString& code);
    // A document row as the table shows it, built from one entry of a source's list.
    static QVariantMap documentRow(const QVariantMap& item, const QString& source);
    static QString rowKey(const QVariantMap& row);

    // The window's state, read by its screen and its tests.
    const QString& source() const { return m_source; }
    const QStringList& sources() const { return m_sources; }
    const QList<QVariantMap>& shownRows() const { return m_shown; }
    int selectedIndex() const { return m_selected; }
    const QSet<QString>& marks() const { return m_marks; }
    bool isBusy() const { return m_busy; }
    bool hasMore() const { return !m_nextOffsets.isEmpty(); }
    const QString& errorText() const { return m_error; }
    const QString& progressText() const { return m_progress; }
    const AutoPostingResultActions& resultActions() const { return m_results; }
    QString titleText() const;
    // The rows of the last batch written from this window, as the result dialog and report show them.
    const QList<QVariantMap>& lastReportRows() const { return m_lastReport; }
    // How many loads have finished (a reload is seen by its count changing).
    int loadCount() const { return m_loads; }

    // The actions of the screen; each runs through the run wrapper.
    QCoro::Task<void> load(bool sync = false);
    QCoro::Task<void> moreDocuments();
    QCoro::Task<void> postDocuments();
    QCoro::Task<void> undoLastPosting();
    // The chosen sources become exactly these, the choice is remembered and the lists reload.
    QCoro::Task<void> applySources(QStringList sources);
    void toggleMark(int index);

    static constexpr int kBatchLimit = 200;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Action = std::function<QCoro::Task<void>()>;
    // The caller keeps the action alive until the run ends (it awaits it).
    QCoro::Task<void> run(const Action& action);
    QCoro::Task<void> loadNow(bool sync);
    QCoro::Task<QVariantMap> sourceAnswer(QString source, bool sync, std::optional<qint64> offset = std::nullopt);
    QCoro::Task<QVariantMap> localInvoices(QString source, bool sync);
    QCoro::Task<void> refreshUndoAvailability();
    QCoro::Task<void> postNow();
    // The target of every document from the local copy of the order headers.
    QCoro::Task<ZuvRecord> localTargets(ZuvRecord request) const;
    // The prerequisites of every document: missing partners and accounts added after confirmation,
    // a document's own problem kept in m_rowProblems. False: the operator stopped.
    QCoro::Task<bool> ensurePostingDictionaries(QList<QVariantMap> group);
    QCoro::Task<bool> reviewBatch(QList<QVariantMap> rows, int ready, QString targetLabel);
    QCoro::Task<void> showBatchResult(QList<QVariantMap> rows, ZuvRecord settings);
    void setProgress(const QString& text);
    QCoro::Task<void> undoNow();
    QCoro::Task<void> chooseSources();
    AutoPostingRepository api(const QString& source = {}) const;
    void addDocuments(const QVariantMap& answer, const QString& source);
    void filterDocuments();
    QList<QVariantMap> batchRows() const;
    void redraw();
    void buildTable();

    AppSession m_session;
    QString m_source;
    QStringList m_sources;
    QList<QVariantMap> m_loaded;
    QList<QVariantMap> m_shown;
    QList<std::pair<QString, qint64>> m_nextOffsets;
    QSet<QString> m_marks;
    int m_selected = -1;
    bool m_busy = false;
    bool m_reloadPending = false;
    QString m_error;
    QString m_progress;
    AutoPostingResultActions m_results;
    QList<QVariantMap> m_lastReport;
    QHash<QString, QString> m_rowProblems; // row key -> what the pre-posting checks found
    QString m_lastAction = QStringLiteral("posting");
    int m_loads = 0;
    bool m_undoApplied = false;

    QLabel* m_title = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_post = nullptr;
    QPushButton* m_sourceButton = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_more = nullptr;
    QTabWidget* m_tabs = nullptr;
    ZuvTable* m_table = nullptr;
};

} // namespace zuv
