#include "vat/engine/pdv_memory_data.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;
using zuv::test::n;
using zuv::test::row;
using zuv::test::show;

namespace {

// A working copy over two orders of the ledger (one of them without its header) and a code list.
struct MemoryDataTest : ::testing::Test
{
    ZuvRecord item(const char* vnal, const char* nalog, ZuvValue rbr, const char* brdok, const char* datum)
    {
        return row({{"VNAL", s(vnal)}, {"NALOG", s(nalog)}, {"RBR", rbr}, {"BRDOK", s(brdok)},
                    {"VD_ROB", s("F")}, {"DATUM", s(datum)}, {"POPDV_STAV", s("")}});
    }
    MemoryDataTest()
    {
        glk = {item("10", "1", n("1"), "A-1", "2025-03-03"), item("10", "1", n("2.00"), "A-2", "2025-03-01"),
               item("10", "1", n("3"), "A-1", "2025-03-02"), item("20", "7", n("1"), "B-9", "2025-03-05"),
               item("30", "2", n("1"), "C-1", "2025-03-04")};
        headers = {row({{"VNAL", s("10")}, {"NALOG", s("1")}, {"DATUM", s("2025-03-31")}}),
                   row({{"VNAL", s("20")}, {"NALOG", s("7")}, {"DATUM", s("2025-03-15")}})};
        tables.insert(s("GLK"), glk);
        tables.insert(s("F_NALOG"), headers);
        tables.insert(s("S_PP"), {row({{"SIFRA", s("A")}})});
        empty.insert(s("GLK"), row({{"VNAL", s("")}, {"NALOG", s("")}, {"RBR", n("0")}}));
        empty.insert(s("F_NALOG"), row({{"VNAL", s("")}}));
        empty.insert(s("S_PP"), row({{"SIFRA", s("")}}));
    }
    std::vector<ZuvRecord> glk;
    std::vector<ZuvRecord> headers;
    PdvLocalData::Tables tables;
    PdvLocalData::EmptyRecords empty;
};

// The statement select() sends, for comparing with executeSql.
struct PdvProbe : PdvLocalData
{
    static QString statement(const QString& table, const std::vector<ZuvCondition>& conditions, const QStringList& order)
    {
        return statementOf(table, conditions, order);
    }
};

// The RBR of each row, in order.
std::string rbrs(const std::vector<ZuvRecord>& rows)
{
    std::string out;
    for (const ZuvRecord& r : rows)
        out += show(*r->find(u"VNAL")).substr(2) + "/" + show(*r->find(u"RBR")).substr(2) + " ";
    return out;
}

// Two working copies of the same tables, made ready: one answers select(), the other the statements
// select() builds.
struct TwoCopies
{
    TwoCopies(const PdvLocalData::Tables& tables, const PdvLocalData::EmptyRecords& empty)
        : data(tables, empty)
        , parsed(tables, empty)
    {
        data.initialize();
        parsed.initialize();
    }
    PdvMemoryData data;
    PdvMemoryData parsed;
};

// select() answers as executeSql of the statement it builds: the same failure, or the same rows.
void expectAnswersAsItsStatement(PdvMemoryData& data, PdvMemoryData& parsed, const std::vector<ZuvCondition>& conditions,
                                 const QStringList& order, const std::string& label)
{
    const std::string fromForm = failure([&] { data.select(s("GLK"), conditions, order); });
    const std::string fromText = failure([&] { parsed.executeSql(PdvProbe::statement(s("GLK"), conditions, order)); });
    EXPECT_EQ(fromForm, fromText) << label;
    if (fromText == "(no failure)")
        EXPECT_EQ(rbrs(data.select(s("GLK"), conditions, order)),
                  rbrs(parsed.executeSql(PdvProbe::statement(s("GLK"), conditions, order)).rows))
            << label;
}

} // namespace

TEST_F(MemoryDataTest, OrderEqualitiesReadOnlyTheOrdersItems)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const ZuvSqlResult r = data.executeSql(s("SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1'"));
    EXPECT_EQ(r.table, s("GLK"));
    EXPECT_EQ(rbrs(r.rows), "10/1 10/2 10/3 ");
    EXPECT_EQ(data.selectionCount(), 1);
    EXPECT_EQ(data.rowsExamined(), 3);
    EXPECT_EQ(r.rows[0], glk[0]) << "the working copy's own row, not a copy";

    EXPECT_TRUE(data.executeSql(s("SELECT * FROM GLK WHERE VNAL='10' AND NALOG='9'")).rows.empty());
    EXPECT_EQ(data.selectionCount(), 2);
    EXPECT_EQ(data.rowsExamined(), 3) << "an order without items examines nothing";

    EXPECT_EQ(rbrs(data.executeSql(s("select * from glk where glk.vnal='10' and glk.nalog='1' and rbr > 1")).rows),
              "10/2 10/3 ");
    EXPECT_EQ(data.rowsExamined(), 6) << "qualified by the table: still the order index";

    data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE N.VNAL='10' AND N.NALOG='1'"));
    EXPECT_EQ(data.rowsExamined(), 11) << "qualified by N: every item";
    data.executeSql(s("SELECT * FROM GLK WHERE VNAL='10' OR NALOG='1'"));
    EXPECT_EQ(data.rowsExamined(), 16);
}

TEST_F(MemoryDataTest, BrdokAndVdRobPickTheirItems)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK WHERE BRDOK='A-1'")).rows), "10/1 10/3 ");
    EXPECT_EQ(data.rowsExamined(), 2);
    EXPECT_EQ(data.executeSql(s("SELECT * FROM GLK WHERE VD_ROB='F' AND VNAL='30'")).rows.size(), 1u);
    EXPECT_EQ(data.rowsExamined(), 7);
    EXPECT_EQ(data.executeSql(s("SELECT * FROM GLK WHERE VD_ROB='X'")).rows.size(), 0u);
    EXPECT_EQ(data.rowsExamined(), 7);
}

TEST_F(MemoryDataTest, JoinLeavesOutItemsWithoutTheirHeader)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT GLK.* FROM GLK, F_NALOG AS N WHERE RBR = 1")).rows), "10/1 20/1 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE N.DATUM < '2025-03-20'")).rows),
              "20/1 ");
    const ZuvSqlResult h = data.executeSql(s("SELECT * FROM F_NALOG WHERE VNAL='20' AND NALOG='7'"));
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.rows[0], headers[1]);
    EXPECT_TRUE(data.executeSql(s("SELECT * FROM F_NALOG WHERE VNAL='30' AND NALOG='2'")).rows.empty());
}

TEST_F(MemoryDataTest, OrdersStablyByTheItemsOwnFields)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY RBR DESC")).rows), "10/3 10/2 10/1 20/1 30/1 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N ORDER BY N.DATUM")).rows),
              "10/2 10/3 10/1 20/1 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY BRDOK ASC, RBR DESC")).rows),
              "10/3 10/1 10/2 20/1 30/1 ");
}

TEST_F(MemoryDataTest, ParsesAStatementOnceAndWritesAreSeenByTheNextRead)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const QString statement = s("SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1' AND POPDV_STAV = ''");
    const ZuvSqlResult first = data.executeSql(statement);
    ASSERT_EQ(first.rows.size(), 3u);
    first.rows[1]->set(s("POPDV_STAV"), s("3.2"));
    const ZuvSqlResult second = data.executeSql(statement);
    EXPECT_EQ(rbrs(second.rows), "10/1 10/3 ");
    EXPECT_EQ(second.rows[0], first.rows[0]);
    EXPECT_EQ(data.parsedSelections(), 1);
    EXPECT_EQ(show(*glk[1]->find(u"POPDV_STAV")), "C:3.2") << "the write landed in the ledger itself";
}

TEST_F(MemoryDataTest, UpdateGlkAcceptsOnlyTheWorkingCopysOwnRow)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const ZuvRecord own = data.executeSql(s("SELECT * FROM GLK WHERE BRDOK='B-9'")).rows.at(0);
    EXPECT_EQ(failure([&] { data.updateGlk(own); }), "(no failure)");
    const ZuvRecord copy = zuvNewRecord(own->fields());
    EXPECT_EQ(failure([&] { data.updateGlk(copy); }), "GLK izmena nije deo originalne PDV radne kopije");
    own->set(s("RBR"), n("9"));
    EXPECT_EQ(failure([&] { data.updateGlk(own); }), "GLK izmena nije deo originalne PDV radne kopije");
    // Back at its key it is found again; so it is once it gained a field (and holds its own names
    // from then on), and so is the next row of the table's names.
    own->set(s("RBR"), n("1.00"));
    EXPECT_EQ(failure([&] { data.updateGlk(own); }), "(no failure)");
    own->set(s("NOVO"), s("x"));
    ASSERT_EQ(own->shape(), nullptr);
    EXPECT_EQ(failure([&] { data.updateGlk(own); }), "(no failure)");
    const ZuvRecord next = data.executeSql(s("SELECT * FROM GLK WHERE BRDOK='C-1'")).rows.at(0);
    ASSERT_NE(next->shape(), nullptr);
    EXPECT_EQ(failure([&] { data.updateGlk(next); }), "(no failure)");
    EXPECT_EQ(failure([&] { data.updateGlk(own); }), "(no failure)");
}

