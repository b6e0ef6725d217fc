// The commercial analysis: per article (or per partner) the quantity, amount, rebate and gross
// margin (RUC) of the period's sales or purchases, with every month's figures beside them
// (kolMM, iznMM, rucMM, rabMM) so that the workstation switches its monthly view without asking
// again. Amounts are summed exactly; the cost of a sale is the article's average input price.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods/rob_posting_tables.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <array>

using namespace zuv;
using namespace zuv::appserver;

namespace {

struct Figures
{
    ZuvNumber kol, izn, rab, cost;
};

struct Line
{
    QString sifra, naziv, jm, barkod;
    // With a payments account a line is one article (or partner) of one invoice.
    QString brdok;
    ZuvNumber invoice = ZuvNumber::fromInt(0), paid = invoice;
    Figures all;
    std::array<Figures, 12> months;
};

void add(Figures& sum, const Figures& part)
{
    sum.kol = sum.kol + part.kol;
    sum.izn = sum.izn + part.izn;
    sum.rab = sum.rab + part.rab;
    sum.cost = sum.cost + part.cost;
}

QString twoDigits(int month)
{
    return QStringLiteral("%1").arg(month, 2, 10, QChar(u'0'));
}

ZuvNumber percentOf(const ZuvNumber& part, const ZuvNumber& whole)
{
    if (whole.isZero())
        return ZuvNumber::fromInt(0);
    return (part * ZuvNumber::fromInt(100) / whole).round(2);
}

// The kinds of the inventory count move stock with nobody on the other side: a shortage is no sale
// and a surplus no purchase.
bool stockCountKind(const QString& vrsta)
{
    return vrsta == u"MAN" || vrsta == u"VIS";
}

// The report's narrowing of the documents and their items, every typed value a bound parameter.
struct Narrowing
{
    QString where;
    QVariantList args;

