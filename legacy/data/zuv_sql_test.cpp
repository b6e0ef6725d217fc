/*
 * Runs USE_SQL, USE_LSQL, CLOSE_SQL and SRCH_FLD as expressions in a runtime, and calls the name
 * and SELECT parsers directly, to pin what they open, return and refuse. An expression goes
 * through the runtime to the SQL or lookup object bound to it, which asks a fake source for rows.
 * The fake answers from fixed tables and logs each question, so a test checks both the open area
 * and what was asked. Areas and the log live as long as one test's fixture, so within a test the
 * order of opens and closes matters. Refusals are compared by their exact message text.
 */
#include "legacy/data/zuv_sql.h"

#include "legacy/data/data_test_support.h"
#include "legacy/data/zuv_local_data.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// A data source over fixed tables that records what it was asked.
class FakeSource : public ZuvDataSource
{
public:
    // Keyed by the table name exactly as the source is asked for it; a name that is not here
    // yields no rows rather than an error, so a test may open a table it never filled.
    QHash<QString, std::vector<ZuvRecord>> tables;
    // One entry per question in the order asked, a verb and then its subject, such as "select
    // S_ROBA". Tests rely on that order when they read the first, last or second to last entry.
    QStringList asked;
    // Stays false unless a test sets it, which is why a SELECT given to USE_SQL is refused in most
    // tests here.
    bool sql = false;
    // Overwritten by each select, like lastOrder, so a test must look at them before the next open
    // replaces them.
    std::vector<ZuvCondition> lastConditions;
    QStringList lastOrder;

    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override
    {
        // The conditions and order are recorded but not applied: the whole table comes back. Tests
        // of filtering therefore check what was handed over, not which rows arrived.
        asked.append(QStringLiteral("select ") + table);
        lastConditions = conditions;
        lastOrder = order;
        return tables.value(table);
    }
    std::vector<ZuvRecord> dictionary(const QString& table) override
    {
        // Gives the same rows as select and differs in its log entry, which lets a test count how
        // often the lookup code loaded a dictionary.
        asked.append(QStringLiteral("dictionary ") + table);
        return tables.value(table);
    }
    ZuvRecord emptyRecord(const QString& table) override
    {
        asked.append(QStringLiteral("empty ") + table);
        // The same shape for whatever table is named. CENA is 0 here and 5 in the rows made by
        // roba, so a test can tell an empty record from a found one.
        return zuvNewRecord({{QStringLiteral("SIFRA"), QStringLiteral("     ")}, {QStringLiteral("NAZIV"), QString()},
                             {QStringLiteral("CENA"), ZuvNumber::fromInt(0)}});
    }
    bool canExecuteSql() const override { return sql; }
    ZuvSqlResult executeSql(const QString& statement) override
    {
        asked.append(QStringLiteral("sql ") + statement);
        ZuvSqlResult r;
        // The result names its own table, which becomes the alias of the area. N is 1 in the row
        // and 0 in the defaults, so reading 1 proves that the row was read.
        r.table = QStringLiteral("REZ");
        r.rows = {zuvNewRecord({{QStringLiteral("N"), 1}})};
        r.defaults = zuvNewRecord({{QStringLiteral("N"), 0}});
        return r;
    }
};

// Takes UTF-8 bytes because names such as "Šećer" hold non-ASCII letters; reading them as Latin-1
// would break the text comparisons.
ZuvRecord roba(const char* sifra, const char* naziv)
{
    return zuvNewRecord({{QStringLiteral("SIFRA"), QString::fromUtf8(sifra)}, {QStringLiteral("NAZIV"), QString::fromUtf8(naziv)},
                         {QStringLiteral("CENA"), ZuvNumber::fromInt(5)}});
}

class SqlTest : public ::testing::Test
{
protected:
    SqlTest()
        : server(std::make_shared<FakeSource>())
        , local(std::make_shared<FakeSource>())
        , sql(rt, server)
    {
        // Only the server gets rows. The local source has no tables, but its log still shows which
        // questions were routed to it.
        server->tables.insert(QStringLiteral("S_ROBA"), {roba("123", "So"), roba("15", "Šećer")});
        sql.localSource = local;
    }
    ZuvValue eval(const char* e) { return rt.expression(QString::fromUtf8(e)); }

