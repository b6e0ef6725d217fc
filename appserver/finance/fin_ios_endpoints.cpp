// Open-item statements (/fin/ios): each partner's open documents on one partner account at the end
// of the period, read from the one ledger fin_glk (goods, automatic and bank postings count like
// finance's own lines). A document is the lines of one document number (a line without a number
// stands alone); what it charges and what it pays are netted within it, and with `automatsko` a
// payment left over goes on to the oldest invoices that existed on its date, with `pretplate` an
// advance is netted against any invoice. The reply carries the firm as issuer and the partners'
// code-list rows, so the workstation draws the documents without asking again. Amounts are exact
// decimal text.

#include "appserver/finance/fin_support.h"
#include "appserver/http/server_state.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/decimal/zuv_decimal.h"

#include <QJsonArray>

#include <algorithm>
#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Ledger amounts are text. Blank and the two plain zero spellings return early; other text goes to
// the decimal parser first and, if that throws, to finance's own reader. Text that neither can
// read counts as zero and doesn't stop the statement.
ZuvDecimal amountOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == u"0" || t == u"0.00")
        return {};
    try {
        return ZuvDecimal::parse(t);
    } catch (const AppError&) {
        return finance::finReadAmount(t).value_or(ZuvDecimal());
    }
}

QString money(const ZuvDecimal& d)
{
    return d.toFixed(2);
}

// The letter f in either case in the operator's apl opens the statements; anyone else gets a 403.
// iosRoute calls this before it touches the database.
void requireIosRight(const RequestContext& ctx)
{
    if (ctx.access.apl.contains(u'f') || ctx.access.apl.contains(u'F'))
        return;
    throw HttpError(403, QStringLiteral("Nemate pravo na finansijske izveštaje."));
}

// An empty result means no restriction: the main operator gets it outright, others when their
// rights hold no komer. iosRoute compares a non-empty value with each partner's KOMER.
QString restrictedKomer(const RequestContext& ctx)
{
    return ctx.isMainOperator() ? QString() : ctx.access.rights.value(QStringLiteral("komer")).toString().trimmed();
}

// Returns a valid date or ends the request with a 400, so callers use the result unchecked. The
// label goes into the message, such as "od" for datum_od.
QDate requiredDate(RequestContext& ctx, const char* key, const QString& label)
{
    const QString text = ctx.bodyString(QLatin1StringView(key));
    const QDate d = finParseDate(text);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum %1: \"%2\".").arg(label, text.trimmed()));
    return d;
}

// Partner codes compare as numbers when both are whole numbers, else as text.
int compareCodes(const QString& a, const QString& b)
{
    // As numbers 9 comes before 10, which a text comparison would reverse. One code that isn't a
    // whole number, such as 9A, sends the pair to text comparison. The partner range and the
    // reply's partner order both use this function.
    bool okA = false, okB = false;
    const qint64 na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
    if (okA && okB)
        return na < nb ? -1 : (na > nb ? 1 : 0);
    return QString::compare(a, b);
}

// One ledger line of the partner as the statement reads it: what it charges (the account's own
// side: debit for receivables, credit for payables) and what it pays, in dinars and foreign money.
struct IosLine
{
    // Dates are cut to yyyy-MM-dd, so plain text comparison gives date order. vnal, nalog and rbr
    // serve only the sort in iosRoute.
    QString datum, datval, brdok, vnal, nalog;
    qint64 rbr = 0;
    // charge may be negative, as for a reversed invoice, unless storno_uplata has moved it over to
    // paid.
    ZuvDecimal charge, paid, fcharge, fpaid;
};

struct IosDocument
{
    // datval is the due date; datupl is the latest payment date and stays empty while nothing was
    // paid.
    QString datum, datval, datupl, brdok;
    ZuvDecimal charge, paid, fcharge, fpaid;
    // Positive is still owed, negative is paid beyond the charge. It is computed on each call, so
    // closeAgainstInvoices sees the new rest as soon as it changes paid.
    ZuvDecimal open() const { return charge - paid; }
    ZuvDecimal fopen() const { return fcharge - fpaid; }
};

