/*
 * Checks the engine's setup and its legacy functions through small JSON tables, mostly by
 * evaluating expressions in the engine's own runtime. The tests cover the precedence of globals,
 * settings and aliases, the reading of flags and definitions, document numbers, program sources,
 * lookups, work areas and error texts. Each test builds its own engine, because globals and
 * sources are read once at construction, while doc can be assigned afterwards.
 */
#include "goods/posting/rob_kontiranje_engine.h"

#include "goods/posting/posting_test_support.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::posting_test;

namespace {


// Reads a variable straight from the runtime's context, keeping its type, so a comparison also
// tells a logical from a text.
ZuvValue get(RobKontiranjeEngine& e, const char* name)
{
    return e.rt().context().get(QString::fromLatin1(name));
}

// Evaluates the expression and converts the result to text as the engine does, which suits
// functions whose result is compared as characters.
QString text(RobKontiranjeEngine& e, const char* expression)
{
    return RobKontiranjeEngine::s(e.rt().expression(QString::fromUtf8(expression)));
}

// A document header with a fixed date of 10 May 2024, which the year cases of the number test
// depend on. The warehouse is passed padded to four characters, as the definition codes expect.
ZuvRecord header(const QString& warehouse, const QString& kind, const QString& number)
{
    return zuvNewRecord({{QStringLiteral("SIFOJ"), warehouse},
                         {QStringLiteral("VRSTA"), kind},
                         {QStringLiteral("BROJ"), number},
                         {QStringLiteral("DATUM"), QDate(2024, 5, 10)},
                         {QStringLiteral("SIFPP"), QStringLiteral("P001")}});
}

} // namespace

TEST(RobKontiranjeEngineTest, WithoutGlobalRowsTheSwitchesTakeTheirDefaults)
{
    RobKontiranjeEngine e(tables("{}"), false);
    // With neither FGLOBAL nor SETTINGS the globals stay an empty record rather than null, so the
    // switches can still be read from it.
    EXPECT_EQ(e.global()->size(), 0);
    EXPECT_EQ(get(e, "SW_SAYERR2"), ZuvValue(true));
    EXPECT_EQ(get(e, "SW_SAYERR1"), ZuvValue(true));
    EXPECT_EQ(get(e, "GLK_OJY"), ZuvValue(false));
    EXPECT_TRUE(e.showEntries());
    EXPECT_EQ(get(e, "PATH_SYS"), ZuvValue("SYS/"));
    EXPECT_EQ(get(e, "PATH_APL"), ZuvValue("APL/"));
    // Aliases are set from the engine's own list and so exist without any table.
    EXPECT_EQ(get(e, "A_RU"), ZuvValue("UNOS"));
    EXPECT_EQ(get(e, "A_FTOT"), ZuvValue("F_TOTAL"));
}

TEST(RobKontiranjeEngineTest, SettingsWinOverFirmGlobalsAndAliasesOverBoth)
{
    RobKontiranjeEngine e(tables(R"({
        "FGLOBAL": [{"ID": "x", "POS_GOD": 1999}, {"ID": "*", "POS_GOD": 2023, "GSW_S_ERR2": "N", "A_RU": "X",
                     "GSW_GLK_OJ": "da", "MOJ": "f"}],
        "SETTINGS": [{"POS_GOD": 2024}, {"POS_GOD": 2030}]})"),
                          false);
    // Three years compete: the row with ID "x" is skipped, the first SETTINGS row replaces 2023
    // with 2024, and the second SETTINGS row is not read.
    EXPECT_EQ(get(e, "POS_GOD"), ZuvValue(2024));
    // A global that SETTINGS does not name survives the merge.
    EXPECT_EQ(get(e, "MOJ"), ZuvValue("f"));
    EXPECT_EQ(get(e, "A_RU"), ZuvValue("UNOS"));
    // "N" is a present value, so the default of true does not apply.
    EXPECT_EQ(get(e, "SW_SAYERR2"), ZuvValue(false));
    EXPECT_FALSE(e.showEntries());
    EXPECT_EQ(get(e, "GLK_OJY"), ZuvValue(true));
}

