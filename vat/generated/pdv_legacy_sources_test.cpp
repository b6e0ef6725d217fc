// The firm's legacy VAT programs as this system ships them (vat/legacy): their expression texts
// are exactly the keys of the compiled-expression map, in the order they first occur, and they run
// alike with and without the map.

#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_firm_year.h"
#include "vat/generated/pdv_program_texts.h"
#include "vat/translator/pdv_translation.h"

#include "legacy/interpreter/zuv_syntax.h"
#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_sources.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

QString sourceText(const QString& name)
{
    QFile file(test::sourceDir() + u"/vat/legacy/"_qs + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

std::vector<PdvKey> allKeys()
{
    QFile file(test::sourceDir() + u"/vat/generated/pdv_expression_keys.txt"_qs);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    return pdvReadKeys(QString::fromUtf8(file.readAll()), &error);
}

// A program's own texts (those no earlier program has) are exactly the entries from..to.
void expectSection(const QStringList& texts, int from, int to)
{
    const std::vector<PdvKey> keys = allKeys();
    ASSERT_EQ(keys.size(), 1681u);
    QHash<QString, int> number;
    for (const PdvKey& k : keys)
        number.insert(k.text, k.number);
    QStringList own;
    for (const QString& text : texts) {
        ASSERT_TRUE(number.contains(text)) << text.toStdString();
        if (number.value(text) >= from && !own.contains(text))
            own << text;
    }
    QStringList expected;
    for (int n = from; n <= to; ++n)
        expected << keys[static_cast<size_t>(n)].text;
    EXPECT_EQ(own, expected);
}

// The same calculation with the generated CMD programs native against all of it interpreted:
// the same outcome, statements, expressions and per-program counts, and the native routines ran.
void expectNativeAlike(const std::function<PdvCalculationInput()>& input, const char* label)
{
    const PdvNativeComparison r = pdvCompareNative(input);
    EXPECT_EQ(r.difference, QString()) << label;
    EXPECT_GT(r.native.nativeCalls, 0) << label;
    EXPECT_EQ(r.interpreted.nativeCalls, 0) << label;
}

struct LegacySourcesTest : ::testing::Test, CalculationFixture
{
    LegacySourcesTest() { dir = temp.path(); }

    // The small firm's calculation with these statements over the result table, with and without
    // the map: alike, without failure, and with the line `shown` among the diagnostics.
    void expectAlike(const QString& statements, const char* shown, const char* label)
    {
        sources->files.insert(s("PDV_OBR.IO"),
                              calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n") + statements + s("<CLOSE_BASE>\n")));
        const PdvCalculationComparison r = pdvCompareCalculations([&] { return input(); });
        EXPECT_EQ(r.difference, QString()) << label;
        expectNativeAlike([&] { return input(); }, label);
        EXPECT_EQ(r.compiled.failure, QString()) << label << ": " << r.compiled.failure.toStdString();
        EXPECT_TRUE(r.compiled.diagnostics.contains(QString::fromUtf8(shown))) << label << "\n"
                                                                              << r.compiled.diagnostics.join(u'\n').toStdString();
        EXPECT_GT(r.compiled.compiledHits, 0) << label;
    }
    QTemporaryDir temp;
};

} // namespace

TEST(PdvLegacySources, EachProgramsTextsAreItsSectionOfTheKeys)
{
    expectSection(pdvIoExpressions(sourceText(u"PDV_GET.IO"_qs)), 1035, 1079);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_USRC.CMD"_qs)), 1367, 1426);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_UTOT.CMD"_qs)), 1427, 1517);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_UBAL.CMD"_qs)), 1518, 1530);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_PPST.CMD"_qs)), 1531, 1538);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_SPOP.CMD"_qs)), 1539, 1554);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_STSG.CMD"_qs)), 1080, 1349);
    expectSection(pdvCmdExpressions(sourceText(u"PDV_ZBIR.CMD"_qs)), 1555, 1676);
}

namespace {

// The calculation program, its line n at index n - 1.
struct CalculationSource
{
    QStringList lines;
    int firstLine = 1;
    QString text;
};

CalculationSource calculationSource()
{
    CalculationSource source;
    source.text = sourceText(u"PDV_OBR.IO"_qs);
    source.lines = source.text.split(u'\n');
    return source;
}

const QString kEndOfCalculation = u"<FN> = _nMax := Len(aOpcije)"_qs;

} // namespace

TEST(PdvLegacySources, TheCalculationProgramsTextsAreItsSectionOfTheKeys)
{
    const CalculationSource source = calculationSource();
    ASSERT_FALSE(source.text.isEmpty());
    // As the local calculation prepares it: the option questions as the program asks them.
    QString prepared;
    try {
        prepared = PdvProgramSources(nullptr, false).prepare(u"PDV_OBR.IO"_qs, source.text);
    } catch (const ZuvError& e) {
        FAIL() << e.message().toStdString();
    }
    expectSection(pdvIoExpressions(prepared), 0, 1034);
}

TEST(PdvLegacySources, TheCalculationProgramsStatementsStandOnTheirLines)
{
    const CalculationSource source = calculationSource();
    ASSERT_FALSE(source.text.isEmpty());
    // Error texts carry these lines: the start of every pass from the retail book on, the result
    // file, the index and the last numbered statement.
    const struct
    {
        int line;
        const char* statement;
    } anchors[] = {
        {1301, "<FN> = NVX_VT('CANCEL',cAlias1)"},
        {1304, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (4/8)')"},
        {1363, "<STOP>"},
        {1547, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (5/8)')"},
        {1795, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (6/8)')"},
        {1939, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (7/8)')"},
        {2180, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (8/8)')"},
        {2371, "<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (9/9)')"},
        {2450, "<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Provera neobuhva}enih konta ulaznog PDV-a',40))"},
        {2524, "<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Provera neobuhva}enih konta izlaznog PDV-a',40))"},
        {2677, "<FN> = h := FCreate (cPath+dbName+'.INI')"},
        {2721, "<FN> = FClose(h)"},
        {2724, "<FN> = RunCMD (\"PDV_ZBIR.CMD\")"},
        {2768, "<STOP> = .T."},
        {2775, "<INDEX> = TIP+dTos(DAT_NAL)+BRDOK"},
        {2819, "<FN> = aDno[v] := Recno()"},
        // The open loops end and the part the calculation runs ends with the marker.
        {2820, "<ENDDO>"},
        {2821, "<NEXT>"},
        {2822, "<ENDIF>"},
        {2823, "<FN> = _nMax := Len(aOpcije)"},
    };
    for (const auto& a : anchors) {
        const int at = a.line - source.firstLine;
        ASSERT_LT(at, source.lines.size()) << a.line;
        EXPECT_EQ(source.lines[at].toStdString(), a.statement) << "line " << a.line;
    }
}

TEST_F(LegacySourcesTest, TheParameterReaderRunsAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_GET.IO"), sourceText(u"PDV_GET.IO"_qs));
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n"
                                                                 "<FN> = Info('ne ' + _aVNAL_NE[1] + Str(Len(_aVNAL_NE), 2))\n"
                                                                 "<CLOSE_BASE>\n")));
    const struct
    {
        const char* config;
        const char* shown;
    } cases[] = {
        {"", "ne PS 1"},                                                  // every line empty: the defaults
        {"'   1'\n\n\n1\n{'4350'}\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n{'90','91'}\n", "ne 90 2"},
    };
    for (const auto& c : cases) {
        const std::function<PdvCalculationInput()> make = [&] {
            PdvCalculationInput in = input();
            in.configText = QString::fromUtf8(c.config);
            return in;
        };
        const PdvCalculationComparison r = pdvCompareCalculations(make);
        expectNativeAlike(make, c.shown);
        EXPECT_EQ(r.difference, QString()) << c.shown;
        EXPECT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
        EXPECT_TRUE(r.compiled.diagnostics.contains(QString::fromUtf8(c.shown))) << r.compiled.diagnostics.join(u'\n').toStdString();
        // Every statement of the reader ran compiled: 45 texts, 35 lines read.
        EXPECT_GT(r.compiled.compiledHits, 80);
    }
}

TEST_F(LegacySourcesTest, ALineThatIsNoExpressionStopsTheReaderAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_GET.IO"), sourceText(u"PDV_GET.IO"_qs));
    const std::function<PdvCalculationInput()> make = [&] {
        PdvCalculationInput in = input();
        in.configText = s("'   1'\n{'27\n");
        return in;
    };
    const PdvCalculationComparison r = pdvCompareCalculations(make);
    expectNativeAlike(make, "a line that is no expression");
    EXPECT_EQ(r.difference, QString());
    EXPECT_TRUE(r.compiled.failure.contains(u"PDV_GET.IO:17"_qs)) << r.compiled.failure.toStdString();
}

// The firm's tolerance of the file's fourth line reaches the calculation's own `_nToler`, which
// the calculation sets to 0.50 before it reads the file (an empty line keeps 0.5).
TEST_F(LegacySourcesTest, TheFirmsToleranceReachesTheCalculationOnBothPaths)
{
    sources->files.insert(s("PDV_GET.IO"), sourceText(u"PDV_GET.IO"_qs));
    QString program = calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n"
                                           "<FN> = Info('tolerancija ' + LTrim(Str(_nToler, 6, 2)))\n<CLOSE_BASE>\n"));
    program.replace(s("<FN> = Fn_IO('PDV_GET.IO')\n"), s("<FN> = _nToler := 0.50\n<FN> = Fn_IO('PDV_GET.IO')\n"));
    sources->files.insert(s("PDV_OBR.IO"), program);
    const struct
    {
        const char* config;
        const char* shown;
    } cases[] = {{"", "tolerancija 0.50"}, {"\n\n\n1\n", "tolerancija 1.00"}, {"\n\n\n0.25\n", "tolerancija 0.25"}};
    for (const auto& c : cases) {
        const std::function<PdvCalculationInput()> make = [&] {
            PdvCalculationInput in = input();
            in.configText = QString::fromUtf8(c.config);
            return in;
        };
        const PdvCalculationComparison r = pdvCompareCalculations(make);
        expectNativeAlike(make, c.shown);
        EXPECT_EQ(r.difference, QString()) << c.shown;
        EXPECT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
        EXPECT_TRUE(r.compiled.diagnostics.contains(QString::fromUtf8(c.shown))) << r.compiled.diagnostics.join(u'\n').toStdString();
    }
}

