// The goods item operations of zuv_server in their two phases, against a demo firm of their own:
// the bulk item changes, the amounts distributed to the cent, the item information, the price
// export, the levelling and the stock offered from a warehouse.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;
using zuv::test::rob_operations::RobOperations;

namespace {

// The bulk item operations over a fixture document whose items the test sets itself: KAL 2/1 of the
// open order KAL/3, three items.
class RobItemOperations : public RobOperations
{
protected:
    // Gives the tests direct SQL access to the year database behind the server, for setting up
    // rows and for reading columns the endpoints are not asked for. It is a function and not a
    // member, so the static helpers below can call it too.
    static sql::Database yearDb() { return test::demoYearDb(*s_server); }
    // A row is quantity, unit price and discount percent, as text. It carries no article, tax rate
    // or extra JSON, so tests that depend on those set or clear them with their own UPDATE.
    static void setItems(const QList<QStringList>& rows) { test::setFixtureItems(*s_server, rows); }
    // Returns the same triples as setItems takes, as stored text. Comparisons are therefore about
    // digits as well as value: an untouched quantity stays "2", while one that an operation wrote
    // reads "3.000".
    static QList<QStringList> stored() { return test::fixtureItems(*s_server); }
    // SIFOJ is padded with blanks on the left to four characters, and the SQL in this file
    // compares it in that form. There is no "preview" key here: the preview helper returns the
    // body to post as the apply, and a test that expects a refused preview inserts the key itself
    // and posts directly.
    static QJsonObject body(const QString& action, const QJsonObject& parameters, int selected = 1)
    {
        return {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                {"action", action},
                {"selected_rbr", selected},
                {"parameters", parameters}};
    }
};

const QString kItems = QStringLiteral("/rob/dokument/stavke/operation");
const QString kItemInfo = QStringLiteral("/rob/dokument/stavke/info");

// Runs each operation through both phases: the preview must report the count and leave the rows
// alone, and posting the body it returned must then write the expected text.
TEST_F(RobItemOperations, EachBulkChangeGivesExactDecimals)
{
    // The discount of 5 on the second item separates operations that add from those that replace:
    // a delta of 2,5 turns it into 7.50, while a distributed amount overwrites it with 10.0000.
    const QList<QStringList> fixture{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}};
    const struct
    {
        // Mode "M" multiplies and "D" divides, and quantities come out at three places: 2 × 1.5 is
        // 3.000 and 2 / 3 is 0.667. Coefficients and amounts are accepted with a decimal comma or
        // a point. For a price, a coefficient of "0" beside an amount means that no coefficient
        // was entered, so -0,05 is simply added: 3.33 becomes 3.28.
        const char* action;
        QJsonObject parameters;
        // Matters for copy_fields, where it names the item the values are taken from; the other
        // cases change all three items whichever is selected.
        int selected;
        // The number of items the preview says it will change. Copying from item 2 gives 2,
        // because the source item itself is not counted.
        int count;
        QList<QStringList> expected;
    } cases[] = {
        {"quantity", {{"coefficient", "1,5"}, {"mode", "M"}}, 1, 3, {{"3.000", "10.05", "0"}, {"2.250", "3.33", "5"}, {"4.500", "0.10", "0"}}},
        {"quantity", {{"coefficient", "3"}, {"mode", "D"}}, 1, 3, {{"0.667", "10.05", "0"}, {"0.500", "3.33", "5"}, {"1.000", "0.10", "0"}}},
        // 10.05 × 1.1 is 11.055 exactly: half away from zero, never a binary 11.05.
        {"price", {{"coefficient", "1,1"}, {"mode", "M"}, {"amount", "0"}, {"price_source", "entered"}, {"field", "cena"}}, 1, 3,
         {{"2", "11.06", "0"}, {"1.5", "3.66", "5"}, {"3", "0.11", "0"}}},
        {"price", {{"coefficient", "0"}, {"mode", "M"}, {"amount", "-0,05"}, {"price_source", "entered"}, {"field", "cena"}}, 1, 3,
         {{"2", "10.00", "0"}, {"1.5", "3.28", "5"}, {"3", "0.05", "0"}}},
        {"discount_delta", {{"delta", "2,5"}}, 1, 3, {{"2", "10.05", "2.50"}, {"1.5", "3.33", "7.50"}, {"3", "0.10", "2.50"}}},
        // 2.5395 of a document worth 25.395 is 10 % on every position.
        {"discount_amount", {{"amount", "2.5395"}, {"scale", false}, {"second", false}}, 1, 3,
         {{"2", "10.05", "10.0000"}, {"1.5", "3.33", "10.0000"}, {"3", "0.10", "10.0000"}}},
        {"round_price", {{"decimals", "0"}}, 1, 3, {{"2", "10.00", "0"}, {"1.5", "3.00", "5"}, {"3", "0.00", "0"}}},
        {"copy_fields", {{"fields", QJsonArray{"RABAT"}}}, 2, 2, {{"2", "10.05", "5"}, {"1.5", "3.33", "5"}, {"3", "0.10", "5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Resets the items for each case, so that a case never starts from the result of the one
        // before.
        setItems(fixture);
        ServerAnswer first;
        const QJsonObject apply = preview(kItems, body(QString::fromLatin1(c.action), c.parameters, c.selected), &first);
        EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), c.count);
        EXPECT_EQ(stored(), fixture) << "the preview changed nothing";
        const ServerAnswer done = post(kItems, apply);
        // ASSERT leaves the whole test, not just this case, so after a refused apply the remaining
        // cases do not run.
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        EXPECT_EQ(stored(), c.expected);
    }
}

// Margin and second discount live in the JSON column extra rather than in columns of their own.
// The copy has to merge these two keys into the other items' JSON and keep both the other keys
// there and the form in which the source holds the values.
TEST_F(RobItemOperations, ACopyCarriesTheMarginAndTheSecondDiscountAsTheItemHoldsThem)
{
    // The first item has a discount of 7, different from the other two, so a copy that took the
    // discount along would show in the final comparison.
    setItems({{"2", "10.05", "7"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    sql::Database db = yearDb();
    // Keeps the JSON of the document's items, to be written back at the end of the test.
    const QList<QStringList> before = db.query(QStringLiteral("SELECT rbr, extra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    const auto setExtra = [&db](int rbr, const QString& extra) {
        db.execute(QStringLiteral("UPDATE rob_stavke SET extra = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"), {extra, rbr});
    };
    // The two values are deliberately held in different forms, the margin as a "$number" object
    // and the second discount as plain text. The copy must reproduce each as it is.
    setExtra(1, QStringLiteral(R"({"marza":{"$number":"12.5000"},"rabat2":"3"})"));
    // This item checks two things at once: its plain margin "1" must be replaced by the wrapped
    // 12.5000, and its opis, which nobody asked to copy, must survive.
    setExtra(2, QStringLiteral(R"({"opis":"Uz stavku","marza":"1"})"));
    setExtra(3, QStringLiteral("{}"));
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, body(QStringLiteral("copy_fields"), {{"fields", QJsonArray{"MARZA", "RABAT2"}}}, 1), &first);
    EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), 2);
    const ServerAnswer done = post(kItems, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // The key "$number" is quoted inside the JSON path because it starts with the character that
    // denotes the root. COALESCE turns a missing opis into an empty string, so all three rows can
    // be compared as text.
    const QList<QStringList> extras = db.query(QStringLiteral("SELECT json_extract(extra, '$.marza.\"$number\"'), json_extract(extra, '$.rabat2'), "
                                                              "COALESCE(json_extract(extra, '$.opis'), '') FROM rob_stavke WHERE vrsta = 'KAL' "
                                                              "AND sifoj = '   2' AND broj = '1' ORDER BY rbr LIMIT 3"));
    EXPECT_EQ(extras, (QList<QStringList>{{"12.5000", "3", ""}, {"12.5000", "3", "Uz stavku"}, {"12.5000", "3", ""}}));
    EXPECT_EQ(stored().mid(0, 3), (QList<QStringList>{{"2", "10.05", "7"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}})) << "the discount was not asked";
    // The document shows the copied values on its items.
    const QJsonArray rows = items(QStringLiteral("KAL"), QStringLiteral("   2"), QStringLiteral("1"));
    // Guards the access to rows[1] below.
    ASSERT_GE(rows.size(), 2);
    // The document endpoint gives the margin as plain text, without the "$number" object of the
    // database; toString on an object would return an empty string and fail here.
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("marza")).toString(), QStringLiteral("12.5000"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("rabat2")).toString(), QStringLiteral("3"));

    // CENA exists on the items and the price action changes it, but copy_fields does not accept
    // it. The refusal comes in the preview and names the field.
    QJsonObject unknown = body(QStringLiteral("copy_fields"), {{"fields", QJsonArray{"CENA"}}}, 1);
    unknown.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kItems, unknown);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Stavke ovog dokumenta nemaju polje CENA."));
    // Puts the saved JSON back by item number, so the margins and the description set above do not
    // reach later tests.
    for (const QStringList& r : before)
        setExtra(r[0].toInt(), r[1]);
}

