/*
 * Runs selection statements and their WHERE conditions through parsing, evaluation and row
 * testing, and pins down the values, truths and error texts that come out. The early tests feed
 * fixed statements and conditions to PdvSelection::parse and PdvWhereParser and read the parsed
 * tree over hand-built rows. Later tests take a separate answer as the yardstick: QString::compare
 * for dates, an in-memory SQLite for random conditions, and PdvExpr::read for the other two ways
 * of testing a row, PdvExpr::test and PdvChain::all. Several tests reuse one parsed tree over
 * changing rows, headers or literals, so whatever a node keeps between calls has to follow its
 * input.
 */
#include "vat/engine/pdv_selection.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <QDate>

#include <map>
#include <random>
#include <sqlite3.h>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;
using zuv::test::n;
using zuv::test::row;
using zuv::test::show;

namespace {

// The condition's value over one row as "L:true", "U:null" ... or "ERR:<text>".
std::string value(const char* condition, const ZuvRecord& r, const ZuvRecord& header = {})
{
    // The condition is parsed afresh on each call, so nothing a node has prepared carries over
    // from one case to the next. Parsing sits inside the attempt together with the read, so a
    // failure in either step would come back as a text to compare.
    return zuv::test::attempt([&] {
        return PdvWhereParser(s(condition)).parse()->read(*r, header.get());
    });
}

} // namespace

TEST(PdvSelection, AcceptsTheStatementFormInAnyCase)
{
    // Lower-case keywords, backquotes and outer blanks are accepted, and the table name comes out
    // in upper case. The field name in the condition is folded the same way, which is why the key
    // is looked up below as VNAL.
    const PdvSelection a = PdvSelection::parse(s("  select glk.* from `glk` where vnal='10'  "));
    EXPECT_EQ(a.table, s("GLK"));
    EXPECT_FALSE(a.joinHeaders);
    // A fatal check, because the next statement dereferences the condition.
    ASSERT_TRUE(a.condition);
    const QMap<QString, ZuvValue> keys = a.condition->equalities();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(show(keys.value(s("VNAL"))), "C:10");

    // The comma form is accepted with F_NALOG aliased as N, and it sets joinHeaders. The empty
    // item between the two commas of ORDER BY is dropped, leaving two items: RBR with the
    // descending flag true, and N.DATUM with it false.
    const PdvSelection b = PdvSelection::parse(
        s("SELECT *\nFROM \"GLK\" ,F_NALOG AS N WHERE N.DATUM >= '2025-01-01' ORDER BY RBR DESC, , N.DATUM asc"));
    EXPECT_EQ(b.table, s("GLK"));
    EXPECT_TRUE(b.joinHeaders);
    const std::vector<PdvSelection::OrderItem> order{{s("RBR"), true}, {s("N.DATUM"), false}};
    EXPECT_EQ(b.orderBy, order);

    // Without a WHERE the condition stays null, so callers must test it before use. The ORDER BY
    // is still read.
    const PdvSelection c = PdvSelection::parse(s("SELECT * FROM F_NALOG ORDER BY VNAL"));
    EXPECT_FALSE(c.condition);
    EXPECT_EQ(c.orderBy.size(), 1u);
}

TEST(PdvSelection, RefusesWhatIsNotOfTheForm)
{
    // Each statement breaks one rule of the form: a semicolon is refused even inside a quoted
    // text, WHERE needs a condition, the column list must be a star, the second table needs its
    // alias, the verb must be SELECT, and a table name may not begin with a digit.
    for (const char* statement : {
             "SELECT * FROM GLK WHERE OPIS = 'a;b'",
             "SELECT * FROM GLK WHERE",
             "SELECT VNAL FROM GLK",
             "SELECT * FROM GLK, F_NALOG",
             "DELETE FROM GLK",
             "SELECT * FROM 1GLK",
         }) {
        // The message repeats the statement unchanged after the fixed prefix, so each expected
        // text is built from the input itself.
        EXPECT_EQ(failure([&] { PdvSelection::parse(s(statement)); }),
                  std::string("Nepodržan izbor u PDV nizu: ") + statement);
    }
}