TEST_F(LegacySourcesTest, TheMarkerStripperRunsAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_PPST.CMD"), sourceText(u"PDV_PPST.CMD"_qs));
    const struct
    {
        const char* call;
        const char* shown;
    } cases[] = {
        {"RunCMD('PDV_PPST.CMD', '  bez oznaka  ')", "[  bez oznaka  ]"},
        {"RunCMD('PDV_PPST.CMD', 'a{PPP:1}b{ppp:2}c')", "[abc]"},
        {"RunCMD('PDV_PPST.CMD', 'Avans {PpP:x} Kupac')", "[Avans  Kupac]"},
        {"RunCMD('PDV_PPST.CMD', 'ostaje} {PPP:do kraja')", "[ostaje} ]"},
        {"ValType(RunCMD('PDV_PPST.CMD', 5))", "[N]"},
        {"ValType(RunCMD('PDV_PPST.CMD'))", "[U]"},
    };
    for (const auto& c : cases)
        expectAlike(s("<FN> = Info('[' + ") + QString::fromUtf8(c.call) + s(" + ']')\n"), c.shown, c.call);
}

TEST_F(LegacySourcesTest, TheBaseBalancingRunsAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_UBAL.CMD"), sourceText(u"PDV_UBAL.CMD"_qs));
    const struct
    {
        const char* arguments;
        const char* shown;
    } cases[] = {
        {"1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, 0.5, .T.", "[1000.01|0.00]"},
        {"1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, 0, .T.", "[1000.00|0.00]"},
        {"1200.50, {1000.00, 0}, {200.00, 0}, {20, 10}, 0.5, .T.", "[1000.50|0.00]"},
        {"550.01, {0, 500.00}, {0, 50.00}, {20, 10}, 0.5, .T.", "[0.00|500.01]"},
        {"-1200.01, {-1000.00, 0}, {-200.00, 0}, {20, 10}, 0.5, .T.", "[-1000.01|0.00]"},
        {"1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, 0.5, .F.", "[1000.00|0.00]"},
        {"1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, -1, .T.", "[1000.00|0.00]"},
    };
    for (const auto& c : cases)
        expectAlike(s("<FN> = aB := RunCMD('PDV_UBAL.CMD', ") + QString::fromUtf8(c.arguments)
                        + s(")\n<FN> = Info('[' + LTrim(Str(aB[1], 12, 2)) + '|' + LTrim(Str(aB[2], 12, 2)) + ']')\n"),
                    c.shown, c.arguments);
}

TEST_F(LegacySourcesTest, TheSpecialPositionRulesRunAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_SPOP.CMD"), sourceText(u"PDV_SPOP.CMD"_qs));
    const struct
    {
        const char* rules;
        const char* shown;
    } cases[] = {
        {"{}", "[]"},
        {"{'d 2040, p470:3.5'}", "[3.5={\"D2040\",\"P470\"};]"},
        {"{'bez dvotacke', ':3.5', 'X22: 8a.1', 'd1,,p2,:4'}", "[3.5={}; 8a.1={\"X22\"};4={\"D1\",\"\",\"P2\"};]"},
    };
    for (const auto& c : cases)
        expectAlike(s("<FN> = cPDV_sPOPDV := ") + QString::fromUtf8(c.rules)
                        + s("\n<FN> = a := RunCMD('PDV_SPOP.CMD') ; t := ''\n"
                            "<FN> = aEval(a, {|r| t := t + r[1] + '=' + ArrToC(r[2]) + ';'})\n"
                            "<FN> = Info('[' + t + ']')\n"),
                    c.shown, c.rules);
}

