// The articles of fiscal sales joining the goods list (POST
// /auto-posting/fiscal-sales/goods-transfer).
//
// The import dialog sends the export with the selected PFR numbers and the cash
// registers' warehouses; the posting dialog sends the ids of stored
// fiscal-sales documents. Every document line that the workstation's own
// recognition would not find an article for gets one: an existing article when
// exactly one matches and the options keep warehouse links (only the link is
// made), otherwise a new article under the options' prefix and digits. A
// warehouse link is the `roba_pp` row owned by ":" + the warehouse code.
//
// Two things cannot be decided here and go back to the workstation: an empty
// goods list (the first article is made by hand, since new articles take its
// settings), and a warehouse link that points to an article that no longer
// exists (the user picks the right one; the repairs come back whole in
// `link_repairs` with every repeat). Nothing is written until the whole run can
// finish.

#include "appserver/fiscal/fiscal_sales_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods/rob_tariff_rates.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"

#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_posting.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace zuv;
using namespace zuv::appserver;

namespace {

constexpr int kCodeWidth = 13;
constexpr int kNameWidth = 60;
constexpr int kEanWidth = 16;
constexpr int kUnitWidth = 3;

struct WantedLine
{
    FiscalSalesDocument document; // only warehouse and options are read
    FiscalDocumentLine line;
    QDate date; // the working day of the goods document the line goes to
};

QString textOf(const ZuvJsonValue* value)
{
    return value && !value->isNull() ? value->text() : QString();
}

QJsonObject goodsRow(const QString& sifra, const QString& matbr, const QString& naziv)
{
    return {{"SIFRA", sifra}, {"MATBR", matbr}, {"NAZIV", naziv}};
}

// The goods list and the article links in the upper-case form the recognition
// reads.
QJsonObject codeListsOf(sql::Database& db)
{
    QJsonArray goods;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, matbr, naziv FROM s_roba")))
        goods.append(goodsRow(r[0], r[1], r[2]));
    QJsonArray links;
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, sifpp, sifra, sifra2, barkod, "
                                                        "naziv, pak FROM roba_pp")))
        links.append(QJsonObject{
            {"AUTO", r[0]}, {"SIFPP", r[1]}, {"SIFRA", r[2]}, {"SIFRA2", r[3]}, {"BARKOD", r[4]}, {"NAZIV", r[5]}, {"PAK", r[6]}});
    return {{"S_ROBA", goods}, {"S_ROBA_PP", links}};
}

bool byName(const FiscalSalesOptions& options)
{
    return options.flag(QStringLiteral("always_by_name")) && !options.flag(QStringLiteral("by_tax_rate"));
}

// Whether a goods row or a link (its foreign code fields given) is the line, as
// the recognition compares: by code where there is one and names are not asked
// for, else by name.
bool sameArticle(const WantedLine& w, const QString& code1, const QString& code2, const QString& name)
{
    const QString& code = w.line.sellerCode;
    if (!byName(w.document.options) && !code.isEmpty())
        return code1 == code || code2 == code || (!w.line.barcode.isEmpty() && (code1 == w.line.barcode || code2 == w.line.barcode));
    return name == w.line.description;
}

// The goods rows that are the line.
QStringList goodsMatches(const WantedLine& w, const QJsonArray& goods)
{
    QStringList found;
    for (const QJsonValue& g : goods) {
        const QJsonObject row = g.toObject();
        if (sameArticle(w, row.value("SIFRA").toString(), row.value("MATBR").toString(), row.value("NAZIV").toString()))
            found.append(row.value("SIFRA").toString());
    }
    return found;
}

// A link of the line's warehouse that names an article the goods list no longer
// has.
std::optional<QJsonObject> brokenLink(const WantedLine& w, const QJsonObject& lists)
{
    const QString owner = u':' + w.document.warehouse;
    QSet<QString> codes;
    for (const QJsonValue& g : lists.value("S_ROBA").toArray())
        codes.insert(g.toObject().value("SIFRA").toString());
    for (const QJsonValue& v : lists.value("S_ROBA_PP").toArray()) {
        const QJsonObject link = v.toObject();
        if (link.value("SIFPP").toString() != owner || codes.contains(link.value("SIFRA").toString()))
            continue;
        if (sameArticle(w, link.value("SIFRA2").toString(), link.value("BARKOD").toString(), link.value("NAZIV").toString()))
            return link;
    }
    return std::nullopt;
}