TEST(PdvSelection, ConditionParseFailuresCarryTheirTexts)
{
    // A piece of text that cannot be read is reported with all that follows it, including the
    // blank before it: "X = .5" stops after the equals sign and leaves " .5", hence the two blanks
    // in the message. A letter such as Š passes inside quotes, while Č as a bare name does not. An
    // operand missing at the end gives the "Nepotpun" text, and tokens left over after a whole
    // condition give the last one.
    struct Case
    {
        const char* condition;
        const char* expected;
    } cases[] = {
        {"X = .5", "Nepodržan PDV uslov:  .5"},
        {"X = 'abc", "Nepodržan PDV uslov:  'abc"},
        {"NAZIV = 'Šabac' AND Č = 1", "Nepodržan PDV uslov:  Č = 1"},
        {"X IN ()", "PDV izbor: očekivano )"},
        {"X IN 1", "PDV izbor: očekivano ("},
        {"X IN (1, 2", "PDV izbor: očekivano )"},
        {"(X = 1", "PDV izbor: očekivano )"},
        {"LEFT(X, 2", "PDV izbor: očekivano )"},
        {"X NOT = 1", "PDV izbor: očekivano LIKE ili IN"},
        {"X =", "Nepotpun PDV uslov"},
        {"", "Nepotpun PDV uslov"},
        {"VNAL = 1 2", "PDV uslov nije pročitan do kraja: 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { PdvWhereParser(s(c.condition)).parse(); }), c.expected) << c.condition;
    // The counterpart of the first case: with a digit before the point the number is read, and the
    // helper reports that nothing was thrown.
    EXPECT_EQ(failure([&] { PdvWhereParser(s("X = 0.5")).parse(); }), "(no failure)");
}

TEST(PdvSelection, EvaluatesWithThreeValuedLogic)
{
    // One row holds a field of each kind the conditions need: texts, numbers, a null, a logical, a
    // date and an empty date. There is no field C or NEMA, so a condition that reads either one
    // fails, and the IIF cases can show which branch was read.
    const ZuvRecord r = row({{"VNAL", s("10")},
                             {"NALOG", n("5")},
                             {"X", s("B")},
                             {"A", n("1")},
                             {"B", s("bee")},
                             {"NUL", ZuvValue()},
                             {"OPIS", s("  Ab cd  ")},
                             {"KNJ", true},
                             {"DAT", QDate(2024, 1, 31)},
                             {"PRAZ", ZuvEmptyDate{}},
                             {"BROJ", s("2700")},
                             {"IZN", n("-12.50")}});
    // Fields written with the N. prefix come from this header and those with GLK. from the row, so
    // "N.DATUM > DAT" compares 2025-02-01 with 2024-01-31.
    const ZuvRecord header = row({{"DATUM", QDate(2025, 2, 1)}});
    // The letter before the colon is the kind of the result: L logical, N number, C text, U null.
    // A null on one side leaves AND false when the other side is false and OR true when the other
    // side is true; otherwise the result is null. In an IN list a match wins over a null, and
    // without a match a null makes the answer null. IS differs from the equals sign: a number
    // against a text is false there, not an error. Subtraction groups from the left, so 10 - 3 - 2
    // is 5 and not 9.
    struct Case
    {
        const char* condition;
        const char* expected;
    } cases[] = {
        {"VNAL = '10' AND NALOG = 5", "L:true"},
        {"VNAL = NULL", "U:null"},
        {"NUL IS NULL", "L:true"},
        {"VNAL IS NULL", "L:false"},
        {"VNAL IS NOT NULL", "L:true"},
        {"NALOG IS 5.00", "L:true"},
        {"NALOG IS '5'", "L:false"},
        {"X IN ('A', NULL)", "U:null"},
        {"X IN ('A', 'B', NULL)", "L:true"},
        {"X NOT IN ('A')", "L:true"},
        {"X NOT IN ('B', NULL)", "L:false"},
        {"NUL IN (1)", "U:null"},
        {"NOT NUL", "U:null"},
        {"NOT X", "L:true"},
        {"NOT VNAL = '10' AND NALOG = 5", "L:false"},
        {"NUL = 1 AND 1 = 2", "L:false"},
        {"NUL = 1 AND 1 = 1", "U:null"},
        {"NUL = 1 OR 1 = 1", "L:true"},
        {"NUL = 1 OR 1 = 2", "U:null"},
        {"A - -1", "N:2"},
        {"-A * 3", "N:-3"},
        {"10 - 3 - 2", "N:5"},
        {"(1 = 1) = (2 = 2)", "L:true"},
        {"NALOG / 2", "N:2.5"},
        {"NALOG / 0", "ERR:Deljenje nulom"},
        {"B = 5", "ERR:Očekivan broj, dobijeno bee"},
        {"B + 1", "ERR:Očekivan broj, dobijeno bee"},
        {"KNJ = 1", "L:true"},
        {"DAT = '2024-01-31'", "L:true"},
        {"DAT < '2024-02-01'", "L:true"},
        {"PRAZ = ''", "L:true"},
        {"N.DATUM > DAT", "L:true"},
        {"GLK.VNAL = '10'", "L:true"},
        {"'B' < 'a'", "L:true"},
        {"'z' < 'č'", "L:true"},
        {"'ABCDEF' LIKE 'ab_d%'", "L:true"},
        {"'abxd' LIKE 'ab_d%'", "L:true"},
        {"'abd' LIKE 'ab_d%'", "L:false"},
        {"'abd' NOT LIKE 'ab_d%'", "L:true"},
        {"'a.c' LIKE 'a.c'", "L:true"},
        {"'abc' LIKE 'a.c'", "L:false"},
        {"'ABCDEF' LIKE 'abc%'", "L:true"},
        {"'xABC' LIKE 'abc%'", "L:false"},
        {"'xyzABC' LIKE '%abc'", "L:true"},
        {"'ABCx' LIKE '%abc'", "L:false"},
        {"'x[$12]y' LIKE '%[$12]%'", "L:true"},
        {"'x[$13]y' LIKE '%[$12]%'", "L:false"},
        {"'Abc' LIKE 'aBC'", "L:true"},
        {"'Abcd' LIKE 'aBC'", "L:false"},
        {"'' LIKE '%%'", "L:true"},
        {"'axxb' LIKE 'a%%b'", "L:true"},
        {"'Šabac' LIKE '%ABAC'", "L:true"},
        {"'Šabac' LIKE 'abac%'", "L:false"},
        {"IIF(A = 1, B, C)", "C:bee"},
        {"IIF(A = 2, B, C)", "ERR:Nedostaje polje PDV izbora C"},
        {"IF(NUL = 1, 1, 2)", "N:2"},
        {"TRIM(OPIS)", "C:Ab cd"},
        {"RTRIM(OPIS)", "C:  Ab cd"},
        {"LTRIM(OPIS)", "C:Ab cd  "},
        {"UPPER(OPIS)", "C:  AB CD  "},
        {"LEFT(BROJ, 10)", "C:2700"},
        {"LEFT(BROJ, 2)", "C:27"},
        {"LEFT(BROJ, -1)", "C:"},
        {"LEFT(BROJ, 1.5)", "ERR:Očekivan ceo broj"},
        {"LEFT(NALOG, 1)", "C:5"},
        {"ABS(IZN)", "N:12.5"},
        {"SUBSTR(B, 1)", "ERR:Nepodržana funkcija PDV izbora SUBSTR"},
        {"NEMA = 1", "ERR:Nedostaje polje PDV izbora NEMA"},
        {"'it''s' = 'it''s'", "L:true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(c.condition, r, header), c.expected) << c.condition;
    // The same field that was found through the header above is reported as missing when no header
    // is passed, under its full prefixed name.
    EXPECT_EQ(value("N.DATUM = 1", r), "ERR:Nedostaje polje PDV izbora N.DATUM") << "no header without the join";
}

TEST(PdvSelection, LikeKeepsItsPatternWhileTheTextStaysTheSame)
{
    // The pattern comes from the field P, so it can differ from row to row under one node. The
    // first two reads keep X and change only P from "a%" to "b%"; a pattern kept from the first
    // read would wrongly match "abc" again. The third read changes X under the same pattern.
    const std::unique_ptr<PdvExpr> node = PdvWhereParser(s("X LIKE P")).parse();
    EXPECT_EQ(show(node->read(*row({{"X", s("abc")}, {"P", s("a%")}}), nullptr)), "L:true");
    EXPECT_EQ(show(node->read(*row({{"X", s("abc")}, {"P", s("b%")}}), nullptr)), "L:false");
    EXPECT_EQ(show(node->read(*row({{"X", s("bcd")}, {"P", s("b%")}}), nullptr)), "L:true");
}

// The patterns with "%" only at their ends, compared directly, against the general pattern's
// answers: the case of ASCII letters ignored, a text with other letters matched by the pattern.
TEST(PdvSelection, LikeWithPercentOnlyAtItsEndsAnswersAsThePattern)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // The cases cover a prefix, a suffix, a contained text and an exact text, along with their
    // edges. "270" is shorter than the prefix "2700" and must fail without reading past its end.
    // An empty pattern matches an empty text alone. A point or a bracket stands for itself. "%b_"
    // needs one more character after the b, so "ab" fails.
    const Case cases[] = {
        {"2700", "270%", true},     {"2700", "2700%", true},  {"270", "2700%", false}, {"Racun", "rac%", true},
        {"racun", "%UN", true},     {"racun", "%un%", true},  {"racun", "%x%", false}, {"racun", "RACUN", true},
        {"racun", "racu", false},   {"", "%", true},          {"", "", true},          {"a", "", false},
        {"racun", "%%ac%%", true},  {"Šabac", "%bac", true},  {"Šabac", "šab%", true}, {"ŠABAC", "%bac%", true},
        {"a.c", "a.%", true},       {"abc", "a.%", false},    {"x[1]", "%[1]", true},  {"ab", "%b_", false},
    };
    // One node serves the whole table, so its pattern text changes from case to case as well.
    const std::unique_ptr<PdvExpr> node = PdvWhereParser(s("X LIKE P")).parse();
    for (const Case& c : cases) {
        const ZuvRecord r = row({{"X", ZuvValue(QString::fromUtf8(c.text))}, {"P", ZuvValue(QString::fromUtf8(c.pattern))}});
        EXPECT_EQ(show(node->read(*r, nullptr)), c.matches ? "L:true" : "L:false") << c.text << " LIKE " << c.pattern;
    }
}

// A field read finds its place again whenever the rows change shape.
TEST(PdvSelection, AFieldIsReadFromRowsOfEveryShapeAlike)
{
    // As written, B stands second in ab and own, first in ba, and is absent from noB. Each value
    // is different, so a read that used a place left over from another row would show up as a
    // wrong digit.
    const ZuvRecord ab = row({{"A", s("1")}, {"B", s("2")}});
    const ZuvRecord ba = row({{"B", s("3")}, {"A", s("4")}});
    const ZuvRecord own = row({{"C", s("5")}, {"B", s("6")}});
    const ZuvRecord noB = row({{"A", s("7")}});
    ZuvRecordShapes shapes;
    // The row called own is left out of the sharing, so the reads below mix rows with a shared
    // shape and one without.
    for (const ZuvRecord& r : {ab, ba, noB})
        ASSERT_TRUE(shapes.share(*r));
    const std::unique_ptr<PdvExpr> node = PdvWhereParser(s("B")).parse();
    // The second round starts right after the failed read of noB, which shows that the failure
    // does not spoil the node for the rows that follow.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(show(node->read(*ab, nullptr)), "C:2");
        EXPECT_EQ(show(node->read(*ba, nullptr)), "C:3");
        EXPECT_EQ(show(node->read(*own, nullptr)), "C:6");
        EXPECT_EQ(show(node->read(*ba, nullptr)), "C:3");
        try {
            node->read(*noB, nullptr);
            ADD_FAILURE() << "a row without the field";
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), s("Nedostaje polje PDV izbora B"));
        }
    }
    // The header's field, from headers of both shapes and of none, over a row of another shape.
    const std::unique_ptr<PdvExpr> fromHeader = PdvWhereParser(s("N.B")).parse();
    // The row and the header differ in B, or the row has no B at all, so an answer taken from the
    // row would not match. The first header is read twice running, then others follow. A null
    // header and a header without the field fail with the same text, which keeps the N. prefix.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(show(fromHeader->read(*noB, ab.get())), "C:2");
        EXPECT_EQ(show(fromHeader->read(*noB, ab.get())), "C:2");
        EXPECT_EQ(show(fromHeader->read(*ab, ba.get())), "C:3");
        EXPECT_EQ(show(fromHeader->read(*ab, own.get())), "C:6");
        EXPECT_EQ(zuv::test::attempt([&] { return fromHeader->read(*ab, nullptr); }), "ERR:Nedostaje polje PDV izbora N.B");
        EXPECT_EQ(zuv::test::attempt([&] { return fromHeader->read(*ab, noB.get()); }), "ERR:Nedostaje polje PDV izbora N.B");
    }
}

