// Default interest (/fin/kamate): the firm's interest calculations, a header (partner, period,
// kind of interest, rate list or rate, method, tax, four flags) with its entries, kept in the
// family's own tables; the rate lists are the code list s_ks (lists with tip " ", their dated rates
// with tip "D"). Entries are filled from the one ledger fin_glk, one per posted side of a line.
// The calculation is made here, exactly in decimals, and answered as a report the workstation
// shows as it comes. Writes need "F", a writable firm and `potvrdjeno`; a page's key never names
// a column: every field is taken from a fixed list.

#include "appserver/ledger/fin_amount.h"
#include "appserver/finance/fin_kamate_sources.h"
#include "appserver/finance/fin_kamate_tables.h"
#include "appserver/finance/fin_support.h"
#include "appserver/http/server_state.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/decimal/zuv_decimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// ---- storage ----

sql::Database& interestDb(RequestContext& ctx)
{
    // Each route handler below gets its database here, so the interest tables are ensured before
    // the first SELECT on them and before a handler opens its transaction.
    sql::Database& db = financeDb(ctx);
    ensureInterestTables(db);
    return db;
}

// Either letter opens the reads: a lowercase "f" is enough to list and calculate, while changes go
// through requireWrite and need the capital "F".
void requireRead(const RequestContext& ctx)
{
    if (ctx.access.apl.contains(u'f') || ctx.access.apl.contains(u'F'))
        return;
    throw HttpError(403, QStringLiteral("Nemate pravo na obračun kamate."));
}

// The checks run from the general to the particular: the right to the module, then a writable firm
// with "F", then the page's confirmation. A request without `potvrdjeno` gets 400 and no handler
// has touched the database by then.
void requireWrite(RequestContext& ctx)
{
    requireRead(ctx);
    ctx.requireWritable(QStringLiteral("F"));
    if (!ctx.bodyBool(QStringLiteral("potvrdjeno")))
        throw HttpError(400, QStringLiteral("Izmena obračuna kamate nije potvrđena."));
}

// JSON null, a missing key, an object and an array all become empty text, so callers test for
// emptiness alone. Numbers and booleans are accepted beside strings, so a page may send 5 or "5"
// for the same field.
QString valueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

// Text counts as set for "1", "T", "TRUE" and "D" in either letter case. Everything else, a
// missing key included, is false, so a flag that a page leaves out is stored as off.
bool flagOf(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed().toUpper();
    return t == u"1" || t == u"T" || t == u"TRUE" || t == u"D";
}

// A comma is first read as the decimal sign, so "12,5" gives 12.5. Text that cannot be parsed that
// way, such as "1.234,56", which becomes "1.234.56", goes to finReadAmount in its untouched form.
// Empty text gives nothing rather than zero, so a caller can tell the two apart.
std::optional<ZuvDecimal> decimalOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    try {
        return ZuvDecimal::parse(QString(t).replace(u',', u'.'));
    } catch (const AppError&) {
        return finance::finReadAmount(t);
    }
}

// Empty or unreadable text counts as zero here. It serves stored values; what a user types goes
// through finTypedAmount instead, which is where wrong input is refused.
ZuvDecimal amountOf(const QString& text)
{
    return decimalOf(text).value_or(ZuvDecimal());
}

// The page's form of a date, which headerJson also hands back to headerValues during a
// calculation. The format therefore has to stay one that isoDate reads. An empty or invalid stored
// date is shown as empty text.
QString shownDate(const QString& iso)
{
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Dates are kept and compared as ISO text: with year, month and day in fixed width, string order
// is date order, which the period checks and the SQL ranges rely on. Invalid input gives empty
// text, and the callers turn that into a 400.
QString isoDate(const QJsonValue& v)
{
    const QDate d = finParseDate(valueText(v));
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString bodyText(RequestContext& ctx, const char* key)
{
    return valueText(ctx.body().value(QLatin1StringView(key))).trimmed();
}

// The header fields a page may write, by the key it sends and the column it goes to.
struct HeaderValues
{
    QString broj, naziv, adresa, posta, pib, konto, subanal;
    // `brdok` has two meanings, chosen by `vrsta`: the code of a rate list for "1", the rate
    // itself in percent for "2" and "3". `iznos` is the tax as a percentage of the interest, not
    // an amount. Both dates are ISO text.
    QString datdok, datval, vrsta, metod, brdok, dp, iznos;
    bool negkam = false, kamkam = false, presek = false, obrview = false;
};

// A rate of interest is typed with up to this many decimals.
constexpr int kRatePlaces = 6;

bool rateListExists(sql::Database& db, const QString& code)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_ks WHERE TRIM(tip) = '' AND TRIM(sifra) = ?"), {code}).toInt() > 0;
}

// Reads and checks what a header needs to be calculated.
HeaderValues headerValues(sql::Database& db, const QJsonObject& v)
{
    HeaderValues h;
    // Every text field is trimmed and cut to its length here, so longer input is shortened rather
    // than refused. A missing key reads as empty text, which the optional fields accept.
    const auto text = [&v](const char* key, int most) { return valueText(v.value(QLatin1StringView(key))).trimmed().left(most); };
    h.broj = text("BROJ", 10);
    h.naziv = text("NAZIV", 100);
    h.adresa = text("ADRESA", 100);
    h.posta = text("POSTA", 60);
    h.pib = text("PIB", 20);
    h.konto = text("KONTO", 10);
    h.subanal = text("SUBANAL", 10);
    h.datdok = isoDate(v.value(QStringLiteral("DATDOK")));
    h.datval = isoDate(v.value(QStringLiteral("DATVAL")));
    // An empty string stands for a missing or invalid date. A period of a single day passes this
    // check; as the end day is not counted, it gives zero days of interest.
    if (h.datdok.isEmpty() || h.datval.isEmpty() || h.datdok > h.datval)
        throw HttpError(400, QStringLiteral("Proverite period."));
    h.vrsta = text("VRSTA", 1);
    if (h.vrsta != u"1" && h.vrsta != u"2" && h.vrsta != u"3")
        throw HttpError(400, QStringLiteral("Vrsta kamate je 1 (iz kamatnih listi), 2 (mesečna fiksna) ili 3 (dnevna)."));
    h.metod = text("METOD", 1).toUpper();
    if (h.metod != u"P" && h.metod != u"K")
        throw HttpError(400, QStringLiteral("Metod obračuna je P ili K."));
    h.dp = text("DP", 1).toUpper();
    if (h.dp != u"D" && h.dp != u"V")
        throw HttpError(400, QStringLiteral("Obračun prema datumu je D (dokumenta) ili V (valute)."));
    h.brdok = text("BRDOK", 20);
    // For kind 1 the list has to exist now, and because a calculation runs these checks again, a
    // list removed later is reported there too. For the other kinds the rate has to be above zero
    // and is stored in the decimal's own text form, so that sameCalculation can compare it as
    // text.
    if (h.vrsta == u"1") {
        if (h.brdok.isEmpty() || !rateListExists(db, h.brdok))
            throw HttpError(400, QStringLiteral("Izaberite kamatnu listu."));
    } else {
        const QString positive = QStringLiteral("Kamatna stopa mora biti pozitivna.");
        const ZuvDecimal rate = ZuvDecimal::parse(finTypedAmount(h.brdok, QStringLiteral("BRDOK"), kRatePlaces, true, positive));
        if (rate.sign() <= 0)
            throw HttpError(400, positive);
        h.brdok = rate.toString();
    }
    // Zero tax is allowed and a negative one refused. The parsed value is written back as text, so
    // the same tax has one stored form whether it was typed with a comma or a point.
    const ZuvDecimal tax = ZuvDecimal::parse(finTypedAmount(v.value(QStringLiteral("IZNOS")), QStringLiteral("IZNOS"), 2, true, QStringLiteral("Proverite porez.")));
    if (tax.sign() < 0)
        throw HttpError(400, QStringLiteral("Proverite porez."));
    h.iznos = tax.toString();
    h.negkam = flagOf(v.value(QStringLiteral("L_NEGKAM")));
    h.kamkam = flagOf(v.value(QStringLiteral("L_KAMKAM")));
    h.presek = flagOf(v.value(QStringLiteral("L_PRESEK")));
    h.obrview = flagOf(v.value(QStringLiteral("L_OBRVIEW")));
    return h;
}

// The next free number: the highest whole number plus one; read in the writing transaction.
QString nextNumber(sql::Database& db)
{
    // Numbers holding anything but digits are left out of the maximum: with "7", "12" and "15/A"
    // stored, the next number is 13. An empty table gives 1. Two callers could read the same
    // maximum outside a transaction, so it has to be read in the one that inserts.
    const qint64 top = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(broj AS INTEGER)), 0) FROM fin_kamate "
                                                "WHERE TRIM(broj) <> '' AND TRIM(broj) NOT GLOB '*[^0-9]*'"))
                           .toLongLong();
    return QString::number(top + 1);
}