TEST_F(RobItemOperations, FillsAddItemsAfterTheLastOne)
{
    // Counts are taken relative to what the document holds now, since this test does not set the
    // items itself.
    const qsizetype before = stored().size();
    // A piece of article 1296 takes 1.5, 2.5 and 3.5 of articles 1002 to 1004.
    const QJsonObject bom = preview(kItems, body(QStringLiteral("bom"), {{"product", "1296"}, {"quantity", "2"}}));
    ASSERT_EQ(post(kItems, bom).status, 200);
    const QList<QStringList> afterBom = stored();
    // One item is added per component. They stand after the existing ones, so the index "before"
    // is the first of them.
    ASSERT_EQ(afterBom.size(), before + 3);
    // Two pieces of the product need 2 × 1.5 of the first component.
    EXPECT_EQ(afterBom[before][0], QStringLiteral("3.000"));
    // Likewise 2 × 3.5 of the third.
    EXPECT_EQ(afterBom[before + 2][0], QStringLiteral("7.000"));

    ServerAnswer first;
    const QJsonObject goods = preview(kItems, body(QStringLiteral("from_goods"), {{"sifra_od", "1010"}, {"sifra_do", "1014"}}), &first);
    // Both ends of the range belong to it: 1010 to 1014 gives five articles.
    EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), 5);
    ASSERT_EQ(post(kItems, goods).status, 200);
    EXPECT_EQ(stored().size(), afterBom.size() + 5);
}

// Covers three refusals: parameters that exclude each other (400), a document that is officialized
// (409), and an apply whose preview no longer matches the stored items (409).
TEST_F(RobItemOperations, RefusesWhatMayNotChangeAndAnApplyOverChangedItems)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    // Two non-zero values are needed for this refusal; a zero on either side counts as not
    // entered, as the price cases of EachBulkChangeGivesExactDecimals show.
    const QJsonObject both = body(QStringLiteral("price"), {{"coefficient", "2"}, {"amount", "1"}, {"price_source", "entered"}});
    QJsonObject bothPreview = both;
    bothPreview.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kItems, bothPreview);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Unesite koeficijent ili iznos, ne oba."));

    QJsonObject official = body(QStringLiteral("quantity"), {{"coefficient", "2"}});
    // insert replaces the source that body() put in and redirects the request to the document of
    // warehouse 1.
    official.insert(QStringLiteral("source"), QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}});
    official.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, official).status, 409);

    // An item edited between the preview and the apply: nothing is changed.
    const QJsonObject apply = preview(kItems, body(QStringLiteral("quantity"), {{"coefficient", "2"}, {"mode", "M"}}));
    // The quantity goes from 2 to 4 behind the back of the preview. The body being applied still
    // belongs to the state with 2.
    setItems({{"4", "10.05", "0"}});
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    // A doubling that went through would have left 4.000 or 8.000 here.
    EXPECT_EQ(stored()[0][0], QStringLiteral("4"));
}

// The amounts of the bulk item changes, on the fixture document's three items alone.
class RobItemAmounts : public RobItemOperations
{
protected:
    // Reads the document again from the server, so the totals are recomputed from the stored
    // percentages and not taken from the answer to the operation.
    static QJsonObject totals()
    {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   2"}, {"broj", "1"}}).body.value(QStringLiteral("totals")).toObject();
    }
    // Runs both phases in one step. The function returns void because ASSERT_EQ needs that; a
    // failure leaves this helper only, and the calling test goes on.
    static void apply(const QString& action, const QJsonObject& parameters)
    {
        const ServerAnswer done = post(kItems, preview(kItems, body(action, parameters)));
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    }
};

