// Goods-to-ledger posting: "priprema" hands the client everything a posting run over a range of
// open goods orders needs (documents, items, orders, posting definitions, programs, the code lists
// the client cannot supply itself) under a preparation id; "prihvati" writes the prepared ledger
// lines of that preparation in one transaction, puts the POPDV positions the run chose onto their
// documents and closes its orders. A preparation is accepted
// at most once: a repeated "prihvati" (a client that timed out and asks again) gets the first
// result back and writes nothing.

#include "appserver/http/code_list_tables.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods/rob_tariff_rates.h"
#include "appserver/goods_posting/rob_kontiranje_check.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/fin_amount.h"
#include "appserver/ledger/ledger.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Code lists a posting run reads; the client may supply any of them from its own copy, except the
// posting definitions, which the server keeps in its own table, and the tariffs, whose dates and
// rates no client copy holds.
const QStringList& postingCodeLists()
{
    static const QStringList lists = {"S_MAG", "S_KP",  "S_PP",  "S_SUB", "S_ROBA", "S_PO", "S_TBR",
                                      "S_SS",  "S_AMG", "S_RVG", "S_RN",  "S_S1",   "S_S2", "S_S3"};
    return lists;
}

QString json(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Order numbers compare as numbers when both are whole numbers, else as texts.
int compareOrders(const QString& a, const QString& b)
{
    bool na = false, nb = false;
    const qlonglong x = a.toLongLong(&na), y = b.toLongLong(&nb);
    if (na && nb)
        return x < y ? -1 : (x > y ? 1 : 0);
    return a.compare(b);
}

// The code list a posting reads under the name, as the server hands it out.
QJsonArray postingCodeList(sql::Database& db, const QString& list)
{
    if (list == u"S_PO")
        return zuv::appserver::robPostingTaxFormulas(db);
    if (list == u"S_TBR")
        return zuv::appserver::robPostingTariffs(db);
    return robPostingCodeList(db, list);
}

} // namespace

// The firm's tax formulas as the calculation reads them: dated rows, numbered lines.
QJsonArray zuv::appserver::robPostingTaxFormulas(sql::Database& db)
{
    QJsonArray rows;
    for (const QJsonValue& v : robTaxFormulaRows(db)) {
        const QJsonObject r = v.toObject();
        rows.append(QJsonObject{{"TIP", r["tip"]},     {"STATUS", r["status"]}, {"DATUM", robPostingDate(r["datum"].toString())},
                                {"RBR", r["rbr"]},     {"NAZIV", r["naziv"]},   {"ADRESA", r["adresa"]},
                                {"POSTA", r["posta"]}});
    }
    return rows;
}

// The warehouse definitions as the calculation reads them (the code list S_MAG_D of the posting).
QJsonArray zuv::appserver::robPostingDefinitions(sql::Database& db)
{
    QJsonArray definitions;
    for (const QStringList& r : db.query(QStringLiteral("SELECT tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, "
                                                        "datum, datum2 FROM rob_kont_def ORDER BY id"))) {
        definitions.append(QJsonObject{{"TIP", r[0]},  {"SIFRA", r[1]},   {"RBR", r[2].toInt()}, {"NAZIV", r[3]},
                                       {"ADRESA", r[4]}, {"FAX", r[5]},   {"TEL", r[6]},         {"POSTA", r[7]},
                                       {"POREZ", r[8].toInt()}, {"KONTO_K", r[9]}, {"DATUM", robPostingDate(r[10])},
                                       {"DATUM2", robPostingDate(r[11])}});
    }
    return definitions;
}

namespace {

// The goods orders of the range that are still open, in order.
QStringList openOrders(sql::Database& db, const QString& vnal, const QString& from, const QString& to)
{
    QStringList orders;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(n.brnal) FROM r_nalog n LEFT JOIN rob_nalog_stat s "
                                                        "ON s.vnal = TRIM(n.vnal) AND s.nalog = TRIM(n.brnal) "
                                                        "WHERE TRIM(n.vnal) = ? AND TRIM(COALESCE(s.status, '')) = ''"),
                                         {vnal})) {
        if (compareOrders(r[0], from) >= 0 && compareOrders(r[0], to) <= 0)
            orders << r[0];
    }
    std::sort(orders.begin(), orders.end(), [](const QString& a, const QString& b) { return compareOrders(a, b) < 0; });
    return orders;
}

