// The point of sale on the server (POST /auto-posting/pos/<operation>): day orders, cash
// registers and the operators' registers, receipts with lines, buyer data and payments, articles
// with POS prices and quantity barcodes, and each register's fiscal device, played here from our
// own fixture: a sent receipt gets a PFR number, the device's counter, a journal and a
// verification link, and no receipt is signed twice.
//
// Every receipt change carries the revision and snapshot the client last read; a stale one is
// refused. A repeated request_id of "receipt/new" answers the receipt it made the first time.

#include "appserver/http/request_context.h"
#include "platform/server_reason.h"
#include "appserver/pos/pos_endpoint_support.h"
#include "appserver/pos/pos_schema.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "pos/pos_numbers.h"
#include "pos/pos_payment.h"
#include "pos/pos_repository.h"
#include "pos/pos_settings.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <sodium.h>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver::pos_server {

// Sent with 409 in two cases: the receipt's revision or snapshot has moved on, and a line named by
// the request is no longer on the receipt. Either way the client has to read the receipt again
// before it retries.
const QString kStale = QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled.");

// The handlers below reach the firm-year database through here, directly or by way of settingsDb,
// so the "K" right is checked before the first query. The route table asks only for Access::Firm,
// which makes this call the place where the POS right is enforced. ensurePosTables runs on every
// call, for reads too, so the code after it can query the POS tables without testing that they
// exist.
sql::Database& posDb(RequestContext& ctx, bool writes)
{
    if (writes)
        ctx.requireWritable(QStringLiteral("K"));
    else if (!ctx.access.apl.contains(u'K'))
        throw HttpError(403, QStringLiteral("Nemate pravo na kasu."));
    sql::Database& db = ctx.firmDb();
    ensurePosTables(db);
    return db;
}

// A whole-number argument given as a number or as text; none when missing or null.
std::optional<qint64> bodyAuto(RequestContext& ctx, const QString& key)
{
    const QJsonValue value = ctx.body().value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A JSON number counts only when it is whole: 3.0 gives 3, while 3.5 fails the comparison and
    // falls through to the text branch. There toString() of a number gives an empty string, which
    // does not parse, so 3.5 ends in the same 400 as the text "abc".
    if (value.isDouble() && value.toDouble() == double(qint64(value.toDouble())))
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    if (!value.isString() || !ok)
        throw HttpError(400, QStringLiteral("Neispravan zahtev: polje ") + key + QStringLiteral(" mora biti broj."));
    return number;
}

// The registers come back as text, as the query returns them, so callers compare them with
// cash_auto as text too. An operator without a row in pos_oper_cash owns no register; nothing here
// makes an exception for operator "00".
QStringList ownCashes(sql::Database& db, const QString& operId)
{
    QStringList cashes;
    for (const QStringList& row : db.query(QStringLiteral("SELECT cash_auto FROM pos_oper_cash WHERE oper_id = ?"), {operId}))
        cashes.append(row[0]);
    return cashes;
}

// Guards a register named directly by the request, as in newReceipt, and one reached through a
// receipt, as in receiptRow. Handlers that load a receipt through receiptRow therefore need no
// ownership check of their own.
void requireOwnCash(sql::Database& db, RequestContext& ctx, const QString& cashAuto)
{
    if (!ownCashes(db, ctx.operId).contains(cashAuto))
        throw HttpError(403, QStringLiteral("Prodajno mesto nije dodeljeno operateru."));
}

// One list serves three uses: the SELECT in receiptRow, the names its values are stored under, and
// the fields snapshotOf hashes in this order. A new or moved column changes the snapshot of every
// receipt, so clients holding an older one get a 409 until they read again. A column left out can
// change without the snapshot noticing.
const QStringList kReceiptColumns{"pos_id", "broj", "datum", "status", "fisk_tip", "trans_tip", "revizija", "sto",
                                  "buyer_id", "buyer_opt", "opis", "sifpp", "kupac", "adresa", "mesto", "pib",
                                  "komentar", "cash_auto", "day_auto", "fiscal_pending", "source_document",
                                  "payments_json", "pfr", "counter", "link"};

// The receipt's row by column name; 404 is kept for missing routes, so a missing receipt is 400.
QHash<QString, QString> receiptRow(sql::Database& db, RequestContext& ctx, const QString& posId)
{
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT ") + kReceiptColumns.join(u',') + QStringLiteral(" FROM pos_receipts WHERE pos_id = ?"), {posId});
    if (rows.isEmpty())
        throw HttpError(400, QStringLiteral("Fiskalni račun ne postoji."));
    QHash<QString, QString> row;
    // Values are matched to names by position, which holds because the SELECT was built from this
    // same list.
    for (qsizetype i = 0; i < kReceiptColumns.size(); ++i)
        row.insert(kReceiptColumns[i], rows[0][i]);
    // Ownership can be checked only after the row is loaded, since the register is known from the
    // receipt and not from the request. A receipt of another operator's register is refused with
    // 403 before any of its data goes back to the caller.
    requireOwnCash(db, ctx, row.value("cash_auto"));
    return row;
}

// The order is part of the contract: snapshotOf hashes this array, so the same lines in another
// order would look like a change. auto breaks a tie between equal rbr values. Quantity and price
// stay text as stored, so no decimal passes through a binary double on its way to the client or to
// receiptTotal.
QJsonArray receiptLines(sql::Database& db, const QString& posId)
{
    QJsonArray lines;
    for (const QStringList& l : db.query(QStringLiteral("SELECT auto, rbr, sifra, naziv, kolicina, cena FROM pos_lines "
                                                        "WHERE pos_id = ? ORDER BY rbr, auto"),
                                         {posId}))
        lines.append(QJsonObject{{"auto", l[0].toLongLong()}, {"rbr", l[1].toInt()}, {"sifra", l[2]}, {"naziv", l[3]},
                                 {"kolicina", l[4]}, {"cena", l[5]}});
    return lines;
}

ZuvNumber receiptTotal(const QJsonArray& lines)
{
    ZuvNumber total;
    for (const QJsonValue& line : lines) {
        const QJsonObject l = line.toObject();
        // Each line is rounded to two decimals before it is added, so the total equals the sum of
        // the line amounts. Two lines of 0.333 at 10.05 are 3.34665 each, rounded to 3.35, and
        // give 6.70; rounding only the sum would give 6.69. An empty receipt totals zero.
        total = total + (ZuvNumber::parse(l.value("kolicina").toString()) * ZuvNumber::parse(l.value("cena").toString())).round(2);
    }
    return total;
}

// trans_tip 1 is a refund and 0 a sale; newReceipt lets no other value in.
bool isRefund(const QHash<QString, QString>& row) { return row.value("trans_tip") == u"1"; }

// What a receipt moves: a refund gives the money back, so its amount stands with a minus.
ZuvNumber signedTotal(bool refund, const QJsonArray& lines)
{
    // Lines of a refund are stored with positive quantities, and the minus is added only here, for
    // the workspace list and the journal. The payment balance, the refund limit and the "total"
    // fields of the replies use receiptTotal without a sign.
    const ZuvNumber total = receiptTotal(lines);
    return refund ? -total : total;
}

const QString kRefundNeedsReference =
    QStringLiteral("Refundacija mora da navede račun koji se refundira: unesite broj i datum referentnog računa.");

// Carries both the text for the cashier and the kind of refusal. fiscalSend turns `reference` into
// a reason code for the client, while addFiscalState shows just the text.
struct RefundRefusal
{
    QString text;
    // The reference itself is wrong, not the amount.
    bool reference = true;
};

// A refund is signed only over a sale this point of sale issued, named by its number and date,
// and gives back no more than that sale took, counting the refunds already signed over it. The
// refund's own receipt is left out of that count.
std::optional<RefundRefusal> refundReferenceRefusal(sql::Database& db, const QString& posId, const QJsonObject& payment,
                                                    const ZuvNumber& refundTotal)
{
    const QString number = payment.value("reference_number").toString().trimmed();
    // Both fields come from the stored payment, so a refund can be saved without them and is
    // stopped only when it is sent. Until then addFiscalState shows this refusal as a message in
    // the payment dialog.
    if (number.isEmpty() || payment.value("reference_date").toString().trimmed().isEmpty())
        return RefundRefusal{kRefundNeedsReference};
    // Only ISSUED receipts carry a confirmed number in pfr. A sale whose send is still pending is
    // not found here until fiscalRecover has settled it.
    const QList<QStringList> sale =
        db.query(QStringLiteral("SELECT pos_id, trans_tip FROM pos_receipts WHERE pfr = ? AND status = 'ISSUED'"), {number});
    if (sale.isEmpty())
        return RefundRefusal{QStringLiteral("Referentni račun %1 nije pronađen među izdatim računima kase.").arg(number)};
    if (sale[0][1] == u"1")
        return RefundRefusal{QStringLiteral("Referentni račun je i sam refundacija: navedite račun prodaje koji se refundira.")};
    // The count starts with this refund's own amount, and the loop adds the earlier ones. The join
    // with pos_signed, instead of a test for ISSUED, also counts a refund that was signed but
    // whose answer was lost; otherwise the same money could be given back again while that receipt
    // is pending.
    ZuvNumber refunded = refundTotal;
    for (const QStringList& earlier :
         db.query(QStringLiteral("SELECT r.pos_id FROM pos_receipts r JOIN pos_signed s ON s.pos_id = r.pos_id "
                                 "WHERE r.trans_tip = 1 AND r.pos_id <> ? AND TRIM(IFNULL(json_extract(r.payments_json, '$.reference_number'), '')) = ?"),
                  {posId, number}))
        refunded = refunded + receiptTotal(receiptLines(db, earlier[0]));
    const ZuvNumber sold = receiptTotal(receiptLines(db, sale[0][0]));
    if (refunded > sold) {
        // Subtracting this refund from the sum leaves the earlier refunds alone. With a sale of
        // 1000.00, earlier refunds of 400.00 and a new one of 700.00, refunded is 1100.00, so the
        // message offers 1000.00 - (1100.00 - 700.00) = 600.00. If earlier refunds already exceed
        // the sale, the message shows 0.00 instead of a negative amount.
        const ZuvNumber left = sold - (refunded - refundTotal);
        return RefundRefusal{QStringLiteral("Refundacija ne može biti veća od referentnog računa: za refundaciju je preostalo %1.")
                                 .arg((left > ZuvNumber::fromInt(0) ? left : ZuvNumber::fromInt(0)).fixed(2)),
                             false};
    }
    return std::nullopt;
}

