// The opening balance (P.S.) of a business year from the closing state of an earlier one: goods as
// one document per warehouse with the closing quantity and value of every article, finance as one
// balanced order in the target year's ledger with the balances of the accounts (by unit when the
// ledger is kept by unit) and, when asked, the open items of the partners; expenses and revenues
// are not carried, their net comes in as the result of earlier years. Amounts are exact.

#include "appserver/admin/firm_database_support.h"

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/ledger/ledger.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <deque>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::firmdb;

namespace {

// Carries the closing state of one year's database into a later year's as a single opening order.
// Both transfers start in transferOf, which checks the caller, the years and the order number,
// then sum up the source year in memory, and only then open a transaction on the target, look for
// an existing order, write and commit. Goods go from closingStock through openingPrice into
// documents per warehouse. Finance goes from summed ledger rows, optionally through closeItems,
// plus the net of expenses and revenues on a result account, into one posting that must balance.
// The options route offers the choices for the same pair of years.
bool allDigits(const QString& s)
{
    // At least one digit is required, so an empty code is not a number and is compared as text.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(s).hasMatch();
}

// Codes compare as numbers when both are numbers ("9" comes before "10"), else as text.
int compareCodes(const QString& a, const QString& b)
{
    if (allDigits(a) && allDigits(b)) {
        const auto strip = [](QString s) {
            // The last character stays, so "000" becomes "0" and not an empty string.
            while (s.size() > 1 && s.startsWith(u'0'))
                s.remove(0, 1);
            return s;
        };
        const QString p = strip(a), q = strip(b);
        // Without leading zeros the longer number is the larger one, and equal lengths compare
        // digit by digit. Nothing is converted to an integer, so a code of any length works
        // without overflow: "9" against "10" is settled by 1 < 2 characters, and "007" equals "7".
        if (p.size() != q.size())
            return p.size() < q.size() ? -1 : 1;
        return QString::compare(p, q);
    }
    // One code with a letter is enough to compare both as text, so "A1" comes after "10".
    return QString::compare(a, b);
}

// A range of codes as typed; an empty side is open.
struct CodeRange
{
    QString from;
    QString to;
    bool contains(const QString& code) const
    {
        // Both ends belong to the range. From "9" to "10" holds "9", "09" and "10", but not "11".
        return (from.isEmpty() || compareCodes(code, from) >= 0) && (to.isEmpty() || compareCodes(code, to) <= 0);
    }
};

// Accounts are a hierarchy: the range 202 to 204 holds 20400 as well.
struct AccountRange
{
    QString from;
    QString to;
    bool contains(const QString& konto) const
    {
        // The upper end is compared only with as many leading characters as it has itself: for
        // "204", the account 20400 is cut to "204" and stays in, while 205 is out. The lower end
        // needs no cut, because a longer account sorts after its own prefix: 20200 comes after
        // 202. This is text order, unlike the numeric order of CodeRange.
        return (from.isEmpty() || QString::compare(konto, from) >= 0)
               && (to.isEmpty() || QString::compare(konto.left(to.size()), to) <= 0);
    }
};

CodeRange codeRange(RequestContext& ctx, const char* from, const char* to)
{
    CodeRange r{ctx.bodyString(QLatin1StringView(from)).trimmed(), ctx.bodyString(QLatin1StringView(to)).trimmed()};
    // Only a range closed on both sides can be reversed. The check uses the same comparison as
    // contains, so "9" to "10" is accepted although it is reversed as text.
    if (!r.from.isEmpty() && !r.to.isEmpty() && compareCodes(r.from, r.to) > 0)
        throw HttpError(400, QStringLiteral("Pocetak opsega je veci od kraja."));
    return r;
}

// What transferOf returns has two existing years, the source earlier than the target, and a kind
// and number that are not empty. Whether the order kind exists in the target, and whether the
// order is already there, is left to each transfer to check.
struct Transfer
{
    QString from;
    QString to;
    QString vnal;
    QString nalog;
};

// The years, the order kind and the order number of a transfer, checked.
Transfer transferOf(RequestContext& ctx, bool goods)
{
    // The right of the owner comes first, so anyone else is refused before the years or the order
    // are looked at.
    requireFirmOwner(ctx);
    ctx.requireWritable(goods ? QStringLiteral("R") : QStringLiteral("F"));
    Transfer t{ctx.bodyString(QStringLiteral("godina_iz")).trimmed(), ctx.bodyString(QStringLiteral("godina_u")).trimmed(),
               ctx.bodyString(QStringLiteral("vnal")).trimmed(), ctx.bodyString(QStringLiteral("nalog")).trimmed()};
    requireYearOfFirm(ctx, t.from);
    requireYearOfFirm(ctx, t.to);
    // The years are compared as numbers, and the same year on both sides is refused too, so source
    // and target are different years from here on.
    if (t.to.toInt() <= t.from.toInt())
        throw HttpError(400, QStringLiteral("Početno stanje se prenosi u kasniju poslovnu godinu od izvorne."));
    if (t.vnal.isEmpty() || t.nalog.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite vrstu i broj naloga."));
    if (t.nalog.size() > 8)
        throw HttpError(400, QStringLiteral("Broj naloga nije ispravan."));
    return t;
}

// Both transfers call this inside their transaction but before their first insert, so the existing
// order stays as it was. It does not return, so the callers need no branch after it.
[[noreturn]] void orderExists(const Transfer& t)
{
    throw HttpError(409, QStringLiteral("Nalog ") + t.vnal + u'/' + t.nalog + QStringLiteral(" već postoji u godini ") + t.to + u'.');
}

// ---- goods ----

struct StockLine
{
    // The map is keyed by the trimmed code, while the new documents are written with this
    // untrimmed form.
    QString storedWarehouse; // as the source keeps it
    QString naziv;
    QString jm;
    QString porez;
    QString tbr;
    ZuvNumber qty = ZuvNumber::fromInt(0);
    ZuvNumber value = ZuvNumber::fromInt(0);
};

// The closing stock of every warehouse and article in the ranges, counted as the stock list does:
// "U" in, "I" out, "P" out of the document's warehouse into the second one, "N" not at all; the
// value of a movement is its quantity times its price, to two places.
QMap<QString, QMap<QString, StockLine>> closingStock(sql::Database& db, const CodeRange& warehouses, const CodeRange& articles)
{
    QMap<QString, QMap<QString, StockLine>> stock; // warehouse (trimmed) -> article -> line
    // The row positions follow the column order of the query below: 0 to 4 are article, name,
    // unit, quantity and price, 5 and 6 the two warehouses, 7 and 8 tax and tariff fields, 9 the
    // direction. A column added in the middle would shift them all.
    const auto add = [&](const QString& stored, const QStringList& r, bool in) {
        const QString warehouse = stored.trimmed();
        const QString article = r[0].trimmed();
        // The ranges are checked for each side of a movement separately. A transfer between
        // warehouses of which only one is in the range therefore changes only that one, and a
        // transfer without a second warehouse only takes goods out.
        if (warehouse.isEmpty() || !warehouses.contains(warehouse) || !articles.contains(article))
            return;
        StockLine& line = stock[warehouse][article];
        line.storedWarehouse = stored;
        // Rows come in date order, so the name, unit and the other texts of the latest movement
        // are the ones carried over.
        line.naziv = r[1].trimmed();
        line.jm = r[2].trimmed();
        line.porez = r[7];
        line.tbr = r[8];
        const ZuvNumber qty = robDecimal(r[3]);
        // Each movement is rounded before it is added: 3 pieces at 1.333 are 3.999 and count as
        // 4.00. Rounding only the final sum could give a different closing value.
        const ZuvNumber value = (qty * robDecimal(r[4])).round(2);
        line.qty = in ? line.qty + qty : line.qty - qty;
        line.value = in ? line.value + value : line.value - value;
    };
    // The left join keeps movements whose document kind has no definition, and these count as
    // going out ("I").
    for (const QStringList& r : db.query(QStringLiteral(
             "SELECT s.sifra, s.naziv, s.jm, s.kolicina, s.cena, d.sifoj, d.sifpp, s.porez, s.tbr, COALESCE(k.smer, 'I') "
             "FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
             "LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta ORDER BY d.datum, d.rowid, s.rbr"))) {
        const QString smer = r[9].trimmed();
        if (smer == u"N")
            continue;
        if (smer == u"P") {
            add(r[5], r, false);
            add(r[6], r, true);
        } else {
            // Every direction other than "U", "P" and "N" takes goods out.
            add(r[5], r, smer == u"U");
        }
    }
    return stock;
}

// The price whose value for the quantity, to two places, is exactly the closing value.
QString openingPrice(const ZuvNumber& qty, const ZuvNumber& value)
{
    // A zero quantity cannot be divided by.
    if (qty.isZero())
        return QStringLiteral("0");
    // The shortest price that gives the value back wins. For quantity 3 and value 10.00, 3.33
    // gives 9.99 and fails, while 3.333 gives 9.999, which rounds to 10.00, so the price is 3.333.
    for (int places = 2; places <= 10; ++places) {
        const ZuvNumber price = (value / qty).round(places);
        if ((qty * price).round(2) == value)
            return price.toString();
    }
    return (value / qty).round(10).toString();
}

// The target's document kind of the order kind: one that brings goods in.
QString openingDocumentKind(sql::Database& source, sql::Database& target, const Transfer& t)
{
    const QList<QStringList> kind = target.query(QStringLiteral("SELECT TRIM(vrdok), naziv FROM r_vnal WHERE TRIM(vnal) = ?"), {t.vnal});
    if (kind.isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + t.vnal + QStringLiteral(" ne postoji u godini ") + t.to + u'.');
    // An order kind that names no document kind uses its own code as one.
    const QString vrsta = kind[0][0].isEmpty() ? t.vnal : kind[0][0];
    const QString smer = target.scalar(QStringLiteral("SELECT TRIM(smer) FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta});
    if (smer.isNull()) {
        // The document kinds are not code lists: the source year's definition comes along.
        const QList<QStringList> known = source.query(
            QStringLiteral("SELECT naziv, partner_mode, brdok_mode, partner_group, smer FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta});
        // When the source year does not know the kind either, a plain incoming kind is created for
        // it, so the documents below have a definition with direction "U". closingStock of the new
        // year then counts them as coming in.
        const QStringList row = known.isEmpty() ? QStringList{QStringLiteral("Početno stanje"), QStringLiteral("N"), QStringLiteral("D"),
                                                              QString(), QStringLiteral("U")}
                                                : known[0];
        if (row[4].trimmed() != u"U")
            throw HttpError(400, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne uvodi robu u magacin."));
        target.execute(QStringLiteral("INSERT INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, partner_group, smer) "
                                      "VALUES(?,?,?,?,?,?)"),
                       {vrsta, row[0], row[1], row[2], row[3], row[4]});
    } else if (smer != u"U") {
        // A kind with another direction would take the opening quantities out of stock, so an
        // existing definition is refused, not changed.
        throw HttpError(400, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne uvodi robu u magacin."));
    }
    return vrsta;
}

// Writes one document per warehouse that has something to carry, and one r_nalog row that ties
// them together under the order's kind and number. The source is summed before the transaction
// opens, so the target is not locked during that work.
Reply goodsTransfer(RequestContext& ctx)
{
    const Transfer t = transferOf(ctx, true);
    const CodeRange warehouses = codeRange(ctx, "magacin_od", "magacin_do");
    const CodeRange articles = codeRange(ctx, "sifra_od", "sifra_do");
    sql::Database& source = ctx.server.firmDb(ctx.firmId, t.from);
    sql::Database& target = ctx.server.firmDb(ctx.firmId, t.to);
    ensureRobTables(source);
    ensureRobTables(target);
    const auto stock = closingStock(source, warehouses, articles);

    // The check and the write are one immediate transaction: of callers transferring the same
    // order at once, the first writes it and every other one then finds it.
    sql::Transaction tx(target);
    // The number counts as taken if either the order or a document that refers to it exists, since
    // documents can carry an order number of their own.
    if (!target.scalar(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {t.vnal, t.nalog}).isNull()
        || !target.scalar(QStringLiteral("SELECT 1 FROM rob_dokumenti WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {t.vnal, t.nalog})
                .isNull())
        orderExists(t);
    const QString vrsta = openingDocumentKind(source, target, t);
    const qint64 rev = ServerState::nextRevision(target);
    const QString datum = t.to + QStringLiteral("-01-01");
    QJsonArray documents;
    qint64 items = 0;
    for (auto w = stock.cbegin(); w != stock.cend(); ++w) {
        QList<const StockLine*> lines;
        QList<QString> codes;
        for (auto a = w.value().cbegin(); a != w.value().cend(); ++a) {
            if (!a.value().qty.isZero() || !a.value().value.isZero()) {
                lines.append(&a.value());
                codes.append(a.key());
            }
        }
        if (lines.isEmpty())
            continue;
        const QString stored = lines.first()->storedWarehouse;
        // Numbers run separately for each kind and warehouse and start at 1 when there are none.
        // They are compared as integers because as text "9" would be the highest and 10 would be
        // given out twice.
        const qint64 broj = target.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(broj AS INTEGER)), 0) + 1 FROM rob_dokumenti "
                                                         "WHERE vrsta = ? AND sifoj = ?"),
                                          {vrsta, stored})
                                .toLongLong();
        target.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, text_m) VALUES(?,?,?,?,?,?,?)"),
                       {vrsta, stored, QString::number(broj), t.vnal, t.nalog, datum, QStringLiteral("Početno stanje iz ") + t.from});
        sql::Statement insert(target, QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, "
                                                     "rabat, porez, tbr) VALUES(?,?,?,?,?,?,?,?,?,'0',?,?)"));
        ZuvNumber total = ZuvNumber::fromInt(0);
        for (int i = 0; i < lines.size(); ++i) {
            const StockLine& l = *lines[i];
            insert.bindAll({vrsta, stored, QString::number(broj), i + 1, codes[i], l.naziv, l.jm, l.qty.toString(),
                            openingPrice(l.qty, l.value), l.porez, l.tbr});
            insert.exec();
            total = total + l.value;
        }
        items += lines.size();
        documents.append(QJsonObject{{"vrsta", vrsta}, {"magacin", w.key()}, {"broj", QString::number(broj)},
                                     {"stavki", lines.size()}, {"vrednost", total.fixed(2)}});
    }
    // The check is on documents written, not on the map, because a warehouse whose articles all
    // came to zero is still in the map. It comes before the commit.
    if (documents.isEmpty())
        throw HttpError(404, QStringLiteral("U godini ") + t.from + QStringLiteral(" nema stanja robe u zadatom opsegu."));
    const qint64 next = target.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM r_nalog")).toLongLong();
    target.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(?,?,?,?,?,?)"),
                   {QString::number(next), t.vnal, t.nalog, datum, QStringLiteral("Početno stanje iz ") + t.from, rev});
    tx.commit();
    return Reply::ok({{"vnal", t.vnal}, {"brnal", t.nalog}, {"dokumenti", documents}, {"stavki", items}});
}

// ---- finance ----
//
// The closing state is that of the officialised orders (status "*"): an order still being entered
// is not part of it, and may be out of balance until it is officialised.

struct Balance
{
    QString konto, sifoj, subanal, brdok, datum, datval;
    ZuvNumber saldo = ZuvNumber::fromInt(0);
};

// Closes a partner's opposite items against each other, oldest first, leaving what stays open.
QList<Balance> closeItems(QList<Balance> items)
{
    // The pointers lead into the by-value parameter, so the caller's list stays unchanged. They
    // hold because nothing is added to or removed from that list while they are in use.
    std::deque<Balance*> debits, credits;
    for (Balance& b : items)
        (b.saldo.sign() > 0 ? debits : credits).push_back(&b);
    // Each step uses up at least one of the two front items. With debits 100 and 50 against a
    // credit of 120, the first sum is -20: the 100 is closed and 20 of the credit remains. Then 50
    // - 20 = 30 closes the credit and leaves 30 open on the second debit.
    while (!debits.empty() && !credits.empty()) {
        Balance* d = debits.front();
        Balance* c = credits.front();
        const ZuvNumber sum = d->saldo + c->saldo;
        if (sum.sign() >= 0) {
            d->saldo = sum;
            c->saldo = ZuvNumber::fromInt(0);
            credits.pop_front();
            // An exact match closes both sides. The debit already holds the zero sum and only has
            // to leave the queue.
            if (sum.isZero())
                debits.pop_front();
        } else {
            c->saldo = sum;
            d->saldo = ZuvNumber::fromInt(0);
            debits.pop_front();
        }
    }
    QList<Balance> open;
    for (const Balance& b : items) {
        if (!b.saldo.isZero())
            open.append(b);
    }
    return open;
}

// Expenses (class 5) and revenues (class 6) close with their year: only their net, the year's
// result, comes into the new one.
bool incomeStatementAccount(const QString& konto)
{
    return konto.startsWith(u'5') || konto.startsWith(u'6');
}

// The account of the result of earlier years in the target's chart: retained profit (340) or
// loss (350), the lowest of its accounts that has none under it.
QString resultAccount(sql::Database& target, const Transfer& t, bool profit)
{
    const QString prefix = profit ? QStringLiteral("340") : QStringLiteral("350");
    // The "_" requires at least one more character, so an account does not count as lying under
    // itself. With 340, 3400 and 3401 in the chart, 340 has accounts under it and 3400 is taken.
    const QString found = target.scalar(QStringLiteral("SELECT TRIM(k.sifra) FROM s_kp k WHERE TRIM(k.sifra) LIKE ?1 || '%' "
                                                       "AND NOT EXISTS (SELECT 1 FROM s_kp u WHERE TRIM(u.sifra) LIKE TRIM(k.sifra) || '_%') "
                                                       "ORDER BY TRIM(k.sifra) LIMIT 1"),
                                        {prefix});
    if (found.isEmpty())
        throw HttpError(409, QStringLiteral("U kontnom planu godine ") + t.to + QStringLiteral(" nema konta ") + prefix
                                 + (profit ? QStringLiteral(" (neraspoređeni dobitak ranijih godina)") : QStringLiteral(" (gubitak ranijih godina)"))
                                 + QStringLiteral(" za rezultat godine ") + t.from + u'.');
    return found;
}

bool ledgerByUnit(sql::Database& db)
{
    // One row with a unit is enough, whatever its status.
    return !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(sifoj) <> '' LIMIT 1")).isNull();
}

// The orders not yet officialised that have items in the range: their items are not part of the
// closing state, so the transfer names them ({vnal, nalog, stavki}, in order) instead of dropping
// them unsaid.
QJsonArray leftOutOrders(sql::Database& source, const AccountRange& accounts, const QString& unit)
{
    // The order number is part of the key as a number, so order 9 is listed before order 10, while
    // the text as kept is what is returned.
    QMap<std::pair<QString, qint64>, std::pair<QString, qint64>> orders; // (kind, number) -> (number as kept, items)
    for (const QStringList& r : source.query(QStringLiteral("SELECT TRIM(vnal), TRIM(nalog), TRIM(konto), TRIM(sifoj), count(*) FROM fin_glk "
                                                            "WHERE status <> '*' GROUP BY 1, 2, 3, 4"))) {
        // The same account and unit filter as for the closing balances, so the list names only
        // orders that could have changed this transfer.
        if (!accounts.contains(r[2]) || (!unit.isEmpty() && r[3] != unit))
            continue;
        auto& order = orders[{r[0], r[1].toLongLong()}];
        order.first = r[1];
        order.second += r[4].toLongLong();
    }
    QJsonArray out;
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        out.append(QJsonObject{{"vnal", it.key().first}, {"nalog", it.value().first}, {"stavki", it.value().second}});
    return out;
}

Reply financeTransfer(RequestContext& ctx)
{
    const Transfer t = transferOf(ctx, false);
    const AccountRange accounts{ctx.bodyString(QStringLiteral("konto_od")).trimmed(), ctx.bodyString(QStringLiteral("konto_do")).trimmed()};
    if (!accounts.from.isEmpty() && !accounts.to.isEmpty() && QString::compare(accounts.from, accounts.to) > 0)
        throw HttpError(400, QStringLiteral("Pocetak opsega je veci od kraja."));
    const QString unit = ctx.bodyString(QStringLiteral("sifoj")).trimmed();
    const bool openItems = ctx.bodyBool(QStringLiteral("prenos_otvorenih_stavki"));
    // Closing works on single documents, so it is ignored unless the open items are carried.
    const bool autoClose = openItems && ctx.bodyBool(QStringLiteral("automatsko_zatvaranje_stavki"));
    sql::Database& source = ctx.server.firmDb(ctx.firmId, t.from);
    sql::Database& target = ctx.server.firmDb(ctx.firmId, t.to);
    ensureLedgerTables(source);
    ensureLedgerTables(target);
    // The source year decides whether units are kept apart. Without them the unit stays empty in
    // every key and all rows of an account fall together.
    const bool byUnit = ledgerByUnit(source);

    // Balances per account (and unit), per partner on a partner's account, per document too when
    // the open items come along.
    QMap<QString, Balance> balances;
    QStringList order;
    QMap<QString, ZuvNumber> results; // unit -> net of classes 5 and 6
    for (const QStringList& r : source.query(QStringLiteral("SELECT TRIM(konto), TRIM(sifoj), TRIM(subanal), TRIM(brdok), datum, datval, "
                                                            "dug, pot FROM fin_glk WHERE status = '*' ORDER BY datum, id"))) {
        if (!accounts.contains(r[0]) || (!unit.isEmpty() && r[1] != unit))
            continue;
        if (incomeStatementAccount(r[0])) {
            const QString u = byUnit ? r[1] : QString();
            // Expenses add and revenues subtract: 700.00 of expenses and 1000.00 of revenues leave
            // -300.00, a profit.
            results[u] = results.value(u, ZuvNumber::fromInt(0)) + robDecimal(r[6]) - robDecimal(r[7]);
            continue;
        }
        // The document number is kept only for a partner's row when open items are asked for.
        // Otherwise it is blank, and all documents of that account, unit and partner add up to one
        // balance.
        Balance b{r[0], byUnit ? r[1] : QString(), r[2], openItems && !r[2].isEmpty() ? r[3] : QString(), r[4], r[5]};
        // The separator keeps neighbouring fields apart. Joined directly, account "20" with unit
        // "400" would give the same key as "2040" with "0".
        const QString key = QStringList{b.konto, b.sifoj, b.subanal, b.brdok}.join(QChar(0x1f));
        auto it = balances.find(key);
        if (it == balances.end()) {
            it = balances.insert(key, b);
            // The map sorts by key, so this list remembers the order of first appearance, which
            // follows the date. closeItems depends on it to start with the oldest items.
            order.append(key);
        }
        it->saldo = it->saldo + robDecimal(r[6]) - robDecimal(r[7]);
    }
    QList<Balance> lines;
    if (autoClose) {
        QMap<QString, QList<Balance>> byPartner;
        QStringList partners;
        for (const QString& key : order) {
            const Balance& b = balances[key];
            if (b.subanal.isEmpty()) {
                if (!b.saldo.isZero())
                    lines.append(b);
                continue;
            }
            // Items close only within the same account, unit and partner, so a debit on one
            // account does not settle a credit on another.
            const QString p = QStringList{b.konto, b.sifoj, b.subanal}.join(QChar(0x1f));
            if (!byPartner.contains(p))
                partners.append(p);
            byPartner[p].append(b);
        }
        for (const QString& p : partners)
            lines.append(closeItems(byPartner[p]));
    } else {
        for (const QString& key : order) {
            if (!balances[key].saldo.isZero())
                lines.append(balances[key]);
        }
    }
    for (auto r = results.cbegin(); r != results.cend(); ++r) {
        if (r.value().isZero())
            continue;
        // A negative net means revenues exceeded expenses, so it is a profit and goes to 340. A
        // positive one is a loss and goes to 350.
        const QString konto = resultAccount(target, t, r.value().sign() < 0);
        // The result account may already have a balance of its own from the source year. A profit
        // of -300.00 is then added to, say, -500.00 to make one line of -800.00, and a line that
        // comes to zero is dropped.
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const Balance& b) {
            return b.konto == konto && b.sifoj == r.key() && b.subanal.isEmpty() && b.brdok.isEmpty();
        });
        if (same == lines.end()) {
            lines.append(Balance{konto, r.key(), QString(), QString(), QString(), QString(), r.value()});
        } else {
            same->saldo = same->saldo + r.value();
            if (same->saldo.isZero())
                lines.erase(same);
        }
    }
    // Document numbers are not compared. The stable sort leaves the items of one partner in the
    // order they had, which is by date.
    std::stable_sort(lines.begin(), lines.end(), [](const Balance& a, const Balance& b) {
        return std::tie(a.konto, a.sifoj, a.subanal) < std::tie(b.konto, b.sifoj, b.subanal);
    });
    if (lines.isEmpty())
        throw HttpError(404, QStringLiteral("U godini ") + t.from + QStringLiteral(" nema salda konta u zadatom opsegu."));
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = ZuvNumber::fromInt(0);
    LedgerPosting posting{QStringLiteral("ps:") + t.from, QString(), {}, true};
    const QString datum = t.to + QStringLiteral("-01-01");
    for (const Balance& b : lines) {
        LedgerLine l;
        l.vnal = t.vnal;
        l.nalog = t.nalog;
        l.konto = b.konto;
        l.sifoj = b.sifoj;
        l.subanal = b.subanal;
        l.brdok = b.brdok;
        l.vk = QStringLiteral("PS");
        // An open item keeps the dates of its document, so its age and due date survive the change
        // of year. Every other line is dated 1 January of the target year.
        l.datum = b.brdok.isEmpty() ? datum : b.datum;
        l.datval = b.brdok.isEmpty() ? QString() : b.datval;
        const bool isDebit = b.saldo.sign() > 0;
        // The ledger line has separate debit and credit columns, so a credit balance of -250.00 is
        // written as 250.00 in pot with 0.00 in dug.
        const ZuvNumber amount = isDebit ? b.saldo : ZuvNumber::fromInt(0) - b.saldo;
        l.dug = isDebit ? amount.fixed(2) : QStringLiteral("0.00");
        l.pot = isDebit ? QStringLiteral("0.00") : amount.fixed(2);
        (isDebit ? debit : credit) = (isDebit ? debit : credit) + amount;
        l.izvor = QStringLiteral("PS ") + t.from;
        posting.lines.push_back(std::move(l));
    }
    // A range that leaves out some accounts usually breaks the balance, hence the advice to widen
    // it. This is checked before the target's transaction opens, so nothing has been written.
    if (debit != credit)
        throw HttpError(409, QStringLiteral("Nalog početnog stanja nije u ravnoteži: duguje ") + debit.fixed(2) + QStringLiteral(", potražuje ")
                                 + credit.fixed(2) + QStringLiteral(". Proširite opseg konta."));
    requireLedgerLineCount(qsizetype(posting.lines.size()));

