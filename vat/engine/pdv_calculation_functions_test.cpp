// The functions a calculation installs, called in the engine of a finished run.

#include "vat/engine/pdv_calculation.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

struct CalculationFunctionsTest : ::testing::Test, CalculationFixture
{
    CalculationFunctionsTest()
    {
        dir = temp.path();
        sources->files.insert(s("PDV.INI"), s("iz programa\n"));
        sources->files.insert(s("POMOC.TXT"), s("red 1\r\nred 2"));
    }
    void SetUp() override
    {
        PdvCalculationInput in = input();
        in.variables.emplace_back(s("CFIRMGB"), ZuvValue(s("07")));
        in.variables.emplace_back(s("CFILE_INI"), ZuvValue(s("PDV07")));
        adjust(in);
        calculation = std::make_unique<PdvCalculation>(std::move(in));
        calculation->run();
        rt = &calculation->engine().runtime();
        progress.clear();
    }
    virtual void adjust(PdvCalculationInput&) {}

    ZuvValue eval(const char* expression) { return rt->expression(s(expression)); }
    QString text(const char* expression) { return zuvDisplayText(eval(expression)); }
    std::string error(const char* expression)
    {
        return failure([&] { eval(expression); });
    }
    ZuvValue field(const ZuvRecord& row, const char* name) { return *row->find(QString::fromLatin1(name)); }

    QTemporaryDir temp;
    std::unique_ptr<PdvCalculation> calculation;
    ZuvRuntime* rt = nullptr;
};

} // namespace

TEST_F(CalculationFunctionsTest, LedgerItemsTakeOnlyTheFiveVatFields)
{
    eval("Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR', 'X')");
    // The area shows the working copy's own rows.
    ASSERT_EQ(rt->area().rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rt->area().rows[i], glk[i]);
    EXPECT_EQ(error("_Repl({{'IOS_DUG', 1}, {'DUG', 5}})"), "PDV: nedozvoljen upis GLK.DUG");
    EXPECT_EQ(field(glk[0], "IOS_DUG").number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(field(glk[0], "DUG").number().compareTo(ZuvNumber::parse(s("1000"))), 0);
    EXPECT_TRUE(eval("Repl_DBF('sef', 'DA')").logical());
    EXPECT_EQ(field(glk[0], "SEF").text(), s("DA"));
    EXPECT_EQ(error("IsLockRepl('NEMA', 1)"), "PDV: nedozvoljen upis GLK.NEMA");
    // Pairs are written in their order up to the first that is none; a name alone writes nil.
    EXPECT_EQ(error("_Repl({{'OSN_POR', 2}, 5, {'OSN_PORP', 3}})"), "DBF: očekivan par polje/vrednost");
    EXPECT_EQ(field(glk[0], "OSN_POR").number(), ZuvNumber::fromInt(2));
    EXPECT_TRUE(eval("_Repl({{'osn_porp'}})").logical());
    EXPECT_TRUE(field(glk[0], "OSN_PORP").isNil());
    // A copy of an item is no part of the working copy.
    ZuvRecord copy = zuvNewRecord(glk[1]->fields());
    rt->openArea(s("KOPIJA"), {copy});
    rt->select(ZuvValue(s("KOPIJA")));
    EXPECT_EQ(error("_Repl('OSN_POR', 3)"), "GLK izmena nije deo originalne PDV radne kopije");
    // Rows without DUG are not ledger items: the previous handler takes them.
    rt->openArea(s("ART"), {record({{"N", ZuvValue(1)}})});
    rt->select(ZuvValue(s("ART")));
    EXPECT_NE(error("_Repl('N', 5)").rfind("PDV:", 0), 0u);
}

TEST_F(CalculationFunctionsTest, StmtExecUpdatesOnlyTheOpenItemAndTheMark)
{
    EXPECT_TRUE(eval("Stmt_Exec(\"update glk set ios_dug = 5 , popdv_stav='' where VNAL='10'\")").logical());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(field(glk[i], "IOS_DUG").number(), ZuvNumber::fromInt(i < 3 ? 5 : 0)) << i;
        EXPECT_EQ(field(glk[i], "POPDV_STAV").text(), i < 3 ? s("") : s("1.1")) << i;
    }
    eval("Stmt_Exec(\"UPDATE GLK SET IOS_DUG=-2, IOS_DUG=3 WHERE NALOG='2'\")");
    EXPECT_EQ(field(glk[2], "IOS_DUG").number(), ZuvNumber::fromInt(3));
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"Stmt_Exec('update glk set ios_dug = 5')", "PDV: nepodržan lokalni upis update glk set ios_dug = 5"},
        {"Stmt_Exec(\"DELETE FROM GLK WHERE VNAL='10'\")", "PDV: nepodržan lokalni upis DELETE FROM GLK WHERE VNAL='10'"},
        {"Stmt_Exec(\"update glk set ios_dug = 1, osn_por = 1 where VNAL='10'\")", "PDV: nepodržan lokalni izraz osn_por = 1"},
        {"Stmt_Exec(\"update glk set ios_dug = 1.5 where VNAL='10'\")", "PDV: nepodržan lokalni izraz ios_dug = 1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(c.call), c.message) << c.call;
    // A refused statement touched nothing.
    EXPECT_EQ(field(glk[0], "IOS_DUG").number(), ZuvNumber::fromInt(5));
}

