// The periodic processing of a financial order: class closing (the balances of a range of class 5
// or 6 reversed and their sum carried to the transfer account) and balancing (the balances of
// classes 0-4 reversed). A preview sums the ledger by account, unit and subanalytic and names its
// parameters and data by a fingerprint; an apply computes the same again in its transaction,
// writes only when the fingerprint still matches, only into an empty unofficial order, and only
// once. The items are made by the workstation's own engine, so what was previewed is what is booked.

#include "appserver/finance/fin_support.h"
#include "finance/periodic/fin_periodic_engine.h"
#include "platform/decimal/zuv_decimal.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Both routes run through preview(), which validates the parameters, sums the ledger into groups
// and hashes the two together. The preview route returns that result and writes nothing. The apply
// route calls the same function inside its transaction, compares the new hash with the one the
// client sends back, and only then turns the groups into ledger lines. The routes keep nothing
// between the two calls, so a client has to preview first and return both the normalised
// parameters and the fingerprint.
struct Preview
{
    QJsonObject parameters; // normalised
    // Holds only the groups whose debit and credit differ, in key order; that order is part of
    // what gets hashed.
    QJsonArray groups;
    QStringList warnings;
    QString fingerprint;
    // Kept so that the apply can update the order's row by autoId without looking it up again.
    FinOrderHeader header;
};

// An absent or null key reads as an empty string. Any other type that is not text is refused, so
// an account sent as the number 5 gives a 400 instead of quietly reading as empty.
QString param(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti tekst.").arg(QLatin1StringView(key)));
    return v.toString();
}

// The account as the chart stores it, trimmed; refused when the chart has none.
QString chartAccount(sql::Database& db, const QString& typed)
{
    const auto rows = db.query(QStringLiteral("SELECT TRIM(sifra) FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"), {typed.trimmed()});
    // The empty code is refused on its own, because a blank row in the chart would otherwise match
    // it. Callers rely on a non-empty result when they read its first character.
    if (typed.trimmed().isEmpty() || rows.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite postojeći konto."));
    return rows[0][0];
}

Preview preview(RequestContext& ctx, sql::Database& db, const QJsonObject& sent)
{
    Preview p;
    const QString mode = param(sent, "mode");
    if (mode != u"closing" && mode != u"balancing")
        throw HttpError(400, QStringLiteral("Neispravan način obrade (closing ili balancing)."));
    const QString vnal = param(sent, "vnal").trimmed();
    const QString nalog = param(sent, "nalog").trimmed();
    finRequireKind(ctx, vnal);
    const std::optional<FinOrderHeader> header = findFinOrderHeader(db, vnal, nalog);
    if (!header)
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    if (!header->status.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može obrađivati."));
    p.header = *header;
    // The order's date, or the one given, in the business year.
    const bool byOrder = !sent.contains(QStringLiteral("order_date")) || sent.value(QStringLiteral("order_date")).toBool();
    // A missing order_date counts as true, so the date parameter is read only when order_date is
    // sent and is not a JSON true.
    const QDate date = finParseDate(byOrder ? header->datum : param(sent, "date"));
    if (!date.isValid() || QString::number(date.year()) != ctx.posGod)
        throw HttpError(400, QStringLiteral("Datum obrade mora biti u poslovnoj godini."));

    QString from, to, transfer, where;
    // The bindings follow the placeholders of the ledger query below: kind, number and date first,
    // then the three values that closing adds. A new condition has to keep that order.
    QVariantList args{vnal, nalog, date.toString(Qt::ISODate)};
    if (mode == u"closing") {
        from = chartAccount(db, param(sent, "account_from"));
        to = chartAccount(db, param(sent, "account_to"));
        transfer = chartAccount(db, param(sent, "transfer_account"));
        const QChar digit = from.at(0);
        // Accounts compare as text, not as numbers: 5 < 54 < 5400 < 5990. A range from 5 to 54
        // therefore leaves out 5400, which sorts after 54.
        if ((digit != u'5' && digit != u'6') || !to.startsWith(digit) || from > to)
            throw HttpError(400, QStringLiteral("Zatvaranje klasa obuhvata konta jedne klase, 5 ili 6, od manjeg ka većem."));
        // An account inside the range would be reversed and receive the carried sum in the same
        // order. For 5 to 5400, the account 5990 sorts after the end and is accepted.
        if (transfer >= from && transfer <= to)
            throw HttpError(400, QStringLiteral("Konto prenosa ne može biti u opsegu koji se zatvara."));
        where = QStringLiteral("TRIM(konto) >= ? AND TRIM(konto) <= ? AND SUBSTR(TRIM(konto), 1, 1) = ?");
        args << from << to << QString(digit);
        p.warnings << QStringLiteral("Zatvaraju se konta klase %1 od %2 do %3, prenos na konto %4.").arg(digit).arg(from, to, transfer);
    } else {
        where = QStringLiteral("SUBSTR(TRIM(konto), 1, 1) BETWEEN '0' AND '4'");
        p.warnings << QStringLiteral("Bilansiranje obuhvata konta klasa 0 do 4.");
    }
    // The client returns this object on apply, where it is normalised once more. It has to come
    // out unchanged, or the fingerprint would differ although no data did. In balancing mode the
    // three accounts stay empty.
    p.parameters = {{"mode", mode},
                    {"account_from", from},
                    {"account_to", to},
                    {"transfer_account", transfer},
                    {"reference", param(sent, "reference").trimmed()},
                    {"description", param(sent, "description").trimmed()},
                    {"vnal", vnal},
                    {"nalog", nalog},
                    {"date", date.toString(Qt::ISODate)},
                    {"order_date", byOrder}};

    // The ledger up to the date, the order being processed left out, summed exactly.
    std::map<std::tuple<QString, QString, QString>, std::pair<ZuvDecimal, ZuvDecimal>> sums;
    // Blank text counts as zero, and text that does not parse becomes a default ZuvDecimal instead
    // of ending the request.
    const auto amount = [](const QString& text) {
        try {
            return ZuvDecimal::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed());
        } catch (const AppError&) {
            return ZuvDecimal();
        }
    };
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), sifoj, subanal, dug, pot FROM fin_glk "
                                                        "WHERE NOT (TRIM(vnal) = ? AND TRIM(nalog) = ?) AND datum <= ? AND ")
                                             + where,
                                         args)) {
        // Bound by reference, so the additions land in the map; a key met for the first time
        // starts from a default pair.
        auto& [dug, pot] = sums[{r[0], r[1], r[2]}];
        dug = dug + amount(r[3]);
        pot = pot + amount(r[4]);
    }
    // The map iterates in key order, so the same ledger gives the same array, and the same hash,
    // in whatever order the query returned its rows.
    for (const auto& [key, sum] : sums) {
        // A group with 100.00 on both sides has nothing to reverse and is dropped; one with 100.00
        // and 40.00 stays, with both sides given.
        if (sum.first.compareTo(sum.second) == 0)
            continue;
        p.groups.append(QJsonObject{{"konto", std::get<0>(key)}, {"sifoj", std::get<1>(key)}, {"subanal", std::get<2>(key)},
                                    {"dug", sum.first.toFixed(2)}, {"pot", sum.second.toFixed(2)}});
    }
    // QJsonObject keeps its keys sorted, so equal content gives equal bytes. As the parameters are
    // hashed too, a changed description makes a preview stale just as a changed amount does.
    const QByteArray basis = QJsonDocument(QJsonObject{{"parameters", p.parameters}, {"groups", p.groups}}).toJson(QJsonDocument::Compact);
    p.fingerprint = QString::fromLatin1(QCryptographicHash::hash(basis, QCryptographicHash::Sha256).toHex());
    return p;
}

