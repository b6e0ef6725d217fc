// Unposting an officialized goods order together with the financial order it was posted into.

#include "appserver/goods/rob_operations_support.h"
#include "appserver/goods/rob_posting_tables.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// ---- unposting an officialized order, with the financial order it was posted into ----

// The documents that may not go back with the order: those already sent on as a fiscal receipt
// or an e-invoice.
QString unpostBlocker(sql::Database& db, const QString& vnal, const QString& nalog)
{
    const auto rows = db.query(QStringLiteral("SELECT vrsta, sifoj, broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ? AND "
                                              "(TRIM(fiscal_number) <> '' OR sef_linked <> 0) ORDER BY vrsta, sifoj, broj LIMIT 1"),
                               {vnal, nalog});
    if (rows.isEmpty())
        return {};
    return QStringLiteral("Dokument ") + rows[0][0] + u' ' + rows[0][1].trimmed() + u'/' + rows[0][2].trimmed()
           + QStringLiteral(" je fiskalizovan ili povezan sa eFakturom; dokumenta ostaju ozvaničena.");
}

// Why the financial order the goods order was posted into cannot go back with it, or nothing.
// Only the posting's own lines go, so the order must hold no others: lines entered or booked there
// since would be left behind in an order that no longer balances. An order closed before postings
// were kept with it cannot tell its lines from others of its documents' keys: those are left to
// the finance books rather than guessed.
QString financialOrderRefusal(sql::Database& db, const QString& posting, const QString& vnal, const QString& nalog, const QString& finVnal)
{
    const QString name = finVnal + u'/' + nalog;
    if (posting.isEmpty()) {
        const bool guessed = !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(nalog) = ? AND vd_rob IN "
                                                       "(SELECT vrsta || sifoj || broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ?) LIMIT 1"),
                                        {nalog, vnal, nalog})
                                 .isNull();
        if (guessed)
            return QStringLiteral("Nalog ") + vnal + u'/' + nalog
                   + QStringLiteral(" je proknjižen pre nego što su knjiženja pamćena uz nalog, pa se ne zna koji su stavovi "
                                    "finansijskog naloga njegovi. Obrišite ih u Finansijskom knjigovodstvu, pa ponovite razvaničenje.");
        return {};
    }
    // Lines no goods posting wrote are the ones entered or booked there since.
    const bool changed = !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND priprema NOT IN "
                                                   "(SELECT priprema FROM rob_nalog_stat WHERE TRIM(priprema) <> '') LIMIT 1"),
                                    {finVnal, nalog})
                             .isNull();
    if (changed)
        return QStringLiteral("Finansijski nalog ") + name
               + QStringLiteral(" je menjan posle knjiženja robnog naloga; uskladite ga u Finansijskom knjigovodstvu, pa ponovite "
                                "razvaničenje.");
    return {};
}

// POST /rob/nalozi/razvanicenje {vnal, nalog, preview | documents, expected_fin_vnal}: the preview
// says whether the documents may go back too and which financial kind the order was posted into;
// the apply opens the order (and, when asked, its documents) and deletes its financial order in
// one transaction, refused when the financial kind is no longer the one the preview named.
Reply unpostOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const auto [vnal, nalog] = requestedOrder(ctx, true);
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    const QString status = orderStatus(db, vnal, nalog);
    if (status != u"*" && status != u"û")
        throw HttpError(409, QStringLiteral("Nalog nije ozvaničen."));
    ensureRobPostingTables(db);
    // The lines go back by the posting that wrote them, whatever kind they were booked into and
    // whatever other goods kind shares that kind.
    const QString posting =
        db.scalar(QStringLiteral("SELECT priprema FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).trimmed();
    QString finVnal = posting.isEmpty()
        ? QString()
        : db.scalar(QStringLiteral("SELECT TRIM(vnal) FROM fin_glk WHERE priprema = ? AND TRIM(nalog) = ? LIMIT 1"), {posting, nalog});
    if (finVnal.isEmpty())
        finVnal = db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal}).trimmed();
    if (const QString refusal = financialOrderRefusal(db, posting, vnal, nalog, finVnal); !refusal.isEmpty())
        throw HttpError(409, refusal);
    const QString blocker = unpostBlocker(db, vnal, nalog);
    if (ctx.bodyBool(QStringLiteral("preview"))) {
        QJsonObject reply{{"can_documents", blocker.isEmpty()}, {"document_reason", blocker}};
        reply.insert(QStringLiteral("fin_vnal"), finVnal.isEmpty() ? QJsonValue() : QJsonValue(finVnal));
        return Reply::ok(reply);
    }
    if (ctx.body().contains(QStringLiteral("expected_fin_vnal"))
        && ctx.body().value(QStringLiteral("expected_fin_vnal")).toVariant().toString().trimmed() != finVnal)
        throw HttpError(409, QStringLiteral("Veza naloga sa finansijskim knjigovodstvom je promenjena posle pregleda. Pokrenite ponovo."));
    const bool documents = ctx.bodyBool(QStringLiteral("documents"));
    if (documents && !blocker.isEmpty())
        throw HttpError(409, blocker);
    // Through the one ledger; the financial order goes with its lines unless another posting's
    // lines are still in it.
    const QList<QStringList> financialOrders =
        posting.isEmpty() ? QList<QStringList>()
                          : db.query(QStringLiteral("SELECT DISTINCT TRIM(vnal) FROM fin_glk WHERE priprema = ? AND TRIM(nalog) = ?"),
                                     {posting, nalog});
    const int deleted = posting.isEmpty() ? 0 : deleteLedgerPosting(db, posting, QString(), nalog);
    if (!financialOrders.isEmpty()) {
        const qint64 rev = ServerState::nextRevision(db);
        for (const QStringList& order : financialOrders)
            deleteEmptyLedgerOrder(db, order[0], nalog, rev);
    }
    db.execute(QStringLiteral("UPDATE rob_nalog_stat SET status = '', priprema = '' WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    if (documents)
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '', revision = revision + 1 WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    tx.commit();
    return Reply::ok({{"ok", true}, {"financial_deleted", deleted > 0}, {"fin_vnal", finVnal}, {"documents", documents}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_unposting)
{
    routes.post(QStringLiteral("/rob/nalozi/razvanicenje"), Access::Firm, unpostOrder);
}