TEST_F(CalculationFunctionsTest, InitialPreparationClearsTheMarksOfTheCheckedAccounts)
{
    glk[1]->set(s("POPDV_STAV"), ZuvValue(s("   ")));
    // The run marked the items of kind 10 with 3.2.
    eval("Pdv_Init_Work({'27'}, {'47'}, {'99'}, .F.)");
    EXPECT_EQ(field(glk[0], "POPDV_STAV").text(), s("3.2"));
    EXPECT_TRUE(eval("Pdv_Init_Work({'27'}, {'47'}, {'99'}, .T.)").logical());
    EXPECT_EQ(field(glk[0], "POPDV_STAV").text(), s(""));
    EXPECT_EQ(field(glk[1], "POPDV_STAV").text(), s("   "));
    EXPECT_EQ(field(glk[2], "POPDV_STAV").text(), s(""));
    EXPECT_EQ(field(glk[3], "POPDV_STAV").text(), s("1.1")); // a kind left out
}

TEST_F(CalculationFunctionsTest, SqlTextsForTheWorkingCopy)
{
    const struct
    {
        const char* call;
        const char* text;
    } cases[] = {
        {"Sql_Alike('KONTO', {})", "1=2"},
        {"Sql_Alike('KONTO', {27, '43x'})", "(KONTO LIKE '27%' OR KONTO LIKE '43_%')"},
        {"Sql_Prep('GLK')", "SELECT * FROM GLK"},
        {"Sql_Prep('glk', {{'VNAL', '10'}, {'RBR>=', 2}}, 'RBR')", "SELECT * FROM glk WHERE VNAL='10' AND RBR>=2 ORDER BY RBR"},
        // Without a table the conditions alone, for a SELECT or UPDATE the program writes itself.
        {"Sql_Prep(, {{'N.STATUS<>', ' '}, 'GLK.VNAL=N.VNAL'})", " WHERE N.STATUS<>' ' AND (GLK.VNAL=N.VNAL)"},
        {"Sql_Prep(, {{'VNAL', '10'}}, 'RBR')", " WHERE VNAL='10' ORDER BY RBR"},
        {"Sql_Prep(, {{'N.VNAL<>', 'PS'}, 'GLK.VNAL=N.VNAL'})", " WHERE N.VNAL<>'PS' AND (GLK.VNAL=N.VNAL)"},
        {"Sql_Prep(NIL, {}, 'RBR')", " ORDER BY RBR"},
        {"D2SQLC(\"O'Neil\")", "'O''Neil'"},
        {"D2SQLC(.T.)", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.call), s(c.text)) << c.call;
    EXPECT_EQ(error("Sql_Prep('GLK', {{'NALOG >=', 5}})"), "PDV: nepodržan SQL uslov");
}

TEST_F(CalculationFunctionsTest, CodeListLookUps)
{
    eval("Use_SQL('GLK', {{'VNAL', '10'}, {'NALOG', '1'}, {'RBR', 1}})");
    // Account 2700 has no analytic group: one character of the key goes.
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X123', 'NAZIV')"), s("Kupac"));
    EXPECT_EQ(text("Srch_Fld('s_pp', 'X999', 'NAZIV')"), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'NAZIV', NIL, NIL, 'nema')"), s("nema"));
    EXPECT_EQ(text("Srch_Fld('S_PP', {{'SIFRA', '123'}}, 'NAZIV')"), s("Kupac"));
    EXPECT_EQ(error("Srch_Fld('S_PP', 'X', 'NAZIV')"), "PDV: neispravan ključ partnera");
    // Account 4350 is kept by analytics of group K: two characters go.
    rt->openArea(s("T"), {record({{"KONTO", ZuvValue(s("4350"))}})});
    rt->select(ZuvValue(s("T")));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'K-77', 'NAZIV')"), s("Analitika"));
    EXPECT_EQ(text("GGS('4350')"), s("K"));
    EXPECT_EQ(text("I_GS"), s("K"));
    EXPECT_EQ(error("GGS('9999')"), "PDV: konto nema jedinstven zapis");
    // Each account's own group, asked again and in turns, a missing one refused between them.
    const struct
    {
        const char* account;
        const char* group;
    } turns[] = {{"4350", "K"}, {"4350", "K"}, {"2700", ""}, {"4350", "K"}, {"2700", ""}};
    for (const auto& t : turns)
        EXPECT_EQ(text((std::string("GGS('") + t.account + "')").c_str()), s(t.group)) << t.account;
    EXPECT_EQ(error("GGS('2701')"), "PDV: konto nema jedinstven zapis");
    EXPECT_EQ(text("GGS('2700')"), s(""));
}

