// Requisitions of materials and receipts of finished goods, in two phases (rob_operations_support.h),
// and the template of their parameters.

#include "appserver/goods/rob_operations_support.h"

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// ---- requisitions of materials and receipts of finished goods ----

void ensureRequisitionTable(sql::Database& db)
{
    // The CHECK on id limits the table to a single row, so a save with id 1 replaces the template
    // and can't add a second one. The table is created on demand, which is why reading and saving
    // both come through here before their first query.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_trebovanje_template(id INTEGER PRIMARY KEY CHECK(id = 1), parameters TEXT NOT NULL, "
                              "revision INTEGER NOT NULL)"));
}

Reply readRequisitionTemplate(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureRequisitionTable(db);
    const auto rows = db.query(QStringLiteral("SELECT parameters, revision FROM rob_trebovanje_template WHERE id = 1"));
    // Before the first save there is no row. The "0" sent here is the same value the save compares
    // with when it finds no row, so a first save from a freshly opened dialog passes.
    if (rows.isEmpty())
        return Reply::ok({{"parameters", QJsonObject()}, {"revision", "0"}});
    return Reply::ok({{"parameters", QJsonDocument::fromJson(rows[0][0].toUtf8()).object()}, {"revision", rows[0][1]}});
}

// The firm's template is stored over the revision the dialog read.
Reply saveRequisitionTemplate(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureRequisitionTable(db);
    // The revision is read, compared and replaced inside one transaction, and a refused save
    // throws before the commit.
    sql::Transaction tx(db);
    const QString current = db.scalar(QStringLiteral("SELECT revision FROM rob_trebovanje_template WHERE id = 1"));
    // Both sides are compared as text, so the request may send the revision as a JSON number or a
    // string; a missing one becomes empty text and is refused. If two dialogs both read revision
    // 3, the first save stores 4 and the second, still sending 3, gets the 409.
    if (ctx.body().value(QStringLiteral("revision")).toVariant().toString().trimmed() != (current.isNull() ? QStringLiteral("0") : current))
        throw HttpError(409, QStringLiteral("Šablon trebovanja je u međuvremenu promenjen. Otvorite dijalog ponovo."));
    // A null string converts to 0, so the first stored revision is 1.
    const qint64 revision = current.toLongLong() + 1;
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_trebovanje_template(id, parameters, revision) VALUES(1, ?, ?)"),
               {QString::fromUtf8(QJsonDocument(ctx.bodyObject(QStringLiteral("parameters"))).toJson(QJsonDocument::Compact)), revision});
    tx.commit();
    return Reply::ok({{"revision", QString::number(revision)}});
}

