// Deleting imported documents from the posting window: statements and fiscal sales through the
// posting service, in one deletion group the undo can return; received receipts through their own
// repository. Documents left alone are reported together.

#include "auto_posting/auto_posting_deletion.h"

#include "auto_posting/auto_posting_dialog.h"

#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "bank/bank_statement_repository.h"
#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts/fisk_repository.h"
#include "platform/app_error.h"

#include <QJsonObject>
#include <QPointer>

namespace zuv {

namespace {

// The shown "document" text names the row; where it is empty the plain "number" does, so that a
// line of the skipped report still says which document it means.
QString numberOf(const QVariantMap& row)
{
    const QString document = row.value(QStringLiteral("document")).toString();
    return document.isEmpty() ? row.value(QStringLiteral("number")).toString() : document;
}

// A fiscal sale is named by its "id" alone. A statement goes as "invoice_id" together with its
// bank account and its BRDOK number from the register row. Both carry "confirmed".
ZuvRecord deletionArguments(const QVariantMap& row, const QString& batch)
{
    QVariantMap arguments;
    const QString source = row.value(QStringLiteral("source")).toString();
    if (source == u"RIZUZ") {
        arguments.insert(QStringLiteral("id"), row.value(QStringLiteral("id")));
    } else {
        arguments.insert(QStringLiteral("invoice_id"), row.value(QStringLiteral("id")));
        arguments.insert(QStringLiteral("bank_account"), row.value(QStringLiteral("bank_account")));
        arguments.insert(QStringLiteral("document_number"), row.value(QStringLiteral("raw")).toMap().value(QStringLiteral("BRDOK")));
    }
    arguments.insert(QStringLiteral("confirmed"), true);
    // Without an open group the key is left out of the request instead of being sent empty.
    if (!batch.isEmpty())
        arguments.insert(QStringLiteral("delete_batch"), batch);
    return autoPostingRecord(arguments);
}

ZuvRecord finishArguments(const QString& batch)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("delete_batch"), batch);
    return autoPostingRecord(arguments);
}

// Builds the receipt from its register row. The row's id is written over whatever "pfr" the raw
// map held, and a missing "posting_links" becomes an empty list, so the JSON has both fields.
FiskReceipt receiptOf(const QVariantMap& row)
{
    QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    raw.insert(QStringLiteral("pfr"), row.value(QStringLiteral("id")));
    raw.insert(QStringLiteral("posting_links"), raw.value(QStringLiteral("posting_links")).toList());
    return FiskReceipt(QJsonObject::fromVariantMap(raw));
}

} // namespace

// Statements and fiscal sales qualify by source alone. A received receipt qualifies while it is
// neither flagged "posted" nor linked to a posting; a missing flag or link list counts as not
// posted. Other sources, such as SEF and OUT, are refused.
bool postingCanDeleteDocument(const QVariantMap& row)
{
    const QString source = row.value(QStringLiteral("source")).toString();
    if (source == u"BANK" || source == u"RIZUZ")
        return true;
    if (source != u"FISK")
        return false;
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    return !raw.value(QStringLiteral("posted")).toBool() && raw.value(QStringLiteral("posting_links")).toList().isEmpty();
}

