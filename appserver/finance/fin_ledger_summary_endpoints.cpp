// The ledger summaries: the closing sheet (per account, cut to the chosen number of digits, the
// debit, the credit and the balance of the period's lines of `fin_glk`) and the synthetic card of
// an account prefix, summed exactly. Only the order
// kinds the operator may use are read; the line codes and, where the ledger books by unit, the
// organisational unit narrow the lines further.

#include "appserver/finance/fin_izvestaj_support.h"
#include "appserver/finance/fin_support.h"

#include "appserver/http/request_context.h"
#include "appserver/http/zuv_server_routes.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// One further filter of the lines: empty takes every line; a text with "%" or "_" is a pattern of
// the whole code, any other the code itself; neither minds case or surrounding blanks.
class CodeFilter
{
public:
    explicit CodeFilter(QString wanted)
        : m_wanted(wanted.trimmed())
    {
        if (m_wanted.contains(u'%') || m_wanted.contains(u'_')) {
            QString pattern;
            for (const QChar c : m_wanted)
                pattern += c == u'%' ? QStringLiteral(".*") : c == u'_' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
            m_pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
        }
    }
    bool empty() const { return m_wanted.isEmpty(); }
    bool passes(const QString& value) const
    {
        if (m_wanted.isEmpty())
            return true;
        return m_pattern ? m_pattern->match(value.trimmed()).hasMatch() : m_wanted.compare(value.trimmed(), Qt::CaseInsensitive) == 0;
    }

private:
    QString m_wanted;
    std::optional<QRegularExpression> m_pattern;
};

// The organisational wholes of the units (`s_oc`, where the firm has them): a whole's own row
// names it, its "*" rows list its units.
bool hasWholes(sql::Database& db)
{
    return db.columns(QStringLiteral("s_oc")).contains(QStringLiteral("sifoj"));
}

// The organisational whole of the closing sheet (only where the ledger books by unit): the lines
// of its units; a whole without units takes the lines of the units that belong to no whole.
struct WholeFilter
{
    bool active = false;
    bool inside = true;
    QSet<QString> units;

    static WholeFilter of(RequestContext& ctx, sql::Database& db)
    {
        WholeFilter f;
        const QString whole = ctx.bodyString(QStringLiteral("center")).trimmed();
        if (whole.isEmpty() || !fin_reports::glkOj(db))
            return f;
        f.active = true;
        if (!hasWholes(db)) {
            f.inside = false;
            return f;
        }
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifoj) FROM s_oc WHERE tip = '*' AND TRIM(sifra) = ?"), {whole}))
            f.units.insert(r[0]);
        if (f.units.isEmpty()) {
            f.inside = false;
            for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifoj) FROM s_oc WHERE tip = '*'")))
                f.units.insert(r[0]);
        }
        return f;
    }
    bool passes(const QString& unit) const { return !active || units.contains(unit.trimmed()) == inside; }
};

// The ledger summaries' further filters: the organisational unit and whole (only where the ledger
// books by unit) and the line codes; read as the last six columns of a query.
struct LineFilters
{
    std::vector<CodeFilter> filters;
    WholeFilter whole;
    QString columns;

    static LineFilters of(RequestContext& ctx, sql::Database& db)
    {
        LineFilters f;
        const QStringList present = db.columns(QStringLiteral("fin_glk"));
        QStringList columns;
        const auto add = [&](const char* key, const char* column) {
            const QString name = QString::fromLatin1(column);
            // A ledger without the column has no line that carries the code.
            columns << (present.contains(name) ? QStringLiteral("TRIM(g.") + name + u')' : QStringLiteral("''"));
            f.filters.emplace_back(ctx.bodyString(QString::fromLatin1(key)));
        };
        add("obj", "obj");
        add("sif1", "sif_1");
        add("sif2", "sif_2");
        add("sif3", "sif_3");
        add("brdok2", "brdok2");
        columns << (present.contains(QStringLiteral("sifoj")) ? QStringLiteral("TRIM(g.sifoj)") : QStringLiteral("''"));
        f.filters.emplace_back(fin_reports::glkOj(db) ? ctx.bodyString(QStringLiteral("warehouse1")) : QString());
        f.whole = WholeFilter::of(ctx, db);
        f.columns = columns.join(QStringLiteral(", "));
        return f;
    }
    bool passes(const QStringList& row, qsizetype from) const
    {
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (!filters[i].passes(row.value(from + qsizetype(i))))
                return false;
        // The unit is the last column.
        return whole.passes(row.value(from + qsizetype(filters.size()) - 1));
    }
};