TEST_F(LegacySourcesTest, TheDocumentSourcesRunAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_USRC.CMD"), sourceText(u"PDV_USRC.CMD"_qs));
    const struct
    {
        const char* rows;
        const char* shown;
    } cases[] = {
        // The partner's row with a base hint, the VAT on a general-rate account.
        {"{{'4350', 0, 1200, 'racun OSN18: 1000,00', 0, 0, 'P1'}, {'2700', 200, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1000.00 0.00|200.00 0.00|opis racun OSN18: 1000,00||.T.]"},
        // A second partner on the account, a hint without a number, VAT only on an alternative account.
        {"{{'4350', 0, 100, 'OSN18: x', 0, 0, 'P1'}, {'4350', 0, 5, '', 0, 0, 'P2'}, {'2720', 20, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|0.00 0.00|20.00 0.00|opis OSN18: x|Isti dokument ima vise partnera; PDV se ne moze jednoznacno povezati. "
         "Neispravna OSN oznaka u opisu izvornog dokumenta.|.T.]"},
        // Bases from the rows' own fields; an account on both rates.
        {"{{'4350', 0, 120, '', 100, 10, 'P1'}, {'2701', 20, 0, '', 0, 0, 'P1'}}",
         "[100.00 10.00|0.00 0.00|20.00 20.00|opis | Konto PDV je dodeljen obema poreskim stopama.|.T.]"},
        // Thousands points before the decimal comma: "OSN18:1.234,50" is 1234.50, a negative
        // one of millions as well; a decimal point stays one.
        {"{{'4350', 0, 1480.90, 'OSN18:1.234,50', 0, 0, 'P1'}, {'2700', 246.40, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1234.50 0.00|246.40 0.00|opis OSN18:1.234,50||.T.]"},
        {"{{'4350', 0, 100, 'OSN18: -1.234.567,89 OSN8: 1,5', 0, 0, 'P1'}, {'2700', 20, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|-1234567.89 1.50|20.00 0.00|opis OSN18: -1.234.567,89 OSN8: 1,5||.T.]"},
        {"{{'4350', 0, 1200, 'OSN18:1000.50, OSN8:200', 0, 0, 'P1'}, {'2700', 200, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1000.50 200.00|200.00 0.00|opis OSN18:1000.50, OSN8:200||.T.]"},
        // Thousands points without decimals: "OSN18:1.234" is 1234, millions and a minus as well;
        // a point not followed by three digits, after four digits or after a leading zero is a
        // decimal point.
        {"{{'4350', 0, 1480.80, 'OSN18:1.234', 0, 0, 'P1'}, {'2700', 246.80, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1234.00 0.00|246.80 0.00|opis OSN18:1.234||.T.]"},
        {"{{'4350', 0, 100, 'OSN18: -12.345.678 din OSN8:1.234.', 0, 0, 'P1'}, {'2700', 20, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|-12345678.00 1234.00|20.00 0.00|opis OSN18: -12.345.678 din OSN8:1.234.||.T.]"},
        {"{{'4350', 0, 100, 'OSN18:1.2345 OSN8:0.500', 0, 0, 'P1'}, {'2700', 20, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1.23 0.50|20.00 0.00|opis OSN18:1.2345 OSN8:0.500||.T.]"},
        {"{{'4350', 0, 100, 'OSN18:1234.500 OSN8:1.23', 0, 0, 'P1'}, {'2700', 20, 0, '', 0, 0, 'P1'}}",
         "[0.00 0.00|1234.50 1.23|20.00 0.00|opis OSN18:1234.500 OSN8:1.23||.T.]"},
    };
    for (const auto& c : cases)
        expectAlike(s("<FN> = u := RunCMD('PDV_USRC.CMD', ") + QString::fromUtf8(c.rows)
                        + s(", {'270'}, {'2701', '271'}, {'272'}, {}, '4350', 'P1', {0, 0}, 'opis', {20, 10})\n"
                            "<FN> = f := {|a| LTrim(Str(a[1], 12, 2)) + ' ' + LTrim(Str(a[2], 12, 2))}\n"
                            "<FN> = Info('[' + Eval(f, u[1]) + '|' + Eval(f, u[2]) + '|' + Eval(f, u[3]) + '|' + u[4] + '|' + u[5] + '|' "
                            "+ IIF(u[6], '.T.', '.F.') + ']')\n"),
                    c.shown, c.rows);
}

namespace {

// PDV_UTOT.CMD run on the arguments, its result shown as "[base 1|base 2|VAT 1|VAT 2|amount|ok|source|error]".
QString documentBases(const QString& arguments)
{
    return s("<FN> = u := RunCMD('PDV_UTOT.CMD', ") + arguments
           + s(")\n<FN> = f := {|x| LTrim(Str(x, 12, 2))}\n"
               "<FN> = Info('[' + Eval(f, u[1]) + '|' + Eval(f, u[2]) + '|' + Eval(f, u[3]) + '|' + Eval(f, u[4]) + '|' "
               "+ Eval(f, u[5]) + '|' + IIF(u[6], '.T.', '.F.') + '|' + u[7] + '|' + u[8] + ']')\n");
}

} // namespace

TEST_F(LegacySourcesTest, TheDocumentBasesRunAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_UTOT.CMD"), sourceText(u"PDV_UTOT.CMD"_qs));
    sources->files.insert(s("PDV_UBAL.CMD"), sourceText(u"PDV_UBAL.CMD"_qs));
    const struct
    {
        const char* arguments;
        const char* shown;
    } cases[] = {
        // A purchase whose text names the rate: the base from the gross amount.
        {"1200, {0, 0}, {0, 0}, {200, 0}, {0, 0}, {20, 10}, 'racun 20%', .F., .T., 0.5, .T.", "[1000.00|0.00|200.00|0.00|1200.00|.T.|R|]"},
        // The internal calculation: the base is the gross amount, no VAT to deduct.
        {"1000, {0, 0}, {0, 0}, {0, 0}, {200, 0}, {20, 10}, 'IO', .T., .T., 0.5", "[1000.00|0.00|0.00|0.00|1000.00|.T.|R|]"},
        // An import with neither base nor VAT.
        {"500, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 10}, 'uvoz', .F., .T., 0.5, .F., .T.", "[0.00|0.00|0.00|0.00|500.00|.F.|R|Uvoz: nema unete osnovice ni PDV-a za izvodjenje osnovice.]"},
        // A base hint in the text; booked VAT below the base's VAT is not taken, and not above it either.
        {"1200, {0, 0}, {0, 0}, {150, 0}, {0, 0}, {20, 10}, 'OSN18: 1000,00', .F., .T., 0.5, .T.", "[1000.00|0.00|200.00|0.00|1200.00|.T.|D|]"},
        // Only a rate of 0% passes as one without VAT: a text naming 10% (or 20.0%), a rate the
        // firm does not have, is an error as "11%" is.
        {"1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 8}, 'racun 10%', .F., .T., 0.5, .T.",
         "[0.00|0.00|0.00|0.00|1100.00|.F.|R|Nema pouzdanih osnovica ni oznake poreske stope.]"},
        {"1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {18, 8}, 'racun 20.0%', .F., .T., 0.5, .T.",
         "[0.00|0.00|0.00|0.00|1100.00|.F.|R|Nema pouzdanih osnovica ni oznake poreske stope.]"},
        {"1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 8}, 'racun 0%', .F., .T., 0.5, .T.", "[0.00|0.00|0.00|0.00|1100.00|.T.|R|]"},
        {"1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 8}, 'stopa PDV 0% (clan 24)', .F., .T., 0.5, .T.", "[0.00|0.00|0.00|0.00|1100.00|.T.|R|]"},
        {"1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 8}, 'racun 11%', .F., .T., 0.5, .T.",
         "[0.00|0.00|0.00|0.00|1100.00|.F.|R|Nema pouzdanih osnovica ni oznake poreske stope.]"},
    };
    for (const auto& c : cases)
        expectAlike(documentBases(QString::fromUtf8(c.arguments)), c.shown, c.arguments);
}

// A document without booked VAT whose text names no rate of the firm passes without bases only
// when the text writes a rate of zero: 0 %, with or without decimals (a point or a comma); any
// other rate, 10 %, 100 % or 120 % among them, leaves it without reliable bases.
TEST_F(LegacySourcesTest, ARateOfZeroIsZeroHoweverItsDecimalsAreWritten)
{
    sources->files.insert(s("PDV_UTOT.CMD"), sourceText(u"PDV_UTOT.CMD"_qs));
    sources->files.insert(s("PDV_UBAL.CMD"), sourceText(u"PDV_UBAL.CMD"_qs));
    const char* const none = "[0.00|0.00|0.00|0.00|1100.00|.T.|R|]";
    const char* const unreliable = "[0.00|0.00|0.00|0.00|1100.00|.F.|R|Nema pouzdanih osnovica ni oznake poreske stope.]";
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"stopa 0%", none},
        {"stopa 00%", none},
        {"stopa 0,0%", none},
        {"stopa 0,00%", none},
        {"stopa 0.0%", none},
        {"oslobodjeno 0.00%", none},
        {"clan 24, stopa 0,000% (oslobodjeno)", none},
        {"stopa 10%", unreliable},
        {"stopa 20%", unreliable},
        {"stopa 100%", unreliable},
        {"stopa 120%", unreliable},
        {"stopa 20,0%", unreliable},
        {"stopa 10.00%", unreliable},
        {"stopa 100.000%", unreliable},
        {"stopa 0,5%", unreliable},
        {"stopa 1,0%", unreliable},
    };
    for (const auto& c : cases) {
        // The firm's rates (18 % and 8 %) are not in the text: only its zero rate can decide.
        const QString arguments = s("1100, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {18, 8}, '") + QString::fromUtf8(c.text) + s("', .F., .T., 0.5, .T.");
        expectAlike(documentBases(arguments), c.shown, c.text);
    }
}