struct IosOptions
{
    // partnerRows reads from only under svePromene. Without it, documents from before the period
    // enter whole, since an old invoice can still be open at the period's end.
    bool automatsko = true, prazni = false, pretplate = false, svePromene = false, stornoUplata = false;
    QString from, to, presek; // yyyy-MM-dd; presek may be empty
};

// ISO text sorts by date, so the bound is a string comparison: 1900-01-01 itself and anything
// earlier count as no date. Text beyond the tenth character, such as a time, is ignored.
bool validDate(const QString& iso)
{
    return iso.size() >= 10 && iso.left(10) > u"1900-01-01" && QDate::fromString(iso.left(10), Qt::ISODate).isValid();
}

// The lines of one document number grouped; a line without a number is a document of its own.
QList<IosDocument> documentsOf(const QList<IosLine>& lines)
{
    // Expects the lines in the order iosRoute sorts them, because the first charging line fixes a
    // document's dates.
    QList<IosDocument> docs;
    // Holds positions in docs and not pointers, since append may move the elements.
    QHash<QString, qsizetype> byNumber;
    for (const IosLine& l : lines) {
        qsizetype at = -1;
        if (!l.brdok.isEmpty()) {
            const auto it = byNumber.constFind(l.brdok);
            if (it != byNumber.constEnd())
                at = *it;
        }
        if (at < 0) {
            IosDocument d;
            d.brdok = l.brdok;
            d.datum = l.datum;
            docs.append(d);
            at = docs.size() - 1;
            // A document without a number isn't entered here, so two unnumbered payments stay two
            // documents even on the same day.
            if (!l.brdok.isEmpty())
                byNumber.insert(l.brdok, at);
        }
        IosDocument& d = docs[at];
        // This must run before the sums below, while d.charge still excludes the current line. The
        // empty datval keeps it to one time: if charges of 100 and -100 cancel out, a third
        // doesn't redate the document. A payment of 5 January under the same number as an invoice
        // of 10 January gives a document dated 10 January.
        if (!l.charge.isZero() && d.charge.isZero() && d.datval.isEmpty()) {
            // The document's date and due date are its first charging line's.
            d.datum = l.datum;
            d.datval = validDate(l.datval) ? l.datval : l.datum;
        }
        // An empty datupl sorts before any date, so the first payment sets it and later ones move
        // it forward.
        if (!l.paid.isZero() && l.datum > d.datupl)
            d.datupl = l.datum;
        d.charge = d.charge + l.charge;
        d.paid = d.paid + l.paid;
        d.fcharge = d.fcharge + l.fcharge;
        d.fpaid = d.fpaid + l.fpaid;
    }
    // A document still without a due date had no charging line, so it falls due on its own date.
    for (IosDocument& d : docs)
        if (d.datval.isEmpty())
            d.datval = d.datum;
    return docs;
}

