// The link rules of goods documents to e-invoices, e-dispatch notes and fiscal receipts, and a goods
// document handed to the point of sale as a receipt under its fiscal rule (and that hand-over cancelled).

#include "appserver/goods/rob_operations_support.h"
#include "appserver/pos/pos_schema.h"

#include <QUuid>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// ---- the link rules of goods documents to e-invoices, e-dispatch notes and fiscal receipts ----

const char* const kEracTypes[][2] = {{"380", "Faktura"}, {"381", "Knjižno odobrenje"}, {"383", "Knjižno zaduženje"}, {"386", "Avansna faktura"}};
// A fiscal receipt type is its kind and, after ":", 0 for a sale and 1 for a refund.
const char* const kFiscalTypes[][2] = {{"P:0", "Promet — prodaja"}, {"P:1", "Promet — refundacija"}, {"A:0", "Avans — prodaja"},
                                       {"A:1", "Avans — refundacija"}};

// Each rule has the same six keys that saveLinks writes, so presets and stored rules are read by
// the same code. An empty erac or fiscal means that the rule sets no link of that sort, and
// fiscalRule passes over rules whose fiscal is empty.
QJsonObject linkRule(const char* vrsta, const char* sign, bool onlyM, const char* erac, bool zeva, const char* fiscal)
{
    return {{"vrsta", vrsta}, {"sign", sign}, {"only_m", onlyM}, {"erac", erac}, {"zeva", zeva}, {"fiscal", fiscal}};
}

// The two proposed rule sets: the usual one, and the same with refunds and credit notes.
QJsonObject linkPresets()
{
    const QJsonArray usual{linkRule("FAK", "+", false, "380", true, ""), linkRule("OTP", "+", false, "", true, ""),
                           linkRule("MP", "+", true, "", false, "P:0")};
    // The copy is a value of its own: the two appends leave the usual set at three rules, while
    // the second set ends with five.
    QJsonArray withReturns = usual;
    withReturns.append(linkRule("FAK", "-", false, "381", false, ""));
    withReturns.append(linkRule("MP", "-", true, "", false, "P:1"));
    return {{"1", usual}, {"2", withReturns}};
}

void ensureLinkTable(sql::Database& db)
{
    // The check on id allows one row per database, so the whole rule list is replaced at once and
    // has one revision. Each function that reads or writes the table calls this first, and IF NOT
    // EXISTS makes the repeated call harmless.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_document_links(id INTEGER PRIMARY KEY CHECK(id = 1), rules TEXT NOT NULL, "
                              "revision INTEGER NOT NULL)"));
}

// Gives the dialog the rules in force together with what they may be built from: document kinds,
// presets and both code lists. Reading stores no rules; a database without a saved row is answered
// with the first preset.
Reply readLinks(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureLinkTable(db);
    const auto stored = db.query(QStringLiteral("SELECT rules, revision FROM rob_document_links WHERE id = 1"));
    QJsonArray catalog;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
        catalog.append(QJsonObject{{"vrsta", r[0]}, {"naziv", r[1]}});
    QJsonObject erac, fiscal;
    // The codes are plain ASCII, but the names contain letters such as ž and must be decoded as
    // UTF-8.
    for (const auto& t : kEracTypes)
        erac.insert(QString::fromLatin1(t[0]), QString::fromUtf8(t[1]));
    for (const auto& t : kFiscalTypes)
        fiscal.insert(QString::fromLatin1(t[0]), QString::fromUtf8(t[1]));
    const QJsonObject presets = linkPresets();
    // Revision "0" stands for no saved row, and saveLinks accepts it for that same state. A saved
    // empty list is still a row, so it comes back empty and not as the preset.
    return Reply::ok({{"rules", stored.isEmpty() ? presets.value(QStringLiteral("1")).toArray()
                                                 : QJsonDocument::fromJson(stored[0][0].toUtf8()).array()},
                      {"catalog", catalog},
                      {"presets", presets},
                      {"erac", erac},
                      {"fiscal", fiscal},
                      {"revision", stored.isEmpty() ? QStringLiteral("0") : stored[0][1]}});
}