TEST(RobKontiranjeEngineTest, FlagsReadTheLegacyTruthTexts)
{
    // Numbers count as true when equal to 1, whatever their decimals. Texts are matched without
    // regard to case or surrounding blanks, and the character with code 1 counts as well.
    for (const ZuvValue& v : {ZuvValue(true), ZuvValue(1), ZuvValue(ZuvNumber::fromInt(100, 2)), ZuvValue(" da "),
                              ZuvValue("t"), ZuvValue(".T."), ZuvValue("TRUE"), ZuvValue("Y"), ZuvValue("1"),
                              ZuvValue(QString(QChar(1)))})
        EXPECT_TRUE(RobKontiranjeEngine::flag(v)) << zuvDisplayText(v).toStdString();
    // The fallback is true here on purpose: a present value outside the accepted list, even an
    // empty text or 2, must give false and not the fallback.
    for (const ZuvValue& v : {ZuvValue(false), ZuvValue(2), ZuvValue("N"), ZuvValue(""), ZuvValue("yes"), ZuvValue(0)})
        EXPECT_FALSE(RobKontiranjeEngine::flag(v, true)) << zuvDisplayText(v).toStdString();
    // Only a missing value takes the fallback, and without one it reads as false.
    EXPECT_TRUE(RobKontiranjeEngine::flag(ZuvValue(), true));
    EXPECT_FALSE(RobKontiranjeEngine::flag(ZuvValue()));
}

TEST(RobKontiranjeEngineTest, DefinitionPositionsReadTheDocumentDefinition)
{
    // Both rows belong to warehouse 01 and kind U, but the first has TIP F. Reading X or Y in the
    // checks below would mean that the wrong row was chosen.
    RobKontiranjeEngine e(tables(R"({"S_MAG_D": [
        {"TIP": "F", "SIFRA": "01  U", "FAX": "XXXX", "TEL": "YYYY"},
        {"TIP": "D", "SIFRA": "01  U        ", "FAX": "I  P", "TEL": "abc"}]})"),
                          false);
    // The functions without a warehouse argument use this document, so its warehouse and kind must
    // match the definition's code.
    e.doc = header("01  ", "U", "15");
    EXPECT_EQ(text(e, "DEF_MAG(1)"), QStringLiteral("I"));
    EXPECT_EQ(text(e, "DEF_MAG(4)"), QStringLiteral("P"));
    // Positions count from 1. Zero, a position past the end and a missing argument all give a
    // blank instead of an error.
    EXPECT_EQ(text(e, "DEF_MAG(0)"), QStringLiteral(" "));
    EXPECT_EQ(text(e, "DEF_MAG(5)"), QStringLiteral(" "));
    EXPECT_EQ(text(e, "DEF_MAG()"), QStringLiteral(" "));
    // A fractional position is cut, not rounded: 2.9 reads the second character of abc.
    EXPECT_EQ(text(e, "DEF_US(2.9)"), QStringLiteral("b"));
    // No definition for the warehouse and kind: the default one.
    EXPECT_EQ(text(e, "DEF_MAG(2, '02  ', 'U')"), QStringLiteral("+"));
    EXPECT_EQ(text(e, "DEF_MAG(11, '02  ', 'U')"), QStringLiteral("D"));
    EXPECT_EQ(text(e, "DEF_US(1, '02  ', 'U')"), QStringLiteral(" "));
    EXPECT_EQ(e.mag(1), u'I');
    EXPECT_EQ(e.us(3), u'c');
}

TEST(RobKontiranjeEngineTest, DocumentNamesAndGeneratedNumbers)
{
    RobKontiranjeEngine e(tables(R"({"DOCUMENT_NAMES": [{"VRSTA": "U", "NAZIV": "Ulaz"}]})"), false);
    EXPECT_EQ(text(e, "RET_VR('U')"), QStringLiteral("Ulaz"));
    // A kind without a name comes back as its own code.
    EXPECT_EQ(text(e, "RET_VR('Q')"), QStringLiteral("Q"));

    // One numbering case: the document kind, one FGLOBAL row as JSON, and the expected number. The
    // row "{}" has no ID of "*", so the engine runs on its defaults.
    struct Case
    {
        const char* kind;
        const char* globals;
        const char* expected;
    };
    // The last two cases test the edge of SW_ALLDOKGOD with a document of 10 May: a limit on the
    // same day adds the year, a limit one day later does not.
    const Case cases[] = {
        {"O", "{}", "01/15"},
        {"1", "{}", "S01/15"},
        {"Y", "{}", "A01/15"},
        {"F", "{}", "A01/15"},
        {"K", "{}", "K-01/15"},
        {"O", R"({"ID": "*", "SW_NEWRDOK": false})", "O-01/15"},
        {"O", R"({"ID": "*", "SW_BDOKGOD": true, "SW_BDOKG2": true, "POS_GOD": 2024})", "01/15-24 "},
        {"O", R"({"ID": "*", "SW_BDOKGOD": true, "POS_GOD": 2024})", "01/15-2024 "},
        {"F", R"({"ID": "*", "SW_FBDOKGOD": "D", "POS_GOD": "2024"})", "A01/15-2024 "},
        {"K", R"({"ID": "*", "SW_ALLDOKGOD": {"$date": "2024-05-10"}, "POS_GOD": 2024})", "K-01/15-2024 "},
        {"K", R"({"ID": "*", "SW_ALLDOKGOD": {"$date": "2024-05-11"}, "POS_GOD": 2024})", "K-01/15"},
    };
    for (const Case& c : cases) {
        // A new engine per case, since the switches are taken over from FGLOBAL during
        // construction.
        RobKontiranjeEngine g(tables((QByteArray(R"({"FGLOBAL": [)") + c.globals + "]}").constData()), false);
        // The padded warehouse and the leading blank in the number check that both are trimmed
        // before they are joined.
        g.doc = header(QStringLiteral("01  "), QString::fromLatin1(c.kind), QStringLiteral(" 15"));
        EXPECT_EQ(g.generatedDocument(), QString::fromLatin1(c.expected)) << c.kind << c.globals;
        // The legacy function must agree with the method, including the trailing space after the
        // year.
        EXPECT_EQ(text(g, "_RDOK_()"), QString::fromLatin1(c.expected));
    }
}