// GET /fin/glavna/init: the accounts and the order kinds of the filters, and the organisational
// units and wholes where the ledger books by unit.
Reply summaryInit(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    QJsonArray accounts, kinds, warehouses, wholes;
    const bool byUnit = fin_reports::glkOj(db);
    if (byUnit)
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_mag ORDER BY sifra")))
            warehouses.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    if (byUnit && hasWholes(db))
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_oc WHERE tip <> '*' ORDER BY sifra")))
            wholes.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp ORDER BY sifra")))
        accounts.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal ORDER BY vnal")))
        if (!allowed || allowed->contains(r[0]))
            kinds.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"magacini", warehouses}, {"konta", accounts}, {"nalozi", kinds}, {"centri", wholes}, {"glk_oj", byUnit}});
}

Reply closingSheet(RequestContext& ctx, sql::Database& db)
{
    const QDate from = finBodyDate(ctx, "datum_od");
    const QDate to = finBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    bool numeric = false;
    const int level = ctx.bodyString(QStringLiteral("level")).trimmed().toInt(&numeric);
    if (!numeric || level < 1 || level > 10)
        throw HttpError(400, QStringLiteral("Nivo konta mora biti broj od 1 do 10."));
    const QString accountFrom = ctx.bodyString(QStringLiteral("konto_od")).trimmed();
    const QString accountTo = ctx.bodyString(QStringLiteral("konto_do")).trimmed();
    const QString kind = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    if (!kind.isEmpty())
        finRequireKind(ctx, kind);
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    const bool byOrder = ctx.bodyBool(QStringLiteral("by_order"));
    const LineFilters further = LineFilters::of(ctx, db);

    QString sql = QStringLiteral("SELECT TRIM(g.konto), g.dug, g.pot, TRIM(g.vnal), g.datum, COALESCE(n.datum, g.datum), %2 FROM fin_glk g "
                                 "LEFT JOIN f_nalog n ON TRIM(n.vnal) = TRIM(g.vnal) AND %1 = TRIM(g.nalog) ORDER BY g.konto")
                      .arg(QStringLiteral("TRIM(CASE WHEN TRIM(n.nalog) <> '' THEN n.nalog ELSE n.brnal END)"), further.columns);
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    struct Sums
    {
        ZuvNumber debit, credit;
    };
    QMap<QString, Sums> byAccount;
    for (const QStringList& r : db.query(sql)) {
        const QString date = (byOrder ? r[5] : r[4]).left(10);
        if (date < first || date > last)
            continue;
        if ((!kind.isEmpty() && r[3] != kind) || (allowed && !allowed->contains(r[3])) || !further.passes(r, 6))
            continue;
        const QString& konto = r[0];
        // Alone, "od" is a prefix; with "do" the two close a range, "do" counting as a prefix too.
        if (accountTo.isEmpty()) {
            if (!konto.startsWith(accountFrom))
                continue;
        } else if ((!accountFrom.isEmpty() && konto < accountFrom) || (konto > accountTo && !konto.startsWith(accountTo))) {
            continue;
        }
        Sums& s = byAccount[konto.left(level)];
        s.debit = s.debit + finLedgerAmount(r[1]);
        s.credit = s.credit + finLedgerAmount(r[2]);
    }
    QJsonArray rows;
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit;
    for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it) {
        debit = debit + it->debit;
        credit = credit + it->credit;
        rows.append(QJsonObject{{"konto", it.key()},
                                {"naziv", db.scalar(QStringLiteral("SELECT TRIM(naziv) FROM s_kp WHERE TRIM(sifra) = ?"), {it.key()})},
                                {"duguje", it->debit.fixed(2)},
                                {"potrazuje", it->credit.fixed(2)},
                                {"saldo", (it->debit - it->credit).fixed(2)}});
    }
    const QJsonArray columns{QJsonObject{{"key", "konto"}, {"title", "Konto"}, {"numeric", false}},
                             QJsonObject{{"key", "naziv"}, {"title", "Naziv konta"}, {"numeric", false}},
                             QJsonObject{{"key", "duguje"}, {"title", "Duguje"}, {"numeric", true}},
                             QJsonObject{{"key", "potrazuje"}, {"title", "Potražuje"}, {"numeric", true}},
                             QJsonObject{{"key", "saldo"}, {"title", "Saldo"}, {"numeric", true}}};
    return Reply::ok({{"rows", rows},
                      {"columns", columns},
                      {"totals", QJsonObject{{"duguje", debit.fixed(2)}, {"potrazuje", credit.fixed(2)}, {"saldo", (debit - credit).fixed(2)}}}});
}