// A partner not found, by its key or by its fields, reads the table's empty record, field by field.
TEST_F(CalculationFunctionsTest, AMissingPartnerReadsTheEmptyRecord)
{
    eval("Use_SQL('GLK', {{'VNAL', '10'}, {'NALOG', '1'}, {'RBR', 1}})");
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'Len(SIFRA) + Len(NAZIV)')"), s("0"));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'NAZIV')"), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', {{'SIFRA', '999'}}, 'NAZIV')"), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', {{'SIFRA', '999'}}, 'SIFRA + \"|\" + NAZIV')"), s("|"));
    // A value that writes into the record it reads leaves the next lookup a record as empty as
    // ever, and one that holds the record on keeps it as it was.
    ZuvRecord kept;
    rt->registerFunction(s("PISI"), [&kept](ZuvRuntime& r, const ZuvArgs& a) {
        if (a.arg(0).isText())
            r.currentRow()->set(s("NAZIV"), a.arg(0));
        else
            kept = r.currentRow();
        return ZuvValue(zuvValueText(*r.currentRow()->find(u"NAZIV")));
    });
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'Pisi(\"upisano\")')"), s("upisano"));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'NAZIV')"), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'Pisi(0)')"), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'Pisi(\"drugo\")')"), s("drugo"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(zuvValueText(*kept->find(u"NAZIV")), s(""));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X999', 'NAZIV')"), s(""));
}

// The value's expression runs by the routine the installed map has for its text, found again
// once another map (or none) is installed in its place.
TEST_F(CalculationFunctionsTest, TheLookedUpValueRunsByTheRoutineOfTheInstalledMap)
{
    eval("Use_SQL('GLK', {{'VNAL', '10'}, {'NALOG', '1'}, {'RBR', 1}})");
    const std::shared_ptr<const ZuvCompiledIndex::Map> before = rt->compiledExpressions;
    rt->registerCompiledExpression(s("NAZIV"), [](ZuvRuntime&) { return ZuvValue(s("prvi")); });
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X123', 'NAZIV')"), s("prvi"));
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X123', 'NAZIV')"), s("prvi"));
    rt->registerCompiledExpression(s("NAZIV"), [](ZuvRuntime&) { return ZuvValue(s("drugi")); });
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X123', 'NAZIV')"), s("drugi"));
    rt->compiledExpressions = nullptr;
    EXPECT_EQ(text("Srch_Fld('S_PP', 'X123', 'NAZIV')"), s("Kupac"));
    rt->compiledExpressions = before;
}