TEST_F(MemoryDataTest, RepeatedKeysFailTheInitialisation)
{
    {
        PdvLocalData::Tables t = tables;
        t[s("GLK")].push_back(item("10", "1", ZuvValue(s("1")), "X", "2025-03-01"));
        PdvMemoryData data(t, empty);
        EXPECT_EQ(failure([&] { data.initialize(); }), "Dupla GLK stavka u PDV radnoj kopiji")
            << "RBR 1 and the text 1 are one item";
    }
    {
        PdvLocalData::Tables t = tables;
        t[s("GLK")].push_back(item("10", "1", n("3.00"), "X", "2025-03-01"));
        PdvMemoryData data(t, empty);
        EXPECT_EQ(failure([&] { data.initialize(); }), "Dupla GLK stavka u PDV radnoj kopiji");
    }
    {
        PdvLocalData::Tables t = tables;
        t[s("F_NALOG")].push_back(row({{"VNAL", s("10")}, {"NALOG", s("1")}}));
        PdvMemoryData data(t, empty);
        EXPECT_EQ(failure([&] { data.initialize(); }), "Dupli ključ naloga u PDV radnoj kopiji");
    }
    {
        // Orders keyed by numbers: 1.50 and 1.5 are one order.
        PdvLocalData::Tables t;
        t.insert(s("F_NALOG"), {row({{"VNAL", n("1.50")}, {"NALOG", n("1")}}), row({{"VNAL", n("1.5")}, {"NALOG", n("1")}})});
        PdvMemoryData data(t, empty);
        EXPECT_EQ(failure([&] { data.initialize(); }), "Dupli ključ naloga u PDV radnoj kopiji");
    }
}

TEST_F(MemoryDataTest, StatementFailuresNameTheStatement)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(failure([&] { data.executeSql(s("SELECT * FROM GLK WHERE VNAL = 1 2")); }),
              "PDV uslov nije pročitan do kraja: 2; izbor: SELECT * FROM GLK WHERE VNAL = 1 2");
    EXPECT_EQ(data.parsedSelections(), 0) << "a statement that failed to parse is not kept";
    EXPECT_EQ(failure([&] { data.executeSql(s("SELECT * FROM S_TBR")); }), "PDV: tabela nije preuzeta S_TBR");
    EXPECT_EQ(failure([&] { data.executeSql(s("SELECT * FROM GLK WHERE NEMA = 1")); }),
              "Nedostaje polje PDV izbora NEMA");
    EXPECT_EQ(data.parsedSelections(), 2);
    EXPECT_EQ(data.selectionCount(), 1) << "counted once the table was found";
}

TEST_F(MemoryDataTest, SelectBuildsItsStatementFromPairs)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const std::vector<ZuvRecord> rows =
        data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("RBR>="), n("2")}}, {s("RBR DESC")});
    EXPECT_EQ(rbrs(rows), "10/3 10/2 ");
    EXPECT_EQ(failure([&] { data.select(s("glk"), {}, {}); }), "PDV: neispravan naziv glk");
    EXPECT_EQ(failure([&] { data.select(s("GLK"), {{s("NALOG >="), n("5")}}, {}); }), "PDV: nepodržan SQL uslov");
}

TEST(PdvLocalData, WhereAndLiteralWriteSqlTexts)
{
    const ZuvList conditions{ZuvValue(zuvNewArray({s("VNAL"), s("10")})), ZuvValue(zuvNewArray({s("NALOG>="), n("5")})),
                             ZuvValue(s("KONTO LIKE '27%'"))};
    EXPECT_EQ(PdvLocalData::where(conditions), s(" WHERE VNAL='10' AND NALOG>=5 AND (KONTO LIKE '27%')"));
    EXPECT_EQ(PdvLocalData::where({}), s(""));
    for (const ZuvValue& bad : {ZuvValue(zuvNewArray({s("A")})), ZuvValue(zuvNewArray({s("1A"), 1})),
                                ZuvValue(zuvNewArray({s("A =="), 1})), ZuvValue(5)}) {
        EXPECT_EQ(failure([&] { PdvLocalData::where({bad}); }), "PDV: nepodržan SQL uslov");
    }
    struct Case
    {
        ZuvValue value;
        const char* expected;
    } cases[] = {
        {false, "0"},       {true, "1"},         {n("5.00"), "5"},           {n("12.50"), "12.5"},
        {ZuvValue(), "NULL"}, {QDate(2025, 3, 31), "'2025-03-31'"}, {ZuvEmptyDate{}, "''"},
        {s("O'Hara"), "'O''Hara'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdvLocalData::literal(c.value).toStdString(), c.expected);
    EXPECT_EQ(PdvLocalData::identifier(s("S_PP2")), s("\"S_PP2\""));
    EXPECT_EQ(failure([] { PdvLocalData::identifier(s("2X")); }), "PDV: neispravan naziv 2X");
}

TEST_F(MemoryDataTest, CodeListsAreHeldAndEmptyRecordsAreCopies)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(data.dictionary(s("S_PP")).at(0), tables.value(s("S_PP")).at(0));
    EXPECT_EQ(failure([&] { data.dictionary(s("S_KP")); }), "Nedostaje lokalna tabela S_KP");
    EXPECT_EQ(failure([&] { data.emptyRecord(s("S_KP")); }), "Nedostaje struktura S_KP");

    // A work area that writes its empty record never reaches the shared one.
    ZuvRecord blank = data.emptyRecord(s("GLK"));
    blank->set(s("VNAL"), s("99"));
    ZuvSqlResult r = data.executeSql(s("SELECT * FROM GLK WHERE VNAL='nema' AND NALOG='1'"));
    r.defaults->set(s("NALOG"), s("99"));
    EXPECT_EQ(show(*empty.value(s("GLK"))->find(u"VNAL")), "C:");
    EXPECT_EQ(show(*empty.value(s("GLK"))->find(u"NALOG")), "C:");
    EXPECT_EQ(show(*data.emptyRecord(s("GLK"))->find(u"VNAL")), "C:");
}

// A copy let go after its holder wrote it is the empty record again when it is handed out next:
// its written values, its added field and its other table's values are not seen.
TEST_F(MemoryDataTest, AnEmptyRecordLetGoAfterItWasWrittenIsHandedOutAsTheEmptyOne)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const std::string blank = show(ZuvValue(empty.value(s("GLK"))));
    struct Case
    {
        const char* label;
        std::function<void(ZuvRecordData&)> write;
    };
    const std::vector<Case> cases = {
        {"nothing written", [](ZuvRecordData&) {}},
        {"a text and a number", [](ZuvRecordData& r) {
             r.set(s("VNAL"), s("99"));
             r.set(s("RBR"), n("7.50"));
         }},
        {"the same text in another buffer", [](ZuvRecordData& r) { r.set(s("NALOG"), ZuvValue(QString(1, u'x').chopped(1))); }},
        {"a field added", [](ZuvRecordData& r) { r.set(s("NOVO"), s("1")); }},
        {"a value of another kind", [](ZuvRecordData& r) { r.set(s("RBR"), ZuvValue(true)); }},
    };
    for (const Case& c : cases) {
        ZuvRecord first = data.emptyRecord(s("GLK"));
        c.write(*first);
        first.reset();
        const ZuvRecord next = data.emptyRecord(s("GLK"));
        EXPECT_EQ(show(ZuvValue(next)), blank) << c.label;
        EXPECT_EQ(next.use_count(), 1) << c.label;
    }
    // A copy of another table let go, then this table's again.
    data.emptyRecord(s("F_NALOG")).reset();
    EXPECT_EQ(show(ZuvValue(data.emptyRecord(s("GLK")))), blank);
    // Two copies held at once are two records.
    const ZuvRecord one = data.emptyRecord(s("GLK"));
    const ZuvRecord two = data.emptyRecord(s("GLK"));
    EXPECT_NE(one.get(), two.get());
    one->set(s("VNAL"), s("1"));
    EXPECT_EQ(show(*two->find(u"VNAL")), "C:");
}

