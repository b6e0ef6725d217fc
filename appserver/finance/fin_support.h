#pragma once

// Checks and look-ups the finance endpoint files share: the operator's finance rights, the order
// kinds his privileges allow in finance, the stored form of an order number and the dates of the
// order window.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>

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

// The firm year's database with the ledger, the processing date of order headers and the
// archive of un-officialised orders in place.
inline sql::Database& financeDb(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    ensureLedgerTables(db);
    if (!db.columns(QStringLiteral("f_nalog")).contains(QStringLiteral("datobr")))
        db.execute(QStringLiteral("ALTER TABLE f_nalog ADD COLUMN datobr TEXT NOT NULL DEFAULT ''"));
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
};

inline std::optional<FinOrderHeader> findFinOrderHeader(sql::Database& db, const QString& vnal, const QString& nalog)
{
    const auto rows = db.query(QStringLiteral("SELECT auto, %1, datum, opis, TRIM(status), datobr FROM f_nalog "
                                              "WHERE TRIM(vnal) = ? AND %1 = ? LIMIT 1")
                                   .arg(finHeaderNumber()),
                               {vnal, nalog});
    if (rows.isEmpty())
        return std::nullopt;
    const QStringList& r = rows[0];
    return FinOrderHeader{r[0], r[1], r[2], r[3].trimmed(), r[4], r[5]};
}

} // namespace zuv::appserver