TEST(PdvSelection, KeyEqualitiesComeOnlyFromTheTopAndChain)
{
    // A pair is collected when a field stands on the left of an equals sign with a literal on the
    // right, and AND alone joins it to the top. Brackets around the chain do not matter, but an OR
    // gives nothing, even inside a chain whose other parts count. When one field is repeated the
    // later value stays, so '1' followed by '2' leaves 2. A comparison with NULL is kept as a null
    // value.
    struct Case
    {
        const char* condition;
        const char* expected;
    } cases[] = {
        {"VNAL='10' AND NALOG=5", "NALOG=N:5;VNAL=C:10;"},
        {"(VNAL='10' AND NALOG=5)", "NALOG=N:5;VNAL=C:10;"},
        {"VNAL='10' OR NALOG=5", ""},
        {"'10'=VNAL", ""},
        {"VNAL='10' AND (NALOG=5 OR NALOG=6)", "VNAL=C:10;"},
        {"glk.vnal='1' AND GLK.VNAL='2'", "GLK.VNAL=C:2;"},
        {"VNAL=NULL AND KONTO<>'1'", "VNAL=U:null;"},
    };
    for (const Case& c : cases) {
        std::string text;
        const QMap<QString, ZuvValue> keys = PdvWhereParser(s(c.condition)).parse()->equalities();
        // QMap walks its keys in sorted order, so NALOG comes before VNAL in the text whatever the
        // order in the condition.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            text += it.key().toStdString() + "=" + show(it.value()) + ";";
        EXPECT_EQ(text, c.expected) << c.condition;
    }
}

