// Ledger balances over a snapshot's journal with every filter, and the two-pass calculation of a
// form: loops, self references, other forms, expressions, scaling and rounding.

#include "finance/aop/zuv_aop_calculation.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zuv;
using namespace zuv::aop;

namespace {

// Builds one journal row the way a snapshot carries it, with amounts and dates as text. The last
// two dates are optional, and passing nullptr leaves the key out altogether, so tests can tell a
// row without an order or due date from one whose date falls outside the period.
QJsonObject entry(const char* konto, const char* sifoj, const char* subanal, const char* vnal, const char* dug,
                  const char* pot, const char* datum, const char* datnal = nullptr, const char* datval = nullptr)
{
    QJsonObject r{{"konto", konto}, {"sifoj", sifoj}, {"subanal", subanal}, {"vnal", vnal},
                  {"dug", dug},     {"pot", pot},     {"datum", datum}};
    if (datnal)
        r.insert("aop_datnal", datnal);
    if (datval)
        r.insert("datval", datval);
    return r;
}

// The fixed ledger behind nearly all expected figures, for a period covering 2026. Account prefix
// 20 nets 100 - 0 + 50 - 20 + 0 - 30 = 100. The 7 has no date and the 5 is dated 2027, so neither
// counts. Prefix 4350 nets -200 - 50 = -250 and 6000 nets -1500, which makes -1650 in all.
// Changing a row here shifts the expectations of many tests.
QJsonArray journal()
{
    return QJsonArray{
        entry("2020", "1", "P1", "PS", "100", "0", "2026-01-01"),
        entry("2020", "1", "P2", "10", "50", "20", "2026-03-15T10:00:00", "2025-12-31"),
        entry("20  ", "2", "P1", "10", "0", "30", "2026-12-31", nullptr, "2027-01-15"),
        entry("2040", "3", "", "10", "7", "0", ""),
        entry("2040", "3", "", "10", "5", "0", "2027-01-01"),
        entry("4350", "1", "", "PS", "0", "200", "2026-01-01"),
        entry("4350", "2", "", "10", "30", "80", "2026-06-30", "2026-07-01"),
        entry("6000", "2", "", "10", "0", "1499", "2026-05-05"),
        entry("6000", "4", "", "10", "0", "1", "2026-05-05"),
    };
}

// Whole C1 holds units 1 and 2, and C2 holds unit 3. The last row has a blank type, so unit 4
// counts as belonging to no whole, although C3 is written beside it.
QJsonArray centers()
{
    return QJsonArray{QJsonObject{{"tip", "*"}, {"sifra", "C1"}, {"sifoj", "1"}},
                      QJsonObject{{"tip", "*"}, {"sifra", "C1"}, {"sifoj", "2"}},
                      QJsonObject{{"tip", "*"}, {"sifra", "C2"}, {"sifoj", "3"}},
                      QJsonObject{{"tip", " "}, {"sifra", "C3"}, {"sifoj", "4"}}};
}

// Assembles a complete snapshot that a test can narrow. Entries in parameters replace defaults of
// the same name, because insert overwrites an existing key. Digits default to 0 so that figures
// stay unscaled unless a test asks for scaling. The global gsw_psnal matches the PS that marks
// opening entries in the journal.
QJsonObject snapshot(const QJsonArray& rows, QJsonObject parameters = {}, QJsonArray journalRows = journal())
{
    QJsonObject p{{"form", "BS"}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"digits", 0}};
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        p.insert(it.key(), it.value());
    return {{"rows", rows},
            {"journal", journalRows},
            {"centers", centers()},
            {"parameters", p},
            {"globals", QJsonObject{{"*", QJsonObject{{"gsw_psnal", "PS"}}}}}};
}

// One counter shared by all rows of all tests, so each built row gets its own number. The values
// depend on which tests ran before, so compare them with the source row and never with a literal.
int g_auto = 0;

