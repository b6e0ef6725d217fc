// Posting imported fiscal-sales documents as goods documents (POST /auto-posting/fiscal-sales/
// dependencies | destinations | post).
//
// "dependencies" answers what the workstation needs to prepare one document: the partner to post
// under, each chosen article's tax rate, the warehouse document definition and a revision over
// them. "destinations" tells where each prepared document would land without writing anything;
// "post" writes them in one transaction: a goods order per order kind (and per date, unless the
// options share one order for the period), a goods document per fiscal-sales document and its
// items. Each fiscal-sales document is posted once: a repeated post answers its first result.
// The items must add up exactly to the document's receipts, the revision must still hold, and
// every article, partner, warehouse, order kind and document kind must exist. A write that adds
// documents is one undo group of automatic posting (ap_batches and the tables beside it), so that
// the window's undo takes back the goods documents and the orders the write opened.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/fiscal/fiscal_sales_schema.h"
#include "appserver/http/request_context.h"
#include "appserver/pos/pos_schema.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/goods/rob_tariff_rates.h"

#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_posting.h"
#include "goods/posting/posting_data.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

using namespace zuv;
using namespace zuv::appserver;

namespace {

sql::Database& postingDb(RequestContext& ctx, bool writes)
{
    if (writes)
        ctx.requireWritable(QStringLiteral("R"));
    else if (!ctx.access.apl.contains(u'R'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno knjigovodstvo."));
    sql::Database& db = goodsDb(ctx);
    ensureFiscalSalesTables(db);
    ensureRobPostingTables(db);
    return db;
}

FiscalSalesDocument storedDocument(sql::Database& db, const QString& id)
{
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT document_json FROM fs_documents WHERE id = ?"), {id});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument fiskalne prodaje ne postoji."));
    return FiscalSalesDocument::fromJson(zuvParseJson(rows[0][0].toUtf8()).map());
}

// What a document is prepared over; its digest is the revision the post must still find.
struct Dependency
{
    QString partner;
    QMap<QString, QString> rates; // stored article code -> tax rate
    QJsonObject definition;
    QJsonObject prices; // trimmed article code -> its price in the document's warehouse
    QString revision;
};

// The article's tax rate on the document's day: its tariff's in the document's warehouse, read
// from the tariffs as every posting reads them (the validity dates and rate items of the tariff
// code list among them) and as the workstation's check reads them; an article whose tariff number
// the tariffs do not know keeps the rate stored with it.
class ArticleRates
{
public:
    ArticleRates(sql::Database& db, const FiscalSalesDocument& document)
        : m_db(db), m_tariffs(db), m_warehouse(document.warehouse), m_date(QDate::fromString(document.date.left(10), Qt::ISODate))
    {
    }