    ZuvRuntime rt;
    std::shared_ptr<FakeSource> server;
    std::shared_ptr<FakeSource> local;
    // Declared after rt and server because it is constructed from both, and members are
    // initialised in the order of declaration; it is also destroyed before them.
    ZuvSql sql;
};

TEST_F(SqlTest, NumbersEachFurtherAliasOfAnOpenTableWithTheFirstFreeNumber)
{
    // Past nine and again after a gap: the first number whose alias is not open.
    rt.openArea(QStringLiteral("S_ROBA"), {});
    QStringList opened;
    // The plain alias is already taken by openArea, so the first use gets number 1 and opened[9],
    // the tenth, gets 10. Going past nine catches numbers that are compared or cut as single
    // digits.
    for (int i = 0; i < 12; ++i) {
        eval("USE_SQL('S_ROBA')");
        opened.append(*rt.selectedAlias());
    }
    EXPECT_EQ(opened.first(), QStringLiteral("S_ROBA_1"));
    EXPECT_EQ(opened[9], QStringLiteral("S_ROBA_10"));
    EXPECT_EQ(opened.last(), QStringLiteral("S_ROBA_12"));
    // Leaves 1 to 9, 11 and 12 open, so the next use must fill the gap at 10 instead of going on
    // to 13.
    EXPECT_TRUE(eval("CLOSE_SQL('S_ROBA_10')").logical());
    eval("USE_SQL('S_ROBA')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_10"));
    // This alias is opened straight on the runtime, not by USE_SQL. With 1 to 12 open as well, the
    // next use must skip to 14, so numbering has to respect areas it did not open itself.
    rt.openArea(QStringLiteral("S_ROBA_13"), {});
    eval("USE_SQL('S_ROBA')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_14"));
}

TEST_F(SqlTest, NumberedAliasesStayRightAcrossStemsAndManyOpenings)
{
    // Two stems taken in turn, far past the first numbers, then a gap reopened under each.
    rt.openArea(QStringLiteral("S_ROBA"), {});
    rt.openArea(QStringLiteral("S_KUPAC"), {});
    // Each stem keeps its own count although the two are opened in turn, and the lower-case name
    // must share its numbers with the upper-case one.
    for (int i = 1; i <= 20; ++i) {
        eval("USE_SQL('S_ROBA')");
        EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_") + QString::number(i));
        eval("USE_SQL('s_kupac')");
        EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_KUPAC_") + QString::number(i));
    }
    // The two gaps differ, 3 under one stem and 18 under the other, so a remembered next number of
    // one stem cannot pass for the other's. Once 3 is refilled, 1 to 20 are taken and the
    // following use gets 21.
    EXPECT_TRUE(eval("CLOSE_SQL('S_ROBA_3')").logical());
    EXPECT_TRUE(eval("CLOSE_SQL('S_KUPAC_18')").logical());
    eval("USE_SQL('S_KUPAC')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_KUPAC_18"));
    eval("USE_SQL('S_ROBA')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_3"));
    eval("USE_SQL('S_ROBA')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_21"));
    // 40 opened in the loop, less 2 closed, plus 3 opened since, makes 41. The two areas opened
    // directly on the runtime are not counted.
    EXPECT_EQ(eval("NSQL_ALIAS()").number(), ZuvNumber::fromInt(41));
}