// The number is the key by which entries find their header and which the pages send back. The
// pattern also refuses empty text, blanks and letters outside A to Z.
void requireNumberForm(const QString& broj)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z/-]{1,10}$"));
    if (!form.match(broj).hasMatch())
        throw HttpError(400, QStringLiteral("Broj obračuna je do 10 slova, cifara, \"/\" ili \"-\"."));
}

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The header is taken by value because the number may be filled in here; the caller learns it from
// the return value. Callers hold an open transaction, so the choice of the number, the check for a
// duplicate and the insert belong together.
QString insertHeader(RequestContext& ctx, sql::Database& db, HeaderValues h)
{
    if (h.broj.isEmpty())
        h.broj = nextNumber(db);
    requireNumberForm(h.broj);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_kamate WHERE broj = ?"), {h.broj}).toInt() > 0)
        throw HttpError(409, QStringLiteral("Obračun broj %1 već postoji.").arg(h.broj));
    db.execute(QStringLiteral("INSERT INTO fin_kamate(broj, konto, subanal, naziv, adresa, posta, pib, datdok, datval, vrsta, metod, brdok, dp, "
                              "iznos, l_negkam, l_kamkam, l_presek, l_obrview, changed_by, changed_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {h.broj, h.konto, h.subanal, h.naziv, h.adresa, h.posta, h.pib, h.datdok, h.datval, h.vrsta, h.metod, h.brdok, h.dp, h.iznos,
                h.negkam ? 1 : 0, h.kamkam ? 1 : 0, h.presek ? 1 : 0, h.obrview ? 1 : 0, ctx.operId, stamp()});
    return h.broj;
}

// The order of these columns is a contract: headerJson reads them by position, and calculateRoute
// takes the name, address, post and PIB from positions 2, 10, 11 and 12. A new column belongs at
// the end, or all those positions have to move with it.
const char* const kHeaderSelect = "SELECT auto, broj, naziv, datdok, datval, vrsta, metod, brdok, dp, iznos, adresa, posta, pib, "
                                  "l_negkam, l_kamkam, l_presek, l_obrview, konto, subanal FROM fin_kamate";

// The keys are those headerValues reads, so a stored row can be passed through this form and
// checked again. The flags are stored as 1 or 0, and anything but "1" shows as off.
QJsonObject headerJson(const QStringList& r)
{
    return QJsonObject{{"AUTO", r[0].toLongLong()}, {"BROJ", r[1]},          {"NAZIV", r[2]},      {"DATDOK", shownDate(r[3])},
                       {"DATVAL", shownDate(r[4])}, {"VRSTA", r[5]},         {"METOD", r[6]},      {"BRDOK", r[7]},
                       {"DP", r[8]},                {"IZNOS", r[9]},         {"ADRESA", r[10]},    {"POSTA", r[11]},
                       {"PIB", r[12]},              {"L_NEGKAM", r[13] == u"1"}, {"L_KAMKAM", r[14] == u"1"}, {"L_PRESEK", r[15] == u"1"},
                       {"L_OBRVIEW", r[16] == u"1"}, {"KONTO", r[17]},       {"SUBANAL", r[18]}};
}

// Besides reading the row, this is the existence check of the other routes, which call it and drop
// the result just for its 404.
QStringList headerRow(sql::Database& db, const QString& broj)
{
    const QList<QStringList> rows = db.query(QString::fromLatin1(kHeaderSelect) + QStringLiteral(" WHERE broj = ?"), {broj});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Obračun broj %1 ne postoji.").arg(broj));
    return rows[0];
}

// Tells the page whether to offer changes. It enforces nothing by itself: the writing routes check
// again in requireWrite.
bool readOnlyFor(const RequestContext& ctx)
{
    return ctx.access.readonly || !ctx.access.apl.contains(u'F');
}

// ---- the routes of the calculations and their entries ----

Reply listRoute(RequestContext& ctx)
{
    requireRead(ctx);
    sql::Database& db = interestDb(ctx);
    QJsonArray rows;
    // Numbers that begin with a digit sort by value, so 2 comes before 12. SQLite's CAST reads the
    // leading digits, which puts "12/A" beside "12", and `broj` then settles the order between
    // them. Numbers that begin with a letter get 1e18 and follow at the end.
    for (const QStringList& r : db.query(QString::fromLatin1(kHeaderSelect)
                                         + QStringLiteral(" ORDER BY CASE WHEN broj GLOB '[0-9]*' THEN CAST(broj AS INTEGER) ELSE 1e18 END, broj")))
        rows.append(headerJson(r));
    return Reply::ok({{"rows", rows}, {"readonly", readOnlyFor(ctx)}});
}

Reply listsRoute(RequestContext& ctx)
{
    requireRead(ctx);
    sql::Database& db = interestDb(ctx);
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_ks WHERE TRIM(tip) = '' ORDER BY TRIM(sifra)")))
        rows.append(QJsonObject{{"SIFRA", r[0]}, {"NAZIV", r[1]}});
    return Reply::ok({{"rows", rows}});
}