namespace {

// Alike with and without the map, ending with `failure` (none when empty), each of `shown` in
// `seen` or the failure, and compiled expressions hit.
void expectOutcome(const PdvCalculationComparison& r, const char* label, const QString& seen, const std::vector<const char*>& shown,
                   const char* failure)
{
    EXPECT_EQ(r.difference, QString()) << label;
    EXPECT_TRUE(r.compiled.failure.contains(QString::fromUtf8(failure))) << label << ": " << r.compiled.failure.toStdString();
    if (!*failure)
        EXPECT_EQ(r.compiled.failure, QString()) << label;
    const QString all = seen + r.compiled.failure;
    for (const char* line : shown)
        EXPECT_TRUE(all.contains(QString::fromUtf8(line))) << label << ": " << line << "\n" << all.toStdString();
    EXPECT_GT(r.compiled.compiledHits, 0) << label;
}

// The return totals over a statement table: the caller's arrays set up by `setup`, PDV_ZBIR.CMD
// run once, and the table, the zeroed amounts and the error lines shown afterwards.
struct ZbirCase
{
    const char* label;
    const char* setup;
    const char* popdv;   // POPDV definitions, one "= {...}" line each
    const char* pppdv;   // PPPDV.INI
    std::vector<const char*> shown;
    const char* failure = "";
};

} // namespace

TEST_F(LegacySourcesTest, TheReturnTotalsRunAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_ZBIR.CMD"), sourceText(u"PDV_ZBIR.CMD"_qs));
    const char* rows = "<FN> = _aErr := {} ; _aYes0 := {} ; _aIKor_TOT := {{'3.2', 1, 0, 0, 0, 0, 0, 0, 0, 0}}\n"
                       "<FN> = _aZbir_PDV := {{'3.1', 100.4, 2.5, -2.5, 0, 0, 0, 0, 0, 1}, {'3.2', 10, 20, 0, 0, 0, 0, 0, 0, 0},"
                       " {'4.1', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'4.2', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'5.1', 0, 0, 0, 0, 0, 0, 0, 0, 0},"
                       " {'8a.6', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'3.8', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'9a.4', -1, 0, 0, 0, 0, 0, 0, 0, 0},"
                       " {'3.10', 0, -4, 0, 0, 0, 0, 0, 0, 0}}\n";
    const char* formulas = "= {'4.1', 'Zbir', 'PP', {{NIL, '[3.1]+[3.2]'}}}\n"
                           "= {'3.2', 'Kolona', 'PP', {{'4.2:3', '[3.1]'}}}\n"
                           "= {'5.1', 'Jednom', 'PP', {{NIL, '[3.1:2]*2'}, {'5.1', 'bez zagrada'}}}\n"
                           "= {'8a.6', 'Nula', 'PP', {{NIL, '[3.1:0]-1000'}}}\n"
                           "= {'3.8', 'Kolone', 'PP', {{NIL, '-[3.1]'}}}\n";
    const ZbirCase cases[] = {
        {"nothing to total", "<FN> = _aErr := {'ostaje'} ; _aYes0 := {} ; _aZbir_PDV := {}\n", "", "", {"[{}|{}|{\"ostaje\"}]"}},
        // Whole units (halves away from zero), the nine columns (4.1 already sees the correction
        // of 3.2, an earlier row), one target column, one explicit reference, a formula without
        // references left alone, the zeroed negatives (3.8 only in its listed columns 1 and 3),
        // the negative statements outside the second list named; the return file is empty.
        {"formulas", rows, formulas, "a\r\nb\n",
         {"[{{\"3.1\",100,3,-3,0,0,0,0,0,1},{\"3.2\",11,20,0,0,0,0,0,0,0},{\"4.1\",111,23,-3,0,0,0,0,0,1},"
          "{\"4.2\",0,0,100,0,0,0,0,0,0},{\"5.1\",6,0,0,0,0,0,0,0,0},{\"8a.6\",0,0,0,0,0,0,0,0,0},"
          "{\"3.8\",0,-3,3,0,0,0,0,0,-1},{\"9a.4\",-1,0,0,0,0,0,0,0,0},{\"3.10\",0,-4,0,0,0,0,0,0,0}}|{{6,2},{7,2}}|"
          "{\"3.1, 4.1, 3.8, 9a.4, 3.10\"}]",
           "Fajl /sys/PPPDV.INI je prazan !!!"}},
        // The return fields: a field twice, "--" made "+", a line without "=" skipped; the error
        // lines dropped and both warnings given.
        {"return fields", rows, formulas,
         "* polja\n={'001', '[3.1:1]+[3.2:2]'}\n={'001', '10'}\n={'002', '[3.1:1]-[3.1:3]'}\n",
         {"{\"001\",130},{\"002\",103}}|{{6,2},{7,2}}|{}]", "Stav POPDV 9a.4 je negativan.",
          "Stav POPDV 3.10 (PDV) je negativan."}},
        // A reference to a statement without a row is reported, and the text left behind fails.
        {"unknown statement", rows, "= {'4.1', 'Zbir', 'PP', {{NIL, '[9.9]+1'}}}\n", "",
         {"Ne postoji zbirna pozicija [9.9]"}, "PDV_ZBIR.CMD:87"},
        // Kept as the program has it: a return field naming a position without a row is reported,
        // and its formula is then evaluated with the reference still in it.
        {"a return field naming an unknown position", rows, formulas, "={'001', '[3.1:1]+[9.9:1]'}\n",
         {"Ne postoji zbirna pozicija [9.9]"}, "PDV_ZBIR.CMD:256: Neočekivan token: ["},
        // Kept as the firms' programs have it: a return field's reference without a column takes
        // the column at which the last POPDV formula's pass stopped; after a formula run over all
        // nine columns it is past the row, and with no formula run at all the counter is unknown.
        {"a return field after a one-pass formula", rows, "= {'5.1', 'Jednom', 'PP', {{NIL, '[3.1:2]*2'}}}\n", "={'001', '[3.1]'}\n",
         {"{\"001\",100}}"}},
        {"a return field after a nine-pass formula", rows, formulas, "={'001', '[3.1]'}\n", {}, "PDV_ZBIR.CMD:251: Indeks niza van opsega"},
        {"a return field with no formula run", rows, "= {'5.1', 'Jednom', 'PP', {{'5.1', 'bez zagrada'}}}\n", "={'001', '[3.1]'}\n",
         {}, "PDV_ZBIR.CMD:237: Nepoznata promenljiva: N9"},
        // Kept as the firms' programs have it: once the return file has fields, the lines naming
        // negative positions are dropped, so a negative 3.10 is only warned about.
        {"the negative positions dropped", rows, formulas, "={'001', '[3.1:1]'}\n",
         {"|{}]", "Stav POPDV 3.10 (PDV) je negativan."}},
    };
    for (const ZbirCase& c : cases) {
        sources->files.insert(s("PDV_OBR.IO"),
                              calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n") + QString::fromUtf8(c.setup)
                                                     + s("<FN> = RunCMD('PDV_ZBIR.CMD')\n"
                                                         "<FN> = Info('[' + ArrToC(_aZbir_PDV) + '|' + ArrToC(_aYes0) + '|' + ArrToC(_aErr) + ']')\n"
                                                         "<CLOSE_BASE>\n"),
                                                 s("Info('kraj')")));
        const std::function<PdvCalculationInput()> make = [&] {
            PdvCalculationInput in = input();
            if (*c.popdv)
                in.popdvIni = QString::fromUtf8(c.popdv);
            if (*c.pppdv)
                in.systemFiles.insert(s("PPPDV.INI"), QString::fromUtf8(c.pppdv));
            return in;
        };
        const PdvCalculationComparison r = pdvCompareCalculations(make);
        expectNativeAlike(make, c.label);
        expectOutcome(r, c.label, r.compiled.diagnostics.join(u'\n'), c.shown, c.failure);
    }
}