// The working copy lets the rows of a table with the same fields share their names; each row is
// still read, written and selected as before, and a row with other fields keeps its own.
TEST_F(MemoryDataTest, RowsOfATableShareTheirNamesAndAnswerAsBefore)
{
    ZuvRecord other = row({{"VNAL", s("40")}, {"NALOG", s("1")}, {"RBR", n("1")}, {"BRDOK", s("D-1")}});
    glk.push_back(other);
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    ASSERT_NE(glk[0]->shape(), nullptr);
    for (size_t i = 1; i + 1 < glk.size(); ++i)
        EXPECT_EQ(glk[i]->shape(), glk[0]->shape());
    EXPECT_NE(other->shape(), glk[0]->shape());
    EXPECT_EQ(headers[0]->shape(), headers[1]->shape());
    EXPECT_EQ(show(*glk[3]->find(u"BRDOK")), "C:B-9");
    EXPECT_EQ(other->find(u"DATUM"), nullptr);

    const std::vector<ZuvRecord> picked = data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}}, {s("DATUM")});
    EXPECT_EQ(rbrs(picked), "10/2 10/3 10/1 ");
    EXPECT_EQ(picked, data.executeSql(s("SELECT * FROM \"GLK\" WHERE VNAL='10' AND NALOG='1' ORDER BY DATUM")).rows);
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("BRDOK"), s("D-1")}}, {})), "40/1 ");
    picked[0]->set(s("POPDV_STAV"), s("3.2"));
    EXPECT_EQ(glk[1]->shape(), glk[0]->shape()) << "a write of a known field keeps the shared names";
    EXPECT_EQ(show(*glk[1]->find(u"POPDV_STAV")), "C:3.2");
    EXPECT_EQ(show(*glk[0]->find(u"POPDV_STAV")), "C:");
    EXPECT_EQ(failure([&] { data.updateGlk(picked[0]); }), "(no failure)");
}

// select() parses one statement of each form: the same form with other values, texts with a
// quote, numbers with and without a sign, NULL and a refused text answer as their own statements do.
TEST_F(MemoryDataTest, SelectionsOfOneFormWithOtherValuesAnswerAsTheirOwnStatements)
{
    glk.push_back(item("40", "O'Neil", n("-2"), "D-1", "2025-03-06"));
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    PdvMemoryData parsed(tables, empty);
    parsed.initialize();
    struct Case
    {
        const char* name;
        std::vector<ZuvCondition> conditions;
        QStringList order;
        const char* rows;
    };
    const Case cases[] = {
        {"an order", {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}}, {s("RBR DESC")}, "10/3 10/2 10/1 "},
        {"another order of the same form", {{s("VNAL"), s("20")}, {s("NALOG"), s("7")}}, {s("RBR DESC")}, "20/1 "},
        {"an order without items", {{s("VNAL"), s("10")}, {s("NALOG"), s("9")}}, {s("RBR DESC")}, ""},
        {"a text with a quote", {{s("VNAL"), s("40")}, {s("NALOG"), s("O'Neil")}}, {s("RBR DESC")}, "40/-2 "},
        {"an item by number", {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}, {s("RBR"), n("2.00")}}, {}, "10/2 "},
        {"another item by number", {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}, {s("RBR"), n("3")}}, {}, "10/3 "},
        {"a negative number", {{s("VNAL"), s("40")}, {s("NALOG"), s("O'Neil")}, {s("RBR"), n("-2")}}, {}, "40/-2 "},
        {"a comparison", {{s("VNAL"), s("10")}, {s("RBR>="), n("2")}}, {s("RBR")}, "10/2 10/3 "},
        {"the same comparison lower", {{s("VNAL"), s("10")}, {s("RBR>="), n("1")}}, {s("RBR")}, "10/1 10/2 10/3 "},
        {"a document", {{s("BRDOK"), s("A-1")}}, {s("DATUM")}, "10/3 10/1 "},
        {"another document", {{s("BRDOK"), s("C-1")}}, {s("DATUM")}, "30/1 "},
        {"NULL", {{s("BRDOK"), ZuvValue()}}, {}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<ZuvRecord> rows = data.select(s("GLK"), c.conditions, c.order);
        EXPECT_EQ(rbrs(rows), c.rows) << c.name;
        EXPECT_EQ(rows, parsed.executeSql(PdvProbe::statement(s("GLK"), c.conditions, c.order)).rows) << c.name;
    }
    EXPECT_EQ(data.selectionCount(), std::int64_t(std::size(cases)));
    EXPECT_EQ(data.rowsExamined(), parsed.rowsExamined());
    // A logical is the number 1, which a text field refuses.
    EXPECT_EQ(failure([&] { data.select(s("GLK"), {{s("VNAL"), ZuvValue(true)}}, {}); }),
              failure([&] { parsed.executeSql(PdvProbe::statement(s("GLK"), {{s("VNAL"), ZuvValue(true)}}, {})); }));
    EXPECT_EQ(failure([&] { data.select(s("GLK"), {{s("VNAL"), ZuvValue(true)}}, {}); }), "Očekivan broj, dobijeno 10");
    EXPECT_EQ(failure([&] { data.select(s("GLK"), {{s("NALOG"), s("1; DROP")}}, {}); }),
              failure([&] { parsed.executeSql(PdvProbe::statement(s("GLK"), {{s("NALOG"), s("1; DROP")}}, {})); }));
    EXPECT_EQ(failure([&] { data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("NALOG >="), n("5")}}, {}); }),
              "PDV: nepodržan SQL uslov");
    EXPECT_EQ(failure([&] { data.select(s("glk"), {{s("VNAL"), s("10")}}, {}); }), "PDV: neispravan naziv glk");
    // A name refused stays refused, and one accepted before still answers.
    EXPECT_EQ(failure([&] { data.select(s("glk"), {{s("VNAL"), s("10")}}, {}); }), "PDV: neispravan naziv glk");
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("BRDOK"), s("C-1")}}, {})), "30/1 ");
}

// A program gives its selections the very texts it holds, call after call: the same text again,
// beside other values or after a value of another kind, answers as its statement.
TEST_F(MemoryDataTest, AFormGivenTheVeryTextsOfItsLastCallAnswersAsItsStatement)
{
    TwoCopies copies(tables, empty);
    // The texts held, each given as this very value wherever a case names it.
    const ZuvValue ten = s("10"), twenty = s("20"), one = s("1"), seven = s("7"), a1 = s("A-1");
    struct Case
    {
        const char* label;
        std::vector<ZuvCondition> conditions;
    };
    const std::vector<Case> cases = {
        {"an order", {{s("VNAL"), ten}, {s("NALOG"), one}}},
        {"the same texts again", {{s("VNAL"), ten}, {s("NALOG"), one}}},
        {"one text kept, one other", {{s("VNAL"), twenty}, {s("NALOG"), seven}}},
        {"the first texts back", {{s("VNAL"), ten}, {s("NALOG"), one}}},
        {"a number in a text's place", {{s("VNAL"), ten}, {s("NALOG"), n("1")}}},
        {"the text after the number", {{s("VNAL"), ten}, {s("NALOG"), one}}},
        {"an empty text", {{s("VNAL"), ten}, {s("NALOG"), s("")}}},
        {"a document of the order", {{s("VNAL"), ten}, {s("NALOG"), one}, {s("BRDOK"), a1}}},
        {"the same document again", {{s("VNAL"), ten}, {s("NALOG"), one}, {s("BRDOK"), a1}}},
        {"the order once more", {{s("VNAL"), ten}, {s("NALOG"), one}}},
    };
    for (const Case& c : cases)
        expectAnswersAsItsStatement(copies.data, copies.parsed, c.conditions, {s("RBR")}, c.label);
}

TEST_F(MemoryDataTest, AFormCalledAgainWithValuesOfAnotherKindOrAmongManyFormsAnswersAsItsStatement)
{
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    PdvMemoryData parsed(tables, empty);
    parsed.initialize();
    // The same fields with a text, then a number, then a text again; a value the form cannot hold
    // between them; and more forms than are kept at hand, each used twice in turn.
    std::vector<std::pair<std::vector<ZuvCondition>, QStringList>> calls;
    for (int pass = 0; pass < 2; ++pass) {
        calls.push_back({{{s("VNAL"), s("10")}, {s("RBR"), n("2")}}, {}});
        calls.push_back({{{s("VNAL"), s("10")}, {s("RBR"), s("2")}}, {}});
        calls.push_back({{{s("VNAL"), s("10")}, {s("RBR"), n("3")}}, {}});
        calls.push_back({{{s("VNAL"), s("10")}, {s("RBR"), ZuvValue()}}, {}});
        calls.push_back({{{s("VNAL"), s("1; ORDER")}, {s("RBR"), n("3")}}, {}});
        for (const char* field : {"VNAL", "NALOG", "BRDOK", "KONTO", "RBR>=", "RBR<=", "RBR<>", "DATUM>", "VNAL<>", "NALOG>"})
            calls.push_back({{{s(field), pass == 0 ? s("1") : s("2")}}, {s("RBR")}});
        calls.push_back({{{s("VNAL"), s("10")}, {s("RBR"), n("2")}}, {s("RBR DESC")}});
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto& [conditions, order] = calls[i];
        const std::string fromForm = failure([&] { data.select(s("GLK"), conditions, order); });
        const std::string fromText = failure([&] { parsed.executeSql(PdvProbe::statement(s("GLK"), conditions, order)); });
        EXPECT_EQ(fromForm, fromText) << i;
        if (fromText == "(no failure)")
            EXPECT_EQ(data.select(s("GLK"), conditions, order), parsed.executeSql(PdvProbe::statement(s("GLK"), conditions, order)).rows) << i;
    }
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("RBR"), n("3")}}, {})), "10/3 ");
}