TEST_F(SqlTest, OpensNumberedAliasesAndClosesBackToThePreviousArea)
{
    rt.openArea(QStringLiteral("S_ROBA"), {});
    rt.openArea(QStringLiteral("STARA"), {});
    // STARA is selected before the first USE_SQL, so it is the area to which the last close must
    // return.
    rt.select(ZuvValue(QStringLiteral("STARA")));
    eval("USE_SQL('S_ROBA')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_1"));
    EXPECT_EQ(rt.area().rowCount(), 2);
    // The free alias S_ROBA2 is used as written, in upper case, while the trailing digit is
    // dropped for the table: the source is asked for S_ROBA.
    eval("USE_SQL('s_roba2')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA2"));
    // The empty record is asked for after the rows, so it is the last question an open leaves in
    // the log.
    EXPECT_EQ(server->asked.last(), QStringLiteral("empty S_ROBA"));
    EXPECT_EQ(eval("NSQL_ALIAS()").number(), ZuvNumber::fromInt(2));
    // Without an argument the latest opened area is closed and the one selected before it comes
    // back.
    EXPECT_TRUE(eval("CLOSE_SQL()").logical());
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("S_ROBA_1"));
    // Arrays of the language count from 1, and after the close one alias is left in the list.
    EXPECT_EQ(eval("ASQL_ALIAS()[1]").text(), QStringLiteral("S_ROBA_1"));
    EXPECT_FALSE(eval("CLOSE_SQL('NEMA')").logical());
    EXPECT_TRUE(eval("CLOSE_SQL('s_roba_1')").logical());
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("STARA"));
    // Nothing opened by USE_SQL remains. STARA and S_ROBA are still open on the runtime, but a
    // close without an argument must not touch them.
    EXPECT_FALSE(eval("CLOSE_SQL()").logical());
}