namespace {

// One ledger row of order 10-1 handed to PDV_STSG.CMD after a record of its book: the row, the
// document's rows (`_aKn_`), the record's amounts, the call's arguments and what shows afterwards
// among the records, the ledger marks, the totals and the diagnostics.
struct StatementCase
{
    const char* label;
    const char* konto;
    const char* dug;
    const char* pot;
    const char* vk;
    const char* popdv;       // the ledger row's own position
    const char* book;
    const char* documentRows;
    const char* record;      // the record's amounts, "{'NAME', value}, ...", when not the usual ones
    const char* arguments;   // after the program's name
    const char* setup;       // further statements before the run
    const char* hook;        // the firm's PDV_STSU.CMD, when it has one
    std::vector<const char*> shown;
    const char* failure = "";
};

QString resultFields()
{
    QStringList fields = {s("{'TIP','C',2,0}"),      s("{'DAT_NAL','D',8,0}"),   s("{'BRDOK','C',22,0}"),
                          s("{'DAT_DOK','D',8,0}"),  s("{'DAT_PRIJ','D',8,0}"),  s("{'NALOG','C',8,0}"),
                          s("{'NAZIV','C',25,0}"),   s("{'ADRESA','C',25,0}"),   s("{'PIB','C',13,0}"),
                          s("{'KONTO','C',40,0}"),   s("{'POPDV_STAV','C',6,0}")};
    for (const char* amount : {"NEU_PDV", "BEZ_PDV", "SA_PDV", "OSN18", "OSN8", "PDV18", "PDV8", "NE_PDV18", "NE_PDV8",
                               "BEZ_PDV18", "BEZ_PDV8"})
        fields << s("{'%1','N',12,2}").arg(QString::fromLatin1(amount));
    for (int n = 1; n <= 9; ++n)
        fields << s("{'PDV_STP_%1','C',8,0}").arg(n) << s("{'PDV_STI_%1','N',12,2}").arg(n);
    return fields.join(u", ");
}

ZuvRecord statementLedgerRow(const StatementCase& c, const char* vnal, const char* vdRob)
{
    return record({{"VNAL", ZuvValue(s(vnal))},
                   {"NALOG", ZuvValue(s("1"))},
                   {"RBR", ZuvValue(1)},
                   {"KONTO", ZuvValue(s(c.konto))},
                   {"DUG", number(c.dug)},
                   {"POT", number(c.pot)},
                   {"VK", ZuvValue(s(c.vk))},
                   {"BRDOK", ZuvValue(s("R-17"))},
                   {"DATUM", ZuvValue(QDate(2024, 3, 4))},
                   {"DATPRIJ", ZuvValue(QDate())},
                   {"VD_ROB", ZuvValue(s(vdRob))},
                   {"IOS_DUG", number("0")},
                   {"POPDV_STAV", ZuvValue(s(c.popdv))},
                   {"OSN_POR", number("0")},
                   {"OSN_PORP", number("0")},
                   {"SEF", ZuvValue(s(""))}});
}

} // namespace

