#pragma once

// Checks and look-ups the finance endpoint files share: the operator's finance rights, the order
// kinds his privileges allow in finance, the stored form of an order number and the dates of the
// order window.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/ledger.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace zuv::appserver {

// Finance itself ("F"); the finance reports ("f") read order kinds and orders for their lookups.
inline void requireFinance(const RequestContext& ctx, bool reportsMayRead = false)
{
    if (ctx.access.apl.contains(u'F') || (reportsMayRead && ctx.access.apl.contains(u'f')))
        return;
    throw HttpError(403, QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
}

// The finance order kinds the operator may use, or nothing when he is not restricted.
inline std::optional<QStringList> finAllowedKinds(RequestContext& ctx)
{
    std::optional<QStringList> kinds = support::vnalPrivileges(ctx, QStringLiteral("fin"));
    // No kind ticked means every kind.
    if (kinds && kinds->isEmpty())
        return std::nullopt;
    return kinds;
}

inline void finRequireKind(RequestContext& ctx, const QString& vnal)
{
    if (vnal.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje vrsta naloga."));
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    if (allowed && !allowed->contains(vnal.trimmed()))
        throw HttpError(403, QStringLiteral("Nemate pravo na vrstu naloga ") + vnal.trimmed() + u'.');
}

// An order header's number: `nalog` padded to five is its one stored form; headers written before
// it had one carry the number in `brnal` only.
inline const QString& finHeaderNumber()
{
    static const QString expression = QStringLiteral("TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END)");
    return expression;
}

// A date as the window sends it (dd.mm.yyyy) or as it is stored (yyyy-MM-dd); invalid otherwise.
inline QDate finParseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid() && t.size() >= 10)
        d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return d;
}

// A date of the request's body, or 400 with the text as typed.
inline QDate finBodyDate(RequestContext& ctx, const char* key)
{
    const QString text = ctx.bodyString(QLatin1StringView(key));
    const QDate date = finParseDate(text);
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum: ") + text.trimmed());
    return date;
}

// The ledger keeps checked decimal texts; an empty one is nothing.
inline ZuvNumber finLedgerAmount(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? ZuvNumber::fromInt(0) : ZuvNumber::parse(t);
}

// The firm year's database with the ledger, the processing date of order headers and the
// archive of un-officialised orders in place.
inline sql::Database& financeDb(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    ensureLedgerTables(db);
    if (!db.columns(QStringLiteral("f_nalog")).contains(QStringLiteral("datobr"))) {
        // Two first requests of a firm may both find the column missing: the one that lost the
        // race finds it added.
        try {
            db.execute(QStringLiteral("ALTER TABLE f_nalog ADD COLUMN datobr TEXT NOT NULL DEFAULT ''"));
        } catch (const std::exception&) {
            if (!db.columns(QStringLiteral("f_nalog")).contains(QStringLiteral("datobr")))
                throw;
        }
    }
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_nalog_arhiva(id INTEGER PRIMARY KEY AUTOINCREMENT, vnal TEXT NOT NULL, "
                              "nalog TEXT NOT NULL, archived TEXT NOT NULL, oper_id TEXT NOT NULL, header TEXT NOT NULL, "
                              "lines TEXT NOT NULL)"));
    return db;
}

// An order header as stored; its date yyyy-MM-dd.
struct FinOrderHeader
{
    QString autoId;
    QString number;
    QString datum; // yyyy-MM-dd
    QString opis;
    QString status;
    QString datobr;
    // The header's change counter: every write of the row gives it a new value, so a header save
    // names the one it read and is refused once the row moved on.
    QString revision;
};

inline std::optional<FinOrderHeader> findFinOrderHeader(sql::Database& db, const QString& vnal, const QString& nalog)
{
    const auto rows = db.query(QStringLiteral("SELECT auto, %1, datum, opis, TRIM(status), datobr, COALESCE(_rev, 0) FROM f_nalog "
                                              "WHERE TRIM(vnal) = ? AND %1 = ? LIMIT 1")
                                   .arg(finHeaderNumber()),
                               {vnal, nalog});
    if (rows.isEmpty())
        return std::nullopt;
    const QStringList& r = rows[0];
    return FinOrderHeader{r[0], r[1], r[2], r[3].trimmed(), r[4], r[5], r[6]};
}

// The individual VAT records (PE) kept in SEF for the items that book them, one per record and item.
inline void ensureFinSefPeTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_sef_pe(evidence_id TEXT NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL, "
                              "rbr INTEGER NOT NULL, brdok TEXT NOT NULL DEFAULT '', evidence_json TEXT NOT NULL, "
                              "PRIMARY KEY(evidence_id, vnal, nalog, rbr))"));
}

// A removed row of a code-list table, for the workstations' delta.
inline void finLogDeletedRow(sql::Database& db, const QString& table, qint64 rev, const QJsonObject& key)
{
    db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
               {table, rev, QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact))});
}

// A JSON value of the window as text: numbers in their shortest exact form.
inline QString finValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    return {};
}

// The order a request names by `vnal` and `nalog`, of a kind the operator may use.
struct FinOrderRef
{
    QString vnal;
    QString nalog;
};

inline FinOrderRef finRequestedOrder(RequestContext& ctx, bool fromBody)
{
    FinOrderRef o;
    o.vnal = (fromBody ? ctx.bodyString(QStringLiteral("vnal")) : ctx.query(QStringLiteral("vnal"))).trimmed();
    o.nalog = (fromBody ? ctx.bodyString(QStringLiteral("nalog")) : ctx.query(QStringLiteral("nalog"))).trimmed();
    finRequireKind(ctx, o.vnal);
    return o;
}

inline FinOrderHeader finExistingHeader(sql::Database& db, const FinOrderRef& o)
{
    const std::optional<FinOrderHeader> h = findFinOrderHeader(db, o.vnal, o.nalog);
    if (!h)
        throw HttpError(404, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" ne postoji."));
    return *h;
}

// The order's header, refused when it is official; read in the writing transaction.
inline FinOrderHeader finWritableHeader(sql::Database& db, const FinOrderRef& o)
{
    const FinOrderHeader h = finExistingHeader(db, o);
    if (!h.status.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
    return h;
}

} // namespace zuv::appserver