    void add(const QString& condition, const QVariant& value)
    {
        where += QStringLiteral(" AND ") + condition;
        args << value;
    }
};

QString bodyText(RequestContext& ctx, const char* key)
{
    return ctx.bodyString(QLatin1StringView(key)).trimmed();
}

// A partner code of the request in its stored form; a code the list lacks is refused.
QString partnerOf(RequestContext& ctx, sql::Database& db, const char* key)
{
    const QString typed = bodyText(ctx, key);
    if (typed.isEmpty())
        return QString();
    const std::optional<QString> stored = storedPartner(db, typed);
    if (!stored)
        throw HttpError(400, QStringLiteral("Partner ne postoji: ") + typed);
    return *stored;
}

Narrowing narrowing(RequestContext& ctx, sql::Database& db, const QString& komer)
{
    Narrowing n;
    const QString group = bodyText(ctx, "grupa");
    if (!group.isEmpty()) {
        if (ctx.bodyBool(QStringLiteral("group_prefix")))
            n.add(QStringLiteral("TRIM(COALESCE(r.grupa, '')) LIKE ? ESCAPE '\\'"), likeText(group) + u'%');
        else
            n.add(QStringLiteral("TRIM(COALESCE(r.grupa, '')) = ?"), group);
    }
    if (const QString v = bodyText(ctx, "proizvodjac"); !v.isEmpty())
        n.add(QStringLiteral("TRIM(COALESCE(r.proizv, '')) = ?"), v);
    if (const QString v = bodyText(ctx, "dobavljac"); !v.isEmpty())
        n.add(QStringLiteral("TRIM(COALESCE(r.dobav, '')) = ?"), v);
    if (const QString v = bodyText(ctx, "vnal"); !v.isEmpty())
        n.add(QStringLiteral("TRIM(d.vnal) = ?"), v);
    const QStringList kinds = bodyText(ctx, "oznake").toUpper().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    if (!kinds.isEmpty()) {
        n.where += QStringLiteral(" AND TRIM(d.vrsta) IN (") + QStringList(kinds.size(), QStringLiteral("?")).join(u',') + u')';
        for (const QString& k : kinds)
            n.args << k;
    }
    // The number is a LIKE pattern of the user's ("%" and "_"); without one it is looked for anywhere.
    if (const QString v = bodyText(ctx, "broj_dokumenta"); !v.isEmpty())
        n.add(QStringLiteral("d.brdok LIKE ?"), v.contains(u'%') || v.contains(u'_') ? v : u'%' + v + u'%');
    if (!komer.isEmpty())
        n.add(QStringLiteral("TRIM(COALESCE(p.komer, '')) = ?"), komer);
    if (const QString v = bodyText(ctx, "posta"); !v.isEmpty())
        n.add(QStringLiteral("COALESCE(p.posta, '') LIKE ? ESCAPE '\\'"), u'%' + likeText(v) + u'%');
    if (const QString v = partnerOf(ctx, db, "partner_od"); !v.isEmpty())
        n.add(QStringLiteral("d.sifpp >= ?"), v);
    if (const QString v = partnerOf(ctx, db, "partner_do"); !v.isEmpty())
        n.add(QStringLiteral("d.sifpp <= ?"), v);
    return n;
}

// The representative whose partners the report covers: an operator tied to one gets his own,
// whatever the request says.
QString komerOf(RequestContext& ctx)
{
    const QString asked = bodyText(ctx, "komer");
    const QString own = support::operatorKomer(ctx);
    if (!own.isEmpty() && !asked.isEmpty() && asked != own)
        throw HttpError(403, QStringLiteral("Vaš pristup je ograničen na partnere vašeg komercijaliste."));
    return own.isEmpty() ? asked : own;
}

// The payments against one invoice: what the ledger's booked lines of the account hold for the
// partner (or the linked partner) and the document's number.
class Payments
{
public:
    Payments(sql::Database& db, const QString& account, bool sales)
        : m_account(account)
    {
        if (account.isEmpty())
            return;
        if (!storedCode(db, QStringLiteral("s_kp"), account))
            throw HttpError(400, QStringLiteral("Konto ne postoji: ") + account);
        ensureRobPostingTables(db);
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(subanal), TRIM(brdok), dug, pot FROM fin_glk "
                                                            "WHERE TRIM(konto) = ? AND TRIM(status) <> ''"),
                                             {account})) {
            ZuvNumber& sum = m_paid[r[0] + u'\x1f' + r[1]];
            sum = sum + robDecimal(sales ? r[3] : r[2]);
        }
    }
    bool shown() const { return !m_account.isEmpty(); }
    ZuvNumber paid(const QString& partner, const QString& brdok) const
    {
        return m_paid.value(partner.trimmed() + u'\x1f' + brdok.trimmed(), ZuvNumber::fromInt(0));
    }

private:
    QString m_account;
    QHash<QString, ZuvNumber> m_paid;
};

// What the request asks of the report, every value checked before a row is read; a refusal names
// the first one that does not hold.
struct ReportRequest
{
    QString direction;
    QString sort;
    QString mode;
    QDate from;
    QDate to;
    // The period's first and last day as the stored dates read.
    QString first;
    QString last;
    QStringList warehouses;
    QString codeFrom;
    QString codeTo;
    bool recap = false;
    Narrowing narrow;
    QString linked;
    bool paymentsByLinked = false;
};