// Moves what payments left over onto open invoices, oldest due first; `anyDate` lets an advance
// pay invoices dated after it.
void closeAgainstInvoices(QList<IosDocument>& docs, bool anyDate)
{
    // Both lists hold positions, so sorting them leaves docs in place. Take invoices of 1000 due
    // 20 January and 500 due 10 February, and a payment of 1200 on 15 February: the first invoice
    // takes 1000, the second takes 200 and stays open at 300.
    QList<qsizetype> invoices;
    for (qsizetype i = 0; i < docs.size(); ++i)
        if (docs[i].open().sign() > 0)
            invoices.append(i);
    std::stable_sort(invoices.begin(), invoices.end(), [&docs](qsizetype a, qsizetype b) {
        return docs[a].datval != docs[b].datval ? docs[a].datval < docs[b].datval : docs[a].datum < docs[b].datum;
    });
    // An overpaid invoice counts here too: charge 100 with paid 150 has 50 to pass on. A reversal
    // with charge -200 also has a negative rest, but the charge test leaves it out.
    QList<qsizetype> payments;
    for (qsizetype i = 0; i < docs.size(); ++i)
        if (docs[i].open().sign() < 0 && docs[i].charge.sign() >= 0) // a reversed invoice pays nothing
            payments.append(i);
    std::stable_sort(payments.begin(), payments.end(), [&docs](qsizetype a, qsizetype b) { return docs[a].datum < docs[b].datum; });
    for (qsizetype p : payments) {
        IosDocument& pay = docs[p];
        for (qsizetype i : invoices) {
            if (pay.open().sign() >= 0)
                break;
            IosDocument& inv = docs[i];
            const ZuvDecimal open = inv.open();
            // The invoice list was made once, so one that an earlier payment has settled since is
            // passed over here. A date that is too late skips this invoice and doesn't end the
            // loop, because the order is by due date: an invoice due later may be dated earlier
            // and still qualify.
            if (open.sign() <= 0 || (!anyDate && inv.datum > pay.datum))
                continue;
            // Positive, because the check above ends the loop once the payment is used up; that
            // also keeps the division below away from zero.
            const ZuvDecimal left = -pay.open();
            const ZuvDecimal take = open.compareTo(left) < 0 ? open : left;
            // The foreign part moves in the proportion of the dinars taken.
            ZuvDecimal ftake;
            // With 12.00 foreign on a payment of 1200, taking 1000 moves 12 * 1000 / 1200 = 10.00.
            // The next take works on what remains, so taking the last 200 of 200 carries the
            // remaining 2.00 along and leaves no rounding rest.
            if (!pay.fopen().isZero())
                ftake = (-pay.fopen() * take).divide(left, 2);
            inv.paid = inv.paid + take;
            inv.fpaid = inv.fpaid + ftake;
            // What entered the invoice leaves the payment, in both currencies. Changing one side
            // alone would break the partner's balance.
            pay.paid = pay.paid - take;
            pay.fpaid = pay.fpaid - ftake;
            // The day the money came in, which for an overpaid invoice can be later than the
            // invoice's own date.
            const QString when = pay.datupl.isEmpty() ? pay.datum : pay.datupl;
            if (when > inv.datupl)
                inv.datupl = when;
        }
    }
}

// saldo and dsaldo come from the exact amounts before rounding. Negative means more paid than
// charged, on receivable and payable accounts alike.
QJsonObject itemRow(const QString& code, const QString& datum, const QString& datval, const QString& datupl, const QString& brdok,
                    const ZuvDecimal& dug, const ZuvDecimal& pot, const ZuvDecimal& ddug, const ZuvDecimal& dpot)
{
    return QJsonObject{{"subanal", code},       {"datum", datum},        {"datval", datval},     {"datupl", datupl},
                       {"brdok", brdok},        {"dug", money(dug)},     {"pot", money(pot)},    {"saldo", money(dug - pot)},
                       {"ddug", money(ddug)},   {"dpot", money(dpot)},   {"dsaldo", money(ddug - dpot)}};
}

