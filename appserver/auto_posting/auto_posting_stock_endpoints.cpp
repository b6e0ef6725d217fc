// The goods side of automatic posting: an item of a received e-invoice or receipt tied to one of
// the firm's articles as a comparative link (roba_pp, owned by the document's partner), and the
// articles the goods proposal suggests, created from the document's own lines.
//
// The lines are always read from the stored document (the engine's reader and size guard), never
// from the request: a client names the document and the item, the server decides what is stored.
// Table of the family in the firm-year database: ap_stock_goods (which article each proposed item
// became), so that a repeated request creates nothing.

#include "appserver/auto_posting/auto_posting_check.h"
#include "platform/server_reason.h"
#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/erac/erac_register.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/goods/rob_tariff_rates.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/sqlite_db.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace zuv;
using namespace zuv::appserver;

namespace {

using Engine = AutoPostingLocalEngine;

constexpr int kLinkNameWidth = 40;
constexpr int kGoodsNameWidth = 60;
constexpr int kCodeWidth = 13;

// Linking and creating articles edit the goods code lists: the document's source letter and the
// goods application, on a writable firm.
QString checkedStockSource(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    const QString source = ctx.bodyString(QStringLiteral("source"));
    const QString letter = source == u"SEF" ? QStringLiteral("e") : source == u"FISK" ? QStringLiteral("x") : QString();
    if (letter.isEmpty())
        throw HttpError(400, QStringLiteral("Robni predlog postoji samo za primljene e-fakture i fiskalne račune."));
    if (!ctx.access.apl.contains(letter))
        throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
    return source;
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct StoredDocument
{
    ZuvRecord parsed;
    QString partnerCode; // as s_pp stores it
};

// The document as the engine reads it from the stored file, and its partner's code.
StoredDocument storedDocument(RequestContext& ctx, sql::Database& db, const QString& source)
{
    const QString id = ctx.bodyString(QStringLiteral("invoice_id")).trimmed();
    if (id.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat dokument."));
    QByteArray bytes;
    if (source == u"SEF") {
        if (db.tableExists(QStringLiteral("_zuv_erac_sef"))) {
            const QString xml = db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_sef WHERE box = 'I' AND id = ? "
                                                         "ORDER BY eserv = ? DESC LIMIT 1"),
                                          {id, ctx.bodyString(QStringLiteral("eserv"))});
            if (!xml.isEmpty())
                bytes = eracReducedDocument(xml.toUtf8(), QStringLiteral("IN"), id);
        }
    } else if (db.tableExists(QStringLiteral("fisk"))) {
        const QStringList row = db.query(QStringLiteral("SELECT file_type, file_content FROM fisk WHERE firm_id = ? AND pfr = ?"),
                                         {ctx.firmId, id})
                                    .value(0);
        if (!row.isEmpty() && row[0] != u"xml")
            throw HttpError(409, QStringLiteral("Račun nema sačuvan XML iz kog se priprema knjiženje."));
        if (!row.isEmpty())
            bytes = row[1].toUtf8();
    }
    if (bytes.isEmpty())
        throw HttpError(404, QStringLiteral("Nepoznat dokument."));
    StoredDocument document;
    try {
        document.parsed = Engine::parse(apMap({{"xml_base64", QString::fromLatin1(bytes.toBase64())}, {"source", source}}));
    } catch (const AppError& e) {
        throw HttpError(409, e.message());
    }
    const QString key = postingPartnerKey(apGet(document.parsed, u"partner"));
    const QString pib = key.section(u':', 0, 0);
    const QString chosen = ctx.bodyString(QStringLiteral("selected_partner_code")).trimmed();
    QStringList codes;
    for (const QStringList& row :
         db.query(QStringLiteral("SELECT sifra FROM s_pp WHERE TRIM(pib) = ? OR TRIM(pib) = ? ORDER BY sifra"), {pib, QStringLiteral("RS") + pib})) {
        if (chosen.isEmpty() || row[0].trimmed() == chosen)
            codes << row[0];
    }
    if (pib.isEmpty() || codes.isEmpty())
        throw HttpError(409, QStringLiteral("Partner ne postoji u šifarniku firme: ") + key);
    if (codes.size() > 1)
        throw HttpError(409, QStringLiteral("Više partnera ima PIB ") + pib + QStringLiteral(". Izaberite partnera."));
    document.partnerCode = codes.first();
    return document;
}

// The line with the 1-based item index of the document.
ZuvRecord lineAt(const StoredDocument& document, qint64 index)
{
    const ZuvList& lines = apItems(apGet(document.parsed, u"lines"));
    if (index < 1 || index > qint64(lines.size()) || !lines[size_t(index - 1)].isRecord())
        throw HttpError(400, QStringLiteral("Stavka ") + QString::number(index) + QStringLiteral(" ne postoji u dokumentu."));
    return lines[size_t(index - 1)].record();
}

qint64 indexOf(const QJsonValue& value)
{
    const double number = value.isString() ? value.toString().trimmed().toDouble() : value.toDouble(-1);
    if (!std::isfinite(number) || number < 1 || number != std::floor(number))
        throw HttpError(400, QStringLiteral("Neispravan redni broj stavke."));
    return qint64(number);
}

// Which roba_pp field ties the line to an article: the seller's code, else the barcode, else the
// name (receipts carry only names), with the value.
std::pair<QString, QString> linkKeyOf(const ZuvRecord& line)
{
    const QString seller = Engine::s(apGet(line, u"seller_code")).trimmed();
    if (!seller.isEmpty())
        return {QStringLiteral("sifra2"), seller};
    const QString barcode = Engine::s(apGet(line, u"barcode")).trimmed();
    if (!barcode.isEmpty())
        return {QStringLiteral("barkod"), barcode};
    const QString name = Engine::s(apGet(line, u"description")).trimmed().left(kLinkNameWidth);
    if (!name.isEmpty())
        return {QStringLiteral("naziv"), name};
    throw HttpError(409, QStringLiteral("Stavka nema šifru dobavljača, barkod ni naziv po kome bi se povezala."));
}

QString storedArticle(sql::Database& db, const QString& code)
{
    return db.scalar(QStringLiteral("SELECT sifra FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code.trimmed()});
}

// Adds or rewrites the partner's link of the line; answers the link as stored.
QJsonObject writeLink(sql::Database& db, const QString& partnerCode, const ZuvRecord& line, const QString& article,
                      const QString& pak, qint64 rev, const QString& existingAuto)
{
    const QString seller = Engine::s(apGet(line, u"seller_code")).trimmed();
    const QString barcode = Engine::s(apGet(line, u"barcode")).trimmed();
    const QString name = Engine::s(apGet(line, u"description")).trimmed().left(kLinkNameWidth);
    QString autoKey = existingAuto;
    if (autoKey.isEmpty()) {
        autoKey = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM roba_pp"));
        db.execute(QStringLiteral("INSERT INTO roba_pp(auto, sifpp, sifra, sifra2, barkod, naziv, pak, dt_last, _rev) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)"),
                   {autoKey.toLongLong(), partnerCode, article, seller, barcode, name, pak, nowStamp(), rev});
    } else {
        db.execute(QStringLiteral("UPDATE roba_pp SET sifra = ?, pak = ?, dt_last = ?, _rev = ? WHERE auto = ?"),
                   {article, pak, nowStamp(), rev, autoKey.toLongLong()});
    }
    return QJsonObject{{"auto", autoKey.toLongLong()}, {"sifpp", partnerCode}, {"sifra", article}, {"sifra2", seller},
                       {"barkod", barcode},           {"naziv", name},         {"pak", pak}};
}

// The partner's link of the line (by its key field), as {auto, sifra}; empty when there is none.
QStringList existingLink(sql::Database& db, const QString& partnerCode, const ZuvRecord& line)
{
    const auto [column, value] = linkKeyOf(line);
    // The column comes from the fixed list of linkKeyOf, never from the request.
    return db.query(QStringLiteral("SELECT auto, sifra FROM roba_pp WHERE sifpp = ? AND TRIM(%1) = ? ORDER BY auto LIMIT 1").arg(column),
                    {partnerCode, value})
        .value(0);
}

void ensureStockTables(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ap_stock_goods(source TEXT NOT NULL, invoice_id TEXT NOT NULL,"
                              " line_index INTEGER NOT NULL, sifra TEXT NOT NULL, PRIMARY KEY(source, invoice_id, line_index))"));
}

Reply stockLink(RequestContext& ctx)
{
    const QString source = checkedStockSource(ctx);
    sql::Database& db = ctx.firmDb();
    const qint64 index = indexOf(ctx.body().value(QStringLiteral("index")));
    const QString article = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite robu."));
    QString factor = ctx.bodyString(QStringLiteral("factor")).trimmed();
    if (factor.isEmpty())
        factor = QStringLiteral("1");
    bool numeric = false;
    const double pak = factor.toDouble(&numeric);
    if (!numeric || !std::isfinite(pak) || pak <= 0 || factor.size() > 10)
        throw HttpError(400, QStringLiteral("Faktor mora biti veći od nule."));
    const bool replace = ctx.bodyBool(QStringLiteral("replace"));

    sql::Transaction tx(db);
    const StoredDocument document = storedDocument(ctx, db, source);
    const ZuvRecord line = lineAt(document, index);
    const QString stored = storedArticle(db, article);
    if (stored.isEmpty())
        throw HttpError(409, QStringLiteral("Roba ") + article + QStringLiteral(" ne postoji u šifarniku firme."));
    const QStringList existing = existingLink(db, document.partnerCode, line);
    const bool other = !existing.isEmpty() && existing[1].trimmed() != stored.trimmed();
    if (other && !replace)
        throw HttpError(409, QStringLiteral("POSTOJECA_VEZA: Stavka je već povezana sa ZUV šifrom ") + existing[1].trimmed() + u'.',
                        kReasonLinkExists);
    const qint64 rev = ServerState::nextRevision(db);
    const QJsonObject link = writeLink(db, document.partnerCode, line, stored, factor, rev, existing.value(0));
    tx.commit();
    return Reply::ok({{"link", link}, {"replaced", other}});
}

// The code of a new article: the proposal's prefix code when the partner has a prefix and it is
// free, else the next free number.
QString newArticleCode(sql::Database& db, const QString& prefixCode)
{
    if (!prefixCode.trimmed().isEmpty() && prefixCode.size() <= kCodeWidth && storedArticle(db, prefixCode).isEmpty())
        return prefixCode;
    qint64 best = 0;
    for (const QStringList& row : db.query(QStringLiteral("SELECT sifra FROM s_roba"))) {
        bool ok = false;
        const qint64 n = row[0].trimmed().toLongLong(&ok);
        if (ok)
            best = std::max(best, n);
    }
    return QString::number(best + 1);
}

// The partner's prefix (KONTO_K) followed by the seller's code, when it fits the article code.
QString prefixCodeOf(sql::Database& db, const QString& partnerCode, const ZuvRecord& line)
{
    const QString prefix = db.scalar(QStringLiteral("SELECT konto_k FROM s_pp WHERE sifra = ?"), {partnerCode}).trimmed();
    const QString seller = Engine::s(apGet(line, u"seller_code")).trimmed();
    if (prefix.isEmpty() || seller.isEmpty())
        return {};
    const QString code = prefix + seller;
    return code.size() <= kCodeWidth ? code : QString();
}

Reply stockCreateGoods(RequestContext& ctx)
{
    const QString source = checkedStockSource(ctx);
    ctx.requireCodeListWrite(QStringLiteral("s_roba"), QStringLiteral("add"));
    sql::Database& db = ctx.firmDb();
    const QJsonArray indexes = ctx.bodyArray(QStringLiteral("indexes"));
    if (indexes.isEmpty())
        throw HttpError(400, QStringLiteral("Nema predloženih artikala za dodavanje."));
    ensureStockTables(db);
    const bool hasKontoK = db.columns(QStringLiteral("s_pp")).contains(QStringLiteral("konto_k"));

    sql::Transaction tx(db);
    const StoredDocument document = storedDocument(ctx, db, source);
    const QString invoiceId = ctx.bodyString(QStringLiteral("invoice_id")).trimmed();
    const qint64 rev = ServerState::nextRevision(db);
    // A new article takes the tariff whose rate on the document's day, in the warehouse of its goods
    // document, is the line's: with rates kept by dates that is not always the tariff listed at it.
    RobTariffRates tariffs(db);
    const QString warehouse = autoPostingGoodsWarehouse(db, source, document.parsed);
    const QDate date = QDate::fromString(Engine::s(apGet(document.parsed, u"date")), QStringLiteral("yyyy-MM-dd"));
    QJsonArray created;
    QJsonArray existing;
    for (const QJsonValue& value : indexes) {
        const qint64 index = indexOf(value);
        const ZuvRecord line = lineAt(document, index);
        // A repeat finds the article made the first time (or the one the item was linked to since).
        QString code = db.scalar(QStringLiteral("SELECT sifra FROM ap_stock_goods WHERE source = ? AND invoice_id = ? AND line_index = ?"),
                                 {source, invoiceId, index});
        if (code.isEmpty() || storedArticle(db, code).isEmpty()) {
            const QStringList linked = existingLink(db, document.partnerCode, line);
            if (!linked.isEmpty() && !storedArticle(db, linked[1]).isEmpty())
                code = linked[1];
            else
                code.clear();
        }
        if (!code.isEmpty()) {
            existing.append(QJsonObject{{"index", index}, {"sifra", code.trimmed()}});
            continue;
        }
        code = newArticleCode(db, hasKontoK ? prefixCodeOf(db, document.partnerCode, line) : QString());
        const ZuvNumber rate = Engine::n(apGet(line, u"rate"));
        const QString rateText = Engine::canonical(rate.round(2));
        const QString tariff = rate.isZero() ? QString() : tariffs.tariffOf(rate.round(2), warehouse, date);
        const QString name = Engine::s(apGet(line, u"description")).trimmed().left(kGoodsNameWidth);
        const qint64 autoKey = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM s_roba")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, fax, porez, barkod, matbr, dt_last, _rev) "
                                  "VALUES(?,?,?,?,?,?,?,?,?,?)"),
                   {autoKey, code, name.isEmpty() ? code : name, Engine::s(apGet(line, u"unit")).trimmed().left(3), tariff, rateText,
                    Engine::s(apGet(line, u"barcode")).trimmed().left(50), Engine::s(apGet(line, u"barcode")).trimmed().left(16),
                    nowStamp(), rev});
        // The link makes the next preparation find the article without a prefix or a choice.
        const QStringList linked = existingLink(db, document.partnerCode, line);
        writeLink(db, document.partnerCode, line, code, QStringLiteral("1"), rev, linked.value(0));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_stock_goods(source, invoice_id, line_index, sifra) VALUES(?,?,?,?)"),
                   {source, invoiceId, index, code});
        created.append(QJsonObject{{"index", index}, {"sifra", code}, {"naziv", name}});
    }
    tx.commit();
    return Reply::ok({{"created", created}, {"existing", existing}});
}