// The server's view of a receipt: any change to its document or lines gives another value.
QString snapshotOf(const QHash<QString, QString>& row, const QJsonArray& lines)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The separator byte after each value keeps neighbouring fields apart: without it "ab"
    // followed by "c" would hash the same as "a" followed by "bc". revizija and fiscal_pending are
    // among the columns, so a bumped revision alone already gives a new snapshot.
    for (const QString& column : kReceiptColumns)
        hash.addData(row.value(column).toUtf8() + '\x1f');
    hash.addData(QJsonDocument(lines).toJson(QJsonDocument::Compact));
    // 32 hex characters are the first 128 bits of the SHA-256. Clients only send the value back as
    // they got it, so it can be built differently as long as receiptView, readPayment, savePayment
    // and requireCurrent keep using this one function.
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// A change is made only over what the client last read.
void requireCurrent(RequestContext& ctx, const QHash<QString, QString>& row, const QJsonArray& lines)
{
    // The revision is accepted as a number or as text, because clients may return it in either
    // form; both become text for the comparison with the stored value. A missing revision becomes
    // an empty text and is refused as stale.
    const QJsonValue revision = ctx.body().value(QStringLiteral("revision"));
    const QString sent = revision.isDouble() ? QString::number(qint64(revision.toDouble())) : revision.toString();
    if (sent != row.value("revizija") || ctx.bodyString(QStringLiteral("snapshot")) != snapshotOf(row, lines))
        throw HttpError(409, kStale);
}

// The pending test comes first because a pending receipt still has the status it had before the
// send, normally OPEN, and would pass the status test below. Changing its lines then would leave a
// signed journal that no longer matches the receipt.
void requireEditable(const QHash<QString, QString>& row)
{
    if (row.value("fiscal_pending") == u"1")
        throw HttpError(409, QStringLiteral("Fiskalizacija računa je u toku. Proverite ishod slanja."));
    if (row.value("source_document") == u"1")
        throw HttpError(409, QStringLiteral("Priprema robnog dokumenta se ne menja na kasi."));
    if (row.value("status") != u"OPEN" && row.value("status") != u"RESERVED")
        throw HttpError(409, QStringLiteral("Račun je zaključen i ne može se menjati."));
}

// The receipt a change is made to, read inside the caller's transaction: the client's revision
// and snapshot must be current and, for `editing`, the receipt still open to changes.
QHash<QString, QString> currentReceipt(sql::Database& db, RequestContext& ctx, const QString& posId, bool editing)
{
    const auto row = receiptRow(db, ctx, posId);
    // The stale check runs before the editable check, so a client with an old view is told to
    // refresh even when the receipt has been closed meanwhile.
    requireCurrent(ctx, row, receiptLines(db, posId));
    if (editing)
        requireEditable(row);
    return row;
}

// Called inside the same transaction as the change it stands for, so that no reader sees new
// content under an old revision. The fiscal handlers do not call it; they raise revizija in their
// own UPDATE statements.
void bumpRevision(sql::Database& db, const QString& posId)
{
    db.execute(QStringLiteral("UPDATE pos_receipts SET revizija = revizija + 1 WHERE pos_id = ?"), {posId});
}

// The result has ten entries, one per group in order, and the client can use the index as the
// group number. A group without a stored row appears with an empty title and no articles instead
// of being skipped, which would shift the ones after it.
QJsonArray shortcutGroups(sql::Database& db, const QString& sifoj)
{
    QJsonArray groups;
    for (int group = 0; group < 10; ++group) {
        const QList<QStringList> g =
            db.query(QStringLiteral("SELECT title, codes FROM pos_shortcuts WHERE sifoj = ? AND grp = ?"), {sifoj, group});
        groups.append(QJsonObject{{"title", g.isEmpty() ? QString() : g[0][0]},
                                  {"articles", g.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(g[0][1].toUtf8()).array()}});
    }
    return groups;
}

QJsonObject shortcutView(sql::Database& db, const QString& sifoj)
{
    // When nothing is stored for the warehouse, the text parses to an empty object and both
    // defaults apply. The same happens for a single missing field, so an older stored value
    // without one of them still gives a complete view.
    const QJsonObject stored = QJsonDocument::fromJson(settingValue(db, QStringLiteral("shortcut_view:") + sifoj).toUtf8()).object();
    return {{"shortcut_layout", stored.value("shortcut_layout").toString(QStringLiteral("4x2"))},
            {"shortcut_image", stored.value("shortcut_image").toString(QStringLiteral("auto"))}};
}

// What an article sells for in a warehouse's shop, as the register offers it (two decimals): its
// POS price there, else the catalogue's; an article made without a price has none (0).
ZuvNumber shopPrice(sql::Database& db, const QString& sifoj, const QString& code, const QString& cataloguePrice)
{
    // A missing shop price and a blank one are different things. No row gives a null string and
    // falls back to the catalogue price; a row with an empty price does not, and the article then
    // counts as having no price. saveLine reads that zero as permission for the cashier to type
    // one.
    const QString own = db.scalar(QStringLiteral("SELECT cena FROM pos_prices WHERE sifoj = ? AND sifra = ?"), {sifoj, code});
    const QString price = (own.isNull() ? cataloguePrice : own).trimmed();
    return price.isEmpty() ? ZuvNumber::fromInt(0) : ZuvNumber::parse(price).round(2);
}

QJsonObject pictureMetadata(sql::Database& db, const QString& sifra)
{
    const QList<QStringList> p = db.query(QStringLiteral("SELECT name, sha256 FROM pos_pictures WHERE sifra = ?"), {sifra});
    return {{"slika1", p.isEmpty() ? QString() : p[0][0]}, {"image_sha256", p.isEmpty() ? QString() : p[0][1]}};
}

// Keys under "barcode:" use the register's auto, while the price list marks under "entry:" use its
// kasa_id. The suggested quantity given here is read from pos_settings and starts as 1.000; it is
// separate from the suggested_quantity column of pos_cash that entryOf returns.
QJsonObject barcodeSettings(sql::Database& db, const QString& cashAuto)
{
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT barcode_threshold, prefixes, quantity_digits, decimals FROM pos_cash WHERE auto = ?"), {cashAuto});
    if (rows.isEmpty())
        return {};
    const QString suggested = settingValue(db, QStringLiteral("barcode:") + cashAuto + QStringLiteral(":suggested_quantity"));
    QJsonArray prefixes;
    // The prefixes are one comma-separated column. Empty parts are dropped and the rest trimmed,
    // so "27, 28," becomes the two prefixes 27 and 28.
    for (const QString& p : rows[0][1].split(u',', Qt::SkipEmptyParts))
        prefixes.append(p.trimmed());
    return {{"threshold", rows[0][0].toInt()}, {"suggested_quantity", suggested.isEmpty() ? QStringLiteral("1.000") : suggested},
            {"prefixes", prefixes}, {"quantity_digits", rows[0][2].toInt()}, {"decimals", rows[0][3].toInt()}};
}

// Everything the sale screen needs to know about its register, sent with each receipt read so that
// the client does not ask for it separately. The shortcuts belong to the register's warehouse, not
// to the register, so two registers of one shop show the same groups. An unknown register gives an
// empty object.
QJsonObject entryOf(sql::Database& db, const QString& cashAuto)
{
    const QList<QStringList> rows = db.query(
        QStringLiteral("SELECT barcode_enabled, barcode_threshold, quantity_wait, suggested_quantity, sifoj FROM pos_cash WHERE auto = ?"),
        {cashAuto});
    if (rows.isEmpty())
        return {};
    const QJsonObject view = shortcutView(db, rows[0][4]);
    return {{"barcode_enabled", rows[0][0] == u"1"}, {"barcode_threshold", rows[0][1].toInt()},
            {"quantity_wait", rows[0][2]}, {"suggested_quantity", rows[0][3]},
            {"shortcuts", shortcutGroups(db, rows[0][4])}, {"shortcut_layout", view.value("shortcut_layout")},
            {"shortcut_image", view.value("shortcut_image")}};
}