Reply entriesRoute(RequestContext& ctx)
{
    requireRead(ctx);
    sql::Database& db = interestDb(ctx);
    const QString broj = ctx.query(QStringLiteral("broj")).trimmed();
    // Without this call an unknown number would answer with an empty list, as if the calculation
    // existed and had no entries.
    headerRow(db, broj);
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, datdok, datval, brdok, dp, iznos FROM fin_kamate_stavke WHERE broj = ? "
                                                        "ORDER BY datdok, auto"),
                                         {broj}))
        rows.append(QJsonObject{{"AUTO", r[0].toLongLong()}, {"DATDOK", shownDate(r[1])}, {"DATVAL", shownDate(r[2])},
                                {"BRDOK", r[3]},              {"DP", r[4]},                {"IZNOS", r[5]}});
    QJsonObject reply{{"rows", rows}};
    // Entries whose ledger lines changed or went since they were taken: said, so that the page
    // offers to take the lines again.
    if (const qsizetype changed = finInterestChangedEntries(db, broj).size()) {
        reply.insert(QStringLiteral("sources_changed"), qint64(changed));
        reply.insert(QStringLiteral("sources_notice"),
                     QStringLiteral("Stavke obračuna preuzete iz finansijskih promena koje su u međuvremenu izmenjene ili obrisane: %1. "
                                    "Preuzmite promene ponovo.")
                         .arg(changed));
    }
    return Reply::ok(reply);
}

Reply partnersRoute(RequestContext& ctx)
{
    requireRead(ctx);
    sql::Database& db = interestDb(ctx);
    const QString konto = ctx.query(QStringLiteral("konto")).trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje konto."));
    QJsonArray rows;
    // Offers the partners that have at least one ledger line on the account, not the whole code
    // list. Codes sort by value, so 2 comes before 10; a code without leading digits casts to 0
    // and comes first.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(p.sifra), TRIM(p.naziv) FROM s_pp p WHERE TRIM(p.sifra) IN "
                                                        "(SELECT DISTINCT TRIM(subanal) FROM fin_glk WHERE TRIM(konto) = ? AND TRIM(subanal) <> '') "
                                                        "ORDER BY CAST(TRIM(p.sifra) AS INTEGER), TRIM(p.sifra)"),
                                         {konto}))
        rows.append(QJsonObject{{"SIFRA", r[0]}, {"NAZIV", r[1]}});
    return Reply::ok({{"rows", rows}});
}

Reply saveRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    const QString mode = bodyText(ctx, "mode");
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    // The transaction opens before headerValues, so the check that the rate list exists and the
    // write that depends on it see the same data. A refusal throws before commit is reached.
    sql::Transaction tx(db);
    HeaderValues h = headerValues(db, values);
    QString broj;
    if (mode == u"add") {
        broj = insertHeader(ctx, db, h);
    } else if (mode == u"edit") {
        const QString autoId = bodyText(ctx, "auto");
        const QList<QStringList> found = db.query(QStringLiteral("SELECT broj FROM fin_kamate WHERE auto = ?"), {autoId});
        if (found.isEmpty())
            throw HttpError(404, QStringLiteral("Obračun više ne postoji."));
        broj = found[0][0];
        // The number, account and partner are left out of the update on purpose of the links:
        // entries refer to the header by `broj`, and changing it here would leave them without
        // one. Whatever a page sends for those three fields in edit mode has no effect.
        db.execute(QStringLiteral("UPDATE fin_kamate SET naziv = ?, adresa = ?, posta = ?, pib = ?, datdok = ?, datval = ?, vrsta = ?, metod = ?, "
                                  "brdok = ?, dp = ?, iznos = ?, l_negkam = ?, l_kamkam = ?, l_presek = ?, l_obrview = ?, changed_by = ?, "
                                  "changed_at = ? WHERE auto = ?"),
                   {h.naziv, h.adresa, h.posta, h.pib, h.datdok, h.datval, h.vrsta, h.metod, h.brdok, h.dp, h.iznos, h.negkam ? 1 : 0,
                    h.kamkam ? 1 : 0, h.presek ? 1 : 0, h.obrview ? 1 : 0, ctx.operId, stamp(), autoId});
    } else {
        throw HttpError(400, QStringLiteral("Nepoznat način upisa."));
    }
    tx.commit();
    // The row is read again after the commit, so the page shows what was stored, such as the
    // assigned number and the cut or normalised values, rather than what it sent.
    return Reply::ok({{"broj", broj}, {"header", headerJson(headerRow(db, broj))}});
}

Reply deleteRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    const QString broj = bodyText(ctx, "broj");
    // The entries go before their header within one transaction, so a failure between the two
    // deletes does not leave a commit with half of the calculation. headerRow makes a repeated
    // delete answer 404.
    sql::Transaction tx(db);
    headerRow(db, broj);
    db.execute(QStringLiteral("DELETE FROM fin_kamate_stavke WHERE broj = ?"), {broj});
    db.execute(QStringLiteral("DELETE FROM fin_kamate WHERE broj = ?"), {broj});
    tx.commit();
    return Reply::ok();
}

// An entry that has passed its checks: dates as ISO text, `dp` as "D" or "P", and the amount in
// the decimal's own text form. Here `dp` is the side of the entry, whereas in the header the same
// name chooses between the document date and the due date.
struct EntryValues
{
    QString datdok, datval, brdok, dp, iznos;
};

EntryValues entryValues(const QJsonObject& v)
{
    EntryValues e;
    e.datdok = isoDate(v.value(QStringLiteral("DATDOK")));
    if (e.datdok.isEmpty())
        throw HttpError(400, QStringLiteral("Proverite datum dokumenta."));
    // An empty due date falls back to the document date, but one that was typed and cannot be read
    // is refused. Testing the raw text first keeps the two cases apart, since isoDate gives empty
    // text for both.
    const QString due = valueText(v.value(QStringLiteral("DATVAL"))).trimmed();
    e.datval = due.isEmpty() ? e.datdok : isoDate(v.value(QStringLiteral("DATVAL")));
    if (e.datval.isEmpty())
        throw HttpError(400, QStringLiteral("Proverite datum valute."));
    e.brdok = valueText(v.value(QStringLiteral("BRDOK"))).trimmed().left(40);
    e.dp = valueText(v.value(QStringLiteral("DP"))).trimmed().toUpper();
    if (e.dp != u"D" && e.dp != u"P")
        throw HttpError(400, QStringLiteral("Strana promene je D (duguje) ili P (potražuje)."));
    const QJsonValue amount = v.value(QStringLiteral("IZNOS"));
    // The empty amount is caught before finTypedAmount, so a forgotten field gets its own message
    // whatever that function makes of empty text.
    if (valueText(amount).trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Iznos promene nije broj."));
    e.iznos = ZuvDecimal::parse(finTypedAmount(amount, QStringLiteral("IZNOS"), 2, true)).toString();
    return e;
}

Reply entrySaveRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    const QString broj = bodyText(ctx, "broj");
    const QString mode = bodyText(ctx, "mode");
    const EntryValues e = entryValues(ctx.bodyObject(QStringLiteral("values")));
    sql::Transaction tx(db);
    headerRow(db, broj);
    if (mode == u"add") {
        db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos) VALUES(?,?,?,?,?,?)"),
                   {broj, e.datdok, e.datval, e.brdok, e.dp, e.iznos});
    } else if (mode == u"edit") {
        // Matching both `auto` and `broj` keeps a request from changing an entry of another
        // calculation. The columns `izvor` and `izvor_stanje` stay as they were, so an edited
        // entry still counts as taken from its ledger line and a later filling does not add that
        // line a second time. No matching row gives 404.
        if (db.execute(QStringLiteral("UPDATE fin_kamate_stavke SET datdok = ?, datval = ?, brdok = ?, dp = ?, iznos = ? WHERE auto = ? AND broj = ?"),
                       {e.datdok, e.datval, e.brdok, e.dp, e.iznos, bodyText(ctx, "auto"), broj})
            == 0)
            throw HttpError(404, QStringLiteral("Promena više ne postoji."));
    } else {
        throw HttpError(400, QStringLiteral("Nepoznat način upisa."));
    }
    tx.commit();
    return Reply::ok();
}

