// The support program's trace, proposal and projection routines and the book key, as the firm's
// proposal programs call them: tables of members against the catalogue, totals and projection
// rules a firm keeps.

#include "vat/workflow/pdv_workflow_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

std::string text(const ZuvValue& v)
{
    return legacyText(v);
}

struct PdvProposalTest : ::testing::Test
{
    Firm firm;
    std::unique_ptr<PdvWorkflowRuntime> run;

    PdvProposalTest()
    {
        // The catalogue of EPP and ZE fields: kind, position, column (5: both VAT columns).
        firm.programs->files.insert(s("PDV_RKSF.CMD"), s("RETURN {{'EP', '1.2.5', 1}, {'EP', '1.2.5', 5}, {'EP', '5.1.5', 1}, "
                                                         "{'EP', '5.1.5', 2}, {'EP', '5.2.5', 1}, {'EP', '3.1', 1}, "
                                                         "{'EP', '9.9', 1}, {'ZE', '1.1', 1}}\n"));
        // Derived totals: 9.9 O20 is the sum of 3.1 O20; 8.8 P follows 7.7 P20, which follows itself.
        firm.programs->files.insert(s("PDV_ETOT.CMD"), s("RETURN {{'9.9:O20', {'3.1:O20'}}, {'8.8:P', {'7.7:P20'}}, "
                                                         "{'7.7:P20', {'7.7:P20'}}, {'6.6:O20', {'3.1:XX'}}}\n"));
        firm.programs->files.insert(s("PDV_EPRJ.CMD"), s("PARAM out\nAAdd(out, {'ZBIR', 1, 2, 3, 4, ''})\nRETURN out\n"));
        firm.programs->files.insert(s("PDV_SNKEY.CMD"), s("PARAM r\nRETURN r[1] + '|' + LTrim(Str(r[11]))\n"));
        // Projection rules: kind, source position, source column, target position, target column, factor, replace.
        firm.programs->files.insert(s("PDV_PRFM.CMD"), s("RETURN {{'EP', '1.2.5', 1, '8.1', 1, 1, .T.}, "
                                                         "{'ZE', '1.1', 1, '8.1', 1, -1, .F.}, {'EP', '4.4', 1, '8.2', 2, 1, .F.}}\n"));
        firm.programs->files.insert(s("PDV_RKFV.CMD"), s("PARAM a, cPos, nCol, l\nLOCAL i\n"
                                                         "FOR i := 1 TO Len(a)\n  IF a[i][1] == cPos\n"
                                                         "    RETURN {.T., a[i][nCol + 1]}\n  ENDIF\nNEXT\nRETURN {.F., 0}\n"));
        run = std::make_unique<PdvWorkflowRuntime>(firm.setup());
        run->initialize();
    }
    std::string eval(const std::string& expression)
    {
        try {
            return text(run->command(s("T_EVAL.CMD"), {ZuvValue(QString::fromStdString(expression))}));
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    }
};

// A trace member: position, book, row, document, kind, -, origin, SEF link, -, -, fields, amounts, data.
std::string member(const char* position, const char* kind, const char* fields, const char* amounts, int link = 0,
                   const char* document = "F-1")
{
    return std::string("{'") + position + "', 'UR', 3, '" + document + "', '" + kind + "', 0, 'K', " + std::to_string(link)
           + ", 0, 0, " + fields + ", " + amounts + ", 'd'}";
}

TEST_F(PdvProposalTest, FilterTraceKeepsFieldsWithADestination)
{
    struct Case
    {
        std::string trace;
        const char* expected;
    };
    const Case cases[] = {
        // O20 has its own row, P20 goes to column 5; X with an amount has no destination, a zero Y is dropped.
        {"{" + member("1.2.5", "  ", "{'O20', 'P20', 'O10', 'X', 'Y'}", "{100, 20, 5, 3, 0}") + "}",
         R"x({{{"1.2.5", "UR", 3, "F-1", "  ", 0, "K", 0, 0, 0, {"O20", "P20"}, {100, 20}, "d"}}, {"Polje sastava nema odrediste: 1.2.5/X"}, {}})x"},
        {"{" + member("7.7", "", "{'O20'}", "{1}") + "}", R"({{}, {"Nepoznata EPP pozicija sastava 7.7"}, {}})"},
        // A negative 5.1.5 member of the kind DA with its 1.2.5 twin is excluded.
        {"{" + member("5.1.5", "DA ", "{'O20'}", "{-50}") + ", " + member("1.2.5", "DA ", "{'O20'}", "{-50}") + "}",
         R"({{{"1.2.5", "UR", 3, "F-1", "DA ", 0, "K", 0, 0, 0, {"O20"}, {-50}, "d"}}, {}, {{"5.1.5", "UR", 3, "F-1", "DA ", 0, "K", 0, 0, 0, {"O20"}, {-50}, "d"}}})"},
        // Without the twin, or of another kind, it is an issue.
        {"{" + member("5.1.5", "DA", "{'O20'}", "{-50}") + "}",
         R"({{}, {"Negativno povecanje odbitka 5.1.5: F-1 / UR. Proverite pravilo prenosa."}, {}})"},
        {"{" + member("5.1.5", "NE", "{'O20'}", "{-50}") + ", " + member("1.2.5", "NE", "{'O20'}", "{-50}") + "}",
         R"({{{"1.2.5", "UR", 3, "F-1", "NE", 0, "K", 0, 0, 0, {"O20"}, {-50}, "d"}}, {"Negativno povecanje odbitka 5.1.5: F-1 / UR. Proverite pravilo prenosa."}, {}})"},
        // A twin with another amount does not count; a positive 5.1.5 member is clean.
        {"{" + member("5.1.5", "DA", "{'O20'}", "{-50}") + ", " + member("1.2.5", "DA", "{'O20'}", "{-40}") + "}",
         R"({{{"1.2.5", "UR", 3, "F-1", "DA", 0, "K", 0, 0, 0, {"O20"}, {-40}, "d"}}, {"Negativno povecanje odbitka 5.1.5: F-1 / UR. Proverite pravilo prenosa."}, {}})"},
        {"{" + member("5.1.5", "DA", "{'O20', 'P20'}", "{50, 10}") + "}",
         R"({{{"5.1.5", "UR", 3, "F-1", "DA", 0, "K", 0, 0, 0, {"O20", "P20"}, {50, 10}, "d"}}, {}, {}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval("PDV_FilterTrace(" + c.trace + ")"), c.expected) << c.trace;
}

TEST_F(PdvProposalTest, ComposeEppSumsSignsAndChanges)
{
    // 5.1.5 is a deduction and keeps its sign; 5.2.5 is a reduction and 3.1 no deduction: both absolute;
    // 9.9 O20 is a derived total and stays as it is.
    const std::string trace = "{" + member("5.1.5", "", "{'O20', 'P20'}", "{-30, -6}") + ", "
                              + member("5.1.5", "", "{'O20'}", "{-10}", 0, "F-2") + ", "
                              + member("5.2.5", "", "{'O20'}", "{-7}") + ", " + member("3.1", "", "{'O20', 'P20'}", "{-4, -1}")
                              + ", " + member("9.9", "", "{'O20'}", "{5}") + ", " + member("1.2.5", "", "{'P20'}", "{-2}") + "}";
    EXPECT_EQ(eval("PDV_ComposeEPP({{'5.1.5', 0, 0, 0, 0, 'x'}, {'1.2.5', -4, 'a', 0, 0, ''}}, " + trace + ")"),
              R"x({.T., {{"5.1.5", -40, -6, 0, 0, "x"}, {"1.2.5", -4, -2, 0, 0, ""}, {"5.2.5", 7, 0, 0, 0, ""}, {"3.1", 4, 0, 0, 0, ""}, )x"
              R"x({"9.9", 0, 0, 0, 0, ""}, {"ZBIR", 1, 2, 3, 4, ""}}, {{"5.1.5", -40, -6, 0, 0, .T., .T., .F., .F.}, )x"
              R"x({"5.2.5", -7, 0, 0, 0, .T., .F., .F., .F.}, {"3.1", -4, -1, 0, 0, .T., .T., .F., .F.}, )x"
              R"x({"9.9", 5, 0, 0, 0, .T., .F., .F., .F.}, {"1.2.5", 0, -2, 0, 0, .F., .T., .F., .F.}}, )x"
              R"x({{"5.1.5", 1, 0, -40}, {"5.1.5", 2, 0, -6}, {"5.2.5", 1, 0, 7}, {"3.1", 1, 0, 4}, {"1.2.5", 2, "a", -2}}, {}})x");
    // Issues: a short member, unequal fields, a repeated member, an unknown field; nothing projected.
    const std::string bad = "{{'1.2.5'}, {'1.2.5', 'UR', 3, 'F', '', 0, 'K', 0, 0, 0, {'O20'}, {}, ''}, "
                            + member("1.2.5", "", "{'O20'}", "{1}") + ", " + member("1.2.5", "", "{'O20'}", "{1}") + ", "
                            + member("1.2.5", "", "{'Q'}", "{1}", 0, "F-9") + "}";
    EXPECT_EQ(eval("PDV_ComposeEPP({}, " + bad + ")[5]"),
              R"x({"Nepotpun clan predloga EPP", "Nepotpuna polja clana 1.2.5", "Ponovljen clan 1.2.5 / F-1 / UR", "Nepoznat iznos clana 1.2.5"})x");
    EXPECT_EQ(eval("PDV_ComposeEPP({}, " + bad + ")[1]"), ".F.");
}

TEST_F(PdvProposalTest, ComposeEppWithoutProjectionAndStopped)
{
    firm.programs->files.insert(s("PDV_EPRJ.CMD"), s("PARAM out\nRETURN .F.\n"));
    run = std::make_unique<PdvWorkflowRuntime>(firm.setup());
    run->initialize();
    EXPECT_EQ(eval("PDV_ComposeEPP({}, {})"), R"x({.F., {}, {}, {}, {"Zbirna polja EPP nisu formirana"}})x");
    // The pulse answers .F. once the user asked to stop.
    run->rt().registerFunction(s("PDV_PULSE"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(false); });
    EXPECT_EQ(eval("PDV_ComposeEPP({}, {" + member("1.2.5", "", "{'O20'}", "{1}") + "})"),
              R"x({.F., {}, {}, {}, {"Obrada prekinuta"}})x");
}

TEST_F(PdvProposalTest, FieldActiveFollowsTotals)
{
    const std::string trace = "{" + member("3.1", "", "{'O20', 'P10'}", "{0, 2}") + "}";
    struct Case
    {
        std::string call;
        const char* expected;
    };
    const Case cases[] = {
        {"PDV_FieldActive(" + trace + ", '3.1', 4)", ".T."},
        {"PDV_FieldActive(" + trace + ", '3.1', 5)", ".T."},
        {"PDV_FieldActive(" + trace + ", '3.1', 1)", ".F."},
        {"PDV_FieldActive(" + trace + ", '9.9', 1)", ".F."},
        {"PDV_FieldActive({" + member("3.1", "", "{'O20'}", "{7}") + "}, '9.9', 1)", ".T."},
        {"PDV_FieldActive({" + member("3.1", "", "{'O20'}", "{'x'}") + "}, '3.1', 1)", ".T."},
        // A total following itself is active once it goes deeper than 16.
        {"PDV_FieldActive(" + trace + ", '8.8', 5)", ".T."},
        {"PDV_FieldActive(" + trace + ", '7.7', 2, 17)", ".T."},
        {"PDV_FieldActive(" + trace + ", '6.6', 1)", ".T."},
        {"PDV_FieldActive('x', '3.1', 1)", ".T."},
        {"PDV_FieldActive({{'3.1'}}, '3.1', 1)", ".T."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.call), c.expected) << c.call;
}

TEST_F(PdvProposalTest, FieldsEqual)
{
    const std::string trace = "{" + member("3.1", "", "{'O20'}", "{5}") + "}";
    struct Case
    {
        const char* stored;
        const char* current;
        const char* expected;
    };
    const Case cases[] = {
        {"{{'1', 1, 10.004, .T.}}", "{{'1', 1, 10, .T.}}", ".T."},
        {"{{'1', 1, 10.01, .T.}}", "{{'1', 1, 10, .T.}}", ".F."},
        {"{{'1', 1, 0, .F., 'NULL'}}", "{{'1', 1, 0, .F., 'NULL'}}", ".T."},
        {"{{'1', 1, 0, .T.}}", "{{'1', 1, 0, .F., 'NULL'}}", ".T."},
        {"{{'1', 1, 0.004, .T.}}", "{{'1', 1, NIL, .F., 'NULL'}}", ".T."},
        {"{{'1', 1, 3, .T.}}", "{{'1', 1, NIL, .F., 'NULL'}}", ".F."},
        // A zero against NULL of a field that receives an amount differs.
        {"{{'3.1', 1, 0, .T.}}", "{{'3.1', 1, NIL, .F., 'NULL'}}", ".F."},
        {"{{'1', 1, 0, .T.}}", "{{'1', 2, 0, .T.}}", ".F."},
        {"{{'1', 1, 0, .T.}}", "{}", ".F."},
        {"{{'1', 1, 0, .F.}}", "{{'1', 1, 0, .F.}}", ".F."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("PDV_FieldsEqual(") + c.stored + ", " + c.current + ", " + trace + ")"), c.expected)
            << c.stored << " / " << c.current;
}

TEST_F(PdvProposalTest, OriginAndProposedViews)
{
    // Raw SEF rows: kind, -, -, document, -, book, row, -, -, -, SEF link, -, -, amounts.
    const std::string raw = "{{'DA', 0, 0, 'F-1', 0, 'UR', 3, 0, 0, 0, 7, 0, 0, {1, 0, 0, 0, 0}}, "
                            "{'DA', 0, 0, 'F-2', 0, 'UR', 3, 0, 0, 0, 8, 0, 0, {1, 0, 0, 0, 0}}}";
    const std::string t = "{" + member("1.2.5", "DA ", "{'O20'}", "{100}", 7) + ", " + member("1.2.6", "DA", "{'O20'}", "{0}", 7)
                          + ", " + member("1.2.7", "DA", "{'O20'}", "{1}", 0) + "}";
    const std::string z = "{" + member("1.1", "DA", "{'O20'}", "{3}", 7) + ", " + member("1.1", "DA", "{'O20'}", "{3}", 9) + "}";
    const std::string origin = "PDV_OriginView('ctx', 'sig', " + raw + ", " + t + ", " + z + ", 'st')";
    EXPECT_EQ(eval(origin), R"x({"PDV_ORIGINS_1", "ctx", "sig", {{"DA|7", "EPP", "1.2.5", {"O20"}, {100}, "K", "d", 7}, )x"
                            R"x({"DA|7", "ZE", "1.1", {"O20"}, {3}, "K", "d", 7}}, "st"})x");
    EXPECT_EQ(eval("PDV_ProposedView(" + origin + ", " + raw + ", 'ctx')"),
              R"x({{7, "EPP:1.2.5 (predlog) | ZE:1.1 (predlog)", "DA|7"}, {8, "", "DA|8"}})x");
    EXPECT_EQ(eval("PDV_ProposedView(" + origin + ", " + raw + ", 'drugi')"), "{}");
    EXPECT_EQ(eval("PDV_ProposedView({'PDV_ORIGINS_1', 'ctx'}, " + raw + ", 'ctx')"), "{}");
}

TEST_F(PdvProposalTest, ProjectProposalAddsMembersRulesAndNotes)
{
    // Members: kind, book, position, document, -, five amounts, five marks, SEF link, raw row.
    const std::string rawRow = "{'DA', 'UR', '', 'F-1', 0, 'UR', 3, 0, 0, 0, 7, 0, 0, {1, 0, 0, 0, 0}}";
    const std::string members = "{{'UR', 'UR', '8.1', 'F-1', 0, {10, 2, 0, 0, 0}, {.T., .T., .F., .F., .F.}, 'L7', " + rawRow
                                + "}, {'IR', 'IR', '', 'F-5', 0, {1, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, 'L8', {}}, "
                                  "{'IR', 'IR', '', 'F-5', 0, {1, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, 'L8', {}}, "
                                  "{'XX', 'IR', '8.3', 'F-6', 0, {1, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, 'L9', {}}}";
    const std::string ep = "{{'1.2.5', 40, 8, 0, 0}}";
    const std::string ze = "{{'1.1', 6, 1, 0, 0}}";
    const std::string ztrace = "{" + member("1.1", "DA", "{'O20'}", "{3}", 7) + "}";
    // Raw rows: one covered by the ZE trace (the member's own), one of IR with a position, one without any amount, one uncovered.
    const std::string raw = "{" + rawRow + ", {'DA', 'IR', '8.1', 'F-3', 0, 'IR', 1, 0, 0, 0, 5, 0, 0, {1, 0, 0, 0, 0}}, "
                                           "{'DA', 'UR', '', 'F-4', 0, 'UR', 2, 0, 0, 0, 6, 0, 0, {0, 0, 0, 0, 0}}, "
                                           "{'DA', 'UR', '', 'F-9', 0, 'UR', 4, 0, 0, 0, 9, 0, 0, {0, 'x', 0, 0, 0}}}";
    const std::string result =
        eval("PDV_ProjectProposal(" + members + ", " + ep + ", " + ze + ", {}, " + ztrace + ", " + raw + ")");
    // 8.1: the member's 10 replaced by the EP rule (40), then the ZE rule adds -6; 8.2: no 4.4 in EPP.
    EXPECT_EQ(result,
              R"x({{{"8.1", 34, 2, 0, 0, 0, .T., .T., .F., .F., .F., "Predlog EPP / predlog Zbirne"}, )x"
              R"x({"8.2", 0, 0, 0, 0, 0, .F., .F., .F., .F., .F., ""}}, )x"
              R"x({"F-1 / L7 / UR:UR / pozicija 8.1: ista stavka ima izvornu vezu i clanstvo u predlogu Zbirne. Proveriti u SEF analitici; ako je vec iskazana, ispraviti predlog/pravilo Zbirne. Ne knjiziti dokument ponovo.", )x"
              R"x("F-5 / L8: nije utvrdjena pozicija preliminarne prema pravilima ZUV-a. Proveriti pravilo raspodele.", )x"
              R"x("Nepoznat iznos predloga EP:4.4", )x"
              R"x("F-9 / UR / 4: nema izvorne SEF veze ni clana predloga EPP/Zbirne. Proveriti dokument i pravilo raspodele."}})x");
    run->rt().registerFunction(s("PDV_PULSE"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(false); });
    EXPECT_EQ(eval("PDV_ProjectProposal(" + members + ", {}, {}, {}, {}, {})"), "NIL");
}

TEST_F(PdvProposalTest, BookKeyOfTheCurrentRecord)
{
    firm.programs->files.insert(s("T_KEY.CMD"), s("SELECT PDV_FLOW\nDBGOTOP()\nDBSKIP()\nRETURN PDV_BookKey()\n"));
    run = std::make_unique<PdvWorkflowRuntime>(firm.setup());
    run->initialize();
    // The test books have TIP, RBR, BRDOK, SEF_VEZE and OSN18: every other field reads as NIL.
    EXPECT_EQ(text(run->command(s("T_KEY.CMD"))),
              R"x({"UR", NIL, NIL, "F-2", NIL, NIL, NIL, NIL, {200, NIL, NIL, NIL, NIL}, {NIL, NIL}, NIL, NIL, {}})x");
}

} // namespace