// The goods tables a proposal prepared on the workstation needs and the workstation's code lists
// do not hold: the warehouse document definitions (S_MAG_D), the firm's tax formulas (S_PO) and
// the tariffs with their validity dates and rate items (S_TBR), as the server keeps them for its
// own goods posting. The service taxes (S_SS) are no table here, so they are empty for both.
Reply stockTables(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = ctx.firmDb();
    const QJsonArray definitions = db.tableExists(QStringLiteral("rob_kont_def")) ? robPostingDefinitions(db) : QJsonArray();
    const QJsonArray formulas = db.tableExists(QStringLiteral("s_po")) ? robPostingTaxFormulas(db) : QJsonArray();
    return Reply::ok({{"tables", QJsonObject{{"S_MAG_D", definitions}, {"S_PO", formulas}, {"S_TBR", robPostingTariffs(db)},
                                              {"S_SS", QJsonArray()}}}});
}

// The warehouses and document kinds the setup and the schema editor may offer: without a
// warehouse the operator's warehouses (those his `privileg` place does not ban); with one, the
// document kinds its definitions name (`vrsta`, also as `sifra`), every kind for a warehouse without
// definitions and for "****", the warehouse the numbering program works out at posting time.
Reply stockOptions(RequestContext& ctx)
{
    requireAutoPostingSourceLetter(ctx);
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = ctx.firmDb();
    const QJsonValue asked = ctx.body().value(QStringLiteral("warehouse"));
    if (!asked.isUndefined() && !asked.isNull() && !asked.isString())
        throw HttpError(400, QStringLiteral("Magacin mora biti tekst."));
    const QString warehouse = asked.toString();
    QJsonArray warehouses;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, COALESCE(naziv, '') FROM s_mag ORDER BY sifra"))) {
        if (!warehouseBanned(ctx, db, r[0]))
            warehouses.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1].trimmed()}}); // the code as s_mag keeps it
    }
    QJsonObject reply{{"warehouses", warehouses}};
    if (!warehouse.trimmed().isEmpty()) {
        QList<QStringList> kinds;
        if (warehouse != u"****") {
            const std::optional<QString> sifoj = storedWarehouse(db, warehouse);
            if (!sifoj)
                throw HttpError(404, QStringLiteral("Magacin ") + warehouse.trimmed() + QStringLiteral(" ne postoji u šifarniku firme."));
            requireWarehouse(ctx, db, *sifoj);
            if (db.tableExists(QStringLiteral("s_mag_d")))
                kinds = db.query(QStringLiteral("SELECT TRIM(d.vrdok), COALESCE(NULLIF(TRIM(d.naziv), ''), k.naziv, '') FROM s_mag_d d "
                                                "LEFT JOIN rob_vrste_dok k ON k.vrsta = TRIM(d.vrdok) "
                                                "WHERE TRIM(d.sifmag) = TRIM(?) ORDER BY d.vrdok"),
                                 {*sifoj});
        }
        if (kinds.isEmpty() && db.tableExists(QStringLiteral("rob_vrste_dok")))
            kinds = db.query(QStringLiteral("SELECT vrsta, COALESCE(naziv, '') FROM rob_vrste_dok ORDER BY vrsta"));
        QJsonArray documentKinds;
        for (const QStringList& r : kinds)
            documentKinds.append(QJsonObject{{"vrsta", r[0].trimmed()}, {"sifra", r[0].trimmed()}, {"naziv", r[1].trimmed()}});
        reply.insert(QStringLiteral("document_kinds"), documentKinds);
    }
    return Reply::ok(reply);
}

} // namespace

ZUV_SERVER_ROUTES(auto_posting_stock)
{
    routes.post(QStringLiteral("/auto-posting/stock/options"), Access::Firm, stockOptions);
    routes.post(QStringLiteral("/auto-posting/stock/link"), Access::Firm, stockLink);
    routes.post(QStringLiteral("/auto-posting/stock/create-goods"), Access::Firm, stockCreateGoods);
    routes.post(QStringLiteral("/auto-posting/stock/tables"), Access::Firm, stockTables);
}