Reply entryDeleteRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    sql::Transaction tx(db);
    // As with the update, the entry has to belong to the named calculation. Zero deleted rows
    // means that it is already gone or is another calculation's, and both answer 404.
    if (db.execute(QStringLiteral("DELETE FROM fin_kamate_stavke WHERE auto = ? AND broj = ?"), {bodyText(ctx, "auto"), bodyText(ctx, "broj")}) == 0)
        throw HttpError(404, QStringLiteral("Promena više ne postoji."));
    tx.commit();
    return Reply::ok();
}

// ---- entries from the ledger ----

struct LedgerRange
{
    QString konto, from, to;
    bool ignoreXx = false, swap = false;
};

// Both routes that fill entries from the ledger read their request here. This period selects
// ledger lines by their posting date and is separate from the header's period, over which interest
// runs. Both of its ends are included.
LedgerRange ledgerRange(RequestContext& ctx)
{
    LedgerRange r;
    r.konto = bodyText(ctx, "konto");
    if (r.konto.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite konto."));
    r.from = isoDate(ctx.body().value(QStringLiteral("datum_od")));
    r.to = isoDate(ctx.body().value(QStringLiteral("datum_do")));
    if (r.from.isEmpty() || r.to.isEmpty() || r.from > r.to)
        throw HttpError(400, QStringLiteral("Proverite period."));
    r.ignoreXx = ctx.bodyBool(QStringLiteral("ignorisi_xx"));
    r.swap = ctx.bodyBool(QStringLiteral("zameni_dp"));
    return r;
}

// Every posted side of the partner's lines in the period as its own entry, in posting order:
// nothing netted. A ledger line enters a calculation once: a line whose entries the calculation
// already holds (by the line's own ID, or by its place while that still holds what was taken) is
// not taken again, so that a repeated request adds nothing. Returns how many entries of the
// period's lines the calculation holds.
int entriesFromLedger(sql::Database& db, const QString& broj, const LedgerRange& r, const QString& subanal)
{
    // Prepared once and used again for every ledger line. One counts entries by the line's ID; the
    // other fetches entries that carry the line's place and no stored state, which then still have
    // to match the line's contents.
    sql::Statement held(db, QStringLiteral("SELECT COUNT(*) FROM fin_kamate_stavke WHERE broj = ?1 AND izvor = ?2"));
    sql::Statement heldByPlace(db, QStringLiteral("SELECT datdok, brdok, iznos FROM fin_kamate_stavke WHERE broj = ?1 AND izvor = ?2 "
                                                  "AND izvor_stanje = ''"));
    // finInterestLineColumns has to supply exactly four columns: the date, the document, the debit
    // and the credit. The positions read below depend on it: 4 is the due date, 5 to 7 are the
    // line's place and 8 is its ID.
    sql::Statement st(db, QStringLiteral("SELECT ") + finInterestLineColumns()
                              + QStringLiteral(", SUBSTR(datval, 1, 10), TRIM(vnal), TRIM(nalog), rbr, id "
                                               "FROM fin_glk WHERE TRIM(konto) = ?1 AND TRIM(subanal) = ?2 AND SUBSTR(datum, 1, 10) >= ?3 "
                                               "AND SUBSTR(datum, 1, 10) <= ?4 AND (?5 = 0 OR TRIM(vnal) <> 'XX') ORDER BY datum, id"));
    st.bindAll({r.konto, subanal, r.from, r.to, r.ignoreXx ? 1 : 0});
    int written = 0;
    while (st.step()) {
        const QStringList line{st.text(0), st.text(1), st.text(2), st.text(3)};
        const QString datum = line[0];
        // A due date that is missing, unreadable or not after 1900-01-01 is replaced by the
        // posting date. Otherwise a placeholder such as 1900-01-01 would make the entry bear
        // interest for more than a century when the calculation goes by due date.
        const QString due = QDate::fromString(st.text(4), Qt::ISODate).isValid() && st.text(4) > u"1900-01-01" ? st.text(4) : datum;
        const QString source = finInterestSource(st.integer(8));
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before bindAll on each pass.
        held.reset();
        held.bindAll({broj, source});
        int holding = held.step() ? int(held.integer(0)) : 0;
        // An entry stored before lines were known by their ID names the line's place.
        heldByPlace.reset();
        heldByPlace.bindAll({broj, finInterestPlaceSource(st.text(5), st.text(6), st.text(7))});
        while (heldByPlace.step())
            holding += finInterestLineHolds(line, {heldByPlace.text(0), heldByPlace.text(1), heldByPlace.text(2)}) ? 1 : 0;
        // One entry is enough to pass over the whole line. If a line gave a debit and a credit
        // entry and the user deleted one of them, a repeated filling does not bring it back.
        // Entries already held still count in the result, so a repeat reports the same number
        // while inserting nothing.
        if (holding > 0) {
            written += holding;
            continue;
        }
        // A line with 100 on the debit and 40 on the credit side gives two entries, not one of 60.
        // An empty side reads as zero and is passed over; a negative amount is kept on its own
        // side with its sign.
        const std::pair<ZuvDecimal, bool> sides[] = {{amountOf(line[2]), true}, {amountOf(line[3]), false}};
        for (const auto& [amount, debit] : sides) {
            if (amount.isZero())
                continue;
            // With `swap` off a debit is stored as "D" and a credit as "P"; with it on, the
            // comparison reverses both.
            const bool d = debit != r.swap;
            db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos, izvor, izvor_stanje) "
                                      "VALUES(?,?,?,?,?,?,?,?)"),
                       {broj, datum, due, line[1], d ? QStringLiteral("D") : QStringLiteral("P"), amount.toString(), source,
                        finInterestLineState(line)});
            ++written;
        }
    }
    return written;
}

// Matches the code without regard to surrounding blanks and returns it trimmed, which is the form
// compared with the ledger's trimmed `subanal`. A partner outside the code list stops the whole
// request with 400.
QString partnerCodeAsStored(sql::Database& db, const QString& code)
{
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT TRIM(sifra) FROM s_pp WHERE TRIM(sifra) = ?"), {code.trimmed()});
    if (rows.isEmpty())
        throw HttpError(400, QStringLiteral("Partner %1 nije u šifarniku.").arg(code.trimmed()));
    return rows[0][0];
}

