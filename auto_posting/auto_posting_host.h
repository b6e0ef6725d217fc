#pragma once

// What the parts of the posting window (its batch posting, its single document, its tabs …) share:
// the documents and flags the window shows, and what the window does for them.

#include "app/session/app_session.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_result_actions.h"
#include "ui/desktop/zuv_posting_refresh.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace zuv {

class AutoPostingRepository;
class AutoPostingSchemasTab;

// Where documents dropped on an order list go: that window's application ("F" or "R"), its
// selected order and the dragged rows' keys.
struct AutoPostingDropTarget
{
    QString destination;
    ZuvSelectedOrder order;
    QStringList keys;
};

// The one document of the single-document mode and what its opener gives with it.
struct AutoPostingSingleDocument
{
    QString source;
    QVariantMap document;
    // Placed at the right end of the panel's actions (the opener's preview button).
    QPointer<QWidget> header;
    // Why the document cannot be posted yet (empty: it can).
    QString localProblem;
    // The SEF environment ("D" or "M") of an invoice whose row names none.
    std::function<QCoro::Task<QString>()> environment;
    // Told the undo group the document's posting wrote, so that the window it was opened from
    // can offer the undo of that posting.
    std::function<void(const QString& batchId)> recorded;
};

// The keys of the marked rows, in the order they were marked: the deletion goes through them,
// and reports what it left, in that order.
class AutoPostingMarks
{
public:
    AutoPostingMarks() = default;
    AutoPostingMarks(std::initializer_list<QString> keys)
    {
        for (const QString& key : keys)
            insert(key);
    }
    bool contains(const QString& key) const { return m_keys.contains(key); }
    void insert(const QString& key)
    {
        if (!m_keys.contains(key)) {
            m_keys.insert(key);
            m_order.append(key);
        }
    }
    bool remove(const QString& key)
    {
        if (!m_keys.remove(key))
            return false;
        m_order.removeOne(key);
        return true;
    }
    // Keeps only the keys that are also in `keys`, in their marking order.
    void intersect(const QSet<QString>& keys)
    {
        m_keys.intersect(keys);
        m_order.removeIf([&keys](const QString& key) { return !keys.contains(key); });
    }
    void clear()
    {
        m_keys.clear();
        m_order.clear();
    }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QSet<QString>& keys() const { return m_keys; }
    const QStringList& inOrder() const { return m_order; }

private:
    QSet<QString> m_keys;
    QStringList m_order;
};

// The window's documents and flags. Everything runs on the UI thread.
struct AutoPostingState
{
    explicit AutoPostingState(AppSession s)
        : session(std::move(s))
    {
    }

    AppSession session;
    QString source;
    QStringList sources;
    QList<QVariantMap> loaded;
    QList<QVariantMap> shown;
    QList<std::pair<QString, qint64>> nextOffsets;
    AutoPostingMarks marks;
    QHash<QString, ZuvValue> bankChoices; // row key -> the statement dialog's answers
    int selected = -1;
    bool busy = false;
    // The lists are read again once the run that holds the window ends.
    bool reloadPending = false;
    QString error;
    QString progress;
    AutoPostingResultActions results;
    QList<QVariantMap> lastReport;
    QHash<QString, QString> rowProblems; // row key -> what the pre-posting checks found
    QHash<QString, bool> rowSchemaSelections; // row key -> no schema (true) or several, of those problems
    std::optional<AutoPostingDropTarget> dropTarget;
    QSet<QString> dragging; // keys of the rows on their way to an order, shown faded meanwhile
    std::optional<AutoPostingSingleDocument> single;
    // A statement opened from the review, shown once the batch run has ended.
    QString reviewStatement;
    // The last failure was a schema selection: none found (true) or several (false).
    std::optional<bool> schemaSelection;
    // Single-document mode: the schemas view in place of the document.
    bool showingSchemas = false;
    QVariantMap singleRules;
    // Single-document mode: the settings record, whose outgoing setup stands in for a sent
    // invoice's missing schema.
    QVariantMap singleSettings;
    // The proposal preview: the prepared proposal, what it was prepared with, and the written order.
    QVariantMap proposal;
    QVariantMap preparation;
    std::optional<QVariantMap> postedOrder;
    bool previewing = false;
    // How many loads have finished (a reload is seen by its count changing).
    int loads = 0;
};

// The posting window as its parts see it; the window goes together with its parts.
class AutoPostingHost
{
public:
    using Action = std::function<QCoro::Task<void>()>;

    virtual ~AutoPostingHost() = default;
    // The widget the parts' dialogs open over.
    virtual QWidget* hostWidget() = 0;
    // The window drawn again from the state.
    virtual void redraw() = 0;
    // Runs `action` as the window's one run; a second one while it runs is dropped. The run holds
    // its own copy of the action until it ends.
    virtual QCoro::Task<void> run(Action action) = 0;
    // The gateway of a source (empty: the window's).
    virtual AutoPostingRepository api(const QString& source = {}) const = 0;
    // A load through the window's run, and the load itself (inside a run).
    virtual QCoro::Task<void> load(bool sync = false) = 0;
    virtual QCoro::Task<void> loadNow(bool sync) = 0;
    virtual QCoro::Task<void> refreshUndoAvailability() = 0;
    virtual QCoro::Task<void> openDocument(int index, bool duringReview = false) = 0;
    // A statement the review gave way to, opened in its own dialog.
    virtual QCoro::Task<void> openStatementFromReview() = 0;
    // The loaded rows filtered again into the shown ones (the exceptions, the sources).
    virtual void filterDocuments() = 0;
    // The marked rows in list order, else the selected one.
    virtual QList<QVariantMap> batchRows() const = 0;
    // The row's own source, else the window's.
    virtual QString rowSource(const QVariantMap& row) const = 0;
    virtual QString singleApplication() const = 0;
    virtual void closeSingleDocument(bool posted) = 0;
    // The posting schemas as the schemas tab holds them (empty without the tab).
    virtual QVariantMap rulesRecord() const = 0;
    // The schemas tab, made on `parent` (the single document's schemas view).
    virtual AutoPostingSchemasTab* buildSchemasTab(QWidget* parent) = 0;
    // The window's help button, made at the place the caller lays it out.
    virtual QWidget* addHelpButton() = 0;
    // The proposal preview, hidden until a proposal is prepared, and its redrawing.
    virtual QWidget* buildPreview() = 0;
    virtual void redrawPreview() = 0;
    // The help topic and button brought in line with what shows.
    virtual void refreshHelp() = 0;
    // The window's actions, as its buttons start them.
    virtual QCoro::Task<void> postDocuments() = 0;
    virtual QCoro::Task<void> prepareProposal() = 0;
    virtual QCoro::Task<void> openDocumentRules() = 0;
    virtual void leaveSchemasView() = 0;
};

} // namespace zuv