// A save replaces the firm year's rules over the revision it read; only the supervisor sets them.
Reply saveLinks(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Samo supervizor menja veze dokumenata."));
    sql::Database& db = goodsDb(ctx);
    ensureLinkTable(db);
    // The revision is read inside the transaction that later replaces the row, so the comparison
    // and the write belong together. The commit is reached only after every rule has passed.
    sql::Transaction tx(db);
    const QString current = db.scalar(QStringLiteral("SELECT revision FROM rob_document_links WHERE id = 1"));
    // Going through a variant lets the client send the revision as a string or a number: "3" and 3
    // both become "3".
    const QString seen = ctx.body().value(QStringLiteral("revision")).toVariant().toString().trimmed();
    // Two operators may both read revision 4. The first save makes it 5, and the second, still
    // sending 4, gets the 409 instead of overwriting the first. A missing revision becomes an
    // empty string and is refused too.
    if (seen != (current.isEmpty() ? QStringLiteral("0") : current))
        throw HttpError(409, QStringLiteral("Pravila je u međuvremenu promenio drugi operater. Zatvorite dijalog i otvorite ga ponovo."));
    const QJsonValue rulesValue = ctx.body().value(QStringLiteral("rules"));
    if (!rulesValue.isArray())
        throw HttpError(400, QStringLiteral("Nedostaje lista pravila."));
    // The permitted codes are collected once before the loop, so checking a rule needs no further
    // query.
    QSet<QString> kinds, eracCodes, fiscalCodes;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta FROM rob_vrste_dok")))
        kinds.insert(r[0]);
    for (const auto& t : kEracTypes)
        eracCodes.insert(QString::fromLatin1(t[0]));
    for (const auto& t : kFiscalTypes)
        fiscalCodes.insert(QString::fromLatin1(t[0]));
    // The list is rebuilt from the known keys, so other fields sent by the client are not stored.
    // An empty list passes and is saved as such; fiscalRule then finds nothing and does not fall
    // back to the preset.
    QJsonArray rules;
    int n = 0;
    for (const QJsonValue& v : rulesValue.toArray()) {
        // Counting starts at 1 for the operator's sake: an error in the third entry begins with
        // "Pravilo 3: ".
        ++n;
        // An entry that is not an object turns into an empty one, which the sign check refuses at
        // the latest.
        const QJsonObject r = v.toObject();
        const QString where = QStringLiteral("Pravilo ") + QString::number(n) + QStringLiteral(": ");
        const QString vrsta = r.value(QStringLiteral("vrsta")).toString().trimmed();
        const QString sign = r.value(QStringLiteral("sign")).toString();
        const QString erac = r.value(QStringLiteral("erac")).toString().trimmed();
        const QString fiscal = r.value(QStringLiteral("fiscal")).toString().trimmed();
        if (!kinds.contains(vrsta))
            throw HttpError(400, where + QStringLiteral("nepoznat dokument ") + vrsta + u'.');
        if (sign != u"+" && sign != u"-")
            throw HttpError(400, where + QStringLiteral("znak mora biti + ili -."));
        if (!erac.isEmpty() && !eracCodes.contains(erac))
            throw HttpError(400, where + QStringLiteral("nepoznat tip eRačuna ") + erac + u'.');
        if (!fiscal.isEmpty() && !fiscalCodes.contains(fiscal))
            throw HttpError(400, where + QStringLiteral("nepoznat tip fiskalnog računa ") + fiscal + u'.');
        // A flag that is missing or not a boolean is stored as false.
        rules.append(QJsonObject{{"vrsta", vrsta}, {"sign", sign}, {"only_m", r.value(QStringLiteral("only_m")).toBool()},
                                 {"erac", erac}, {"zeva", r.value(QStringLiteral("zeva")).toBool()}, {"fiscal", fiscal}});
    }
    // The first save gives 0 + 1 = 1, so a saved row never carries the "0" that means nothing was
    // saved.
    const qint64 revision = (current.isEmpty() ? 0 : current.toLongLong()) + 1;
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_document_links(id, rules, revision) VALUES(1, ?, ?)"),
               {QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)), revision});
    tx.commit();
    return Reply::ok({{"revision", QString::number(revision)}, {"count", int(rules.size())}});
}