TEST_F(LegacySourcesTest, TheStatementChoiceRunsAlikeWithAndWithoutTheMap)
{
    sources->files.insert(s("PDV_STSG.CMD"), sourceText(u"PDV_STSG.CMD"_qs));
    sources->files.insert(s("PDV_PPST.CMD"), sourceText(u"PDV_PPST.CMD"_qs));
    const char* purchase = "{{'4350', 0, 1200, .F., '', ''}, {'2700', 200, 0, .F., '', ''}}";
    const StatementCase cases[] = {
        // The book's rule, the items of the position's definition into the record and the
        // totals, the position written back, the document's accounts as the record's account.
        {"a purchase", "4350", "0", "1200", "racun", "", "UR", purchase, "", "", "", "",
         {"KONTO=C:'4350,2700,", "POPDV_STAV=C:'8a.2  '",
          "PDV_STP_1=C:'8a.2:1  '|PDV_STI_1=N:1000(2)|PDV_STP_2=C:'8a.2:3  '|PDV_STI_2=N:200(2)|PDV_STP_3=C:'        '",
          "N:0(0)|C:'8a.2'|N:0(0)|N:0(0)|C:''", "[{{\"8a.2\",1000,0,200,0,0,0,0,0,0}}]"}},
        // A fixed asset returned: "8a.1", then the marker and the negative credit; no definition,
        // so the record keeps its empty position.
        {"a return", "4350", "0", "-600", "KNJ.ZAD povrat", "", "UR", "{{'0220', 500, 0, .F., '', ''}, {'4350', 0, -600, .F., '', ''}}",
         "", "", "", "", {"N:0(0)|C:'8a.5'|N:0(0)|N:0(0)|C:''", "POPDV_STAV=C:'      '", "[{}]"}},
        {"a sale left without a position", "2040", "1200", "0", "racun", "", "IR", "{{'2040', 1200, 0, .F., '', ''}, {'6140', 0, 1000, .F., '', ''}}", "", "",
         "<FN> = l_SaiBezPP := .T.\n", "", {"KONTO=C:'2040,6140,", "N:0(0)|C:''|N:0(0)|N:0(0)|C:''", "[{}]"}},
        // No turnover VAT account: the base from the VAT of 4970 goes back with the position.
        {"a base from 4970", "2040", "1200", "0", "racun", "", "IR", "{{'2040', 1200, 0, .F., '', ''}, {'6140', 0, 1000, .F., '', ''}, {'4970', 0, 40, .F., '', ''}}",
         "", "", "", "", {"N:0(0)|C:'1.4'|N:200"}},
        // The row's own position: no rules, no write-back, the items and the record's account kept.
        {"the row's own position", "2040", "1200", "0", "racun", "3.2", "IR", "{{'2040', 1200, 0, .F., '', '3.2'}, {'4700', 0, 200, .F., '', ''}}",
         "", "", "", "",
         {"KONTO=C:'2040 ", "POPDV_STAV=C:'3.2   '", "PDV_STP_1=C:'3.2:1   '|PDV_STI_1=N:1000(2)|PDV_STP_2=C:'3.2:2   '|PDV_STI_2=N:200(2)",
          "N:0(0)|C:'3.2'|N:0(0)|N:0(0)|C:''", "[{{\"3.2\",1000,200,0,0,0,0,0,0,0}}]"}},
        // A row left out of VAT that has a position: its record "XX" and the row taken.
        {"a left-out row", "5400", "100", "0", "trosak", "8g.1", "UR", "{{'5400', 100, 0, .T., 'NEUPDV', '8g.1'}}", "", ", 'UR'", "", "",
         {"TIP=C:'XX'|DAT_NAL=D:2024-03-01 00:00:00.000|BRDOK=C:'R-17 ",
          "DAT_DOK=D:2024-03-04 00:00:00.000|DAT_PRIJ=D:2024-03-01 00:00:00.000|NALOG=C:'10-1    '", "SA_PDV=N:100(2)|",
          "NAZIV=C:'Partner", "ADRESA=C:'Novi Sad, Ulica 1", "PIB=C:'100000001", "N:-1(0)|C:'8g.1'"}},
        {"a left-out row without a position", "5400", "100", "0", "trosak", "", "UR", "{{'5400', 100, 0, .T., 'NEUPDV', ''}}", "", ", 'UR'",
         "", "", {"KONTO=C:'5400 ", "N:0(0)|C:''|N:0(0)|N:0(0)|C:''"}},
        // The parameter file's rules: the first whose conditions all hold; a rule without
        // conditions always holds.
        {"a rule of the parameters", "4350", "0", "1200", "racun", "", "UR", "{{'4350', 50, 1200, .F., '', ''}, {'2700', 200, 0, .F., '', ''}}",
         "", "", "<FN> = aPDV_sPOPDV := {{'8b.2', {'D4350', 'X270'}}, {'8a.7', {}}}\n", "", {"N:0(0)|C:'8b.2'|"}},
        {"a rule that fails", "4350", "0", "1200", "racun", "", "UR", purchase, "", "",
         "<FN> = aPDV_sPOPDV := {{'8b.2', {'D4350', 'X270'}}, {'8a.7', {}}}\n", "", {"N:0(0)|C:'8a.7'|"}},
        {"a position in the text", "4350", "0", "1200", "racun #8A.3 dodatno", "", "UR", purchase, "", "", "", "", {"N:0(0)|C:'8a.3'|"}},
        {"the firm's hook", "4350", "0", "1200", "racun", "", "UR", purchase, "", "", "", "cPOPDV_Stav := '8a.1'\n", {"N:0(0)|C:'8a.1'|"}},
        // Items: the first non-zero element of a list, an item skipped, a code chosen by "IF",
        // an amount whose text names a field.
        {"the items", "4350", "0", "1200", "racun", "", "PO", purchase, "{'SA_PDV', 0}, {'PDV8', 5}, {'OSN18', 1000}", "", "", "",
         {"POPDV_STAV=C:'7.2   '", "PDV_STP_1=C:'7.2:1   '|PDV_STI_1=N:25(2)|PDV_STP_2=C:'        '|PDV_STI_2=N:0(0)|PDV_STP_3=C:'7.3:4   '|PDV_STI_3=N:1000(2)",
          "[{{\"7.2\",25,0,0,0,0,0,0,0,0},{\"7.3\",0,0,0,1000,0,0,0,0,0}}]"}},
        // Part II of the purchases: a row left out of VAT takes the record out of its book.
        {"a record without VAT", "4350", "0", "100", "racun", "", "U0",
         "{{'4350', 0, 100, .F., '', ''}, {'2700', 0, 0, .F., '', ''}, {'5400', 100, 0, .T., '', ''}}", "{'SA_PDV', 100}, {'BEZ_PDV', 100}",
         "", "", "", {"TIP=C:'XX'", "BEZ_PDV=N:0", "N:0(0)|C:'8a.2'|"}},
        {"goods booked on 436", "4360", "0", "100", "racun 20%", "", "U0", "{{'4360', 0, 100, .F., '', ''}, {'5120', 100, 0, .F., '', ''}}",
         "", "", "", "", {"N:0(0)|C:'8v.2'|"}},
        // An advance received closed by the invoice: the run's switch picks 3.9 over 3.2.
        {"an advance closed", "4300", "0", "1000", "avans", "", "PA", "{{'4300', 0, 1000, .F., '', ''}, {'2040', 0, 200, .F., '', ''}}",
         "{'SA_PDV', 1000}, {'OSN18', -1000}, {'PDV18', -200}", "", "", "", {"N:0(0)|C:'3.2'|"}},
        {"an advance closed as 3.9", "4300", "0", "1000", "avans", "", "PA", "{{'4300', 0, 1000, .F., '', ''}, {'2040', 0, 200, .F., '', ''}}",
         "{'SA_PDV', 1000}, {'OSN18', -1000}, {'PDV18', -200}", "", "<FN> = Sw_ZatvAv39 := .T.\n", "", {"N:0(0)|C:'3.9'|"}},
        // The customer's and the supplier's account entries of the parameters.
        {"a customer's position", "2041", "1200", "0", "racun", "", "IR", "{{'2041', 1200, 0, .F., '', ''}, {'4700', 0, 200, .F., '', ''}}", "", "",
         "<FN> = _aSt_Kup := {{'D', '2049', '3.3'}, {'D', '204', '3.4'}}\n", "", {"N:0(0)|C:'3.4'|"}},
        {"a supplier's position", "4351", "0", "1200", "racun", "", "U0", "{{'4351', 0, 1200, .F., '', ''}, {'5120', 1200, 0, .F., '', ''}}", "", "",
         "<FN> = _aSt_Dob := {{'P', '435', '8g.1'}}\n", "", {"N:0(0)|C:'8g.1'|"}},
        // Kept as the firms' programs have it: "5591" is compared with an account's first three
        // characters and never matches, so a cost on 5591 leaves the purchase at 8a.2 where one
        // on 5530 makes it 8v.2.
        {"a cost on 5591", "4350", "0", "100", "racun", "", "U0", "{{'4350', 0, 100, .F., '', ''}, {'2700', 0, 0, .F., '', ''}, {'5591', 100, 0, .F., '', ''}}",
         "{'SA_PDV', 100}, {'BEZ_PDV', 100}", "", "", "", {"N:0(0)|C:'8a.2'|"}},
        {"a cost on 5530", "4350", "0", "100", "racun", "", "U0", "{{'4350', 0, 100, .F., '', ''}, {'2700', 0, 0, .F., '', ''}, {'5530', 100, 0, .F., '', ''}}",
         "{'SA_PDV', 100}, {'BEZ_PDV', 100}", "", "", "", {"N:0(0)|C:'8v.2'|"}},
        // Kept as the firms' programs have it: a definition's tenth item has no field pair of
        // its own, and the calculation stops on it.
        {"a tenth item", "2040", "1200", "0", "racun", "9.2", "IR", "{{'2040', 1200, 0, .F., '', '9.2'}}", "", "", "", "",
         {}, "PDV_STSG.CMD:600: DBF: nepoznato polje PDV_STP_*"},
        // Column 0 adds the amount to the position's code.
        {"column 0", "2040", "1200", "0", "racun", "9.1", "IR", "{{'2040', 1200, 0, .F., '', '9.1'}}", "", "", "", "", {}, "PDV_STSG.CMD:586"},
    };
    for (const StatementCase& c : cases) {
        sources->files.insert(
            s("PDV_OBR.IO"),
            calculationProgram(s("<FN> = a_GLK := 'GLK' ; cA_DBF := DBNAME ; mDatNal := I_DOD\n"
                                 "<FN> = x := {'Partner', 'Ulica 1', 'Novi Sad', '100000001', .T.}\n"
                                 "<FN> = _aSt_Dob := {} ; _aSt_Kup := {} ; aPDV_sPOPDV := {} ; i_XOsnov18 := 0 ; i_XOsnov8 := 0\n"
                                 "<FN> = l_SaiBezPP := .F. ; _aZbir_PDV := {}\n")
                                   + QString::fromUtf8(c.setup) + s("<OPEN_BASE> = {DBNAME, .T., ") + resultFields()
                                   + s("}\n<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n<DO> = {'GLK', 0}\n<FN> = _aKn_ := ")
                                   + QString::fromUtf8(c.documentRows) + s("\n<ADD_REC> = {{'TIP', '") + QString::fromUtf8(c.book)
                                   + s("'}, {'KONTO', KONTO}, ")
                                   + (*c.record ? QString::fromUtf8(c.record) : s("{'SA_PDV', 1200}, {'OSN18', 1000}, {'PDV18', 200}"))
                                   + s("}\n<FN> = RunCMD('PDV_STSG.CMD'")
                                   + QString::fromUtf8(c.arguments) + s(")\n<ENDDO>\n<CLOSE_BASE>\n<FN> = Info('[' + ArrToC(_aZbir_PDV) + ']')\n"),
                               s("Info('kraj')")));
        if (*c.hook)
            sources->files.insert(s("PDV_STSU.CMD"), QString::fromUtf8(c.hook));
        else
            sources->files.remove(s("PDV_STSU.CMD"));
        const std::function<PdvCalculationInput()> make = [&] {
            PdvCalculationInput in = input();
            in.tables.insert(s("GLK"), {statementLedgerRow(c, "10", "V1"), statementLedgerRow(c, "20", "V1")});
            in.popdvIni = s("= {'8a.2', 'Nabavka', 'PP', {{NIL, 'OSN18'}, {'8a.2:3', 'PDV18'}}}\n"
                            "= {'3.2', 'Promet', 'PP', {{NIL, 'OSN18'}, {'3.2:2', 'PDV18'}}}\n"
                            "= {'7.2', 'Naknada', 'PP', {{NIL, '{0, 0, 25}'}, {'7.2:2', '#preskoci'}, {\"IF(.T., '7.3:4', '7.4')\", \"'OSN18'\"}}}\n"
                            "= {'9.1', 'Kolona', 'PP', {{'9.1:0', 'OSN18'}}}\n"
                            "= {'9.2', 'Deset', 'PP', {{NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'},"
                            " {NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'}, {NIL, 'OSN18'}}}\n");
            return in;
        };
        const PdvCalculationComparison r = pdvCompareCalculations(make);
        expectNativeAlike(make, c.label);
        expectOutcome(r, c.label,
                      r.compiled.rows.join(u'\n') + u'\n' + r.compiled.ledger.join(u'\n') + u'\n' + r.compiled.diagnostics.join(u'\n'),
                      c.shown, c.failure);
    }
}