QString placeholders(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(u',');
}

QVariantList variants(const QString& first, const QStringList& rest)
{
    QVariantList list{first};
    for (const QString& s : rest)
        list << s;
    return list;
}

// The documents and items of the orders as a preparation hands them out, and a digest of them by
// which the acceptance sees whether the goods data changed since.
struct PreparedGoods
{
    QJsonArray documents;
    QJsonArray items;
    QString digest;
};

PreparedGoods preparedGoods(sql::Database& db, const QString& vnal, const QStringList& orders)
{
    PreparedGoods g;
    const QVariantList orderArgs = variants(vnal, orders);
    for (const QStringList& r : db.query(QStringLiteral("SELECT vnal, nalog, vrsta, sifoj, broj, sifpp, datum, brdok, status, "
                                                        "popdv_stav FROM rob_dokumenti WHERE vnal = ? AND nalog IN (%1) ORDER BY vrsta, sifoj, broj")
                                             .arg(placeholders(orders.size())),
                                         orderArgs)) {
        g.documents.append(QJsonObject{{"VNAL", r[0]}, {"NALOG", r[1]},  {"VRSTA", r[2]},  {"SIFOJ", r[3]},
                                     {"BROJ", r[4]}, {"SIFPP", r[5]},  {"DATUM", robPostingDate(r[6])}, {"BRDOK", r[7]},
                                     {"STATUS", r[8]}, {"POPDV_STAV", r[9]}, {"ADDGLK_YN", ""}});
    }
    for (const QStringList& r :
         db.query(QStringLiteral("SELECT s.vrsta, s.sifoj, s.broj, s.rbr, s.sifra, s.naziv, s.jm, s.kolicina, s.cena, s.rabat, "
                                 "s.porez, s.tbr, s.extra FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND "
                                 "d.sifoj = s.sifoj AND d.broj = s.broj WHERE d.vnal = ? AND d.nalog IN (%1) "
                                 "ORDER BY s.vrsta, s.sifoj, s.broj, s.rbr")
                      .arg(placeholders(orders.size())),
                  orderArgs)) {
        QJsonObject item{{"VRSTA", r[0]},          {"SIFOJ", r[1]},          {"BROJ", r[2]},
                         {"RBR", r[3].toInt()},    {"SIFRA", r[4]},          {"NAZIV", r[5]},
                         {"JM", r[6]},             {"KOLICINA", robPostingNumber(r[7])}, {"CENA", robPostingNumber(r[8])},
                         {"RABAT", robPostingNumber(r[9])},  {"TIP_RAB", "%"},         {"POREZ", robPostingNumber(r[10])},
                         {"TBR", r[11]}};
        const QJsonObject extra = QJsonDocument::fromJson(r[12].toUtf8()).object();
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (!item.contains(it.key().toUpper()))
                item.insert(it.key().toUpper(), it.value());
        }
        g.items.append(item);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QJsonDocument(g.documents).toJson(QJsonDocument::Compact));
    hash.addData(QJsonDocument(g.items).toJson(QJsonDocument::Compact));
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(brnal), datum, opis FROM r_nalog WHERE TRIM(vnal) = ? AND "
                                                        "TRIM(brnal) IN (%1) ORDER BY TRIM(brnal)")
                                             .arg(placeholders(orders.size())),
                                         orderArgs))
        hash.addData(r.join(u'\x1f').toUtf8() + '\x1e');
    // What the run is made of besides the goods data: the posting definitions, tax formulas,
    // programs, global settings, the order kind's ledger kind and every code list a posting reads.
    // A definition or a code changed before the acceptance would book lines no run made so now.
    hash.addData(QJsonDocument(robPostingDefinitions(db)).toJson(QJsonDocument::Compact));
    hash.addData(QJsonDocument(robPostingTaxFormulas(db)).toJson(QJsonDocument::Compact));
    for (const QStringList& r : db.query(QStringLiteral("SELECT name, source FROM rob_kont_sources ORDER BY name")))
        hash.addData(r.join(u'\x1f').toUtf8() + '\x1e');
    hash.addData(db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal}).toUtf8() + '\x1e');
    for (const QString& list : QStringList{QStringLiteral("FGLOBAL")} + postingCodeLists()) {
        if (list == u"S_PO")
            continue; // the tax formulas above
        hash.addData(list.toUtf8() + '\x1d');
        hash.addData(QJsonDocument(postingCodeList(db, list)).toJson(QJsonDocument::Compact));
    }
    g.digest = QString::fromLatin1(hash.result().toHex());
    return g;
}