    QString rate(const QString& code)
    {
        const QStringList article = m_db.query(QStringLiteral("SELECT COALESCE(fax, ''), porez FROM s_roba WHERE sifra = ?"), {code}).value(0);
        const QString fax = article.value(0);
        if (!fax.trimmed().isEmpty() && m_tariffs.knows(fax)) {
            try {
                return m_tariffs.rate(fax, m_warehouse, m_date).toString();
            } catch (const AppError& e) {
                throw HttpError(409, e.message());
            }
        }
        return robDecimal(article.value(1)).toString();
    }

private:
    sql::Database& m_db;
    RobTariffRates m_tariffs;
    QString m_warehouse;
    QDate m_date;
};

Dependency dependencyOf(sql::Database& db, const FiscalSalesDocument& document, const QJsonObject& choices, const QString& typedPartner)
{
    Dependency d;
    if (!typedPartner.trimmed().isEmpty()) {
        const std::optional<QString> partner = storedPartner(db, typedPartner);
        if (!partner)
            throw HttpError(400, QStringLiteral("Šifra partnera ") + typedPartner.trimmed() + QStringLiteral(" ne postoji."));
        d.partner = *partner;
    }
    ArticleRates articleRates(db, document);
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        const QString typed = it.value().toObject().value(QStringLiteral("sifra")).toString();
        const std::optional<QString> code = storedCode(db, QStringLiteral("s_roba"), typed);
        if (!code)
            throw HttpError(400, QStringLiteral("Šifra robe ") + typed.trimmed() + QStringLiteral(" ne postoji."));
        d.rates.insert(*code, articleRates.rate(*code));
    }
    // The definition of the kind in the document's warehouse, keyed as the definitions page and
    // the posting key it (warehouse and kind, the key also padded to its stored width).
    const QString key = document.warehouse + document.documentKind;
    const QList<QStringList> def = db.query(QStringLiteral("SELECT naziv, tel, porez, konto_k FROM rob_kont_def WHERE tip = 'D' "
                                                           "AND (sifra = ? OR sifra = ?) ORDER BY id LIMIT 1"),
                                            {key, key.leftJustified(13, u' ')});
    if (!def.isEmpty())
        d.definition = QJsonObject{{"NAZIV", def[0][0]}, {"TEL", def[0][1]}, {"POREZ", def[0][2].toInt()}, {"KONTO_K", def[0][3]}};
    // The warehouse's own prices of the chosen articles, as its retail list holds them: a
    // definition with its own price list writes them as the items' prices.
    ensurePosTables(db);
    for (auto it = d.rates.begin(); it != d.rates.end(); ++it) {
        const QList<QStringList> price = db.query(QStringLiteral("SELECT cena FROM pos_prices WHERE TRIM(sifoj) = TRIM(?) AND TRIM(sifra) = TRIM(?)"),
                                                  {document.warehouse, it.key()});
        if (!price.isEmpty())
            d.prices.insert(it.key().trimmed(), price[0][0].trimmed());
    }
    QJsonObject rates;
    for (auto it = d.rates.begin(); it != d.rates.end(); ++it)
        rates.insert(it.key(), it.value());
    const QByteArray digest = QJsonDocument(QJsonObject{{"partner", d.partner}, {"rates", rates}, {"definition", d.definition},
                                                        {"prices", d.prices}, {"warehouse", document.warehouse},
                                                        {"kind", document.documentKind}})
                                  .toJson(QJsonDocument::Compact);
    d.revision = QString::fromLatin1(QCryptographicHash::hash(digest, QCryptographicHash::Sha256).toHex().left(16));
    return d;
}

QJsonObject ratesJson(const Dependency& d)
{
    QJsonObject rates;
    for (auto it = d.rates.begin(); it != d.rates.end(); ++it)
        rates.insert(it.key().trimmed(), it.value());
    return rates;
}

Reply dependencies(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, false);
    const FiscalSalesDocument document = storedDocument(db, ctx.bodyString(QStringLiteral("id")));
    const Dependency d = dependencyOf(db, document, ctx.bodyObject(QStringLiteral("choices")), ctx.bodyString(QStringLiteral("partner_code")));
    return Reply::ok({{"dependency", QJsonObject{{"partner_code", d.partner}, {"rates", ratesJson(d)}, {"definition", d.definition},
                                                 {"prices", d.prices}, {"revision", d.revision}}}});
}

// Where one prepared document lands.
struct Placement
{
    QString id;
    FiscalSalesDocument document;
    QString vnal;
    QString nalog;
    bool newOrder = false;
    QString vrsta;
    QString documentName;
    QString sifoj;
    QString broj;
    QString sifpp;
    QJsonArray items;
    bool alreadyPosted = false;
};

QJsonObject placementJson(const Placement& p)
{
    return {{"id", p.id}, {"invoice_id", p.id}, {"vnal", p.vnal}, {"nalog", p.nalog}, {"vrsta", p.vrsta},
            {"document_name", p.documentName}, {"broj", p.broj}, {"sifoj", p.sifoj}, {"already_posted", p.alreadyPosted}};
}

bool sameNumber(const QJsonValue& sent, const ZuvJsonValue* expected)
{
    const std::optional<QString> text = robDecimalText(sent.isString() ? sent.toString() : sent.toVariant().toString());
    return text && expected && robDecimal(*text) == robDecimal(expected->isText() ? expected->text() : QString::fromUtf8(zuvCompactJson(*expected)));
}