// The next free code under the prefix: the prefix and a zero-padded number of
// `digits` digits (all that is left of the 13 places when the options give no
// width).
QString nextArticleCode(sql::Database& db, const FiscalSalesOptions& options)
{
    const QString prefix = options.text(QStringLiteral("goods_prefix")).trimmed();
    int digits = options.text(QStringLiteral("goods_digits")).trimmed().toInt();
    if (digits <= 0)
        digits = kCodeWidth - int(prefix.size());
    if (digits <= 0 || prefix.size() + digits > kCodeWidth)
        throw HttpError(400, QStringLiteral("Prefiks i broj cifara ne staju u šifru robe (13 mesta)."));
    qint64 highest = 0;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE LENGTH(TRIM(sifra)) "
                                                        "= ? AND SUBSTR(TRIM(sifra), 1, ?) = ?"),
                                         {int(prefix.size()) + digits, int(prefix.size()), prefix})) {
        bool ok = false;
        const qint64 n = r[0].mid(prefix.size()).toLongLong(&ok);
        if (ok && !r[0].mid(prefix.size()).contains(u'-') && !r[0].mid(prefix.size()).contains(u'+'))
            highest = std::max(highest, n);
    }
    const QString number = QString::number(highest + 1);
    if (number.size() > digits)
        throw HttpError(409, QStringLiteral("Nema slobodne šifre robe sa prefiksom \"") + prefix + QStringLiteral("\"."));
    return prefix + number.rightJustified(digits, u'0');
}

QString nextAuto(sql::Database& db, const QString& table)
{
    // The table name is one of the two fixed names of this file.
    return QString::number(db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM ") + table).toLongLong());
}

// A new article with the settings of the first one (group, account groups,
// maker ...), its own name, EAN, unit and the tariff of its rate: the one
// whose rate in the line's warehouse on the line's day is the line's.
QString createArticle(sql::Database& db, RobTariffRates& tariffs, const WantedLine& w, qint64 rev)
{
    const QString code = nextArticleCode(db, w.document.options);
    const QList<QStringList> first = db.query(QStringLiteral("SELECT grupa, proizv, dobav, marka, amg, rvg FROM s_roba "
                                                             "ORDER BY CAST(auto AS INTEGER), sifra LIMIT 1"));
    const QStringList copied = first.isEmpty() ? QStringList(6) : first[0];
    const QString tariff = tariffs.tariffOf(robDecimal(w.line.rate), w.document.warehouse, w.date);
    QString unit = w.line.unit.trimmed().left(kUnitWidth);
    if (unit.isEmpty())
        unit = QStringLiteral("kom");
    db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, matbr, jm, fax, "
                              "porez, grupa, proizv, dobav, marka, amg, rvg, "
                              "dt_last, _rev) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {nextAuto(db, QStringLiteral("s_roba")), code, w.line.description.left(kNameWidth), w.line.barcode.left(kEanWidth), unit,
                tariff, w.line.rate, copied[0], copied[1], copied[2], copied[3], copied[4], copied[5], robStamp(), rev});
    return code;
}

void createLink(sql::Database& db, const WantedLine& w, const QString& article, qint64 rev)
{
    db.execute(QStringLiteral("INSERT INTO roba_pp(auto, sifpp, sifra, sifra2, barkod, "
                              "naziv, pak, dt_last, _rev) VALUES(?,?,?,?,?,?,?,?,?)"),
               {nextAuto(db, QStringLiteral("roba_pp")), u':' + w.document.warehouse, article, w.line.sellerCode.left(25),
                w.line.barcode.left(50), w.line.description.left(40), QStringLiteral("1"), robStamp(), rev});
}

QList<FiscalDocumentLine> linesOf(const FiscalSalesDocument& document)
{
    try {
        return fiscalSalesLines(document);
    } catch (const FiscalSalesFormatError& error) {
        throw HttpError(400, error.message());
    }
}