Reply previewRoute(RequestContext& ctx)
{
    requireFinance(ctx);
    sql::Database& db = financeDb(ctx);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    return Reply::ok({{"parameters", p.parameters},
                      {"groups", p.groups},
                      {"fingerprint", p.fingerprint},
                      {"warnings", QJsonArray::fromStringList(p.warnings)}});
}

Reply applyRoute(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Upis u nalog nije potvrđen."));
    const QString fingerprint = ctx.bodyString(QStringLiteral("fingerprint"));
    sql::Database& db = financeDb(ctx);
    // Opened before the sums are computed, so that the comparison, the check for an empty order
    // and the writes belong to one transaction. The commit is reached only after all of them have
    // passed.
    sql::Transaction tx(db);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    if (fingerprint.isEmpty() || fingerprint != p.fingerprint)
        throw HttpError(409, QStringLiteral("Podaci ili parametri su promenjeni posle pregleda. Pripremite pregled ponovo."));
    const QString vnal = p.parameters.value(QStringLiteral("vnal")).toString();
    const QString nalog = p.parameters.value(QStringLiteral("nalog")).toString();
    // The fingerprint cannot catch a second apply: the preview leaves this order's own lines out,
    // so its sums are the same after a successful write. This count is what refuses the repeat.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {vnal, nalog}).toInt() > 0)
        throw HttpError(409, QStringLiteral("Nalog već ima stavke; obrada se upisuje samo u prazan nalog."));
    const std::vector<finance::FinPeriodicItem> items = finance::finPeriodicRows(p.groups, p.parameters);
    if (items.empty())
        throw HttpError(409, QStringLiteral("Nema salda za obradu."));
    LedgerPosting posting{QStringLiteral("periodic:") + p.fingerprint.left(16), QString(), {}};
    // Balancing reverses without a counter item; its order balances with the rest of the year's.
    posting.requireBalance = p.parameters.value(QStringLiteral("mode")).toString() == u"closing";
    for (const finance::FinPeriodicItem& item : items) {
        LedgerLine line;
        line.vnal = vnal;
        line.nalog = nalog;
        line.konto = item.konto;
        line.sifoj = item.sifoj;
        line.subanal = item.subanal;
        line.dug = item.dug;
        line.pot = item.pot;
        line.datum = item.datum;
        line.datval = item.datval;
        line.brdok = item.brdok;
        line.vk = item.vk;
        posting.lines.push_back(std::move(line));
    }
    // The count covers the lines the engine adds as well, so closing reports one more than the
    // number of groups.
    const qsizetype written = writeLedgerPosting(db, posting);
    db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'T', datobr = ?, _rev = ? WHERE auto = ?"),
               {QDate::currentDate().toString(Qt::ISODate), ServerState::nextRevision(db), p.header.autoId});
    tx.commit();
    return Reply::ok({{"written", written}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_periodic)
{
    // Firm access is only the outer gate; each handler checks the finance right itself.
    routes.post(QStringLiteral("/fin/periodic/preview"), Access::Firm, previewRoute);
    routes.post(QStringLiteral("/fin/periodic/apply"), Access::Firm, applyRoute);
}
