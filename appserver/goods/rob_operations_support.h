#pragma once

// What the goods operations that change many rows at once share: their two phases
// (appserver/http/two_phase.h) after the goods rights, the documents and orders the operations
// name, and the places their amounts keep.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "appserver/http/two_phase.h"
#include "legacy/interpreter/zuv_number.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <optional>

namespace zuv::appserver::rob_ops {

using two_phase::Plan;

// Both phases of one goods operation: the planner checks the request and describes the change.
inline Reply twoPhase(RequestContext& ctx, const std::function<Plan(sql::Database&)>& planner)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    return two_phase::run(ctx, goodsDb(ctx), planner);
}

// ---- the rows the operations read ----

struct Doc
{
    QString vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok;
    int items = 0;
};

inline QString upperKey(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)).toVariant().toString();
}

// The document a request names by {VRSTA, SIFOJ, BROJ}: the warehouse and number as stored
// (codes may carry leading blanks on either side).
inline Doc findDocument(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
{
    const QString vrsta = upperKey(ref, "VRSTA").trimmed().toUpper();
    const QString typedSifoj = upperKey(ref, "SIFOJ");
    const QString broj = upperKey(ref, "BROJ");
    if (vrsta.isEmpty() || typedSifoj.trimmed().isEmpty() || broj.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Navedite magacin, vrstu i broj dokumenta."));
    const QString sifoj = storedWarehouse(db, typedSifoj).value_or(typedSifoj);
    const QString cols = QStringLiteral("SELECT vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok, "
                                        "(SELECT COUNT(*) FROM rob_stavke s WHERE s.vrsta = d.vrsta AND s.sifoj = d.sifoj "
                                        "AND s.broj = d.broj) FROM rob_dokumenti d WHERE vrsta = ? AND sifoj = ? AND ");
    auto rows = db.query(cols + QStringLiteral("broj = ?"), {vrsta, sifoj, broj});
    if (rows.isEmpty())
        rows = db.query(cols + QStringLiteral("TRIM(broj) = ?"), {vrsta, sifoj, broj.trimmed()});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj.trimmed() + u'/' + broj.trimmed()
                                 + QStringLiteral(" ne postoji."));
    const QStringList& r = rows[0];
    Doc d{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10].toInt()};
    requireKind(ctx, d.vnal);
    requireWarehouse(ctx, db, d.sifoj);
    return d;
}

inline QStringList docState(const Doc& d)
{
    return {d.vrsta, d.sifoj, d.broj, d.vnal, d.nalog, d.status, d.revision, QString::number(d.items)};
}

inline QString orderStatus(sql::Database& db, const QString& vnal, const QString& nalog)
{
    return db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
}

struct Order
{
    QString vnal, nalog, autoId, datum, status;
};

// An order named by {VNAL, NALOG}; it must exist and the operator may use its kind.
inline Order findOrder(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
{
    const QString vnal = upperKey(ref, "VNAL").trimmed();
    const QString nalog = upperKey(ref, "NALOG").trimmed();
    requireKind(ctx, vnal);
    if (nalog.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje broj naloga."));
    const auto rows = db.query(QStringLiteral("SELECT auto, datum FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    return {vnal, nalog, rows[0][0], rows[0][1], orderStatus(db, vnal, nalog)};
}

inline void requireUnofficial(const Order& o)
{
    if (!o.status.trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" je ozvaničen i ne može se menjati."));
}

inline QStringList orderState(const Order& o)
{
    return {o.vnal, o.nalog, o.autoId, o.datum, o.status};
}

inline QString documentWord(const Doc& d)
{
    return d.vrsta + u' ' + d.sifoj.trimmed() + u'/' + d.broj.trimmed();
}

inline QJsonObject documentKey(const QString& vrsta, const QString& sifoj, const QString& broj)
{
    return {{"VRSTA", vrsta}, {"SIFOJ", sifoj}, {"BROJ", broj}};
}

constexpr int kQuantityPlaces = 3;
constexpr int kPricePlaces = 2;
constexpr int kDiscountPlaces = 4;

} // namespace zuv::appserver::rob_ops