TEST(RobKontiranjeEngineTest, ProgramsAndMacrosComeOnlyFromThePreparedSources)
{
    RobKontiranjeEngine::Options options;
    options.sources = {{"APL/R_KONTN.CMD", "RETURN 7\n"},
                       {"SYS/KONT_RD.MAC", "1 + 2"},
                       {"SYS/POPDV_RD.INI", "=x"},
                       {"APL/SAMO.CMD", "RETURN 'apl'\n"}};
    RobKontiranjeEngine e(tables("{}"), false, options);
    // Lower case and a backslash still reach the upper-case key with a forward slash.
    EXPECT_EQ(e.rt().run(QStringLiteral("apl\\r_kontn.cmd")), ZuvValue(7));
    EXPECT_EQ(e.rt().run(QStringLiteral("SAMO.CMD")), ZuvValue("apl"));
    // A path is treated as one more unknown key, and the message repeats the name as it was given.
    EXPECT_EQ(errorOf([&] { e.rt().run(QStringLiteral("../etc/passwd")); }),
              QStringLiteral("Nedostaje CMD/MAC iz pripreme: ../etc/passwd"));

    EXPECT_EQ(e.rt().expression(QStringLiteral("FILE('sys\\popdv_rd.ini')")), ZuvValue(true));
    EXPECT_EQ(e.rt().expression(QStringLiteral("FILE('SAMO.CMD')")), ZuvValue(false)); // no APL/ fallback
    EXPECT_EQ(e.rt().expression(QStringLiteral("FILE('/etc/passwd')")), ZuvValue(false));

    // The macro is found through the SYS/ fallback, and its text is evaluated, so the result is
    // the number 3 and not the text 1 + 2.
    EXPECT_EQ(e.rt().expression(QStringLiteral("GETMACRO('kont_rd.mac')")), ZuvValue(3));
    EXPECT_NE(errorOf([&] { e.rt().expression(QStringLiteral("GETMACRO('nema.mac')")); })
                  .indexOf(QStringLiteral("Nedostaje makro NEMA.MAC")),
              -1);
}

TEST(RobKontiranjeEngineTest, SandboxOffersNoFileDbfOrServerSql)
{
    RobKontiranjeEngine e(tables(R"({"S_ROBA": [{"SIFRA": "A"}]})"), false);
    // These names must not be registered at all, so a program cannot reach files or open tables
    // from disk through them.
    for (const char* fn : {"MEMOREAD", "MEMOWRIT", "FOPEN", "FCREATE", "DBUSEAREA", "USE_DBF", "FERASE", "DIRECTORY"})
        EXPECT_FALSE(e.rt().hasFunction(QString::fromLatin1(fn))) << fn;
    EXPECT_FALSE(e.data().canExecuteSql());
    // A query text is refused because this data source cannot execute SQL, while the bare table
    // name below is accepted.
    EXPECT_NE(errorOf([&] { e.rt().expression(QStringLiteral("USE_SQL('SELECT * FROM S_ROBA')")); })
                  .indexOf(QStringLiteral("USE_SQL: nije povezano serversko izvršavanje SQL upita")),
              -1);
    // Tables by name open over the posting tables themselves.
    EXPECT_EQ(e.rt().expression(QStringLiteral("USE_SQL('S_ROBA')")), ZuvValue(true));
    // The opened table is now the current work area, standing on its first row, so a bare field
    // name reads from it.
    EXPECT_EQ(e.rt().expression(QStringLiteral("SIFRA")), ZuvValue("A"));
}