AutoPostingDeletion::AutoPostingDeletion(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingDeletion::~AutoPostingDeletion() = default;

bool AutoPostingDeletion::offered(const QVariantMap& selected) const
{
    if (m_s.marks.isEmpty())
        return postingCanDeleteDocument(selected);
    // Once something is marked, the selected row no longer counts. One deletable row among three
    // marked ones is enough for the offer; deleteDocuments reports the other two.
    for (const QVariantMap& row : m_s.shown) {
        if (m_s.marks.contains(AutoPostingApp::rowKey(row)) && postingCanDeleteDocument(row))
            return true;
    }
    return false;
}

// Deletes the documents one after another and collects a line for each one left out. The order is
// fixed: open the group, delete, close the group, read the undo again, then show the report.
QCoro::Task<void> AutoPostingDeletion::deleteDocuments(QVariantMap row)
{
    const QPointer<QObject> guard(this);
    // The marked documents in the order they were marked.
    QHash<QString, QVariantMap> byKey;
    // The marks hold keys only, so the rows are looked up by key. A marked key that has no shown
    // row is passed over.
    for (const QVariantMap& shown : std::as_const(m_s.shown))
        byKey.insert(AutoPostingApp::rowKey(shown), shown);
    QList<QVariantMap> documents;
    for (const QString& key : m_s.marks.inOrder()) {
        if (const auto found = byKey.constFind(key); found != byKey.constEnd())
            documents.append(*found);
    }
    if (documents.isEmpty())
        documents.append(row);
    // Copies: the group is closed even when the window is gone by then.
    const AppSession session = m_s.session;
    const QString source = m_s.source;
    QString batch;
    // A run of receipts alone opens no group: with two FISK rows neither delete/begin nor
    // delete/finish is called and batch stays empty.
    const bool grouped = std::any_of(documents.begin(), documents.end(), [](const QVariantMap& d) {
        const QString s = d.value(QStringLiteral("source")).toString();
        return postingCanDeleteDocument(d) && (s == u"BANK" || s == u"RIZUZ");
    });
    if (grouped) {
        const AutoPostingRepository repo(session, source);
        const QString begin = QStringLiteral("delete/begin");
        QCoro::Task<ZuvRecord> beginning = repo.call(begin);
        // A failure here leaves the function before anything has been deleted.
        const ZuvRecord begun = co_await beginning;
        batch = AutoPostingLocalEngine::s(apGet(begun, u"delete_batch"));
        // deleteOne reads the group id from this member, so it has to be set before the loop
        // starts.
        if (guard)
            m_deleteBatch = batch;
    }
    QStringList leftOut;
    for (const QVariantMap& document : std::as_const(documents)) {
        if (!guard)
            break;
        if (!postingCanDeleteDocument(document)) {
            leftOut.append(numberOf(document) + QStringLiteral(": brisanje nije dozvoljeno."));
            continue;
        }
        // One failure does not stop the run: if the second of three documents is refused, the
        // third is still tried and the report has one line.
        try {
            QCoro::Task<void> deleting = deleteOne(document);
            co_await deleting;
        } catch (const AppError& e) {
            leftOut.append(numberOf(document) + QStringLiteral(": ") + e.message());
        } catch (const std::exception& e) {
            leftOut.append(numberOf(document) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        if (!guard)
            break;
    }
    // Reached also when the loop broke off because the window was closed, so this block uses the
    // copied session and source and touches members only behind the guard.
    if (!batch.isEmpty()) {
        try {
            const AutoPostingRepository repo(session, source);
            const ZuvRecord arguments = finishArguments(batch);
            const QString finish = QStringLiteral("delete/finish");
            QCoro::Task<ZuvRecord> finishing = repo.call(finish, arguments);
            co_await finishing;
        } catch (...) {
            // The id is dropped on failure too, so that a later run does not send its deletions
            // under this group.
            if (guard)
                m_deleteBatch.clear();
            throw;
        }
        if (!guard)
            co_return;
        // The group is closed before the undo preview is read, so that the preview is asked about
        // the finished group.
        m_deleteBatch.clear();
        QCoro::Task<void> refreshing = m_host.refreshUndoAvailability();
        co_await refreshing;
    }
    if (guard && !leftOut.isEmpty())
        autoPostingShowTexts(m_host.hostWidget(), QStringLiteral("autoPostingSkipped"), QStringLiteral("Preskočeno: ") + QString::number(leftOut.size()),
                             leftOut.join(u'\n'));
}

// Deletes one document on the server, then takes it out of the window's state. A refusal is
// thrown, not returned, because deleteDocuments turns exceptions into report lines.
QCoro::Task<void> AutoPostingDeletion::deleteOne(QVariantMap row)
{
    // Checked again here because the state can have changed while an earlier document of the run
    // was awaited.
    if (m_s.busy || m_s.session.firmReadOnly || !postingCanDeleteDocument(row))
        throw AppError(QStringLiteral("Brisanje ovog dokumenta nije dozvoljeno."));
    const QPointer<QObject> guard(this);
    const AppSession session = m_s.session;
    const QString batch = m_deleteBatch;
    m_s.busy = true;
    m_host.redraw();
    QString notice;
    try {
        const QString source = row.value(QStringLiteral("source")).toString();
        const AutoPostingRepository repo(session, source);
        const ZuvRecord arguments = deletionArguments(row, batch);
        if (source == u"RIZUZ") {
            const QString deletion = QStringLiteral("fiscal-sales/delete");
            QCoro::Task<ZuvRecord> deleting = repo.call(deletion, arguments);
            co_await deleting;
        } else if (source == u"FISK") {
            const FiskRepository receipts(session);
            const FiskReceipt receipt = receiptOf(row);
            co_await receipts.deleteReceipt(receipt);
        } else {
            const QString deletion = QStringLiteral("documents/delete");
            QCoro::Task<ZuvRecord> deleting = repo.call(deletion, arguments);
            co_await deleting;
            // The server has already deleted the statement at this point. A failing local archive
            // therefore becomes a notice; thrown on, it would keep the row in the list and report
            // the document as left out.
            try {
                BankStatementRepository(session).archiveDeletedCache(row.value(QStringLiteral("bank_account")).toString(),
                                                                     row.value(QStringLiteral("raw")).toMap().value(QStringLiteral("BRDOK")).toString());
            } catch (const AppError& e) {
                notice = QStringLiteral("Dokument je obrisan sa servera. Lokalni keš nije arhiviran: ") + e.message();
            }
        }
    } catch (...) {
        // The window must be released before the error goes on: the next document of the run would
        // otherwise be refused as busy.
        if (guard) {
            m_s.busy = false;
            m_host.redraw();
        }
        throw;
    }
    if (!guard)
        co_return;
    const QString key = AutoPostingApp::rowKey(row);
    // Removed from both lists, because filterDocuments rebuilds shown from loaded and would bring
    // the row back.
    m_s.shown.removeIf([&](const QVariantMap& r) { return AutoPostingApp::rowKey(r) == key; });
    m_s.loaded.removeIf([&](const QVariantMap& r) { return AutoPostingApp::rowKey(r) == key; });
    m_s.marks.remove(key);
    // What was answered, found or prepared for the document goes with it: an undo brings the
    // document back as it was first listed.
    m_s.bankChoices.remove(key);
    m_s.rowProblems.remove(key);
    m_s.rowSchemaSelections.remove(key);
    // The selection is an index, and the indexes behind the removed row have moved, so it is
    // cleared along with the proposal prepared for it.
    m_s.proposal.clear();
    m_s.selected = -1;
    // Shows the cache notice, or clears an earlier error when there is none.
    m_s.error = notice;
    m_s.results.invalidate(QStringLiteral("Lista dokumenata je promenjena brisanjem."));
    m_s.busy = false;
    m_host.redraw();
}

} // namespace zuv