// The direction, the order of the rows, the monthly view and the kind of article.
void readViewChoices(RequestContext& ctx, ReportRequest& req)
{
    req.direction = bodyText(ctx, "direction");
    if (req.direction != u"I" && req.direction != u"U")
        throw HttpError(400, QStringLiteral("Nepoznat smer analize: ") + req.direction);
    req.sort = bodyText(ctx, "sort").isEmpty() ? QStringLiteral("S") : bodyText(ctx, "sort");
    if (!QStringList{"S", "N", "K", "I", "R", "B"}.contains(req.sort))
        throw HttpError(400, QStringLiteral("Nepoznato sortiranje: ") + req.sort);
    const QString metric = bodyText(ctx, "metric");
    if (!metric.isEmpty() && !QStringList{"kol", "izn", "ruc", "combined"}.contains(metric))
        throw HttpError(400, QStringLiteral("Nepoznat prikaz: ") + metric);
    req.mode = bodyText(ctx, "article_mode");
    if (!req.mode.isEmpty() && req.mode != u"R" && req.mode != u"U")
        throw HttpError(400, QStringLiteral("Nepoznata vrsta artikla: ") + req.mode);
}

void readPeriod(RequestContext& ctx, ReportRequest& req)
{
    req.from = robBodyDate(ctx, "datum_od");
    req.to = robBodyDate(ctx, "datum_do");
    if (req.to < req.from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    if (req.from.year() != req.to.year())
        throw HttpError(400, QStringLiteral("Period mora biti unutar jedne godine."));
    req.first = req.from.toString(Qt::ISODate);
    req.last = req.to.toString(Qt::ISODate);
}

// The warehouses the request lists, each one the operator may see; without a list, all he may see.
QStringList chosenWarehouses(RequestContext& ctx, sql::Database& db)
{
    const QJsonValue listed = ctx.body().value(QStringLiteral("magacini"));
    if (!listed.isUndefined() && !listed.isNull() && !listed.isArray())
        throw HttpError(400, QStringLiteral("Magacini moraju biti lista šifara."));
    QStringList warehouses;
    for (const QJsonValue& v : listed.toArray()) {
        const std::optional<QString> stored = v.isString() ? storedWarehouse(db, v.toString()) : std::nullopt;
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + v.toVariant().toString().trimmed());
        requireWarehouse(ctx, db, *stored);
        warehouses << *stored;
    }
    if (warehouses.isEmpty())
        for (const QStringList& r : db.query(QStringLiteral("SELECT sifra FROM s_mag ORDER BY sifra")))
            if (!warehouseBanned(ctx, db, r[0]))
                warehouses << r[0];
    return warehouses;
}

ReportRequest readReportRequest(RequestContext& ctx, sql::Database& db)
{
    ReportRequest req;
    readViewChoices(ctx, req);
    readPeriod(ctx, req);
    req.warehouses = chosenWarehouses(ctx, db);
    req.codeFrom = bodyText(ctx, "sifra_od");
    req.codeTo = bodyText(ctx, "sifra_do");
    req.recap = ctx.bodyBool(QStringLiteral("recap"));
    req.narrow = narrowing(ctx, db, komerOf(ctx));
    req.linked = partnerOf(ctx, db, "vezni_partner");
    // "Subanalitika je vezni partner": the payments are booked under the linked partner, not the buyer.
    req.paymentsByLinked = ctx.bodyBool(QStringLiteral("linked_partner"));
    if (req.paymentsByLinked && req.linked.isEmpty())
        throw HttpError(400, QStringLiteral("Unesi veznog partnera."));
    return req;
}

// Of every article: whether it is goods or a service (its partija), and the barcode the report shows.
struct ArticleFacts
{
    QMap<QString, QString> partija;
    QMap<QString, QString> barcodes;
};

ArticleFacts articleFacts(sql::Database& db)
{
    ArticleFacts facts;
    const QString barcodeColumn = db.columns(QStringLiteral("s_roba")).contains(QStringLiteral("barkod"))
                                      ? QStringLiteral("COALESCE(NULLIF(TRIM(matbr), ''), TRIM(barkod), '')")
                                      : QStringLiteral("TRIM(COALESCE(matbr, ''))");
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), UPPER(TRIM(COALESCE(partija, ''))), ") + barcodeColumn +
                                         QStringLiteral(" FROM s_roba"))) {
        facts.partija.insert(r[0], r[1]);
        facts.barcodes.insert(r[0], r[2]);
    }
    return facts;
}