// The statement's rows of one partner.
QJsonArray partnerRows(const QString& code, const QList<IosLine>& lines, const IosOptions& o)
{
    QJsonArray rows;
    // An empty presek lets everything through; otherwise the cut day itself still counts as due.
    const auto dueIn = [&o](const QString& due) { return o.presek.isEmpty() || due.left(10) <= o.presek; };
    if (o.svePromene) {
        // Every change of the period, what lies before it as one opening row.
        ZuvDecimal oc, op, ofc, ofp;
        // Set by any earlier line, even if the sums cancel out, so the opening row appears
        // whenever something was booked before the period. The due-date cut isn't applied to it.
        bool opening = false;
        for (const IosLine& l : lines) {
            if (l.datum < o.from) {
                oc = oc + l.charge;
                op = op + l.paid;
                ofc = ofc + l.fcharge;
                ofp = ofp + l.fpaid;
                opening = true;
            }
        }
        if (opening)
            rows.append(itemRow(code, o.from, o.from, QString(), QStringLiteral("Početno stanje"), oc, op, ofc, ofp));
        for (const IosLine& l : lines) {
            if (l.datum < o.from)
                continue;
            const QString due = validDate(l.datval) ? l.datval : l.datum;
            if (!dueIn(due))
                continue;
            rows.append(itemRow(code, l.datum, due, l.paid.isZero() ? QString() : l.datum, l.brdok, l.charge, l.paid, l.fcharge, l.fpaid));
        }
        return rows;
    }
    QList<IosDocument> docs = documentsOf(lines);
    // This pass comes first so that a payment settles invoices of its own time before its rest may
    // go to later ones. An advance of 300 on 5 January and an invoice of 800 on 10 January are
    // left alone here; the second pass leaves 500 open.
    if (o.automatsko)
        closeAgainstInvoices(docs, false);
    if (o.pretplate)
        closeAgainstInvoices(docs, true);
    std::stable_sort(docs.begin(), docs.end(), [](const IosDocument& a, const IosDocument& b) {
        return a.datum != b.datum ? a.datum < b.datum : a.brdok < b.brdok;
    });
    // An invoice of 1000.00 dinars and 10.00 foreign, paid by 1000.00 dinars alone, is dropped
    // although its foreign rest is 10.00.
    for (const IosDocument& d : docs) {
        // Closed in dinars is closed; a foreign rest only stands where no dinars were booked.
        if (d.open().isZero() && (d.fopen().isZero() || !d.charge.isZero() || !d.paid.isZero()))
            continue;
        // The cut comes after closing, so a payment made after the cut day has already settled
        // older invoices.
        if (!dueIn(d.datval))
            continue;
        // A negative rest with a charge, as for a reversal or an overpaid invoice, doesn't come in
        // here and keeps its full charge and payment.
        if (d.charge.isZero() && d.open().sign() < 0) {
            // An advance or a payment no invoice took: only what is left of it.
            rows.append(itemRow(code, d.datum, d.datval, d.datupl, d.brdok, {}, -d.open(), {}, -d.fopen()));
            continue;
        }
        rows.append(itemRow(code, d.datum, d.datval, d.datupl, d.brdok, d.charge, d.paid, d.fcharge, d.fpaid));
    }
    return rows;
}

QJsonObject upperRow(const QStringList& columns, const QStringList& values)
{
    QJsonObject o;
    // Stops at the shorter list. The trimming matters to iosRoute, which compares KOMER exactly.
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        o.insert(columns[i].toUpper(), values[i].trimmed());
    return o;
}

// The firm that issues the statements: its FGLOBAL row, completed from its master data row.
QJsonObject issuerOf(RequestContext& ctx, sql::Database& db)
{
    // All eight keys exist from the start, so a value found nowhere goes out as empty text and not
    // as a missing key. FGLOBAL is asked first; the sources after it fill only keys that are still
    // empty.
    QJsonObject issuer{{"NAZIV", ""}, {"ADRESA", ""}, {"POSTA", ""}, {"PIB", ""}, {"MATBR", ""}, {"ZIRORAC", ""}, {"EMAIL", ""}, {"TEL", ""}};
    const QStringList fg = db.columns(QStringLiteral("fglobal"));
    const std::pair<const char*, const char*> fromFglobal[] = {{"NAZIV", "gnaziv"}, {"ADRESA", "gadresa"}, {"POSTA", "gposta"},
                                                               {"PIB", "gpib"},     {"MATBR", "gmatbr"},   {"ZIRORAC", "gzr1"}};
    for (const auto& [key, column] : fromFglobal) {
        // Naming a column the table lacks would make the query fail.
        if (!fg.contains(QLatin1StringView(column)))
            continue;
        // A column name can't be bound as a parameter, so it comes from the fixed list above. The
        // row with id '*' is preferred; without one, some other row serves.
        issuer.insert(QLatin1StringView(key),
                      db.scalar(QStringLiteral("SELECT TRIM(%1) FROM fglobal ORDER BY CASE WHEN TRIM(id) = '*' THEN 0 ELSE 1 END LIMIT 1")
                                    .arg(QLatin1StringView(column))));
    }
    // The firm's own bank account, when FGLOBAL keeps none: the first of its accounts list.
    if (issuer.value(QStringLiteral("ZIRORAC")).toString().isEmpty() && db.tableExists(QStringLiteral("s_zr")))
        issuer.insert(QStringLiteral("ZIRORAC"),
                      db.scalar(QStringLiteral("SELECT TRIM(zirorac) FROM s_zr WHERE TRIM(tip) = 'Z' AND TRIM(zirorac) <> '' ORDER BY CAST(auto AS INTEGER) LIMIT 1")));
    // The seven columns must stay in the order of the keys below. ZIRORAC isn't among them, so
    // this source doesn't fill it.
    const QList<QStringList> firm = ctx.server.central().query(
        QStringLiteral("SELECT TRIM(naziv), TRIM(adresa), TRIM(mesto), TRIM(pib), TRIM(mb), TRIM(email), TRIM(tel) FROM firms WHERE firm_id = ?"),
        {ctx.firmId});
    if (!firm.isEmpty()) {
        const char* keys[] = {"NAZIV", "ADRESA", "POSTA", "PIB", "MATBR", "EMAIL", "TEL"};
        for (int i = 0; i < 7; ++i)
            if (issuer.value(QLatin1StringView(keys[i])).toString().isEmpty())
                issuer.insert(QLatin1StringView(keys[i]), firm[0][i]);
    }
    return issuer;
}