    sql::Transaction tx(target);
    if (target.scalar(QStringLiteral("SELECT 1 FROM f_vnal WHERE TRIM(vnal) = ?"), {t.vnal}).isNull())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + t.vnal + QStringLiteral(" ne postoji u godini ") + t.to + u'.');
    // Looks at the ledger rows as well as the order list, so a number used only in fin_glk also
    // counts as taken. It runs in the same transaction as the write.
    if (!target.scalar(QStringLiteral("SELECT 1 FROM f_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {t.vnal, t.nalog}).isNull()
        || !target.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {t.vnal, t.nalog}).isNull())
        orderExists(t);
    const qsizetype written = writeLedgerPosting(target, posting);
    tx.commit();
    // Counts all orders of the source year that are not officialised, regardless of the range. The
    // list in izostavljeni_nalozi holds only those within the range and unit, so it can be shorter
    // than this number.
    const qint64 drafts = source.scalar(QStringLiteral("SELECT count(DISTINCT vnal || '/' || nalog) FROM fin_glk WHERE status <> '*'"))
                              .toLongLong();
    return Reply::ok({{"vnal", t.vnal}, {"brnal", t.nalog}, {"stavki", qint64(written)}, {"duguje", debit.fixed(2)},
                      {"potrazuje", credit.fixed(2)}, {"glk_oj", byUnit}, {"neproknjizeni_nalozi", drafts},
                      {"izostavljeni_nalozi", leftOutOrders(source, accounts, unit)}});
}

} // namespace