// The year's items, all of them for the cost of a sale, and those the report is narrowed to.
struct ReportItems
{
    QList<QStringList> inputItems;
    QList<QStringList> items;
};

ReportItems reportItems(sql::Database& db, const Narrowing& narrow)
{
    const QString select = QStringLiteral(
        "SELECT TRIM(s.sifra), s.naziv, s.jm, s.kolicina, s.cena, s.rabat, d.sifoj, d.datum, k.smer, d.sifpp, "
        "COALESCE(p.naziv, ''), TRIM(d.vrsta), TRIM(d.broj), TRIM(d.brdok), s.porez FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta "
        "AND d.sifoj = s.sifoj AND d.broj = s.broj JOIN rob_vrste_dok k ON k.vrsta = d.vrsta LEFT JOIN s_pp p ON p.sifra = d.sifpp "
        "LEFT JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) WHERE 1 = 1");
    const QString order = QStringLiteral(" ORDER BY d.datum, d.rowid, s.rbr");
    ReportItems read;
    // The cost of a sale comes from every input of the year, whatever the report is narrowed to.
    read.inputItems = db.query(select + order);
    read.items = narrow.where.isEmpty() ? read.inputItems : db.query(select + narrow.where + order, narrow.args);
    return read;
}

// A sale is goods out, a purchase goods in, of a kind the firm has defined; the inventory count's
// differences are neither, and a document of an unknown kind counts nowhere.
bool isTraded(const QStringList& r, QStringView smer)
{
    return r[8].trimmed() == smer && !stockCountKind(r[11]);
}

struct YearInputs
{
    // The average input price of every article over the year, its cost in a sale.
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> inputs;
    // The whole of every invoice with its tax, which the payments are set against.
    QHash<QString, ZuvNumber> invoices;
};

YearInputs yearInputs(const QList<QStringList>& inputItems, const Payments& payments)
{
    YearInputs year;
    for (const QStringList& r : inputItems) {
        const ZuvNumber qty = robDecimal(r[3]);
        const ZuvNumber value = (qty * robDecimal(r[4])).round(2);
        if (payments.shown()) {
            const ZuvNumber net = value - (value * robDecimal(r[5]) / ZuvNumber::fromInt(100)).round(2);
            ZuvNumber& whole = year.invoices[r[11] + u'\x1f' + r[6] + u'\x1f' + r[12]];
            whole = whole + net + (net * robDecimal(r[14]) / ZuvNumber::fromInt(100)).round(2);
        }
        if (!isTraded(r, u"U"))
            continue;
        auto& in = year.inputs[r[0]];
        in.first = in.first + qty;
        in.second = in.second + value;
    }
    return year;
}

// Whether one item of the narrowed documents belongs to the report: its day, direction, warehouse,
// code and kind of article.
bool itemCounts(const ReportRequest& req, const ArticleFacts& facts, const QStringList& r)
{
    const QString date = r[7].left(10);
    if (date < req.first || date > req.last || !isTraded(r, req.direction) || !req.warehouses.contains(r[6]))
        return false;
    const QString& code = r[0];
    if ((!req.codeFrom.isEmpty() && code < req.codeFrom) || (!req.codeTo.isEmpty() && code > req.codeTo))
        return false;
    const bool service = facts.partija.value(code) == u"U";
    return !((req.mode == u"R" && service) || (req.mode == u"U" && !service));
}

