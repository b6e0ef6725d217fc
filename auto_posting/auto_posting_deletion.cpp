// Deleting imported documents from the posting window: statements and fiscal sales through the
// posting service, in one deletion group the undo can return; received receipts through their own
// repository. Documents left alone are reported together.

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

QString numberOf(const QVariantMap& row)
{
    const QString document = row.value(QStringLiteral("document")).toString();
    return document.isEmpty() ? row.value(QStringLiteral("number")).toString() : document;
}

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

FiskReceipt receiptOf(const QVariantMap& row)
{
    QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    raw.insert(QStringLiteral("pfr"), row.value(QStringLiteral("id")));
    raw.insert(QStringLiteral("posting_links"), raw.value(QStringLiteral("posting_links")).toList());
    return FiskReceipt(QJsonObject::fromVariantMap(raw));
}

} // namespace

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

bool AutoPostingApp::deletionOffered(const QVariantMap& selected) const
{
    if (m_s.marks.isEmpty())
        return postingCanDeleteDocument(selected);
    for (const QVariantMap& row : m_s.shown) {
        if (m_s.marks.contains(rowKey(row)) && postingCanDeleteDocument(row))
            return true;
    }
    return false;
}

QCoro::Task<void> AutoPostingApp::deleteDocument(QVariantMap row)
{
    const QPointer<QObject> guard(this);
    QList<QVariantMap> documents;
    for (const QVariantMap& shown : std::as_const(m_s.shown)) {
        if (m_s.marks.contains(rowKey(shown)))
            documents.append(shown);
    }
    if (documents.isEmpty())
        documents.append(row);
    // Copies: the group is closed even when the window is gone by then.
    const AppSession session = m_s.session;
    const QString source = m_s.source;
    QString batch;
    const bool grouped = std::any_of(documents.begin(), documents.end(), [](const QVariantMap& d) {
        const QString s = d.value(QStringLiteral("source")).toString();
        return postingCanDeleteDocument(d) && (s == u"BANK" || s == u"RIZUZ");
    });
    if (grouped) {
        const AutoPostingRepository repo(session, source);
        const ZuvRecord begun = co_await repo.call(QStringLiteral("delete/begin"));
        batch = AutoPostingLocalEngine::s(apGet(begun, u"delete_batch"));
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
        try {
            co_await deleteOneDocument(document);
        } catch (const AppError& e) {
            leftOut.append(numberOf(document) + QStringLiteral(": ") + e.message());
        } catch (const std::exception& e) {
            leftOut.append(numberOf(document) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        if (!guard)
            break;
    }
    if (!batch.isEmpty()) {
        try {
            const AutoPostingRepository repo(session, source);
            const ZuvRecord arguments = finishArguments(batch);
            co_await repo.call(QStringLiteral("delete/finish"), arguments);
        } catch (...) {
            if (guard)
                m_deleteBatch.clear();
            throw;
        }
        if (!guard)
            co_return;
        m_deleteBatch.clear();
        co_await refreshUndoAvailability();
    }
    if (guard && !leftOut.isEmpty())
        autoPostingShowTexts(this, QStringLiteral("autoPostingSkipped"), QStringLiteral("Preskočeno: ") + QString::number(leftOut.size()),
                             leftOut.join(u'\n'));
}

QCoro::Task<void> AutoPostingApp::deleteOneDocument(QVariantMap row)
{
    if (m_s.busy || m_s.session.firmReadOnly || !postingCanDeleteDocument(row))
        throw AppError(QStringLiteral("Brisanje ovog dokumenta nije dozvoljeno."));
    const QPointer<QObject> guard(this);
    const AppSession session = m_s.session;
    const QString batch = m_deleteBatch;
    m_s.busy = true;
    redraw();
    QString notice;
    try {
        const QString source = row.value(QStringLiteral("source")).toString();
        const AutoPostingRepository repo(session, source);
        const ZuvRecord arguments = deletionArguments(row, batch);
        if (source == u"RIZUZ") {
            co_await repo.call(QStringLiteral("fiscal-sales/delete"), arguments);
        } else if (source == u"FISK") {
            const FiskRepository receipts(session);
            const FiskReceipt receipt = receiptOf(row);
            co_await receipts.deleteReceipt(receipt);
        } else {
            co_await repo.call(QStringLiteral("documents/delete"), arguments);
            try {
                BankStatementRepository(session).archiveDeletedCache(row.value(QStringLiteral("bank_account")).toString(),
                                                                     row.value(QStringLiteral("raw")).toMap().value(QStringLiteral("BRDOK")).toString());
            } catch (const AppError& e) {
                notice = QStringLiteral("Dokument je obrisan sa servera. Lokalni keš nije arhiviran: ") + e.message();
            }
        }
    } catch (...) {
        if (guard) {
            m_s.busy = false;
            redraw();
        }
        throw;
    }
    if (!guard)
        co_return;
    const QString key = rowKey(row);
    m_s.shown.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
    m_s.loaded.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
    m_s.marks.remove(key);
    m_s.selected = -1;
    m_s.error = notice;
    m_s.results.invalidate(QStringLiteral("Lista dokumenata je promenjena brisanjem."));
    m_s.busy = false;
    redraw();
}

} // namespace zuv
