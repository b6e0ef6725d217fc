#pragma once

// What the finance report routes share: the rights of the reports, the operator's sales
// representative, the firm's opening-balance kind, amounts as the ledger keeps them, the period and
// the line dates of a request, and a trial balance row. Used by fin_izvestaj_endpoints.cpp (start
// data, lookups, trial balance, cards) and fin_partner_izvestaj_endpoints.cpp (the partner reports
// and exchange differences) only.

#include "appserver/finance/fin_support.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/decimal/zuv_decimal.h"

#include <QHash>
#include <QJsonObject>

#include <optional>

namespace zuv::appserver::fin_reports {

using zuv::finance::FinBalance;

inline void requireReports(const RequestContext& ctx)
{
    if (ctx.access.apl.contains(u'f') || ctx.access.apl.contains(u'F'))
        return;
    throw HttpError(403, QStringLiteral("Nemate pravo na finansijske izveštaje."));
}

// The operator's sales representative as the e-invoices read it: none for the main operator.
inline QString operatorKomer(const RequestContext& ctx)
{
    return ctx.isMainOperator() ? QString() : ctx.access.rights.value(QStringLiteral("komer")).toString().trimmed();
}

inline void refuseRestricted(const RequestContext& ctx)
{
    if (!operatorKomer(ctx).isEmpty())
        throw HttpError(403, QStringLiteral("Vaš pristup je ograničen na partnere vašeg komercijaliste."));
}

inline bool hasColumn(sql::Database& db, const QString& table, const QString& column)
{
    return db.columns(table).contains(column);
}

// The firm's opening-balance order kind and whether it books by organisational unit.
inline QString glkPsnal(sql::Database& db)
{
    if (!hasColumn(db, QStringLiteral("fglobal"), QStringLiteral("gsw_psnal")))
        return {};
    return db.scalar(QStringLiteral("SELECT TRIM(gsw_psnal) FROM fglobal LIMIT 1"));
}

inline bool glkOj(sql::Database& db)
{
    if (!hasColumn(db, QStringLiteral("fglobal"), QStringLiteral("gsw_glk_oj")))
        return false;
    return db.scalar(QStringLiteral("SELECT TRIM(gsw_glk_oj) FROM fglobal LIMIT 1")).toUpper() == u"T";
}

inline ZuvDecimal stored(QStringView text)
{
    // Most lines carry nothing on one side: no decimal is made for it.
    if (text.trimmed().isEmpty() || text == u"0.00" || text == u"0")
        return ZuvDecimal();
    try {
        return ZuvDecimal::parse(text.trimmed().toString());
    } catch (const AppError&) {
        return finance::finReadAmount(text.toString()).value_or(ZuvDecimal());
    }
}

inline QString money(const ZuvDecimal& d)
{
    return d.toFixed(2);
}

inline QDate reportDate(RequestContext& ctx, const char* key, const QString& name)
{
    const QString text = ctx.bodyString(QLatin1StringView(key));
    const QDate d = finParseDate(text);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum %1: \"%2\".").arg(name, text));
    return d;
}

struct Period
{
    QDate from, to;
};

inline Period period(RequestContext& ctx)
{
    Period p{reportDate(ctx, "datum_od", QStringLiteral("od")), reportDate(ctx, "datum_do", QStringLiteral("do"))};
    if (p.from > p.to)
        throw HttpError(400, QStringLiteral("Period od ne može biti posle Perioda do."));
    return p;
}

// The order dates of the headers by order, for the order-date mode: looked up once per report
// instead of joined to every line.
inline QHash<QString, QString> orderDates(sql::Database& db)
{
    QHash<QString, QString> dates;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), ") + finHeaderNumber()
                                         + QStringLiteral(", TRIM(datum) FROM f_nalog WHERE TRIM(datum) <> ''")))
        dates.insert(r[0] + u'\x1f' + r[1], r[2].left(10));
    return dates;
}

// The line's date as the report takes it: the order's date when asked, else the line's own.
struct LineDate
{
    bool byOrder = false;
    QHash<QString, QString> orders;
    QString of(QStringView vnal, QStringView nalog, QStringView own) const
    {
        if (!byOrder)
            return own.toString();
        const auto it = orders.constFind(vnal.toString() + u'\x1f' + nalog.toString());
        return it == orders.constEnd() ? own.toString() : *it;
    }
};

inline LineDate lineDate(sql::Database& db, bool byOrder)
{
    LineDate d;
    d.byOrder = byOrder;
    if (byOrder)
        d.orders = orderDates(db);
    return d;
}

inline ZuvDecimal positive(const ZuvDecimal& d)
{
    return d.sign() > 0 ? d : ZuvDecimal();
}

inline QJsonObject lineRow(const QString& konto, const QString& naziv, const FinBalance& b, qint64 brojac, const char* kind)
{
    const ZuvDecimal saldo = b.saldo();
    return QJsonObject{{"konto", konto},
                       {"naziv", naziv},
                       {"ps_dug", money(b.psDug)},
                       {"ps_pot", money(b.psPot)},
                       {"pr_dug", money(b.prDug)},
                       {"pr_pot", money(b.prPot)},
                       {"t_dug", money(b.tDug())},
                       {"t_pot", money(b.tPot())},
                       {"s_dug", money(positive(saldo))},
                       {"s_pot", money(positive(-saldo))},
                       {"brojac", brojac},
                       {"row_kind", QLatin1StringView(kind)}};
}

// The partner reports and the revaluations of /fin/izvestaj, by their code; nothing for a code
// that is none of them.
std::optional<Reply> partnerReport(RequestContext& ctx, const QString& report);

} // namespace zuv::appserver::fin_reports
