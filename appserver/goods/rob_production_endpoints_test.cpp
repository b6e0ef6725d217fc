// The production reports against the running server over the demo's work order: its documents,
// the materials used and the products received equal what sqlite3 sums over the linked documents;
// the bills of materials scale and price; every code's bad input is refused with its reason.

#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// The tests send production reports to the running server and check the answers against figures
// they work out themselves. body() fills in a complete request, report() posts it, and year()
// opens the demo firm's 2026 database, from which the expected sums, prices and bills of materials
// are read. workOrder() and products() pick the demo records the tests start from, so nothing is
// compared until those are known to exist.
class RobProduction : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static QJsonObject body(const QString& code, QJsonObject extra = {})
    {
        // Every key gets a valid neutral value, so a test names only what it varies and a refusal
        // can come only from that.
        QJsonObject b{{"report", code},    {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"drafts", false},
                      {"raw_mags", QJsonArray()}, {"product_mags", QJsonArray()}, {"work_order", ""},    {"article_from", ""},
                      {"article_to", ""},  {"series", ""},             {"quantity", "1"},          {"other_costs", "0"},
                      {"price_mode", "U"}, {"by_product", false},      {"by_documents", false}};
        // insert() replaces a key that is already there, so extra wins over the defaults:
        // {"quantity", "2,5"} takes the place of "1".
        for (auto it = extra.begin(); it != extra.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }
    static ServerAnswer report(const QString& code, QJsonObject extra = {})
    {
        return post(QStringLiteral("/rob/operativni"), body(code, std::move(extra)));
    }
    static sql::Database year()
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    }
    // Codes can be stored with padding, as the literal '   4' below shows, so they are trimmed
    // before being compared with what the server returns.
    static QString workOrder() { return year().scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_rn WHERE TRIM(tip) = '' ORDER BY sifra LIMIT 1")); }
    // The products of the official receipt of the work order that have bills of materials.
    static QStringList products()
    {
        QStringList out;
        // The join drops receipt items whose bill is missing, empty or '[]'. That is why this
        // gives two products while the receipt itself has four items. Ordering by rbr keeps
        // products()[0] the same article in every call.
        for (const QStringList& r : year().query(QStringLiteral("SELECT TRIM(s.sifra) FROM rob_stavke s JOIN _zuv_roba_details r ON TRIM(r.sifra) = TRIM(s.sifra) AND r.normativ NOT IN ('', '[]') "
                                                                "WHERE s.vrsta = 'PRI' AND s.sifoj = '   4' AND s.broj = '2' ORDER BY s.rbr")))
            out << r[0];
        return out;
    }
    static QMap<QString, QString> column(const ServerAnswer& a, const char* key, const char* value, const QJsonArray& rows = {})
    {
        // Both sides are kept as text, so comparisons also check the number of decimals: "12.5" is
        // not "12.500". If a key occurs in several rows, the last one stays.
        QMap<QString, QString> out;
        // An empty rows argument means the answer's own "rows"; a caller with a nested table
        // passes that table instead.
        for (const QJsonValue& v : rows.isEmpty() ? a.body.value("rows").toArray() : rows)
            out.insert(v[QLatin1StringView(key)].toString(), v[QLatin1StringView(value)].toString());
        return out;
    }
};