TEST_F(CalculationFunctionsTest, RatesOfATariffOnADay)
{
    EXPECT_EQ(eval("pStopa('20')").number(), ZuvNumber::fromInt(20));
    EXPECT_EQ(eval("pStopa('20', CToD('31.12.2023'))").number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(eval("pStopa('10')").number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(error("pStopa(0)"), "PDV: numerička stopa 0 zahteva kontekst robnog dokumenta.");
    EXPECT_EQ(error("pStopa(20)"), "PDV: nedostaje šifarnik poreskih stopa");
}

// The rates of tariff 20 counted by rate and accounts: a repeated row once, another account pair
// again, a rate of 0 not at all.
struct CalculationRatesTest : CalculationFunctionsTest
{
    void adjust(PdvCalculationInput& in) override
    {
        const ZuvValue day(QDate(2024, 1, 1));
        auto rate = [&](const char* stopa, const char* account) {
            return record({{"TIP", ZuvValue(s("P"))}, {"SIFRA", ZuvValue(s("20"))}, {"SIFOJ", ZuvValue(s(""))}, {"DATUM", day},
                           {"STOPA", number(stopa)}, {"KONTO_U1", ZuvValue(s(account))}});
        };
        std::vector<ZuvRecord>& tariffs = in.tables[s("S_TBR")];
        tariffs.push_back(rate("20", ""));
        tariffs.push_back(rate("5", "2700"));
        tariffs.push_back(rate("0", "4700"));
        tariffs.push_back(record({{"TIP", ZuvValue(s("P"))}, {"SIFRA", ZuvValue(s("20"))}, {"SIFOJ", ZuvValue(s("1"))}, {"DATUM", day},
                                  {"STOPA", number("7")}}));
    }
};

TEST_F(CalculationRatesTest, TheSameRateWithTheSameAccountsCountsOnce)
{
    EXPECT_EQ(eval("pStopa('20')").number(), ZuvNumber::fromInt(25));
}

// A row keeping its values beside shared names.
ZuvRecord shaped(std::vector<QString> names, ZuvList values)
{
    auto own = std::make_unique<ZuvValue[]>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        own[i] = values[i];
    return std::make_shared<ZuvRecordData>(std::make_shared<const ZuvRecordShape>(std::move(names)), std::move(own));
}

TEST_F(CalculationFunctionsTest, AWriteGoesByTheNamesOfItsOwnRowWhateverWasWrittenBefore)
{
    // Rows that share their names: one of another table, one named as a ledger item but no part
    // of the working copy, beside the working copy's own items.
    rt->openArea(s("ART"), {shaped({s("N"), s("DUG")}, {ZuvValue(1), ZuvValue(0)})});
    rt->openArea(s("TUDJA"), {shaped({s("VNAL"), s("NALOG"), s("RBR"), s("DUG"), s("OSN_POR")},
                                     {ZuvValue(s("10")), ZuvValue(s("1")), ZuvValue(1), ZuvValue(100), ZuvValue(0)})});
    eval("Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR', 'X')");
    const std::string notOwn = "GLK izmena nije deo originalne PDV radne kopije";
    const std::string none = "(no failure)";
    struct Case
    {
        const char* area;
        const char* write;
        bool item; // the guard of the ledger items takes it
        std::string failure;
    };
    const Case cases[] = {
        {"X", "_Repl('OSN_POR', 7)", true, none},
        {"ART", "_Repl('N', 5)", false, ""},
        {"TUDJA", "_Repl('OSN_POR', 3)", true, notOwn},
        {"ART", "Repl_DBF('N', 6)", false, ""},
        {"X", "Repl_DBF('OSN_POR', 8)", true, none},
        {"TUDJA", "_Repl('OSN_POR', 4)", true, notOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.write);
        rt->select(ZuvValue(QString::fromLatin1(c.area)));
        ASSERT_NE(rt->area().currentRecord()->shape(), nullptr);
        const std::string failure = error(c.write);
        if (c.item)
            EXPECT_EQ(failure, c.failure);
        else
            EXPECT_NE(failure.rfind("PDV:", 0), 0u) << failure;
        EXPECT_NE(failure.rfind("PDV: nedozvoljen", 0), 0u) << failure;
    }
    EXPECT_EQ(field(glk[0], "OSN_POR").number(), ZuvNumber::fromInt(8));
    // A row of another table that gains the item's names is a record of its own from then on,
    // told as an item by them.
    rt->select(ZuvValue(s("ART")));
    const ZuvRecord art = rt->area().currentRecord();
    for (const char* name : {"VNAL", "NALOG", "RBR"})
        art->set(QString::fromLatin1(name), ZuvValue(s("1")));
    art->set(s("OSN_POR"), ZuvValue(0));
    ASSERT_EQ(art->shape(), nullptr);
    EXPECT_EQ(error("_Repl('OSN_POR', 9)"), notOwn);
    EXPECT_EQ(error("_Repl('N', 9)"), "PDV: nedozvoljen upis GLK.N");
}

TEST_F(CalculationFunctionsTest, OneWriteRunAgainFindsItsFieldsInEachRowsOwnPlaces)
{
    // A row named as a ledger item in another order, no part of the working copy, and no SEF.
    rt->openArea(s("TUDJA"), {shaped({s("OSN_POR"), s("DUG"), s("RBR"), s("NALOG"), s("VNAL")},
                                     {ZuvValue(0), ZuvValue(100), ZuvValue(1), ZuvValue(s("1")), ZuvValue(s("10"))})});
    eval("Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR', 'X')");
    // The blocks keep their names' strings from call to call.
    rt->context().put(s("BPIS"), eval("{|v| _Repl({{'osn_por', v}, {'SEF', 'D'}})}"));
    rt->context().put(s("BDUG"), eval("{|| _Repl('DUG', 1)}"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < 3; ++i) {
            rt->select(ZuvValue(s("X")));
            ASSERT_EQ(rt->area().rows[i], glk[i]);
            const ZuvNumber debit = field(glk[i], "DUG").number();
            rt->area().recno = std::int64_t(i + 1);
            const ZuvValue written = eval(round == 1 ? "Eval(BPIS, RECNO())" : "Eval(BPIS, RECNO() + 10)");
            EXPECT_TRUE(written.logical());
            EXPECT_EQ(field(glk[i], "OSN_POR").number(), ZuvNumber::fromInt(std::int64_t(i + 1) + (round == 1 ? 0 : 10)));
            EXPECT_EQ(field(glk[i], "SEF").text(), s("D"));
            EXPECT_EQ(error("Eval(BDUG)"), "PDV: nedozvoljen upis GLK.DUG");
            EXPECT_EQ(field(glk[i], "DUG").number(), debit);
        }
        // The first pair lands in the other row's own place; the second names no field of it.
        rt->select(ZuvValue(s("TUDJA")));
        const ZuvRecord other = rt->area().currentRecord();
        for (const int value : {7, 9}) {
            EXPECT_EQ(error(value == 7 ? "Eval(BPIS, 7)" : "Eval(BPIS, 9)"), "PDV: nedozvoljen upis GLK.SEF");
            EXPECT_EQ(field(other, "OSN_POR").number(), ZuvNumber::fromInt(value));
            EXPECT_EQ(field(other, "VNAL").text(), s("10"));
        }
    }
}

TEST_F(CalculationFunctionsTest, PopdvDefinitionsByMark)
{
    EXPECT_TRUE(eval("isPOPDV_Stav(' 3.2 ')").logical());
    EXPECT_FALSE(eval("isPOPDV_Stav('9.9', '')").logical());
    EXPECT_EQ(eval("isPOPDV_Stav('3.2', 'ALL')[4]").number(), ZuvNumber::fromInt(2));
    EXPECT_EQ(eval("Len(isPOPDV_Stav('9.9', 'ALL')[4])").number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(text("isPOPDV_Stav('3.2', 'PP')"), s("PP1"));
    EXPECT_EQ(text("isPOPDV_Stav('8.1', 'OPIS')"), s("Nabavka"));
    EXPECT_EQ(text("isPOPDV_Stav('9.9', 'PP')"), s(""));
    EXPECT_EQ(error("isPOPDV_Stav('3.2', 'all')"), "PDV: nepodržan isPOPDV_Stav");
    // The marks of the definitions are compared trimmed too, a number by its text.
    auto definition = [](ZuvValue mark, const char* text, const char* pp) {
        return ZuvValue(zuvNewArray({std::move(mark), ZuvValue(QString::fromUtf8(text)), ZuvValue(QString::fromLatin1(pp))}));
    };
    rt->context().put(s("APOPDV_STAV"), ZuvValue(zuvNewArray({definition(ZuvValue(s(" 4.1\t")), "Izvoz", "PP3"),
                                                               definition(ZuvValue(5), "Broj", "PP4"), ZuvValue(s("4.1")),
                                                               definition(ZuvValue(s("4.1")), "Drugi", "PP5")})));
    EXPECT_EQ(text("isPOPDV_Stav('4.1', 'PP')"), s("PP3"));
    EXPECT_EQ(text("isPOPDV_Stav(' 5', 'OPIS')"), s("Broj"));
    EXPECT_FALSE(eval("isPOPDV_Stav('3.2')").logical());
}

TEST_F(CalculationFunctionsTest, FilesLiveInMemory)
{
    // A system path in lower case with backslashes: read, but not noted as a system source.
    EXPECT_EQ(text("FReadLine(FOpen('\\sys\\pppdv.ini'))"), s("a"));
    EXPECT_TRUE(calculation->diagnostics().filter(u"PDV SYS izvor"_qs).isEmpty());
    const struct
    {
        const char* call;
        const char* message;
    } refused[] = {
        {"FOpen('/SYS/NEMA.INI')", "Nedostaje SYS/NEMA.INI za PDV obračun"},
        {"FOpen('/SYS/../X')", "Neispravna SYS putanja"},
        {"FOpen('/sys/')", "Neispravna SYS putanja"},
        {"FOpen('/SYS/a/b.ini')", "Neispravna SYS putanja"},
        {"FOpen('/etc/passwd')", "PDV: nedostaje /etc/passwd"},
        {"FOpen('..\\x.txt')", "PDV: nedostaje ..\\x.txt"},
        {"File('/SYS/NEMA.INI')", "Nedostaje SYS/NEMA.INI za PDV obračun"},
        {"FEof(99)", "FEof: nepoznat lokalni fajl"},
        {"FReadLine(99)", "FReadLine: nepoznat lokalni fajl"},
        {"CCopyFile('NEMA.INI', 'B.INI')", "Nedostaje PDV konfiguracija"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error(c.call), c.message) << c.call;
    EXPECT_EQ(text("FReadLine(FOpen('/SYS/PPPDV.INI'))"), s("a"));
    EXPECT_TRUE(calculation->diagnostics().contains(s("PDV SYS izvor: PPPDV.INI")));
    // Any PDV.INI is the firm's configuration, whatever the program sources hold.
    EXPECT_EQ(text("FReadLine(FOpen('c:\\zuv\\pdv.ini'))"), s("[PDV]"));
    eval("h := FOpen('POMOC.TXT')");
    EXPECT_FALSE(eval("FEof(h)").logical());
    EXPECT_EQ(text("FReadLine(h) + '|' + FReadLine(h)"), s("red 1|red 2"));
    EXPECT_TRUE(eval("FEof(h)").logical());
    EXPECT_EQ(text("FReadLine(h)"), s(""));
    // Written files read back under the path text they were written with.
    eval("h := FCreate('izlaz\\Spisak.txt')");
    eval("FWriteLine(h, 'prvi')");
    eval("FWriteLine(h, 2)");
    eval("FClose(h)");
    eval("g := FOpen('izlaz\\Spisak.txt')");
    EXPECT_EQ(text("FReadLine(g) + '|' + FReadLine(g) + '|' + FReadLine(g)"), s("prvi|2|"));
    EXPECT_TRUE(eval("FEof(g)").logical());
    EXPECT_EQ(error("FOpen('IZLAZ/Spisak.txt')"), "PDV: nedostaje IZLAZ/Spisak.txt");
    eval("CCopyFile('POMOC.TXT', 'kopija.txt')");
    EXPECT_EQ(text("FReadLine(FOpen('kopija.txt'))"), s("red 1"));
    EXPECT_EQ(eval("FErase('izlaz\\Spisak.txt')").number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(error("FOpen('izlaz\\Spisak.txt')"), "PDV: nedostaje izlaz\\Spisak.txt");
    // FILE: the firm's own file is never there, PDV.INI always.
    EXPECT_FALSE(eval("File('APL\\pdv07.ini')").logical());
    EXPECT_TRUE(eval("File('pdv.ini')").logical());
    EXPECT_TRUE(eval("File('/SYS/PPPDV.INI')").logical());
    EXPECT_TRUE(eval("File('POMOC.TXT')").logical());
    EXPECT_FALSE(eval("File('NEMA.TXT')").logical());
}

TEST_F(CalculationFunctionsTest, FileOfAPathAskedAgainAnswersAsTheFirstTime)
{
    // A sub-program asks for the firm's hook on every ledger row; paths asked in turn keep their
    // own answers (the run reads its program folder as it found it).
    sources->files.insert(s("FIRME/PDV_STSU.CMD"), s("RETURN NIL\n"));
    eval("Path_APL := ''");
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(eval("File(Path_APL + 'USER\\PDV_STSU.CMD')").logical()) << round;
        EXPECT_FALSE(eval("File(Path_APL + 'USER\\PDV_NEMA.CMD')").logical()) << round;
        EXPECT_TRUE(eval("File(Path_APL + 'FIRME\\PDV_STSU.CMD')").logical()) << round;
    }
    const struct
    {
        const char* call;
        bool there;
    } cases[] = {
        {"File('APL\\pdv07.ini')", false}, {"File('pdv.ini')", true},   {"File('/SYS/PPPDV.INI')", true},
        {"File('POMOC.TXT')", true},         {"File('NEMA.TXT')", false}, {"File('a..b')", false},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(eval(c.call).logical(), c.there) << c.call;
            EXPECT_EQ(eval(c.call).logical(), c.there) << c.call << " again";
        }
    }
    EXPECT_EQ(error("File('/SYS/NEMA.INI')"), "Nedostaje SYS/NEMA.INI za PDV obračun");
    EXPECT_EQ(error("File('/SYS/NEMA.INI')"), "Nedostaje SYS/NEMA.INI za PDV obračun");
}

TEST_F(CalculationFunctionsTest, TheFirmsMissingConfigurationIsAskedAbout)
{
    answer = false;
    EXPECT_THROW(eval("FOpen('PDV07.INI')"), ZuvCancelled);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(u"PDV konfiguracija PDV07.INI nije pronađena u dostupnim izvorima izabrane firme i korisnika."));
    answer = true;
    eval("h := FOpen('pdv07.ini')");
    EXPECT_EQ(text("FReadLine(h) + FReadLine(h)"), s(""));
    EXPECT_FALSE(eval("FEof(h)").logical());
    EXPECT_TRUE(calculation->diagnostics().contains(s("Korišćeni su podrazumevani parametri iz PDV_GET.IO; poseban PDV.INI nije pronađen.")));
}

TEST_F(CalculationFunctionsTest, MessagesQuestionsAndUtilities)
{
    EXPECT_TRUE(eval("ChoiceYN('  Izrada izvestaja ? ')").logical());
    EXPECT_TRUE(questions.isEmpty());
    answer = std::nullopt;
    EXPECT_TRUE(eval("ChoiceYN({'Nastaviti', NIL, 'obradu?'}, .T.)").logical());
    EXPECT_FALSE(eval("ChoiceYN('Brisati?', 1)").logical());
    EXPECT_EQ(questions, QStringList({"Nastaviti\nobradu?", "Brisati?"}));
    eval("Info('jedan', {'dva', 'tri'})");
    eval("WInfo(12.50)");
    eval("WInfo('Period !',,'1 ili 3', NIL)"); // an argument without a value is no line
    EXPECT_EQ(progress, QStringList({"jedan\ndva\ntri", "12.5", "Period !\n1 ili 3"}));
    EXPECT_TRUE(calculation->diagnostics().contains(s("jedan\ndva\ntri")));
    EXPECT_EQ(error("Error('Greška', 'u redu 3')"), "Greška\nu redu 3");
    progress.clear();
    for (const char* call : {"Say_YX(1, 1, 'Proces 1')", "Say_YX(1, 1, 'odmah posle')", "Say_YX(1, 1, 'Proces 2')", "Say_YX(1, 1)"})
        eval(call);
    EXPECT_EQ(progress, QStringList({"Proces 1", "Proces 2"}));
    EXPECT_TRUE(eval("MsgBox('x') == NIL .AND. Msg_On() == NIL .AND. Stat_Do() == '' .AND. NVX_VT() .AND. IsDir('x')").logical());

    auto sorted = [&](const char* array, const char* call) {
        eval((std::string("a := ") + array).c_str());
        eval(call);
        QStringList items;
        for (const ZuvValue& item : rt->context().get(s("A")).array()->items)
            items.append(item.isArray() ? zuvDisplayText(item.array()->items[1]) : zuvDisplayText(item));
        return items.join(u' ').toStdString();
    };
    EXPECT_EQ(sorted("{9, 10}", "ASort(a)"), "10 9");
    EXPECT_EQ(sorted("{9, 10}", "ASort(a, NIL, NIL, {|x, y| x < y})"), "9 10");
    EXPECT_EQ(sorted("{'c', 'b', 'a', 'd'}", "ASort(a, 2, 2)"), "c a b d");
    EXPECT_EQ(sorted("{{'b', 1}, {'a', 2}, {'b', 3}}", "ASort(a, NIL, NIL, {|x, y| x[1] < y[1]})"), "2 1 3");
    EXPECT_EQ(error("ASort({1, 2}, 2, 2)"), "ASort: neispravan opseg");
    EXPECT_EQ(error("ASort({1, 2}, 0)"), "ASort: neispravan opseg");
    EXPECT_EQ(text("DToS(CToD('05.03.2024')) + '|' + DToS(CToD(''))"), s("20240305|        "));
    // Every date as the date format writes it, the first and last years a column holds and past them.
    for (const QDate day : {QDate(1, 1, 1), QDate(9, 9, 9), QDate(1999, 12, 31), QDate(2000, 2, 29), QDate(9999, 12, 31),
                            QDate(10000, 1, 1), QDate(-1, 12, 31)}) {
        const ZuvValue given(day);
        EXPECT_EQ(rt->call(s("DTOS"), {given}).text(), day.toString(s("yyyyMMdd"))) << qPrintable(day.toString());
    }
    EXPECT_EQ(error("DToS('2024')"), "DTOS: očekivan datum");
    eval("a := {1, {2}}");
    eval("b := AClone(a)");
    eval("b[2][1] := 3");
    EXPECT_EQ(text("Str(a[2][1], 1) + Str(b[2][1], 1)"), s("23"));
}

TEST_F(CalculationFunctionsTest, RunCmdGivesBackTheAreaSelectedBeforeAndCountsTheCall)
{
    sources->files.insert(s("DRUGA.CMD"), s("DBF_OPEN {'MEM', .T., {{'A','C',1,0}}}\nRETURN Alias()\n"));
    rt->openArea(s("SPOLJA"), {});
    rt->select(ZuvValue(s("SPOLJA")));
    EXPECT_EQ(text("RunCmd('druga.cmd')"), s("MEM"));
    EXPECT_EQ(*rt->selectedAlias(), s("SPOLJA"));
    EXPECT_EQ(calculation->programStats().value(s("DRUGA.CMD")).calls, 1);
}

// Each program's calls are counted under its name also while the programs it calls are met for
// the first time inside it (so many that the table of counts grows past its first room).
TEST_F(CalculationFunctionsTest, RunCmdCountsEveryProgramWhileTheProgramsItCallsAreFirstMet)
{
    sources->files.insert(s("VAN.CMD"), s("FOR i := 1 TO 80\n"
                                          "  RunCmd('p' + LTRIM(STR(i)) + '.cmd')\n"
                                          "  RunCmd('P' + LTRIM(STR(i)) + '.CMD')\n"
                                          "NEXT\n"
                                          "RETURN .T.\n"));
    for (int i = 1; i <= 80; ++i)
        sources->files.insert(s("P%1.CMD").arg(i), s("RETURN .T.\n"));
    const qsizetype before = calculation->programStats().size();
    eval("RunCmd('van.cmd')");
    eval("RunCmd('VAN.CMD')");
    const auto& stats = calculation->programStats();
    EXPECT_EQ(stats.size(), before + 81);
    EXPECT_EQ(stats.value(s("VAN.CMD")).calls, 2);
    for (int i = 1; i <= 80; ++i)
        EXPECT_EQ(stats.value(s("P%1.CMD").arg(i)).calls, 4) << i;
}

TEST_F(CalculationFunctionsTest, TheClosingSwitchStartsOff)
{
    EXPECT_FALSE(eval("Sw_ZatvAv39").logical());
}

// A ledger with a row that is no item (no DUG): its selections are not handed over as they are.
struct CalculationMixedLedgerTest : CalculationFunctionsTest
{
    void adjust(PdvCalculationInput& in) override
    {
        in.tables[s("GLK")].push_back(
            record({{"VNAL", ZuvValue(s("55"))}, {"NALOG", ZuvValue(s("1"))}, {"RBR", ZuvValue(1)}, {"KONTO", ZuvValue(s("9999"))}}));
    }
};

TEST_F(CalculationMixedLedgerTest, SelectedItemsAreStillTheWorkingCopysOwnRows)
{
    eval("Use_SQL('GLK', {{'NALOG', '1'}}, 'VNAL,RBR', 'X')");
    // The items of the orders numbered 1 and the row that is none.
    ASSERT_EQ(rt->area().rows.size(), 4u);
    // Each item is matched to its own row by its keys as they were when the run began.
    auto ownItems = [&] {
        size_t items = 0;
        for (size_t i = 0; i < rt->area().rows.size(); ++i) {
            const ZuvRecord row = rt->area().rows[i];
            if (!row->contains(u"DUG"))
                continue;
            EXPECT_NE(std::find(glk.begin(), glk.end(), row), glk.end()) << i;
            ++items;
        }
        return items;
    };
    EXPECT_EQ(ownItems(), 3u);
    EXPECT_TRUE(eval("Repl_DBF('sef', 'DA')").logical());
    EXPECT_EQ(field(glk[0], "SEF").text(), s("DA"));
    // A second selection matches by the same keys.
    eval("Use_SQL('GLK', {{'NALOG', '1'}}, 'VNAL,RBR', 'Y')");
    EXPECT_EQ(ownItems(), 3u);
}

struct CalculationSwitchTest : CalculationFunctionsTest
{
    void adjust(PdvCalculationInput& in) override { in.variables.emplace_back(s("SW_ZATVAV39"), ZuvValue(true)); }
};

TEST_F(CalculationSwitchTest, TheFirmsOwnClosingSwitchIsKept)
{
    EXPECT_TRUE(eval("Sw_ZatvAv39").logical());
}

struct CalculationAddRecTest : ::testing::Test, CalculationFixture
{
    CalculationAddRecTest() { dir = temp.path(); }
    QTemporaryDir temp;
};

TEST_F(CalculationAddRecTest, AddRecAsAFunctionAppendsToTheRunsOwnTable)
{
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}, {'IZNOS','N',15,2}}\n"
                                                                 "<FN> = cA_DBF := DBNAME\n"
                                                                 "<FN> = Add_Rec ({{'KONTO','2700'},{'IZNOS',5}},,cA_DBF,,.T.)\n"
                                                                 "<CLOSE_BASE>\n")));
    PdvCalculation calculation(input());
    const PdvCalculationResult result = calculation.run();
    ASSERT_EQ(result.rows().size(), 1u);
    EXPECT_EQ(zuvValueText(*result.rows()[0]->find(u"KONTO")).trimmed(), s("2700"));
    EXPECT_EQ(result.rows()[0]->find(u"IZNOS")->number().compareTo(ZuvNumber::fromInt(5)), 0);
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<FN> = Add_Rec ({{'KONTO','2700'}},,'NEMA',,.T.)\n")));
    PdvCalculation refused(input());
    EXPECT_NE(failure([&] { refused.run(); }).find("PDV: ADD_REC bez otvorene tabele NEMA"), std::string::npos);
}