TEST_F(SqlTest, ConditionsAndOrderArePassedOn)
{
    // The operator travels inside the field text, "CENA >=", and the plus sign separates order
    // items, so DESC stays with SIFRA alone.
    eval("USE_SQL('S_ROBA', {{'CENA >=', 5}}, 'NAZIV+SIFRA DESC', 'R')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("R"));
    // An ASSERT, because the next line would index an empty vector if no condition had arrived.
    ASSERT_EQ(server->lastConditions.size(), 1u);
    EXPECT_EQ(server->lastConditions[0].field, QStringLiteral("CENA >="));
    EXPECT_EQ(server->lastOrder, (QStringList{QStringLiteral("NAZIV"), QStringLiteral("SIFRA DESC")}));
    // An alias given explicitly is not numbered when it is taken; the open is refused instead.
    EXPECT_EQ(errorOf([&] { eval("USE_SQL('S_ROBA', NIL, NIL, 'R')"); }), QStringLiteral("Alias je već otvoren: R"));
}

TEST_F(SqlTest, Refusals)
{
    struct Case { const char* expression; const char* message; };
    // The two SELECT cases differ by the conditions argument: even an empty array is refused
    // beside a SELECT, and without it the statement gets as far as the check for server execution,
    // which is off here.
    const Case cases[] = {
        {"USE_SQL()", "USE_SQL/USE_LSQL: nedostaje tabela"},
        {"USE_SQL('S-ROBA')", "USE_SQL: očekivan naziv tabele/polja/aliasa: S-ROBA"},
        {"USE_SQL('S_ROBA', 'x')", "USE_SQL: očekivan niz uslova"},
        {"USE_SQL('S_ROBA', {{1, 2}})", "USE_SQL: očekivan par polje/vrednost"},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV DESCENDING')", "USE_SQL: nepodržan ORDER BY"},
        {"USE_SQL('S_ROBA', NIL, 2)", "USE_SQL: numerički indeks još nije povezan"},
        {"USE_SQL('S_ROBA', NIL, NIL, NIL, NIL, NIL, .T.)", "USE_SQL: _lSifar još nije podržan"},
        {"USE_SQL('SELECT * FROM s_roba', {})", "USE_SQL: SELECT već sadrži uslove i redosled"},
        {"USE_SQL('SELECT * FROM s_roba')", "USE_SQL: nije povezano serversko izvršavanje SQL upita"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { eval(c.expression); }), QString::fromUtf8(c.message)) << c.expression;
    // A refusal must come before anything is opened or asked; otherwise a failed USE_SQL would
    // leave an alias behind that later numbering has to step over.
    EXPECT_TRUE(sql.stack().empty());
    EXPECT_TRUE(rt.aliases().isEmpty());
    EXPECT_TRUE(server->asked.isEmpty());
}

// The name and statement checks read each text as these patterns do, the edges included: a last
// line break, digits, non-ASCII letters a case-blind Unicode match takes for ASCII ones.
TEST_F(SqlTest, NameAndStatementChecksReadTextsAsTheirPatterns)
{
    const QStringList texts = {QStringLiteral("S_ROBA"), QStringLiteral("s_roba2"), QStringLiteral("S_ROBA_12"), QStringLiteral("_1"),
                               QStringLiteral("123"), QStringLiteral("1A"), QStringLiteral("T1\n"), QStringLiteral("T\n1"),
                               QStringLiteral("\n"), QString(), QStringLiteral("S_S2"), QStringLiteral("A B"), QStringLiteral("T\r"),
                               QStringLiteral("Š1"), QStringLiteral("x_"), QStringLiteral("X__3"), QStringLiteral("T\n\n"),
                               QStringLiteral("s_s3"), QStringLiteral("S_S0"), QStringLiteral("S_S4"), QStringLiteral("S_S12"),
                               QStringLiteral("s_s1x"), QStringLiteral("S_T1")};
    // The dollar sign also matches just before one final line break, so "T1\n" is accepted while
    // "T\n\n" and "T\r" are not.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The lazy group gives up at most one underscore: S_ROBA_12 yields S_ROBA, but X__3 yields X_.
    // For _1 and 123 the group is empty.
    static const QRegularExpression trailing(QStringLiteral("^(.*?)_?[0-9]+$"));
    for (const QString& text : texts) {
        const bool accepted = errorOf([&] { ZuvSql::identifier(ZuvValue(text)); }) == u"<no error>";
        EXPECT_EQ(accepted, name.match(text).hasMatch()) << qPrintable(text);
        if (accepted)
            EXPECT_EQ(ZuvSql::identifier(ZuvValue(text)), text.toUpper());
        const QString upper = text.toUpper();
        const QRegularExpressionMatch m = trailing.match(upper);
        // S_S1, S_S2 and S_S3 keep their digit as whole names, whereas S_S4 and S_S12 are cut to
        // S_S. A name that would be cut to nothing is kept as well.
        const QString expected = upper == u"S_S1" || upper == u"S_S2" || upper == u"S_S3" || !m.hasMatch() || m.captured(1).isEmpty()
                                     ? upper
                                     : m.captured(1);
        EXPECT_EQ(ZuvSql::tableName(text), expected) << qPrintable(text);
    }

    // A SELECT goes to the server's SQL (not connected here); any other text must be a name.
    const QString select = QStringLiteral("USE_SQL: nije povezano serversko izvršavanje SQL upita");
    // The lookahead refuses a longer word, so SELECTED and SELECT_1 are names while SELECT(1) is a
    // statement.
    static const QRegularExpression selectWord(QStringLiteral("^\\s*SELECT(?![A-Za-z0-9_])"), QRegularExpression::CaseInsensitiveOption);
    // Non-ASCII texts take their expected answer from the pattern itself, so the check follows the
    // regex engine's Unicode case rules instead of repeating them by hand.
    enum Expected { No, Yes, AsThePattern };
    struct Case { QString text; Expected expected; };
    const Case cases[] = {
        {QStringLiteral("SELECT * FROM s_roba"), Yes}, {QStringLiteral(" \t\nselect *"), Yes}, {QStringLiteral("SeLeCt"), Yes},
        {QStringLiteral("SELECT(1)"), Yes}, {QStringLiteral("SELECTED"), No}, {QStringLiteral("SELECT_1"), No},
        {QStringLiteral("SELEC"), No}, {QStringLiteral("\x1FSELECT *"), No}, {QString::fromUtf8("\u017Felect *"), AsThePattern},
        {QString::fromUtf8("SELECT\u212A"), AsThePattern}, {QString::fromUtf8("\u00A0SELECT *"), AsThePattern},
        {QString::fromUtf8("SELECT\u00A0*"), AsThePattern}, {QString::fromUtf8("SEL\u00C9CT"), AsThePattern},
    };
    for (const Case& c : cases) {
        const bool expected = c.expected == AsThePattern ? selectWord.match(c.text).hasMatch() : c.expected == Yes;
        // Passed through a variable, so line breaks and control characters reach USE_SQL without
        // having to be written inside a literal of the expression.
        rt.context().put(QStringLiteral("cText"), ZuvValue(c.text));
        const QString error = errorOf([&] { eval("USE_SQL(cText)"); });
        // Only the message about server execution shows that the text was taken as a SELECT. A
        // name may open without error, as SELECTED does, or fail with another message.
        EXPECT_EQ(error == select, expected) << qPrintable(c.text) << " " << qPrintable(error);
    }
}

// An area's empty record is its own: one the source keeps is copied, so that a write to the area's
// record never reaches the source's.
TEST_F(SqlTest, AnAreaNeverSharesTheEmptyRecordItsSourceKeeps)
{
    class KeepingSource : public FakeSource
    {
    public:
        ZuvRecord kept = zuvNewRecord({{QStringLiteral("SIFRA"), QStringLiteral("     ")}, {QStringLiteral("CENA"), ZuvNumber::fromInt(0)}});
        KeepingSource()
        {
            ZuvRecordShapes shapes;
            shapes.share(*kept);
        }
        // Hands out the same record at each call, unlike the base class, which builds a new one.
        ZuvRecord emptyRecord(const QString&) override { return kept; }
    };
    auto keeping = std::make_shared<KeepingSource>();
    keeping->tables.insert(QStringLiteral("S_ROBA"), {roba("1", "So")});
    ZuvRuntime runtime;
    // A separate runtime and SQL object, hiding the fixture's sql. The fixture's eval would run on
    // the other runtime, so the expression is run directly.
    ZuvSql sql(runtime, keeping);
    runtime.expression(QStringLiteral("USE_SQL('S_ROBA')"));
    ZuvRecord& defaults = runtime.area().defaults;
    ASSERT_TRUE(defaults);
    // Different pointers are not enough on their own, since two records could still share their
    // contents; the write and the read of the kept record below cover that.
    EXPECT_NE(defaults.get(), keeping->kept.get());
    defaults->set(QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("X")));
    EXPECT_EQ(keeping->kept->find(u"SIFRA")->text(), QStringLiteral("     "));
}