// From the finished products of the source documents: the materials their bills of materials need
// out of the raw-material warehouse ("TRE") and the products received into the finished-goods
// warehouse ("PRI"), both new unofficial documents of the same order.
Reply requisition(RequestContext& ctx)
{
    // The lambda only works out the plan; the document and item inserts sit in plan.apply at its
    // end.
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const QJsonObject source = ctx.bodyObject(QStringLiteral("source"));
        const Order order = findOrder(ctx, db, source);
        requireUnofficial(order);
        const Doc selected = findDocument(ctx, db, source);
        const QJsonObject params = ctx.bodyObject(QStringLiteral("parameters"));
        // Returns the warehouse code as the database holds it, not as typed, because sifoj is
        // compared without TRIM in the goods queries and the new documents are stored under this
        // value. Blank text is refused even if the lookup should find something for it.
        const auto warehouse = [&](const char* key, const QString& what) {
            const QString typed = params.value(QLatin1StringView(key)).toVariant().toString();
            const std::optional<QString> stored = storedWarehouse(db, typed);
            if (typed.trimmed().isEmpty() || !stored)
                throw HttpError(400, what + QStringLiteral(" ne postoji: ") + typed.trimmed() + u'.');
            requireWarehouse(ctx, db, *stored);
            return *stored;
        };
        const QString rawMag = warehouse("raw_mag", QStringLiteral("Magacin sirovina"));
        const QString productMag = warehouse("product_mag", QStringLiteral("Magacin gotovih proizvoda"));
        const bool withoutBom = params.value(QStringLiteral("include_without_bom")).toBool();
        QList<Doc> sources{selected};
        // Unless "single" is set, every document of the selected one's kind in the same order is a
        // source. The list is cleared first because the query finds the selected document too, and
        // its items would otherwise count twice.
        if (!ctx.bodyBool(QStringLiteral("single"))) {
            sources.clear();
            for (const QStringList& r : db.query(QStringLiteral("SELECT sifoj, broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ? AND vrsta = ? "
                                                                "ORDER BY sifoj, broj"),
                                                 {order.vnal, order.nalog, selected.vrsta}))
                sources.append(findDocument(ctx, db, QJsonObject{{"VRSTA", selected.vrsta}, {"SIFOJ", r[0]}, {"BROJ", r[1]}}));
        }
        // Keyed by trimmed item code, so an item repeated across lines or documents adds up to one
        // line. QMap iterates in key order, which gives the state entries and the line numbers a
        // repeatable order.
        QMap<QString, ZuvNumber> materials, products;
        QStringList state = orderState(order);
        for (const Doc& d : sources) {
            state += docState(d);
            for (const QStringList& it : db.query(QStringLiteral("SELECT TRIM(sifra), kolicina FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? "
                                                                 "ORDER BY rbr"),
                                                  {d.vrsta, d.sifoj, d.broj})) {
                const ZuvNumber qty = robDecimal(it[1]);
                // An item with no details row, no text or text that isn't a JSON array ends up
                // with an empty parts list, and so counts as having no bill of materials.
                const QJsonArray parts = QJsonDocument::fromJson(
                    db.scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {it[0]}).toUtf8()).array();
                // With include_without_bom such an item is still received as a product; the loop
                // over its parts then adds no material.
                if (parts.isEmpty() && !withoutBom)
                    continue;
                products[it[0]] = products.value(it[0], ZuvNumber::fromInt(0)) + qty;
                for (const QJsonValue& p : parts) {
                    const QString code = p.toObject().value(QStringLiteral("naziv")).toVariant().toString().trimmed();
                    const ZuvNumber each = robDecimal(p.toObject().value(QStringLiteral("kolicina")).toVariant().toString());
                    // Quantity per unit times the units made, summed without rounding. Three units
                    // needing 0.25 each and two units needing 0.5 each of the same material give
                    // 0.75 + 1 = 1.75. The part's code is taken from the "naziv" field.
                    materials[code] = materials.value(code, ZuvNumber::fromInt(0)) + each * qty;
                }
            }
        }
        // The material totals join the state because a bill of materials can change while the
        // order and its documents stay the same.
        for (auto it = materials.begin(); it != materials.end(); ++it)
            state.append(it.key() + u'=' + it.value().toString());
        const QString treBroj = nextNumber(db, QStringLiteral("TRE"), rawMag);
        const QString priBroj = nextNumber(db, QStringLiteral("PRI"), productMag);
        QJsonArray proposed;
        // A side without lines is not proposed, and form below skips it by the same test; the two
        // must stay in step or the preview would promise a document that is not formed.
        if (!materials.isEmpty())
            proposed.append(QJsonObject{{"vrsta", "TRE"}, {"sifoj", rawMag}, {"count", int(materials.size())}});
        if (!products.isEmpty())
            proposed.append(QJsonObject{{"vrsta", "PRI"}, {"sifoj", productMag}, {"count", int(products.size())}});
        Plan plan;
        plan.preview = {{"source_count", int(sources.size())}, {"documents", proposed}, {"count", int(materials.size() + products.size())}};
        plan.state = state;
        // Apply runs after this lambda has returned, so its locals are copied into it. Only db is
        // held by reference and must still be alive then.
        plan.apply = [&db, order, selected, rawMag, productMag, treBroj, priBroj, materials, products] {
            QJsonArray formed;
            const auto form = [&](const QString& vrsta, const QString& sifoj, const QString& broj, const QMap<QString, ZuvNumber>& lines) {
                if (lines.isEmpty())
                    return;
                // Both new documents take the selected document's date and name it in brdok, even
                // when the whole order was the source: kind F with number 12 gives "F 12".
                db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, brdok, status) VALUES(?,?,?,?,?,?,?, '')"),
                           {vrsta, sifoj, broj, order.vnal, order.nalog, selected.datum, selected.vrsta + u' ' + selected.broj.trimmed()});
                int rbr = 0;
                for (auto it = lines.begin(); it != lines.end(); ++it) {
                    const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
                    // This comes after the header's insert, so undoing that row is left to whoever
                    // runs apply.
                    if (a.isEmpty())
                        throw HttpError(400, QStringLiteral("Artikal ") + it.key() + QStringLiteral(" ne postoji u šifarniku robe."));
                    // Quantities are rounded only here, once per summed line, so the fractions of
                    // single source items don't pile up rounding errors. The item code is written
                    // as s_roba stores it, and its fax column goes into tbr.
                    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, porez, tbr) "
                                              "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                               {vrsta, sifoj, broj, ++rbr, a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), it.value().round(kQuantityPlaces).fixed(kQuantityPlaces),
                                a[0][3].trimmed(), a[0][4].trimmed(), a[0][5].trimmed()});
                }
                formed.append(documentKey(vrsta, sifoj, broj));
            };
            form(QStringLiteral("TRE"), rawMag, treBroj, materials);
            form(QStringLiteral("PRI"), productMag, priBroj, products);
            return QJsonObject{{"documents", formed}};
        };
        return plan;
    });
}

} // namespace

ZUV_SERVER_ROUTES(rob_requisition)
{
    routes.get(QStringLiteral("/rob/trebovanje/template"), Access::Firm, readRequisitionTemplate);
    routes.post(QStringLiteral("/rob/trebovanje/template"), Access::Firm, saveRequisitionTemplate);
    routes.post(QStringLiteral("/rob/trebovanje"), Access::Firm, requisition, {Lane::Long});
}