// The tables of a posting run over the orders, as a preparation hands them out: the code lists
// the client offered to supply itself are left out and named in `local`.
QJsonObject postingTables(const RequestContext& ctx, sql::Database& db, const QString& vnal, const QStringList& orders,
                          const PreparedGoods& goods, const QJsonArray& offered, const QJsonArray& macros, QJsonArray& local)
{
    QJsonObject tables;
    const QVariantList orderArgs = variants(vnal, orders);
    const QJsonArray& documents = goods.documents;
    const QJsonArray& items = goods.items;
    tables.insert("UNOS", documents);
    tables.insert("UNOS_S", items);
    QJsonArray orderRows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(brnal), datum, opis FROM r_nalog "
                                                        "WHERE TRIM(vnal) = ? AND TRIM(brnal) IN (%1)")
                                             .arg(placeholders(orders.size())),
                                         orderArgs))
        orderRows.append(QJsonObject{{"VNAL", r[0]}, {"NALOG", r[1]}, {"DATUM", robPostingDate(r[2])}, {"OPIS", r[3]}, {"STATUS", ""}});
    tables.insert("R_NALOG", orderRows);
    tables.insert("R_VNAL",
                  QJsonArray{QJsonObject{
                      {"VNAL", vnal},
                      {"VNAL_GLK", db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal})}}});
    QJsonArray names;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok")))
        names.append(QJsonObject{{"VRSTA", r[0]}, {"NAZIV", r[1]}});
    tables.insert("DOCUMENT_NAMES", names);
    tables.insert("GLK_TEXT_LIMITS", QJsonArray{QJsonObject{{"FIELD", "VK"}, {"LENGTH", 60}},
                                                QJsonObject{{"FIELD", "BRDOK"}, {"LENGTH", 30}},
                                                QJsonObject{{"FIELD", "SUBANAL"}, {"LENGTH", 8}}});
    tables.insert("SETTINGS", QJsonArray{QJsonObject{{"POS_GOD", ctx.posGod}}});
    tables.insert("FGLOBAL", robPostingCodeList(db, QStringLiteral("fglobal")));

    tables.insert("S_MAG_D", robPostingDefinitions(db));

    // Programs and macros: the firm's stored texts, and the ones the definitions name, looked up
    // by name only (a name is a key of the table, never a path).
    QJsonArray sources;
    QSet<QString> sent;
    for (const QStringList& r : db.query(QStringLiteral("SELECT name, source FROM rob_kont_sources ORDER BY name"))) {
        sources.append(QJsonObject{{"NAME", r[0]}, {"SOURCE", r[1]}});
        sent.insert(r[0].toUpper());
    }
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_ .-]+\\.(CMD|MAC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QJsonValue& m : macros) {
        const QString name = m.toString().trimmed();
        if (!plainName.match(name).hasMatch() || name.contains(QStringLiteral("..")))
            throw HttpError(400, QStringLiteral("Neispravan naziv makroa: ") + name);
        for (const QString& folder : {QStringLiteral("SYS/"), QStringLiteral("APL/")}) {
            const QString key = folder + name.toUpper();
            if (sent.contains(key))
                continue;
            const QString text = db.scalar(QStringLiteral("SELECT source FROM rob_kont_sources WHERE UPPER(name) = ?"), {key});
            if (!text.isNull()) {
                sources.append(QJsonObject{{"NAME", key}, {"SOURCE", text}});
                sent.insert(key);
            }
        }
    }
    tables.insert("SOURCES", sources);

    for (const QString& list : postingCodeLists()) {
        if (offered.contains(QJsonValue(list)) && list != u"S_TBR")
            local.append(list);
        else
            tables.insert(list, postingCodeList(db, list));
    }
    return tables;
}

// POST /rob/kontiranje/priprema {vnal, nalog_od, nalog_do, local_tables, macro_dependencies}
QString caller(const RequestContext& ctx);