// The first calculation of the partner with exactly these parameters, else empty.
QString sameCalculation(sql::Database& db, const HeaderValues& h)
{
    // The comparison is on stored text, which works because headerValues has already brought
    // dates, rate and tax to one form. The period of the ledger lines is not part of it, so a
    // second request with a wider ledger period finds the same calculation and adds the missing
    // lines to it.
    return db.scalar(QStringLiteral("SELECT broj FROM fin_kamate WHERE konto = ? AND subanal = ? AND datdok = ? AND datval = ? AND vrsta = ? "
                                    "AND metod = ? AND brdok = ? AND dp = ? AND iznos = ? AND l_negkam = ? AND l_kamkam = ? AND l_presek = ? "
                                    "AND l_obrview = ? ORDER BY auto LIMIT 1"),
                     {h.konto, h.subanal, h.datdok, h.datval, h.vrsta, h.metod, h.brdok, h.dp, h.iznos, h.negkam ? 1 : 0,
                      h.kamkam ? 1 : 0, h.presek ? 1 : 0, h.obrview ? 1 : 0});
}

Reply generateRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    const LedgerRange r = ledgerRange(ctx);
    const QJsonArray partners = ctx.bodyArray(QStringLiteral("partneri"));
    if (partners.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite partnere."));
    // A number left in `values` would be given to every partner, and the second one would then
    // fail as a duplicate. Without it, insertHeader assigns each new calculation the next free
    // number.
    QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    // The dialog's dates stand for the period; the rest of the header comes from the partner.
    for (const char* key : {"BROJ", "NAZIV", "ADRESA", "POSTA", "PIB", "KONTO", "SUBANAL"})
        values.remove(QLatin1StringView(key));
    // One transaction covers all the partners: an unknown code in the middle of the list throws
    // before the commit, so the calculations made for the partners ahead of it are not committed
    // either.
    sql::Transaction tx(db);
    const HeaderValues common = headerValues(db, values);
    QString first;
    int headers = 0, entries = 0;
    for (const QJsonValue& p : partners) {
        const QString code = partnerCodeAsStored(db, valueText(p));
        // Taking the first row is justified by partnerCodeAsStored, which has just found this code
        // under the same condition and would have thrown otherwise.
        const QList<QStringList> info =
            db.query(QStringLiteral("SELECT TRIM(naziv), TRIM(adresa), TRIM(posta), TRIM(pib) FROM s_pp WHERE TRIM(sifra) = ?"), {code});
        HeaderValues h = common;
        h.konto = r.konto;
        h.subanal = code;
        h.naziv = info[0][0];
        h.adresa = info[0][1];
        h.posta = info[0][2];
        h.pib = info[0][3];
        // A calculation this request already made (a repeat, or one of several sent at once) is
        // answered again, not made twice.
        const QString made = sameCalculation(db, h);
        const QString broj = made.isEmpty() ? insertHeader(ctx, db, h) : made;
        if (first.isEmpty())
            first = broj;
        // Counts the partners handled, so a calculation found again is included just like a new
        // one. Its entries are completed from the ledger as well.
        ++headers;
        entries += entriesFromLedger(db, broj, r, code);
    }
    tx.commit();
    return Reply::ok({{"broj", first}, {"count", headers}, {"stavke", entries}});
}

