// The balance of a goods document's partner on the ledger.

#include "appserver/goods/rob_operations_support.h"
#include "appserver/goods/rob_posting_tables.h"

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// ---- the balance of a document's partner on the ledger ----

// POST /fin/partner/stanje-dokumenta {source}: the partner of the goods document and, per account,
// what the officialized financial orders of the year hold for it; summed exactly, sent as decimal
// text with two decimals as every amount of the server.
Reply partnerBalance(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
    const QString partner = doc.sifpp.trimmed();
    if (partner.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument ") + documentWord(doc) + QStringLiteral(" nema poslovnog partnera."));
    ensureRobPostingTables(db);
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> sums;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE TRIM(subanal) = ? AND TRIM(status) <> ''"),
                                         {partner})) {
        auto& [dug, pot] = sums[r[0]];
        dug = dug + robDecimal(r[1]);
        pot = pot + robDecimal(r[2]);
    }
    const auto number = [](const ZuvNumber& n) { return QJsonValue(n.round(2).fixed(2)); };
    QJsonArray rows;
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        const auto& [dug, pot] = it.value();
        rows.append(QJsonObject{{"konto", it.key()},
                                {"naziv", db.scalar(QStringLiteral("SELECT naziv FROM s_kp WHERE TRIM(sifra) = ?"), {it.key()}).trimmed()},
                                {"duguje", number(dug)},
                                {"potrazuje", number(pot)},
                                {"saldo", number(dug - pot)}});
    }
    return Reply::ok({{"partner", partner},
                      {"naziv", db.scalar(QStringLiteral("SELECT naziv FROM s_pp WHERE TRIM(sifra) = ?"), {partner}).trimmed()},
                      {"pos_god", ctx.posGod},
                      {"rows", rows}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_partner_balance)
{
    routes.post(QStringLiteral("/fin/partner/stanje-dokumenta"), Access::Firm, partnerBalance);
}
