#pragma once

// The posting window's batch posting: every document prepared on the workstation, its target
// order resolved from the local headers, the group reviewed, the targets checked once more on the
// server, one write, then the result, the announcements and the undo group. The one document's
// proposal ("Predloži knjiženje") is prepared and written here too.

#include "auto_posting/auto_posting_host.h"

#include <QObject>

#include <memory>

class QDialog;

namespace zuv {

class AutoPostingBatch : public QObject
{
public:
    AutoPostingBatch(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingBatch() override;

    // One document's proposal the operator has already reviewed: written as it stands, with the
    // choices of its goods review; onCommitted gets every result of the write.
    struct Reviewed
    {
        QVariantMap proposal;
        QVariantMap choices;
        bool forceOrderReview = false;
        std::function<void(const QVariantMap&)> onCommitted;
    };

    // The run's action of "Proknjiži": the reviewed proposal, the dropped rows, else the marked
    // (or selected) ones.
    QCoro::Task<void> postNow();
    // The reviewed proposal written through the window's run, then a statement the review gave way to.
    QCoro::Task<void> postReviewed(Reviewed reviewed);
    // The goods preview's "Proknjiži": the result of the write, or nothing when it was not written.
    static QCoro::Task<std::optional<QVariantMap>> postFromStockPreview(QPointer<AutoPostingBatch> batch, QVariantMap proposal,
                                                                        QVariantMap choices);
    // "Predloži knjiženje": see AutoPostingApp::prepareProposal.
    QCoro::Task<void> prepareProposal();
    // See AutoPostingApp::setShowPostingResult.
    QCoro::Task<void> setShowPostingResult(bool value, QPointer<QDialog> dialog);
    // An RI-ZUZ export still waiting in the container, opened in the fiscal sales import.
    QCoro::Task<void> importStagedFiscalSales(QVariantMap row);
    // An RI-ZUZ export whose cash registers are not linked to warehouses yet.
    static bool fiscalSalesPending(const QVariantMap& row);

private:
    struct Run;

    void setProgress(const QString& text);
    // The documents a posting run takes: the reviewed one, the ones dropped on an order list, else
    // the marked (or selected) ones; none when there is nothing to take.
    QList<QVariantMap> postingGroup(const std::optional<Reviewed>& reviewed) const;
    // The steps of postNow, in order; each false: the run ends here.
    QCoro::Task<bool> readSetup(Run& run);
    QCoro::Task<bool> analyseGroup(Run& run);
    void addDocumentChoices(ZuvRecord& record, const QVariantMap& row) const;
    QCoro::Task<bool> analyseDocument(Run& run, QVariantMap row, QVariantMap& display);
    QCoro::Task<bool> resolveTargets(Run& run);
    QCoro::Task<bool> reviewGroup(Run& run);
    QCoro::Task<bool> confirmPartners(Run& run);
    QCoro::Task<bool> checkTargetsOnServer(Run& run);
    QCoro::Task<bool> writeGroup(Run& run);
    bool recordCommitted(Run& run, const ZuvRecord& answer, const ZuvList& results);
    QCoro::Task<void> finishRun(Run& run);

    QCoro::Task<void> postFiscalSales(QList<QVariantMap> group, std::optional<AutoPostingDropTarget> dropped);
    void recordFiscalSales(const QList<QVariantMap>& group, const QVariantMap& answer, bool targeted);
    // The target of every document from the local copy of the order headers.
    QCoro::Task<ZuvRecord> localTargets(ZuvRecord request) const;
    // The prerequisites of every document: missing partners and accounts added after confirmation,
    // a document's own problem kept in the state's row problems, then the statements' open items
    // answered. With a destination ("F", "R": the books the group was dropped on) a document bound
    // for the other books is left out. False: the operator stopped.
    QCoro::Task<bool> ensurePostingDictionaries(QList<QVariantMap> group, QString destination = {});
    QCoro::Task<bool> reviewBatch(QList<QVariantMap> rows, int ready, QString targetLabel);
    // A row of the review opened: a statement closes the review and opens in its own dialog, which
    // answers its questions; another document opens as from the list, and when it left the list or
    // the schemas changed meanwhile the review closes with "Dokument ili šema su promenjeni…".
    QCoro::Task<void> openBatchReviewDocument(QVariantMap row, QPointer<QDialog> review);
    QString rulesText() const;
    QCoro::Task<void> showBatchResult(QList<QVariantMap> rows, ZuvRecord settings);
    QCoro::Task<void> prepareNow(std::shared_ptr<std::optional<QVariantMap>> remembered);

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    QHash<QString, QString> m_partnerChoices; // partner choice key -> the partner chosen for the document
    std::optional<Reviewed> m_reviewed;        // taken by the posting run that starts next
    // The review closed because its document or the schemas changed under it.
    bool m_reviewStale = false;
};

} // namespace zuv