TEST_F(MemoryDataTest, JoinConditionsOnTheHeaderAloneAnswerAsTheWholeCondition)
{
    // An order's items apart from one another, and a header whose date is NULL.
    PdvLocalData::Tables t = tables;
    t[s("GLK")].push_back(item("10", "1", n("4"), "A-3", "2025-03-06"));
    t[s("F_NALOG")].push_back(row({{"VNAL", s("30")}, {"NALOG", s("2")}, {"DATUM", ZuvValue()}}));
    PdvMemoryData data(t, empty);
    data.initialize();
    // The condition read whole over every item with its header, as the statement says.
    auto reference = [&](const QString& where) {
        const PdvSelection selection = PdvSelection::parse(s("SELECT * FROM GLK, F_NALOG AS N WHERE ") + where);
        std::vector<ZuvRecord> kept;
        for (const ZuvRecord& r : t[s("GLK")]) {
            const ZuvRecordData* header = nullptr;
            for (const ZuvRecord& h : t[s("F_NALOG")]) {
                if (pdvCompare(*h->find(u"VNAL"), *r->find(u"VNAL")) == 0 && pdvCompare(*h->find(u"NALOG"), *r->find(u"NALOG")) == 0)
                    header = h.get();
            }
            if (header && pdvSelected(selection.condition->read(*r, header)))
                kept.push_back(r);
        }
        return rbrs(kept);
    };
    const struct
    {
        const char* where;
        const char* rows;
    } cases[] = {
        {"N.DATUM >= '2025-03-01' AND N.DATUM <= '2025-03-31' AND GLK.VNAL = N.VNAL AND GLK.BRDOK LIKE 'A%'", "10/1 10/2 10/3 10/4 "},
        {"N.DATUM < '2025-03-20'", "20/1 "},
        {"N.DATUM < '2025-03-20' AND GLK.VNAL = N.VNAL AND N.VNAL <> '10'", "20/1 "},
        {"N.DATUM IS NULL AND RBR = 1", "30/1 "},
        {"N.DATUM > '2025-03-01' AND RBR >= 1", "10/1 10/2 10/3 20/1 10/4 "},
        {"(N.DATUM > '2025-03-20' OR N.VNAL = '20') AND (RBR = 1 OR RBR = 4)", "10/1 20/1 10/4 "},
        {"RBR = 1 AND N.DATUM < '2025-03-20'", "20/1 "},
        {"N.VNAL = '99' AND NEMA = 1", ""}, // no header passes: the rest is never read
    };
    for (const auto& c : cases) {
        const QString where = QString::fromUtf8(c.where);
        EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE ") + where).rows), c.rows) << c.where;
        EXPECT_EQ(reference(where), c.rows) << c.where;
    }
    EXPECT_EQ(failure([&] { data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE N.DATUM < '2025-03-20' AND NEMA = 1")); }),
              "Nedostaje polje PDV izbora NEMA");
}

TEST_F(MemoryDataTest, AnOrdersDocumentOrItemReadsOnlyItsOwnRowsAndAnswersAsTheWholeLedger)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    struct Case
    {
        const char* condition;
        const char* rows;
        std::int64_t examined;
    };
    const Case cases[] = {
        {"VNAL='10' AND NALOG='1' AND BRDOK='A-1'", "10/1 10/3 ", 2},
        {"glk.vnal='10' and glk.nalog='1' and glk.brdok='A-2'", "10/2 ", 1},
        {"VNAL='10' AND NALOG='1' AND BRDOK='Z'", "", 0},
        {"VNAL='10' AND NALOG='1' AND RBR=2", "10/2 ", 1}, // the item's 2.00 is the number 2
        {"VNAL='10' AND NALOG='1' AND RBR=3 AND BRDOK='A-2'", "", 1},
        {"VNAL='20' AND NALOG='7' AND RBR=1", "20/1 ", 1},
        {"VNAL='10' AND NALOG='1' AND RBR=9", "", 0},
    };
    // A text item number is no key of the item index: the condition compares it and fails alike.
    for (const char* where : {"VNAL='10' AND NALOG='1' AND RBR='2'", "(VNAL='10' AND NALOG='1' AND RBR='2') OR VNAL='-'"}) {
        try {
            data.executeSql(u"SELECT * FROM GLK WHERE "_qs + QString::fromUtf8(where));
            ADD_FAILURE() << where;
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), u"Očekivan broj, dobijeno 2"_qs) << where;
        }
    }
    for (const Case& c : cases) {
        const std::int64_t before = data.rowsExamined();
        const QString condition = QString::fromUtf8(c.condition);
        const std::vector<ZuvRecord> indexed = data.executeSql(u"SELECT * FROM GLK WHERE "_qs + condition).rows;
        EXPECT_EQ(data.rowsExamined() - before, c.examined) << c.condition;
        // The same condition with an OR the indexes cannot use: every item looked at.
        const std::vector<ZuvRecord> scanned = data.executeSql(u"SELECT * FROM GLK WHERE ("_qs + condition + u") OR VNAL='-'"_qs).rows;
        EXPECT_EQ(rbrs(indexed), rbrs(scanned)) << c.condition;
        EXPECT_EQ(rbrs(indexed), c.rows) << c.condition;
        for (size_t i = 0; i < indexed.size() && i < scanned.size(); ++i)
            EXPECT_EQ(indexed[i], scanned[i]) << c.condition << ": the working copy's own row";
    }
}

TEST_F(MemoryDataTest, AMarkWrittenThroughOneSelectionIsSeenByEveryLaterOne)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    // A pass takes the document's first item through the item's own selection ...
    const std::vector<ZuvRecord> taken = data.executeSql(s("SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1' AND RBR=1")).rows;
    ASSERT_EQ(taken.size(), 1u);
    taken[0]->set(s("POPDV_STAV"), s("8a.2"));
    // ... and the document's, the order's and the ledger's selections leave it out afterwards.
    for (const char* where : {"VNAL='10' AND NALOG='1' AND BRDOK='A-1'", "VNAL='10' AND NALOG='1'", "BRDOK='A-1'", "VD_ROB='F'"})
        EXPECT_EQ(rbrs(data.executeSql(u"SELECT * FROM GLK WHERE POPDV_STAV='' AND "_qs + QString::fromUtf8(where)).rows).find("10/1 "),
                  std::string::npos)
            << where;
    EXPECT_EQ(show(*glk[0]->find(u"POPDV_STAV")), "C:8a.2");
}