// The items must be the document's: the server makes them again from the stored document, the
// choices the dependency revision covers and its own definition, and every written article,
// quantity, price and rate must be the one it made; each article's rate must be its tariff's.
void checkItems(sql::Database& db, const Placement& p, const QJsonObject& choices, const Dependency& d)
{
    const QString mismatch = QStringLiteral("Stavke dokumenta ") + p.document.number + QStringLiteral(" ne odgovaraju računima.");
    if (p.items.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument ") + p.document.number + QStringLiteral(" nema stavki."));
    QHash<QString, FiscalLineChoice> chosen;
    for (auto it = choices.begin(); it != choices.end(); ++it)
        chosen.insert(it.key(), {it.value().toObject().value(QStringLiteral("sifra")).toString(),
                                 it.value().toObject().value(QStringLiteral("factor")).toString()});
    QList<ZuvJsonMap> expected;
    try {
        expected = fiscalSalesPostingItems(p.document, chosen, QJsonObject{{"definition", d.definition}, {"prices", d.prices}});
    } catch (const FiscalSalesFormatError& error) {
        throw HttpError(400, error.message());
    }
    if (expected.size() != p.items.size())
        throw HttpError(409, mismatch);
    ZuvNumber sum;
    for (qsizetype i = 0; i < p.items.size(); ++i) {
        const QJsonObject item = p.items[i].toObject();
        const ZuvJsonMap& own = expected[i];
        const std::optional<QString> code = storedCode(db, QStringLiteral("s_roba"), item.value(QStringLiteral("SIFRA")).toString());
        if (!code)
            throw HttpError(400, QStringLiteral("Šifra robe ") + item.value(QStringLiteral("SIFRA")).toString().trimmed()
                                     + QStringLiteral(" ne postoji."));
        if (!robDecimalText(item.value(QStringLiteral("KOLICINA")).toString()) || !robDecimalText(item.value(QStringLiteral("CENA")).toString()))
            throw HttpError(400, QStringLiteral("Neispravna količina ili cena stavke dokumenta ") + p.document.number + u'.');
        if (code != storedCode(db, QStringLiteral("s_roba"), own.find(QStringLiteral("SIFRA"))->text()))
            throw HttpError(409, mismatch);
        for (const char* key : {"KOLICINA", "CENA", "CENA2", "POREZ", "source_gross"})
            if (!sameNumber(item.value(QLatin1StringView(key)), own.find(QLatin1StringView(key))))
                throw HttpError(409, mismatch);
        if (robDecimal(d.rates.value(*code)) != robDecimal(own.find(QStringLiteral("POREZ"))->text()))
            throw HttpError(409, QStringLiteral("Poreska stopa robe ") + code->trimmed() + QStringLiteral(" ne odgovara izvoru."));
        sum = sum + robDecimal(own.find(QStringLiteral("source_gross"))->text());
    }
    if (sum.round(2) != robDecimal(p.document.gross).round(2))
        throw HttpError(409, mismatch);
}

QList<Placement> placements(RequestContext& ctx, sql::Database& db, bool posting)
{
    const QJsonArray documents = ctx.bodyArray(QStringLiteral("documents"));
    if (documents.isEmpty())
        throw HttpError(400, QStringLiteral("Nema dokumenata za knjiženje."));
    QList<Placement> result;
    QHash<QString, QString> orderOfKey;     // "vnal|date" or "vnal" -> new order number
    QHash<QString, qint64> lastOrder;       // vnal -> last order number handed out
    QHash<QString, qint64> lastNumber;      // vrsta|sifoj -> last document number handed out
    QSet<QString> seen;
    for (const QJsonValue& value : documents) {
        const QJsonObject prepared = value.toObject();
        Placement p;
        p.id = prepared.value(QStringLiteral("id")).toString();
        if (seen.contains(p.id))
            throw HttpError(400, QStringLiteral("Dokument se u paketu ponavlja."));
        seen.insert(p.id);
        p.document = storedDocument(db, p.id);
        p.items = prepared.value(QStringLiteral("items")).toArray();
        const QList<QStringList> posted = db.query(QStringLiteral("SELECT vrsta, sifoj, broj, vnal, nalog FROM rob_dokumenti "
                                                                  "WHERE fiscal_sales_id = ? LIMIT 1"),
                                                   {p.id});
        p.vrsta = p.document.documentKind.trimmed().toUpper();
        p.documentName = db.scalar(QStringLiteral("SELECT naziv FROM rob_vrste_dok WHERE vrsta = ?"), {p.vrsta});
        if (!posted.isEmpty()) {
            p.alreadyPosted = true;
            p.vrsta = posted[0][0];
            p.sifoj = posted[0][1];
            p.broj = posted[0][2];
            p.vnal = posted[0][3];
            p.nalog = posted[0][4];
            result.append(p);
            continue;
        }
        const QList<QStringList> kind = db.query(QStringLiteral("SELECT partner_mode FROM rob_vrste_dok WHERE vrsta = ?"), {p.vrsta});
        if (kind.isEmpty())
            throw HttpError(400, QStringLiteral("Vrsta dokumenta ") + p.vrsta + QStringLiteral(" ne postoji."));
        const std::optional<QString> sifoj = storedWarehouse(db, p.document.warehouse);
        if (!sifoj)
            throw HttpError(400, QStringLiteral("Magacin ") + p.document.warehouse.trimmed() + QStringLiteral(" ne postoji."));
        p.sifoj = *sifoj;
        requireWarehouse(ctx, db, p.sifoj);
        const Dependency d = dependencyOf(db, p.document, prepared.value(QStringLiteral("choices")).toObject(),
                                          prepared.value(QStringLiteral("partner_code")).toString());
        if (posting && prepared.value(QStringLiteral("dependency_revision")).toString() != d.revision)
            throw HttpError(409, QStringLiteral("Šifarnici su se promenili posle pripreme. Ponovite pripremu i proveru."));
        p.sifpp = d.partner;
        if (!kind[0][0].trimmed().isEmpty() && p.sifpp.isEmpty())
            throw HttpError(400, QStringLiteral("Izaberite partnera za dokument ") + p.document.number + u'.');
        if (posting)
            checkItems(db, p, prepared.value(QStringLiteral("choices")).toObject(), d);

        const QJsonObject target = prepared.value(QStringLiteral("target")).toObject();
        if (!target.isEmpty()) {
            p.vnal = target.value(QStringLiteral("vnal")).toString().trimmed();
            p.nalog = target.value(QStringLiteral("nalog")).toString().trimmed();
            requireKind(ctx, p.vnal);
            if (db.query(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {p.vnal, p.nalog}).isEmpty())
                throw HttpError(404, QStringLiteral("Nalog ") + p.vnal + u'/' + p.nalog + QStringLiteral(" ne postoji."));
            if (!db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {p.vnal, p.nalog}).trimmed().isEmpty())
                throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
        } else {
            p.vnal = p.document.vnal.trimmed();
            requireKind(ctx, p.vnal);
            if (db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {p.vnal}).isEmpty())
                throw HttpError(404, QStringLiteral("Vrsta naloga ") + p.vnal + QStringLiteral(" ne postoji."));
            const bool byDate = p.document.options.flag(QStringLiteral("orders_by_date"));
            const QString key = byDate ? p.vnal + u'|' + p.document.date : p.vnal;
            if (!orderOfKey.contains(key)) {
                if (!lastOrder.contains(p.vnal))
                    lastOrder.insert(p.vnal, db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(brnal AS INTEGER)), 0) FROM r_nalog "
                                                                      "WHERE TRIM(vnal) = ?"),
                                                       {p.vnal})
                                                 .toLongLong());
                const qint64 next = ++lastOrder[p.vnal];
                if (next > 99999)
                    throw HttpError(409, QStringLiteral("Nema slobodnog broja naloga: sledeći broj bi bio veći od 99999."));
                orderOfKey.insert(key, QString::number(next));
            }
            p.nalog = orderOfKey.value(key);
            p.newOrder = true;
        }
        const QString numberKey = p.vrsta + u'|' + p.sifoj;
        if (!lastNumber.contains(numberKey))
            lastNumber.insert(numberKey, nextNumber(db, p.vrsta, p.sifoj).toLongLong() - 1);
        p.broj = QString::number(++lastNumber[numberKey]);
        result.append(p);
    }
    return result;
}