Reply fromLedgerRoute(RequestContext& ctx)
{
    requireWrite(ctx);
    sql::Database& db = interestDb(ctx);
    const LedgerRange r = ledgerRange(ctx);
    const QString broj = bodyText(ctx, "broj");
    const QString subanal = bodyText(ctx, "subanal");
    if (subanal.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite partnera."));
    sql::Transaction tx(db);
    headerRow(db, broj);
    // Taken again: the entries whose lines changed or went give way to what the ledger holds now.
    qint64 removed = 0;
    // The removal has to come before the filling. entriesFromLedger passes over a line when an
    // entry carries its ID, without comparing the contents, so an outdated entry left in place
    // would keep the changed line from being taken again.
    if (ctx.bodyBool(QStringLiteral("ponovo"))) {
        for (const qint64 entry : finInterestChangedEntries(db, broj))
            removed += db.execute(QStringLiteral("DELETE FROM fin_kamate_stavke WHERE auto = ?"), {entry});
    }
    const int count = entriesFromLedger(db, broj, r, partnerCodeAsStored(db, subanal));
    tx.commit();
    return Reply::ok({{"count", count}, {"removed", removed}});
}

// ---- the calculation ----

constexpr int kPlaces = 34;

// Multiplying decimals adds up their scales: two factors of 34 places give 68, and the series and
// products below would grow with each step. Values that already fit are returned unchanged.
ZuvDecimal fixed(const ZuvDecimal& d)
{
    return d.scale() > kPlaces ? d.rounded(kPlaces) : d;
}

// ln(x) for x > 0 near 1: 2·atanh((x-1)/(x+1)).
ZuvDecimal lnOf(const ZuvDecimal& x)
{
    const ZuvDecimal one = ZuvDecimal::fromInteger(1);
    const ZuvDecimal z = (x - one).divide(x + one, kPlaces);
    const ZuvDecimal z2 = fixed(z * z);
    ZuvDecimal term = z, sum = z;
    // `term` carries the bare power of z and the division by n goes into `add`, so the divisors do
    // not pile up from step to step. The loop ends when a step vanishes at 34 places, or at the
    // limit on n. For x = 1 the first step is already zero and the result is 0.
    for (int n = 3; n < 400; n += 2) {
        term = fixed(term * z2);
        const ZuvDecimal add = term.divide(ZuvDecimal::fromInteger(n), kPlaces);
        if (add.isZero())
            break;
        sum = sum + add;
    }
    return fixed(sum + sum);
}

// Sums 1 + y + y²/2 + y³/6 and so on; each term is the one before multiplied by y and divided by
// n. For y = 0.09531 the terms 1, 0.09531, 0.00454 and 0.00014 come to about 1.1, which undoes
// lnOf. Zero gives exactly 1.
ZuvDecimal expOf(const ZuvDecimal& y)
{
    ZuvDecimal term = ZuvDecimal::fromInteger(1), sum = term;
    for (int n = 1; n < 400; ++n) {
        term = fixed(term * y).divide(ZuvDecimal::fromInteger(n), kPlaces);
        if (term.isZero())
            break;
        sum = sum + term;
    }
    return fixed(sum);
}

struct Rate
{
    // The first day of the rate, that day included. It holds until the day on which the next rate
    // in the list begins.
    QDate from;
    ZuvDecimal percent;
    char period = 'G'; // 'G' a year, 'M' a month, 'D' a day
};

// The rates in force, oldest first; before the first of a list there is no interest.
QList<Rate> ratesOf(sql::Database& db, const HeaderValues& h)
{
    QList<Rate> rates;
    if (h.vrsta == u"1") {
        // timelineOf depends on this ascending order, both to find the rate in force and to find
        // the next change. In the list's rows `porez` holds the percentage and `tel` the kind: "M"
        // is a monthly rate and anything else an annual one. Rows whose date cannot be read are
        // passed over.
        for (const QStringList& r : db.query(QStringLiteral("SELECT SUBSTR(datum, 1, 10), porez, UPPER(TRIM(tel)) FROM s_ks WHERE TRIM(tip) = 'D' "
                                                            "AND TRIM(sifra) = ? ORDER BY SUBSTR(datum, 1, 10)"),
                                             {h.brdok})) {
            const QDate d = QDate::fromString(r[0], Qt::ISODate);
            if (!d.isValid())
                continue;
            rates.append(Rate{d, amountOf(r[1]), r[2] == u"M" ? 'M' : 'G'});
        }
        if (rates.isEmpty())
            throw HttpError(409, QStringLiteral("Kamatna lista %1 nema nijednu stopu.").arg(h.brdok));
    } else {
        // A fixed rate becomes a list of one that starts in 1900, so the rest of the calculation
        // needs no separate path for it.
        rates.append(Rate{QDate(1900, 1, 1), amountOf(h.brdok), h.vrsta == u"2" ? 'M' : 'D'});
    }
    return rates;
}

// One piece of the timeline: days at one rate within one year (annual rates), one month (monthly
// rates) or one rate period (daily rates).
struct Piece
{
    QDate from, to; // [from, to)
    int period = 0;  // the rate period it belongs to
    ZuvDecimal rate; // percent / 100
    int base = 1;    // the days of its year or month, 1 for a daily rate
};

// A rate period [from, to) and what a whole one of it gives.
struct RatePeriod
{
    QDate from, to;
    ZuvDecimal percent;
    // The pieces of this period in Timeline::pieces, as a half-open range of indexes. Indexes stay
    // valid while the list grows, which pointers to its elements would not.
    qsizetype firstPiece = 0, endPiece = 0;
    ZuvDecimal simple, factor; // the additive share and the growth factor of the whole period
};

// One timeline serves all the entries of a calculation. It starts at the earliest counted entry,
// and each entry uses the part of it from its own first day on.
struct Timeline
{
    QList<Piece> pieces;
    QList<RatePeriod> periods;
};

struct Method
{
    // With both off, interest is simple. `conformal` takes a fractional power of 1 + rate, and
    // `compound` multiplies the growth of successive pieces. calculateRoute does not set both at
    // once.
    bool conformal = false, compound = false;
};

// What [from, to) of one piece gives: additive share (simple), growth factor (compound), the
// exponent (conformal).
ZuvDecimal pieceShare(const Piece& p, const QDate& from)
{
    // `from` has to lie within the piece; the callers pass its first day or a later one. For 12
    // percent a year and 73 days of a 365-day year this is 0.12 · 73 / 365 = 0.024. Multiplying
    // first leaves the division as the one step that can lose digits.
    const qint64 days = from.daysTo(p.to);
    return (p.rate * ZuvDecimal::fromInteger(days)).divide(ZuvDecimal::fromInteger(p.base), kPlaces);
}

// Cuts the time twice: at each change of rate, and within an annual or monthly rate at each new
// year or month. An annual rate from 2023-07-01 to 2024-03-01 is one rate period with two pieces,
// 184 days over 365 and 60 days over 366. When start equals end the timeline is empty.
Timeline timelineOf(const QList<Rate>& rates, const QDate& start, const QDate& end, const Method& m, QHash<QString, ZuvDecimal>& lnCache)
{
    Timeline t;
    const ZuvDecimal hundred = ZuvDecimal::fromInteger(100);
    // Rate periods over [start, end).
    QDate at = start;
    while (at < end) {
        // The last rate that begins on or before `at` wins, so of two rates with the same date the
        // later row applies. The value -1 means that the list has not begun yet.
        qsizetype idx = -1;
        for (qsizetype i = 0; i < rates.size(); ++i)
            if (rates[i].from <= at)
                idx = i;
        // Because the rates are in ascending order, the first one that begins after `at` is also
        // the nearest, and the search can stop there. `next` is later than `at` in every case, so
        // the outer loop moves forward.
        QDate next = end;
        for (const Rate& r : rates)
            if (r.from > at && r.from < next) {
                next = r.from;
                break;
            }
        RatePeriod rp;
        rp.from = at;
        rp.to = next;
        rp.percent = idx >= 0 ? rates[idx].percent : ZuvDecimal();
        rp.firstPiece = t.pieces.size();
        // Time before the first rate is kept as a period of its own with a zero rate. The kind 'D'
        // leaves it as a single piece, it adds nothing to the interest, and it still appears among
        // the details.
        const char period = idx >= 0 ? rates[idx].period : 'D';
        const ZuvDecimal rate = rp.percent.divide(hundred, kPlaces);
        QDate p = at;
        while (p < next) {
            QDate boundary = next;
            int base = 1;
            if (period == 'G') {
                // The base follows the piece's own year, so a leap year divides by 366. Without a
                // cut at 1 January, days of two years of different length would share one divisor.
                boundary = std::min(next, QDate(p.year() + 1, 1, 1));
                base = p.daysInYear();
            } else if (period == 'M') {
                boundary = std::min(next, QDate(p.year(), p.month(), 1).addMonths(1));
                base = p.daysInMonth();
            }
            // The period is appended after its pieces, so the present size of the list is the
            // index it is about to get.
            t.pieces.append(Piece{p, boundary, int(t.periods.size()), rate, base});
            p = boundary;
        }
        rp.endPiece = t.pieces.size();
        // What a whole period gives, once for every entry that covers it.
        ZuvDecimal simple, logSum;
        ZuvDecimal factor = ZuvDecimal::fromInteger(1);
        // The logarithm costs a long series, so it is kept by the text of the rate. sharesFrom
        // later reads the same cache without filling it; a key missing there would read as zero
        // and the interest would silently vanish, so the timeline has to be built first.
        QString key = rate.toString();
        if (m.conformal && !lnCache.contains(key))
            lnCache.insert(key, lnOf(ZuvDecimal::fromInteger(1) + rate));
        for (qsizetype k = rp.firstPiece; k < rp.endPiece; ++k) {
            const ZuvDecimal share = pieceShare(t.pieces[k], t.pieces[k].from);
            simple = simple + share;
            // Each piece earns on what the pieces before it have added. A monthly rate of 1
            // percent over two whole months gives 1.01 · 1.01 = 1.0201, where the simple share is
            // 0.02.
            if (m.compound)
                factor = fixed(factor * (ZuvDecimal::fromInteger(1) + share));
            if (m.conformal) {
                const qint64 days = t.pieces[k].from.daysTo(t.pieces[k].to);
                // Adding logarithms stands for multiplying powers, so a single expOf at the end
                // gives the whole period. At 10 percent, 73 days of a 365-day year give 0.09531 ·
                // 0.2 = 0.01906, and its exponential is 1.01924, which is 1.1 to the power 0.2.
                logSum = logSum + fixed(lnCache.value(key) * ZuvDecimal::fromInteger(days)).divide(ZuvDecimal::fromInteger(t.pieces[k].base), kPlaces);
            }
        }
        rp.simple = simple;
        rp.factor = m.conformal ? expOf(logSum) : (m.compound ? factor : ZuvDecimal::fromInteger(1) + simple);
        t.periods.append(rp);
        at = next;
    }
    return t;
}

// The growth of one entry from `from` to the end, per rate period: (period, from, to, days,
// what it adds to the factor). The sum of the shares is the entry's interest factor.
struct Share
{
    int period = 0;
    QDate from, to;
    ZuvDecimal share;
};

QList<Share> sharesFrom(const Timeline& t, const QDate& from, const Method& m, const QHash<QString, ZuvDecimal>& lnCache)
{
    QList<Share> shares;
    ZuvDecimal growth = ZuvDecimal::fromInteger(1); // compounded so far
    for (qsizetype k = 0; k < t.periods.size(); ++k) {
        const RatePeriod& rp = t.periods[k];
        // Periods are half-open, so one that ends on the entry's first day contributes nothing. An
        // entry that begins on the last day of the calculation passes over all of them and gets an
        // empty list, which is zero interest.
        if (rp.to <= from)
            continue;
        const QDate start = std::max(from, rp.from);
        ZuvDecimal simple, factor;
        // As the periods follow one another without gaps, no more than one of them, the one in
        // which the entry begins, has to be computed in part. The later ones take the totals that
        // timelineOf prepared, which saves work when a calculation has many entries.
        if (start == rp.from) {
            simple = rp.simple;
            factor = rp.factor;
        } else {
            ZuvDecimal logSum;
            ZuvDecimal f = ZuvDecimal::fromInteger(1);
            // All pieces of a rate period have the same rate, so the first one gives the key of
            // the logarithm for them all.
            const QString key = rp.firstPiece < rp.endPiece ? t.pieces[rp.firstPiece].rate.toString() : QString();
            for (qsizetype i = rp.firstPiece; i < rp.endPiece; ++i) {
                const Piece& p = t.pieces[i];
                if (p.to <= start)
                    continue;
                // Just the first piece reached can be shortened; those after it count from their
                // own first day. The steps below have to stay the same as in timelineOf, or an
                // entry that begins inside a period would be reckoned differently from one that
                // begins on its first day.
                const QDate s = std::max(start, p.from);
                const ZuvDecimal share = pieceShare(p, s);
                simple = simple + share;
                if (m.compound)
                    f = fixed(f * (ZuvDecimal::fromInteger(1) + share));
                if (m.conformal)
                    logSum = logSum + fixed(lnCache.value(key) * ZuvDecimal::fromInteger(s.daysTo(p.to))).divide(ZuvDecimal::fromInteger(p.base), kPlaces);
            }
            factor = m.conformal ? expOf(logSum) : (m.compound ? f : ZuvDecimal::fromInteger(1) + simple);
        }
        Share s{int(k), start, rp.to, {}};
        if (m.conformal || m.compound) {
            const ZuvDecimal next = fixed(growth * factor);
            // A period's share is what it adds to the growth so far, so the shares add up to the
            // final factor less one. Factors 1.02 and 1.05 give shares 0.02 and 0.051, together
            // 0.071, and 1.02 · 1.05 is 1.071.
            s.share = next - growth;
            growth = next;
        } else {
            // Simple interest does not build on earlier periods, so `growth` stays at 1 and the
            // share of each period stands by itself.
            s.share = simple;
        }
        shares.append(s);
    }
    return shares;
}

// Describes one column of the report to the workstation. The number of decimals goes out for
// numeric columns alone and is left out for text.
QJsonObject column(const char* key, const QString& title, bool numeric, int decimals = 2)
{
    QJsonObject c{{"key", QLatin1StringView(key)}, {"title", title}, {"numeric", numeric}};
    if (numeric)
        c.insert(QStringLiteral("decimals"), decimals);
    return c;
}

// Needs the read right alone, because the result is answered and not stored. It checks the header
// again, places the entries in time, builds one timeline for them all and then multiplies each
// amount by its own factor.
Reply calculateRoute(RequestContext& ctx)
{
    requireRead(ctx);
    sql::Database& db = interestDb(ctx);
    const QString broj = bodyText(ctx, "broj");
    const QStringList stored = headerRow(db, broj);
    const QJsonValue places = ctx.body().value(QStringLiteral("decimale"));
    int decimale = 2;
    // A missing or null value keeps the default of 2. Anything else has to be a whole number from
    // 0 to 6; an object or an array becomes empty text and is refused.
    if (!places.isUndefined() && !places.isNull()) {
        bool ok = false;
        decimale = valueText(places).toInt(&ok);
        if (!ok || decimale < 0 || decimale > 6)
            throw HttpError(400, QStringLiteral("Decimale obračuna su od 0 do 6."));
    }
    const bool swap = ctx.bodyBool(QStringLiteral("zameni_dp"));
    const QJsonObject header = headerJson(stored);
    // The stored header goes through the same checks as a typed one, so one whose rate list has
    // since been removed is refused here with a clear message. It also yields the dates in ISO
    // form, which the lines below parse.
    const HeaderValues h = headerValues(db, header);
    const QDate periodFrom = QDate::fromString(h.datdok, Qt::ISODate);
    const QDate periodTo = QDate::fromString(h.datval, Qt::ISODate);
    Method m;
    m.conformal = h.metod == u"K";
    // Method K grows by powers already, so interest on interest is taken into account for method P
    // alone.
    m.compound = !m.conformal && h.kamkam;

    struct Entry
    {
        QString datdok, datval, brdok;
        bool debit = true;
        ZuvDecimal amount;
        QDate from;
        bool counted = true;
    };
    QList<Entry> entries;
    // Starts at the end of the period and moves back as counted entries are found. With no counted
    // entry it stays there, and the timeline comes out empty.
    QDate earliest = periodTo;
    for (const QStringList& r : db.query(QStringLiteral("SELECT datdok, datval, brdok, dp, iznos FROM fin_kamate_stavke WHERE broj = ? ORDER BY datdok, auto"),
                                         {broj})) {
        Entry e;
        e.datdok = r[0];
        e.datval = r[1].isEmpty() ? r[0] : r[1];
        e.brdok = r[2];
        // The swap turns the sides for this answer alone and leaves the stored entries as they
        // are. It is independent of the swap made when entries were taken from the ledger, so
        // using both restores the original sides.
        e.debit = (r[3] == u"D") != swap;
        e.amount = amountOf(r[4]);
        // The header's `dp` chooses the day from which interest runs: "D" the document date,
        // anything else the due date. If that date cannot be read, the document date takes its
        // place.
        QDate from = QDate::fromString(h.dp == u"D" ? e.datdok : e.datval, Qt::ISODate);
        if (!from.isValid())
            from = QDate::fromString(e.datdok, Qt::ISODate);
        // For a period from 2024-01-01 and an entry of 2023-11-15, `l_presek` makes the entry run
        // from 2024-01-01. Without it the entry is left out altogether, of the principal as well
        // as of the interest.
        if (from < periodFrom) {
            // What lies before the period counts from its first day only when asked.
            e.counted = h.presek;
            from = periodFrom;
        }
        // An entry dated after the period begins on its last day: it has zero days and no
        // interest, yet stays in the rows and in the principal.
        e.from = std::min(from, periodTo);
        if (e.counted && e.from < earliest)
            earliest = e.from;
        entries.append(e);
    }
    QHash<QString, ZuvDecimal> lnCache;
    const QList<Rate> rates = ratesOf(db, h);
    const Timeline timeline = timelineOf(rates, earliest, periodTo, m, lnCache);

    QJsonArray rows, details;
    ZuvDecimal debitSum, creditSum, interestSum;
    for (const Entry& e : entries) {
        if (!e.counted)
            continue;
        // Credits count as negative amounts, so their interest reduces that of the debits and the
        // sum may fall below zero.
        const ZuvDecimal signedAmount = e.debit ? e.amount : -e.amount;
        const QList<Share> shares = sharesFrom(timeline, e.from, m, lnCache);
        ZuvDecimal factor;
        for (const Share& s : shares) {
            factor = factor + s.share;
            // Each detail is rounded by itself, while the entry's interest below comes from the
            // unrounded factor. The details of an entry may therefore differ from its row in the
            // last decimal.
            details.append(QJsonObject{{"brdok", e.brdok},
                                       {"datum_od", s.from.toString(Qt::ISODate)},
                                       {"datum_do", s.to.toString(Qt::ISODate)},
                                       {"broj_dana", s.from.daysTo(s.to)},
                                       {"osnovica", signedAmount.toFixed(2)},
                                       {"stopa", timeline.periods[s.period].percent.toString()},
                                       {"kamata", (signedAmount * s.share).toFixed(decimale)}});
        }
        // Rounding comes before adding, so the total agrees with the rows as shown: two entries of
        // 1.004 give 1.00 each and 2.00 together, not 2.01.
        const ZuvDecimal interest = (signedAmount * factor).rounded(decimale);
        interestSum = interestSum + interest;
        (e.debit ? debitSum : creditSum) = (e.debit ? debitSum : creditSum) + e.amount;
        rows.append(QJsonObject{{"brdok", e.brdok},
                                {"datdok", e.datdok},
                                {"datval", e.datval},
                                {"datum_od", e.from.toString(Qt::ISODate)},
                                {"datum_do", periodTo.toString(Qt::ISODate)},
                                {"broj_dana", e.from.daysTo(periodTo)},
                                {"duguje", e.debit ? e.amount.toFixed(2) : QStringLiteral("0.00")},
                                {"potrazuje", e.debit ? QStringLiteral("0.00") : e.amount.toFixed(2)},
                                {"kamata", interest.toFixed(decimale)}});
    }
    // Without negative interest an overpaid partner owes no interest, and is owed none.
    const ZuvDecimal interest = !h.negkam && interestSum.sign() < 0 ? ZuvDecimal() : interestSum;
    // The tax is taken from the interest after the check for negative interest: 150.00 at 20
    // percent gives 30.00, and interest set to zero gives no tax.
    const ZuvDecimal tax = (interest * amountOf(h.iznos)).divide(ZuvDecimal::fromInteger(100), kPlaces).rounded(decimale);
    // May be negative when credits prevail. It is not limited to zero as the interest is, so it
    // lowers the total to be collected.
    const ZuvDecimal principal = debitSum - creditSum;
    const QJsonArray columns{column("brdok", QStringLiteral("Broj dokumenta"), false),
                             column("datdok", QStringLiteral("Datum dokumenta"), false),
                             column("datval", QStringLiteral("Datum valute"), false),
                             column("datum_od", QStringLiteral("Kamata od"), false),
                             column("datum_do", QStringLiteral("Kamata do"), false),
                             column("broj_dana", QStringLiteral("Dana"), true, 0),
                             column("duguje", QStringLiteral("Duguje"), true),
                             column("potrazuje", QStringLiteral("Potražuje"), true),
                             column("kamata", QStringLiteral("Kamata"), true, decimale)};
    const QJsonArray detailColumns{column("brdok", QStringLiteral("Broj dokumenta"), false),
                                   column("datum_od", QStringLiteral("Od"), false),
                                   column("datum_do", QStringLiteral("Do"), false),
                                   column("broj_dana", QStringLiteral("Dana"), true, 0),
                                   column("osnovica", QStringLiteral("Osnovica"), true),
                                   column("stopa", QStringLiteral("Stopa %"), true, 4),
                                   column("kamata", QStringLiteral("Kamata"), true, decimale)};
    // The totals carry the plain sum of the rows, so the foot of the table agrees with its column.
    // With a sum of -12.50 and `l_negkam` off, this shows -12.50 while the summary shows 0.00.
    const QJsonObject totals{{"duguje", debitSum.toFixed(2)}, {"potrazuje", creditSum.toFixed(2)}, {"kamata", interestSum.toFixed(decimale)}};
    const auto item = [](const QString& title, const QString& value, int decimals) {
        return QJsonObject{{"title", title}, {"value", value}, {"decimals", decimals}};
    };
    const QJsonArray summary{item(QStringLiteral("Glavni dug"), principal.toFixed(2), 2),
                             item(QStringLiteral("Kamata"), interest.toFixed(decimale), decimale),
                             item(QStringLiteral("Porez"), tax.toFixed(decimale), decimale),
                             item(QStringLiteral("Kamata sa porezom"), (interest + tax).toFixed(decimale), decimale),
                             item(QStringLiteral("Ukupno za naplatu"), (principal + interest + tax).toFixed(decimale), decimale)};
    // The dates go out in ISO form here, as they do in the rows, unlike the header of the list and
    // save routes, which uses dd.MM.yyyy.
    QJsonObject shownHeader{{"BROJ", h.broj.isEmpty() ? broj : h.broj}, {"NAZIV", stored[2]},     {"ADRESA", stored[10]},
                            {"POSTA", stored[11]},                        {"PIB", stored[12]},       {"DATDOK", h.datdok},
                            {"DATVAL", h.datval},                         {"VRSTA", h.vrsta},        {"METOD", h.metod},
                            {"BRDOK", h.brdok},                           {"L_OBRVIEW", h.obrview}};
    return Reply::ok({{"header", shownHeader},
                      {"columns", columns},
                      {"rows", rows},
                      {"totals", totals},
                      {"detail_columns", detailColumns},
                      {"details", details},
                      {"summary", summary},
                      {"kamata", interest.toFixed(decimale)},
                      {"porez", tax.toFixed(decimale)}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_kamate)
{
    routes.get(QStringLiteral("/fin/kamate"), Access::Firm, listRoute);
    routes.get(QStringLiteral("/fin/kamate/liste"), Access::Firm, listsRoute);
    routes.get(QStringLiteral("/fin/kamate/stavke"), Access::Firm, entriesRoute);
    routes.get(QStringLiteral("/fin/kamate/partneri"), Access::Firm, partnersRoute);
    routes.post(QStringLiteral("/fin/kamate/save"), Access::Firm, saveRoute);
    routes.post(QStringLiteral("/fin/kamate/delete"), Access::Firm, deleteRoute);
    routes.post(QStringLiteral("/fin/kamate/stavka/save"), Access::Firm, entrySaveRoute);
    routes.post(QStringLiteral("/fin/kamate/stavka/delete"), Access::Firm, entryDeleteRoute);
    routes.post(QStringLiteral("/fin/kamate/generate-from-glk"), Access::Firm, generateRoute);
    routes.post(QStringLiteral("/fin/kamate/from-glk"), Access::Firm, fromLedgerRoute);
    // Sent by POST because the number, the decimals and the swap come in the body, although it
    // changes no calculation.
    routes.post(QStringLiteral("/fin/kamate/obracun"), Access::Firm, calculateRoute);
}