// The join's own key equalities hold for items whose order key is texts; any other key (numbers,
// NULLs) reads them as written, so that a NULL key keeps no item.
TEST_F(MemoryDataTest, JoinKeyEqualitiesAnswerAsReadForEveryKindOfKey)
{
    PdvLocalData::Tables t = tables;
    t[s("GLK")].push_back(row({{"VNAL", n("40")}, {"NALOG", n("1")}, {"RBR", n("1")}, {"BRDOK", s("B-8")}, {"VD_ROB", s("F")},
                               {"DATUM", s("2025-03-01")}, {"POPDV_STAV", s("")}}));
    t[s("GLK")].push_back(row({{"VNAL", s("50")}, {"NALOG", ZuvValue()}, {"RBR", n("1")}, {"BRDOK", s("A-7")}, {"VD_ROB", s("F")},
                               {"DATUM", s("2025-03-01")}, {"POPDV_STAV", s("")}}));
    t[s("F_NALOG")].push_back(row({{"VNAL", n("40.0")}, {"NALOG", n("1")}, {"DATUM", s("2025-03-10")}}));
    t[s("F_NALOG")].push_back(row({{"VNAL", s("50")}, {"NALOG", ZuvValue()}, {"DATUM", s("2025-03-10")}}));
    PdvMemoryData data(t, empty);
    data.initialize();
    const struct
    {
        const char* where;
        const char* rows;
    } cases[] = {
        {"(N.DATUM >= '2025-03-01') AND (GLK.VNAL=N.VNAL) AND (GLK.NALOG=N.NALOG) AND ((GLK.BRDOK LIKE 'A%' OR GLK.BRDOK LIKE 'b_8'))",
         "10/1 10/2 10/3 40/1 "},
        {"N.DATUM >= '2025-03-01' AND N.NALOG = GLK.NALOG AND VNAL = N.VNAL AND N.DATUM < '2025-03-20'", "20/1 40/1 "},
        {"N.DATUM >= '2025-03-01' AND GLK.VNAL = N.VNAL", "10/1 10/2 10/3 20/1 40/1 50/1 "},
        {"N.DATUM >= '2025-03-01' AND GLK.NALOG = N.NALOG", "10/1 10/2 10/3 20/1 40/1 "},
        {"N.DATUM >= '2025-03-01' AND GLK.NALOG = N.VNAL", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE ") + QString::fromUtf8(c.where)).rows), c.rows) << c.where;
}

// A selection over a long ledger tests for a stop between its rows; a stop ends it with nothing
// changed.
TEST_F(MemoryDataTest, ALongSelectionChecksBetweenItsRowsAndAStopEndsIt)
{
    PdvLocalData::Tables t = tables;
    for (int i = 0; i < 1000; ++i)
        t[s("GLK")].push_back(item("60", "1", ZuvValue(ZuvNumber::fromInt(i + 1)), "D-1", "2025-03-01"));
    PdvMemoryData data(t, empty);
    data.initialize();
    int checks = 0;
    data.setRowCheck([&] { ++checks; });
    EXPECT_EQ(data.executeSql(s("SELECT * FROM GLK WHERE BRDOK LIKE 'D%' ORDER BY RBR DESC")).rows.size(), 1000u);
    EXPECT_EQ(checks, 1005 / 256);
    data.setRowCheck([&] {
        if (++checks > 5)
            throw ZuvCancelled();
    });
    EXPECT_THROW(data.executeSql(s("SELECT * FROM GLK WHERE BRDOK LIKE 'D%'")), ZuvCancelled);
    EXPECT_EQ(data.rowsExamined(), 6 * 256);
}

// A long scan, over items of two shapes and of orders with and without their header, keeps
// exactly the items a plain reading of the condition keeps, in the ledger's order, up to its
// last item.
TEST_F(MemoryDataTest, ALongJoinScanKeepsEveryItemItsConditionKeeps)
{
    PdvLocalData::Tables t = tables;
    std::vector<ZuvRecord>& ledger = t[s("GLK")];
    std::vector<ZuvRecord>& orders = t[s("F_NALOG")];
    for (int order = 0; order < 40; ++order) {
        const QByteArray nalog = QByteArray::number(100 + order);
        if (order % 3 != 1)
            orders.push_back(row({{"VNAL", s("40")}, {"NALOG", s(nalog.constData())}, {"DATUM", s("2025-03-31")}}));
        for (int i = 0; i < 5; ++i) {
            const int at = order * 5 + i;
            ZuvRecord it = item("40", nalog.constData(), ZuvValue(ZuvNumber::fromInt(i + 1)), at % 4 == 0 ? "F-1" : "E-1",
                                at % 7 == 0 ? "2025-03-02" : "2025-03-01");
            if (at % 6 == 0)
                it->set(s("X"), n("1"));
            ledger.push_back(it);
        }
    }
    std::string expected;
    for (const ZuvRecord& r : ledger) {
        const bool header = std::any_of(orders.begin(), orders.end(), [&](const ZuvRecord& h) {
            return *h->find(u"VNAL") == *r->find(u"VNAL") && *h->find(u"NALOG") == *r->find(u"NALOG");
        });
        if (header && r->find(u"BRDOK")->text().startsWith(u'E') && r->find(u"DATUM")->text() != u"2025-03-02")
            expected += show(*r->find(u"VNAL")).substr(2) + "/" + show(*r->find(u"RBR")).substr(2) + " ";
    }
    PdvMemoryData data(t, empty);
    data.initialize();
    const ZuvSqlResult r = data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.VNAL=N.VNAL AND GLK.NALOG=N.NALOG "
                                             "AND GLK.BRDOK LIKE 'E%' AND GLK.DATUM<>'2025-03-02'"));
    EXPECT_EQ(rbrs(r.rows), expected);
    EXPECT_EQ(data.rowsExamined(), qint64(ledger.size()));
    EXPECT_EQ(r.rows.back(), ledger.back()) << "the working copy's own rows, to the end";
}

// Rows already in their order stay so; others are sorted stably; a key of texts and numbers
// fails as the comparison does.
TEST_F(MemoryDataTest, OrderByLeavesOrderedRowsAndSortsTheRest)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY VNAL, NALOG, RBR")).rows), "10/1 10/2 10/3 20/1 30/1 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY BRDOK DESC, RBR")).rows), "30/1 20/1 10/2 10/1 10/3 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY VD_ROB")).rows), "10/1 10/2 10/3 20/1 30/1 ");
    PdvLocalData::Tables t = tables;
    t[s("GLK")][1]->set(s("BRDOK"), n("5"));
    PdvMemoryData mixed(t, empty);
    mixed.initialize();
    EXPECT_EQ(failure([&] { mixed.executeSql(s("SELECT * FROM GLK ORDER BY BRDOK")); }).rfind("Očekivan broj, dobijeno ", 0), 0u);
    // One row or none: nothing to compare, whatever its keys hold or lack.
    EXPECT_EQ(rbrs(mixed.executeSql(s("SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1' AND RBR=2 ORDER BY BRDOK, NOPE")).rows), "10/2 ");
    EXPECT_TRUE(mixed.executeSql(s("SELECT * FROM GLK WHERE VNAL='90' ORDER BY BRDOK")).rows.empty());
}

// More ORDER BY lists than a working copy keeps the keys of, in turn and again, each sorted by its
// own fields and directions as a working copy that never sorted before sorts it.
// A ledger of many orders sorted by lists of keys answers as a stable sort of its rows by them:
// texts by their code units, numbers by value, a missing key first, DESC the other way round.
TEST(PdvMemoryDataOrder, ManyRowsAnswerAsAStableSortByTheirKeys)
{
    std::vector<ZuvRecord> glk;
    for (int order = 1; order <= 25; ++order) {
        for (int item = 1; item <= 3; ++item) {
            ZuvRecord r = row({{"VNAL", s(order % 7 < 4 ? "10" : "20")}, {"NALOG", ZuvValue(QString::number(order))},
                               {"RBR", item == 2 && order % 3 == 0 ? n("2.00") : ZuvValue(item)}});
            if ((order + item) % 5 != 0)
                r->set(s("BRDOK"), ZuvValue(QStringLiteral("D-%1").arg(order % 4)));
            glk.push_back(r);
        }
    }
    PdvLocalData::Tables tables;
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, {});
    data.initialize();
    auto text = [](const std::vector<ZuvRecord>& rows) {
        std::string out;
        for (const ZuvRecord& r : rows)
            out += show(*r->find(u"NALOG")).substr(2) + "/" + show(*r->find(u"RBR")).substr(2) + " ";
        return out;
    };
    struct Case
    {
        const char* orderBy;
        std::vector<std::pair<const char16_t*, bool>> keys; // field, descending
    };
    const std::vector<Case> cases = {
        {"NALOG, RBR", {{u"NALOG", false}, {u"RBR", false}}},
        {"NALOG DESC, RBR DESC", {{u"NALOG", true}, {u"RBR", true}}},
        {"VNAL, RBR DESC", {{u"VNAL", false}, {u"RBR", true}}},
        {"VNAL DESC, NALOG, RBR", {{u"VNAL", true}, {u"NALOG", false}, {u"RBR", false}}},
        {"BRDOK", {{u"BRDOK", false}}},
        {"BRDOK DESC, NALOG", {{u"BRDOK", true}, {u"NALOG", false}}},
        {"RBR, NALOG DESC", {{u"RBR", false}, {u"NALOG", true}}},
    };
    for (const Case& c : cases) {
        std::vector<ZuvRecord> expected = glk;
        std::stable_sort(expected.begin(), expected.end(), [&](const ZuvRecord& a, const ZuvRecord& b) {
            for (const auto& [name, descending] : c.keys) {
                const ZuvValue* x = std::as_const(*a).find(name);
                const ZuvValue* y = std::as_const(*b).find(name);
                int order = 0;
                if (!x || !y)
                    order = !x == !y ? 0 : (!x ? -1 : 1);
                else if (x->isNumber())
                    order = x->number().compareTo(y->number());
                else
                    order = x->text().compare(y->text());
                if (order != 0)
                    return descending ? order > 0 : order < 0;
            }
            return false;
        });
        EXPECT_EQ(text(data.executeSql(QStringLiteral("SELECT * FROM GLK ORDER BY ") + QString::fromLatin1(c.orderBy)).rows), text(expected))
            << c.orderBy;
    }
}