Reply prepare(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    QElapsedTimer timer;
    timer.start();
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    requireKind(ctx, vnal);
    const QString from = ctx.bodyString(QStringLiteral("nalog_od")).trimmed();
    const QString to = ctx.bodyString(QStringLiteral("nalog_do")).trimmed();
    if (from.isEmpty() || to.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje opseg naloga."));
    const QJsonArray offered = ctx.bodyArray(QStringLiteral("local_tables"));
    const QJsonArray macros = ctx.bodyArray(QStringLiteral("macro_dependencies"));

    sql::Database& db = goodsDb(ctx);
    ensureRobPostingTables(db);
    sql::Transaction tx(db);
    const QStringList orders = openOrders(db, vnal, from, to);
    if (orders.isEmpty())
        throw HttpError(409, QStringLiteral("U opsegu %1–%2 nema neproknjiženih naloga vrste %3.").arg(from, to, vnal));

    const PreparedGoods goods = preparedGoods(db, vnal, orders);
    QJsonArray local;
    const QJsonObject tables = postingTables(ctx, db, vnal, orders, goods, offered, macros, local);

    const QString id = randomToken(16);
    db.execute(QStringLiteral("INSERT INTO rob_kont_priprema(id, user_id, vnal, orders, created, digest, local_tables) "
                              "VALUES(?,?,?,?,?,?,?)"),
               {id, caller(ctx), vnal, json(QJsonArray::fromStringList(orders)), robStamp(), goods.digest, json(local)});
    tx.commit();
    return Reply::ok({{"tables", tables},
                      {"local_tables", local},
                      {"preparation", id},
                      {"timings", QJsonObject{{"ms", qint64(timer.elapsed())}}}});
}

// The user and operator a preparation belongs to.
QString caller(const RequestContext& ctx)
{
    return ctx.userId + u'/' + ctx.operId;
}

struct Preparation
{
    QString vnal;
    QStringList orders;
    QString accepted;
    QString digest;
    QJsonArray local; // the code lists the client supplied itself
};

Preparation preparationOf(RequestContext& ctx, sql::Database& db, const QString& id)
{
    const auto rows = db.query(QStringLiteral("SELECT user_id, vnal, orders, accepted, digest, local_tables FROM rob_kont_priprema "
                                              "WHERE id = ?"),
                               {id});
    if (id.isEmpty() || rows.isEmpty())
        throw HttpError(404, QStringLiteral("Priprema kontiranja nije pronađena. Ponovite pripremu."));
    if (rows[0][0] != caller(ctx))
        throw HttpError(403, QStringLiteral("Pripremu kontiranja je napravio drugi korisnik."));
    requireKind(ctx, rows[0][1]);
    Preparation p;
    p.vnal = rows[0][1];
    for (const QJsonValue& o : QJsonDocument::fromJson(rows[0][2].toUtf8()).array())
        p.orders << o.toString();
    p.accepted = rows[0][3];
    p.digest = rows[0][4];
    p.local = QJsonDocument::fromJson(rows[0][5].toUtf8()).array();
    return p;
}

// An amount of a posting line as the ledger keeps it (four places): a JSON number by its shortest
// text, never rounded here, so that an amount the ledger would not take as sent is refused by its
// field instead of being changed into another one.
QString decimalText(const QJsonValue& value, const char* field)
{
    return finTypedAmount(value, QString::fromLatin1(field), kFinAmountPlaces);
}

// One line of a posting as the ledger takes it; "Neispravan iznos ..." for an amount that is not
// a decimal. The ledger kind is the goods kind's own (glk) when it has one.
LedgerLine ledgerLineOf(const QJsonObject& l, const QString& glk)
{
    LedgerLine line;
    line.vnal = glk.isEmpty() ? l.value("VNAL").toString() : glk;
    line.nalog = l.value("NALOG").toString().trimmed();
    line.rbr = qint64(l.value("RBR").toInteger());
    line.konto = l.value("KONTO").toString();
    line.sifoj = l.value("SIFOJ").toString();
    line.subanal = l.value("SUBANAL").toString();
    line.brdok = l.value("BRDOK").toString();
    line.vk = l.value("VK").toString();
    line.datum = l.value("DATUM").toString();
    line.datval = l.value("DATVAL").toString();
    line.datprij = l.value("DATPRIJ").toString();
    line.vdRob = l.value("VD_ROB").toString();
    line.dug = decimalText(l.value("DUG"), "DUG");
    line.pot = decimalText(l.value("POT"), "POT");
    line.vdug = decimalText(l.value("VDUG"), "VDUG");
    line.vpot = decimalText(l.value("VPOT"), "VPOT");
    line.popdvStav = l.value("POPDV_STAV").toString();
    line.izvor = line.vdRob.trimmed().isEmpty() ? QString() : QStringLiteral("R:") + line.vdRob;
    return line;
}

// The POPDV positions a run chose for its documents: only documents of the preparation's orders,
// each named by its whole key, all checked before anything is written.
struct DocumentUpdate
{
    QString vrsta, sifoj, broj, popdv;
};

std::vector<DocumentUpdate> documentChanges(sql::Database& db, const Preparation& p, const QJsonArray& updates)
{
    std::vector<DocumentUpdate> changes;
    for (const QJsonValue& v : updates) {
        const QJsonObject u = v.toObject();
        const DocumentUpdate c{u.value("VRSTA").toString(), u.value("SIFOJ").toString(), u.value("BROJ").toString(),
                               u.value("POPDV_STAV").toString().trimmed()};
        if (!v.isObject() || c.vrsta.trimmed().isEmpty() || c.broj.trimmed().isEmpty() || !u.value("POPDV_STAV").isString())
            throw HttpError(400, QStringLiteral("Neispravna izmena dokumenta u kontiranju."));
        if (c.popdv.size() > 10)
            throw HttpError(400, QStringLiteral("Neispravna POPDV pozicija: ") + c.popdv);
        const auto doc = db.query(QStringLiteral("SELECT vnal, nalog FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                  {c.vrsta, c.sifoj, c.broj});
        if (doc.isEmpty() || doc[0][0].trimmed() != p.vnal.trimmed() || !p.orders.contains(doc[0][1].trimmed()))
            throw HttpError(400, QStringLiteral("Dokument %1-%2/%3 ne pripada pripremi.").arg(c.vrsta.trimmed(), c.sifoj.trimmed(),
                                                                                              c.broj.trimmed()));
        changes.push_back(c);
    }
    return changes;
}

// POST /rob/kontiranje/prihvati {preparation, official, lines, document_updates}
Reply accept(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    // Counted before the body is parsed: tens of megabytes of lines take ten times as much as objects.
    requireLedgerLineCount(ctx.bodyArrayLength(QStringLiteral("lines")));
    const QString id = ctx.bodyString(QStringLiteral("preparation"));
    const bool official = ctx.bodyBool(QStringLiteral("official"), false);
    const QJsonArray lines = ctx.bodyArray(QStringLiteral("lines"));
    const QJsonArray updates = ctx.bodyArray(QStringLiteral("document_updates"));

    sql::Database& db = goodsDb(ctx);
    ensureRobPostingTables(db);
    sql::Transaction tx(db);
    const Preparation p = preparationOf(ctx, db, id);
    if (!p.accepted.isNull()) {
        QJsonObject first = QJsonDocument::fromJson(p.accepted.toUtf8()).object();
        first.insert("repeated", true);
        return Reply::ok(first);
    }
    if (lines.isEmpty())
        throw HttpError(400, QStringLiteral("Kontiranje nema stavova."));
    requireLedgerLineCount(lines.size());
    for (const QString& order : p.orders) {
        const QString status =
            db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {p.vnal, order}).trimmed();
        if (!status.isEmpty())
            throw HttpError(409, QStringLiteral("Nalog %1/%2 je u međuvremenu proknjižen.").arg(p.vnal, order));
    }
    // The lines were made from the goods data as the preparation handed it out; a document,
    // item or order changed since would be booked as it no longer is.
    const PreparedGoods goods = preparedGoods(db, p.vnal, p.orders);
    if (!p.digest.isEmpty() && goods.digest != p.digest)
        throw HttpError(409, QStringLiteral("Robni podaci su promenjeni posle pripreme kontiranja. Ponovite pripremu."));
    const QString glk = db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {p.vnal}).trimmed();

    // Every line belongs to an order of the preparation, and every order has lines.
    QSet<QString> withLines;
    for (const QJsonValue& v : lines) {
        const QJsonObject l = v.toObject();
        const QString nalog = l.value("NALOG").toString().trimmed();
        if (!p.orders.contains(nalog))
            throw HttpError(400, QStringLiteral("Stav naloga %1 ne pripada pripremi.").arg(nalog));
        if (l.value("KONTO").toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Stav naloga %1 nema konto.").arg(nalog));
        ledgerLineOf(l, glk); // an amount that is no decimal is refused by name
        withLines.insert(nalog);
    }
    for (const QString& order : p.orders) {
        if (!withLines.contains(order))
            throw HttpError(409, QStringLiteral("Nalog %1 nema pripremljenih finansijskih stavova.").arg(order));
    }
    documentChanges(db, p, updates);

    // The server makes the same run over the same tables and books its own lines and POPDV
    // positions: the workstation's must be the same, line for line. The code lists the client
    // supplied itself are read as its own copy gives them to its run. The ledger itself refuses
    // an account outside the chart and an order out of balance.
    QJsonArray local;
    QJsonObject tables = postingTables(ctx, db, p.vnal, p.orders, goods, p.local, {}, local);
    for (const QJsonValue& list : local) {
        const TableDef* def = ctx.server.schema().find(list.toString().toLower());
        tables.insert(list.toString(), def ? robCachedCodeList(db, *def) : robPostingCodeList(db, list.toString()));
    }
    const RobServerPosting own = robServerPosting(tables, official);
    requireSamePostingLines(lines, own.lines);
    requireSameDocumentUpdates(updates, own.updates);
    LedgerPosting posting{id, official ? QStringLiteral("*") : QString(), {}};
    posting.lines.reserve(size_t(own.lines.size()));
    for (const QJsonValue& v : own.lines)
        posting.lines.push_back(ledgerLineOf(v.toObject(), glk));
    const std::vector<DocumentUpdate> changes = documentChanges(db, p, own.updates);

    writeLedgerPosting(db, posting);
    for (const DocumentUpdate& c : changes)
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET popdv_stav = ?, revision = revision + 1 "
                                  "WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                   {c.popdv, c.vrsta, c.sifoj, c.broj});
    for (const QString& order : p.orders)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_nalog_stat(vnal, nalog, status, priprema) VALUES(?, ?, '*', ?)"),
                   {p.vnal, order, id});

    QJsonArray orders;
    for (const QString& order : p.orders)
        orders.append(QJsonObject{{"vnal", glk}, {"nalog", order}, {"rob_vnal", p.vnal}});
    const QJsonObject result{{"preparation", id},
                             {"lines", qint64(posting.lines.size())},
                             {"orders", orders},
                             {"official", official},
                             {"document_updates", qint64(changes.size())},
                             {"posted_at", robStamp()}};
    db.execute(QStringLiteral("UPDATE rob_kont_priprema SET accepted = ? WHERE id = ?"), {json(result), id});
    tx.commit();
    return Reply::ok(result);
}

// GET /rob/kontiranje/stanje?preparation=ID: whether a preparation was written (a client whose
// "prihvati" timed out asks before doing anything else), with the lines written for it.
Reply state(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureRobPostingTables(db);
    const Preparation p = preparationOf(ctx, db, ctx.query(QStringLiteral("preparation")));
    QJsonArray lines;
    ZuvNumber dug, pot;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vnal, nalog, rbr, konto, subanal, dug, pot, status FROM fin_glk "
                                                        "WHERE priprema = ? ORDER BY id"),
                                         {ctx.query(QStringLiteral("preparation"))})) {
        lines.append(QJsonObject{{"vnal", r[0]}, {"nalog", r[1]}, {"rbr", r[2].toInt()}, {"konto", r[3]},
                                 {"subanal", r[4]}, {"dug", r[5]}, {"pot", r[6]}, {"status", r[7]}});
        dug = dug + robDecimal(r[5]);
        pot = pot + robDecimal(r[6]);
    }
    QJsonObject reply{{"accepted", !p.accepted.isNull()}, {"lines", lines}, {"dug", dug.fixed(2)}, {"pot", pot.fixed(2)}};
    if (!p.accepted.isNull())
        reply.insert("result", QJsonDocument::fromJson(p.accepted.toUtf8()).object());
    return Reply::ok(reply);
}

} // namespace

ZUV_SERVER_ROUTES(rob_kontiranje)
{
    routes.post(QStringLiteral("/rob/kontiranje/priprema"), Access::Firm, prepare, {Lane::Long});
    routes.post(QStringLiteral("/rob/kontiranje/prihvati"), Access::Firm, accept, {Lane::Long, mebibytes(64)}); // up to 50,000 ledger lines
    routes.get(QStringLiteral("/rob/kontiranje/stanje"), Access::Firm, state);
}