// An ORDER BY item is checked once, and a refused one stays refused.
TEST_F(SqlTest, OrderItemsAreCheckedAtEveryUse)
{
    // The good and the refused text differ only by the semicolon and alternate for three rounds,
    // so neither outcome may leak into the other if checks are remembered.
    for (int i = 0; i < 3; ++i) {
        eval("USE_SQL('S_ROBA', NIL, 'NAZIV DESC,SIFRA')");
        EXPECT_EQ(server->lastOrder, (QStringList{QStringLiteral("NAZIV DESC"), QStringLiteral("SIFRA")}));
        EXPECT_TRUE(eval("CLOSE_SQL()").logical());
        EXPECT_EQ(errorOf([&] { eval("USE_SQL('S_ROBA', NIL, 'NAZIV DESC,SIFRA;')"); }), QStringLiteral("USE_SQL: nepodržan ORDER BY"));
    }
}

// The same order text gives the same items at every use, whatever was given between two uses.
TEST_F(SqlTest, EachUseGetsTheItemsOfTheOrderItGives)
{
    const QStringList byName{QStringLiteral("NAZIV"), QStringLiteral("SIFRA")};
    const QStringList byCode{QStringLiteral("SIFRA DESC")};
    struct Case { const char* expression; QStringList order; };
    // The comma, the plus sign and an array are different spellings of an order. The repeats and
    // the changes between them show that remembered items belong to their own text, and a missing
    // or empty order must clear the items of the use before.
    const Case cases[] = {
        {"USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')", byName},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')", byName},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV+SIFRA')", byName},
        {"USE_SQL('S_ROBA', NIL, 'SIFRA DESC')", byCode},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')", byName},
        {"USE_SQL('S_ROBA', NIL, {'SIFRA DESC'})", byCode},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')", byName},
        {"USE_SQL('S_ROBA')", {}},
        {"USE_SQL('S_ROBA', NIL, '')", {}},
        {"USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')", byName},
    };
    for (const Case& c : cases) {
        eval(c.expression);
        EXPECT_EQ(server->lastOrder, c.order) << c.expression;
        EXPECT_TRUE(eval("CLOSE_SQL()").logical());
    }
    // Starts with a text accepted several times above, so recognising just the beginning would
    // wrongly let it through. The use after it checks that the refusal did not spoil the accepted
    // text.
    EXPECT_EQ(errorOf([&] { eval("USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA;')"); }), QStringLiteral("USE_SQL: nepodržan ORDER BY"));
    eval("USE_SQL('S_ROBA', NIL, 'NAZIV,SIFRA')");
    EXPECT_EQ(server->lastOrder, byName);
}