TEST_F(MemoryDataTest, ManyOrderByListsInTurnEachSortByTheirOwnKeys)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    const char* lists[] = {"RBR", "RBR DESC", "BRDOK, RBR", "BRDOK DESC, RBR", "DATUM", "DATUM DESC", "VNAL DESC, RBR",
                           "GLK.BRDOK, GLK.DATUM", "NALOG, BRDOK DESC", "VD_ROB, DATUM DESC", "BRDOK, RBR DESC"};
    for (int round = 0; round < 2; ++round) {
        for (const char* list : lists) {
            const QString statement = s("SELECT * FROM GLK ORDER BY ") + QString::fromLatin1(list);
            PdvMemoryData fresh(tables, empty);
            fresh.initialize();
            EXPECT_EQ(rbrs(data.executeSql(statement).rows), rbrs(fresh.executeSql(statement).rows)) << list;
        }
    }
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY DATUM DESC")).rows), "20/1 30/1 10/1 10/3 10/2 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY BRDOK, RBR DESC")).rows), "10/3 10/1 10/2 20/1 30/1 ");
}

// A text value whose statement could end its condition early (";" or ORDER in any case, in ASCII
// or beside other letters) answers as its statement does, as does one that only looks like it.
TEST_F(MemoryDataTest, TextValuesThatCouldEndTheConditionAnswerAsTheirStatements)
{
    glk.push_back(item("40", "ORDER", n("1"), "D-1", "2025-03-06"));
    glk.push_back(item("40", "ordre", n("2"), "D-2", "2025-03-06"));
    glk.push_back(item("40", "čorder", n("3"), "D-3", "2025-03-06"));
    glk.push_back(item("40", "a;b", n("4"), "D-4", "2025-03-06"));
    glk.push_back(item("40", "ORDE", n("5"), "D-5", "2025-03-06"));
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    for (const char* nalog : {"ORDER", "ordre", "čorder", "a;b", "ORDE", "xOrDeRx", "ORDER BY", "1"}) {
        const std::vector<ZuvCondition> conditions{{s("VNAL"), s("40")}, {s("NALOG"), QString::fromUtf8(nalog)}};
        PdvMemoryData parsed(tables, empty);
        parsed.initialize();
        std::string picked;
        std::string expected;
        try {
            picked = rbrs(data.select(s("GLK"), conditions, {s("RBR")}));
        } catch (const ZuvError& e) {
            picked = "failed: " + e.message().toStdString();
        }
        try {
            expected = rbrs(parsed.executeSql(PdvProbe::statement(s("GLK"), conditions, {s("RBR")})).rows);
        } catch (const ZuvError& e) {
            expected = "failed: " + e.message().toStdString();
        }
        EXPECT_EQ(picked, expected) << nalog;
    }
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("40")}, {s("NALOG"), s("ordre")}}, {})), "40/2 ");
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("40")}, {s("NALOG"), s("ORDE")}}, {})), "40/5 ");
}

// An order's items apart in the ledger (another order's between them), and a document's apart
// within its order, are all found by their order and their document, in the ledger's order.
TEST_F(MemoryDataTest, AnOrdersItemsApartInTheLedgerAreAllItsOwn)
{
    glk = {item("10", "1", n("1"), "A-1", "2025-03-03"), item("20", "7", n("1"), "A-1", "2025-03-05"),
           item("10", "1", n("2"), "A-2", "2025-03-01"), item("10", "1", n("3"), "A-1", "2025-03-02"),
           item("20", "7", n("2"), "A-1", "2025-03-05"), item("10", "1", n("4"), "A-2", "2025-03-02")};
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    const std::pair<const char*, const char*> cases[] = {
        {"VNAL='10' AND NALOG='1'", "10/1 10/2 10/3 10/4 "},
        {"VNAL='20' AND NALOG='7'", "20/1 20/2 "},
        {"VNAL='10' AND NALOG='1' AND BRDOK='A-1'", "10/1 10/3 "},
        {"VNAL='10' AND NALOG='1' AND BRDOK='A-2'", "10/2 10/4 "},
        {"VNAL='20' AND NALOG='7' AND BRDOK='A-1'", "20/1 20/2 "},
    };
    for (const auto& [condition, rows] : cases) {
        const std::int64_t before = data.rowsExamined();
        const std::vector<ZuvRecord> indexed = data.executeSql(u"SELECT * FROM GLK WHERE "_qs + QString::fromUtf8(condition)).rows;
        EXPECT_EQ(rbrs(indexed), rows) << condition;
        EXPECT_LT(data.rowsExamined() - before, std::int64_t(glk.size())) << condition << ": read from an index";
    }
}

namespace {

// A ledger whose headers differ in a blank, an empty and a missing status and whose accounts hold
// lower case, a letter beyond ASCII and a NULL, for conditions read over every item.
struct ConditionRulesTest : ::testing::Test
{
    static ZuvRecord item(const char* vnal, const char* nalog, const char* rbr, ZuvValue konto, const char* dug, const char* pot,
                          const char* iosDug)
    {
        return row({{"VNAL", s(vnal)}, {"NALOG", s(nalog)}, {"RBR", n(rbr)}, {"KONTO", std::move(konto)}, {"DUG", n(dug)},
                    {"POT", n(pot)}, {"IOS_DUG", n(iosDug)}});
    }
    static ZuvRecord header(const char* vnal, const char* nalog, ZuvValue status, QDate datum)
    {
        return row({{"VNAL", s(vnal)}, {"NALOG", s(nalog)}, {"STATUS", std::move(status)}, {"DATUM", ZuvValue(datum)}});
    }
    ConditionRulesTest()
    {
        glk = {item("10", "1", "1", s("2700"), "100", "0", "0"),  item("10", "1", "2", s("4350"), "0", "100", "0"),
               item("10", "1", "3", s("27a"), "5", "0", "1"),     item("20", "7", "1", s("2710x"), "0", "0", "0"),
               item("20", "7", "2", ZuvValue(QString::fromUtf8("ž270")), "1", "0", "0"),
               item("30", "2", "1", s("6131"), "0", "50", "0"),   item("40", "3", "1", ZuvValue(), "2", "0", "0"),
               item("50", "4", "1", s("2700"), "0", "0", "0")};
        headers = {header("10", "1", s("X"), QDate(2024, 3, 1)), header("20", "7", s(""), QDate(2024, 12, 31)),
                   header("30", "2", s(" "), QDate(2025, 1, 2)), header("40", "3", ZuvValue(), QDate(2024, 6, 1))};
        tables.insert(s("GLK"), glk);
        tables.insert(s("F_NALOG"), headers);
    }
    // What the parsed condition's own value keeps, item by item, or the failure it stops with.
    std::string byTheTree(const QString& statement) const
    {
        const PdvSelection selection = PdvSelection::parse(statement);
        std::vector<ZuvRecord> kept;
        try {
            for (const ZuvRecord& item : glk) {
                const ZuvRecordData* found = nullptr;
                if (selection.joinHeaders) {
                    for (const ZuvRecord& h : headers) {
                        if (*h->find(u"VNAL") == *item->find(u"VNAL") && *h->find(u"NALOG") == *item->find(u"NALOG"))
                            found = h.get();
                    }
                    if (!found)
                        continue;
                }
                if (pdvSelected(selection.condition->read(*item, found)))
                    kept.push_back(item);
            }
        } catch (const ZuvError& e) {
            return e.message().toStdString();
        }
        return rbrs(kept);
    }
    std::vector<ZuvRecord> glk;
    std::vector<ZuvRecord> headers;
    PdvLocalData::Tables tables;
};

} // namespace