// ---- a goods document handed to the point of sale as a receipt ----

QStringList ownCashes(sql::Database& db, const QString& operId)
{
    // An operator without assigned registers gets an empty list: the options then offer no
    // register, and preparing is refused.
    QStringList cashes;
    for (const QStringList& row : db.query(QStringLiteral("SELECT cash_auto FROM pos_oper_cash WHERE oper_id = ?"), {operId}))
        cashes.append(row[0]);
    return cashes;
}

// The registers the operator may use, like the point of sale's own receipts.
sql::Database& posGoodsDb(RequestContext& ctx, bool writes)
{
    // Preparing and cancelling need write permission for K, while the options need only the K
    // right itself.
    if (writes)
        ctx.requireWritable(QStringLiteral("K"));
    else if (!ctx.access.apl.contains(u'K'))
        throw HttpError(403, QStringLiteral("Nemate pravo na kasu."));
    sql::Database& db = goodsDb(ctx);
    ensurePosTables(db);
    // The primary key lets a document have one linked receipt at a time. The revision column keeps
    // the document's revision at preparation, which fromRobOptions compares with the present one.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_pos_links(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, "
                              "pos_id TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(vrsta, sifoj, broj))"));
    return db;
}

Doc bodyDocument(RequestContext& ctx, sql::Database& db)
{
    // The request uses lower-case names, while findDocument is given the key under upper-case
    // ones.
    return findDocument(ctx, db, QJsonObject{{"VRSTA", ctx.bodyString(QStringLiteral("vrsta"))},
                                             {"SIFOJ", ctx.bodyString(QStringLiteral("sifoj"))},
                                             {"BROJ", ctx.bodyString(QStringLiteral("broj"))}});
}

// The link rule of the document's kind, from the stored rules or the usual proposal.
QJsonObject fiscalRule(sql::Database& db, const QString& vrsta)
{
    ensureLinkTable(db);
    const QString stored = db.scalar(QStringLiteral("SELECT rules FROM rob_document_links WHERE id = 1"));
    // The preset applies only when the query gives a null string, so a saved list is used even
    // when it is "[]".
    const QJsonArray rules = stored.isNull() ? linkPresets().value(QStringLiteral("1")).toArray() : QJsonDocument::fromJson(stored.toUtf8()).array();
    // The first rule of this kind with a fiscal code wins, so the order of the list matters. In
    // the usual preset MP yields the "P:0" rule, while FAK has no fiscal code and yields the empty
    // object.
    for (const QJsonValue& r : rules)
        if (r.toObject().value(QStringLiteral("vrsta")).toString() == vrsta && !r.toObject().value(QStringLiteral("fiscal")).toString().isEmpty())
            return r.toObject();
    return {};
}

bool receiptSigned(sql::Database& db, const QString& posId)
{
    // One row in pos_signed is enough. The options and the cancellation both ask here, so they
    // judge a receipt by the same test.
    return !db.query(QStringLiteral("SELECT 1 FROM pos_signed WHERE pos_id = ?"), {posId}).isEmpty();
}