// ---------------------------------------------------------------- the calculation program

namespace {

// Line 2819 stands inside the blocks of the last pass: four more lines close them and carry the end marker.
constexpr int kCalculationProgramLines = 2823;

QStringList programLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// PDV_OBR.IO as the local calculation reads it for the interpreter, its four questions as received.
QString preparedCalculationProgram(const QString& text)
{
    return PdvProgramSources(nullptr, false).prepare(u"PDV_OBR.IO"_qs, text);
}

ZuvRecord ledgerRow(const char* vnal, const char* nalog, int rbr, const char* konto, const char* partner, const char* dug,
                    const char* pot, const char* vk, const QDate& day)
{
    return record({{"VNAL", ZuvValue(s(vnal))},       {"NALOG", ZuvValue(s(nalog))},     {"RBR", ZuvValue(rbr)},
                   {"KONTO", ZuvValue(s(konto))},     {"SUBANAL", ZuvValue(s(partner))}, {"DUG", number(dug)},
                   {"POT", number(pot)},              {"VK", ZuvValue(s(vk))},           {"BRDOK", ZuvValue(s("D-") + s(nalog))},
                   {"DATUM", ZuvValue(day)},          {"DATPRIJ", ZuvValue(QDate())},    {"VD_ROB", ZuvValue(QString())},
                   {"NE_U_PDV", ZuvValue(false)},     {"IOS_DUG", number("0")},          {"POPDV_STAV", ZuvValue(QString())},
                   {"OSN_POR", number("0")},          {"OSN_PORP", number("0")},         {"SEF", ZuvValue(QString())}});
}

} // namespace

TEST(PdvLegacySources, TheCalculationProgramsTextsAreTheFirstEntriesOfTheKeys)
{
    const QString text = sourceText(u"PDV_OBR.IO"_qs);
    ASSERT_EQ(programLines(text).size(), kCalculationProgramLines);
    QStringList own;
    for (const QString& expression : pdvIoExpressions(preparedCalculationProgram(text)))
        if (!own.contains(expression))
            own << expression;
    const std::vector<PdvKey> keys = allKeys();
    ASSERT_EQ(keys.size(), 1681u);
    // The program brings exactly entries 0 to 1034.
    ASSERT_EQ(own.size(), 1035);
    for (qsizetype n = 0; n < own.size(); ++n) {
        ASSERT_EQ(own[n], keys[size_t(n)].text) << "entry " << n;
        ASSERT_EQ(keys[size_t(n)].number, n);
    }
}

TEST(PdvLegacySources, TheCalculationProgramsPassesBeginAndEndOnTheirLines)
{
    const QStringList lines = programLines(sourceText(u"PDV_OBR.IO"_qs));
    const char* const flush = "<FN> = NVX_VT('FLUSH',cAlias1)";
    const char* const cancel = "<FN> = NVX_VT('CANCEL',cAlias1)";
    const struct
    {
        int line;
        const char* text;
    } cases[] = {
        {1, "<FN> = l_SaiBezPP := .F."},
        {62, "<FN> = Fn_IO('PDV_GET.IO')"},
        {63, "<FN> = l_Obrada := .T."},
        {64, "<FN> = s18 := pStopa(c_Opsta,I_Dod)"},
        {197, "<OPEN_BASE> = {dbName,l_Obrada,  {'TIP','C',2,0},"},
        {201, "<IF> = l_Obrada"},
        {215, "// Za sva konta koja se proveravaju polje IOS_DUG"},
        {216, "<IF> = lTestP"},
        {217, "PadR('Test istih iznosa u nalogu',40)"},
        {248, "'Proces (1/8)'"},
        {249, "'Interni obracun PDV-a'"},
        {440, flush},
        {441, cancel},
        {444, "'Proces (2/8)'"},
        {445, "doma}i dobavlja~i"},
        {1066, flush},
        {1067, cancel},
        {1070, "'Proces (3/8)'"},
        {1071, "ino dobavlja~i"},
        {1300, flush},
        {1301, cancel},
        {1304, "'Proces (4/8)'"},
        {1305, "- maloprodaja"},
        {1543, flush},
        {1544, cancel},
        {1547, "'Proces (5/8)'"},
        {1548, "- ne maloprodaja"},
        {1791, flush},
        {1792, cancel},
        {1795, "'Proces (6/8)'"},
        {1796, "- ino kupci"},
        {1935, flush},
        {1936, cancel},
        {1939, "'Proces (7/8)'"},
        {1940, "Knjiga datih avansa"},
        {2176, flush},
        {2177, cancel},
        {2180, "'Proces (8/8)'"},
        {2181, "Knjiga primljenih avansa"},
        {2367, flush},
        {2371, "'Proces (9/9)'"},
        {2372, "Knjiga korekcije totala POPDV prijave"},
        {2450, "Provera neobuhva}enih konta ulaznog PDV-a"},
        {2524, "Provera neobuhva}enih konta izlaznog PDV-a"},
    };
    for (const auto& c : cases) {
        if (c.line > lines.size())
            continue;
        EXPECT_TRUE(lines[c.line - 1].contains(QString::fromUtf8(c.text))) << c.line << ": " << lines[c.line - 1].toStdString();
    }
}

struct CalculationProgramTest : LegacySourcesTest
{
    // The program up to the end of the foreign suppliers' book, the block of line 201 closed
    // there, with the parameter reader and the sub-programs.
    void SetUp() override
    {
        for (const char* name : {"PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_PPST.CMD", "PDV_SPOP.CMD"})
            sources->files.insert(QString::fromLatin1(name), sourceText(QString::fromLatin1(name)));
        const QStringList lines = programLines(sourceText(u"PDV_OBR.IO"_qs)).mid(0, 1300);
        ASSERT_EQ(lines.size(), 1300);
        sources->files.insert(s("PDV_OBR.IO"), lines.join(u'\n')
                                                   + s("\n<ENDIF>\n<FN> = _nMax := Len(aOpcije)\n"));
    }