Reply destinations(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, false);
    QJsonArray results;
    for (const Placement& p : placements(ctx, db, false))
        results.append(placementJson(p));
    return Reply::ok({{"results", results}});
}

// The undo group of a write, opened with its first new document.
qint64 openUndoGroup(sql::Database& db, RequestContext& ctx)
{
    db.execute(QStringLiteral("INSERT INTO ap_batches(created, oper_id, source) VALUES(?,?,'RIZUZ')"),
               {QDateTime::currentDateTimeUtc().toString(Qt::ISODate), ctx.operId});
    return db.lastInsertRowId();
}

// What the group keeps of one written document: where it went, the document with the revision it
// was written with, and its order with whether this write opened it.
void keepForUndo(sql::Database& db, qint64 group, const Placement& p, bool orderOpened)
{
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
                              "VALUES('RIZUZ',?,?,?,?,?,?,'R')"),
               {p.id, group, p.vnal, p.nalog, p.document.number, p.sifpp});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_batch_goods(batch_id, vrsta, sifoj, broj, revision) "
                              "SELECT ?, vrsta, sifoj, broj, revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {group, p.vrsta, p.sifoj, p.broj});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO ap_batch_goods_orders(batch_id, vnal, nalog, created) VALUES(?,?,?,?)"),
               {group, p.vnal, p.nalog, orderOpened ? 1 : 0});
}