// The documents of the request: stored ones by id, or the export's selected
// receipts per warehouse.
QList<FiscalSalesDocument> requestedDocuments(RequestContext& ctx, sql::Database& db, const ZuvJsonMap& body)
{
    QList<FiscalSalesDocument> documents;
    if (const ZuvJsonValue* ids = body.find(QStringLiteral("ids")); ids && ids->isList()) {
        for (const ZuvJsonValue& id : ids->list()) {
            const QList<QStringList> rows = db.query(QStringLiteral("SELECT document_json FROM fs_documents WHERE id = ?"), {id.text()});
            if (rows.isEmpty())
                throw HttpError(404, QStringLiteral("Dokument fiskalne prodaje nije pronađen."));
            documents.append(FiscalSalesDocument::fromJson(zuvParseJson(rows[0][0].toUtf8()).map()));
        }
        return documents;
    }
    const FiscalSalesExport exported = fiscalSalesReadExport(fiscalSalesExportText(ctx));
    QSet<QString> pfrs;
    if (const ZuvJsonValue* list = body.find(QStringLiteral("pfrs")); list && list->isList())
        for (const ZuvJsonValue& pfr : list->list())
            pfrs.insert(pfr.text());
    QHash<QString, QString> warehouses;
    if (const ZuvJsonValue* map = body.find(QStringLiteral("warehouses")); map && map->isMap())
        for (const ZuvJsonMapEntry& e : map->map().entries())
            warehouses.insert(e.key, e.value.text());
    const ZuvJsonValue* stored = body.find(QStringLiteral("options"));
    const FiscalSalesOptions options(stored && stored->isMap() ? stored->map() : ZuvJsonMap());
    QHash<QString, qsizetype> byWarehouse;
    for (const FiscalReceipt& receipt : exported.invoices) {
        if (!pfrs.contains(receipt.pfr) || !warehouses.contains(receipt.cashPrefix))
            continue;
        const QString warehouse = warehouses.value(receipt.cashPrefix);
        auto at = byWarehouse.find(warehouse);
        if (at == byWarehouse.end()) {
            FiscalSalesDocument document;
            document.warehouse = warehouse;
            document.options = options;
            at = byWarehouse.insert(warehouse, documents.size());
            documents.append(document);
        }
        documents[*at].receipts.append(receipt);
    }
    return documents;
}

// The working day of each receipt of the document: a stored document's own
// date, else each receipt's as the plan would date its goods document.
QHash<QString, QDate> receiptDays(const FiscalSalesDocument& document)
{
    const ZuvJsonValue* offsetValue = document.options.value(QStringLiteral("day_offset_minutes"));
    const int offset = offsetValue && offsetValue->isInteger() && offsetValue->toInteger() >= 0 && offsetValue->toInteger() < 1440
                           ? int(offsetValue->toInteger())
                           : 0;
    const QDate stored = QDate::fromString(document.date.left(10), Qt::ISODate);
    QHash<QString, QDate> days;
    for (const FiscalReceipt& receipt : document.receipts)
        days.insert(receipt.pfr, stored.isValid() ? stored : QDate::fromString(fiscalSalesWorkingDay(receipt.dateTime, offset), Qt::ISODate));
    return days;
}