// One page of a shortcut group of the receipt's shop, with the shop's prices; a code the catalogue
// no longer knows is listed by its code and cannot be sold.
Reply shortcutItems(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const auto row = receiptRow(db, ctx, ctx.bodyString(QStringLiteral("pos_id")));
    const QString sifoj = db.scalar(QStringLiteral("SELECT sifoj FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
    // A missing group becomes -1 and is refused with the rest of the out-of-range values, instead
    // of silently showing group 0.
    const int group = int(bodyAuto(ctx, QStringLiteral("group")).value_or(-1));
    if (group < 0 || group > 9)
        throw HttpError(400, QStringLiteral("Neispravna grupa skraćenica."));
    const int pageSize = std::clamp(int(bodyAuto(ctx, QStringLiteral("page_size")).value_or(8)), 1, 500);
    const QList<QStringList> g =
        db.query(QStringLiteral("SELECT title, codes FROM pos_shortcuts WHERE sifoj = ? AND grp = ?"), {sifoj, group});
    const QJsonArray codes = g.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(g[0][1].toUtf8()).array();
    // The division rounds up: 17 codes at 8 to a page give (17 + 7) / 8 = 3 pages. An empty group
    // still counts as one page, which keeps the upper bound of the clamp below at 0 and not at -1.
    const int pages = std::max(1, int((codes.size() + pageSize - 1) / pageSize));
    // A page past the end becomes the last one, so a client left on page 5 after the group shrank
    // to 3 pages gets page 2, counted from 0. The reply carries the page actually used.
    const int page = std::clamp(int(bodyAuto(ctx, QStringLiteral("page")).value_or(0)), 0, pages - 1);
    QJsonArray rows;
    for (int i = page * pageSize; i < std::min(int(codes.size()), (page + 1) * pageSize); ++i) {
        const QString code = codes[i].toString();
        const QList<QStringList> found =
            db.query(QStringLiteral("SELECT TRIM(sifra), naziv, cena FROM s_roba WHERE TRIM(sifra) = ?"), {code});
        // The code keeps its place on the page even when the article is gone, so paging and the
        // total still agree with the stored list.
        if (found.isEmpty()) {
            rows.append(QJsonObject{{"sifra", code}, {"naziv", code}, {"available", false}, {"slika1", ""}, {"image_sha256", ""}});
            continue;
        }
        QJsonObject card{{"sifra", found[0][0]}, {"naziv", found[0][1]},
                         {"cena", shopPrice(db, sifoj, code, found[0][2]).fixed(2)}, {"available", true}};
        const QJsonObject picture = pictureMetadata(db, found[0][0]);
        for (auto it = picture.begin(); it != picture.end(); ++it)
            card.insert(it.key(), it.value());
        rows.append(card);
    }
    return Reply::ok({{"rows", rows}, {"page", page}, {"pages", pages}, {"total", codes.size()},
                      {"title", g.isEmpty() ? QString() : g[0][0]}});
}

Reply workspace(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const QStringList own = ownCashes(db, ctx.operId);
    QJsonArray cashes;
    // All registers are read and filtered against the operator's own, so an operator without any
    // gets an empty list and not an error.
    for (const QStringList& c : db.query(QStringLiteral("SELECT auto, kasa_id, naziv, sifoj FROM pos_cash ORDER BY kasa_id")))
        if (own.contains(c[0]))
            cashes.append(QJsonObject{{"auto", c[0].toLongLong()}, {"kasa_id", c[1]}, {"naziv", c[2]}, {"sifoj", c[3]}});
    QJsonArray days;
    for (const QStringList& d : db.query(QStringLiteral("SELECT auto, nalog, datum, status FROM pos_days ORDER BY datum DESC, auto DESC")))
        days.append(QJsonObject{{"auto", d[0].toLongLong()}, {"nalog", d[1].toInt()}, {"datum", d[2]}, {"status", d[3]}});
    QJsonArray receipts;
    const auto day = bodyAuto(ctx, QStringLiteral("day_auto"));
    const auto cash = bodyAuto(ctx, QStringLiteral("cash_auto"));
    // Receipts are listed only when both a day order and one of the operator's own registers are
    // named. Otherwise the reply still succeeds with an empty list, which lets the client load
    // days and registers first and choose afterwards.
    if (day && cash && own.contains(QString::number(*cash))) {
        const bool reservations = ctx.bodyBool(QStringLiteral("reservations"));
        // The comparison in brackets gives 1 or 0 in SQLite, so one query serves both views: with
        // 1 it returns only reservations, with 0 every other status, including signed and
        // cancelled receipts.
        for (const QStringList& r : db.query(QStringLiteral("SELECT pos_id, broj, status, fisk_tip, trans_tip, kupac, revizija, sto FROM pos_receipts "
                                                            "WHERE day_auto = ? AND cash_auto = ? AND (status = 'RESERVED') = ? ORDER BY broj"),
                                             {*day, *cash, reservations ? 1 : 0})) {
            const QJsonArray lines = receiptLines(db, r[0]);
            receipts.append(QJsonObject{{"pos_id", r[0]}, {"broj", r[1].toInt()}, {"status", r[2]}, {"fisk_tip", r[3].toInt()},
                                        {"trans_tip", r[4].toInt()}, {"kupac", r[5]}, {"ukupno", signedTotal(r[4] == u"1", lines).fixed(2)},
                                        {"revizija", r[6].toLongLong()}, {"sto", r[7]}});
        }
    }
    return Reply::ok({{"days", days}, {"cashes", cashes}, {"receipts", receipts}, {"readonly", ctx.access.readonly}});
}

Reply newDay(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString date = ctx.bodyString(QStringLiteral("date"));
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw HttpError(400, QStringLiteral("Unesite ispravan datum."));
    sql::Transaction tx(db);
    // The number is taken inside the transaction that inserts the row, so that reading the maximum
    // and using it belong together. The first day order of a firm year gets number 1. The blank
    // status written below marks the day order as open, which updateDay tests for.
    const qint64 number = db.scalar(QStringLiteral("SELECT IFNULL(MAX(nalog), 0) + 1 FROM pos_days")).toLongLong();
    db.execute(QStringLiteral("INSERT INTO pos_days(nalog, datum, status) VALUES(?,?,'')"), {number, date});
    const qint64 id = db.lastInsertRowId();
    tx.commit();
    return Reply::ok({{"day_auto", id}});
}

// A day order's date changes only over the date the client showed, and only while it is blank.
Reply updateDay(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString date = ctx.bodyString(QStringLiteral("date"));
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw HttpError(400, QStringLiteral("Unesite ispravan datum."));
    const auto day = bodyAuto(ctx, QStringLiteral("auto"));
    sql::Transaction tx(db);
    // A missing "auto" is looked up as 0, so the later *day relies on no day order having that
    // key: the request must end in the 400 below before the value is read.
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT datum, status FROM pos_days WHERE auto = ?"), {day.value_or(0)});
    if (rows.isEmpty())
        throw HttpError(400, QStringLiteral("Dnevni nalog ne postoji."));
    // The date the client showed plays the part that the revision plays for receipts: if someone
    // else has changed it since, the update is refused instead of overwriting their date.
    if (rows[0][0] != ctx.bodyString(QStringLiteral("previous_date")))
        throw HttpError(409, QStringLiteral("Dnevni nalog je u međuvremenu promenjen. Osvežite pregled."));
    if (!rows[0][1].trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("Zaključen dnevni nalog se ne menja."));
    // The day order's work date only: its receipts keep the days they were made and signed on.
    db.execute(QStringLiteral("UPDATE pos_days SET datum = ? WHERE auto = ?"), {date, *day});
    tx.commit();
    return Reply::ok({{"day_auto", *day}});
}

Reply newReceipt(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    // Only a lower-case version 4 UUID passes: the third group must begin with 4 and the fourth
    // with 8, 9, a or b. A fixed spelling matters because the value is compared as text to
    // recognise a repeated request.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString requestId = ctx.bodyString(QStringLiteral("request_id"));
    if (!uuid.match(requestId).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan identifikator zahteva."));
    const auto day = bodyAuto(ctx, QStringLiteral("day_auto"));
    const auto cash = bodyAuto(ctx, QStringLiteral("cash_auto"));
    if (!day || !cash)
        throw HttpError(400, QStringLiteral("Izaberite dnevni nalog i prodajno mesto."));
    requireOwnCash(db, ctx, QString::number(*cash));
    sql::Transaction tx(db);
    // The lookup and the insert share a transaction, so a client that lost the first answer can
    // send the same request again without making a second receipt. The earlier receipt is returned
    // before the day order and document kind are looked at, so a repeat succeeds even if the day
    // order could no longer be found.
    const QString earlier = db.scalar(QStringLiteral("SELECT pos_id FROM pos_receipts WHERE request_id = ?"), {requestId});
    if (!earlier.isNull()) {
        tx.commit();
        return Reply::ok({{"pos_id", earlier}});
    }
    const QString dayDate = db.scalar(QStringLiteral("SELECT datum FROM pos_days WHERE auto = ?"), {*day});
    if (dayDate.isNull())
        throw HttpError(400, QStringLiteral("Dnevni nalog ne postoji."));
    // Both kinds default to 0 when they are not sent. trans_tip 1 makes the receipt a refund, and
    // savePayment treats fisk_tip 4 as an advance invoice. These are set once here: saveReceipt
    // does not list them among the fields it can change.
    const int fiscal = int(bodyAuto(ctx, QStringLiteral("fisk_tip")).value_or(0));
    const int transaction = int(bodyAuto(ctx, QStringLiteral("trans_tip")).value_or(0));
    if (fiscal < 0 || fiscal > 4 || transaction < 0 || transaction > 1)
        throw HttpError(400, QStringLiteral("Neispravna vrsta dokumenta."));
    // Numbers run per register across all day orders, so a new day does not start again from 1,
    // and two registers can each have a receipt with the same number.
    const qint64 number =
        db.scalar(QStringLiteral("SELECT IFNULL(MAX(broj), 0) + 1 FROM pos_receipts WHERE cash_auto = ?"), {*cash}).toLongLong();
    const QString posId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A receipt carries the day it is made on; the device signs it with the day it is sent.
    db.execute(QStringLiteral("INSERT INTO pos_receipts(pos_id, request_id, day_auto, cash_auto, broj, datum, status, fisk_tip, "
                              "trans_tip, oper_id) VALUES(?,?,?,?,?,?,?,?,?,?)"),
               {posId, requestId, *day, *cash, number, QDate::currentDate().toString(Qt::ISODate),
                ctx.bodyBool(QStringLiteral("reservations")) ? QStringLiteral("RESERVED") : QStringLiteral("OPEN"), fiscal,
                transaction, ctx.operId});
    tx.commit();
    return Reply::ok({{"pos_id", posId}});
}

// Builds the whole answer of "receipt/read", including the snapshot that the next change must send
// back. The revision travels in document.revizija; the two must come from the same read, or the
// client's next change is refused as stale.
QJsonObject receiptView(sql::Database& db, RequestContext& ctx, const QString& posId)
{
    const auto row = receiptRow(db, ctx, posId);
    const QJsonArray lines = receiptLines(db, posId);
    QJsonObject document;
    for (const char* key : {"pos_id", "datum", "status", "sto", "buyer_id", "buyer_opt", "opis"})
        document.insert(QLatin1String(key), row.value(QLatin1String(key)));
    for (const char* key : {"broj", "fisk_tip", "trans_tip", "revizija"})
        document.insert(QLatin1String(key), row.value(QLatin1String(key)).toLongLong());
    document.insert("source_document", row.value("source_document") == u"1");
    // The header uses other names than the columns: naziv is kupac, posta is mesto, and opis here
    // is komentar. The column opis goes out as document.opis, so the two fields called "opis" in
    // one reply hold different texts. saveReceipt expects the column names, not these.
    const QJsonObject header{{"sifpp", row.value("sifpp")}, {"naziv", row.value("kupac")}, {"adresa", row.value("adresa")},
                             {"posta", row.value("mesto")}, {"pib", row.value("pib")}, {"opis", row.value("komentar")}};
    return {{"ok", true},
            {"document", document},
            {"header", header},
            {"lines", lines},
            {"snapshot", snapshotOf(row, lines)},
            {"total", receiptTotal(lines).fixed(2)},
            {"fiscal_pending", row.value("fiscal_pending") == u"1"},
            {"entry", entryOf(db, row.value("cash_auto"))}};
}

Reply readReceipt(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    return Reply::json(receiptView(db, ctx, ctx.bodyString(QStringLiteral("pos_id"))));
}

Reply saveReceipt(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    // The receipt is read and checked inside the transaction that changes it, so the revision that
    // was compared is the one the updates are made over.
    const auto row = currentReceipt(db, ctx, posId, true);
    static const QStringList fields{"sifpp", "kupac", "adresa", "mesto", "pib", "komentar", "opis", "sto", "buyer_id", "buyer_opt"};
    // Only the fields present in the body are written; an absent one keeps its value, while one
    // sent as empty text is cleared. The revision moves on even when no field was sent, so the
    // client has to read again after any successful save.
    for (const QString& field : fields) {
        if (!ctx.body().contains(field))
            continue;
        // The column name comes from the fixed list above, the value is bound.
        db.execute(QStringLiteral("UPDATE pos_receipts SET ") + field + QStringLiteral(" = ? WHERE pos_id = ?"),
                   {ctx.bodyString(field).trimmed(), posId});
    }
    bumpRevision(db, posId);
    tx.commit();
    return Reply::ok({});
}

// A quantity or price of a line, read as the register reads what the cashier types (no exponent,
// below a trillion), then held to what the receipt's fields hold: a quantity of at most three
// decimals below 100 billion, a price of at most two. More places are refused, never rounded away.
ZuvNumber lineFigure(RequestContext& ctx, const QString& key, bool quantity)
{
    const QJsonValue value = ctx.body().value(key);
    ZuvNumber number;
    try {
        number = pos::posParseNumber(value);
    } catch (const ZuvNumberError& e) {
        throw HttpError(400, e.message());
    }
    if (number.sign() < 0 || (quantity && number.isZero()))
        throw HttpError(400, quantity ? QStringLiteral("Količina mora biti veća od nule.") : QStringLiteral("Cena ne može biti negativna."));
    // Rounding is used as a test: if rounding to the allowed places changes the number, it had
    // more places than that. A quantity of 1.2341 becomes 1.234, differs and is refused, while
    // 1.234 passes.
    if (number.round(quantity ? 3 : 2) != number)
        throw HttpError(400, quantity ? QStringLiteral("Količina može imati najviše tri decimale: ") + number.toString()
                                      : QStringLiteral("Cena može imati najviše dve decimale: ") + number.toString());
    if (quantity && number >= ZuvNumber::fromInt(100'000'000'000))
        throw HttpError(400, QStringLiteral("Količina je van granica kase: ") + number.toString());
    return number;
}

// A line's amount and the receipt's total stay below a trillion, as the register's amount fields do.
const ZuvNumber kPosAmountLimit = ZuvNumber::fromInt(1'000'000'000'000);

Reply saveLine(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    const auto row = currentReceipt(db, ctx, posId, true);
    const QString code = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    // The line's name is copied from the catalogue at this moment and stored with it. A later
    // change of the article's name does not alter receipts already written, but saving the line
    // again takes over the new name.
    const QList<QStringList> article = db.query(QStringLiteral("SELECT naziv, cena FROM s_roba WHERE TRIM(sifra) = ?"), {code});
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Artikal nije pronađen po šifri."), kReasonArticleNotFound);
    const QString name = article[0][0];
    const ZuvNumber quantity = lineFigure(ctx, QStringLiteral("kolicina"), true);
    const ZuvNumber price = lineFigure(ctx, QStringLiteral("cena"), false);
    const std::optional<qint64> line = bodyAuto(ctx, QStringLiteral("line_auto"));
    // The price is the shop's; only an article without one takes the price the cashier types. A
    // line taken over from a goods document keeps the price it came with.
    const QString sifoj = db.scalar(QStringLiteral("SELECT sifoj FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
    const ZuvNumber listed = shopPrice(db, sifoj, code, article[0][1]);
    // A zero list price skips this check, and then whatever price the cashier typed is used, zero
    // included. With a list price of 120.00, a typed 110.00 passes only when the same line already
    // holds this article at 110.00. Changing the article of such a line, or adding a new one,
    // demands the list price again.
    if (!listed.isZero() && price != listed) {
        const QList<QStringList> kept = line ? db.query(QStringLiteral("SELECT sifra, cena FROM pos_lines WHERE auto = ? AND pos_id = ?"),
                                                        {*line, posId})
                                             : QList<QStringList>();
        if (kept.isEmpty() || kept[0][0].trimmed() != code || ZuvNumber::parse(kept[0][1]) != price)
            throw HttpError(400, QStringLiteral("Cena artikla ") + code + QStringLiteral(" na kasi je ") + listed.fixed(2)
                                     + QStringLiteral("; druga cena se ne prihvata."));
    }
    // The limit itself is already too much: 50,000,000 pieces at 20,000.00 make exactly
    // 1,000,000,000,000 and are refused.
    if ((quantity * price).round(2) >= kPosAmountLimit)
        throw HttpError(400, QStringLiteral("Iznos stavke je van granica kase: ") + (quantity * price).round(2).fixed(2));
    if (line) {
        // Matching on pos_id as well as on the line's key keeps a request from changing a line of
        // another receipt. No row changed means that the line has gone from this one, which the
        // client learns as a stale view. An existing line keeps its place; insert_rbr is not read
        // on this path.
        if (db.execute(QStringLiteral("UPDATE pos_lines SET sifra = ?, naziv = ?, kolicina = ?, cena = ? WHERE auto = ? AND pos_id = ?"),
                       {code, name, quantity.toString(), price.toString(), *line, posId})
            == 0)
            throw HttpError(409, kStale);
    } else {
        const qint64 last = db.scalar(QStringLiteral("SELECT IFNULL(MAX(rbr), 0) FROM pos_lines WHERE pos_id = ?"), {posId}).toLongLong();
        qint64 at = bodyAuto(ctx, QStringLiteral("insert_rbr")).value_or(last + 1);
        // A position outside the receipt is moved to the nearest valid one. On a receipt of 3
        // lines, insert_rbr 9 becomes 4 and appends, and 0 becomes 1.
        at = std::clamp<qint64>(at, 1, last + 1);
        db.execute(QStringLiteral("UPDATE pos_lines SET rbr = rbr + 1 WHERE pos_id = ? AND rbr >= ?"), {posId, at});
        db.execute(QStringLiteral("INSERT INTO pos_lines(pos_id, rbr, sifra, naziv, kolicina, cena) VALUES(?,?,?,?,?,?)"),
                   {posId, at, code, name, quantity.toString(), price.toString()});
    }
    // The total is checked after the line is written, because only then does it include the new
    // amount with all the others. The throw leaves the transaction without a commit, so the write
    // above is not kept.
    if (receiptTotal(receiptLines(db, posId)) >= kPosAmountLimit)
        throw HttpError(400, QStringLiteral("Ukupan iznos računa je van granica kase."));
    bumpRevision(db, posId);
    tx.commit();
    return Reply::ok({});
}

Reply deleteLine(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    const auto row = currentReceipt(db, ctx, posId, true);
    const auto line = bodyAuto(ctx, QStringLiteral("line_auto"));
    // Reads the position and at the same time proves that the line is on this receipt. The delete
    // that follows can then go by the line's key alone, and a missing line_auto, looked up as 0,
    // is expected to stop at the 409 below.
    const QString rbr = db.scalar(QStringLiteral("SELECT rbr FROM pos_lines WHERE auto = ? AND pos_id = ?"), {line.value_or(0), posId});
    if (rbr.isNull())
        throw HttpError(409, kStale);
    db.execute(QStringLiteral("DELETE FROM pos_lines WHERE auto = ?"), {*line});
    db.execute(QStringLiteral("UPDATE pos_lines SET rbr = rbr - 1 WHERE pos_id = ? AND rbr > ?"), {posId, rbr.toLongLong()});
    bumpRevision(db, posId);
    tx.commit();
    return Reply::ok({});
}

// An article by its code or by a barcode; a barcode that begins with a quantity prefix of the
// register carries the article code and the quantity ("27" + 5-digit code + 5-digit quantity in
// thousandths + check digit).
Reply article(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    const auto row = receiptRow(db, ctx, posId);
    const QString typed = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    const bool byCode = ctx.bodyBool(QStringLiteral("by_code"));
    QString code;
    std::optional<QString> quantity;
    bool barcode = false;
    if (byCode) {
        code = typed;
    } else {
        // An exact barcode in the catalogue wins over a quantity barcode, so an article whose own
        // barcode happens to begin with a quantity prefix is still found as itself. Articles
        // without a barcode are left out, or an empty input would match one of them.
        code = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE barkod <> '' AND barkod = ?"), {typed});
        barcode = !code.isNull();
        if (code.isNull()) {
            const QList<QStringList> prefix = db.query(
                QStringLiteral("SELECT prefixes, quantity_digits, decimals FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
            if (!prefix.isEmpty() && typed.size() == 13) {
                const int digits = prefix[0][1].toInt();
                const int decimals = prefix[0][2].toInt();
                for (const QString& marked : prefix[0][0].split(u',', Qt::SkipEmptyParts)) {
                    // Prefixes may be stored with # marks for the digits that follow; only what is
                    // left without them is compared. The first matching prefix in the stored order
                    // decides, so with both "2" and "27" in the list the earlier one is used.
                    const QString p = marked.trimmed().remove(u'#');
                    if (p.isEmpty() || !typed.startsWith(p) || p.size() + digits >= 13)
                        continue;
                    // With prefix 27, five quantity digits and three decimals, 2700123015004
                    // splits into 27, 00123, 01500 and 4. The code becomes 123, since going
                    // through a number drops the leading zeros, and the quantity is 1500
                    // thousandths, that is 1.5. Articles sold this way need catalogue codes
                    // without leading zeros.
                    const QString body = typed.mid(p.size(), 12 - p.size() - digits);
                    const QString digitsText = typed.mid(12 - digits, digits);
                    code = QString::number(body.toLongLong());
                    quantity = ZuvNumber::fromInt(digitsText.toLongLong(), decimals).toString();
                    barcode = true;
                    break;
                }
            }
            // Text that is neither a known barcode nor a quantity barcode is tried as an article
            // code, so the cashier can type a code into the same field.
            if (code.isNull())
                code = typed;
        }
    }
    const QList<QStringList> found = db.query(QStringLiteral("SELECT TRIM(sifra), naziv, cena FROM s_roba WHERE TRIM(sifra) = ?"), {code});
    // The message follows the way the code was reached. Typed text gives "article not found",
    // while a quantity barcode whose article is not in the catalogue gives "barcode not found";
    // the reason codes let the client tell them apart without reading the text.
    if (found.isEmpty())
        throw byCode || !barcode ? HttpError(404, QStringLiteral("Artikal nije pronađen po šifri."), kReasonArticleNotFound)
                                 : HttpError(404, QStringLiteral("Barkod nije pronađen."), kReasonBarcodeNotFound);
    const QString sifoj = db.scalar(QStringLiteral("SELECT sifoj FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
    const QString price = shopPrice(db, sifoj, code, found[0][2]).fixed(2);
    QJsonObject reply{{"article", QJsonObject{{"sifra", found[0][0]}, {"naziv", found[0][1]}, {"cena", price}}}, {"barcode", barcode}};
    // The quantity appears in the reply only when it was read from the barcode, so its absence
    // tells the client to use its own suggestion.
    if (quantity)
        reply.insert("quantity", *quantity);
    return Reply::ok(reply);
}

// A receipt whose payment was never saved gives an empty object, so callers read missing fields as
// empty text and need no special case.
QJsonObject paymentsOf(const QHash<QString, QString>& row)
{
    return QJsonDocument::fromJson(row.value("payments_json").toUtf8()).object();
}

// The register's device asks for its secure element's PIN before every receipt.
bool pinRequired(sql::Database& db, const QString& cashAuto)
{
    return db.scalar(QStringLiteral("SELECT IFNULL((SELECT value FROM pos_settings WHERE key = ?), '')"),
                     {QStringLiteral("pin_check:") + cashAuto})
        == u"1";
}

// What the payment dialog may do with a receipt: its fiscal state ("NONE", "PENDING" while a
// send's outcome is unknown, "CONFIRMED" once signed) and whether a send is allowed now.
void addFiscalState(RequestContext& ctx, sql::Database& db, QJsonObject& reply, const QHash<QString, QString>& row, const QJsonArray& lines)
{
    const bool pending = row.value("fiscal_pending") == u"1";
    // A receipt counts as confirmed only when it is both ISSUED and has a number. The pending
    // state is tested before it, because while the outcome is unknown neither of the other answers
    // would be right.
    const bool signedOne = row.value("status") == u"ISSUED" && !row.value("pfr").isEmpty();
    reply.insert("fiscal_state", pending ? "PENDING" : signedOne ? "CONFIRMED" : "NONE");
    const bool device = !db.scalar(QStringLiteral("SELECT device_uid FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")}).isEmpty();
    // This says only that a send may be tried. fiscalSend goes on to check the payment balance,
    // the refund's reference, a channel held for review and the PIN, so a receipt shown as ready
    // can still be refused.
    reply.insert("fiscal_ready", !pending && row.value("status") == u"OPEN" && !lines.isEmpty() && device);
    // A device answered with the kept PIN asks the cashier for nothing.
    reply.insert("pin_prompt", pinRequired(db, row.value("cash_auto")) && !automaticPosPin(ctx, db, row.value("cash_auto")));
    reply.insert("refund", isRefund(row));
    if (pending)
        reply.insert("fiscal_message", QStringLiteral("Fiskalizacija računa je u toku. Proverite ishod slanja."));
    else if (isRefund(row) && row.value("status") == u"OPEN")
        if (const auto refusal = refundReferenceRefusal(db, row.value("pos_id"), paymentsOf(row), receiptTotal(lines)))
            reply.insert("fiscal_message", refusal->text);
}

Reply readPayment(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, false);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    const auto row = receiptRow(db, ctx, posId);
    const QJsonArray lines = receiptLines(db, posId);
    QJsonObject reply = paymentsOf(row);
    // The dialog's payment object: the stored values with the buyer's identification of the receipt.
    QJsonObject payment = reply;
    // The copy is made before totals, revisions and the fiscal state are added to the reply, so
    // "payment" holds only stored values and the buyer's identification. The same values also stay
    // at the top level of the reply.
    payment.insert("buyer_id", row.value("buyer_id"));
    payment.insert("buyer_opt", row.value("buyer_opt"));
    reply.insert("payment", payment);
    reply.insert("total", receiptTotal(lines).fixed(2));
    reply.insert("revision", row.value("revizija").toLongLong());
    // A receipt has one revision for its document, lines and payment. It is sent under three
    // names, and a payment save therefore also outdates a view of the lines.
    reply.insert("receipt_revision", row.value("revizija").toLongLong());
    reply.insert("payment_revision", row.value("revizija").toLongLong());
    reply.insert("snapshot", snapshotOf(row, lines));
    reply.insert("status", row.value("status"));
    reply.insert("fiscal_pending", row.value("fiscal_pending") == u"1");
    addFiscalState(ctx, db, reply, row, lines);
    if (!row.value("pfr").isEmpty())
        reply.insert("fiscal", QJsonObject{{"pfr", row.value("pfr")}, {"counter", row.value("counter")}, {"link", row.value("link")}});
    return Reply::ok(reply);
}

QMap<QString, QString> amountsOf(const QJsonObject& payments)
{
    QMap<QString, QString> amounts;
    // Fifteen significant digits bring a JSON number back to the decimal that was typed: 0.1 stays
    // "0.1", where seventeen digits would give 0.10000000000000001. Amounts sent as text are
    // passed on untouched.
    for (auto it = payments.begin(); it != payments.end(); ++it)
        amounts.insert(it.key(), it.value().isDouble() ? QString::number(it.value().toDouble(), 'g', 15) : it.value().toString());
    return amounts;
}

Reply savePayment(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    // The receipt must be current, but the general editable check is not used, since it would
    // refuse the goods documents that are paid here. The tests below take its place.
    const auto row = currentReceipt(db, ctx, posId, false);
    // A goods document's preparation is paid past "OPEN", but one unlinked from its document stays
    // on record as it was cancelled, and a signed one holds the payments the device recorded.
    const bool closed = row.value("status") == u"CANCELLED" || row.value("status") == u"ISSUED";
    if (row.value("fiscal_pending") == u"1" || closed || (row.value("status") != u"OPEN" && row.value("source_document") != u"1"))
        throw HttpError(409, QStringLiteral("Račun je zaključen i ne može se menjati."));
    // The dialog sends its values as one payment object; older clients sent them at the top.
    const QJsonObject given = ctx.body().value(QStringLiteral("payment")).isObject() ? ctx.bodyObject(QStringLiteral("payment")) : ctx.body();
    const auto givenText = [&given](const char* key) {
        const QJsonValue value = given.value(QLatin1String(key));
        return value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString();
    };
    QJsonObject payments;
    const QJsonObject sent = given.value(QStringLiteral("payments")).toObject();
    // The loop goes over the known payment types and not over what was sent. Every type gets an
    // entry in the stored object, an unsent one from an empty text, and an unknown code in the
    // request is ignored.
    for (const pos::PosPaymentType& type : pos::posPaymentTypes()) {
        const QString code = QString::fromLatin1(type.code);
        const QString text = amountsOf(sent).value(code);
        if (const auto error = pos::posPaymentAmountError(text))
            throw HttpError(400, *error);
        payments.insert(code, pos::paymentNumber(text));
    }
    QJsonObject stored{{"payments", payments}};
    for (const char* key : {"advance", "advance_vat"}) {
        const QString amount = givenText(key);
        if (const auto error = pos::posPaymentAmountError(amount))
            throw HttpError(400, *error);
        stored.insert(QLatin1String(key), pos::paymentNumber(amount));
    }
    // The VAT of an advance is a part of it.
    if (ZuvNumber::parse(stored.value("advance_vat").toString()) > ZuvNumber::parse(stored.value("advance").toString()))
        throw HttpError(400, QStringLiteral("PDV po avansu ne može biti veći od uplaćenog avansa."));
    // An advance invoice is the receipt's kind, not the workstation's word.
    stored.insert("advance_invoice", row.value("fisk_tip") == u"4");
    const QString referenceDate = givenText("reference_date").trimmed();
    // An empty date is allowed, since an ordinary sale has no reference. A refund without one can
    // be saved but is refused when it is sent. The range from 1900-01-01 to 2199-01-01 includes
    // both ends.
    if (!referenceDate.isEmpty()) {
        const QDate date = QDate::fromString(referenceDate, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date < QDate(1900, 1, 1) || date > QDate(2199, 1, 1))
            throw HttpError(400, QStringLiteral("Unesite ispravan datum."));
    }
    const QString referenceTime = givenText("reference_time").trimmed();
    if (!referenceTime.isEmpty() && !pos::posValidReferenceTime(referenceTime))
        throw HttpError(400, QStringLiteral("Unesite ispravno vreme."));
    stored.insert("reference_date", referenceDate);
    stored.insert("reference_time", pos::posReferenceTimeToServer(referenceTime));
    for (const char* key : {"reference_number", "last_advance", "reference"})
        stored.insert(QLatin1String(key), givenText(key));
    db.execute(QStringLiteral("UPDATE pos_receipts SET payments_json = ? WHERE pos_id = ?"),
               {QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)), posId});
    // The two fields are written as a pair: if the client sends either, the other is taken from
    // the same request and becomes empty when it is absent. If neither is sent, the receipt keeps
    // both.
    if (given.contains(QStringLiteral("buyer_id")) || given.contains(QStringLiteral("buyer_opt")))
        db.execute(QStringLiteral("UPDATE pos_receipts SET buyer_id = ?, buyer_opt = ? WHERE pos_id = ?"),
                   {givenText("buyer_id").trimmed(), givenText("buyer_opt").trimmed(), posId});
    bumpRevision(db, posId);
    // The row is read again after the bump because the snapshot covers the payment, the buyer and
    // the revision. One built from the row read at the start would make the client's next change
    // fail as stale.
    const auto saved = receiptRow(db, ctx, posId);
    tx.commit();
    const qint64 revision = saved.value("revizija").toLongLong();
    return Reply::ok({{"receipt_revision", revision},
                      {"payment_revision", revision},
                      {"snapshot", snapshotOf(saved, receiptLines(db, posId))}});
}

// Answers from the device's record in pos_signed, so a repeated send, a recovery and a first send
// all return the same number, journal and link. The row must exist, as the first result is taken
// without a test; callers come here only after finding or inserting it.
Reply signatureReply(sql::Database& db, const QString& posId, const QString& warning = {})
{
    const QStringList s = db.query(QStringLiteral("SELECT pfr, counter, journal, link FROM pos_signed WHERE pos_id = ?"), {posId})[0];
    QJsonObject reply{{"status", "ISSUED"}, {"fiscal_state", "CONFIRMED"}, {"pfr", s[0]}, {"counter", s[1]}, {"journal", s[2]}, {"link", s[3]}};
    if (!warning.isEmpty())
        reply.insert("warning", warning);
    return Reply::ok(reply);
}

// The device's one-shot fault of a register (set only in test-fault mode), taken as it is used.
QString takeDeviceFault(RequestContext& ctx, sql::Database& db, const QString& cashAuto)
{
    // Outside test mode nothing is read or cleared, so a fault left in the table has no effect on
    // a normal server.
    if (!ctx.server.config().testFaults)
        return {};
    const QString fault = db.scalar(QStringLiteral("SELECT device_fault FROM pos_cash WHERE auto = ?"), {cashAuto});
    // The clearing belongs to the caller's transaction. That is why fiscalSend commits on every
    // path after this call, even before it throws; otherwise the same fault would come back at the
    // next send.
    db.execute(QStringLiteral("UPDATE pos_cash SET device_fault = '' WHERE auto = ?"), {cashAuto});
    return fault;
}

const QString kPending = QStringLiteral("Fiskalizacija računa je u toku. Proverite ishod slanja.");
const QString kReviewBlocked =
    QStringLiteral("Fiskalni kanal kase je blokiran radi provere KOPIJA/OBUKA. Odblokirajte ga u fiskalnim podešavanjima kase.");

// The register's fiscal device: the receipt is signed once. A send whose outcome the server did
// not learn leaves the receipt pending, and only "fiscal/recover" settles it from the device's
// own record, so that a repeated send can never sign it a second time.
Reply fiscalSend(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    const auto row = receiptRow(db, ctx, posId);
    // While a send is unsettled, a second one is refused whatever else the request holds. The
    // receipt may already have its signature, and only fiscalRecover looks that up and clears the
    // mark.
    if (row.value("fiscal_pending") == u"1")
        throw HttpError(409, kPending);
    // Comes before the revision check on purpose. A client repeating a send whose answer it lost
    // still has the old revision, and it should get the signature that was made and not a 409.
    if (row.value("status") == u"ISSUED"
        && !db.scalar(QStringLiteral("SELECT 1 FROM pos_signed WHERE pos_id = ?"), {posId}).isNull()) {
        tx.commit();
        return signatureReply(db, posId);
    }
    const QJsonArray lines = receiptLines(db, posId);
    requireCurrent(ctx, row, lines);
    if (row.value("status") != u"OPEN")
        throw HttpError(409, QStringLiteral("Račun je zaključen i ne šalje se ponovo na fiskalizaciju."));
    if (lines.isEmpty())
        throw HttpError(409, QStringLiteral("Račun nema stavki."));
    const QJsonObject stored = paymentsOf(row);
    // The device accepts no receipt whose payments do not match it. The total goes in without a
    // sign for refunds as well, together with the stored amounts and the advance, so a receipt
    // whose payment was never saved is judged on empty amounts.
    const auto balance = pos::posPaymentBalance(receiptTotal(lines).fixed(2), amountsOf(stored.value("payments").toObject()),
                                                stored.value("advance").toString());
    if (balance.error)
        throw HttpError(409, *balance.error);
    const bool refund = isRefund(row);
    if (refund)
        if (const auto refusal = refundReferenceRefusal(db, posId, stored, receiptTotal(lines)))
            throw HttpError(409, refusal->text, refusal->reference ? kReasonRefundReference : nullptr);
    // A channel held for review signs nothing until the operator has it unblocked.
    if (settingValue(db, QStringLiteral("review_blocked:") + row.value("cash_auto")) == u"1")
        throw HttpError(409, kReviewBlocked);
    // Reads the next counter value without storing it. A send refused before the signature is
    // written uses up no number, so the device's receipts stay numbered without gaps.
    const QList<QStringList> device =
        db.query(QStringLiteral("SELECT device_uid, counter + 1 FROM pos_cash WHERE auto = ?"), {row.value("cash_auto")});
    if (device.isEmpty() || device[0][0].isEmpty())
        throw HttpError(409, QStringLiteral("Fiskalna komunikacija kase nije podešena."));
    // The PIN is checked after everything else about the receipt and before the test fault is
    // taken, so a wrong PIN neither hides a mistake in the receipt nor uses up the fault. A PIN
    // typed by the cashier goes before the kept one.
    if (pinRequired(db, row.value("cash_auto"))) {
        // The PIN is compared and forgotten: it is neither stored nor written to any log.
        QString pin = ctx.bodyString(QStringLiteral("pin"));
        if (pin.isEmpty())
            pin = automaticPosPin(ctx, db, row.value("cash_auto")).value_or(QString());
        const QString devicePin = db.scalar(QStringLiteral("SELECT IFNULL((SELECT value FROM pos_settings WHERE key = ?), '')"),
                                            {QStringLiteral("device_pin:") + row.value("cash_auto")});
        if (pin.isEmpty())
            throw HttpError(409, QStringLiteral("Unesite PIN bezbednosnog elementa."));
        // A register that asks for a PIN while its device has none stored refuses every PIN.
        // sodium_memcmp takes the same time wherever the first difference lies.
        if (devicePin.isEmpty() || pin.size() != devicePin.size()
            || sodium_memcmp(pin.toUtf8().constData(), devicePin.toUtf8().constData(), size_t(pin.toUtf8().size())) != 0)
            throw HttpError(422, QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    }
    const QString fault = takeDeviceFault(ctx, db, row.value("cash_auto"));
    if (fault == u"refuse") {
        tx.commit();
        throw HttpError(422, QStringLiteral("Fiskalni uređaj je odbio račun: neispravna poreska oznaka."));
    }
    // No row is written to pos_signed on this path, so a later fiscalRecover finds no signature,
    // lifts the pending mark, and the receipt can be sent again.
    if (fault == u"before") {
        // The device may or may not have the receipt: the outcome stays open until recovered.
        db.execute(QStringLiteral("UPDATE pos_receipts SET fiscal_pending = 1, revizija = revizija + 1 WHERE pos_id = ?"), {posId});
        tx.commit();
        throw HttpError(502, QStringLiteral("Fiskalni uređaj nije odgovorio."));
    }
    const QString uid = device[0][0];
    const qint64 counter = device[0][1].toLongLong();
    // With device ABCD1234 and counter 17 the number is ABCD1234-ABCD1234-17, and the counter text
    // is 17/17ПП for a sale or 17/17ПР for a refund; arg() fills both %1 places at once. A
    // refund's reference_number is later compared with this exact text.
    const QString pfr = uid + QStringLiteral("-") + uid + QStringLiteral("-") + QString::number(counter);
    // The counter's mark names the transaction: ПП a sale, ПР a refund.
    const QString counterText = QStringLiteral("%1/%1").arg(counter) + (refund ? QStringLiteral("ПР") : QStringLiteral("ПП"));
    QString journal = QStringLiteral("============ ФИСКАЛНИ РАЧУН ============\nПФР број рачуна: ") + pfr +
        QStringLiteral("\nБројач рачуна: ") + counterText;
    if (refund)
        journal += QStringLiteral("\nРеферентни рачун: ") + stored.value("reference_number").toString().trimmed() + QStringLiteral(" од ")
            + stored.value("reference_date").toString().trimmed();
    journal += QStringLiteral("\nУкупан износ: ") + signedTotal(refund, lines).fixed(2) +
        QStringLiteral("\n======== КРАЈ ФИСКАЛНОГ РАЧУНА =========");
    // The counter, the signature and the receipt's new state are committed together. If the
    // counter were stored apart from the signature, a failure between the two could give one
    // number to two receipts or skip one.
    db.execute(QStringLiteral("UPDATE pos_cash SET counter = ? WHERE auto = ?"), {counter, row.value("cash_auto")});
    // The time is taken once and used for both the signature and the receipt's date. Two readings
    // around midnight could put the receipt on another day than its signature.
    const QDateTime signedAt = QDateTime::currentDateTime();
    db.execute(QStringLiteral("INSERT INTO pos_signed(pos_id, pfr, counter, journal, link, signed_at) VALUES(?,?,?,?,?,?)"),
               {posId, pfr, counterText, journal, posVerificationLink(pfr), signedAt.toString(Qt::ISODate)});
    // The signature is already in pos_signed, but the receipt is left pending without its number,
    // just as if the answer had been lost. fiscalRecover then finds the row and completes the
    // receipt without signing again.
    if (fault == u"after") {
        // Signed on the device, the answer lost on the way back.
        db.execute(QStringLiteral("UPDATE pos_receipts SET fiscal_pending = 1, revizija = revizija + 1 WHERE pos_id = ?"), {posId});
        tx.commit();
        throw HttpError(502, QStringLiteral("Veza sa fiskalnim uređajem je prekinuta pre potvrde."));
    }
    db.execute(QStringLiteral("UPDATE pos_receipts SET status = 'ISSUED', fiscal_pending = 0, pfr = ?, counter = ?, link = ?, "
                              "datum = ?, revizija = revizija + 1 WHERE pos_id = ?"),
               {pfr, counterText, posVerificationLink(pfr), signedAt.date().toString(Qt::ISODate), posId});
    tx.commit();
    return signatureReply(db, posId, fault == u"warning" ? QStringLiteral("UPOZORENJE: Bezbednosni element ističe za 30 dana.") : QString());
}

// Settles a pending send from the device's record: signed receipts become ISSUED with their
// signature, unsigned ones OPEN again.
Reply fiscalRecover(RequestContext& ctx)
{
    sql::Database& db = posDb(ctx, true);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id"));
    sql::Transaction tx(db);
    const auto row = receiptRow(db, ctx, posId);
    // The first ten characters of an ISO time are its date: 2024-05-01T23:59:10 gives 2024-05-01.
    // The receipt thus gets the day it was signed, even when it is recovered a day later.
    const QList<QStringList> signature =
        db.query(QStringLiteral("SELECT pfr, counter, link, substr(signed_at, 1, 10) FROM pos_signed WHERE pos_id = ?"), {posId});
    // Only the pending mark is lifted and the revision moved on; the status column is left alone,
    // because a send without a signature never changed it. The status read before the update is
    // therefore still right for the reply.
    if (signature.isEmpty()) {
        db.execute(QStringLiteral("UPDATE pos_receipts SET fiscal_pending = 0, revizija = revizija + 1 WHERE pos_id = ?"), {posId});
        tx.commit();
        return Reply::ok({{"status", row.value("status")}, {"signed", false}, {"fiscal_state", "NONE"}});
    }
    db.execute(QStringLiteral("UPDATE pos_receipts SET status = 'ISSUED', fiscal_pending = 0, pfr = ?, counter = ?, link = ?, "
                              "datum = ?, revizija = revizija + 1 WHERE pos_id = ?"),
               {signature[0][0], signature[0][1], signature[0][2], signature[0][3], posId});
    tx.commit();
    // The reply is built from signatureReply, so a recovered receipt looks like one signed at
    // once, with "signed" added to tell the client how the recovery ended.
    QJsonObject reply = QJsonDocument::fromJson(signatureReply(db, posId).body).object();
    reply.insert("signed", true);
    return Reply::json(reply);
}

// Test-fault mode only: the next send of a register meets a refusing, warning or failing device.
Reply deviceFault(RequestContext& ctx)
{
    if (!ctx.server.config().testFaults)
        throw HttpError(404, QStringLiteral("Not found"));
    static const QStringList kinds{"", "refuse", "warning", "before", "after"};
    const QString fault = ctx.bodyString(QStringLiteral("fault"));
    // The empty entry in the list is a valid choice and clears a fault that was set but not yet
    // used.
    if (!kinds.contains(fault))
        throw HttpError(400, QStringLiteral("Nepoznata greška uređaja."));
    sql::Database& db = posDb(ctx, false);
    db.execute(QStringLiteral("UPDATE pos_cash SET device_fault = ? WHERE auto = ?"), {fault, bodyAuto(ctx, QStringLiteral("cash_auto")).value_or(0)});
    return Reply::ok({});
}

// ---- settings ("00" only) ----

sql::Database& settingsDb(RequestContext& ctx, bool writes)
{
    // The "K" right, and for writes the writable firm, are tested first and the operator second,
    // so operator "00" without the POS right is refused as well.
    sql::Database& db = posDb(ctx, writes);
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Podešavanja KASE su dostupna samo operateru 00."));
    return db;
}

QString settingsRevision(sql::Database& db)
{
    // A firm that never changed its settings has revision 1 without a stored row. The first change
    // must send 1 and stores 2.
    return db.scalar(QStringLiteral("SELECT IFNULL((SELECT value FROM pos_settings WHERE key = 'revision'), '1')"));
}

// A settings change is made over the revision the supervisor last read, which it then moves on.
// A stored setting of the point of sale; empty when none was stored.
QString settingValue(sql::Database& db, const QString& key)
{
    // A setting that was never stored and one stored as empty look the same to the caller, so
    // defaults are applied where the value is read.
    return db.scalar(QStringLiteral("SELECT IFNULL((SELECT value FROM pos_settings WHERE key = ?), '')"), {key});
}

void storeSetting(sql::Database& db, const QString& key, const QString& value)
{
    db.execute(QStringLiteral("INSERT INTO pos_settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
               {key, value});
}

// Needs to run inside the caller's transaction: it compares and moves the revision on in one call,
// and several callers can still refuse the request afterwards. In that case the transaction ends
// without a commit and the new revision must not remain.
void requireSettingsRevision(RequestContext& ctx, sql::Database& db)
{
    const QJsonValue sent = ctx.body().value(QStringLiteral("revision"));
    const QString text = sent.isDouble() ? QString::number(qint64(sent.toDouble())) : sent.toString();
    if (text != settingsRevision(db))
        throw HttpError(409, QStringLiteral("Podešavanja su u međuvremenu promenjena. Osvežite pregled."));
    db.execute(QStringLiteral("INSERT INTO pos_settings(key, value) VALUES('revision', ?) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
               {QString::number(text.toLongLong() + 1)});
}

Reply readSettings(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, false);
    QJsonArray cashes;
    int highest = 0;
    for (const QStringList& c : db.query(QStringLiteral("SELECT auto, kasa_id, naziv, sifoj FROM pos_cash ORDER BY kasa_id"))) {
        cashes.append(QJsonObject{{"auto", c[0].toLongLong()}, {"kasa_id", c[1]}, {"naziv", c[2]}, {"sifoj", c[3]}});
        highest = std::max(highest, c[1].toInt());
    }
    QJsonArray operators;
    // Operators live in the central database and their registers in the firm year, so the two are
    // joined here in code. Only operators of the signed-in user with access to this firm are
    // listed, and one without a stored name appears with an empty one.
    for (const QStringList& o : ctx.server.central().query(
             QStringLiteral("SELECT a.oper_id, IFNULL(o.fullname, '') FROM firm_access a LEFT JOIN operators o "
                            "ON o.user_id = a.user_id AND o.oper_id = a.oper_id WHERE a.firm_id = ? AND a.user_id = ? ORDER BY a.oper_id"),
             {ctx.firmId, ctx.userId})) {
        QJsonArray own;
        for (const QStringList& c : db.query(QStringLiteral("SELECT c.kasa_id FROM pos_oper_cash o JOIN pos_cash c ON c.auto = o.cash_auto "
                                                            "WHERE o.oper_id = ? ORDER BY c.kasa_id"),
                                             {o[0]}))
            own.append(c[0]);
        operators.append(QJsonObject{{"oper_id", o[0]}, {"naziv", o[1]}, {"cash_ids", own}});
    }
    QJsonArray warehouses;
    for (const QStringList& w : db.query(QStringLiteral("SELECT sifra, naziv FROM s_mag ORDER BY sifra")))
        warehouses.append(QJsonObject{{"sifra", w[0]}, {"naziv", w[1]}});
    QJsonObject entries;
    QJsonObject barcodes;
    for (const QStringList& c : db.query(QStringLiteral("SELECT auto FROM pos_cash"))) {
        const QJsonObject b = barcodeSettings(db, c[0]);
        // Barcode and entry settings are given by kasa_id, the code people see, whereas shortcuts
        // and their views are given by warehouse. The client has to pick the right key for each of
        // these objects.
        barcodes.insert(db.scalar(QStringLiteral("SELECT kasa_id FROM pos_cash WHERE auto = ?"), {c[0]}), b);
    }
    QJsonObject shortcuts;
    QJsonObject views;
    for (const QStringList& w : db.query(QStringLiteral("SELECT sifra FROM s_mag ORDER BY sifra"))) {
        shortcuts.insert(w[0], shortcutGroups(db, w[0]));
        views.insert(w[0], shortcutView(db, w[0]));
    }
    for (const QStringList& c : db.query(QStringLiteral("SELECT kasa_id, suggested_quantity, quantity_wait FROM pos_cash"))) {
        const QString list = settingValue(db, QStringLiteral("entry:") + c[0] + QStringLiteral(":price_list"));
        const QString column = settingValue(db, QStringLiteral("entry:") + c[0] + QStringLiteral(":price_column"));
        // Both the stored marks and the ones in effect are sent. An empty mark means that the
        // register follows the default, list S and column 1, and the client can show that without
        // storing it as the register's own choice.
        entries.insert(c[0], QJsonObject{{"suggested_quantity", c[1]}, {"quantity_wait", c[2]}, {"price_list", list},
                                         {"price_column", column}, {"effective_price_list", list.isEmpty() ? QStringLiteral("S") : list},
                                         {"effective_price_column", column.isEmpty() ? QStringLiteral("1") : column}});
    }
    // The proposed code is one above the highest in use, padded to four digits: after 0012 comes
    // 0013. Gaps are not filled, and once 9999 is taken the field is null, which leaves the choice
    // of a free code to the supervisor.
    return Reply::ok({{"revision", settingsRevision(db)}, {"cashes", cashes}, {"operators", operators}, {"warehouses", warehouses},
                      {"entries", entries}, {"barcodes", barcodes}, {"shortcuts", shortcuts}, {"shortcut_views", views},
                      {"allow_training", settingValue(db, QStringLiteral("allow_training")) == u"1"},
                      {"next_cash_code", highest >= 9999 ? QJsonValue(QJsonValue::Null) : QJsonValue(QStringLiteral("%1").arg(highest + 1, 4, 10, QChar(u'0')))}});
}

// Returns the code it has checked, so it can stand directly among the values of an INSERT or
// UPDATE. A missing or unknown warehouse throws before that statement runs.
QString checkedWarehouse(RequestContext& ctx, sql::Database& db)
{
    const QString sifoj = ctx.bodyString(QStringLiteral("sifoj"));
    if (db.scalar(QStringLiteral("SELECT 1 FROM s_mag WHERE sifra = ?"), {sifoj}).isNull())
        throw HttpError(400, QStringLiteral("Izaberite prodavnicu ili magacin."));
    return sifoj;
}

Reply saveCash(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const QString typed = ctx.bodyString(QStringLiteral("kasa_id")).trimmed();
    const std::optional<QString> code = pos::posCashCode(typed);
    if (!code)
        throw HttpError(400, QStringLiteral("Unesite broj od 0001 do 9999."));
    sql::Transaction tx(db);
    requireSettingsRevision(ctx, db);
    // Looked up after the revision check and within the same transaction, so that the code is
    // still free when the insert follows. The revision has already moved on by then, and the 409
    // relies on the transaction not being committed.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM pos_cash WHERE kasa_id = ?"), {*code}).isNull())
        throw HttpError(409, QStringLiteral("Šifra kase ") + *code + QStringLiteral(" već postoji."));
    db.execute(QStringLiteral("INSERT INTO pos_cash(kasa_id, naziv, sifoj) VALUES(?,?,?)"),
               {*code, ctx.bodyString(QStringLiteral("naziv")).trimmed(), checkedWarehouse(ctx, db)});
    const qint64 id = db.lastInsertRowId();
    tx.commit();
    return Reply::ok({{"auto", id}, {"kasa_id", *code}});
}

// Name and warehouse can change, but not kasa_id: the price list settings are stored under that
// code and would be lost to a renamed register. Moving a register to another warehouse also gives
// it the prices and shortcuts of that warehouse.
Reply updateCash(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    sql::Transaction tx(db);
    requireSettingsRevision(ctx, db);
    if (db.execute(QStringLiteral("UPDATE pos_cash SET naziv = ?, sifoj = ? WHERE auto = ?"),
                   {ctx.bodyString(QStringLiteral("naziv")).trimmed(), checkedWarehouse(ctx, db),
                    bodyAuto(ctx, QStringLiteral("auto")).value_or(0)}) == 0)
        throw HttpError(400, QStringLiteral("Prodajno mesto ne postoji."));
    tx.commit();
    return Reply::ok({});
}

// An operator's registers; the assignment is required, also for "00".
// Test-fault mode only: a register's device that asks for its secure element's PIN (an empty PIN
// turns the question off).
Reply devicePin(RequestContext& ctx)
{
    if (!ctx.server.config().testFaults)
        throw HttpError(404, QStringLiteral("Not found"));
    sql::Database& db = posDb(ctx, false);
    const QString cash = QString::number(bodyAuto(ctx, QStringLiteral("cash_auto")).value_or(0));
    const QString pin = ctx.bodyString(QStringLiteral("pin"));
    // Two settings work together: pin_check decides whether fiscalSend asks at all, and device_pin
    // is what it compares with. An empty PIN turns the first off and clears the second.
    storeSetting(db, QStringLiteral("pin_check:") + cash, pin.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    storeSetting(db, QStringLiteral("device_pin:") + cash, pin);
    return Reply::ok({});
}

// The entry parameters of one register: the suggested quantity of a new line, the wait before a
// scanned quantity accepts itself, and its own price list and column marks.
Reply saveEntry(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const auto cash = bodyAuto(ctx, QStringLiteral("cash_auto"));
    const QJsonObject entry = ctx.bodyObject(QStringLiteral("entry"));
    // Turns a field into a number or into nothing, so that text that cannot be read and a value
    // out of range end in the same message at the checks below.
    const auto number = [&entry](const char* key) -> std::optional<ZuvNumber> {
        try {
            return ZuvNumber::parse(pos::posNumberText(pos::posValueText(entry.value(QLatin1String(key)))));
        } catch (const ZuvNumberError&) {
            return std::nullopt;
        }
    };
    const auto suggested = number("suggested_quantity");
    if (!suggested || suggested->sign() <= 0)
        throw HttpError(400, QStringLiteral("Predlog količine mora biti broj veći od nule."));
    const auto wait = number("quantity_wait");
    if (!wait || wait->sign() < 0)
        throw HttpError(400, QStringLiteral("Čekanje potvrde količine mora biti broj sekundi, 0 ili više."));
    const QString list = pos::posValueText(entry.value(QStringLiteral("price_list"))).trimmed();
    const QString column = pos::posValueText(entry.value(QStringLiteral("price_column"))).trimmed();
    if (list.size() > 1 || column.size() > 1)
        throw HttpError(400, QStringLiteral("Oznaka cenovnika i kolone ima najviše jedan znak."));
    sql::Transaction tx(db);
    // A missing cash_auto gives a null code just like an unknown register, so one test refuses
    // both, and *cash below is read only after it has passed.
    const QString code = cash ? db.scalar(QStringLiteral("SELECT kasa_id FROM pos_cash WHERE auto = ?"), {*cash}) : QString();
    if (code.isNull())
        throw HttpError(400, QStringLiteral("Prodajno mesto ne postoji."));
    requireSettingsRevision(ctx, db);
    db.execute(QStringLiteral("UPDATE pos_cash SET suggested_quantity = ?, quantity_wait = ? WHERE auto = ?"),
               {suggested->toString(), wait->toString(), *cash});
    // These keys use the register's code, as readSettings expects, and not its auto. An empty mark
    // is stored too, which returns the register to the default list or column.
    storeSetting(db, QStringLiteral("entry:") + code + QStringLiteral(":price_list"), list);
    storeSetting(db, QStringLiteral("entry:") + code + QStringLiteral(":price_column"), column);
    tx.commit();
    return Reply::ok({});
}

// Whether the registers may work in training mode.
Reply saveSettings(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    // Anything but a JSON true or false is refused before the transaction starts, so a request
    // without the field does not move the settings revision on.
    if (!ctx.body().value(QStringLiteral("allow_training")).isBool())
        throw HttpError(400, QStringLiteral("Nema izmena."));
    sql::Transaction tx(db);
    requireSettingsRevision(ctx, db);
    storeSetting(db, QStringLiteral("allow_training"), ctx.bodyBool(QStringLiteral("allow_training")) ? QStringLiteral("1") : QStringLiteral("0"));
    tx.commit();
    return Reply::ok({});
}

void requireFirmOperator(RequestContext& ctx, const QString& operId)
{
    // The firm, the user and the operator must all match, since an operator code such as "00" can
    // exist under many users. settingsDb has already checked who is asking; this checks who is
    // being changed.
    if (ctx.server.central().scalar(QStringLiteral("SELECT 1 FROM firm_access WHERE firm_id = ? AND user_id = ? AND oper_id = ?"),
                                    {ctx.firmId, ctx.userId, operId}).isNull())
        throw HttpError(400, QStringLiteral("Operater ne postoji."));
}

// An operator's registers (from the POS settings) and barcode rights (from the company settings):
// a change names only what it sets. Registers, when named, must be at least one.
Reply saveOperator(RequestContext& ctx)
{
    sql::Database& db = settingsDb(ctx, true);
    const QString operId = ctx.bodyString(QStringLiteral("oper_id"));
    requireFirmOperator(ctx, operId);
    const QJsonObject changes = ctx.bodyObject(QStringLiteral("changes"));
    // cash_ids counts as named only when it is an array. Named but empty is refused further down,
    // so an operator's registers can be replaced but not all taken away here.
    const bool cashChange = changes.value(QStringLiteral("cash_ids")).isArray();
    QHash<QString, bool> rights;
    for (const char* key : {"barcode_pos", "barcode_rob"}) {
        const QJsonValue value = changes.value(QLatin1String(key));
        // A right that is absent stays as it is; only the rights sent are collected and later
        // stored.
        if (value.isUndefined())
            continue;
        if (!value.isBool())
            throw HttpError(400, QStringLiteral("Neispravan zahtev: polje ") + QLatin1String(key) + QStringLiteral(" mora biti da ili ne."));
        rights.insert(QLatin1String(key), value.toBool());
    }
    if (!cashChange && rights.isEmpty())
        throw HttpError(400, QStringLiteral("Nema izmena."));
    QList<qint64> cashes;
    // All codes are turned into register keys before anything is written, and one unknown code
    // refuses the whole change.
    for (const QJsonValue& value : changes.value(QStringLiteral("cash_ids")).toArray()) {
        const auto code = pos::posCashCode(pos::posValueText(value));
        const QString id = code ? db.scalar(QStringLiteral("SELECT auto FROM pos_cash WHERE kasa_id = ?"), {*code}) : QString();
        if (id.isNull())
            throw HttpError(400, QStringLiteral("Prodajno mesto ne postoji."));
        cashes.append(id.toLongLong());
    }
    if (cashChange && cashes.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite bar jedno prodajno mesto."));
    sql::Transaction tx(db);
    requireSettingsRevision(ctx, db);
    if (cashChange) {
        // The list replaces the earlier one as a whole. An operator with registers 0001 and 0002
        // who is sent 0002 and 0003 ends up with exactly those two. A code named twice does no
        // harm, as the second insert is ignored.
        db.execute(QStringLiteral("DELETE FROM pos_oper_cash WHERE oper_id = ?"), {operId});
        for (qint64 cash : cashes)
            db.execute(QStringLiteral("INSERT OR IGNORE INTO pos_oper_cash(oper_id, cash_auto) VALUES(?,?)"), {operId, cash});
    }
    for (auto it = rights.cbegin(); it != rights.cend(); ++it)
        storeSetting(db, QStringLiteral("operator:") + operId + u':' + it.key(), it.value() ? QStringLiteral("1") : QStringLiteral("0"));
    tx.commit();
    return Reply::ok({});
}

} // namespace zuv::appserver::pos_server

using namespace zuv::appserver::pos_server;

// Every route is open to a signed-in firm, and the finer rights are tested in the handlers: posDb
// for "K" and settingsDb for operator "00". A new route therefore has to call one of them itself.
// The two fault routes are always registered, but answer 404 unless the server runs with test
// faults.
ZUV_SERVER_ROUTES(pos)
{
    const QString base = QStringLiteral("/auto-posting/pos/");
    routes.post(base + QStringLiteral("workspace"), Access::Firm, workspace);
    routes.post(base + QStringLiteral("day/new"), Access::Firm, newDay);
    routes.post(base + QStringLiteral("day/update"), Access::Firm, updateDay);
    routes.post(base + QStringLiteral("receipt/new"), Access::Firm, newReceipt);
    routes.post(base + QStringLiteral("receipt/read"), Access::Firm, readReceipt);
    routes.post(base + QStringLiteral("receipt/save"), Access::Firm, saveReceipt);
    routes.post(base + QStringLiteral("receipt/line"), Access::Firm, saveLine);
    routes.post(base + QStringLiteral("receipt/line/delete"), Access::Firm, deleteLine);
    routes.post(base + QStringLiteral("article"), Access::Firm, article);
    routes.post(base + QStringLiteral("shortcuts/items"), Access::Firm, shortcutItems);
    routes.post(base + QStringLiteral("payment/read"), Access::Firm, readPayment);
    routes.post(base + QStringLiteral("payment/save"), Access::Firm, savePayment);
    routes.post(base + QStringLiteral("fiscal/send"), Access::Firm, fiscalSend);
    routes.post(base + QStringLiteral("fiscal/recover"), Access::Firm, fiscalRecover);
    routes.post(base + QStringLiteral("settings/read"), Access::Firm, readSettings);
    routes.post(base + QStringLiteral("cash/save"), Access::Firm, saveCash);
    routes.post(base + QStringLiteral("cash/update"), Access::Firm, updateCash);
    routes.post(base + QStringLiteral("operator/save"), Access::Firm, saveOperator);
    routes.post(base + QStringLiteral("entry/save"), Access::Firm, saveEntry);
    routes.post(base + QStringLiteral("settings/save"), Access::Firm, saveSettings);
    routes.post(QStringLiteral("/__faults/pos-device"), Access::Firm, deviceFault);
    routes.post(QStringLiteral("/__faults/pos-device-pin"), Access::Firm, devicePin);
}
