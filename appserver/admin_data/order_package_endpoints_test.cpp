// Goods and finance orders as packages against the real zuv_server: taken out of the demo firm,
// planned and added to another firm (and to the same one, where numbers are taken) as new
// un-officialised orders with the partners, articles and accounts they need; a plan whose ground
// moved, a package the firm cannot hold and a second commit are refused and write nothing.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QJsonArray>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// kDemo is the source of the exports and the default firm of op(); kOther is the destination that
// SetUpTestSuite fills with the few code-list rows the tests count on.
const QString kDemo = ZuvServerProcess::demoFirmId();
const QString kOther = QStringLiteral("00125");

// The firms are prepared once for the suite, so rows one test commits are still there for the
// next. The goods and finance tests stay apart by writing different document tables in kOther. A
// new test that commits goods to kOther would upset the absolute counts of rob_dokumenti and
// rob_stavke, and the destination numbers expected from 10 on.
class OrderPackages : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // This static method hides the one in the base class, so the base setup has to be called by
    // name, and first, because everything after it uses s_server. A fatal assertion inside the
    // base call leaves just that call, hence the HasFatalFailure check before s_server is touched.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        // The supervisor keeps goods and finance in the other firm too.
        {
            // The inner braces end this direct connection to the central database before the login
            // request goes to the server.
            sql::Database central(QDir(s_server->dataDir()).filePath(QStringLiteral("central.db")));
            // An UPDATE that matches no row raises no error. If operator 00 had no firm_access row
            // for kOther, nothing would change here and the trouble would show up later, in the
            // requests to that firm.
            central.execute(QStringLiteral("UPDATE firm_access SET apl = 'RFx' WHERE firm_id = ?1 AND oper_id = '00'"), {kOther});
        }
        s_token = login();
        // The other firm knows the goods kind, its document kinds and the warehouse, and the
        // finance kind; partners, articles and accounts come with the packages.
        ASSERT_EQ(test::call(s_server->url(), "GET", QStringLiteral("/rob/nalozi/vrste?firm_id=%1&pos_god=2026").arg(kOther), {}, s_token).status, 200);
        // Opened after the request for the same firm and year has returned 200: the INSERTs below
        // create no tables, so they need the year's schema to be in place.
        sql::Database other(path(kOther));
        // Codes are stored padded with leading spaces, which is why later queries compare them
        // through TRIM. Partner 12 is put in on purpose under a different name: the goods test
        // expects exactly one skipped s_pp row and this name unchanged after the commit. No
        // articles or accounts are inserted, so those must come from the packages.
        other.execute(QStringLiteral("INSERT INTO r_vnal(vnal, naziv) VALUES('KAL', 'Kalkulacije');"
                                     "INSERT INTO rob_vrste_dok(vrsta, naziv, smer) VALUES('KAL', 'Kalkulacija', 'U'), ('PRI', 'Prijemnica', 'U');"
                                     "INSERT INTO s_mag(sifra, naziv) VALUES('   1', 'Glavni magacin'), ('   2', 'Maloprodaja');"
                                     "INSERT INTO f_vnal(vnal, naziv) VALUES('70', 'Opšti nalozi');"
                                     "INSERT INTO s_pp(sifra, naziv) VALUES('   12', 'Partner druge firme')"));
    }
    // The year in the file name has to agree with the pos_god that op() sends; otherwise the tests
    // would check one database while the server writes another.
    static QString path(const QString& firm)
    {
        return QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(firm));
    }
    // Posts one transfer step (catalog, export, preview or commit) with the firm, year and kind
    // merged into the body; a key of the same name already in the body is replaced. The default
    // token is read at each call, not when the class is defined, so it is the one SetUpTestSuite
    // obtained.
    static test::ServerAnswer op(const QString& name, const QString& kind, QJsonObject body, const QString& firm = kDemo,
                                 const QString& token = s_token)
    {
        body.insert(QStringLiteral("firm_id"), firm);
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        body.insert(QStringLiteral("kind"), kind);
        return test::call(s_server->url(), "POST", QStringLiteral("/sifarnici/transfer/") + name, body, token);
    }
    // Opens a fresh read-only connection for each query, so it sees what the server has committed
    // by then and cannot alter it. Callers turn the text into a number with toInt(), which gives 0
    // for text that is not a number.
    static QString one(const QString& firm, const QString& sql)
    {
        sql::Database db(path(firm), sql::Database::Mode::ReadOnly);
        return db.scalar(sql);
    }
    // Takes the package from the demo firm. The status check is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value; after a failed export the
    // caller goes on with whatever tables the answer had, possibly none, and rows() then gives 0.
    static QJsonObject exportOf(const QString& kind, const QJsonObject& parameters)
    {
        const test::ServerAnswer a = op(QStringLiteral("export"), kind, {{"parameters", parameters}});
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value(QStringLiteral("tables")).toObject();
    }
    // The package with one value of a table's first row changed.
    static QJsonObject changed(QJsonObject tables, const QString& table, const QString& key, const QString& value)
    {
        // JSON objects and arrays are values here, so each level is taken out as a copy. The
        // caller's package stays as it was, which lets one export serve as the base of several
        // altered ones.
        QJsonObject t = tables.value(table).toObject();
        QJsonArray list = t.value(QStringLiteral("rows")).toArray();
        // The table must have at least one row; the index is not checked.
        QJsonObject row = list[0].toObject();
        row.insert(key, value);
        // The altered copies go back from the inside out: row into list, list into table, table
        // into package. Leaving out one of these steps would return the package unchanged.
        list[0] = row;
        t.insert(QStringLiteral("rows"), list);
        tables.insert(table, t);
        return tables;
    }
    // A table missing from the package counts as 0 rows, the same as an empty one, since the JSON
    // conversions fall back to empty values.
    static int rows(const QJsonObject& tables, const QString& table)
    {
        return int(tables.value(table).toObject().value(QStringLiteral("rows")).toArray().size());
    }
};

} // namespace