// The amount is split in whole cents first and only then expressed as percentages, so the test
// looks at both ends: the stored percentages and the discount total the document computes back
// from them.
TEST_F(RobItemAmounts, ADistributedDiscountAddsUpToTheAmountToTheCent)
{
    const struct
    {
        const char* name;
        QList<QStringList> items;
        const char* amount;
        // Each percentage is the item's cents over its value. In the second case the cents are
        // 0.08, 0.02 and 0, and 0.08 / 20.10 is 0.3980 %. Four places are the least; more are kept
        // where four would lose the cent: 0.34 of 3,000,000.00 would be 0.0000 at four places,
        // while 0.0000113 % gives 0.339, which rounds back to 0.34.
        QStringList percents;
    } cases[] = {
        // A third each would give 0.33 three times; the cent left goes to the first item.
        {"1.00 over three items of 1.00", {{"1", "1.00", "0"}, {"1", "1.00", "0"}, {"1", "1.00", "0"}}, "1.00", {"34.0000", "33.0000", "33.0000"}},
        // Shares 0.0791, 0.0197 and 0.0012: rounded down 0.07, 0.01 and 0; the two cents left go to
        // the second and the first, which lost the most.
        {"0.10 over 20.10, 5.00 and 0.30", {{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}}, "0,10", {"0.3980", "0.4000", "0.0000"}},
        {"the whole value", {{"1", "1.00", "0"}, {"1", "1.00", "0"}, {"1", "1.00", "0"}}, "3.00", {"100.0000", "100.0000", "100.0000"}},
        // At this size a cent is a percentage of seven places (0.34 from 0.0000113, 0.33 from
        // 0.000011): the shares come back whole, not three times 0.33.
        {"1.00 over three items of 3,000,000.00", {{"1", "3000000.00", "0"}, {"1", "3000000.00", "0"}, {"1", "3000000.00", "0"}}, "1.00",
         {"0.0000113", "0.000011", "0.000011"}},
        // Items of the largest value an item holds: a cent is a percentage of twelve places.
        {"two cents over three items of 999,999,999,999.99",
         {{"1", "999999999999.99", "0"}, {"1", "999999999999.99", "0"}, {"1", "999999999999.99", "0"}}, "0.02",
         {"0.000000000001", "0.000000000001", "0.0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(c.items);
        apply(QStringLiteral("discount_amount"), {{"amount", c.amount}, {"scale", false}, {"second", false}});
        QStringList percents;
        for (const QStringList& item : stored())
            percents.append(item[2]);
        EXPECT_EQ(percents, c.percents);
        // The expected total is the entered amount with its decimal comma turned into a point and
        // fixed at two places, so "0,10" is compared as "0.10".
        EXPECT_EQ(totals().value(QStringLiteral("rabat")).toString(),
                  ZuvNumber::parse(QString::fromLatin1(c.amount).replace(u',', u'.')).round(2).fixed(2));
    }
}

// The discount scale of the fixture document's partner and the second discount.
class RobItemScale : public RobItemAmounts
{
protected:
    // The scale is kept by partner and not by document. TRIM removes the padding of the code,
    // which then goes into requests, queries and expected messages as it is.
    static QString partner()
    {
        return yearDb().scalar(QStringLiteral("SELECT TRIM(sifpp) FROM rob_dokumenti WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    }
    // Saves the whole scale, replacing what was there; an empty array leaves the partner without
    // one. The revision is read immediately before the save, so this helper passes the check for a
    // concurrent change.
    static ServerAnswer saveScale(const QJsonArray& rows)
    {
        const ServerAnswer read = get(kScale, {{"sifpp", partner()}});
        EXPECT_EQ(read.status, 200) << read.detail().toStdString();
        return post(kScale, {{"sifpp", partner()}, {"revision", read.body.value(QStringLiteral("revision"))}, {"rows", rows}});
    }
    // Serves both as a row to send and as a row to expect. The server answers with the same keys
    // but always two decimals here, so "0" is sent and "0.00" expected.
    static QJsonObject step(const char* from, const char* rabat) { return {{"od_iznosa", from}, {"rabat", rabat}}; }
    static inline const QString kScale = QStringLiteral("/rob/partner/rabatna-skala");
};

// Checks the choice of the scale step, the distribution over either discount and, after the loop,
// the totals of the document that follow from them.
TEST_F(RobItemScale, TheScaleAndTheSecondDiscountAreDistributedToTheCent)
{
    // Without a partner there is nobody to save a scale for, and the failures below would be
    // misleading.
    ASSERT_FALSE(partner().isEmpty());
    // The thresholds are values of the document from which a percentage applies. The last one is
    // sent with a decimal comma on purpose.
    const ServerAnswer saved = saveScale({step("0", "2"), step("25", "4"), step("100,00", "10")});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value(QStringLiteral("rows")).toArray(),
              (QJsonArray{step("0.00", "2.00"), step("25.00", "4.00"), step("100.00", "10.00")}));
    const QList<QStringList> fixture{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}};
    const struct
    {
        const char* name;
        // An amount of "0" or an empty one beside the scale counts as none entered, so it does not
        // collide with it.
        QJsonObject parameters;
        const char* scalePercent; // empty without the scale
        // In the first case 0.81 of 20.10, 0.20 of 5.00 and 0.01 of 0.30 give 4.0299, 4.0000 and
        // 3.3333. In the second, 0.48 of 4.75 is 10.1053. In the third, 1.01 is split into 0.81,
        // 0.19 and 0.01, which over 20.10, 4.75 and 0.30 gives the same percentages as the first.
        // A distribution over the second discount must leave the first as the literal "0", "5",
        // "0".
        QStringList first, second;
    } cases[] = {
        // Worth 20.10 + 5.00 + 0.30 = 25.40, the document reaches the 25.00 threshold: 4 % is 1.02;
        // shares 0.8071, 0.2007 and 0.0120 rounded down give 1.01, the cent left goes to the first item.
        {"the scale on the first discount", {{"scale", true}, {"amount", "0"}, {"second", false}}, "4.00",
         {"4.0299", "4.0000", "3.3333"}, {"", "", ""}},
        // After the first discount the items are worth 20.10, 4.75 and 0.30; 2.52 of 25.15: shares
        // 2.01, 0.4759 and 0.0300, the cent left to the second item.
        {"an amount on the second discount", {{"scale", false}, {"amount", "2,52"}, {"second", true}}, "",
         {"0", "5", "0"}, {"10.0000", "10.1053", "10.0000"}},
        // 25.15 is past 25.00 as well: 4 % of it is 1.01 (1.006 to the cent).
        {"the scale on the second discount", {{"scale", true}, {"amount", ""}, {"second", true}}, "4.00",
         {"0", "5", "0"}, {"4.0299", "4.0000", "3.3333"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(fixture);
        sql::Database db = yearDb();
        // The second discount is kept in extra, which setItems has no column for. Left in place,
        // the one from the case before would lower the values that the next case distributes over.
        db.execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
        ServerAnswer first;
        const QJsonObject applyBody = preview(kItems, body(QStringLiteral("discount_amount"), c.parameters), &first);
        // Where the scale is not used, the expected text is empty, which also equals what toString
        // gives for a missing or non-text value.
        EXPECT_EQ(first.body.value(QStringLiteral("scale_percent")).toString(), QString::fromLatin1(c.scalePercent));
        const ServerAnswer done = post(kItems, applyBody);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        QStringList percents;
        for (const QStringList& item : stored().mid(0, 3))
            percents.append(item[2]);
        EXPECT_EQ(percents, c.first);
        // The operation writes the second discount as a "$number" object, hence the path. An item
        // without one yields an empty string, matching the expectation of the first case.
        const QList<QStringList> extras = db.query(QStringLiteral("SELECT COALESCE(json_extract(extra, '$.rabat2.\"$number\"'), '') FROM rob_stavke "
                                                                  "WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' ORDER BY rbr LIMIT 3"));
        QStringList seconds;
        for (const QStringList& r : extras)
            seconds.append(r[0]);
        EXPECT_EQ(seconds, c.second);
    }
    // The document's totals take rabat II off what the first discount left, item by item, before VAT:
    // 20.10 - 2.01, 4.75 - 0.48 and 0.30 - 0.03 leave 22.63, on which 20 % gives 3.62 + 0.85 + 0.05.
    setItems(fixture);
    // The tax rates are remembered because the next statement overwrites them with 20 for the sake
    // of round numbers.
    const QList<QStringList> rates =
        yearDb().query(QStringLiteral("SELECT rbr, porez FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}', porez = '20' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    apply(QStringLiteral("discount_amount"), {{"scale", false}, {"amount", "2,52"}, {"second", true}});
    const QJsonObject withSecond = totals();
    // The first discount is still the 5 % on the second item: 5.00 less 4.75.
    EXPECT_EQ(withSecond.value(QStringLiteral("rabat")).toString(), QStringLiteral("0.25"));
    EXPECT_EQ(withSecond.value(QStringLiteral("rabat2")).toString(), QStringLiteral("2.52"));
    // The base is 25.40 less both discounts, 0.25 and 2.52.
    EXPECT_EQ(withSecond.value(QStringLiteral("osnovica")).toString(), QStringLiteral("22.63"));
    EXPECT_EQ(withSecond.value(QStringLiteral("cena2")).toString(), QStringLiteral("22.63"));
    // Tax is rounded item by item and then added up. Taken from the sum, 20 % of 22.63 would be
    // 4.526 and round to 4.53, one cent more than expected here.
    EXPECT_EQ(withSecond.value(QStringLiteral("porez")).toString(), QStringLiteral("4.52"));
    EXPECT_EQ(withSecond.value(QStringLiteral("ukupno")).toString(), QStringLiteral("27.15"));
    const QJsonObject detail =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   2"}, {"broj", "1"}}).body;
    // The item totals are keyed by item number as text, so "2" is the second item, whereas the
    // rows further down are indexed from zero.
    const QJsonObject second = detail.value(QStringLiteral("item_totals")).toObject().value(QStringLiteral("2")).toObject();
    EXPECT_EQ(second.value(QStringLiteral("rabat2")).toString(), QStringLiteral("0.48"));
    EXPECT_EQ(second.value(QStringLiteral("cena2")).toString(), QStringLiteral("4.27"));
    // The amount in the item row must agree with cena2 of the item's totals, 4.75 less 0.48.
    EXPECT_EQ(detail.value(QStringLiteral("rows")).toArray().at(1).toObject().value(QStringLiteral("iznos")).toString(), QStringLiteral("4.27"));
    // Gives every item its former tax rate back.
    for (const QStringList& r : rates)
        yearDb().execute(QStringLiteral("UPDATE rob_stavke SET porez = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"),
                         {r[1], r[0]});
    // The scale's 1.02 is what the document now shows as its discount.
    setItems(fixture);
    // Removes the second discount just tested; otherwise the scale would be applied to items that
    // still carry it.
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    apply(QStringLiteral("discount_amount"), {{"scale", true}, {"amount", "0"}, {"second", false}});
    EXPECT_EQ(totals().value(QStringLiteral("rabat")).toString(), QStringLiteral("1.02"));
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    // The scale belongs to the partner and outlives the document's items, so it is emptied here
    // for the tests that follow.
    ASSERT_EQ(saveScale({}).status, 200);
}

// First the refusals when a scale is applied, then those when it is saved, then the concurrent
// change and the unknown partner. The saving part relies on the scale that the last applying case
// leaves behind.
TEST_F(RobItemScale, RefusesAScaleThatCannotBeKeptOrApplied)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const QString p = partner();
    const struct
    {
        const char* name;
        // An empty array is saved as well, which is how the first case gets a partner without a
        // scale.
        QJsonArray scale; // saved first when the case is about applying it
        QJsonObject parameters;
        int status;
        QString detail;
    } cases[] = {
        {"no scale", {}, {{"scale", true}, {"amount", "0"}}, 400, QStringLiteral("Partner ") + p + QStringLiteral(" nema rabatnu skalu.")},
        {"below the first threshold", {step("30", "5")}, {{"scale", true}, {"amount", "0"}}, 400,
         QStringLiteral("Vrednost dokumenta 25.40 ne dostiže prvi prag rabatne skale partnera ") + p + QStringLiteral(" (30.00).")},
        {"both an amount and the scale", {step("0", "5")}, {{"scale", true}, {"amount", "1"}}, 400,
         QStringLiteral("Unesite iznos rabata ili primenite rabatnu skalu partnera, ne oba.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the scale of the previous case, so every case sees just its own thresholds.
        ASSERT_EQ(saveScale(c.scale).status, 200);
        QJsonObject request = body(QStringLiteral("discount_amount"), c.parameters);
        request.insert(QStringLiteral("preview"), true);
        const ServerAnswer refused = post(kItems, request);
        EXPECT_EQ(refused.status, c.status);
        EXPECT_EQ(refused.detail(), c.detail);
    }
    // This is the scale from the last case above, step("0", "5"), as it is stored with two
    // decimals. Reordering those cases or adding one at the end changes what has to stand here.
    const QList<QStringList> kept = {{"0.00", "5.00"}};
    const struct
    {
        const char* name;
        QJsonArray rows;
        // Thresholds are compared by value, so 10 and 10.00 are the same one and the message shows
        // it at two places. A third decimal is refused instead of being rounded.
        QString detail;
    } bad[] = {
        {"over 100 %", {step("0", "101")}, QStringLiteral("Rabat skale mora biti između 0 i 100.")},
        {"a negative threshold", {step("-1", "5")}, QStringLiteral("Prag rabatne skale ne sme biti negativan.")},
        {"a threshold twice", {step("10", "5"), step("10.00", "6")}, QStringLiteral("Prag 10.00 je naveden dva puta.")},
        {"three places", {step("10.005", "5")}, QStringLiteral("Prag rabatne skale ima najviše dve decimale: 10.005.")},
        {"not a number", {step("deset", "5")}, QStringLiteral("Od iznosa: neispravan broj deset.")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // The helper fetches a current revision each time, so these refusals are about the rows
        // and not about a stale read.
        const ServerAnswer refused = saveScale(c.rows);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.detail(), c.detail);
        EXPECT_EQ(yearDb().query(QStringLiteral("SELECT od_iznosa, rabat FROM rob_partner_rabat_skala WHERE sifpp = ?"), {p}), kept)
            << "a refused save keeps the scale";
    }
    // A save over a revision someone else has moved on from.
    const qint64 revision = get(kScale, {{"sifpp", p}}).body.value(QStringLiteral("revision")).toVariant().toLongLong();
    // This save moves the revision on from the one remembered above.
    ASSERT_EQ(saveScale({step("0", "3")}).status, 200);
    // Posted directly, because saveScale would read the new revision and the conflict would not
    // arise. The row itself is valid, which leaves the old revision as the cause of the 409.
    const ServerAnswer stale = post(kScale, {{"sifpp", p}, {"revision", revision}, {"rows", QJsonArray{step("0", "9")}}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Rabatnu skalu partnera je u međuvremenu promenio drugi operater. Učitajte je ponovo."));
    const ServerAnswer unknown = get(kScale, {{"sifpp", "NEMA-TAKVOG"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.detail(), QStringLiteral("Partner NEMA-TAKVOG ne postoji."));
    // Leaves the partner without a scale again.
    ASSERT_EQ(saveScale({}).status, 200);
}

// Rounding goes straight from the full value to the requested places. The values are chosen close
// to a half, where rounding in two steps or in binary would give another digit.
TEST_F(RobItemAmounts, RoundingHappensOnceToThePlacesAsked)
{
    const struct
    {
        const char* action;
        QJsonObject parameters;
        QList<QStringList> items;
        // A half goes away from zero: 0.0005 becomes 0.001 and 0.00005 becomes 0.0001. At one
        // place the text still has two decimals, so 0.05 is stored as 0.10. In the discount cases
        // 97.66 + 2.3449 would be 100.0049, and the item is held at 100.00.
        QList<QStringList> expected;
    } cases[] = {
        // 12.3449 at three places is 12.345, never 12.35 by a second rounding.
        {"round_price", {{"decimals", "3"}}, {{"1", "12.3449", "0"}, {"1", "0.0005", "0"}, {"1", "7", "0"}},
         {{"1", "12.345", "0"}, {"1", "0.001", "0"}, {"1", "7.000", "0"}}},
        {"round_price", {{"decimals", "4"}}, {{"1", "12.34449", "0"}, {"1", "0.00005", "0"}, {"1", "7", "0"}},
         {{"1", "12.3445", "0"}, {"1", "0.0001", "0"}, {"1", "7.0000", "0"}}},
        {"round_price", {{"decimals", "1"}}, {{"1", "12.3449", "0"}, {"1", "0.05", "0"}, {"1", "7", "0"}},
         {{"1", "12.30", "0"}, {"1", "0.10", "0"}, {"1", "7.00", "0"}}},
        // A change of the discount keeps the four places it is given, and two at least.
        {"discount_delta", {{"delta", "2,3449"}}, {{"1", "1", "0"}, {"1", "1", "5"}, {"1", "1", "97.66"}},
         {{"1", "1", "2.3449"}, {"1", "1", "7.3449"}, {"1", "1", "100.00"}}},
        {"discount_delta", {{"delta", "0.004"}}, {{"1", "1", "0"}, {"1", "1", "5"}, {"1", "1", "0.0051"}},
         {{"1", "1", "0.004"}, {"1", "1", "5.004"}, {"1", "1", "0.0091"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        setItems(c.items);
        apply(QString::fromLatin1(c.action), c.parameters);
        // Compared as text, so missing or surplus zeros fail as well as a wrong value.
        EXPECT_EQ(stored(), c.expected);
    }
}

// The information endpoint has a single phase: it answers at once and returns nothing to apply.
TEST_F(RobItemOperations, InformationGivesTheDefaultsAndFindsAnItemByItsBarCode)
{
    const ServerAnswer defaults = post(kItemInfo, {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                                                   {"action", "defaults"}});
    ASSERT_EQ(defaults.status, 200) << defaults.detail().toStdString();
    EXPECT_EQ(defaults.body.value(QStringLiteral("price_columns")).toArray().size(), 1);
    // The warehouse offered for stock questions is the document's own SIFOJ, in its padded form.
    EXPECT_EQ(defaults.body.value(QStringLiteral("stock_mag")).toString(), QStringLiteral("   2"));

    // Takes the article of item 2, whichever it is, so the test does not depend on a fixed code in
    // the demo document.
    const QString sifra = yearDb().scalar(QStringLiteral("SELECT sifra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' "
                                                         "AND rbr = 2"));
    // The bar code is put on the article's row in s_roba and not on the item: the search has to go
    // from the code to the article and from there to the item of this document.
    yearDb().execute(QStringLiteral("UPDATE s_roba SET barkod = '8600000000017' WHERE sifra = ?"), {sifra});
    const QJsonObject source{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}};
    const ServerAnswer found = post(kItemInfo, {{"source", source}, {"action", "barcode"}, {"barcode", "8600000000017"}});
    ASSERT_EQ(found.status, 200) << found.detail().toStdString();
    // The answer is the item number, which a client can then select.
    EXPECT_EQ(found.body.value(QStringLiteral("rbr")).toInt(), 2);
    const ServerAnswer missing = post(kItemInfo, {{"source", source}, {"action", "barcode"}, {"barcode", "123"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.detail(), QStringLiteral("U dokumentu nema stavke sa bar kodom 123."));
}

} // namespace

namespace {

using RobArticleInformation = RobOperations;

// The alias gives the test a suite name of its own, so the set-up of the fixture runs for it
// separately. The document is the one of warehouse 1 that the bulk changes refuse with 409; asking
// for information about it is allowed.
TEST_F(RobArticleInformation, TheSelectedItemsArticleIsShownPerWarehouse)
{
    const QJsonObject source{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}};
    const ServerAnswer a = post(QStringLiteral("/rob/dokument/stavke/info"), {{"source", source}, {"action", "general_all"}, {"selected_rbr", 1}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray sections = a.body["sections"].toArray();
    // Guards sections[0] below.
    ASSERT_FALSE(sections.isEmpty());
    const QJsonArray rows = sections[0].toObject()["rows"].toArray();
    QStringList labels;
    for (const QJsonValue& r : rows)
        labels.append(r.toObject()["label"].toString());
    // Looks the label up among the rows instead of at a fixed position, so added rows do not break
    // the test. The label is the one for the booked stock.
    EXPECT_TRUE(labels.contains(QStringLiteral("Proknjiženo stanje")));
    // An item number that the document does not have is a bad request, 400, unlike the bar code
    // not found, which is 404.
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/stavke/info"), {{"source", source}, {"action", "general_all"}, {"selected_rbr", 99}}).status, 400);
}

} // namespace

namespace {

using RobStockFill = RobItemOperations;

TEST_F(RobStockFill, AFillFromTheStockListTakesTheBookedStockOfTheWarehouse)
{
    // The officialized receipts of warehouse 1 leave articles in stock; only those with stock come.
    const qsizetype before = stored().size();
    ServerAnswer first;
    const QJsonObject apply = preview(QStringLiteral("/rob/dokument/stavke/operation"),
                                      body(QStringLiteral("from_stock"), {{"stock_mag", "   1"}, {"quantity_filter", "+"}, {"include_unposted", false},
                                                                         {"date_from", "2026-01-01"}, {"as_of", "2026-12-31"}}),
                                      &first);
    // How many articles have stock depends on the demo data, so the test takes the number from the
    // preview and checks the apply against it.
    const int count = first.body.value(QStringLiteral("count")).toInt();
    // With a count of zero, both the size check and the loop at the end would pass without having
    // tested anything.
    EXPECT_GT(count, 0);
    ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavke/operation"), apply).status, 200);
    const QList<QStringList> after = stored();
    ASSERT_EQ(after.size(), before + count);
    // Starts at the first added item; the quantities that were there before do not come from the
    // stock. The conversion to double serves just for the sign.
    for (qsizetype i = before; i < after.size(); ++i)
        EXPECT_GT(after[i][0].toDouble(), 0.0) << after[i][0].toStdString();
}

} // namespace

namespace {

using RobPriceLists = RobItemOperations;

TEST_F(RobPriceLists, PricesComeFromTheChosenListAndItemsItLacksStay)
{
    const ServerAnswer lists = post(QStringLiteral("/rob/dokument/stavke/info"),
                                    {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}}, {"action", "price_lists"}});
    ASSERT_EQ(lists.status, 200);
    QStringList codes;
    for (const QJsonValue& r : lists.body["rows"].toArray())
        codes.append(r.toObject()["SIFRA"].toString());
    // Compared with its order: the goods list first, then the retail list of warehouse 2, the
    // warehouse of this document.
    EXPECT_EQ(codes, (QStringList{"ROBA", "MP2"}));

    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    // setItems does not set the article, so item 1 is given one that the retail list prices.
    test::demoYearDb(*s_server).execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1001' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 1"));
    // Coefficient 1 with mode "M" takes the list price over unchanged.
    const QJsonObject apply = preview(QStringLiteral("/rob/dokument/stavke/operation"),
                                      body(QStringLiteral("price_import"), {{"price_source", "list"}, {"price_list", "MP2"}, {"coefficient", "1"},
                                                                           {"mode", "M"}, {"field", "cena"}}));
    ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavke/operation"), apply).status, 200);
    // The retail list of warehouse 2 prices article 1001 at 59.99 and holds none of the others.
    EXPECT_EQ(stored()[0][1], QStringLiteral("59.99"));
    // An article that the list does not have keeps its price; it is neither emptied nor set to
    // zero.
    EXPECT_EQ(stored()[1][1], QStringLiteral("3.33"));
}

} // namespace

namespace {

using RobStockOrder = RobItemOperations;

// This operation needs two previews. The first, without a selection, offers the articles with
// their stock; the second, with the selection, returns the body that can be applied.
TEST_F(RobStockOrder, TheFirstPreviewOffersTheStockAndTheSelectionIsAdded)
{
    // The same object is used for both previews, so the selection is judged under the same
    // warehouse and filter under which it was offered.
    QJsonObject parameters{{"stock_mag", "   1"}, {"include_unposted", true}};
    QJsonObject offer = body(QStringLiteral("stock_order"), parameters);
    offer.insert(QStringLiteral("preview"), true);
    const ServerAnswer first = post(kItems, offer);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QJsonArray candidates = first.body["candidates"].toArray();
    // Guards candidates[0], which supplies the article code for the selection.
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_TRUE(candidates[0].toObject().contains(QStringLiteral("OP_STOCK")));

    const qsizetype before = stored().size();
    // The same article is selected twice, once with 2,5 and once with 0. The zero line must be
    // dropped, which is why the count below is 1 and one item is added.
    parameters.insert(QStringLiteral("selection"), QJsonArray{QJsonObject{{"SIFRA", candidates[0].toObject()["SIFRA"]}, {"KOLICINA", "2,5"}},
                                                              QJsonObject{{"SIFRA", candidates[0].toObject()["SIFRA"]}, {"KOLICINA", "0"}}});
    ServerAnswer second;
    const QJsonObject apply = preview(kItems, body(QStringLiteral("stock_order"), parameters), &second);
    EXPECT_EQ(second.body["count"].toInt(), 1);
    ASSERT_EQ(post(kItems, apply).status, 200);
    ASSERT_EQ(stored().size(), before + 1);
    // The new item stands last, with the quantity written at three places.
    EXPECT_EQ(stored().last()[0], QStringLiteral("2.500"));
}

} // namespace

namespace {

// Exporting a document's prices into one of the firm's price lists.
class RobPriceExport : public RobItemOperations
{
protected:
    // Hides the function of the base class, so it has to call that one first: s_server is needed
    // for the database opened next. The three items get three different articles, because a price
    // list can hold one price per article.
    static void SetUpTestSuite()
    {
        RobItemOperations::SetUpTestSuite();
        sql::Database db = test::demoYearDb(*s_server);
        const char* const codes[] = {"1201", "1202", "1203"};
        for (int i = 0; i < 3; ++i)
            db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"),
                       {QString::fromLatin1(codes[i]), i + 1});
    }
    // Ordered by code, which is also the order of items 1 to 3, so the result can be compared with
    // the item prices position by position.
    static QStringList goodsPrices()
    {
        QStringList prices;
        for (const QStringList& r : yearDb().query(QStringLiteral("SELECT cena FROM s_roba WHERE sifra IN ('1201', '1202', '1203') ORDER BY sifra")))
            prices.append(r[0]);
        return prices;
    }
    // Returns the whole list of a warehouse as "code=price", including articles the document does
    // not have, so a test notices rows added or changed by mistake.
    static QStringList retailPrices(const QString& sifoj)
    {
        QStringList prices;
        for (const QStringList& r : yearDb().query(QStringLiteral("SELECT sifra || '=' || cena FROM pos_prices WHERE sifoj = ? ORDER BY sifra"), {sifoj}))
            prices.append(r[0]);
        return prices;
    }
    // Without a source the request stays on the fixture document. The list is named by its code:
    // "ROBA" for the goods list, "MP" with a number for the retail list of that warehouse.
    static QJsonObject exportBody(const QString& list, const QString& coefficient, const QString& mode, const QJsonObject& source = {})
    {
        QJsonObject b = body(QStringLiteral("price_export"), {{"field", "cena"}, {"price_list", list}, {"price_column", "0"},
                                                             {"coefficient", coefficient}, {"mode", mode}, {"goods_type", ""}});
        if (!source.isEmpty())
            b.insert(QStringLiteral("source"), source);
        return b;
    }
    // Takes the body by value, so setting the preview key does not alter the caller's object. The
    // default token is evaluated at each call.
    static ServerAnswer refusedPreview(QJsonObject b, const QString& token = s_token)
    {
        b.insert(QStringLiteral("preview"), true);
        return post(kItems, b, token);
    }
};

TEST_F(RobPriceExport, TheGoodsListAndARetailListGetTheScaledPricesExactly)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const QStringList before = goodsPrices();
    // The highest revision over all goods, so that the exported article must receive a newer one
    // than any article had before.
    const qint64 revBefore = yearDb().scalar(QStringLiteral("SELECT MAX(_rev) FROM s_roba")).toLongLong();
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("ROBA"), QStringLiteral("1,1"), QStringLiteral("M")), &first);
    EXPECT_EQ(first.body["count"].toInt(), 3);
    EXPECT_EQ(goodsPrices(), before) << "the preview changed nothing";
    const ServerAnswer done = post(kItems, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // 10.05 × 1.1 = 11.055, 3.33 × 1.1 = 3.663, 0.10 × 1.1 = 0.11: half away from zero.
    EXPECT_EQ(goodsPrices(), (QStringList{"11.06", "3.66", "0.11"}));
    // The clients' copies of the goods list follow the change.
    EXPECT_GT(yearDb().scalar(QStringLiteral("SELECT _rev FROM s_roba WHERE sifra = '1201'")).toLongLong(), revBefore);
    EXPECT_EQ(fixtureItems(*s_server), (QList<QStringList>{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}}))
        << "the document itself stays as it was";

    // Divided by 2 into the retail list of warehouse 2, next to the prices it already has.
    const QJsonObject retail = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("2"), QStringLiteral("D")));
    ASSERT_EQ(post(kItems, retail).status, 200);
    // 10.05 / 2 is 5.025 and 3.33 / 2 is 1.665, both a half at the third place, so they become
    // 5.03 and 1.67. The rows of 1001 and 1003 belong to the list and not to the document, and
    // they keep their prices.
    EXPECT_EQ(retailPrices(QStringLiteral("   2")), (QStringList{"1001=59.99", "1003=120.00", "1201=5.03", "1202=1.67", "1203=0.05"}));
    // Once more with another coefficient: the same rows change, none is added.
    ASSERT_EQ(post(kItems, preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M")))).status, 200);
    // The prices are computed from the document again and not from what the list holds: 10.05 × 1
    // is 10.05, not 5.03.
    EXPECT_EQ(retailPrices(QStringLiteral("   2")), (QStringList{"1001=59.99", "1003=120.00", "1201=10.05", "1202=3.33", "1203=0.10"}));
}

// The export writes to the price list and leaves the document as it is, so the status that blocks
// a bulk change with 409 is no obstacle here.
TEST_F(RobPriceExport, AnOfficializedDocumentExportsToo)
{
    const QJsonObject official{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}};
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M"), official), &first);
    EXPECT_EQ(first.body["count"].toInt(), 6);
    ASSERT_EQ(post(kItems, apply).status, 200);
    const QString sifra = yearDb().scalar(QStringLiteral("SELECT sifra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   1' AND broj = '1' AND rbr = 1"));
    const QString cena = yearDb().scalar(QStringLiteral("SELECT cena FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   1' AND broj = '1' AND rbr = 1"));
    // With coefficient 1 the list must hold the item's price as it stands.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT cena FROM pos_prices WHERE sifoj = '   2' AND sifra = ?"), {sifra}), cena);
}

TEST_F(RobPriceExport, RefusesWhatTheOperatorOrTheListDoNotAllow)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const struct
    {
        QJsonObject body;
        // Selects the token of the second operator, who lacks the right to change s_roba and the
        // right to warehouse 4. The other cases use the ordinary token, so rights do not come into
        // them.
        bool operator01;
        int status;
        // The last message shows 1.2.3 for the entered "1,2,3": commas are turned into points
        // before the number is read. A coefficient of 0 is refused here, whereas the price action
        // takes it as not entered.
        const char* detail;
    } cases[] = {
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M")), true, 403, "Nemate pravo izmene šifarnika s_roba."},
        {exportBody(QStringLiteral("MP4"), QStringLiteral("1"), QStringLiteral("M")), true, 403, "Nemate pravo na magacin 4."},
        {exportBody(QStringLiteral("XX"), QStringLiteral("1"), QStringLiteral("M")), false, 400, "Cenovnik XX ne postoji."},
        {exportBody(QString(), QStringLiteral("1"), QStringLiteral("M")), false, 400, "Izaberite cenovnik."},
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("0"), QStringLiteral("M")), false, 400, "Koeficijent ne sme biti 0."},
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("1,2,3"), QStringLiteral("M")), false, 400, "Koeficijent: neispravan broj 1.2.3."},
    };
    const QStringList before = goodsPrices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const ServerAnswer a = refusedPreview(c.body, c.operator01 ? s_token01 : s_token);
        EXPECT_EQ(a.status, c.status);
        // The expected messages contain letters outside Latin-1, so they are read as UTF-8.
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    QJsonObject column = exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M"));
    // toObject returns a copy, so the changed parameters have to be inserted into the request
    // again.
    QJsonObject parameters = column["parameters"].toObject();
    parameters.insert(QStringLiteral("price_column"), QStringLiteral("3"));
    column.insert(QStringLiteral("parameters"), parameters);
    EXPECT_EQ(refusedPreview(column).detail(), QStringLiteral("Cenovnik ROBA ima samo kolonu 0."));

    // Two items of one article with different prices: the list could keep only one of them.
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1201' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 3"));
    // Items 1 and 3 now share article 1201 at 10.05 and 0.10.
    const ServerAnswer twice = refusedPreview(exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M")));
    // Restores the article before the checks, so that the next preview meets three different
    // articles again.
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1203' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 3"));
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.detail(), QStringLiteral("Artikal 1201 ima u dokumentu različite cene (stavke 1 i 3); cenovnik može dobiti samo jednu."));
    EXPECT_EQ(goodsPrices(), before);

    // A list price that changed after the preview: the apply is refused and the list keeps it.
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M")));
    // The changed row is in the target list and not in the document, so the comparison at the
    // apply has to cover the prices about to be overwritten. OR REPLACE works whether or not the
    // list already has 1202.
    yearDb().execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   2', '1202', '7.77')"));
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    // An apply that went through would have written 3.33 over it.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT cena FROM pos_prices WHERE sifoj = '   2' AND sifra = '1202'")), QStringLiteral("7.77"));
}

} // namespace

namespace {

// The levelling of warehouse 3's book prices into document N 3/1 (the fixture's moves).
class RobLevelling : public RobOperations
{
protected:
    // Adds the stock movements of warehouse 3 on top of the common set-up; articles 9001 to 9004
    // and document N 3/1 come from there.
    static void SetUpTestSuite()
    {
        RobOperations::SetUpTestSuite();
        test::seedLevelling(*s_server);
    }
    // Supplies defaults that cover all four articles up to the end of the year. There is
    // deliberately no price source among them, so a caller that leaves it out tests that refusal.
    static QJsonObject levelBody(const QJsonObject& parameters, const QString& broj = QStringLiteral("1"))
    {
        QJsonObject p{{"sifra_od", "9001"}, {"sifra_do", "9004"}, {"as_of", "2026-12-31"}, {"include_zero_stock", true}, {"article_kind", "R"}};
        // insert replaces an existing key, so what the caller passes wins over the defaults.
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            p.insert(it.key(), it.value());
        return {{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", broj}}}, {"action", "level"}, {"selected_rbr", 0}, {"parameters", p}};
    }
    // The rows hold article, quantity, new price, old price and the levelling amount.
    static QList<QStringList> levelled(const QString& broj = QStringLiteral("1")) { return test::levellingItems(*s_server, broj); }
    static void clear(const QString& broj = QStringLiteral("1"))
    {
        test::demoYearDb(*s_server).execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'N' AND sifoj = '   3' AND broj = ?"), {broj});
    }
};

// A receipt of warehouse 3 not yet officialized, dated after every fixture move: its items' prices
// come from the average book price of the stock or from the article's card.
TEST_F(RobLevelling, AverageAndPlannedPricesComeFromTheStockAndFromTheCard)
{
    sql::Database db = test::demoYearDb(*s_server);
    // The empty status keeps this receipt out of the booked stock. Its items, one piece at 1.00
    // each, would otherwise shift the averages: 9001 would no longer be 1230.00 / 12 = 102.50.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) VALUES('PRI', '   3', '903', 'KAL', '90', "
                              "'2026-06-30', '')"));
    const char* const codes[] = {"9001", "9002", "9003"};
    for (int i = 0; i < 3; ++i)
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                  "VALUES('PRI', '   3', '903', ?, ?, 'Artikal', 'kom', '1', '1.00', '0', '20.00', '1')"),
                   {i + 1, QString::fromLatin1(codes[i])});
    const struct
    {
        const char* action;
        const char* source;
        QStringList prices;
    } cases[] = {
        // 9001: 12 worth 1230.00; 9002: 4 worth 180.00 (bought less 10 %); 9003: none left, last in at 30.00.
        {"price_import", "average", {"102.50", "45.00", "30.00"}},
        {"price_import", "planned", {"110.00", "50.00", "35.00"}},
        // "U odnosu na cenu": the book price, then the planned one, each times 2.
        {"price", "average", {"205.00", "90.00", "60.00"}},
        {"price", "planned", {"220.00", "100.00", "70.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.source);
        // Back to 1.00 before each case, so an operation that writes nothing cannot pass on a
        // price left by the previous case.
        db.execute(QStringLiteral("UPDATE rob_stavke SET cena = '1.00' WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
        // The coefficient is 2 for the action "price" and 1 for the import, which makes the
        // results of the two actions differ for the same source. The amount "0" counts as not
        // entered.
        const QJsonObject parameters{{"price_source", c.source}, {"field", "cena"}, {"mode", "M"}, {"amount", "0"},
                                     {"coefficient", QString::fromLatin1(c.action) == u"price" ? "2" : "1"}};
        const QJsonObject request{{"source", QJsonObject{{"VRSTA", "PRI"}, {"SIFOJ", "   3"}, {"BROJ", "903"}}},
                                  {"action", c.action},
                                  {"selected_rbr", 1},
                                  {"parameters", parameters}};
        const ServerAnswer done = post(kItems, preview(kItems, request));
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        QStringList prices;
        // Ordered by item number, which follows the order of the codes above.
        for (const QStringList& r : db.query(QStringLiteral("SELECT cena FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903' "
                                                            "ORDER BY rbr")))
            prices.append(r[0]);
        EXPECT_EQ(prices, c.prices);
    }
    // The receipt is removed with its items, because RefusesAnotherKindAndAnApplyOverChangedStock
    // inserts one under the same number 903.
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
}

// The order picked from warehouse 3's stock (12, 4, 0 and 1 of articles 9001 to 9004) shows each
// card's minimum and proposes what the stock lacks to it.
TEST_F(RobLevelling, AnOrderFromTheStockShowsTheCardsMinimumAndProposesWhatIsLacking)
{
    sql::Database db = test::demoYearDb(*s_server);
    // 9003 gets no minimum and should then show 0. The "1,5" is stored with a comma on purpose and
    // must come back as 1.5.
    const char* const minimums[][2] = {{"9001", "15"}, {"9002", "2"}, {"9004", "1,5"}};
    for (const auto& m : minimums)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_roba_details(sifra, min_kol) VALUES(?, ?)"),
                   {QString::fromLatin1(m[0]), QString::fromLatin1(m[1])});
    // Asks for the offer without a selection, so nothing is applied. The document is of warehouse
    // 2 while the stock is read from warehouse 3, as stock_mag says.
    const auto candidates = [](bool belowMinimum) {
        const QJsonObject request{{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                                  {"action", "stock_order"},
                                  {"selected_rbr", 0},
                                  {"preview", true},
                                  {"parameters", QJsonObject{{"stock_mag", "   3"}, {"sifra_od", "9001"}, {"sifra_do", "9004"},
                                                             {"below_minimum", belowMinimum}}}};
        const ServerAnswer a = post(kItems, request);
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT needs a void
        // function.
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        QStringList rows;
        for (const QJsonValue& v : a.body.value(QStringLiteral("candidates")).toArray()) {
            const QJsonObject o = v.toObject();
            // Quantities travel as exact decimal text, never as JSON numbers.
            rows.append(o.value(QStringLiteral("SIFRA")).toString() + u' ' + o.value(QStringLiteral("OP_STOCK")).toString() + u' '
                        + o.value(QStringLiteral("OP_MIN")).toString() + u' ' + o.value(QStringLiteral("KOLICINA")).toString());
        }
        return rows;
    };
    // The proposal is the minimum less the stock: 15 - 12 is 3.000 and 1.5 - 1 is 0.500. Where the
    // stock covers the minimum, as with 4 against 2, it is 0 and not negative.
    EXPECT_EQ(candidates(false), QStringList({"9001 12 15 3.000", "9002 4 2 0", "9003 0 0 0", "9004 1 1.5 0.500"}));
    // 9003 has neither stock nor a minimum, so it is not below it and drops out together with
    // 9002.
    EXPECT_EQ(candidates(true), QStringList({"9001 12 15 3.000", "9004 1 1.5 0.500"}));
    // Removes the minimums, so they do not show up in later offers from this stock.
    db.execute(QStringLiteral("DELETE FROM _zuv_roba_details WHERE sifra IN ('9001', '9002', '9004')"));
}

TEST_F(RobLevelling, EachPriceSourceGivesTheStockItsNewPriceAndTheExactDifference)
{
    // Puts a price for 9001 into the retail list, for the last case below.
    test::demoYearDb(*s_server).execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   3', '9001', '120.00')"));
    // The last column is the quantity times the difference of the prices. For 9001 that is 12 ×
    // (110.00 - 102.50) = 90.00, as of 1 March 7 × (110.00 - 100.00) = 70.00, from the last
    // receipt 12 × 3.50 = 42.00 and from the list 12 × 17.50 = 210.00. An article without stock,
    // such as 9003, gets its new price with a difference of 0.00.
    const struct
    {
        const char* name;
        QJsonObject parameters;
        QList<QStringList> expected; // sifra, kolicina, cena, stara_cena, izn_niv
    } cases[] = {
        // 9001: 12 worth 1230.00 (book price 102.50); 9002: 4 worth 180.00; 9003: none left, last in at 30.00.
        {"planned", {{"price_source", "planned"}},
         {{"9001", "12.000", "110.00", "102.50", "90.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}, {"9003", "0.000", "35.00", "30.00", "0.00"}}},
        {"planned, without zero stock", {{"price_source", "planned"}, {"include_zero_stock", false}},
         {{"9001", "12.000", "110.00", "102.50", "90.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}}},
        // Before the receipt of 10 March: 7 worth 700.00.
        {"planned, as of 1 March", {{"price_source", "planned"}, {"as_of", "2026-03-01"}},
         {{"9001", "7.000", "110.00", "100.00", "70.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}, {"9003", "0.000", "35.00", "30.00", "0.00"}}},
        // The last receipt's price, before its discount: 9003 and 9004 are at it already.
        {"last_in", {{"price_source", "last_in"}},
         {{"9001", "12.000", "106.00", "102.50", "42.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}}},
        // The retail list of warehouse 3 prices 9001 alone.
        {"list", {{"price_source", "list"}, {"price_list", "MP3"}, {"price_column", "0"}}, {{"9001", "12.000", "120.00", "102.50", "210.00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with a document without items, which the check after the preview also
        // depends on.
        clear();
        ServerAnswer first;
        const QJsonObject apply = preview(kItems, levelBody(c.parameters), &first);
        EXPECT_EQ(first.body["count"].toInt(), c.expected.size());
        EXPECT_TRUE(levelled().isEmpty()) << "the preview changed nothing";
        const ServerAnswer done = post(kItems, apply);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        EXPECT_EQ(levelled(), c.expected);
    }
}

TEST_F(RobLevelling, ARepeatedLevellingRecomputesItsItemsAndAnOfficializedOneIsBooked)
{
    clear();
    // The first run is made as of an earlier day on purpose: 9001 is then levelled for 7 pieces
    // from 100.00, so the second run has something to correct.
    ASSERT_EQ(post(kItems, preview(kItems, levelBody({{"price_source", "planned"}, {"as_of", "2026-03-01"}}))).status, 200);
    // The operator's own description of an item stays.
    sql::Database db = test::demoYearDb(*s_server);
    // Replaces the generated description of item 2 with one of the operator's.
    db.execute(QStringLiteral("UPDATE rob_stavke SET extra = json_set(extra, '$.opis', 'Popis 3') WHERE vrsta = 'N' AND sifoj = '   3' AND broj = '1' AND rbr = 2"));
    ServerAnswer again;
    ASSERT_EQ(post(kItems, preview(kItems, levelBody({{"price_source", "planned"}}), &again)).status, 200);
    // The same three items are written again; a run that added its items would leave six.
    EXPECT_EQ(again.body["count"].toInt(), 3);
    EXPECT_EQ(levelled(), (QList<QStringList>{{"9001", "12.000", "110.00", "102.50", "90.00"},
                                              {"9002", "4.000", "50.00", "45.00", "20.00"},
                                              {"9003", "0.000", "35.00", "30.00", "0.00"}}));
    // The lambda is called on the spot, so the list can be const.
    const QStringList descriptions = [&db] {
        QStringList d;
        for (const QStringList& r : db.query(QStringLiteral("SELECT json_extract(extra, '$.opis') FROM rob_stavke WHERE vrsta = 'N' AND sifoj = '   3' "
                                                            "AND broj = '1' ORDER BY rbr")))
            d.append(r[0]);
        return d;
    }();
    // The generated descriptions follow the new figures: item 1 had been levelled from 100.00 and
    // now says 102.50 and 90.00. Just the text that was changed by hand is left alone.
    EXPECT_EQ(descriptions, (QStringList{"Stara cena 102.50, nivelacija 90.00", "Popis 3", "Stara cena 30.00, nivelacija 0.00"}));

    // Officialized, the levelling is part of the book value: a second one to the same prices finds nothing.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '*' WHERE vrsta = 'N' AND sifoj = '   3' AND broj = '1'"));
    // A second levelling document for the same warehouse, dated after the one now officialized.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('N', '   3', '2', 'KAL', '90', '2026-07-01')"));
    ServerAnswer second;
    preview(kItems, levelBody({{"price_source", "planned"}}, QStringLiteral("2")), &second);
    // The booked difference is part of the value: 9001 is worth 1230.00 + 90.00 = 1320.00, which
    // over 12 pieces is exactly the planned 110.00, and 9002 likewise 200.00 / 4 = 50.00.
    EXPECT_EQ(second.body["count"].toInt(), 0);
    // The stock stays 12: the article information does not count a levelling as an issue.
    const ServerAnswer info = post(kItemInfo, {{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", "1"}}}, {"action", "general_all"},
                                               {"selected_rbr", 1}});
    ASSERT_EQ(info.status, 200) << info.detail().toStdString();
    // Stays null if the label is not found, so the comparison below fails instead of passing
    // unnoticed.
    QJsonValue booked;
    for (const QJsonValue& r : info.body["sections"].toArray()[0].toObject()["rows"].toArray()) {
        if (r.toObject()["label"].toString() == u"Proknjiženo stanje")
            booked = r.toObject()["value"];
    }
    // Here the quantity comes as a "$number" object with exact text, unlike the stock column of
    // the document below, which is plain text.
    EXPECT_EQ(booked, QJsonValue(QJsonObject{{"$number", "12"}}));
    // Nor does the document's own stock column.
    const QJsonArray rows = items(QStringLiteral("N"), QStringLiteral("   3"), QStringLiteral("1"));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].toObject()["sifra"].toString().trimmed(), QStringLiteral("9001"));
    // Converted to a number because the count of decimals does not matter here; 12 is exact in
    // binary, so the comparison for equality holds.
    EXPECT_EQ(rows[0].toObject()["stanje_magacina"].toString().toDouble(), 12.0) << rows[0].toObject()["stanje_magacina"].toString().toStdString();
    // The officialized levelling itself may no longer be changed.
    QJsonObject onOfficial = levelBody({{"price_source", "planned"}});
    onOfficial.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, onOfficial).status, 409);
}

TEST_F(RobLevelling, RefusesAnotherKindAndAnApplyOverChangedStock)
{
    sql::Database db = test::demoYearDb(*s_server);
    // A document of its own, because the test before this one officializes number 1, and an
    // officialized document is refused whatever the parameters are.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('N', '   3', '3', 'KAL', '90', '2026-07-02')"));
    QJsonObject other = levelBody({{"price_source", "planned"}});
    // The parameters are valid, so the kind of the document is what leads to the refusal.
    other.insert(QStringLiteral("source"), QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}});
    other.insert(QStringLiteral("preview"), true);
    const ServerAnswer kind = post(kItems, other);
    EXPECT_EQ(kind.status, 400);
    EXPECT_EQ(kind.detail(), QStringLiteral("Obračun razlike u ceni formira se samo u dokumentu nivelacije (vrsta N)."));
    // levelBody has no default for the price source, so an empty parameter object means that none
    // was chosen.
    QJsonObject noSource = levelBody({}, QStringLiteral("3"));
    noSource.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, noSource).detail(), QStringLiteral("Izaberite cenu na koju se izravnava knjigovodstvena cena."));
    QJsonObject badDay = levelBody({{"price_source", "planned"}, {"as_of", "2026-13-45"}}, QStringLiteral("3"));
    badDay.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, badDay).detail(), QStringLiteral("Stanje na dan: neispravan datum 2026-13-45."));

    // A receipt booked between the preview and the apply changes the stock: nothing is formed.
    const QJsonObject apply = preview(kItems, levelBody({{"price_source", "planned"}}, QStringLiteral("3")));
    // The status "*" makes the receipt count at once, and its date lies before the day of the
    // levelling. With one more piece at 40.00, article 9002 would have 5 pieces worth 220.00, a
    // book price of 44.00 and not the 45.00 of the preview.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) VALUES('PRI', '   3', '903', 'KAL', '90', '2026-04-01', '*')"));
    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('PRI', '   3', '903', 1, '9002', '1', '40.00')"));
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    // The refusal covers the whole operation: the articles whose stock did not change get no items
    // either.
    EXPECT_TRUE(levelled(QStringLiteral("3")).isEmpty());
}

} // namespace

namespace {

using RobStockTransfers = RobLevelling;

TEST_F(RobStockTransfers, AnOfficializedTransferLeavesOneWarehouseAndEntersTheOther)
{
    sql::Database db = test::demoYearDb(*s_server);
    // For a transfer, sifoj is the warehouse the goods leave and sifpp, otherwise the partner,
    // names the one they enter. With the status "*" it is booked.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, status) "
                              "VALUES('PRE', '   3', '901', 'KAL', '90', '   1', '2026-04-01', '*')"));
    // One piece is all that warehouse 3 has of 9004, so the transfer empties it.
    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('PRE', '   3', '901', 1, '9004', '1', '20.00')"));
    // Returns the stock figures of 9004 for a warehouse. The document in the request stays the
    // same and is not changed, since just the offer is asked for.
    const auto offered = [](const char* mag) {
        QJsonObject offer{{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", "1"}}},
                          {"action", "stock_order"},
                          {"selected_rbr", 0},
                          {"parameters", QJsonObject{{"stock_mag", mag}, {"sifra_od", "9004"}, {"sifra_do", "9004"}}},
                          {"preview", true}};
        const ServerAnswer a = post(kItems, offer);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        const QJsonArray rows = a.body["candidates"].toArray();
        // Without a candidate an empty object is returned; its missing keys then fail the
        // comparisons, where an index into an empty array would be invalid.
        return rows.isEmpty() ? QJsonObject() : rows[0].toObject();
    };
    const QJsonObject from = offered("   3");
    // The receipt from the fixture is the one in, the transfer the one out. The article is still
    // offered although nothing is left of it.
    EXPECT_EQ(from["OP_IN"], QJsonValue("1"));
    EXPECT_EQ(from["OP_OUT"], QJsonValue("1"));
    EXPECT_EQ(from["OP_STOCK"], QJsonValue("0"));
    const QJsonObject to = offered("   1");
    // The same single document appears as an entry here, without a receipt of its own for
    // warehouse 1.
    EXPECT_EQ(to["OP_IN"], QJsonValue("1"));
    EXPECT_EQ(to["OP_STOCK"], QJsonValue("1"));
}

} // namespace