TEST_F(RobProduction, TheDemoWorkOrderHasItsDocumentsMaterialsAndProducts)
{
    const QString order = workOrder();
    ASSERT_FALSE(order.isEmpty());
    // Later steps index products()[0], so a wrong count must end the test here.
    ASSERT_EQ(products().size(), 2);

    // Documents: the official ones, and with the drafts all four.
    const ServerAnswer documents = report(QStringLiteral("PRO2"));
    ASSERT_EQ(documents.status, 200) << documents.detail().toStdString();
    EXPECT_EQ(documents.body.value("rows").toArray().size(), 2);
    EXPECT_EQ(report(QStringLiteral("PRO2"), {{"drafts", true}}).body.value("rows").toArray().size(), 4);
    EXPECT_EQ(documents.body.value("work_order_names").toObject().value(order).toString(), QStringLiteral("Izrada polica za magacin"));

    // Materials: what sqlite3 sums over the official requisition of the order.
    const ServerAnswer use = report(QStringLiteral("PRO1"), {{"by_product", true}, {"by_documents", true}});
    ASSERT_EQ(use.status, 200) << use.detail().toStdString();
    QMap<QString, QString> expected;
    // Filtering on status leaves out the drafts, as the report does by default. printf gives three
    // decimals, the form in which material_qty is returned.
    for (const QStringList& r : year().query(QStringLiteral("SELECT TRIM(s.sifra), printf('%.3f', SUM(CAST(s.kolicina AS REAL))) FROM rob_stavke s "
                                                            "JOIN rob_dokumenti d USING(vrsta, sifoj, broj) WHERE TRIM(d.brdok) = ? "
                                                            "AND d.vrsta = 'TRE' AND TRIM(d.status) <> '' GROUP BY 1"),
                                             {order}))
        expected.insert(r[0], r[1]);
    // Two empty maps would compare equal and prove nothing, and firstKey() and first() below need
    // at least one entry.
    ASSERT_FALSE(expected.isEmpty());
    // Comparing whole maps also catches a material that is missing from the report or should not
    // be there.
    EXPECT_EQ(column(use, "sifra", "material_qty"), expected);
    const QJsonArray sections = use.body.value("sections").toArray();
    // by_product and by_documents ask for one section each, and their order is fixed: products
    // first, documents second.
    ASSERT_EQ(sections.size(), 2);
    const QJsonObject made = sections[0].toObject();
    EXPECT_EQ(made.value("kind").toString(), QStringLiteral("products"));
    EXPECT_EQ(made.value("rows").toArray().size(), 4); // every item of the official receipt
    const QJsonArray groups = made.value("material_groups").toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]["work_order"].toString(), order);
    EXPECT_TRUE(groups[0]["shared"].toBool()); // several products share the order's use
    EXPECT_EQ(groups[0]["products"].toArray().size(), 4);
    // With a single group holding all the use, its value has to equal the total of the whole
    // report.
    EXPECT_EQ(groups[0]["totals"]["iznos"], use.body.value("totals")["iznos"]);
    EXPECT_EQ(sections[1]["title"].toString(), QStringLiteral("Dokumenti"));

    // Use by the bills of materials against the use booked.
    const ServerAnswer norms = report(QStringLiteral("PRO3"));
    ASSERT_EQ(norms.status, 200) << norms.detail().toStdString();
    // The expected use is built from the receipt: each part's quantity in the bill times the
    // quantity received, added up over the products.
    QMap<QString, ZuvNumber> expectedUse;
    for (const QString& p : products()) {
        const ZuvNumber made = ZuvNumber::parse(year().scalar(
            QStringLiteral("SELECT kolicina FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   4' AND broj = '2' AND TRIM(sifra) = ?"), {p}));
        for (const QJsonValue& part :
             QJsonDocument::fromJson(year().scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {p}).toUtf8()).array()) {
            // The part's naziv is the key that is matched with the report's "sifra" column further
            // down.
            const QString m = part["naziv"].toString();
            // Products may share a material, so their shares are added: 2 per piece for 3 pieces
            // and 1 per piece for 4 pieces make 10.
            expectedUse[m] = expectedUse.value(m, ZuvNumber::fromInt(0)) + ZuvNumber::parse(part["kolicina"].toString()) * made;
        }
    }
    const QMap<QString, QString> byNorm = column(norms, "sifra", "expected");
    ASSERT_FALSE(expectedUse.isEmpty());
    // The loop runs over the bills, so a material that was booked but stands in no bill is not
    // compared here.
    for (auto it = expectedUse.cbegin(); it != expectedUse.cend(); ++it)
        EXPECT_EQ(byNorm.value(it.key()), it->round(3).fixed(3)) << it.key().toStdString();
    EXPECT_EQ(column(norms, "sifra", "actual").value(expected.firstKey()), expected.first());
    for (const QJsonValue& v : norms.body.value("rows").toArray()) {
        const ZuvNumber diff = ZuvNumber::parse(v["actual"].toString()) - ZuvNumber::parse(v["expected"].toString());
        // An actual use of 12 against 10 expected gives more 2 and less 0; 8 against 10 gives 0
        // and 2. In both cases more minus less is the signed difference.
        EXPECT_EQ(ZuvNumber::parse(v["more"].toString()) - ZuvNumber::parse(v["less"].toString()), diff);
    }

    // Products produced with their norms scaled.
    const ServerAnswer produced = report(QStringLiteral("PRO4"), {{"article_from", products()[0]}, {"article_to", products()[0]}});
    ASSERT_EQ(produced.status, 200) << produced.detail().toStdString();
    for (const QJsonValue& v : produced.body.value("rows").toArray()) {
        EXPECT_EQ(v["sifra"].toString(), products()[0]);
        // The norm for one piece is scaled by the pieces made: 0.5 for each of 4 pieces requires
        // 2.
        EXPECT_EQ(ZuvNumber::parse(v["required"].toString()), ZuvNumber::parse(v["quantity"].toString()) * ZuvNumber::parse(v["product_qty"].toString()));
    }

    // A material's work orders, and the series of the receipt.
    const ServerAnswer ordersOfMaterial = report(QStringLiteral("PRO7"), {{"article_from", expected.firstKey()}});
    ASSERT_EQ(ordersOfMaterial.status, 200) << ordersOfMaterial.detail().toStdString();
    // The material's total over its work orders must agree with the quantity PRO1 was checked for.
    EXPECT_EQ(ordersOfMaterial.body.value("totals")["material_qty"].toString(), expected.first());
    // The pattern is in lower case and ends in a wildcard, yet finds two rows, while the full code
    // in upper case below finds one. So the filter must ignore case and accept %.
    const ServerAnswer series = report(QStringLiteral("SERIES"), {{"series", "s-2026-%"}});
    ASSERT_EQ(series.status, 200) << series.detail().toStdString();
    EXPECT_EQ(series.body.value("rows").toArray().size(), 2);
    EXPECT_EQ(report(QStringLiteral("SERIES"), {{"series", "S-2026-01"}}).body.value("rows").toArray().size(), 1);
}