// Each use opens the table its own text names, with its own conditions: the same literal again,
// other texts of other tables between, a refused name, numbered and lower-case names.
TEST_F(SqlTest, EachUseOpensTheTableAndConditionsItNames)
{
    server->tables.insert(QStringLiteral("S_PP"), {roba("7", "Partner")});
    struct Case
    {
        const char* expression;
        const char* asked;      // the source's last question, or the error
        qsizetype conditions;
    };
    // The literals repeat with other conditions, and the refused name sits between good ones, so a
    // table or condition kept from an earlier use would show up as a wrong question or count.
    const Case cases[] = {
        {"USE_SQL('S_ROBA', {{'SIFRA', '123'}})", "select S_ROBA", 1},
        {"USE_SQL('S_ROBA', {{'SIFRA', '15'}, {'CENA', 5}})", "select S_ROBA", 2},
        {"USE_SQL('S_PP')", "select S_PP", 0},
        {"USE_SQL('s_roba2', {{'NAZIV', 'So'}})", "select S_ROBA", 1},
        {"USE_SQL('S-ROBA')", "USE_SQL: očekivan naziv tabele/polja/aliasa: S-ROBA", 0},
        {"USE_SQL('S_PP', {{'SIFRA', '7'}})", "select S_PP", 1},
        {"USE_SQL('S_ROBA')", "select S_ROBA", 0},
        {"USE_SQL('S_ROBA', {{'SIFRA', '123'}})", "select S_ROBA", 1},
    };
    for (const Case& c : cases) {
        const QString error = errorOf([&] { eval(c.expression); });
        // A refused case opens no area, so it skips the close as well; its conditions count is not
        // looked at.
        if (error != QStringLiteral("<no error>")) {
            EXPECT_EQ(error, QString::fromUtf8(c.asked)) << c.expression;
            continue;
        }
        // An open logs two questions, "select S_ROBA" and then "empty S_ROBA", so the select is
        // the second to last.
        EXPECT_EQ(server->asked.value(server->asked.size() - 2), QString::fromUtf8(c.asked)) << c.expression;
        EXPECT_EQ(qsizetype(server->lastConditions.size()), c.conditions) << c.expression;
        EXPECT_TRUE(eval("CLOSE_SQL()").logical());
    }
    // Still the conditions of the last case, which shows that the value came along and not just
    // the right count.
    EXPECT_EQ(server->lastConditions[0].field, QStringLiteral("SIFRA"));
    EXPECT_EQ(server->lastConditions[0].value, ZuvValue(QStringLiteral("123")));
}

TEST_F(SqlTest, ServerSqlAndLocalSelects)
{
    // Lets the same kind of statement that is refused elsewhere reach executeSql.
    server->sql = true;
    eval("USE_SQL('SELECT count(*) AS n FROM s_roba')");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("REZ"));
    EXPECT_EQ(eval("N").number(), ZuvNumber::fromInt(1));

    // Here the statement is parsed and split up for the local source: the backquotes go and the
    // table name is put in upper case, the field names keep their case, and each operator joins
    // its field, with like written as LIKE.
    eval("USE_LSQL(\"select * from `s_roba` where sifra >= '10' AND naziv like 'A%' order by naziv\")");
    EXPECT_EQ(local->asked.first(), QStringLiteral("select S_ROBA"));
    ASSERT_EQ(local->lastConditions.size(), 2u);
    EXPECT_EQ(local->lastConditions[0].field, QStringLiteral("sifra >="));
    EXPECT_EQ(local->lastConditions[0].value.text(), QStringLiteral("10"));
    EXPECT_EQ(local->lastConditions[1].field, QStringLiteral("naziv LIKE"));
    EXPECT_EQ(local->lastOrder, QStringList{QStringLiteral("naziv")});

    // Names this function accepts go to the local source even through USE_SQL, which otherwise
    // asks the server.
    sql.localTable = [](const QString& t) { return t == u"ERAC"; };
    eval("USE_SQL('ERAC')");
    EXPECT_EQ(local->asked.last(), QStringLiteral("empty ERAC"));
}