TEST_F(OrderPackages, TheCatalogListsTheOrderKindsTheOperatorMayUse)
{
    const test::ServerAnswer goods = op(QStringLiteral("catalog"), QStringLiteral("rob"), {});
    ASSERT_EQ(goods.status, 200) << goods.detail().toStdString();
    QStringList kinds;
    for (const QJsonValue& v : goods.body.value(QStringLiteral("types")).toArray())
        kinds.append(v.toObject().value(QStringLiteral("vnal")).toString());
    EXPECT_TRUE(kinds.contains(QStringLiteral("KAL"))) << kinds.join(u',').toStdString();
    const test::ServerAnswer finance = op(QStringLiteral("catalog"), QStringLiteral("fin"), {});
    ASSERT_EQ(finance.status, 200);
    // The finance catalog has to list as many kinds as f_vnal has rows, so this operator sees them
    // all. The forms list stays empty for an order kind; the forms come under the kind "sif".
    EXPECT_EQ(finance.body.value(QStringLiteral("types")).toArray().size(), one(kDemo, QStringLiteral("SELECT COUNT(*) FROM f_vnal")).toInt());
    EXPECT_EQ(finance.body.value(QStringLiteral("forms")).toArray().size(), 0);
}

// One package goes through the whole path: export, preview, commit, then a second preview whose
// plan is made stale. The steps depend on each other, as the second preview expects the numbers
// the first commit took.
TEST_F(OrderPackages, GoodsOrdersGoToAnotherFirmWithThePartnersAndArticlesTheyNeed)
{
    const QJsonObject tables = exportOf(QStringLiteral("rob"), {{"vnal", "KAL"}, {"from", "1"}, {"to", "3"}, {"mag_from", ""}, {"mag_to", ""}});
    const int orders = rows(tables, QStringLiteral("r_nalog"));
    // Package tables have other names than the database tables they are compared with: unos holds
    // the rows of rob_dokumenti, unos_s those of rob_stavke and, for finance, glk those of
    // fin_glk.
    const int documents = rows(tables, QStringLiteral("unos"));
    const int items = rows(tables, QStringLiteral("unos_s"));
    // Order numbers are text, so they are cast before the range test; compared as text, 10 would
    // fall between 1 and 3. Both ends of the range belong to the export.
    EXPECT_EQ(orders, one(kDemo, QStringLiteral("SELECT COUNT(*) FROM r_nalog WHERE TRIM(vnal) = 'KAL' AND CAST(brnal AS INTEGER) BETWEEN 1 AND 3")).toInt());
    EXPECT_EQ(documents, one(kDemo, QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'KAL' AND CAST(nalog AS INTEGER) BETWEEN 1 AND 3")).toInt());
    // Fatal, because with no items the later comparison of amounts would match two empty results
    // and prove nothing.
    ASSERT_GT(items, 0);
    EXPECT_GT(rows(tables, QStringLiteral("s_pp")), 0);
    EXPECT_GT(rows(tables, QStringLiteral("s_roba")), 0);

    // The blanks around the start number are deliberate: the mapping below must still begin at
    // "10", while a start such as "12a" is refused in another test.
    const QJsonObject parameters{{"vnal", "KAL"}, {"start", " 10 "}};
    const test::ServerAnswer preview = op(QStringLiteral("preview"), QStringLiteral("rob"), {{"parameters", parameters}, {"tables", tables}}, kOther);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const QJsonObject add = preview.body.value(QStringLiteral("add")).toObject();
    EXPECT_EQ(add.value(QStringLiteral("r_nalog")).toInt(), orders);
    EXPECT_EQ(add.value(QStringLiteral("unos")).toInt(), documents);
    EXPECT_EQ(add.value(QStringLiteral("unos_s")).toInt(), items);
    // The partner the other firm has is kept, the others come in.
    EXPECT_EQ(preview.body.value(QStringLiteral("skip")).toObject().value(QStringLiteral("s_pp")).toInt(), 1);
    const QJsonArray mapping = preview.body.value(QStringLiteral("mapping")).toArray();
    ASSERT_EQ(mapping.size(), orders);
    EXPECT_EQ(mapping[0].toObject().value(QStringLiteral("from")).toString(), QStringLiteral("1"));
    EXPECT_EQ(mapping[0].toObject().value(QStringLiteral("to")).toString(), QStringLiteral("10"));
    EXPECT_EQ(mapping[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("Dodaje se kao neozvaničen nalog"));

    const QJsonObject plan = preview.body.value(QStringLiteral("plan")).toObject();
    // The refusal must also leave the plan usable, since the same plan is committed under its own
    // kind right after.
    EXPECT_EQ(op(QStringLiteral("commit"), QStringLiteral("fin"), {{"plan", plan}}, kOther).status, 409) << "a plan of another kind";
    const test::ServerAnswer committed = op(QStringLiteral("commit"), QStringLiteral("rob"), {{"plan", plan}}, kOther);
    ASSERT_EQ(committed.status, 200) << committed.detail().toStdString();
    EXPECT_TRUE(committed.body.value(QStringLiteral("backup")).toString().startsWith(QStringLiteral("backups/2026_paket_")));
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM r_nalog WHERE vnal = 'KAL'")).toInt(), orders);
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'KAL' AND status = ''")).toInt(), documents);
    // No filter is needed: the other firm had no items before this commit, so the whole table must
    // equal the package.
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM rob_stavke")).toInt(), items);
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT naziv FROM s_pp WHERE TRIM(sifra) = '12'")), QStringLiteral("Partner druge firme"));
    // Amounts travel as the same decimals (a package writes them without trailing zeros).
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT group_concat(printf('%.4f*%.4f', kolicina, cena), ';') FROM (SELECT kolicina, cena FROM rob_stavke ORDER BY vrsta, broj, rbr)")),
              one(kDemo, QStringLiteral("SELECT group_concat(printf('%.4f*%.4f', kolicina, cena), ';') FROM (SELECT s.kolicina, s.cena FROM rob_stavke s JOIN rob_dokumenti d "
                                        "USING(vrsta, sifoj, broj) WHERE d.vnal = 'KAL' AND CAST(d.nalog AS INTEGER) BETWEEN 1 AND 3 ORDER BY s.vrsta, s.broj, s.rbr)")));
    EXPECT_EQ(op(QStringLiteral("commit"), QStringLiteral("rob"), {{"plan", plan}}, kOther).status, 409) << "a plan is added once";

    // The same package again: the numbers from 10 on are taken now, and so are the documents'.
    const test::ServerAnswer again = op(QStringLiteral("preview"), QStringLiteral("rob"), {{"parameters", parameters}, {"tables", tables}}, kOther);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    const QJsonObject moved = again.body.value(QStringLiteral("mapping")).toArray()[0].toObject();
    // Destination numbers run on without a gap. With three orders the first pass took 10, 11 and
    // 12, so the same start of 10 now leads to 13.
    EXPECT_EQ(moved.value(QStringLiteral("to")).toString(), QString::number(10 + orders));
    EXPECT_TRUE(moved.value(QStringLiteral("status")).toString().contains(QStringLiteral("dokumenata sa novim brojem"))) << moved.value(QStringLiteral("status")).toString().toStdString();
    // Meanwhile someone takes the first destination number: the plan's ground moved.
    {
        sql::Database other(path(kOther));
        // Written straight into the database, past the server, so the plan held in `again` knows
        // nothing of it. In the example with three orders this takes number 13, the first
        // destination of that plan.
        other.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(900, 'KAL', '%1', '2026-12-01', 'Ručno')").arg(10 + orders));
    }
    // The plan is computed again at the commit. With 13 taken, the orders would have to go to
    // other numbers than those the user was shown, so the result no longer matches the plan and
    // the answer is 409.
    const test::ServerAnswer stale = op(QStringLiteral("commit"), QStringLiteral("rob"), {{"plan", again.body.value(QStringLiteral("plan"))}}, kOther);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Podaci su se u međuvremenu promenili. Ponovite pregled."));
    // The count is still that of the first commit, so the refused plan left no documents behind.
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti")).toInt(), documents);
}

// Takes all orders of kind 70, as empty bounds set no limit. Amounts are compared without the
// four-decimal formatting of the goods test, so a changed digit or scale shows. The destination is
// read by id and the source by order number and rbr, so the comparison also fails if the lines are
// written in another sequence.
TEST_F(OrderPackages, FinanceOrdersComeInAsUnofficialisedOrdersOfTheOneLedger)
{
    const QJsonObject tables = exportOf(QStringLiteral("fin"), {{"vnal", "70"}, {"from", ""}, {"to", ""}, {"mag_from", ""}, {"mag_to", ""}});
    const int lines = rows(tables, QStringLiteral("glk"));
    EXPECT_EQ(lines, one(kDemo, QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = '70'")).toInt());
    EXPECT_GT(rows(tables, QStringLiteral("s_kp")), 0);
    const test::ServerAnswer preview
        = op(QStringLiteral("preview"), QStringLiteral("fin"), {{"parameters", QJsonObject{{"vnal", "70"}, {"start", "1"}}}, {"tables", tables}}, kOther);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_EQ(preview.body.value(QStringLiteral("add")).toObject().value(QStringLiteral("glk")).toInt(), lines);
    const test::ServerAnswer committed = op(QStringLiteral("commit"), QStringLiteral("fin"), {{"plan", preview.body.value(QStringLiteral("plan"))}}, kOther);
    ASSERT_EQ(committed.status, 200) << committed.detail().toStdString();
    // Besides the empty status, each line must carry its origin: izvor is 'paket' and priprema
    // starts with 'paket:'. The count covers all of kind 70, which holds because the other firm
    // had no such lines before.
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '70' AND status = '' AND izvor = 'paket' AND priprema LIKE 'paket:%'")).toInt(), lines);
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT COUNT(*) FROM f_nalog WHERE vnal = '70' AND TRIM(status) = ''")).toInt(),
              rows(tables, QStringLiteral("f_nalog")));
    // Debit and credit as exact as they left.
    EXPECT_EQ(one(kOther, QStringLiteral("SELECT group_concat(dug || '/' || pot, ';') FROM (SELECT dug, pot FROM fin_glk WHERE vnal = '70' ORDER BY id)")),
              one(kDemo, QStringLiteral("SELECT group_concat(dug || '/' || pot, ';') FROM (SELECT dug, pot FROM fin_glk WHERE TRIM(vnal) = '70' ORDER BY CAST(nalog AS INTEGER), rbr, id)")));
}

// Every case stops at a preview in the demo firm and nothing is committed, so the cases do not
// influence one another and their order is free.
TEST_F(OrderPackages, APackageTheFirmCannotHoldIsRefusedWithItsReason)
{
    const QJsonObject goods = exportOf(QStringLiteral("rob"), {{"vnal", "KAL"}, {"from", "1"}, {"to", "1"}});
    const QJsonObject unknownWarehouse = changed(goods, QStringLiteral("unos"), QStringLiteral("sifoj"), QStringLiteral("77"));
    QJsonObject noArticles = changed(goods, QStringLiteral("unos_s"), QStringLiteral("sifra"), QStringLiteral("NEMA-999"));
    // The article rows go as well, so the package vouches for no article at all. Its other
    // articles can still be found in the firm, since the preview runs in the firm the package came
    // from; that leaves NEMA-999 as the one to be reported.
    noArticles.remove(QStringLiteral("s_roba"));
    // A general number parser would read "1e3" as 1000; an amount in a package has to be refused
    // in this notation.
    const QJsonObject badAmount = changed(goods, QStringLiteral("unos_s"), QStringLiteral("cena"), QStringLiteral("1e3"));
    const QJsonObject kal{{"vnal", "KAL"}, {"start", "50"}};
    // Each case is meant to break one rule while the rest of the request stays acceptable, so that
    // the expected text is the one that comes back. The 403 case, for instance, sends the
    // unaltered goods package with a valid start and differs just in the token, and the last case
    // is dated one day before the business year.
    const struct
    {
        QString kind;
        QJsonObject parameters;
        QJsonObject tables;
        QString token;
        int status;
        // The beginning of the expected message. The text about a bad amount goes on with the item
        // concerned, which the table does not spell out.
        QString detail;
    } cases[] = {
        {QStringLiteral("rob"), {{"vnal", "KAL"}, {"start", "12a"}}, goods, s_token, 400, QStringLiteral("Odaberite vrstu i unesite početni broj naloga")},
        {QStringLiteral("rob"), {{"vnal", "XYZ"}, {"start", "1"}}, goods, s_token, 404, QStringLiteral("Vrsta naloga XYZ ne postoji.")},
        {QStringLiteral("rob"), kal, unknownWarehouse, s_token, 400, QStringLiteral("Magacin 77 ne postoji u ovoj firmi.")},
        {QStringLiteral("rob"), kal, badAmount, s_token, 400, QStringLiteral("Neispravan iznos \"1e3\" u polju CENA (stavka dokumenta ")},
        {QStringLiteral("rob"), kal, QJsonObject{{"glk", QJsonObject()}}, s_token, 400, QStringLiteral("Nedozvoljena tabela glk")},
        {QStringLiteral("rob"), kal, goods, s_token01, 403, QStringLiteral("Podatke iz paketa dodaje samo glavni operater.")},
        {QStringLiteral("fin"), {{"vnal", "70"}, {"start", "1"}}, QJsonObject{{"glk", QJsonObject{{"rows", QJsonArray{QJsonObject{{"nalog", "1"}, {"konto", "9999"}, {"datum", "2026-01-05"}}}}}}},
         s_token, 400, QStringLiteral("Konto 9999 ne postoji ni u firmi ni u paketu.")},
        {QStringLiteral("fin"), {{"vnal", "70"}, {"start", "1"}}, QJsonObject{{"glk", QJsonObject{{"rows", QJsonArray{QJsonObject{{"nalog", "1"}, {"konto", "2020"}, {"datum", "2025-12-31"}}}}}}},
         s_token, 400, QStringLiteral("Stav naloga 1 nije datiran u poslovnoj godini 2026.")},
    };
    for (const auto& c : cases) {
        // The firm is named here because the token follows it in the parameter list and cannot be
        // passed without it.
        const test::ServerAnswer a = op(QStringLiteral("preview"), c.kind, {{"parameters", c.parameters}, {"tables", c.tables}}, kDemo, c.token);
        EXPECT_EQ(a.status, c.status) << c.detail.toStdString() << " / " << a.detail().toStdString();
        EXPECT_TRUE(a.detail().startsWith(c.detail)) << a.detail().toStdString();
    }
    // An article neither the firm nor the package has.
    const test::ServerAnswer missing = op(QStringLiteral("preview"), QStringLiteral("rob"), {{"parameters", kal}, {"tables", noArticles}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.detail(), QStringLiteral("Artikal NEMA-999 ne postoji ni u firmi ni u paketu."));
}

namespace {

// A server of its own: every package of the demo firm goes back into it.
class DemoPackages : public OrderPackages
{
};

// Every text of a package fits its field: the workstation's table writer cuts what does not.
void expectFieldsHold(const QJsonObject& tables, const std::string& what)
{
    // A field entry is an array of name, type and size. For example, ["NAZIV", "C", 30] makes each
    // row's "naziv" be checked for at most 30 characters. Entries of another type than "C" are
    // passed over.
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        const QJsonObject t = table.value().toObject();
        for (const QJsonValue& f : t.value(QStringLiteral("fields")).toArray()) {
            const QJsonArray field = f.toArray();
            if (field[1].toString() != u"C")
                continue;
            // Field names are lowered to match the keys of the rows. Without this the lookup would
            // find nothing, and the empty text would pass any size.
            const QString key = field[0].toString().toLower();
            // The length is counted in UTF-16 units, not bytes, so a letter such as š counts as
            // one although it takes two bytes in UTF-8.
            for (const QJsonValue& row : t.value(QStringLiteral("rows")).toArray())
                EXPECT_LE(row.toObject().value(key).toString().size(), field[2].toInt()) << what << ' ' << table.key().toStdString() << '.' << key.toStdString();
        }
    }
}

} // namespace

TEST_F(DemoPackages, APackageOfEveryKindTheDemoFirmHasExportsAndImportsBack)
{
    // Counts the kinds that really made the round trip, over finance and goods together. The check
    // after the loops keeps the test from passing when the catalogs are short or most kinds have
    // no orders.
    int orderKinds = 0;
    for (const char* kind : {"fin", "rob"}) {
        const test::ServerAnswer catalog = op(QStringLiteral("catalog"), QString::fromLatin1(kind), {});
        ASSERT_EQ(catalog.status, 200) << catalog.detail().toStdString();
        for (const QJsonValue& type : catalog.body.value(QStringLiteral("types")).toArray()) {
            const QString vnal = type.toObject().value(QStringLiteral("vnal")).toString();
            const std::string what = std::string(kind) + ' ' + vnal.toStdString();
            // The bounds are left out altogether, which has to work like empty ones: all orders of
            // the kind are exported.
            const QJsonObject parameters{{"vnal", vnal}};
            const test::ServerAnswer exported = op(QStringLiteral("export"), QString::fromLatin1(kind), {{"parameters", parameters}});
            ASSERT_EQ(exported.status, 200) << what << ": " << exported.detail().toStdString();
            const QJsonObject tables = exported.body.value(QStringLiteral("tables")).toObject();
            expectFieldsHold(tables, what);
            const QString headers = QString::fromLatin1(kind) == u"fin" ? QStringLiteral("f_nalog") : QStringLiteral("r_nalog");
            const QJsonArray orders = tables.value(headers).toObject().value(QStringLiteral("rows")).toArray();
            // A kind without orders has still had its export and field sizes checked; there is
            // just nothing to add back.
            if (orders.isEmpty())
                continue;
            ++orderKinds;
            // Its first order back into the same firm year, as a new order after the numbers it has.
            const QString first = orders[0].toObject().value(QStringLiteral("brnal")).toString().trimmed();
            // Exported again with both bounds on the first order, so the package holds that order
            // and the code-list rows it needs. The local name hides the query helper one() for the
            // rest of this block.
            const QJsonObject one = exportOf(QString::fromLatin1(kind), {{"vnal", vnal}, {"from", first}, {"to", first}});
            const QJsonObject from{{"vnal", vnal}, {"start", "1"}};
            // No firm is given, so preview and commit go to the demo firm itself. Start 1 may
            // already be taken there, and the plan then has to move on to a free number, as in the
            // goods test.
            const test::ServerAnswer preview = op(QStringLiteral("preview"), QString::fromLatin1(kind), {{"parameters", from}, {"tables", one}});
            ASSERT_EQ(preview.status, 200) << what << ": " << preview.detail().toStdString();
            ASSERT_EQ(preview.body.value(QStringLiteral("mapping")).toArray().size(), rows(one, headers)) << what;
            const test::ServerAnswer committed =
                op(QStringLiteral("commit"), QString::fromLatin1(kind), {{"plan", preview.body.value(QStringLiteral("plan")).toObject()}});
            ASSERT_EQ(committed.status, 200) << what << ": " << committed.detail().toStdString();
            // Only a lower bound: the total depends on how many rows the order has, which differs
            // from kind to kind.
            EXPECT_GT(committed.body.value(QStringLiteral("added")).toInt(), 0) << what;
        }
    }
    EXPECT_GT(orderKinds, 10);

    // The AOP forms: into the other firm, which has none of them.
    const test::ServerAnswer forms = op(QStringLiteral("catalog"), QStringLiteral("sif"), {});
    ASSERT_EQ(forms.status, 200) << forms.detail().toStdString();
    // The codes go back to the export just as the catalog gave them, so all forms on offer travel
    // in one package.
    QJsonArray codes;
    for (const QJsonValue& form : forms.body.value(QStringLiteral("forms")).toArray())
        codes.append(form.toObject().value(QStringLiteral("sifra")));
    // With no codes the final comparison could hold as 0 equals 0, so an empty list ends the test
    // here.
    ASSERT_FALSE(codes.isEmpty());
    const QJsonObject tables = exportOf(QStringLiteral("sif"), {{"forms", codes}});
    expectFieldsHold(tables, "sif");
    // Forms have no order kind or start number, so this preview carries tables without parameters.
    const test::ServerAnswer preview = op(QStringLiteral("preview"), QStringLiteral("sif"), {{"tables", tables}}, kOther);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const test::ServerAnswer committed = op(QStringLiteral("commit"), QStringLiteral("sif"), {{"plan", preview.body.value(QStringLiteral("plan")).toObject()}}, kOther);
    ASSERT_EQ(committed.status, 200) << committed.detail().toStdString();
    // The total rises by one for each form, whatever else the package tables hold, and it equals
    // the full list because none of the forms was in the other firm before.
    EXPECT_EQ(committed.body.value(QStringLiteral("added")).toInt(), codes.size());
}
