// Storno of a document and the order and document operations (renumbering an order, converting,
// copying and moving a document), each in two phases (rob_operations_support.h).

#include "appserver/goods/rob_operations_support.h"

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// A stored quantity with its sign turned, its decimals kept as stored.
QString negated(const QString& stored)
{
    const QString t = stored.trimmed();
    if (robDecimal(t) == ZuvNumber::fromInt(0))
        return t.isEmpty() ? QStringLiteral("0") : t;
    return t.startsWith(u'-') ? t.mid(1) : u'-' + t;
}

// An amount of an advance row with its sign turned, in the form it is kept: decimal text, a tagged
// number, or from older writers a plain JSON number (whose negation is exact).
QJsonValue negatedAmount(const QJsonValue& amount)
{
    if (amount.isString())
        return negated(amount.toString());
    if (amount.isDouble())
        return -amount.toDouble();
    if (amount.isObject() && amount.toObject().contains(QStringLiteral("$number"))) {
        const QJsonValue inner = amount.toObject().value(QStringLiteral("$number"));
        return QJsonObject{{"$number", inner.isDouble() ? QJsonValue(-inner.toDouble()) : QJsonValue(negated(inner.toString()))}};
    }
    return amount;
}

// A storno takes the advances its source settled back: the totals and every row's bases, VAT and
// exempt amounts turn their signs, the rest of each row stays.
void negateAdvances(sql::Database& db, const QString& vrsta, const QString& sifoj, const QString& broj)
{
    static const QStringList kRowAmounts{"osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor"};
    const QStringList stored =
        db.query(QStringLiteral("SELECT nkp_2, nkp_3, advance_rows FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                 {vrsta, sifoj, broj})
            .value(0);
    if (stored.isEmpty())
        return;
    QJsonArray rows;
    for (const QJsonValue& value : QJsonDocument::fromJson(stored[2].toUtf8()).array()) {
        QJsonObject row = value.toObject();
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (kRowAmounts.contains(it.key().toLower()))
                it.value() = negatedAmount(it.value());
        }
        rows.append(row);
    }
    const auto total = [](const QString& text) { return text.trimmed().isEmpty() ? text : negated(text); };
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET nkp_2 = ?, nkp_3 = ?, advance_rows = ? WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {total(stored[0]), total(stored[1]), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)), vrsta, sifoj,
                broj});
}

// The header columns a new document does not take from its source: its key, order, date and linked
// document, and what belongs to the source alone (its state, revisions, change stamp and its links
// to fiscal receipts, e-invoices and e-dispatch notes), which start anew from their defaults.
const QStringList kOwnHeaderColumns{"vrsta",       "sifoj",         "broj",      "vnal",       "nalog",       "datum",
                                    "brdok",       "status",        "revision",  "erac_mark",  "zeva_mark",   "fiscal_mark",
                                    "fiscal_number", "sef_linked",  "fiscal_sales_id", "advance_revision", "dt_last"};
// The item columns that are the new item's own: its document and its id.
const QStringList kOwnItemColumns{"vrsta", "sifoj", "broj", "kolicina", "stavka_id"};

// The columns of a table a copy takes over as they are: every one but `own`, whatever the table holds.
QString copiedColumns(sql::Database& db, const QString& table, const QStringList& own)
{
    QStringList copied;
    for (const QString& c : db.columns(table))
        if (!own.contains(c))
            copied.append(u'"' + c + u'"');
    return copied.join(QStringLiteral(", "));
}

// A new document in the order with the source's whole header (every other column, the advances
// among them) and its items: quantities and advances negated for a storno.
void copyDocument(sql::Database& db, const Doc& src, const QString& vrsta, const QString& sifoj, const QString& broj, const Order& target,
                  const QString& datum, const QString& brdok, bool negate)
{
    const QString header = copiedColumns(db, QStringLiteral("rob_dokumenti"), kOwnHeaderColumns);
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, brdok, %1) "
                              "SELECT ?, ?, ?, ?, ?, ?, ?, %1 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?")
                   .arg(header),
               {vrsta, sifoj, broj, target.vnal, target.nalog, datum, brdok, src.vrsta, src.sifoj, src.broj});
    const QString item = copiedColumns(db, QStringLiteral("rob_stavke"), kOwnItemColumns);
    const auto items = db.query(QStringLiteral("SELECT rbr, kolicina FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                {src.vrsta, src.sifoj, src.broj});
    for (const QStringList& it : items) {
        const QString kolicina = negate ? negated(it[1]) : it[1];
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, kolicina, %1) SELECT ?, ?, ?, ?, %1 FROM rob_stavke "
                                  "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?")
                       .arg(item),
                   {vrsta, sifoj, broj, kolicina, src.vrsta, src.sifoj, src.broj, it[0]});
    }
    if (negate)
        negateAdvances(db, vrsta, sifoj, broj);
}