Reply post(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, true);
    ensureAutoPostingTables(db);
    sql::Transaction tx(db);
    const QList<Placement> planned = placements(ctx, db, true);
    const qint64 rev = ServerState::nextRevision(db);
    QSet<QString> ordersMade;
    QJsonArray results;
    qint64 group = 0;
    for (const Placement& p : planned) {
        results.append(placementJson(p));
        if (p.alreadyPosted)
            continue;
        if (!group)
            group = openUndoGroup(db, ctx);
        const QString orderKey = p.vnal + u'/' + p.nalog;
        const bool orderOpened = p.newOrder && !ordersMade.contains(orderKey);
        if (p.newOrder && !ordersMade.contains(orderKey)) {
            // The order carries the latest date of its documents.
            QString latest = p.document.date;
            for (const Placement& q : planned)
                if (q.newOrder && q.vnal == p.vnal && q.nalog == p.nalog && q.document.date > latest)
                    latest = q.document.date;
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM r_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(?,?,?,?,?,?)"),
                       {QString::number(next), p.vnal, p.nalog, latest, QStringLiteral("RI-ZUZ"), rev});
            ordersMade.insert(orderKey);
        }
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, fiscal_sales_id) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)"),
                   {p.vrsta, p.sifoj, p.broj, p.vnal, p.nalog, p.sifpp, p.document.date, p.document.number, p.id});
        int rbr = 0;
        for (const QJsonValue& v : p.items) {
            const QJsonObject item = v.toObject();
            const QString sifra = *storedCode(db, QStringLiteral("s_roba"), item.value(QStringLiteral("SIFRA")).toString());
            const QList<QStringList> article = db.query(QStringLiteral("SELECT naziv, jm FROM s_roba WHERE sifra = ?"), {sifra});
            const QJsonObject extra{{"TIP_CEN", item.value(QStringLiteral("TIP_CEN"))},
                                    {"CENA2", item.value(QStringLiteral("CENA2"))},
                                    {"TIP_CEN2", item.value(QStringLiteral("TIP_CEN2"))},
                                    {"source_name", item.value(QStringLiteral("source_name"))},
                                    {"source_gross", item.value(QStringLiteral("source_gross"))}};
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr, extra) "
                                      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {p.vrsta, p.sifoj, p.broj, ++rbr, sifra, article.isEmpty() ? QString() : article[0][0],
                        article.isEmpty() ? QString() : article[0][1], *robDecimalText(item.value(QStringLiteral("KOLICINA")).toString()),
                        *robDecimalText(item.value(QStringLiteral("CENA")).toString()), QStringLiteral("0"),
                        robDecimal(item.value(QStringLiteral("POREZ")).toString()).toString(), QString(),
                        QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))});
        }
        db.execute(QStringLiteral("UPDATE fs_documents SET posted_vnal = ?, posted_nalog = ? WHERE id = ?"), {p.vnal, p.nalog, p.id});
        keepForUndo(db, group, p, orderOpened);
    }
    tx.commit();
    // A post that wrote nothing new (every document posted before) opens no group.
    return Reply::ok({{"results", results}, {"batch_id", group ? QJsonValue(group) : QJsonValue(QJsonValue::Null)}});
}

} // namespace

ZUV_SERVER_ROUTES(fiscal_sales_posting)
{
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/dependencies"), Access::Firm, dependencies);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/destinations"), Access::Firm, destinations);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/post"), Access::Firm, post, RouteOptions{Lane::Long, mebibytes(16)});
}