// The synthetic card: the lines of the accounts under one prefix in date order with a running
// balance, or one line per month; a document number and a description match as parts of text.
Reply syntheticCard(RequestContext& ctx, sql::Database& db)
{
    const QDate from = finBodyDate(ctx, "datum_od");
    const QDate to = finBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    const QString prefix = ctx.bodyString(QStringLiteral("konto_od")).trimmed();
    if (prefix.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite konto."));
    const QString kind = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    if (!kind.isEmpty())
        finRequireKind(ctx, kind);
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    const bool byOrder = ctx.bodyBool(QStringLiteral("by_order"));
    const bool monthly = ctx.bodyBool(QStringLiteral("monthly"));
    const QString number = ctx.bodyString(QStringLiteral("brdok")).trimmed();
    const QString text = ctx.bodyString(QStringLiteral("description")).trimmed();
    const bool withText = db.columns(QStringLiteral("fin_glk")).contains(QStringLiteral("opis"));
    const LineFilters further = LineFilters::of(ctx, db);

    const QString sql = QStringLiteral("SELECT g.datum, COALESCE(n.datum, g.datum), TRIM(g.vnal), TRIM(g.nalog), TRIM(g.brdok), %1, "
                                       "g.dug, g.pot, %2 FROM fin_glk g LEFT JOIN f_nalog n ON TRIM(n.vnal) = TRIM(g.vnal) AND "
                                       "TRIM(CASE WHEN TRIM(n.nalog) <> '' THEN n.nalog ELSE n.brnal END) = TRIM(g.nalog) "
                                       "WHERE TRIM(g.konto) LIKE ? ESCAPE '\\' ORDER BY g.datum, g.id")
                            .arg(withText ? QStringLiteral("COALESCE(g.opis, '')") : QStringLiteral("''"), further.columns);
    const QString pattern = support::likeText(prefix);
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    QJsonArray rows;
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit;
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> months;
    for (const QStringList& r : db.query(sql, {pattern + u'%'})) {
        const QString date = (byOrder ? r[1] : r[0]).left(10);
        if (date < first || date > last)
            continue;
        if ((!kind.isEmpty() && r[2] != kind) || (allowed && !allowed->contains(r[2])) || !further.passes(r, 8))
            continue;
        if ((!number.isEmpty() && !r[4].contains(number, Qt::CaseInsensitive)) || (!text.isEmpty() && !r[5].contains(text, Qt::CaseInsensitive)))
            continue;
        const ZuvNumber d = finLedgerAmount(r[6]), c = finLedgerAmount(r[7]);
        debit = debit + d;
        credit = credit + c;
        if (monthly) {
            auto& m = months[date.left(7)];
            m.first = m.first + d;
            m.second = m.second + c;
            continue;
        }
        rows.append(QJsonObject{{"dat", date}, {"vnal", r[2]}, {"nalog", r[3]}, {"brdok", r[4]}, {"opis", r[5]},
                                {"duguje", d.fixed(2)}, {"potrazuje", c.fixed(2)}, {"saldo", (debit - credit).fixed(2)}});
    }
    ZuvNumber running = ZuvNumber::fromInt(0);
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        running = running + it->first - it->second;
        rows.append(QJsonObject{{"dat", it.key()}, {"duguje", it->first.fixed(2)}, {"potrazuje", it->second.fixed(2)}, {"saldo", running.fixed(2)}});
    }
    QJsonArray columns{QJsonObject{{"key", "dat"}, {"title", monthly ? "Mesec" : "Datum"}, {"numeric", false}}};
    if (!monthly)
        for (const auto& [key, title] : {std::pair{"vnal", "VN"}, {"nalog", "Nalog"}, {"brdok", "Broj dokumenta"}, {"opis", "Opis"}})
            columns.append(QJsonObject{{"key", key}, {"title", title}, {"numeric", false}});
    for (const auto& [key, title] : {std::pair{"duguje", "Duguje"}, {"potrazuje", "Potražuje"}, {"saldo", "Saldo"}})
        columns.append(QJsonObject{{"key", key}, {"title", QString::fromUtf8(title)}, {"numeric", true}});
    return Reply::ok({{"rows", rows},
                      {"columns", columns},
                      {"account_caption", prefix + QStringLiteral(" ") +
                                              db.scalar(QStringLiteral("SELECT TRIM(naziv) FROM s_kp WHERE TRIM(sifra) = ?"), {prefix})},
                      {"totals", QJsonObject{{"duguje", debit.fixed(2)}, {"potrazuje", credit.fixed(2)}, {"saldo", (debit - credit).fixed(2)}}}});
}

// POST /fin/glavna: the report code in the body picks the summary.
Reply ledgerSummary(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    const QString code = ctx.bodyString(QStringLiteral("report")).trimmed();
    if (code == u"ZLIST")
        return closingSheet(ctx, db);
    if (code == u"SKART")
        return syntheticCard(ctx, db);
    throw HttpError(400, QStringLiteral("Nepoznat izveštaj glavne knjige: ") + code);
}

} // namespace

ZUV_SERVER_ROUTES(fin_ledger_summary)
{
    routes.get(QStringLiteral("/fin/glavna/init"), Access::Firm, summaryInit);
    routes.post(QStringLiteral("/fin/glavna"), Access::Firm, ledgerSummary, {Lane::Long});
}