// A new line takes its names from its first item, and with payments its invoice's figures.
void startLine(Line& line, const ReportRequest& req, const ArticleFacts& facts, const YearInputs& year, const Payments& payments,
               const QStringList& r)
{
    const QString& code = r[0];
    line.sifra = req.recap ? r[9].trimmed() : code;
    line.naziv = req.recap ? r[10].trimmed() : r[1].trimmed();
    line.jm = req.recap ? QString() : r[2].trimmed();
    line.barkod = req.recap ? QString() : facts.barcodes.value(code);
    if (payments.shown()) {
        line.brdok = r[13].isEmpty() ? r[11] + u' ' + r[12] : r[13];
        line.invoice = year.invoices.value(r[11] + u'\x1f' + r[6] + u'\x1f' + r[12]);
        line.paid = r[13].isEmpty() ? ZuvNumber::fromInt(0) : payments.paid(req.paymentsByLinked ? req.linked : r[9], r[13]);
    }
}

Figures itemFigures(const ReportRequest& req, const YearInputs& year, const QStringList& r)
{
    const ZuvNumber qty = robDecimal(r[3]);
    const ZuvNumber value = (qty * robDecimal(r[4])).round(2);
    const ZuvNumber rebate = (value * robDecimal(r[5]) / ZuvNumber::fromInt(100)).round(2);
    const auto& in = year.inputs.value(r[0]);
    const ZuvNumber cost = req.direction == u"I" && !in.first.isZero() ? (qty * in.second / in.first).round(2) : ZuvNumber::fromInt(0);
    return Figures{qty, value, rebate, cost};
}

// The report's lines by article (or partner), with payments one per invoice of it.
QMap<QString, Line> reportLines(const ReportRequest& req, const ArticleFacts& facts, const YearInputs& year, const Payments& payments,
                                const QList<QStringList>& items)
{
    QMap<QString, Line> lines;
    for (const QStringList& r : items) {
        if (!itemCounts(req, facts, r))
            continue;
        QString key = req.recap ? r[9].trimmed() : r[0];
        if (payments.shown())
            key += u'\x1f' + r[11] + u'\x1f' + r[6] + u'\x1f' + r[12];
        Line& line = lines[key];
        if (line.naziv.isEmpty())
            startLine(line, req, facts, year, payments, r);
        const Figures item = itemFigures(req, year, r);
        add(line.all, item);
        add(line.months[QDate::fromString(r[7].left(10), Qt::ISODate).month() - 1], item);
    }
    return lines;
}

const Line& lineOf(const QMap<QString, Line>& lines, const QString& key)
{
    return *lines.constFind(key);
}

// Names and barcodes in letter order, the figures largest first; equal ones stay by code.
QStringList sortedKeys(const QMap<QString, Line>& lines, const QString& sort)
{
    QStringList keys = lines.keys();
    const auto figure = [&](const QString& k) {
        const Line& l = lineOf(lines, k);
        return sort == u"K" ? l.all.kol : sort == u"I" ? l.all.izn : l.all.izn - l.all.cost;
    };
    if (sort == u"N" || sort == u"B")
        std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
            return sort == u"N" ? lineOf(lines, a).naziv < lineOf(lines, b).naziv : lineOf(lines, a).barkod < lineOf(lines, b).barkod;
        });
    else if (sort != u"S")
        std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return figure(b) < figure(a); });
    return keys;
}

// The gross margin counts only in sales; a purchase has none.
ZuvNumber marginOf(const Figures& f, const QString& direction)
{
    return direction == u"I" ? f.izn - f.cost : ZuvNumber::fromInt(0);
}

void putFigures(QJsonObject& o, const Figures& all, const std::array<Figures, 12>& months, const QString& direction)
{
    const ZuvNumber ruc = marginOf(all, direction);
    const ZuvNumber neto = all.izn - all.rab;
    o.insert(QStringLiteral("kol"), all.kol.toString());
    o.insert(QStringLiteral("iznos"), all.izn.fixed(2));
    o.insert(QStringLiteral("rabat"), all.rab.fixed(2));
    o.insert(QStringLiteral("rabat_pct"), percentOf(all.rab, all.izn).fixed(2));
    o.insert(QStringLiteral("neto"), neto.fixed(2));
    o.insert(QStringLiteral("ruc"), ruc.fixed(2));
    o.insert(QStringLiteral("marza"), (ruc - all.rab).fixed(2));
    o.insert(QStringLiteral("marza_pct"), percentOf(ruc - all.rab, neto).fixed(2));
    for (int m = 0; m < 12; ++m) {
        const Figures& f = months[m];
        o.insert(QStringLiteral("kol") + twoDigits(m + 1), f.kol.toString());
        o.insert(QStringLiteral("izn") + twoDigits(m + 1), f.izn.fixed(2));
        o.insert(QStringLiteral("ruc") + twoDigits(m + 1), marginOf(f, direction).fixed(2));
        o.insert(QStringLiteral("rab") + twoDigits(m + 1), f.rab.fixed(2));
    }
}