ZUV_SERVER_ROUTES(opening_balance)
{
    // The order kinds of the target year and the units, and whether the ledger is kept by unit.
    routes.get(QStringLiteral("/ps/opcije"), Access::FirmAnyYear, [](RequestContext& ctx) {
        requireFirmOwner(ctx);
        const QString from = ctx.query(QStringLiteral("godina_iz")).trimmed();
        const QString to = ctx.query(QStringLiteral("godina_u")).trimmed();
        requireYearOfFirm(ctx, from);
        requireYearOfFirm(ctx, to);
        // The same rule as in transferOf, so a pair of years that gets options here is not refused
        // for its order later.
        if (to.toInt() <= from.toInt())
            throw HttpError(400, QStringLiteral("Početno stanje se prenosi u kasniju poslovnu godinu od izvorne."));
        const bool goods = ctx.query(QStringLiteral("robno")) == u"true";
        sql::Database& source = ctx.server.firmDb(ctx.firmId, from);
        sql::Database& db = ctx.server.firmDb(ctx.firmId, to);
        QJsonArray kinds;
        // Kinds and units are read from the target year, because the new order is written there.
        // Goods offer warehouses as units, finance the units of s_obj.
        for (const QStringList& r : db.query(goods ? QStringLiteral("SELECT vnal, naziv FROM r_vnal ORDER BY vnal")
                                                   : QStringLiteral("SELECT vnal, naziv FROM f_vnal ORDER BY vnal")))
            kinds.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
        QJsonArray units;
        for (const QStringList& r : db.query(goods ? QStringLiteral("SELECT sifra, naziv FROM s_mag ORDER BY sifra")
                                                   : QStringLiteral("SELECT sifra, naziv FROM s_obj ORDER BY sifra")))
            units.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
        bool byUnit = false;
        if (!goods) {
            // The tables must exist before ledgerByUnit queries them. For goods the ledger is not
            // touched and glk_oj stays false.
            ensureLedgerTables(source);
            byUnit = ledgerByUnit(source);
        }
        return Reply::ok({{"vrste_naloga", kinds}, {"organizacione_jedinice", units}, {"glk_oj", byUnit}});
    });

    routes.post(QStringLiteral("/ps/robno/prenos"), Access::FirmAnyYear, goodsTransfer);
    routes.post(QStringLiteral("/ps/finansijsko/prenos"), Access::FirmAnyYear, financeTransfer);
}