Reply goodsTransfer(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    sql::Database& db = ctx.firmDb();
    ensureFiscalSalesTables(db);
    ZuvJsonMap body;
    try {
        body = zuvParseJson(ctx.request.body()).map();
    } catch (const ZuvJsonFormatError&) {
        throw HttpError(400, QStringLiteral("Zahtev za prenos artikala nije ispravan."));
    }
    const ZuvJsonValue* automaticValue = body.find(QStringLiteral("automatic"));
    const bool automatic = automaticValue && automaticValue->isBool() && automaticValue->toBool();

    QList<WantedLine> wanted;
    QSet<QString> seen;
    for (const FiscalSalesDocument& document : requestedDocuments(ctx, db, body)) {
        const FiscalSalesOptions& o = document.options;
        if (o.flag(QStringLiteral("by_tax_rate")) || (automatic && !o.flag(QStringLiteral("auto_add_goods"))))
            continue;
        const QHash<QString, QDate> days = receiptDays(document);
        for (const FiscalDocumentLine& line : linesOf(document)) {
            const QString key = document.warehouse + u'\x1f' + line.sellerCode + u'\x1f' + line.barcode + u'\x1f' + line.description;
            if (!seen.contains(key)) {
                seen.insert(key);
                const QDate day = line.sourceItems.isEmpty() ? QDate() : days.value(line.sourceItems.first().pfr);
                wanted.append({document, line, day});
            }
        }
    }

    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    if (const ZuvJsonValue* repairs = body.find(QStringLiteral("link_repairs")); repairs && repairs->isList()) {
        // The links are rows of a code list: a repair changes one, under the code lists' edit right.
        if (!repairs->list().empty())
            ctx.requireCodeListWrite(QString(), QStringLiteral("edit"));
        for (const ZuvJsonValue& repair : repairs->list()) {
            if (!repair.isMap())
                throw HttpError(400, QStringLiteral("Zahtev za prenos artikala nije ispravan."));
            const ZuvJsonMap& r = repair.map();
            const QString newCode = textOf(r.find(QStringLiteral("new_code")));
            const std::optional<QString> stored = storedCode(db, QStringLiteral("s_roba"), newCode);
            if (!stored)
                throw HttpError(400, QStringLiteral("Šifra robe ") + newCode.trimmed() + QStringLiteral(" ne postoji."));
            db.execute(QStringLiteral("UPDATE roba_pp SET sifra = ?, dt_last = ?, _rev = ? "
                                      "WHERE auto = ? AND sifpp = ? AND sifra = ?"),
                       {*stored, robStamp(), rev, textOf(r.find(QStringLiteral("auto"))), textOf(r.find(QStringLiteral("sifpp"))),
                        textOf(r.find(QStringLiteral("old_code")))});
        }
    }

    QJsonObject lists = codeListsOf(db);
    RobTariffRates tariffs(db);
    QJsonArray created;
    int linked = 0;
    bool mayAdd = false;
    bool mayLink = false;
    for (const WantedLine& w : wanted) {
        if (!fiscalSalesRecognizeGoods(w.document, w.line, lists).sifra.isEmpty())
            continue;
        const bool useLinks = w.document.options.flag(QStringLiteral("use_warehouse_goods_links"));
        if (useLinks) {
            if (const std::optional<QJsonObject> link = brokenLink(w, lists))
                return Reply::ok({{"needs_link_repair",
                                   QJsonObject{{"name", w.line.description},
                                               {"warehouse", w.document.warehouse.trimmed()},
                                               {"old_code", link->value("SIFRA").toString()},
                                               {"sifpp", link->value("SIFPP").toString()},
                                               {"auto", link->value("AUTO").toString()}}}});
        }
        QJsonArray goods = lists.value("S_ROBA").toArray();
        if (goods.isEmpty())
            return Reply::ok(
                {{"needs_first", true},
                 {"first_article", QJsonObject{{"name", w.line.description}, {"ean", w.line.barcode}, {"unit", w.line.unit}}}});
        const QStringList matches = goodsMatches(w, goods);
        // Several articles that could be the line are the user's choice in the
        // posting dialog; one without warehouse links would have been recognised.
        if (matches.size() > 1 || (matches.size() == 1 && !useLinks))
            continue;
        std::optional<QString> article;
        if (matches.size() == 1)
            article = matches.first();
        if (!article) {
            if (!mayAdd) {
                ctx.requireCodeListWrite(QStringLiteral("s_roba"), QStringLiteral("add"));
                mayAdd = true;
            }
            article = createArticle(db, tariffs, w, rev);
            goods.append(goodsRow(*article, w.line.barcode.left(kEanWidth), w.line.description.left(kNameWidth)));
            lists.insert(QStringLiteral("S_ROBA"), goods);
            created.append(QJsonObject{{"sifra", *article}, {"naziv", w.line.description.left(kNameWidth)}});
        }
        if (useLinks) {
            if (!mayLink) {
                // A new link is a new row of a code list, under the code lists' add right.
                ctx.requireCodeListWrite(QString(), QStringLiteral("add"));
                mayLink = true;
            }
            createLink(db, w, *article, rev);
            ++linked;
            lists = codeListsOf(db);
        }
    }
    tx.commit();
    return Reply::ok({{"created", created}, {"linked", linked}});
}

} // namespace

ZUV_SERVER_ROUTES(fiscal_sales_goods)
{
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/goods-transfer"), Access::Firm, goodsTransfer, RouteOptions{Lane::Long, mebibytes(16)});
}