TEST_F(CalculationFunctionsTest, ADocumentTagSelectsOnlyTheLinesHoldingIt)
{
    glk[0]->set(s("VK"), ZuvValue(s("uplata [$12] po računu")));
    glk[1]->set(s("VK"), ZuvValue(s("O'Brien [$12]")));
    glk[2]->set(s("VK"), ZuvValue(s("ostalo")));
    glk[3]->set(s("VK"), ZuvValue(s("")));
    rt->context().put(s("CC5"), ZuvValue(s("$12]")));
    eval("_a := {{'VNAL', '10'}}");
    eval("aAdd(_a,\"VK LIKE '%\"+cc5+\"%'\")");
    eval("Use_SQL('GLK', _a, 'NALOG,RBR', 'X')");
    EXPECT_EQ(rt->area().rows.size(), 2u);
    // A quote in the tag is part of its own condition only.
    rt->context().put(s("CC5"), ZuvValue(s("O'Brien")));
    eval("_a := {{'VNAL', '10'}}");
    eval("aAdd(_a,\"VK LIKE '%\"+cc5+\"%'\")");
    eval("Use_SQL('GLK', _a, 'NALOG,RBR', 'Y')");
    ASSERT_EQ(rt->area().rows.size(), 1u);
    EXPECT_EQ(rt->area().rows[0], glk[1]);
}

TEST_F(CalculationFunctionsTest, AFirmCodeOfOtherThanLettersAndDigitsReachesNoFile)
{
    for (const char* code : {"../07", "07 x", "0/7", "07\\\\..\\\\x"}) {
        rt->context().put(s("CFIRMGB"), ZuvValue(QString::fromLatin1(code)));
        EXPECT_FALSE(eval("File (Path_APL+'User\\PDV'+cFirmGB+'.INI')").logical()) << code;
        EXPECT_EQ(error("FOpen (Path_APL+'PDV'+cFirmGB+'.INI')"), "PDV: nedostaje /apl/PDV" + std::string(code) + ".INI") << code;
    }
}