// A position row, zeroed unless told otherwise. Extra is applied last and so wins over the
// defaults, which is how a test plants stale or last-year values.
QJsonObject pos(const QString& code, const QJsonObject& extra = {})
{
    QJsonObject r{{"tip", "*"}, {"sifra", code}, {"cena1", "0"}, {"cenap", "0"}, {"auto", ++g_auto}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// A definition line under a position: rbr is its place, tel its sign and fax its definition, such
// as "S-20" for kind S of account 20. It has no cena1 at first, so any amount found later was put
// there by the calculation or by extra.
QJsonObject line(const QString& code, int rbr, const char* tel, const char* fax, const QJsonObject& extra = {})
{
    QJsonObject r{{"tip", "Z"}, {"sifra", code}, {"rbr", rbr}, {"tel", tel}, {"fax", fax}, {"auto", ++g_auto}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Returns the message of a ZuvError, or an empty text if the call went through. Other exception
// types are not caught and fail the test that made the call.
QString error(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return {};
}

// Finds a position by code alone, and a line by code and rbr. Codes are compared with aopSame, so
// "BS0000-" finds the row stored as "BS0000- ".
const QJsonObject* rowOf(const ZuvAopCalculation& c, const QString& code, const QString& tip = "*", int rbr = 0)
{
    for (const QJsonObject& r : c.rows()) {
        if (aopSame(r.value("sifra").toString(), code) && r.value("tip").toString() == tip
            && (tip == "*" || r.value("rbr").toInt() == rbr))
            return &r;
    }
    return nullptr;
}

// Gives "?" for a missing position, so a wrong code shows up as a failed comparison and not as a
// null dereference.
QString cena(const ZuvAopCalculation& c, const QString& code)
{
    const QJsonObject* r = rowOf(c, code);
    return r ? r->value("cena1").toString() : QStringLiteral("?");
}

} // namespace

TEST(AopBalances, EveryKindAndFilter)
{
    ZuvAopCalculation c(snapshot({}));
    const ZuvValue none;
    // Wraps unit codes in an interpreter array. An empty list gives an empty array, which is a
    // different argument from the nil in none, and the table tries both.
    auto units = [](std::initializer_list<const char*> codes) {
        ZuvList list;
        for (const char* code : codes)
            list.emplace_back(QString::fromUtf8(code));
        return ZuvValue(std::make_shared<ZuvArrayData>(std::move(list)));
    };
    // One call of balance() per row, with the expected result as text so that sign and formatting
    // are compared too.
    struct Case
    {
        const char* account;
        const char* kind;
        ZuvValue oj;
        std::optional<QString> sub;
        bool byVal;
        const char* condition;
        const char* expected;
    } cases[] = {
        {"20", "S", none, {}, false, "", "100"},      // prefix; empty date and a later one left out
        {"20#", "S", none, {}, false, "", "-30"},     // exact, trailing spaces of the row ignored
        {"20", "1", none, {}, false, "", "100"},
        {"20", "2", none, {}, false, "", "0"},
        {"20", "D", none, {}, false, "", "50"},       // opening entries never in the turnover
        {"20", "P", none, {}, false, "", "50"},
        {"20", "3", none, {}, false, "", "100"},
        {"20", "4", none, {}, false, "", "100"},
        {"20", "5", none, {}, false, "", "0"},
        {"4350", "S", none, {}, false, "", "-250"},
        {"4350", "1", none, {}, false, "", "0"},
        {"4350", "2", none, {}, false, "", "250"},
        {"4350", "3", none, {}, false, "", "200"},
        {"", "S", none, {}, false, "", "-1650"},      // the empty account takes every row
        {"20", "S", units({"1", "2"}), {}, false, "", "100"},
        {"20", "S", ZuvValue(QStringLiteral("1")), {}, false, "", "130"},
        {"20", "S", units({}), {}, false, "", "100"},
        {"20", "S", none, QStringLiteral("P1"), false, "", "70"},
        {"20", "S", none, QStringLiteral("P1  "), false, "", "70"},
        {"20", "S", none, {}, true, "", "0"},          // by due date: after the period
        {"20", "S", none, {}, false, "DUG > 40", "130"},
        {"20", "S", none, {}, false, "SUBANAL == 'P2' .AND. YEAR(DATUM) == 2026", "30"},
    };
    // Kinds 1 and 2 give the balance only on its own side: 4350 nets -250, so kind 2 gives 250 and
    // kind 1 gives 0. Unit 1 alone leaves out the -30 of unit 2, hence 130. Subanalytics P1 gives
    // 100 - 30 = 70. By due date the result is 0, since one row of account 20 has such a date and
    // it lies in 2027.
    for (const Case& k : cases) {
        EXPECT_EQ(c.balance(k.account, k.kind, k.oj, k.sub, k.byVal, k.condition).toString(),
                  QString::fromUtf8(k.expected))
            << k.account << " " << k.kind << " " << k.condition;
    }
}

// Account 6000 has 1499 in unit 2 and 1 in unit 4, so each result shows which units were let in:
// C1 gives -1499, the units of no whole give -1, and both together give -1500.
TEST(AopBalances, OrganisationalWholes)
{
    ZuvAopCalculation c1(snapshot({}, {{"center", "C1"}}));
    EXPECT_EQ(c1.balance("6000", "S").toString(), "-1499");
    EXPECT_EQ(c1.unitList({}), (QStringList{"1", "2"}));
    // A whole without units: the units of no whole, C3's row not being a whole's row.
    ZuvAopCalculation c9(snapshot({}, {{"center", "C9"}}));
    EXPECT_EQ(c9.balance("6000", "S").toString(), "-1");
    // A units argument, even an empty array, sets the wholes aside.
    EXPECT_EQ(c9.balance("6000", "S", ZuvValue(std::make_shared<ZuvArrayData>())).toString(), "-1500");
    // The report's own unit parameter restricts the balance as well, without any units argument in
    // the call.
    ZuvAopCalculation unit(snapshot({}, {{"sifoj", "2"}}));
    EXPECT_EQ(unit.balance("6000", "S").toString(), "-1499");
}

// With by_nalog set, aop_datnal decides the period and rows without it drop out. For 4350 only the
// row of 2026-07-01 is left, 30 - 80 = -50. For account 20 the only such date is 2025-12-31,
// before the period, so the result is 0.
TEST(AopBalances, ByOrderDate)
{
    ZuvAopCalculation c(snapshot({}, {{"by_nalog", true}}));
    EXPECT_EQ(c.balance("4350", "S").toString(), "-50");
    EXPECT_EQ(c.balance("20", "S").toString(), "0");
}

// Checks KN as expressions call it, then uses rowsScanned() to see whether a balance came from the
// cache. A repeated call with the same arguments must leave the counter unchanged.
TEST(AopBalances, LegacyFunctionAndCache)
{
    ZuvAopCalculation c(snapshot({}));
    ZuvRuntime& rt = c.runtime();
    EXPECT_EQ(rt.expression("KN('20')").number().toString(), "100");
    EXPECT_EQ(rt.expression("KN('20', 'D')").number().toString(), "50");
    EXPECT_EQ(rt.expression("KN('20', 'S', {'1'})").number().toString(), "130");
    // The exact account leaves one row, whose debit is 0, so the condition removes it and the
    // result is 0 instead of -30.
    EXPECT_EQ(rt.expression("KN('20#', 'S', NIL, NIL, .F., 'DUG > 0')").number().toString(), "0");
    const std::int64_t scanned = c.rowsScanned();
    EXPECT_EQ(rt.expression("KN('20')").number().toString(), "100");
    EXPECT_EQ(c.rowsScanned(), scanned);
    // A kind outside the table scans, fails and leaves nothing in the cache.
    EXPECT_EQ(error([&] { c.balance("20", "Q"); }), "Nepoznat AOP tip Q");
    const std::int64_t afterFirst = c.rowsScanned();
    EXPECT_GT(afterFirst, scanned);
    EXPECT_EQ(error([&] { c.balance("20", "Q"); }), "Nepoznat AOP tip Q");
    EXPECT_GT(c.rowsScanned(), afterFirst);
    // Only the account's own rows are visited.
    const std::int64_t before = c.rowsScanned();
    c.balance("4350", "D");
    EXPECT_EQ(c.rowsScanned() - before, 2);
}

namespace {

// A host that counts how often a scan gives way and lets a test act at that moment. Questions for
// the user interface are run at once, in the same call.
class CountingHost : public ZuvHost
{
public:
    std::function<void(ZuvRuntime&)> onYield;
    int yields = 0;
    void yieldPoint(ZuvRuntime& rt) override
    {
        ++yields;
        if (onYield)
            onYield(rt);
    }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
};

} // namespace

// 5,000 rows with a pause after every 2,000 give two yields, at 2,000 and 4,000. The count goes by
// rows visited and not by rows accepted, because a filter that matches nothing would otherwise run
// without a chance to cancel.
TEST(AopBalances, LongScansYieldAndStopByRowsScanned)
{
    QJsonArray rows;
    for (int i = 0; i < 5000; ++i)
        rows.append(entry("9000", "1", "X", "10", "1", "0", "2026-02-02"));
    ZuvAopCalculation c(snapshot({}, {}, rows));
    CountingHost host;
    c.runtime().host = &host;
    // No row passes the filter, and still the scan breathes every 2,000 rows.
    EXPECT_EQ(c.balance("9", "S", {}, QStringLiteral("ZZZ")).toString(), "0");
    EXPECT_EQ(host.yields, 2);
    // The second request asks for kind D because the S result is already cached and would return
    // without scanning, so it would never reach a yield where the cancel flag is noticed.
    host.onYield = [](ZuvRuntime& rt) { rt.cancelled = true; };
    EXPECT_THROW(c.balance("9", "D", {}, QStringLiteral("ZZZ")), ZuvCancelled);
}

// The column name decides the type, in either letter case. A null amount is still a number, so
// conditions such as DUG > 40 can compare it, while an empty or null date becomes nil. The time
// part of a date is dropped.
TEST(AopBalances, RuntimeValues)
{
    EXPECT_TRUE(ZuvAopCalculation::runtimeValue("dug", QJsonValue()).isNumber());
    EXPECT_EQ(ZuvAopCalculation::runtimeValue("RBR", "3").number().toString(), "3");
    EXPECT_EQ(ZuvAopCalculation::runtimeValue("datum", "2026-05-01T08:00:00").date(), QDate(2026, 5, 1));
    EXPECT_TRUE(ZuvAopCalculation::runtimeValue("datval", "").isNil());
    EXPECT_TRUE(ZuvAopCalculation::runtimeValue("datval", QJsonValue()).isNil());
    EXPECT_EQ(ZuvAopCalculation::runtimeValue("konto", "2020").text(), "2020");
}

// A snapshot without a journal, or with a row that is not an object, is refused in the
// constructor, before anything is calculated.
TEST(AopCalculation, SnapshotChecks)
{
    QJsonObject s = snapshot({});
    s.remove("journal");
    EXPECT_FALSE(error([&] { ZuvAopCalculation c(s); }).isEmpty());
    s = snapshot({});
    s.insert("rows", QJsonArray{1});
    EXPECT_FALSE(error([&] { ZuvAopCalculation c(s); }).isEmpty());
    EXPECT_EQ(error([&] { ZuvAopCalculation c(snapshot({}, {{"datum_do", "31.12.2026"}})); }),
              "Neispravan datum perioda: 31.12.2026");
    // A bare number is padded on the right to four characters and given a blank suffix, so "1"
    // does not become "0001". A reference that already has its suffix stays as it is.
    EXPECT_EQ(ZuvAopCalculation::aopReference("1"), "1   - ");
    EXPECT_EQ(ZuvAopCalculation::aopReference("0001"), "0001- ");
    EXPECT_EQ(ZuvAopCalculation::aopReference("0001-2"), "0001-2");
}

// One form that holds every kind of line at once. The stale 999 and the set lkp_1 on BS0001 must
// be cleared before calculating. Its lines are also stored with rbr 2 ahead of rbr 1.
TEST(AopCalculation, TwoPassesOverTheForm)
{
    const QJsonArray rows{
        QJsonObject{{"tip", ""}, {"sifra", "BS"}},
        pos("BS0000- "),
        line("BS0000- ", 1, "+", "A-0001"),
        line("BS0000- ", 2, "+", "D-20"),
        pos("BS0001- ", {{"cenap", "42"}, {"cena1", "999"}, {"lkp_1", true}}),
        line("BS0001- ", 2, "-", "2-4350"),
        line("BS0001- ", 1, "+", "S-20"),
        pos("BS0002- "),
        line("BS0002- ", 1, "+", "A-0001"),
        line("BS0002- ", 2, "+", "D-20"),
        pos("BS0003- "),
        line("BS0003- ", 1, "+", "A-0000"),
        line("BS0003- ", 2, "+", "A-0002"),
        pos("BS0004- "),
        pos("BS0005- "),
        line("BS0005- ", 1, "+", "D-20"),
        line("BS0005- ", 2, "+", "A-0005"),
        line("BS0005- ", 3, "+", "D-20"),
        pos("BS0006- "),
        line("BS0006- ", 1, "+", "S-1", {{"adresa", "KN('6000') * -1"}}),
        line("BS0006- ", 2, "+", "S-1", {{"zirorac", "RBR > 5"}}),
        line("BS0006- ", 3, "+", "S-1", {{"adresa", ".F."}}),
        line("BS0006- ", 4, "+", "S-4350", {{"adresa", "'x'"}}),
        pos("BS0007- "),
        line("BS0007- ", 1, "+", "A-P0001"),
        pos("BS0008- "),
        line("BS0008- ", 1, "+", "A-9001"),
        line("BS0008- ", 2, "+", "A-9002"),
        pos("BS0011- "),
        line("BS0011- ", 1, "+", "S-20", {{"regbr", "5"}}),
        pos("BS0012- "),
        line("BS0012- ", 1, "+", "S-20", {{"matbr", "P1"}}),
        pos("BS0013- "),
        line("BS0013- ", 1, "+", "S-20", {{"matbr", "*P2"}}),
        pos("BS0014- "),
        line("BS0014- ", 1, "+", "S-20     (A)"),
        pos("BS0015-1"),
        line("BS0015-1", 1, "+", "1-20 ( )"),
        pos("BS0016- "),
        line("BS0016- ", 1, "+", "A-0015-1"),
        line("BS0016- ", 2, "-", "A-0014"),
        QJsonObject{{"tip", ""}, {"sifra", "BU"}},
        pos("BU9001- ", {{"cena1", "77"}, {"lkp_1", "T"}}),
        pos("BU9002- ", {{"cena1", "55"}, {"lkp_1", false}}),
    };
    QStringList progress;
    ZuvAopCalculation c(snapshot(rows), [&](const QString& t) { progress.append(t); });
    // BS0001 comes to 100 - 250 = -150 and is stored as 0. BS0000 and BS0002 then each give 0 + 50
    // = 50, and BS0003 adds those two to 100. Reading the raw -150 anywhere would show up in these
    // sums.
    const QJsonArray changes = c.run();

    // A negative sum is stored as 0 and every reader, before or after, gets that 0.
    EXPECT_EQ(cena(c, "BS0001-"), "0");
    EXPECT_EQ(cena(c, "BS0000-"), "50");
    EXPECT_EQ(cena(c, "BS0002-"), "50");
    EXPECT_EQ(cena(c, "BS0003-"), "100");
    EXPECT_EQ(cena(c, "BS0004-"), "0");
    EXPECT_TRUE(rowOf(c, "BS0004-")->value("lkp_1").toBool());
    // Self reference: the lines before count; it and the later ones stay as reset.
    EXPECT_EQ(cena(c, "BS0005-"), "50");
    EXPECT_FALSE(rowOf(c, "BS0005-", "Z", 2)->value("lkp_1").toBool());
    EXPECT_FALSE(rowOf(c, "BS0005-", "Z", 3)->value("lkp_1").toBool());
    EXPECT_EQ(rowOf(c, "BS0005-", "Z", 1)->value("cena1").toString(), "50");
    // Expression, false condition, false expression, a text falling through to the definition.
    EXPECT_EQ(cena(c, "BS0006-"), "1750");
    EXPECT_EQ(rowOf(c, "BS0006-", "Z", 1)->value("cena1").toString(), "1500");
    EXPECT_FALSE(rowOf(c, "BS0006-", "Z", 2)->value("lkp_1").toBool());
    EXPECT_FALSE(rowOf(c, "BS0006-", "Z", 3)->value("lkp_1").toBool());
    EXPECT_EQ(rowOf(c, "BS0006-", "Z", 4)->value("cena1").toString(), "250");
    EXPECT_EQ(cena(c, "BS0007-"), "42");       // "P": last year's closing value, nothing calculated
    EXPECT_EQ(cena(c, "BS0008-"), "77");       // other forms: only rows marked calculated
    EXPECT_EQ(cena(c, "BS0011-"), "0");
    EXPECT_EQ(cena(c, "BS0012-"), "70");
    // With no subanalytics set for the report, "*P2" filters nothing and leaves 100, where P2
    // alone would give 30.
    EXPECT_EQ(cena(c, "BS0013-"), "100");
    EXPECT_EQ(cena(c, "BS0014-"), "30");
    EXPECT_EQ(cena(c, "BS0015-1"), "100");
    EXPECT_EQ(cena(c, "BS0016-"), "70");
    // An "A" line stores 0 as its own contribution.
    EXPECT_EQ(rowOf(c, "BS0016-", "Z", 1)->value("cena1").toString(), "0");

    // The changes: every position and line of the form, in row order, nothing of BU.
    int formRows = 0;
    for (const QJsonValue& r : rows) {
        const QString tip = r["tip"].toString();
        formRows += (tip == "*" || tip == "Z") && r["sifra"].toString().startsWith("BS");
    }
    // ASSERT stops the test here on a wrong count, because the next lines index into changes. The
    // first change belongs to rows[1], as rows[0] is the form's heading and is not reported.
    ASSERT_EQ(changes.size(), formRows);
    EXPECT_EQ(changes[0].toObject().value("auto"), rows[1].toObject().value("auto"));
    EXPECT_EQ(changes[0].toObject().value("cena1").toString(), "50");
    EXPECT_TRUE(progress.contains("Obračun AOP BS0000-  / stavka 2"));
}

// The negative position gives -250 and is stored as 0. Whether it comes before or after its
// reader, BS0005 must be 0 + 50 = 50; using the raw sum would give -200.
TEST(AopCalculation, OrderDoesNotChangeTheFigures)
{
    // The same definitions with the negative position first and last in code order.
    for (const char* negative : {"BS0001- ", "BS0009- "}) {
        const QJsonArray rows{
            pos("BS0005- "),
            line("BS0005- ", 1, "+", QString("A-%1").arg(QString(negative).mid(2, 4)).toUtf8().constData()),
            line("BS0005- ", 2, "+", "D-20"),
            pos(negative),
            line(negative, 1, "-", "2-4350"),
        };
        ZuvAopCalculation c(snapshot(rows));
        c.run();
        EXPECT_EQ(cena(c, negative), "0") << negative;
        EXPECT_EQ(cena(c, "BS0005-"), "50") << negative;
    }
}

// Two positions that refer to each other stop the run with an error naming the position where the
// loop was met, whereas a position naming itself only ends its own lines. A leading blank or a
// lower-case kind is refused, and an error raised inside a line's expression reaches the caller
// unchanged.
TEST(AopCalculation, RunFailures)
{
    struct Case
    {
        QJsonArray rows;
        const char* message;
    } cases[] = {
        {QJsonArray{pos("BS0009- "), line("BS0009- ", 1, "+", "A-0010"), pos("BS0010- "), line("BS0010- ", 1, "+", "A-0009")},
         "Kružna AOP definicija: BS0009- "},
        {QJsonArray{pos("BS0001- "), line("BS0001- ", 1, "+", " S-20")}, "Neispravna AOP definicija  S-20"},
        {QJsonArray{pos("BS0001- "), line("BS0001- ", 1, "+", "s-20")}, "Neispravna AOP definicija s-20"},
        {QJsonArray{pos("BS0001- "), line("BS0001- ", 1, "+", "S-20", {{"adresa", "KN('20', 'Q')"}})},
         "Nepoznat AOP tip Q"},
    };
    for (const Case& k : cases) {
        ZuvAopCalculation c(snapshot(k.rows));
        EXPECT_EQ(error([&] { c.run(); }), QString::fromUtf8(k.message));
    }
}

// Three digits divide by 1000. Without decimals, 1.499 becomes 1 and 1.5 becomes 2. BS0005 adds
// the stored 2 + 2 = 4, where adding the unrounded 1.5 + 1.5 would give 3.
TEST(AopCalculation, ScalingAndRounding)
{
    const QJsonArray rows{
        pos("BS0001- "), line("BS0001- ", 1, "+", "S-1", {{"adresa", "1499"}}),
        pos("BS0002- "), line("BS0002- ", 1, "+", "S-1", {{"adresa", "1500"}}),
        pos("BS0003- "), line("BS0003- ", 1, "+", "P-6000"),
        pos("BS0004- "), line("BS0004- ", 1, "-", "S-1", {{"adresa", "-2500"}}),
        pos("BS0005- "), line("BS0005- ", 1, "+", "A-0003"), line("BS0005- ", 2, "+", "A-0002"),
    };
    ZuvAopCalculation whole(snapshot(rows, {{"digits", 3}, {"decimals", 0}}));
    whole.run();
    EXPECT_EQ(cena(whole, "BS0001-"), "1");
    EXPECT_EQ(cena(whole, "BS0002-"), "2");
    EXPECT_EQ(cena(whole, "BS0003-"), "2");
    EXPECT_EQ(cena(whole, "BS0004-"), "3");   // -(-2.5) rounds away from zero first
    EXPECT_EQ(cena(whole, "BS0005-"), "4");   // stored values are not scaled again
    // Parameters may also arrive as text. With two decimals 1.499 rounds to 1.50, which is printed
    // as 1.5.
    ZuvAopCalculation cents(snapshot(rows, {{"digits", "3"}, {"decimals", "2"}}));
    cents.run();
    EXPECT_EQ(cena(cents, "BS0001-"), "1.5");
    EXPECT_EQ(cena(cents, "BS0003-"), "1.5");
    // Absent digits mean 3.
    QJsonObject s = snapshot(rows);
    QJsonObject p = s["parameters"].toObject();
    // The helper always sets digits, so the key has to be removed by hand. The parameters are a
    // copy and must be written back into the snapshot.
    p.remove("digits");
    s["parameters"] = p;
    ZuvAopCalculation defaults(s);
    defaults.run();
    EXPECT_EQ(cena(defaults, "BS0002-"), "2");
}

// The report covers unit 1 and subanalytics P1. A line that names another unit or subanalytics
// contributes 0 but is still marked calculated. The second line of BS0001 gives 130 and not 100,
// which shows that the report's P1 is not applied to a line with blank subanalytics.
TEST(AopCalculation, UnitsRestrictedByTheReport)
{
    const QJsonArray rows{pos("BS0001- "), line("BS0001- ", 1, "+", "S-20", {{"regbr", "2"}}),
                          line("BS0001- ", 2, "+", "S-20", {{"regbr", "1"}}),
                          pos("BS0002- "), line("BS0002- ", 1, "+", "S-20", {{"matbr", "*P2"}}),
                          line("BS0002- ", 2, "+", "S-20", {{"matbr", "*"}})};
    ZuvAopCalculation c(snapshot(rows, {{"sifoj", "1"}, {"subanal", "P1"}}));
    c.run();
    const QJsonObject* outside = rowOf(c, "BS0001-", "Z", 1);
    EXPECT_EQ(outside->value("cena1").toString(), "0");
    EXPECT_TRUE(outside->value("lkp_1").toBool());
    EXPECT_EQ(cena(c, "BS0001-"), "130");     // unit 1; a blank subanalytics filters nothing
    // "*P2" while the report is P1: outside; "*" alone: the report's P1.
    EXPECT_TRUE(rowOf(c, "BS0002-", "Z", 1)->value("lkp_1").toBool());
    EXPECT_EQ(cena(c, "BS0002-"), "100");
}

// run() is never called here, so the first expression itself calculates the position. Without the
// unit filter S-20 would be 100; the second call passes no units and still returns 130, which
// proves that it read the stored value.
TEST(AopCalculation, LegacyAopCallUsesItsFilters)
{
    const QJsonArray rows{pos("BS0001- "), line("BS0001- ", 1, "+", "S-20"),
                          pos("BS0002- "), line("BS0002- ", 1, "+", "S-1", {{"adresa", "RACUN_AOP('0001', 0, '1')"}})};
    ZuvAopCalculation c(snapshot(rows));
    // Calculated first through the call, with unit 1: 130; the later pass reads the stored value.
    EXPECT_EQ(c.runtime().expression("R_AOP('0001', 0, {'1'})").number().toString(), "130");
    EXPECT_EQ(c.runtime().expression("RACUN_AOP('0001')").number().toString(), "130");
}