Reply fromRobOptions(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, false);
    const Doc doc = bodyDocument(ctx, db);
    QJsonObject reply{{"rule", fiscalRule(db, doc.vrsta)}};
    // Without a link the reply has no pos_id, source_changed or can_cancel, which is how the
    // client can tell that nothing is prepared yet.
    const auto link = db.query(QStringLiteral("SELECT pos_id, revision FROM rob_pos_links WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {doc.vrsta, doc.sifoj, doc.broj});
    if (!link.isEmpty()) {
        // If the receipt was prepared at revision 3 and the document is now at 4, the two differ
        // and the warning is filled in. The receipt itself is not updated.
        const bool changed = link[0][1] != doc.revision;
        reply.insert(QStringLiteral("pos_id"), link[0][0]);
        reply.insert(QStringLiteral("source_changed"), changed);
        reply.insert(QStringLiteral("source_message"), changed ? QStringLiteral("Robni dokument ") + documentWord(doc)
                                                                     + QStringLiteral(" je izmenjen posle pripreme računa.")
                                                               : QString());
        // This answer only informs the dialog; fromRobCancel asks again, because the receipt may
        // be signed in the meantime.
        reply.insert(QStringLiteral("can_cancel"), !receiptSigned(db, link[0][0]));
    }
    const QStringList own = ownCashes(db, ctx.operId);
    QJsonArray cashes;
    // A register is offered when it belongs to the document's warehouse and is assigned to the
    // operator, the same two conditions that fromRobPrepare enforces.
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, kasa_id, naziv FROM pos_cash WHERE sifoj = ? ORDER BY kasa_id"), {doc.sifoj}))
        if (own.contains(r[0]))
            cashes.append(QJsonObject{{"auto", r[0].toLongLong()}, {"kasa_id", r[1]}, {"naziv", r[2]}});
    QJsonArray days;
    // A blank status marks an open journal. The newest come first.
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, nalog, datum FROM pos_days WHERE TRIM(status) = '' ORDER BY datum DESC, auto DESC")))
        days.append(QJsonObject{{"auto", r[0].toLongLong()}, {"nalog", r[1]}, {"datum", r[2]}});
    reply.insert(QStringLiteral("cashes"), cashes);
    reply.insert(QStringLiteral("days"), days);
    return Reply::ok(reply);
}

// A receipt of the document's items and description on one of the operator's registers of its
// warehouse, in the chosen journal or a new one of today; the document stays linked to it.
Reply fromRobPrepare(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, true);
    // The transaction starts before the link check, so the check, the numbering and all inserts
    // form one unit, and a receipt is not committed without its lines and link.
    sql::Transaction tx(db);
    const Doc doc = bodyDocument(ctx, db);
    if (!db.query(QStringLiteral("SELECT 1 FROM rob_pos_links WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {doc.vrsta, doc.sifoj, doc.broj}).isEmpty())
        throw HttpError(409, QStringLiteral("Račun je već pripremljen iz ovog dokumenta."));
    // The register may arrive as a number or a string. A missing one becomes an empty string and
    // ends in the 403.
    const QString cash = ctx.body().value(QStringLiteral("cash_auto")).toVariant().toString();
    if (db.query(QStringLiteral("SELECT 1 FROM pos_cash WHERE auto = ? AND sifoj = ?"), {cash, doc.sifoj}).isEmpty()
        || !ownCashes(db, ctx.operId).contains(cash))
        throw HttpError(403, QStringLiteral("Prodajno mesto nije dodeljeno operateru ili ne pripada magacinu dokumenta."));
    QString day = ctx.body().value(QStringLiteral("day_auto")).toVariant().toString();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (day.isEmpty()) {
        // The new journal takes the highest number plus one, or 1 when there is none yet.
        const qint64 nalog = db.scalar(QStringLiteral("SELECT IFNULL(MAX(nalog), 0) + 1 FROM pos_days")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO pos_days(nalog, datum) VALUES(?, ?)"), {nalog, today});
        // This must directly follow the insert, since another insert on the connection would
        // change the returned id.
        day = db.scalar(QStringLiteral("SELECT last_insert_rowid()"));
    } else if (db.query(QStringLiteral("SELECT 1 FROM pos_days WHERE auto = ? AND TRIM(status) = ''"), {day}).isEmpty()) {
        throw HttpError(400, QStringLiteral("Dnevnik fiskalnih veza ne postoji ili je zaključen."));
    }
    // The receipt takes the date of its journal, so one placed in an older open journal carries
    // that older date and not today's.
    const QString dayDate = db.scalar(QStringLiteral("SELECT datum FROM pos_days WHERE auto = ?"), {day});
    const QJsonObject rule = fiscalRule(db, doc.vrsta);
    // Either a "-" sign or a code ending in ":1" makes a refund, stored as trans_tip 1. Without a
    // rule both values are empty and the receipt is a sale, 0.
    const bool refund = rule.value(QStringLiteral("sign")).toString() == u"-" || rule.value(QStringLiteral("fiscal")).toString().endsWith(QStringLiteral(":1"));
    // Numbers run separately for each register: after 41 comes 42. Cancelled receipts keep their
    // rows and still count, so cancelling does not free a number.
    const qint64 number = db.scalar(QStringLiteral("SELECT IFNULL(MAX(broj), 0) + 1 FROM pos_receipts WHERE cash_auto = ?"), {cash}).toLongLong();
    const QString posId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString opis = db.scalar(QStringLiteral("SELECT text_m || text_m2 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                   {doc.vrsta, doc.sifoj, doc.broj});
    // The literals 'OPEN', 0 and 1 stand among the placeholders, so nine bound values fill twelve
    // columns and must keep this order.
    db.execute(QStringLiteral("INSERT INTO pos_receipts(pos_id, day_auto, cash_auto, broj, datum, status, fisk_tip, trans_tip, opis, sifpp, "
                              "source_document, oper_id) VALUES(?,?,?,?,?,'OPEN',0,?,?,?,1,?)"),
               {posId, day, cash, number, dayDate, refund ? 1 : 0, opis.trimmed(), doc.sifpp, ctx.operId});
    // The lines are copied, not referenced, so later edits of the document leave the receipt as it
    // was.
    db.execute(QStringLiteral("INSERT INTO pos_lines(pos_id, rbr, sifra, naziv, kolicina, cena) SELECT ?, rbr, TRIM(sifra), naziv, kolicina, cena "
                              "FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
               {posId, doc.vrsta, doc.sifoj, doc.broj});
    db.execute(QStringLiteral("INSERT INTO rob_pos_links(vrsta, sifoj, broj, pos_id, revision) VALUES(?,?,?,?,?)"),
               {doc.vrsta, doc.sifoj, doc.broj, posId, doc.revision});
    tx.commit();
    return Reply::ok({{"pos_id", posId}});
}

// Unlinks a preparation that was not sent to the fiscal device; its receipt goes with it.
Reply fromRobCancel(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, true);
    sql::Transaction tx(db);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id")).trimmed();
    // The receipt is found through its link, so an unlinked or already cancelled one gets the 400.
    // The join also supplies the order's kind for the permission check and needs the document to
    // exist.
    const auto link = db.query(QStringLiteral("SELECT vnal FROM rob_pos_links l JOIN rob_dokumenti d ON d.vrsta = l.vrsta AND d.sifoj = l.sifoj "
                                              "AND d.broj = l.broj WHERE l.pos_id = ?"),
                               {posId});
    if (link.isEmpty())
        throw HttpError(400, QStringLiteral("Priprema računa ne postoji."));
    requireKind(ctx, link[0][0].trimmed());
    if (receiptSigned(db, posId))
        throw HttpError(409, QStringLiteral("Račun je već fiskalizovan; priprema se ne može odvezati."));
    // The cashier is told the preparation stays on record as cancelled: only the link goes.
    db.execute(QStringLiteral("UPDATE pos_receipts SET status = 'CANCELLED', revizija = revizija + 1 WHERE pos_id = ?"), {posId});
    // Removing the link frees the document's key, so a new receipt can be prepared from it, while
    // the cancelled one remains in pos_receipts.
    db.execute(QStringLiteral("DELETE FROM rob_pos_links WHERE pos_id = ?"), {posId});
    tx.commit();
    return Reply::ok({{"ok", true}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_document_links)
{
    // All five routes are registered with the same access level; the narrower rights are checked
    // inside the handlers, so a new handler needs its own checks.
    routes.post(QStringLiteral("/rob/document-links/read"), Access::Firm, readLinks);
    routes.post(QStringLiteral("/rob/document-links/save"), Access::Firm, saveLinks);
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/options"), Access::Firm, fromRobOptions);
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/prepare"), Access::Firm, fromRobPrepare);
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/cancel"), Access::Firm, fromRobCancel);
}