TEST(PdvSelection, CompareSortsNullFirstAndTextsByCodeUnits)
{
    // Two nulls compare as equal here, unlike the equals sign of a condition, which answers null
    // when a side is null. This gives sorting a definite order: null comes before an empty text
    // and before any number.
    EXPECT_EQ(pdvCompare(ZuvValue(), ZuvValue()), 0);
    EXPECT_LT(pdvCompare(ZuvValue(), s("")), 0);
    EXPECT_GT(pdvCompare(n("1"), ZuvValue()), 0);
    EXPECT_EQ(pdvCompare(n("1.50"), n("1.5")), 0);
    EXPECT_LT(pdvCompare(false, true), 0);
    // "Z" is code unit 90 and "a" is 97, so upper-case ASCII letters come before lower-case ones.
    // An empty date equals an empty text, and a text that meets a number fails.
    EXPECT_LT(pdvCompare(s("Z"), s("a")), 0);
    EXPECT_EQ(pdvCompare(ZuvEmptyDate{}, s("")), 0);
    EXPECT_EQ(failure([] { pdvCompare(s("x"), n("1")); }), "Očekivan broj, dobijeno x");
}

TEST(PdvSelection, DatesCompareWithTextsAsTheirYearMonthDayForm)
{
    // The texts include forms that no date writes: a month without its zero, a trailing blank, an
    // empty text and a letter. A year below 1000 is padded to four digits, so 999 has to match
    // "0999-05-06".
    const QDate dates[] = {QDate(2025, 1, 1), QDate(2024, 12, 31), QDate(1999, 9, 9), QDate(999, 5, 6), QDate(12345, 1, 2)};
    const char* texts[] = {"2025-01-01", "2025-1-1", "2024-12-31 ", "1999-09-09", "0999-05-06", "12345-01-02", "", "Z"};
    for (const QDate& d : dates) {
        const QString form = d.toString(QStringLiteral("yyyy-MM-dd"));
        for (const char* text : texts) {
            // The plain string comparison of the written date is the yardstick, reduced to -1, 0
            // or 1 because pdvCompare is checked for those exact values. 2025-01-01 comes before
            // "2025-1-1", since at the first difference "0" is less than "1", although both name
            // the same day. Swapping the operands must only turn the sign.
            const int c = form.compare(s(text));
            const int expected = c < 0 ? -1 : (c > 0 ? 1 : 0);
            EXPECT_EQ(pdvCompare(d, s(text)), expected) << form.toStdString() << " / " << text;
            EXPECT_EQ(pdvCompare(s(text), d), -expected) << text << " / " << form.toStdString();
        }
    }
    EXPECT_LT(pdvCompare(QDate(2024, 12, 31), QDate(2025, 1, 1)), 0);
    EXPECT_EQ(pdvCompare(ZuvEmptyDate{}, QDate(2025, 1, 1)), -1);
}

// ---------------------------------------------------------------- against sqlite3