TEST(ZuvSelect, ParsesTheSubsetAndRefusesTheRest)
{
    // Covers the edges of literals: a doubled quote stands for one, the minus belongs to the
    // number, NULL becomes nil, and one closing semicolon is allowed.
    const ZuvSelect s = ZuvSelect::parse(QStringLiteral("SELECT * FROM t WHERE a = 'O''Hara' AND b <> -1.5 AND c = NULL;"));
    EXPECT_EQ(s.table, QStringLiteral("t"));
    ASSERT_EQ(s.conditions.size(), 3u);
    EXPECT_EQ(s.conditions[0].value.text(), QStringLiteral("O'Hara"));
    EXPECT_EQ(s.conditions[1].value.number(), ZuvNumber::parse(u"-1.5"));
    EXPECT_TRUE(s.conditions[2].value.isNil());
    struct Case { const char* statement; const char* message; };
    // An AND with nothing after it gives the same message as an OR, since both break the chain of
    // conditions.
    const Case cases[] = {
        {"SELECT a FROM t", "USE_SQL: podržan je SELECT * FROM tabela WHERE uslovi ORDER BY polja"},
        {"SELECT * FROM t WHERE a = 1 OR b = 2", "USE_SQL: podržano je povezivanje uslova sa AND"},
        {"SELECT * FROM t WHERE a = 1 AND", "USE_SQL: podržano je povezivanje uslova sa AND"},
        {"SELECT * FROM t WHERE a IN (1)", "USE_SQL: nepodržan WHERE uslov"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { ZuvSelect::parse(QString::fromUtf8(c.statement)); }), QString::fromUtf8(c.message)) << c.statement;
}

class SearchTest : public ::testing::Test
{
protected:
    SearchTest()
        : source(std::make_shared<FakeSource>())
        , data(rt, source)
    {
        // Two rows share the code 7, so a lookup shows which of them wins.
        source->tables.insert(QStringLiteral("S_ROBA"), {roba("123", "So"), roba("15", "Šećer"), roba("7", "Prvi"),
                                                         roba("7", "Drugi")});
        source->tables.insert(QStringLiteral("S_SUB"), {roba("1234", "Podračun")});
        source->tables.insert(QStringLiteral("S_PP"), {roba("1", "Kupac")});
        source->tables.insert(QStringLiteral("R_VNAL"), {zuvNewRecord({{QStringLiteral("VNAL"), QStringLiteral("R 15")}})});
    }
    ZuvValue eval(const char* e) { return rt.expression(QString::fromUtf8(e)); }

    ZuvRuntime rt;
    std::shared_ptr<FakeSource> source;
    ZuvLocalData data;
};

TEST_F(SearchTest, KeysFollowTheLegacyConventions)
{
    EXPECT_EQ(eval("SRCH_FLD('A_R_SIF', '123', 'NAZIV')").text(), QStringLiteral("So"));
    // The prefix "R " is dropped for this table, leaving 15, and the N of N7 in the next lookup
    // goes the same way; of the two rows with 7 the first is returned.
    EXPECT_EQ(eval("SRCH_FLD('a_r_sif', 'R 15', 'NAZIV')").text(), QStringLiteral("Šećer"));
    EXPECT_EQ(eval("SRCH_FLD('S_ROBA2', 'N7', 'NAZIV')").text(), QStringLiteral("Prvi"));
    // 1234 exists only in S_SUB, so a lookup on S_PP must go there for this key, while the short
    // key 1 is found in S_PP itself.
    EXPECT_EQ(eval("SRCH_FLD('S_PP', '1234', 'NAZIV')").text(), QStringLiteral("Podračun"));
    EXPECT_EQ(eval("SRCH_FLD('S_PP', '1', 'NAZIV')").text(), QStringLiteral("Kupac"));
    // In this table the stored value itself begins with "R ", so the key must be compared whole.
    EXPECT_EQ(eval("SRCH_FLD('R_VNAL', 'R 15', 'VNAL')").text(), QStringLiteral("R 15"));
    // The number 123 does not match the text "123", so no row is found and the sixth argument is
    // returned.
    EXPECT_EQ(eval("SRCH_FLD('S_ROBA', {{'SIFRA', 123}}, 'NAZIV', NIL, NIL, 'nema')").text(), QStringLiteral("nema"));
    // Several lookups above read S_ROBA, yet it was loaded once: the dictionary is kept between
    // calls.
    EXPECT_EQ(source->asked.count(QStringLiteral("dictionary S_ROBA")), 1);
}