TEST(RobKontiranjeEngineTest, RefusedAndRecordingFunctions)
{
    RobKontiranjeEngine e(tables("{}"), false);
    EXPECT_NE(errorOf([&] { e.rt().expression(QStringLiteral("_REPL('A', 1)")); })
                  .indexOf(QStringLiteral("CMD zahteva promenu izvornog zapisa. Ovaj upis mora biti posebno prenet u virtuelni model.")),
              -1);
    EXPECT_NE(errorOf([&] { e.rt().expression(QStringLiteral("ISLOCKREPL()")); })
                  .indexOf(QStringLiteral("CMD zahteva promenu izvornog zapisa; priprema je prekinuta.")),
              -1);
    e.rt().expression(QStringLiteral("I_PRINTLN('prvi')"));
    // A missing argument still records a line, an empty one.
    e.rt().expression(QStringLiteral("I_PRINTLN()"));
    EXPECT_EQ(e.messages, (QStringList{"prvi", ""}));
    EXPECT_EQ(e.rt().expression(QStringLiteral("TESTPRINTER()")), ZuvValue(true));
    // Cancelling is just setting this flag; nothing is thrown until a check such as tick looks at
    // it.
    e.rt().cancelled = true;
    EXPECT_THROW(e.tick(), ZuvCancelled);
}

TEST(RobKontiranjeEngineTest, CodeListLookupsKeyOrdersByKindAndNumber)
{
    RobKontiranjeEngine e(tables(R"({
        "R_VNAL": [{"VNAL": "10", "NAZIV": "Prodaja", "VNAL_GLK": "20"}],
        "R_NALOG": [{"VNAL": "10", "NALOG": "00001", "OPIS": "prvi"}, {"VNAL": "10", "NALOG": 5, "OPIS": "broj"}]})"),
                          false);
    EXPECT_EQ(text(e, "SRCH_FLD('R_VNAL', '10', 'NAZIV')"), QStringLiteral("Prodaja"));
    // A_RNAL is an alias of R_NALOG, so the key is split only if the alias is resolved before the
    // table is compared.
    EXPECT_EQ(text(e, "SRCH_FLD('A_RNAL', '1000001', 'OPIS')"), QStringLiteral("prvi"));
    // One character too few and one too many: both lengths around seven must be refused.
    for (const char* key : {"100001", "10000011"})
        EXPECT_NE(errorOf([&] { e.rt().expression(QStringLiteral("SRCH_FLD('R_NALOG', '%1', 'OPIS')").arg(key)); })
                      .indexOf(QStringLiteral("Srch_fld: kljuc naloga mora biti VNAL(2)+NALOG(5).")),
                  -1)
            << key;
    // A key that is no text goes to the lookup as it is.
    EXPECT_EQ(text(e, "SRCH_FLD('R_NALOG', {{'VNAL', '10'}, {'NALOG', 5}}, 'OPIS')"), QStringLiteral("broj"));
}

TEST(RobKontiranjeEngineTest, WorkAreasAreReopenedOverNewRows)
{
    RobKontiranjeEngine e(tables("{}"), false);
    e.area(QStringLiteral("UNOS"), {zuvNewRecord({{QStringLiteral("A"), 1}})});
    // The second call replaces the rows of the first. Appending would give a count of three and
    // leave A at 1.
    e.area(QStringLiteral("UNOS"), {zuvNewRecord({{QStringLiteral("A"), 2}}), zuvNewRecord({{QStringLiteral("A"), 3}})});
    e.rt().select(QStringLiteral("UNOS"));
    EXPECT_EQ(e.rt().expression(QStringLiteral("RECCOUNT()")), ZuvValue(2));
    EXPECT_EQ(e.rt().expression(QStringLiteral("A")), ZuvValue(2));
}

TEST(RobKontiranjeEngineTest, ExpressionFailuresNameTheExpression)
{
    RobKontiranjeEngine e(tables("{}"), false);
    // The prefix quotes the failing expression in front of the interpreter's own message.
    EXPECT_EQ(errorOf([&] { e.expr(QStringLiteral("1 / 0")); }), QStringLiteral("Izraz \"1 / 0\": Deljenje nulom"));
    e.rt().cancelled = true;
    // A cancellation must keep its plain message, since it says nothing about the expression being
    // evaluated.
    EXPECT_EQ(errorOf([&] { e.expr(QStringLiteral("1")); }), QStringLiteral("Obrada je prekinuta"));
}