// Checks the request, gathers each partner's lines in one pass over the ledger, then has
// partnerRows turn them into rows and totals those. Bad input is refused before that pass begins.
Reply iosRoute(RequestContext& ctx)
{
    requireIosRight(ctx);
    sql::Database& db = financeDb(ctx);
    const QString konto = ctx.bodyString(QStringLiteral("konto")).trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite konto."));
    const QList<QStringList> account = db.query(QStringLiteral("SELECT TRIM(naziv), TRIM(fax) FROM s_kp WHERE TRIM(sifra) = ?"), {konto});
    if (account.isEmpty())
        throw HttpError(400, QStringLiteral("Konto %1 nije u kontnom planu.").arg(konto));
    // A chart entry whose fax begins with 4 is enough. Otherwise one ledger line with a known
    // partner code qualifies the account; the inner LIMIT 1 ends the search there, so the count is
    // 0 or 1. This 4 is in another column than the one receivable looks at below.
    const bool partnerAccount =
        account[0][1].startsWith(u'4')
        || db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM fin_glk g WHERE TRIM(g.konto) = ?1 AND TRIM(g.subanal) <> '' "
                                    "AND TRIM(g.subanal) IN (SELECT TRIM(sifra) FROM s_pp) LIMIT 1)"),
                     {konto})
                   .toInt()
               > 0;
    if (!partnerAccount)
        throw HttpError(400, QStringLiteral("Konto %1 nije konto partnera.").arg(konto));

    IosOptions o;
    o.automatsko = ctx.bodyBool(QStringLiteral("automatsko"), true);
    o.prazni = ctx.bodyBool(QStringLiteral("prazni"));
    o.pretplate = ctx.bodyBool(QStringLiteral("pretplate"));
    o.svePromene = ctx.bodyBool(QStringLiteral("sve_promene"));
    o.stornoUplata = ctx.bodyBool(QStringLiteral("storno_uplata"));
    const QDate from = requiredDate(ctx, "datum_od", QStringLiteral("od"));
    const QDate to = requiredDate(ctx, "datum_do", QStringLiteral("do"));
    if (from > to)
        throw HttpError(400, QStringLiteral("Period od ne može biti posle Perioda do."));
    // ISO text, because ledger dates are compared as text both in the SQL and in partnerRows.
    o.from = from.toString(Qt::ISODate);
    o.to = to.toString(Qt::ISODate);
    if (!ctx.bodyString(QStringLiteral("presek_valute")).trimmed().isEmpty())
        o.presek = requiredDate(ctx, "presek_valute", QStringLiteral("preseka valute")).toString(Qt::ISODate);
    const QString partnerFrom = ctx.bodyString(QStringLiteral("partner_od")).trimmed();
    const QString partnerTo = ctx.bodyString(QStringLiteral("partner_do")).trimmed();
    const QString sifoj = ctx.bodyString(QStringLiteral("sifoj")).trimmed();
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString komer = restrictedKomer(ctx);
    // An account whose code starts with 4 is read from the credit side, so a supplier's invoice is
    // a charge there.
    const bool receivable = !konto.startsWith(u'4');

    // The partners' code-list rows, upper-case keys as the documents read them.
    const QStringList infoColumns{QStringLiteral("sifra"), QStringLiteral("naziv"), QStringLiteral("adresa"), QStringLiteral("posta"),
                                  QStringLiteral("pib"),   QStringLiteral("matbr"), QStringLiteral("zirorac"), QStringLiteral("email"),
                                  QStringLiteral("tel"),   QStringLiteral("komer"), QStringLiteral("valuta")};
    // Columns that s_pp lacks are left out of the query. sifra has to stay first, since r[0] keys
    // the partners below.
    QStringList present;
    const QStringList ppColumns = db.columns(QStringLiteral("s_pp"));
    for (const QString& c : infoColumns)
        if (ppColumns.contains(c))
            present << c;
    QStringList selected;
    for (const QString& c : present)
        selected << QStringLiteral("COALESCE(%1, '')").arg(c);
    QHash<QString, QJsonObject> partners;
    for (const QStringList& r : db.query(QStringLiteral("SELECT ") + selected.join(u',') + QStringLiteral(" FROM s_pp")))
        partners.insert(r[0].trimmed(), upperRow(present, r));

    std::map<QString, QList<IosLine>, bool (*)(const QString&, const QString&)> byPartner(
        [](const QString& a, const QString& b) { return compareCodes(a, b) < 0; });
    // There is no lower date bound: earlier lines make up the opening row or documents still open.
    // An empty vnal or sifoj switches its own filter off.
    sql::Statement st(db, QStringLiteral("SELECT TRIM(subanal), datum, datval, TRIM(brdok), TRIM(vnal), TRIM(nalog), rbr, dug, pot, vdug, vpot "
                                         "FROM fin_glk WHERE TRIM(konto) = ?1 AND SUBSTR(datum, 1, 10) <= ?2 AND (?3 = '' OR TRIM(vnal) = ?3) "
                                         "AND (?4 = '' OR TRIM(sifoj) = ?4) AND TRIM(subanal) <> ''"));
    st.bindAll({konto, o.to, vnal, sifoj});
    while (st.step()) {
        const QString code = st.text(0);
        // A line whose code has no s_pp row stays out of the rows and the totals alike.
        const auto partner = partners.constFind(code);
        if (partner == partners.constEnd())
            continue;
        if (!partnerFrom.isEmpty() && compareCodes(code, partnerFrom) < 0)
            continue;
        if (!partnerTo.isEmpty() && compareCodes(code, partnerTo) > 0)
            continue;
        if (!komer.isEmpty() && partner->value(QStringLiteral("KOMER")).toString() != komer)
            continue;
        IosLine l;
        l.datum = st.text(1).left(10);
        l.datval = st.text(2).left(10);
        l.brdok = st.text(3);
        l.vnal = st.text(4);
        l.nalog = st.text(5);
        l.rbr = st.integer(6);
        const ZuvDecimal dug = amountOf(st.text(7)), pot = amountOf(st.text(8));
        const ZuvDecimal vdug = amountOf(st.text(9)), vpot = amountOf(st.text(10));
        // From here on charge and paid mean the same for both kinds of account, and no later sum
        // depends on the kind.
        l.charge = receivable ? dug : pot;
        l.paid = receivable ? pot : dug;
        l.fcharge = receivable ? vdug : vpot;
        l.fpaid = receivable ? vpot : vdug;
        // Charge -200 and paid 0 become charge 0 and paid 200. The balance stays -200, but
        // closeAgainstInvoices now accepts the line as a payment, which it refuses while the
        // charge is negative.
        if (o.stornoUplata && l.charge.sign() < 0) {
            // A reversal on the charge side counts as a payment.
            l.paid = l.paid - l.charge;
            l.charge = ZuvDecimal();
            l.fpaid = l.fpaid - l.fcharge;
            l.fcharge = ZuvDecimal();
        }
        byPartner[code].append(std::move(l));
    }

    QJsonArray rows, partnerList;
    QJsonObject partnerInfo;
    QSet<QString> currencies;
    for (auto& [code, lines] : byPartner) {
        // documentsOf depends on this order. nalog is compared as a number, so 9 comes before 10,
        // and text that isn't a number counts as 0.
        std::stable_sort(lines.begin(), lines.end(), [](const IosLine& a, const IosLine& b) {
            if (a.datum != b.datum)
                return a.datum < b.datum;
            if (a.vnal != b.vnal)
                return a.vnal < b.vnal;
            if (a.nalog.toLongLong() != b.nalog.toLongLong())
                return a.nalog.toLongLong() < b.nalog.toLongLong();
            return a.rbr < b.rbr;
        });
        const QJsonArray mine = partnerRows(code, lines, o);
        // Totals are summed from the rows as sent, so they agree with the items to the cent and
        // leave out whatever the due-date cut removed.
        ZuvDecimal dug, pot, ddug, dpot;
        for (const QJsonValue& v : mine) {
            const QJsonObject r = v.toObject();
            dug = dug + amountOf(r.value(QStringLiteral("dug")).toString());
            pot = pot + amountOf(r.value(QStringLiteral("pot")).toString());
            ddug = ddug + amountOf(r.value(QStringLiteral("ddug")).toString());
            dpot = dpot + amountOf(r.value(QStringLiteral("dpot")).toString());
        }
        // This also drops a partner whose rows under sve_promene cancel out. With prazni he stays
        // in the list, even with no rows, provided the ledger pass kept a line of his.
        if (!o.prazni && (dug - pot).isZero() && (ddug - dpot).isZero())
            continue;
        const QJsonObject info = partners.value(code);
        for (const QJsonValue& v : mine)
            rows.append(v);
        partnerList.append(QJsonObject{{"subanal", code},
                                       {"naziv", info.value(QStringLiteral("NAZIV")).toString()},
                                       {"email", info.value(QStringLiteral("EMAIL")).toString()},
                                       {"dug", money(dug)},
                                       {"pot", money(pot)},
                                       {"saldo", money(dug - pot)},
                                       {"ddug", money(ddug)},
                                       {"dpot", money(dpot)},
                                       {"dsaldo", money(ddug - dpot)}});
        // KOMER was needed for the filter above and isn't sent on.
        QJsonObject shown = info;
        shown.remove(QStringLiteral("KOMER"));
        partnerInfo.insert(code, shown);
        // A partner whose foreign amounts are settled has no say in the statement's currency.
        const QString valuta = info.value(QStringLiteral("VALUTA")).toString();
        if (!valuta.isEmpty() && !(ddug - dpot).isZero())
            currencies.insert(valuta);
    }
    // Dates go back in the spelling the request used, not as ISO text. odpovedna_osoba passes
    // through without affecting any figure.
    QJsonObject options{{"konto", konto},
                        {"automatsko", o.automatsko},
                        {"prazni", o.prazni},
                        {"pretplate", o.pretplate},
                        {"sve_promene", o.svePromene},
                        {"storno_uplata", o.stornoUplata},
                        {"datum_od", ctx.bodyString(QStringLiteral("datum_od"))},
                        {"datum_do", ctx.bodyString(QStringLiteral("datum_do"))},
                        {"presek_valute", ctx.bodyString(QStringLiteral("presek_valute"))},
                        {"partner_od", partnerFrom},
                        {"partner_do", partnerTo},
                        {"sifoj", sifoj},
                        {"vnal", vnal},
                        {"odpovedna_osoba", ctx.bodyString(QStringLiteral("odpovedna_osoba"))}};
    // valuta is filled when the partners with a foreign balance share one currency; with two
    // different ones it is empty.
    return Reply::ok({{"konto", konto},
                      {"konto_naziv", account[0][0]},
                      {"receivable", receivable},
                      {"valuta", currencies.size() == 1 ? *currencies.begin() : QString()},
                      {"options", options},
                      {"issuer", issuerOf(ctx, db)},
                      {"partner_info", partnerInfo},
                      {"partners", partnerList},
                      {"rows", rows}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_ios)
{
    routes.post(QStringLiteral("/fin/ios"), Access::Firm, iosRoute);
}