TEST_F(RobProduction, RequiredMaterialsAndTheCostPriceFollowTheBillOfMaterials)
{
    // value(0) returns an empty string for an empty list, so missing demo data fails the assertion
    // below instead of indexing past the end.
    const QString product = products().value(0);
    ASSERT_FALSE(product.isEmpty());
    // The quantity is typed with a decimal comma and has to be read as 2.5.
    const ServerAnswer needed = report(QStringLiteral("PRO5"), {{"article_from", product}, {"quantity", "2,5"}, {"drafts", true}});
    ASSERT_EQ(needed.status, 200) << needed.detail().toStdString();
    ASSERT_FALSE(needed.body.value("rows").toArray().isEmpty());
    for (const QJsonValue& v : needed.body.value("rows").toArray()) {
        const ZuvNumber required = ZuvNumber::parse(v["required"].toString());
        EXPECT_EQ(required, ZuvNumber::parse(v["quantity"].toString()) * ZuvNumber::parse(QStringLiteral("2.5")));
        const ZuvNumber stock = ZuvNumber::parse(v["stock"].toString());
        const ZuvNumber zero = ZuvNumber::fromInt(0);
        // Negative stock covers nothing. With 5 required, a stock of 2 leaves 3 missing, a stock
        // of -3 leaves 5 and not 8, and a stock of 7 leaves 0.
        const ZuvNumber covered = stock > zero ? stock : zero;
        EXPECT_EQ(ZuvNumber::parse(v["missing"].toString()), required > covered ? required - covered : zero) << v["sifra"].toString().toStdString();
    }

    // Priced at the articles' own prices, plus the other costs.
    const ServerAnswer cost = report(QStringLiteral("PRO6"), {{"article_from", product}, {"article_to", product}, {"price_mode", "C"},
                                                               {"other_costs", "100,50"}});
    ASSERT_EQ(cost.status, 200) << cost.detail().toStdString();
    ZuvNumber materials = ZuvNumber::fromInt(0);
    for (const QJsonValue& v : cost.body.value("rows").toArray()) {
        const QString price = year().scalar(QStringLiteral("SELECT cena FROM s_roba WHERE TRIM(sifra) = ?"), {v["material"].toString()});
        EXPECT_EQ(v["cena"].toString(), ZuvNumber::parse(price).round(2).fixed(2));
        // The price is rounded before it is multiplied: 10 pieces at 1.234 are worth 12.30, not
        // 12.34.
        EXPECT_EQ(v["iznos"].toString(), (ZuvNumber::parse(v["quantity"].toString()) * ZuvNumber::parse(price).round(2)).round(2).fixed(2));
        // Adding the rounded row values makes the cost price agree with the rows as shown.
        materials = materials + ZuvNumber::parse(v["iznos"].toString());
    }
    const QJsonObject summary = cost.body.value("sections").toArray()[0].toObject().value("rows").toArray()[0].toObject();
    EXPECT_EQ(summary.value("cena_kostanja").toString(), (materials + ZuvNumber::parse(QStringLiteral("100.50"))).fixed(2));
    // For the other price modes only acceptance is checked, not the prices they lead to.
    for (const char* mode : {"U", "B", "I", "D", "P"})
        EXPECT_EQ(report(QStringLiteral("PRO6"), {{"article_from", product}, {"article_to", product}, {"price_mode", mode}}).status, 200) << mode;
}