namespace {

// Evaluates expressions made of literals, so the database in memory needs no tables. Anything that
// goes wrong comes back with the prefix "SQL:", which matches no result of a condition and so
// makes the comparison in the test fail.
class Sqlite
{
public:
    Sqlite() { sqlite3_open(":memory:", &m_db); }
    ~Sqlite() { sqlite3_close(m_db); }
    // The single value of a statement as "L:true", "L:false" or "U:null".
    std::string truth(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        // When preparing fails SQLite sets the statement to null, so this early return leaves
        // nothing to finalize.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::string("SQL:") + sqlite3_errmsg(m_db);
        std::string out = "SQL:no row";
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The type has to be asked first: SQLite converts NULL to 0 when it is read as an
            // integer, and an unknown result would then look like false.
            if (sqlite3_column_type(st, 0) == SQLITE_NULL)
                out = "U:null";
            else
                out = sqlite3_column_int64(st, 0) != 0 ? "L:true" : "L:false";
        }
        // Each statement is finalized before the call ends, because sqlite3_close refuses to close
        // a connection that still has statements open.
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// Conditions over the text field T and the number field K, as both languages write them.
class ConditionGenerator
{
public:
    explicit ConditionGenerator(unsigned seed)
        : m_random(seed)
    {}
    std::string condition(int depth)
    {
        // At depth 0 the choice is limited to the five simple forms, and each compound form asks
        // for parts one level lower, so the recursion ends. From depth 1 upwards the four compound
        // forms are open as well.
        const int pick = depth > 0 ? pickOf(9) : pickOf(5);
        switch (pick) {
        case 0: return "T " + comparison() + " " + text();
        case 1: return "K " + comparison() + " " + number();
        case 2: return std::string(pickOf(2) ? "T" : "K") + (pickOf(2) ? " IS NULL" : " IS NOT NULL");
        case 3: return "T " + std::string(pickOf(2) ? "LIKE " : "NOT LIKE ") + pattern();
        case 4: return pickOf(2) ? "K " + inList(false) : "T " + inList(true);
        case 5: return "(" + condition(depth - 1) + ") AND (" + condition(depth - 1) + ")";
        case 6: return "(" + condition(depth - 1) + ") OR (" + condition(depth - 1) + ")";
        case 7: return "NOT (" + condition(depth - 1) + ")";
        // Written without brackets, so both parsers must apply their own precedence: AND binds
        // tighter than OR, and "a AND b OR c" means "(a AND b) OR c".
        default: return condition(depth - 1) + " AND " + condition(depth - 1) + " OR " + condition(depth - 1);
        }
    }
    std::string text()
    {
        // One draw in eight gives NULL, which keeps unknown operands frequent. The other texts
        // come back with their quotes, and the letters contain no quote, so nothing needs
        // doubling.
        if (pickOf(8) == 0)
            return "NULL";
        return "'" + word("abAB") + "'";
    }
    std::string number()
    {
        if (pickOf(8) == 0)
            return "NULL";
        return std::to_string(pickOf(5));
    }
    std::string word(const char* alphabet)
    {
        // The length runs from 0 to 3, so empty texts and empty LIKE patterns occur too. Short
        // words over a few letters make equal texts and matching patterns likely.
        std::string w;
        const int length = pickOf(4);
        for (int i = 0; i < length; ++i)
            w += alphabet[pickOf(static_cast<int>(std::strlen(alphabet)))];
        return w;
    }
    // Gives a number from 0 to count - 1, so count must be at least 1.
    int pickOf(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

private:
    std::string comparison()
    {
        static const char* ops[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        return ops[pickOf(7)];
    }
    std::string pattern() { return "'" + word("ab%_A") + "'"; }
    std::string inList(bool texts)
    {
        std::string list = std::string(pickOf(2) ? "IN (" : "NOT IN (");
        // A list has one to three items, because PdvWhereParser refuses an empty one. An item may
        // be NULL, which brings in the case of no match beside an unknown value.
        const int items = 1 + pickOf(3);
        for (int i = 0; i < items; ++i)
            list += (i ? ", " : "") + (texts ? text() : number());
        return list + ")";
    }
    std::mt19937 m_random;
};

} // namespace

TEST(PdvSelection, AgreesWithSqliteOnAsciiRows)
{
    Sqlite db;
    // The fixed seed repeats the same conditions on each run of one build. How
    // uniform_int_distribution maps the random bits is left to the standard library, so the checks
    // after the loop ask for minimum counts and not for exact ones.
    ConditionGenerator gen(20250131);
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 3000; ++i) {
        const std::string condition = gen.condition(3);
        const std::string t = gen.text();
        const std::string k = gen.number();
        // The generated text still carries its SQL quotes, so "'ab'" is cut to ab and "''" to an
        // empty text. The same t and k go into the SQL unchanged, which gives both sides the same
        // row.
        ZuvRecord r = row({{"T", t == "NULL" ? ZuvValue() : ZuvValue(s(t.substr(1, t.size() - 2).c_str()))},
                           {"K", k == "NULL" ? ZuvValue() : n(k.c_str())}});
        const std::string ours = value(condition.c_str(), r);
        // The inner SELECT names the two literals T and K, so SQLite can evaluate the condition
        // exactly as it was generated.
        const std::string theirs =
            db.truth("SELECT (" + condition + ") FROM (SELECT " + t + " AS T, " + k + " AS K)");
        ASSERT_EQ(ours, theirs) << condition << "  with T=" << t << " K=" << k;
        // The condition prepared once as a chain keeps the row alike.
        const std::string prepared = zuv::test::attempt([&] {
            const std::unique_ptr<PdvExpr> e = PdvWhereParser(s(condition.c_str())).parse();
            const PdvTruth truth = PdvChain::ofAnd(*e, true).all(*r, nullptr);
            return truth == PdvTruth::True ? ZuvValue(true) : truth == PdvTruth::False ? ZuvValue(false) : ZuvValue();
        });
        ASSERT_EQ(prepared, ours) << "prepared: " << condition << "  with T=" << t << " K=" << k;
        ++outcomes[ours];
    }
    // The generator reaches every outcome of three-valued logic, each often.
    EXPECT_GT(outcomes["L:true"], 300);
    EXPECT_GT(outcomes["L:false"], 300);
    EXPECT_GT(outcomes["U:null"], 300);
    // Exactly three keys means that no condition ended in an error text.
    EXPECT_EQ(outcomes.size(), 3u);
}

// Where the two languages part on purpose: a text never compares with a number here, and LIKE
// ignores the case of every letter, not only of ASCII ones.
TEST(PdvSelection, DivergesFromSqliteOnTextAgainstNumberAndNonAsciiCase)
{
    Sqlite db;
    const ZuvRecord r = row({{"T", s("5")}, {"N", s("Šabac")}});
    EXPECT_EQ(value("T = 5", r), "ERR:Očekivan broj, dobijeno 5");
    // SQLite applies no conversion between two bare literals, so a text and an integer are simply
    // unequal, where the condition reports a failure.
    EXPECT_EQ(db.truth("SELECT '5' = 5"), "L:false");
    EXPECT_EQ(value("N LIKE 'šab%'", r), "L:true");
    EXPECT_EQ(db.truth("SELECT 'Šabac' LIKE 'šab%'"), "L:false");
}

// The truth a selection tests its rows with, and the same condition prepared as a chain, against
// the value read: the same answer and the same failure for every kind of node, over rows of texts in both cases, other letters, numbers, NULLs
// and a missing field; the OR of LIKEs of one field (an account list) among them.
TEST(PdvSelection, TestedTruthAgreesWithTheValueRead)
{
    // The OR lists vary what a LIKE may meet: plain prefixes, a wildcard inside or at the front, a
    // suffix, a pattern from a field, a NULL or numeric pattern, a missing field and two different
    // fields. The remaining conditions cover arithmetic, IN, IIF, bare fields as truths and header
    // fields. Some fail on certain rows: "DUG / POT > 1" divides 10 by 0 on the first one.
    const char* conditions[] = {
        "(KONTO LIKE '435%' OR KONTO LIKE '27_0%' OR KONTO LIKE 'ab%')",
        "(KONTO LIKE '9%' OR KONTO LIKE 'x%' OR KONTO LIKE '5_1%')",
        "(KONTO LIKE 'a%' OR KONTO LIKE '2%')",
        "(KONTO LIKE '_7%' OR KONTO LIKE '2%')",
        "(GLK.KONTO LIKE '4350' OR GLK.KONTO LIKE '%70' OR GLK.KONTO LIKE 'Š%')",
        "(KONTO LIKE '%35%' OR KONTO LIKE P)",
        "(KONTO LIKE P OR KONTO LIKE '4%')",
        "(KONTO LIKE NULL OR KONTO LIKE '4%')",
        "(KONTO LIKE '9%' OR KONTO LIKE 5)",
        "(KONTO LIKE '4%' OR NEMA LIKE '4%')",
        "(NEMA LIKE '4%' OR NEMA LIKE '5%')",
        "KONTO LIKE '4%' OR DUG > 0",
        "KONTO NOT LIKE '4%' AND NOT (DUG = 0)",
        "DUG <> 0 AND KONTO = '4350'",
        "IIF(KONTO LIKE '27%', DUG, POT) <> 0",
        "DUG + POT > 100 OR DUG IS NULL",
        "KONTO IS NOT NULL AND VNAL IN ('10', '20')",
        "DUG / POT > 1",
        "KONTO > 5",
        "DUG",
        "KONTO",
        "NOT KONTO",
        "N.VNAL <> '10' AND GLK.VNAL = N.VNAL",
        "N.NEMA = 1 OR 1 = 1",
    };
    const ZuvRecord header = row({{"VNAL", s("10")}});
    // Every row must have KONTO, since the failure messages below dereference what find returns
    // for it. Its values include a null, a number, an empty text, and texts with a letter outside
    // ASCII at the start, in the middle and at the end.
    const ZuvRecord rows[] = {
        row({{"KONTO", s("4350")}, {"DUG", n("10")}, {"POT", n("0")}, {"VNAL", s("10")}, {"P", s("43%")}}),
        row({{"KONTO", s("2700")}, {"DUG", n("0")}, {"POT", n("200")}, {"VNAL", s("20")}, {"P", ZuvValue()}}),
        row({{"KONTO", s("abc")}, {"DUG", ZuvValue()}, {"POT", n("1")}, {"VNAL", ZuvValue()}, {"P", s("%")}}),
        row({{"KONTO", s("ABX")}, {"DUG", n("5")}, {"POT", n("5")}, {"VNAL", s("30")}, {"P", s("x%")}}),
        row({{"KONTO", s("Šabac")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("š%")}}),
        row({{"KONTO", ZuvValue()}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", n("4350")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("435%")}}),
        row({{"KONTO", s("270")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("2710")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("x9")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("zš")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("4Š50")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("aŠ")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
        row({{"KONTO", s("\u212A7")}, {"DUG", n("1")}, {"POT", n("2")}, {"VNAL", s("10")}, {"P", s("%")}}),
    };
    // "O" stands for any truth other than true, false and null, so such an answer is not mistaken
    // for one of the three.
    auto truth = [](PdvTruth t) { return std::string(t == PdvTruth::True ? "T" : t == PdvTruth::False ? "F" : t == PdvTruth::Null ? "N" : "O"); };
    for (const char* condition : conditions) {
        // read and test each get a tree of their own, so what one of them prepares in its nodes
        // cannot help or disturb the other. The two chains share a third tree, which has to live
        // as long as they do, because a chain goes on using the nodes it was made from.
        const std::unique_ptr<PdvExpr> read = PdvWhereParser(s(condition)).parse();
        const std::unique_ptr<PdvExpr> tested = PdvWhereParser(s(condition)).parse();
        // The condition prepared as a chain, with its patterns made once and without them.
        const std::unique_ptr<PdvExpr> chained = PdvWhereParser(s(condition)).parse();
        const PdvChain chains[] = {PdvChain::ofAnd(*chained, true), PdvChain::ofAnd(*chained, false)};
        // Twice over the rows: the second time with every pattern and place prepared.
        for (int round = 0; round < 2; ++round) {
            for (const ZuvRecord& r : rows) {
                // The value read as a truth, or its failure as the value's failure shows.
                const std::string wanted = zuv::test::attempt([&] { return ZuvValue(s(truth(PdvExpr::truthOf(read->read(*r, header.get()))).c_str())); });
                const std::string actual = zuv::test::attempt([&] { return ZuvValue(s(truth(tested->test(*r, header.get())).c_str())); });
                EXPECT_EQ(actual, wanted) << condition << " over " << show(*r->find(u"KONTO"));
                for (const PdvChain& chain : chains) {
                    const std::string prepared = zuv::test::attempt([&] { return ZuvValue(s(truth(chain.all(*r, header.get())).c_str())); });
                    EXPECT_EQ(prepared, wanted) << "prepared: " << condition << " over " << show(*r->find(u"KONTO"));
                }
            }
        }
    }
}

// A prepared comparison with zero (any places) answers as the values compare, for amounts of every
// size and sign, with a NULL, and with the failure of a text.
TEST(PdvSelection, AComparisonWithZeroAnswersAsTheValuesCompare)
{
    // Zero is written with none, one and two decimals, and once it is compared with the result of
    // an IIF. The last two conditions use 0.01 and -0.01, close to zero but not equal to it, so
    // treating them as zero would give other answers.
    const char* conditions[] = {"DUG <> 0", "DUG = 0.00", "DUG > 0", "DUG < 0.0", "DUG >= 0", "DUG <= 0",
                                "IIF(KONTO LIKE '27%', DUG, POT) <> 0", "DUG <> 0.01", "DUG > -0.01"};
    // The two longest amounts have 24 digits before the point, far beyond a 64-bit integer, so
    // neither their sign nor their comparison may pass through one.
    const char* amounts[] = {"0", "0.00", "0.01", "-0.01", "5", "-5", "123456789012345678901234.5", "-123456789012345678901234.5"};
    std::vector<ZuvRecord> rows;
    // The rows are added in the order of the amounts, and the sign check at the end of the test
    // relies on rows[i] holding amounts[i]. The null row and the text row must therefore come
    // after them.
    for (const char* amount : amounts)
        rows.push_back(row({{"KONTO", s("2700")}, {"DUG", n(amount)}, {"POT", n(amount)}}));
    rows.push_back(row({{"KONTO", s("4350")}, {"DUG", ZuvValue()}, {"POT", n("1")}}));
    // A text "0" is not a number, so comparing it with zero has to fail in both ways with the same
    // text. KONTO 4350 makes the IIF take POT, which is why POT holds the text too.
    rows.push_back(row({{"KONTO", s("4350")}, {"DUG", s("0")}, {"POT", s("0")}}));
    auto truth = [](PdvTruth t) { return std::string(t == PdvTruth::True ? "T" : t == PdvTruth::False ? "F" : t == PdvTruth::Null ? "N" : "O"); };
    for (const char* condition : conditions) {
        const std::unique_ptr<PdvExpr> read = PdvWhereParser(s(condition)).parse();
        const std::unique_ptr<PdvExpr> chained = PdvWhereParser(s(condition)).parse();
        const PdvChain chain = PdvChain::ofAnd(*chained, true);
        for (const ZuvRecord& r : rows) {
            const std::string wanted = zuv::test::attempt([&] { return ZuvValue(s(truth(PdvExpr::truthOf(read->read(*r, nullptr))).c_str())); });
            const std::string prepared = zuv::test::attempt([&] { return ZuvValue(s(truth(chain.all(*r, nullptr)).c_str())); });
            EXPECT_EQ(prepared, wanted) << condition << " over " << show(*r->find(u"DUG"));
        }
    }
    // The values themselves: a sign, not a text form, decides.
    const std::unique_ptr<PdvExpr> above = PdvWhereParser(s("DUG > 0")).parse();
    const PdvChain chain = PdvChain::ofAnd(*above, true);
    std::string signs;
    for (size_t i = 0; i < std::size(amounts); ++i)
        signs += chain.all(*rows[i], nullptr) == PdvTruth::True ? "+" : "-";
    // One sign for each amount in order: both zeros give "-", then 0.01, 5 and the long positive
    // amount give "+", and each negative amount after them gives "-".
    EXPECT_EQ(signs, "--+-+-+-");
}

// A prepared comparison of a date or a text with a literal text answers as the values compare:
// dates of every year form against texts that are a day's own and texts that are not, and texts
// against texts with every operator.
TEST(PdvSelection, AComparisonWithATextAnswersAsTheValuesCompare)
{
    // Some literals are the written form of a real day, such as '2024-02-29'. Others are not:
    // '2024-02-30', '2024-1-1', a trailing blank, an empty text. Those must still be compared as
    // texts: 2024-12-31 comes after '2024-1-1' because "2" is greater than "-" at the seventh
    // character, while 2024-01-01 comes before it.
    const char* conditions[] = {"DATUM >= '2024-01-01'", "DATUM <= '2024-12-31'", "DATUM = '2024-02-29'", "DATUM <> '2024-02-29'",
                                "DATUM > '2024-1-1'",    "DATUM < '2024-02-30'",  "DATUM >= '0999-05-06'", "DATUM < '12345-01-02'",
                                "DATUM > ''",            "DATUM <= 'Z'",          "DATUM > '2024-01-01 '", "KONTO >= '27'",
                                "KONTO < '4350'",        "KONTO > ''",            "KONTO <= 'Š'",          "KONTO = '2700'"};
    const ZuvValue dates[] = {ZuvValue(QDate(2024, 1, 1)), ZuvValue(QDate(2023, 12, 31)), ZuvValue(QDate(2024, 2, 29)),
                              ZuvValue(QDate(2024, 12, 31)), ZuvValue(QDate(2025, 1, 1)), ZuvValue(QDate(999, 5, 6)),
                              ZuvValue(QDate(1000, 1, 1)), ZuvValue(QDate(9999, 12, 31)), ZuvValue(QDate(12345, 1, 2)),
                              ZuvValue(ZuvEmptyDate{}), ZuvValue(), ZuvValue(s("2024-06-01")), ZuvValue(n("5"))};
    const ZuvValue accounts[] = {ZuvValue(s("2700")), ZuvValue(s("27")), ZuvValue(s("")), ZuvValue(s("Šabac")), ZuvValue(s("4350"))};
    std::vector<ZuvRecord> rows;
    // There are 13 dates and 5 accounts, so 13 rows are built and the accounts start again from
    // the sixth row. Each value of both lists is used at least once.
    for (size_t i = 0; i < std::max(std::size(dates), std::size(accounts)); ++i)
        rows.push_back(row({{"DATUM", dates[i % std::size(dates)]}, {"KONTO", accounts[i % std::size(accounts)]}}));
    auto truth = [](PdvTruth t) { return std::string(t == PdvTruth::True ? "T" : t == PdvTruth::False ? "F" : t == PdvTruth::Null ? "N" : "O"); };
    for (const char* condition : conditions) {
        const std::unique_ptr<PdvExpr> read = PdvWhereParser(s(condition)).parse();
        const std::unique_ptr<PdvExpr> chained = PdvWhereParser(s(condition)).parse();
        const PdvChain chains[] = {PdvChain::ofAnd(*chained, true), PdvChain::ofAnd(*chained, false)};
        // Twice over the rows: the second time with the literal's day known.
        for (int round = 0; round < 2; ++round) {
            for (const ZuvRecord& r : rows) {
                const std::string wanted = zuv::test::attempt([&] { return ZuvValue(s(truth(PdvExpr::truthOf(read->read(*r, nullptr))).c_str())); });
                for (const PdvChain& chain : chains) {
                    const std::string prepared = zuv::test::attempt([&] { return ZuvValue(s(truth(chain.all(*r, nullptr)).c_str())); });
                    EXPECT_EQ(prepared, wanted) << condition << " over " << show(*r->find(u"DATUM")) << ", " << show(*r->find(u"KONTO"));
                }
            }
        }
    }
    // A literal given another text later (a statement of one form with other values) is compared
    // as it is now.
    const std::unique_ptr<PdvExpr> period = PdvWhereParser(s("DATUM >= '2024-01-01'")).parse();
    // The chain is made with false, and the assignments below change the literal in the tree it
    // was made from. The answers must turn at once: 2024-06-01 is on or after 2024-01-01 but not
    // on or after 2024-07-01.
    const PdvChain chain = PdvChain::ofAnd(*period, false);
    const ZuvRecord day = row({{"DATUM", ZuvValue(QDate(2024, 6, 1))}});
    EXPECT_EQ(chain.all(*day, nullptr), PdvTruth::True);
    period->args[1]->literal = ZuvValue(s("2024-07-01"));
    EXPECT_EQ(chain.all(*day, nullptr), PdvTruth::False);
    // This literal is no longer a whole day, so a day remembered from the previous literal must
    // not be used for it.
    period->args[1]->literal = ZuvValue(s("2024-06"));
    EXPECT_EQ(chain.all(*day, nullptr), PdvTruth::True) << "\"2024-06-01\" is after \"2024-06\"";
    period->args[1]->literal = ZuvValue(s("2024-6"));
    EXPECT_EQ(chain.all(*day, nullptr), PdvTruth::False) << "\"2024-06-01\" is before \"2024-6\"";
}

// A LIKE of an account list whose pattern texts change between selections (a statement of one
// form with other values) answers with the patterns of the selection at hand.
TEST(PdvSelection, AnAccountListFollowsItsPatternTexts)
{
    // Each side of the OR is a LIKE whose args[1] is the pattern literal, so args[0]->args[1] is
    // '43%' and args[1]->args[1] is '27%'. Assigning to these literals changes the condition
    // without parsing it again.
    const std::unique_ptr<PdvExpr> node = PdvWhereParser(s("KONTO LIKE '43%' OR KONTO LIKE '27%'")).parse();
    const ZuvRecord r = row({{"KONTO", s("4350")}});
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::True);
    node->args[0]->args[1]->literal = ZuvValue(s("5%"));
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::False);
    // An underscore inside the pattern now: "4_5%" takes the 3 of 4350 as any character and
    // matches, while the other side still holds "5%" and does not.
    node->args[1]->args[1]->literal = ZuvValue(s("4_5%"));
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::True);
    // With a null pattern on one side and no match on the other, the OR is unknown, so the answer
    // is Null and not False.
    node->args[1]->args[1]->literal = ZuvValue();
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::Null);
    // Back to prefixes alone, another first character each time.
    node->args[1]->args[1]->literal = ZuvValue(s("6%"));
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::False);
    // The first side matches again although "5%" stood there for the previous calls, so a list
    // built from the earlier patterns must not be reused. The next change to "x%" leaves neither
    // side matching.
    node->args[0]->args[1]->literal = ZuvValue(s("43%"));
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::True);
    node->args[0]->args[1]->literal = ZuvValue(s("x%"));
    EXPECT_EQ(node->test(*r, nullptr), PdvTruth::False);
}