TEST_F(ConditionRulesTest, EveryItemIsKeptAsTheConditionsOwnValueSays)
{
    const QString join = s("SELECT * FROM GLK, F_NALOG AS N WHERE ");
    const QString plain = s("SELECT * FROM GLK WHERE ");
    struct Case
    {
        const char* name;
        QString statement;
        const char* expected;
    };
    const Case cases[] = {
        {"a pass over the ledger: blank status out, empty status in, accounts by prefix",
         join + s("N.STATUS<>' ' AND N.DATUM>='2024-01-01' AND N.DATUM<='2024-12-31' AND GLK.VNAL=N.VNAL AND GLK.NALOG=N.NALOG"
                  " AND (GLK.KONTO LIKE '27%' OR GLK.KONTO LIKE '613_%')"),
         "10/1 10/3 20/1 "},
        {"the empty status is not the blank one", join + s("N.STATUS = ''"), "20/1 20/2 "},
        {"a NULL status is neither", join + s("N.STATUS <> 'X' AND N.STATUS <> ''"), "30/1 "},
        {"numbers by value, then a header's field after the item's", join + s("GLK.DUG<>0 AND N.VNAL<>'20'"), "10/1 10/3 40/1 "},
        {"a number against a text stops the statement", join + s("GLK.DUG > '5'"), "Očekivan broj, dobijeno 5"},
        {"a text against a number stops the statement", plain + s("KONTO = 2700"), "Očekivan broj, dobijeno 2700"},
        {"NOT and OR", join + s("NOT (GLK.POT<>0) AND (N.STATUS='X' OR GLK.IOS_DUG=1)"), "10/1 10/3 "},
        {"a header's date after the item's account", join + s("GLK.KONTO LIKE '2%' AND N.DATUM < '2024-07-01'"), "10/1 10/3 "},
        {"a condition no row meets", join + s("N.STATUS<>' ' AND GLK.DUG > 1000"), ""},
        {"a LIKE without a wildcard is blind to case", plain + s("KONTO LIKE '27A'"), "10/3 "},
        {"a NULL account is no answer to a comparison", plain + s("KONTO <> '2700'"), "10/2 10/3 20/1 20/2 30/1 "},
        {"a suffix, over ASCII and beyond it", plain + s("KONTO LIKE '%0'"), "10/1 10/2 20/2 50/1 "},
        {"a list of prefixes", plain + s("KONTO LIKE '27%' OR KONTO LIKE '43%'"), "10/1 10/2 10/3 20/1 50/1 "},
        {"a prefix beyond ASCII", plain + s("KONTO LIKE 'Ž%' OR KONTO LIKE '6%'"), "20/2 30/1 "},
        {"numbers only", plain + s("POT = 0 AND IOS_DUG = 0 AND DUG > 1"), "10/1 40/1 "},
        {"a value chosen by IIF", plain + s("IIF(KONTO LIKE '4%' OR KONTO LIKE '6%', POT, DUG) <> 0"), "10/1 10/2 10/3 20/2 30/1 40/1 "},
        {"a literal chosen by IIF on the header", join + s("IIF(N.STATUS = 'X', 1, GLK.POT) > 0"), "10/1 10/2 10/3 30/1 "},
        {"a missing field stops the statement", join + s("N.STATUS<>' ' AND GLK.NEMA = 1"), "Nedostaje polje PDV izbora GLK.NEMA"},
        {"a missing field before the accounts stops it in a row of another account",
         plain + s("NEMA = 1 AND KONTO LIKE '9%'"), "Nedostaje polje PDV izbora NEMA"},
        {"a header's missing field before the accounts", join + s("N.NEMA = 1 AND GLK.KONTO LIKE '9%'"),
         "Nedostaje polje PDV izbora N.NEMA"},
        {"a function before the accounts", plain + s("IIF(DUG > 1, 1, 0) = 1 AND KONTO LIKE '27%'"), "10/1 10/3 "},
        {"the accounts before a missing field: a NULL account reads on", plain + s("KONTO LIKE '9%' AND NEMA = 1"),
         "Nedostaje polje PDV izbora NEMA"},
    };
    for (const Case& c : cases) {
        PdvMemoryData data(tables, {});
        data.initialize();
        std::string answered;
        try {
            answered = rbrs(data.executeSql(c.statement).rows);
        } catch (const ZuvError& e) {
            answered = e.message().toStdString();
        }
        EXPECT_EQ(answered, c.expected) << c.name;
        EXPECT_EQ(answered, byTheTree(c.statement)) << c.name;
    }
}

// A scan for a list of accounts reads only the items of those accounts and those whose account
// is no ASCII text; an account changed and confirmed as the run's writes are is found under its
// new value.
TEST_F(ConditionRulesTest, AScanForAccountsReadsOnlyTheirItems)
{
    PdvMemoryData data(tables, {});
    data.initialize();
    const QString statement = s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.VNAL=N.VNAL AND GLK.NALOG=N.NALOG"
                                " AND (GLK.KONTO LIKE '27%' OR GLK.KONTO LIKE '2700%' OR GLK.KONTO LIKE '6_3%')");
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), "10/1 10/3 20/1 30/1 ");
    EXPECT_EQ(data.rowsExamined(), 7) << "2700 twice, 27a, 2710x, 6131, and ž270 and the NULL account";
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), byTheTree(statement));

    glk[1]->set(s("KONTO"), s("2750"));
    data.updateGlk(glk[1]);
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), "10/1 10/2 10/3 20/1 30/1 ");
    glk[5]->set(s("KONTO"), ZuvValue(QString::fromUtf8("Ć")));
    data.updateGlk(glk[5]);
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), "10/1 10/2 10/3 20/1 ");
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), byTheTree(statement));
}

TEST_F(ConditionRulesTest, AHeadersChangeIsSeenByTheNextAnswer)
{
    PdvMemoryData data(tables, {});
    data.initialize();
    const QString statement = s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.DUG<>0 AND N.STATUS<>' '");
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), "10/1 10/3 20/2 ");
    headers[0]->set(s("STATUS"), s(" "));
    EXPECT_EQ(rbrs(data.executeSql(statement).rows), "20/2 ");
}

TEST_F(ConditionRulesTest, OrdersByKeysWithNullsFirstAndStopsOnAMixedKey)
{
    PdvMemoryData data(tables, {});
    data.initialize();
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY KONTO")).rows), "40/1 10/1 50/1 20/1 10/3 10/2 30/1 20/2 ");
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK ORDER BY DUG DESC, VNAL DESC")).rows),
              "10/1 10/3 40/1 20/2 50/1 30/1 20/1 10/2 ");
    // The items' own fields: an item has no DATUM, so its header's is not what orders it.
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.DUG<>0 ORDER BY N.DATUM, GLK.RBR DESC")).rows),
              "10/3 20/2 10/1 40/1 ");

    PdvLocalData::Tables mixed = tables;
    mixed[s("GLK")].push_back(item("60", "5", "1", n("7"), "0", "0", "0"));
    PdvMemoryData other(mixed, {});
    other.initialize();
    EXPECT_EQ(failure([&] { other.executeSql(s("SELECT * FROM GLK ORDER BY KONTO")); }), "Očekivan broj, dobijeno 6131");
}

// The indexes hold the keys an item had when the working copy was made: an item whose key field
// was changed since is found by neither key, and one changed back to an equal value is found again.
TEST_F(MemoryDataTest, AnItemIsFoundOnlyByTheKeysItStillHasFromTheStart)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    auto byRbr = [&](const char* rbr) { return rbrs(data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}, {s("RBR"), n(rbr)}}, {})); };
    auto byDocument = [&](const char* brdok) { return rbrs(data.select(s("GLK"), {{s("BRDOK"), s(brdok)}}, {s("RBR")})); };
    auto byOrderDocument = [&](const char* brdok) {
        return rbrs(data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}, {s("BRDOK"), s(brdok)}}, {s("RBR")}));
    };
    EXPECT_EQ(byRbr("2"), "10/2 ");
    EXPECT_EQ(byRbr("3.0"), "10/3 ") << "3.0 and 3 are one number";
    EXPECT_EQ(byRbr("4"), "");
    glk[1]->set(s("RBR"), n("4"));
    EXPECT_EQ(byRbr("4"), "") << "not by the number it was given";
    EXPECT_EQ(byRbr("2"), "") << "nor by the one it no longer has";
    glk[1]->set(s("RBR"), n("2"));
    EXPECT_EQ(byRbr("2"), "10/2 ");
    glk[1]->set(s("RBR"), s("2"));
    EXPECT_EQ(failure([&] { byRbr("2"); }), "Očekivan broj, dobijeno 2") << "the item is still compared, as a text";

    EXPECT_EQ(byDocument("A-1"), "10/1 10/3 ");
    EXPECT_EQ(byOrderDocument("A-1"), "10/1 10/3 ");
    glk[2]->set(s("BRDOK"), s("A-2"));
    EXPECT_EQ(byDocument("A-1"), "10/1 ");
    EXPECT_EQ(byDocument("A-2"), "10/2 ") << "only the item that had it from the start";
    EXPECT_EQ(byOrderDocument("A-1"), "10/1 ");
    EXPECT_EQ(byOrderDocument("A-2"), "10/2 ");
}