    // A firm-year of ledger items, and documents of the passes' own cases.
    PdvCalculationInput firmYear()
    {
        const QDate day(2024, 5, 6);
        PdvCalculationInput in = input();
        pdvUseFirmYear(in, pdvSyntheticFirmYear(700));
        std::vector<ZuvRecord>& glk = in.tables[s("GLK")];
        std::vector<ZuvRecord>& orders = in.tables[s("F_NALOG")];
        // An internal calculation (a service from abroad) and a purchase whose text carries a
        // document tag with a quote in it, besides the firm-year's documents.
        glk.push_back(ledgerRow("20", "1", 1, "4360", "P7", "0", "1200.00", "INT.OBR usluga", day));
        glk.push_back(ledgerRow("20", "1", 2, "2790", "", "200.00", "0", "INT.OBR usluga", day));
        glk.push_back(ledgerRow("20", "1", 3, "4790", "", "0", "200.00", "INT.OBR usluga", day));
        glk.push_back(ledgerRow("20", "2", 1, "4350", "P8", "0", "600.00", "racun [$O'7] Petrovic", day));
        glk.push_back(ledgerRow("20", "2", 2, "2700", "", "100.00", "0", "racun [$O'7] Petrovic", day));
        glk.push_back(ledgerRow("20", "2", 3, "5120", "", "500.00", "0", "racun [$O'7] Petrovic", day));
        // An order with the same VAT amount twice on one account, for the same-amount test.
        glk.push_back(ledgerRow("20", "3", 1, "4350", "P9", "0", "240.00", "racun 3", day));
        glk.push_back(ledgerRow("20", "3", 2, "2700", "", "20.00", "0", "racun 3", day));
        glk.push_back(ledgerRow("20", "3", 3, "2700", "", "20.00", "0", "racun 3", day));
        glk.push_back(ledgerRow("20", "3", 4, "5120", "", "200.00", "0", "racun 3", day));
        // A membership fee left out of VAT, its position given on the supplier's line.
        ZuvRecord fee = ledgerRow("20", "4", 1, "4350", "P12", "0", "50.00", "clanarina NEUPDV", day);
        fee->set(s("POPDV_STAV"), ZuvValue(s("8a.7")));
        glk.push_back(fee);
        glk.push_back(ledgerRow("20", "4", 2, "5120", "", "50.00", "0", "clanarina NEUPDV", day));
        in.options.insert(s("lTestP"), true);
        for (const char* order : {"1", "2", "3", "4"})
            orders.push_back(record({{"VNAL", ZuvValue(s("20"))}, {"NALOG", ZuvValue(s(order))}, {"DATUM", ZuvValue(day)},
                                     {"STATUS", ZuvValue(s("P"))}}));
        for (auto& [name, value] : in.variables) {
            if (name == u"I_DOD")
                value = ZuvValue(QDate(2024, 1, 1));
            if (name == u"I_DDO")
                value = ZuvValue(QDate(2024, 12, 31));
        }
        // The parameter file: imports on 4330, the internal calculation on 4360 with its VAT on
        // 279 and 479; every other line empty, so its default.
        QStringList config(35);
        config[8] = s("{'4330'}");
        config[27] = s("{'4360'}");
        config[28] = s("{'279','479'}");
        in.configText = config.join(u'\n') + u'\n';
        std::vector<ZuvRecord> accounts;
        for (const char* konto : {"4350", "2040", "4330", "1500", "4300", "4360"})
            accounts.push_back(record({{"SIFRA", ZuvValue(s(konto))}, {"AMG", ZuvValue(s(""))}}));
        in.tables[s("S_KP")] = accounts;
        pdvUsePartners(in, 97);
        return in;
    }
};

TEST_F(CalculationProgramTest, TheFirstThreePassesRunAlikeWithAndWithoutTheMap)
{
    const PdvCalculationComparison r = pdvCompareCalculations([this] { return firmYear(); });
    EXPECT_EQ(r.difference, QString());
    EXPECT_EQ(r.interpreted.failure, QString()) << r.interpreted.failure.toStdString();
    EXPECT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
    EXPECT_GT(r.compiled.compiledHits, 1000);
    const QString rows = r.compiled.rows.join(u'\n');
    for (const char* book : {"TIP=C:'IO'", "TIP=C:'UR'", "TIP=C:'UV'"})
        EXPECT_TRUE(rows.contains(QString::fromLatin1(book))) << book;
    auto bookRow = [&](const char* document) {
        for (const QString& row : r.compiled.rows)
            if (row.contains(u"|BRDOK=C:'"_qs + QString::fromLatin1(document) + u' '))
                return row;
        return QString();
    };
    // The internal calculation in book IO: its input VAT, its output VAT in OSN18, the partner's
    // amount as the base.
    const QString internal = bookRow("D-1");
    for (const char* field : {"TIP=C:'IO'", "|SA_PDV=N:1200(2)", "|BEZ_PDV=N:1200(2)", "|PDV18=N:200(2)", "|OSN18=N:200(2)",
                              "|NAZIV=C:'Partner 7 ", "|ADRESA=C:'Novi Sad, Ulica 1 "})
        EXPECT_TRUE(internal.contains(QString::fromLatin1(field))) << field << "\n" << internal.toStdString();
    // The tagged purchase is booked from its own three lines (those whose text holds the tag,
    // quote and all), its kind from the "$O" of the tag.
    const QString tagged = bookRow("D-2");
    for (const char* field : {"TIP=C:'UR'", "|OZNDOK=C:'O'", "|SA_PDV=N:600(2)", "|OSN18=N:500(2)", "|PDV18=N:100(2)", "|USTAT=C:'V'",
                              "|KONTO=C:'2700,4350,5120,"})
        EXPECT_TRUE(tagged.contains(QString::fromLatin1(field))) << field << "\n" << tagged.toStdString();
    EXPECT_EQ(rows.count(u"TIP=C:'UV'"_qs), 16);
    EXPECT_TRUE(r.compiled.diagnostics.contains(u"  Dokument: D-1"_qs)) << r.compiled.diagnostics.join(u'\n').toStdString();
    EXPECT_TRUE(r.compiled.diagnostics.contains(u"> Nalog:20-3, Na kontu:2700 postoje knji`enja istog iznosa pod rbr.2 i rbr.3"_qs))
        << r.compiled.diagnostics.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(u"|BRDOK=C:'D-3 "_qs));
    // The line left out of VAT becomes a record of its own position, outside the books.
    const QString left = bookRow("D-4");
    for (const char* field : {"TIP=C:'XX'", "|SA_PDV=N:0(2)", "|BEZ_PDV=N:50(2)", "|POPDV_STAV=C:'8a.7 "})
        EXPECT_TRUE(left.contains(QString::fromLatin1(field))) << field << "\n" << left.toStdString();
}

TEST_F(CalculationProgramTest, AWrongPeriodTypeOrAForbiddenCharacterStopsTheRunAlike)
{
    const struct
    {
        const char* periodType;
        const char* documentNumber;
        const char* shown;
    } cases[] = {
        {"2", "D-9", "Morate u osnovnim podatcima odabrati poreski period !\n1 - Mesecni   ili   3 - Kvartalni"},
        {"0", "D-9", "Morate u osnovnim podatcima odabrati poreski period !"},
        {"3", "D-'9", "Nalog: 20-9, Rbr 1.  Broj dokumenta sad`i nedozvoljeni simbol: '\"\nMora se izmeniti u broju dokumenta !"},
    };
    for (const auto& c : cases) {
        const PdvCalculationComparison r = pdvCompareCalculations([&] {
            PdvCalculationInput in = firmYear();
            in.variables.emplace_back(s("G_BRPPP"), ZuvValue(QString::fromLatin1(c.periodType)));
            const QDate day(2024, 5, 7);
            ZuvRecord row = ledgerRow("20", "9", 1, "4350", "P9", "0", "120.00", "racun 9", day);
            row->set(s("BRDOK"), ZuvValue(QString::fromLatin1(c.documentNumber)));
            in.tables[s("GLK")].push_back(row);
            in.tables[s("GLK")].push_back(ledgerRow("20", "9", 2, "2700", "", "20.00", "0", "racun 9", day));
            in.tables[s("F_NALOG")].push_back(record({{"VNAL", ZuvValue(s("20"))}, {"NALOG", ZuvValue(s("9"))}, {"DATUM", ZuvValue(day)},
                                                      {"STATUS", ZuvValue(s("P"))}}));
            return in;
        });
        EXPECT_EQ(r.difference, QString()) << c.periodType;
        EXPECT_EQ(r.compiled.failure, s("ZuvCancelled: Obrada je prekinuta")) << r.compiled.failure.toStdString();
        EXPECT_TRUE(r.compiled.diagnostics.join(u'\n').contains(QString::fromUtf8(c.shown)))
            << c.periodType << "\n" << r.compiled.diagnostics.join(u'\n').toStdString();
    }
}

TEST_F(CalculationProgramTest, DeletingThePositionsClearsThemBeforeThePassesAlike)
{
    // With the option the positions on partner and VAT accounts are cleared first, so the line
    // left out of VAT has none of its own and gets no record; without it the line keeps its own.
    for (const bool clear : {false, true}) {
        const PdvCalculationComparison r = pdvCompareCalculations([&] {
            PdvCalculationInput in = firmYear();
            in.options.insert(s("lBrisiPOPDV"), clear);
            return in;
        });
        EXPECT_EQ(r.difference, QString()) << clear;
        EXPECT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
        EXPECT_EQ(r.compiled.rows.join(u'\n').contains(u"TIP=C:'XX'"_qs), !clear) << clear;
    }
}