TEST_F(RobProduction, BadInputIsRefusedWithItsReason)
{
    // This finds an article that exists but has no details row, so the refusal concerns the
    // missing bill and not an unknown code.
    const QString noBill = year().scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE TRIM(sifra) NOT IN (SELECT TRIM(sifra) FROM _zuv_roba_details) "
                                                        "ORDER BY sifra LIMIT 1"));
    struct Case
    {
        const char* code;
        // These keys are laid over the valid defaults of body(). An empty object means that the
        // default itself, a blank article, is the bad input.
        QJsonObject extra;
        int status;
        QString detail;
    };
    const QList<Case> cases{
        {"PRO1", {{"work_order", "RN-NEMA"}}, 400, QStringLiteral("Radni nalog ne postoji: RN-NEMA")},
        {"PRO2", {{"raw_mags", QJsonArray{"99"}}}, 400, QStringLiteral("Magacin ne postoji: 99")},
        {"PRO4", {{"article_from", "NEMA-TOGA"}}, 400, QStringLiteral("Artikal ne postoji: NEMA-TOGA")},
        {"PRO5", {}, 400, QStringLiteral("Unesite gotov proizvod.")},
        {"PRO5", {{"article_from", noBill}}, 400, QStringLiteral("Gotov proizvod nema normativ: ") + noBill},
        {"PRO5", {{"article_from", products().value(0)}, {"quantity", "0"}}, 400, QStringLiteral("Količina GP mora biti broj veći od nule.")},
        {"PRO6", {{"price_mode", "X"}}, 400, QStringLiteral("Nepoznata cena materijala: X")},
        {"PRO6", {{"other_costs", "mnogo"}}, 400, QStringLiteral("Ostali troškovi moraju biti broj.")},
        {"PRO7", {}, 400, QStringLiteral("Unesite materijal.")},
        {"PRO3", {{"datum_od", "2026-12-31"}, {"datum_do", "2026-01-01"}}, 400, QStringLiteral("Datum do mora biti veći ili jednak datumu od.")},
    };
    // EXPECT lets the remaining cases run after a failure, and the code printed with it tells
    // which case failed.
    for (const Case& c : cases) {
        const ServerAnswer a = report(QString::fromLatin1(c.code), c.extra);
        EXPECT_EQ(a.status, c.status) << c.code << " " << c.detail.toStdString();
        EXPECT_EQ(a.detail(), c.detail) << c.code;
    }
    // PRO1 never reads the article keys: an unknown article there is no error.
    EXPECT_EQ(report(QStringLiteral("PRO1"), {{"article_from", "NEMA-TOGA"}}).status, 200);
}

} // namespace