// A scan of the ledger with the join gives each item the header of the keys it has now: one
// whose keys were changed to another order's, or to an order without a header, is read with that
// order's header or left out, as is an item whose key is the same value in another form; a header
// found or missed for one item is not taken for the next one of other keys.
TEST_F(MemoryDataTest, AJoinScanTakesTheHeaderOfTheKeysAnItemHasNow)
{
    glk.push_back(item("10", "1", n("4"), "A-3", "2025-03-06"));
    tables.insert(s("GLK"), glk);
    PdvMemoryData data(tables, empty);
    data.initialize();
    auto joined = [&] { return rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE N.DATUM >= '2025-03-01'")).rows); };
    // Only order 20-7's header is dated before the 20th.
    auto early = [&] { return rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE N.DATUM < '2025-03-20'")).rows); };
    auto moved = [&](size_t i, const char* vnal, const char* nalog) {
        glk[i]->set(s("VNAL"), s(vnal));
        glk[i]->set(s("NALOG"), s(nalog));
    };
    EXPECT_EQ(joined(), "10/1 10/2 10/3 20/1 10/4 ");
    EXPECT_EQ(early(), "20/1 ");
    moved(1, "20", "7");
    EXPECT_EQ(joined(), "10/1 20/2 10/3 20/1 10/4 ") << "the second item now in order 20-7";
    EXPECT_EQ(early(), "20/2 20/1 ");
    moved(5, "30", "2");
    EXPECT_EQ(joined(), "10/1 20/2 10/3 20/1 ") << "the last one in order 30-2, which has no header";
    moved(3, "30", "2");
    moved(4, "10", "1");
    EXPECT_EQ(joined(), "10/1 20/2 10/3 10/1 ") << "order 30-2 between two items of 10-1";
    EXPECT_EQ(early(), "20/2 ");
    glk[0]->set(s("NALOG"), n("1"));
    EXPECT_EQ(joined(), "20/2 10/3 10/1 ") << "a number is another key than its text";
    EXPECT_EQ(rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.VNAL = N.VNAL")).rows), "20/2 10/3 10/1 ");
}

// The working copy takes an item's order key as its header holds it: the same texts, which stay
// the item's own when the header's keys change later, and the join answers by the keys each has.
TEST_F(MemoryDataTest, AnItemsKeysStayItsOwnWhenItsHeadersKeysChange)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    auto joined = [&] {
        return rbrs(data.executeSql(s("SELECT * FROM GLK, F_NALOG AS N WHERE GLK.VNAL = N.VNAL AND GLK.NALOG = N.NALOG")).rows);
    };
    EXPECT_EQ(joined(), "10/1 10/2 10/3 20/1 ");
    for (const ZuvRecord& item : glk)
        EXPECT_TRUE(item->find(u"VNAL")->isText()) << "a text as before";
    EXPECT_EQ(*glk[0]->find(u"VNAL"), ZuvValue(s("10")));
    EXPECT_EQ(*glk[0]->find(u"NALOG"), ZuvValue(s("1")));
    headers[0]->set(s("VNAL"), s("11"));
    *headers[1]->find(u"NALOG") = ZuvValue(s("8"));
    EXPECT_EQ(*glk[0]->find(u"VNAL"), ZuvValue(s("10"))) << "the item's own key";
    EXPECT_EQ(*glk[3]->find(u"NALOG"), ZuvValue(s("7"))) << "the item's own key";
    EXPECT_EQ(joined(), "") << "no header holds an item's keys now";
}

// An item's number and the same number's text are one item whatever the number's size, sign or
// places; the working copy confirms a change on the item under the key it was found by.
TEST_F(MemoryDataTest, AnItemNumberAndItsTextAreOneItemAtAnySize)
{
    const char* numbers[] = {"0", "7", "4095", "4096", "123456789", "-1", "2.50", "12.000"};
    for (const char* number : numbers) {
        const QString text = n(number).number().toString();
        PdvLocalData::Tables t;
        t.insert(s("GLK"), {item("40", "4", n(number), "X", "2025-03-01"), item("40", "4", ZuvValue(text), "Y", "2025-03-01")});
        PdvMemoryData twice(t, empty);
        EXPECT_EQ(failure([&] { twice.initialize(); }), "Dupla GLK stavka u PDV radnoj kopiji") << number;
        t[s("GLK")].pop_back();
        PdvMemoryData once(t, empty);
        once.initialize();
        EXPECT_EQ(failure([&] { once.updateGlk(t[s("GLK")][0]); }), "(no failure)") << number;
    }
}

TEST_F(MemoryDataTest, HeadersAndItemsByTheirKeysInTurnGiveOnlyTheirOwnRows)
{
    PdvMemoryData data(tables, empty);
    data.initialize();
    struct Case
    {
        const char* statement;
        const char* rows; // VNAL/NALOG of a header, VNAL/RBR of an item
    };
    // Each answer after another of the same kind, with rows and without: none keeps a row of the
    // answer before it.
    const Case cases[] = {
        {"SELECT * FROM F_NALOG WHERE VNAL='10' AND NALOG='1'", "10/1 "},
        {"SELECT * FROM F_NALOG WHERE VNAL='30' AND NALOG='2'", ""},
        {"SELECT * FROM F_NALOG WHERE VNAL='20' AND NALOG='7'", "20/7 "},
        {"SELECT * FROM F_NALOG WHERE VNAL='20' AND NALOG='7' AND DATUM>'2025-03-20'", ""},
        {"SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1' AND RBR=3", "10/3 "},
        {"SELECT * FROM GLK WHERE VNAL='10' AND NALOG='1' AND RBR=3 AND BRDOK='A-2'", ""},
        {"SELECT * FROM GLK WHERE VNAL='20' AND NALOG='7' AND RBR=1", "20/1 "},
        {"SELECT * FROM F_NALOG WHERE VNAL='10' AND NALOG='1'", "10/1 "},
    };
    for (const Case& c : cases) {
        const ZuvSqlResult result = data.executeSql(QString::fromUtf8(c.statement));
        std::string got;
        for (const ZuvRecord& r : result.rows) {
            const ZuvValue* second = result.table == u"GLK" ? r->find(u"RBR") : r->find(u"NALOG");
            got += show(*r->find(u"VNAL")).substr(2) + "/" + show(*second).substr(2) + " ";
        }
        EXPECT_EQ(got, c.rows) << c.statement;
        const std::vector<ZuvRecord>& own = result.table == u"GLK" ? glk : headers;
        for (const ZuvRecord& r : result.rows)
            EXPECT_NE(std::find(own.begin(), own.end(), r), own.end()) << c.statement << ": the working copy's own row";
    }
}

// A number given to a form answers as the number its statement's text reads back as, whatever its
// decimals, trailing zeros or size, and a negative one as its own statement does.
TEST_F(MemoryDataTest, ANumberGivenToAFormAnswersAsTheNumberItsStatementWrites)
{
    for (const char* rbr : {"0", "2.5", "10", "100", "1.005", "99999999999999999", "100000000000000000", "123456789012.345678"})
        glk.push_back(item("50", "5", n(rbr), "E-1", "2025-03-07"));
    tables.insert(s("GLK"), glk);
    auto [data, parsed] = TwoCopies(tables, empty);
    const char* numbers[] = {"0",    "0.00",  "2.50", "2.5",  "10",    "10.000", "100",  "1.0050", "1.005",  "99999999999999999",
                             "99999999999999999.0", "100000000000000000", "123456789012.345678", "123456789012.3456780",
                             "-2", "-0.00", "7",  "3.00"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* number : numbers) {
            for (const char* field : {"RBR", "RBR>=", "RBR<"}) {
                expectAnswersAsItsStatement(data, parsed, {{s("VNAL"), s("50")}, {s("NALOG"), s("5")}, {s(field), n(number)}},
                                            {s("RBR")}, std::string(field) + " " + number);
            }
        }
    }
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("50")}, {s("NALOG"), s("5")}, {s("RBR"), n("2.50")}}, {})), "50/2.5 ");
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("50")}, {s("NALOG"), s("5")}, {s("RBR"), n("1.0050")}}, {})), "50/1.005 ");
}

// The order asked for last is the one asked for again only by equal keys: the same texts in other
// strings, the other order between, a number in the place of a text and an order without items
// each answer as their own statements.
TEST_F(MemoryDataTest, AnOrderAskedForAgainGivesItsOwnItemsAndNoOtherKeysDo)
{
    tables.insert(s("GLK"), glk);
    auto [data, parsed] = TwoCopies(tables, empty);
    const struct
    {
        ZuvValue vnal;
        ZuvValue nalog;
        ZuvValue rbr; // nil: the whole order
    } calls[] = {
        {s("10"), s("1"), ZuvValue()},   {s("10"), s("1"), n("2")},        {QString(s("1") + s("0")), s("1"), n("3")},
        {s("20"), s("7"), ZuvValue()},   {s("10"), s("1"), n("1")},        {n("10"), s("1"), n("1")},
        {n("10"), s("1"), ZuvValue()},   {s("10"), n("1"), ZuvValue()},    {s("10"), s("9"), ZuvValue()},
        {s("10"), s("9"), n("1")},       {s("10"), s("1"), n("2.0")},      {s("10 "), s("1"), ZuvValue()},
        {s("10"), s("1"), ZuvValue()},
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        std::vector<ZuvCondition> conditions{{s("VNAL"), calls[i].vnal}, {s("NALOG"), calls[i].nalog}};
        if (!calls[i].rbr.isNil())
            conditions.push_back({s("RBR"), calls[i].rbr});
        expectAnswersAsItsStatement(data, parsed, conditions, {s("RBR")}, std::to_string(i));
    }
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("10")}, {s("NALOG"), s("1")}}, {s("RBR")})), "10/1 10/2 10/3 ");
    EXPECT_EQ(rbrs(data.select(s("GLK"), {{s("VNAL"), s("20")}, {s("NALOG"), s("7")}}, {s("RBR")})), "20/1 ");
}