void deleteDocument(sql::Database& db, const Doc& d)
{
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
}

QJsonObject orderKey(const Order& o)
{
    return {{"VNAL", o.vnal}, {"NALOG", o.nalog}};
}

// ---- storno ----

Reply storno(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const Order target = findOrder(ctx, db, ctx.bodyObject(QStringLiteral("target")));
        requireUnofficial(target);
        const Doc src = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
        if (src.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Storno se formira samo od ozvaničenog dokumenta ") + documentWord(src) + u'.');
        const QString broj = nextNumber(db, src.vrsta, src.sifoj);
        const QString datum = target.datum.isEmpty() ? src.datum : target.datum;
        requireDocumentDate(robParseDate(datum), target.datum, ctx.posGod);
        // A document may not be newer than its order, and a storno never precedes what it reverses.
        const QDate sourceDate = robParseDate(src.datum);
        if (sourceDate.isValid() && robParseDate(datum) < sourceDate)
            throw HttpError(409, QStringLiteral("Storno ne može biti pre dokumenta koji stornira: izaberite nalog sa datumom ")
                                     + sourceDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" ili kasnijim."));
        // The storno names the document it reverses as its own number names it.
        const QString linked = src.brdok.trimmed().isEmpty() ? src.broj.trimmed() : src.brdok.trimmed();
        const QString reference = documentWord(src) + QStringLiteral(" (nalog ") + src.vnal.trimmed() + u'/' + src.nalog.trimmed() + u')';
        Plan plan;
        plan.preview = {{"document", documentKey(src.vrsta, src.sifoj, broj)}, {"count", src.items}, {"reference", reference}};
        plan.state = docState(src) + orderState(target) + QStringList{broj};
        plan.apply = [&db, src, target, broj, datum, linked] {
            copyDocument(db, src, src.vrsta, src.sifoj, broj, target, datum, linked, true);
            return QJsonObject{{"document", documentKey(src.vrsta, src.sifoj, broj)}};
        };
        return plan;
    });
}

// ---- order and document operations ----

QString checkedNumber(const QString& typed, const QString& what)
{
    const QString t = robCleanCode(typed, what).trimmed();
    if (t.isEmpty() || t.size() > 5)
        throw HttpError(400, what + QStringLiteral(" mora imati 1–5 znakova."));
    return t;
}