TEST_F(SearchTest, MissingRowsSeeTheEmptyRecordAndTheRuntimeIsRestored)
{
    // The open area has a NAZIV of its own, so a lookup that left its found row visible would
    // change what NAZIV reads afterwards.
    rt.openArea(QStringLiteral("X"), {zuvNewRecord({{QStringLiteral("NAZIV"), QStringLiteral("iz oblasti")}})});
    // With no fallback given, the expression is evaluated on the empty record, hence 0 and not the
    // 5 of the rows.
    EXPECT_EQ(eval("SRCH_FLD('S_ROBA', 'nema', 'CENA')").number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(eval("NAZIV").text(), QStringLiteral("iz oblasti"));
    // The row is found and then the expression itself fails, so the area must be restored on the
    // error path too.
    EXPECT_NE(errorOf([&] { eval("SRCH_FLD('S_ROBA', '123', 'NEPOZNATO + 1')"); }), QStringLiteral("<no error>"));
    EXPECT_EQ(eval("NAZIV").text(), QStringLiteral("iz oblasti"));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("X"));
}

TEST_F(SearchTest, Refusals)
{
    // A bare number is refused as a key, although a number inside a field and value pair is
    // accepted.
    EXPECT_EQ(errorOf([&] { eval("SRCH_FLD('A_R_SIF', 123, 'NAZIV')"); }), QStringLiteral("Srch_fld: nepodržan ključ"));
    EXPECT_EQ(errorOf([&] { eval("SRCH_FLD('A_R_SIF', {}, 'NAZIV')"); }), QStringLiteral("Srch_fld: prazan ključ"));
    EXPECT_EQ(errorOf([&] { eval("SRCH_FLD('A_R_SIF', {'x'}, 'NAZIV')"); }), QStringLiteral("Srch_fld: očekivan par polje/vrednost"));
    EXPECT_EQ(errorOf([&] { eval("SRCH_FLD('S-ROBA', '1', 'NAZIV')"); }), QStringLiteral("Neispravan naziv tabele"));
    // The message names the table and the missing field, so a misspelt field is an error and not a
    // row that was not found.
    EXPECT_EQ(errorOf([&] { eval("SRCH_FLD('S_ROBA', {{'NEMA', 1}}, 'NAZIV')"); }), QStringLiteral("S_ROBA: nedostaje NEMA"));
    EXPECT_EQ(ZuvLocalData::table(QStringLiteral("S_S2")), QStringLiteral("S_S2"));
}

TEST(ZuvLocalDataNames, AliasesAndPrefixes)
{
    // Pins the size and the first entry of the list; adding or reordering aliases means changing
    // these lines too.
    EXPECT_EQ(ZuvLocalData::aliases().size(), 46u);
    EXPECT_EQ(ZuvLocalData::aliases().front(), std::make_pair(QStringLiteral("A_RU"), QStringLiteral("UNOS")));
    EXPECT_EQ(ZuvLocalData::table(QStringLiteral("k_sif")), QStringLiteral("S_KP"));
    EXPECT_EQ(ZuvLocalData::table(QStringLiteral("A_GRR_SIF")), QStringLiteral("S_GR_RAB"));
    // A name that is no alias comes back unchanged.
    EXPECT_EQ(ZuvLocalData::table(QStringLiteral("ARTIKLI")), QStringLiteral("ARTIKLI"));
}

} // namespace
} // namespace zuv