struct ReportTotals
{
    Figures all;
    std::array<Figures, 12> months;
    ZuvNumber invoiced = ZuvNumber::fromInt(0), paid = invoiced;
};

QJsonArray reportRows(const QMap<QString, Line>& lines, const QStringList& keys, const Payments& payments, const QString& direction,
                      ReportTotals& totals)
{
    QJsonArray rows;
    // An invoice of several articles counts once in the totals.
    QSet<QString> counted;
    for (const QString& k : keys) {
        const Line& l = lineOf(lines, k);
        QJsonObject row{{"sifra", l.sifra}, {"naziv", l.naziv}, {"jm", l.jm}, {"barkod", l.barkod}};
        putFigures(row, l.all, l.months, direction);
        if (payments.shown()) {
            row.insert(QStringLiteral("brdok"), l.brdok);
            row.insert(QStringLiteral("invoice"), l.invoice.fixed(2));
            row.insert(QStringLiteral("paid"), l.paid.fixed(2));
            const QString document = k.section(u'\x1f', 1);
            if (!counted.contains(document)) {
                counted.insert(document);
                totals.invoiced = totals.invoiced + l.invoice;
                totals.paid = totals.paid + l.paid;
            }
        }
        rows.append(row);
        add(totals.all, l.all);
        for (int m = 0; m < 12; ++m)
            add(totals.months[m], l.months[m]);
    }
    return rows;
}

QJsonObject totalsObject(const ReportTotals& totals, const Payments& payments, const QString& direction)
{
    QJsonObject o;
    putFigures(o, totals.all, totals.months, direction);
    if (payments.shown()) {
        o.insert(QStringLiteral("invoice"), totals.invoiced.fixed(2));
        o.insert(QStringLiteral("paid"), totals.paid.fixed(2));
    }
    return o;
}

QJsonArray monthlyTotals(const ReportTotals& totals, const QString& direction)
{
    QJsonArray monthly;
    for (int m = 0; m < 12; ++m) {
        const Figures& f = totals.months[m];
        monthly.append(QJsonObject{{"amount", f.izn.fixed(2)}, {"ruc", marginOf(f, direction).fixed(2)}, {"rebate", f.rab.fixed(2)}});
    }
    return monthly;
}

Reply commercialReport(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const ReportRequest req = readReportRequest(ctx, db);
    const Payments payments(db, bodyText(ctx, "konto_uplata"), req.direction == u"I");
    const ArticleFacts facts = articleFacts(db);
    const ReportItems read = reportItems(db, req.narrow);
    const YearInputs year = yearInputs(read.inputItems, payments);
    const QMap<QString, Line> lines = reportLines(req, facts, year, payments, read.items);
    const QStringList keys = sortedKeys(lines, req.sort);
    ReportTotals totals;
    const QJsonArray rows = reportRows(lines, keys, payments, req.direction, totals);
    return Reply::ok({{"rows", rows}, {"totals", totalsObject(totals, payments, req.direction)}, {"monthly_totals", monthlyTotals(totals, req.direction)}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_commercial)
{
    routes.post(QStringLiteral("/rob/komercijalni"), Access::Firm, commercialReport, {Lane::Long});
}