Plan orderRename(RequestContext& ctx, sql::Database& db, const Order& src, const QJsonObject& targetRef)
{
    requireUnofficial(src);
    const QString vnal = upperKey(targetRef, "VNAL").trimmed().isEmpty() ? src.vnal : upperKey(targetRef, "VNAL").trimmed();
    requireKind(ctx, vnal);
    const QString nalog = checkedNumber(upperKey(targetRef, "NALOG"), QStringLiteral("Novi broj naloga"));
    if (db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    if (!db.query(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog}).isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" već postoji."));
    const QString docs = QStringLiteral("FROM rob_dokumenti WHERE vnal = ? AND nalog = ?");
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) ") + docs, {src.vnal, src.nalog}).toInt();
    Plan plan;
    plan.preview = {{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    plan.state = orderState(src)
                 + QStringList{db.scalar(QStringLiteral("SELECT GROUP_CONCAT(vrsta || sifoj || broj || ':' || revision, ',') ") + docs,
                                         {src.vnal, src.nalog})};
    plan.apply = [&db, src, vnal, nalog, count] {
        const qint64 rev = ServerState::nextRevision(db);
        db.execute(QStringLiteral("UPDATE r_nalog SET vnal = ?, brnal = ?, _rev = ? WHERE auto = ?"), {vnal, nalog, rev, src.autoId});
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET vnal = ?, nalog = ?, revision = revision + 1 WHERE vnal = ? AND nalog = ?"),
                   {vnal, nalog, src.vnal, src.nalog});
        db.execute(QStringLiteral("UPDATE rob_nalog_stat SET vnal = ?, nalog = ? WHERE vnal = ? AND nalog = ?"), {vnal, nalog, src.vnal, src.nalog});
        return QJsonObject{{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    };
    return plan;
}

Plan documentMove(RequestContext& ctx, sql::Database& db, const Order& src, const Doc& doc, const QJsonObject& targetRef)
{
    requireUnofficial(src);
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    if (target.vnal == doc.vnal.trimmed() && target.nalog == doc.nalog.trimmed())
        throw HttpError(409, QStringLiteral("Dokument je već u nalogu ") + target.vnal + u'/' + target.nalog + u'.');
    requireDocumentDate(robParseDate(doc.datum), target.datum, ctx.posGod);
    Plan plan;
    plan.preview = {{"count", 1}, {"target", orderKey(target)}, {"document", documentKey(doc.vrsta, doc.sifoj, doc.broj)}};
    plan.state = orderState(src) + orderState(target) + docState(doc);
    plan.apply = [&db, doc, target] {
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET vnal = ?, nalog = ?, revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                   {target.vnal, target.nalog, doc.vrsta, doc.sifoj, doc.broj});
        return QJsonObject{{"count", 1}, {"target", orderKey(target)}, {"document", documentKey(doc.vrsta, doc.sifoj, doc.broj)}};
    };
    return plan;
}

// Copy (the source stays) or conversion (the source is replaced) of a document into another
// kind, warehouse or order.
Plan documentCopy(RequestContext& ctx, sql::Database& db, const Order& src, const Doc& doc, const QJsonObject& targetRef, bool convert)
{
    if (convert) {
        requireUnofficial(src);
        if (!doc.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen dokument ") + documentWord(doc) + QStringLiteral(" se ne može promeniti."));
    }
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    requireDocumentDate(robParseDate(doc.datum), target.datum, ctx.posGod);
    const QString typedSifoj = robCleanCode(upperKey(targetRef, "SIFOJ"), QStringLiteral("Magacin"));
    const std::optional<QString> sifoj = storedWarehouse(db, typedSifoj);
    if (!sifoj)
        throw HttpError(404, QStringLiteral("Magacin ") + typedSifoj.trimmed() + QStringLiteral(" ne postoji."));
    requireWarehouse(ctx, db, *sifoj);
    const QString vrsta = robCleanCode(upperKey(targetRef, "VRSTA"), QStringLiteral("Vrsta dokumenta")).trimmed().toUpper();
    if (db.query(QStringLiteral("SELECT 1 FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne postoji."));
    const QString broj = checkedNumber(upperKey(targetRef, "BROJ"), QStringLiteral("Broj dokumenta"));
    if (documentNumberTaken(db, vrsta, *sifoj, broj))
        throw HttpError(409, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj->trimmed() + u'/' + broj + QStringLiteral(" već postoji."));
    Plan plan;
    plan.preview = {{"count", doc.items}, {"target", orderKey(target)}, {"document", documentKey(vrsta, *sifoj, broj)}};
    plan.state = orderState(src) + orderState(target) + docState(doc);
    // A conversion is the same document and keeps its number; a copy is a new one, which the
    // source's number (an invoice's "PO-1/2026") would name twice.
    const QString brdok = convert ? doc.brdok : QString();
    // A copy into another order is that order's new document and takes its date (never one
    // older than its source, checked above); a conversion, or a copy beside its source, keeps it.
    const bool otherOrder = target.vnal != src.vnal || target.nalog != src.nalog;
    const QString datum = !convert && otherOrder && !target.datum.isEmpty() ? target.datum : doc.datum;
    plan.apply = [&db, doc, target, vrsta, s = *sifoj, broj, convert, brdok, datum] {
        copyDocument(db, doc, vrsta, s, broj, target, datum, brdok, false);
        if (convert)
            deleteDocument(db, doc);
        return QJsonObject{{"count", doc.items}, {"target", orderKey(target)}, {"document", documentKey(vrsta, s, broj)}};
    };
    return plan;
}

Reply operation(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
        const QJsonObject source = ctx.bodyObject(QStringLiteral("source"));
        const QJsonObject target = ctx.bodyObject(QStringLiteral("target"));
        const Order src = findOrder(ctx, db, source);
        if (action == u"order_rename")
            return orderRename(ctx, db, src, target);
        if (action != u"document_move" && action != u"document_copy" && action != u"document_convert")
            throw HttpError(400, QStringLiteral("Nepoznata operacija: ") + action + u'.');
        const Doc doc = findDocument(ctx, db, source);
        if (doc.vnal.trimmed() != src.vnal || doc.nalog.trimmed() != src.nalog)
            throw HttpError(409, QStringLiteral("Dokument je u međuvremenu premešten u drugi nalog."));
        if (action == u"document_move")
            return documentMove(ctx, db, src, doc, target);
        return documentCopy(ctx, db, src, doc, target, action == u"document_convert");
    });
}

} // namespace

ZUV_SERVER_ROUTES(rob_operations)
{
    routes.post(QStringLiteral("/rob/nalozi/storno"), Access::Firm, storno);
    routes.post(QStringLiteral("/rob/nalozi/operation"), Access::Firm, operation);
}
