// PDV_RKGR.CMD, the EPP and summary-record groups checked along the whole path (ledger, final
// proposal, sent record, analytics of the chosen return), on both paths.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// Rows that lead a kind and trace position to a group field, handed to the run as the text of
// PDV_PRFM.CMD. The 9.z row has an empty field, and 7.x has no row at all; the grouping test uses
// both to show that neither makes a group.
const char* kMap = "RETURN {{'EP', '1.1.4', 1, '6a.1', 1, 1, .F.}, {'ZE', '3.a.1', 1, '1.2', 1, 1, .F.}, "
                   "{'ZE', '3.a.1', 2, '1.2', 2, 1, .F.}, {'ZE', '4.b', 1, '2.8', 1, 1, .F.}, {'ZE', '9.z', 1, '', 1, 1, .F.}}\n";

// A trace row of 13 elements: position, order, row, document, entry type, ..., record, ..., codes,
// amounts, label.
std::string trace(const std::string& position, int rec, const std::string& codes, const std::string& amounts,
                  const std::string& type = "UR")
{
    // One number fills the order, row, document and record, so rec 1 gives N1, 1, F-1 and 1, and
    // the expected member {1, "UR", "N1", 1, "F-1"} can be read straight from the call. A rec of 0
    // builds a row without a journal record, which the grouping must pass over.
    const std::string n = std::to_string(rec);
    return "{'" + position + "', 'N" + n + "', " + n + ", 'F-" + n + "', '" + type + "', '', '', " + n + ", '', NIL, " + codes +
           ", " + amounts + ", ''}";
}

// Element numbers count from 1 and the result keeps the order asked for. Thus {10, 11, 12, 13, 14,
// 7, 8, 9} puts the verdict and its message first and the proposal, sent and analytics totals
// last.
std::string pick(const ZuvValue& rows, const std::vector<int>& picked)
{
    return pickElements(rows, picked);
}

// The leading .T. marks the version as recorded; with .F. it would not count. All four columns are
// listed, even the zero ones, because a checked column that is absent makes the group incomplete
// and is not taken as 0.
const std::string kSentEp = "{.T., 'EP', 'EP-9', {{'1.1.3', 1, 100, .T.}, {'1.1.3', 2, 20, .T.}, {'1.1.3', 3, 0, .T.}, "
                            "{'1.1.3', 4, 0, .T.}}}";
// The ID has blanks around it and the description mixes upper and lower case, yet both must match:
// EP-9 after trimming, and the category drugi racuni as a part of the lowered text. Every case
// that uses this row and expects a confirmed group relies on that.
const std::string kAnalytics = "{{'EP', ' EP-9 ', '6a.1', 'F-1', '1', {100, 20, 0, 0, 0}, {.T., .T., .T., .T., .T.}, "
                               "'Ulazni DRUGI RACUNI domaci'}}";

// Joins the seven arguments in the program's order: the EP and ZE traces, the EP and ZE proposals,
// the sent versions, the analytics and the tolerance. The first six are all plain strings, so two
// of them swapped would still compile and only show up as a wrong verdict.
std::string args(const std::string& t, const std::string& z, const std::string& ep, const std::string& ze,
                 const std::string& sent, const std::string& analytics, const char* tolerance = "0")
{
    return t + ", " + z + ", " + ep + ", " + ze + ", " + sent + ", " + analytics + ", " + tolerance;
}

// Proposals, sent versions and analytics stay empty throughout, so what is checked here comes from
// the trace rows and the map alone.
TEST(WorkflowRkgrTest, GroupingOfTheTraceRows)
{
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    struct Case
    {
        std::string traceEp;
        std::string traceZe;
        const char* groups;
    };
    // The amounts 1 to 4 follow these codes, and the expected totals show that O20, P20, O10 and
    // P10 fill columns 1 to 4. Distinct amounts make a swapped column visible.
    const std::string all = "{'O20', 'P20', 'O10', 'P10'}";
    // In the last case thirteen rows leave seven groups, in the order of their rows. The EP rows
    // 1.1.4, 1.1.5, 2.1.3 and 1.7.2 make none, even though the map has a row for 1.1.4. Of the ZE
    // rows only 3.a.1 does. The reduction row 2.6.4 keeps just its VAT columns, so {1, 2, 3, 4}
    // becomes {0, 2, 0, 4}.
    const Case cases[] = {
        {"{}", "{}", "{}"},
        // Too short, or without a journal record: no group and no element beyond the row read.
        {"{{'1.1.3', 'N', 1, 'F', 'UR', '', '', 1, '', NIL, {'O20'}, {5}}, " + trace("1.1.3", 0, "{'O20'}", "{5}") + "}", "{}", "{}"},
        {"{" + trace("1.1.2", 1, all, "{1, 2, 3, 4}") + ", " + trace("1.1.3", 2, all, "{1, 2, 3, 4}") + ", " +
             trace("1.4.3", 3, all, "{1, 2, 3, 4}") + ", " + trace("1.6.4", 4, all, "{1, 2, 3, 4}") + ", " +
             trace("1.5.2", 5, all, "{1, 2, 3, 4}") + ", " + trace("2.6.4", 6, all, "{1, 2, 3, 4}") + ", " +
             trace("1.1.4", 7, all, "{1, 2, 3, 4}") + ", " + trace("1.1.5", 8, all, "{1, 2, 3, 4}") + ", " +
             trace("2.1.3", 9, all, "{1, 2, 3, 4}") + ", " + trace("1.7.2", 10, all, "{1, 2, 3, 4}") + "}",
         "{" + trace("3.a.1", 11, all, "{1, 2, 3, 4}") + ", " + trace("7.x", 12, all, "{1, 2, 3, 4}") + ", " +
             trace("9.z", 13, all, "{1, 2, 3, 4}") + "}",
         R"({{"EP", "6a.1", "fiskalni", {"1.1.2"}, {1, 2, 3, 4}}, {"EP", "6a.1", "drugi racuni", {"1.1.3"}, {1, 2, 3, 4}}, )"
         R"({"EP", "6a.4", "drugi dokumenti", {"1.4.3"}, {1, 2, 3, 4}}, {"EP", "6a.7", "druga dokumentacija", {"1.6.4"}, {1, 2, 3, 4}}, )"
         R"({"EP", "6a.6", "fiskalni", {"1.5.2"}, {1, 2, 3, 4}}, {"EP", "6b.8", "smanjenje prethodnog poreza", {"2.6.4"}, {0, 2, 0, 4}}, )"
         R"({"ZE", "1.2", "zbirna", {"3.a.1"}, {1, 2, 3, 4}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traceEp);
        const CheckOutcome out = run.call("PDV_RKGR.CMD", args(c.traceEp, c.traceZe, "{}", "{}", "{}", "{}"));
        EXPECT_EQ(out.error, "");
        // Only kind, field, category, positions and totals are compared; the verdicts are the
        // subject of a later test.
        EXPECT_EQ(pick(out.value, {1, 2, 3, 4, 5}), c.groups);
    }

    // One member a record: two rows of one item add up, the same item in two groups is in each; a row
    // whose codes and amounts differ in length adds its position and member but no amounts. Without a
    // final proposal every group ends incomplete.
    const CheckOutcome members = run.call(
        "PDV_RKGR.CMD",
        args("{" + trace("1.1.3", 1, "{'O20'}", "{100}") + ", " + trace("1.2.3", 1, "{'O20', 'X', 'P20'}", "{50, 7, 10}") + ", " +
                 trace("1.1.3", 1, "{'O20'}", "{-30}") + ", " + trace("1.1.3", 2, "{'O20', 'P20', 'O10'}", "{1, 2}") + ", " +
                 trace("2.4.4", 3, "{'O20', 'P20', 'O10', 'P10'}", "{500, 20, 500, 10}") + "}",
             "{}", "{}", "{}", "{}", "{}"));
    // Record 1 at 1.1.3 gives 100 - 30 = 70, while its 1.2.3 row goes to 6a.2, where the unknown
    // code X and its 7 are dropped and P20 still lands in column 2. Record 2 has three codes for
    // two amounts, so it stays a member with zeros. For 2.4.4 the mask admits columns 2 and 4,
    // which turns {500, 20, 500, 10} into {0, 20, 0, 10}.
    EXPECT_EQ(pick(members.value, {2, 4, 5, 6, 13, 15}),
              R"({{"6a.1", {"1.1.3"}, {70, 0, 0, 0}, {{1, "UR", "N1", 1, "F-1", {70, 0, 0, 0}}, {2, "UR", "N2", 2, "F-2", {0, 0, 0, 0}}}, )"
              R"(.F., {.T., .T., .T., .T.}}, {"6a.2", {"1.2.3"}, {50, 10, 0, 0}, {{1, "UR", "N1", 1, "F-1", {50, 10, 0, 0}}}, .F., )"
              R"({.T., .T., .T., .T.}}, {"6b.5", {"2.4.4"}, {0, 20, 0, 10}, {{3, "UR", "N3", 3, "F-3", {0, 20, 0, 10}}}, .F., )"
              R"({.F., .T., .F., .T.}}})");
    // A text amount marks the group incomplete.
    const CheckOutcome text = run.call("PDV_RKGR.CMD", args("{" + trace("1.1.3", 1, "{'O20'}", "{'100'}") + "}", "{}", "{}", "{}",
                                                            "{}", "{}"));
    // The text '100' is not converted to a number: the total stays 0.
    EXPECT_EQ(pick(text.value, {5, 13}), "{{{0, 0, 0, 0}, .F.}}");
}

// Follows one group through its checks in turn: proposal present, ledger against proposal, one
// recorded version, proposal against sent record, then the analytics. Each verdict is compared
// with its message, ID and totals, so the tests also fix which finding wins when several apply.
TEST(WorkflowRkgrTest, VerdictOfEachGroup)
{
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    // This row makes the EP group at 6a.1 in the category drugi racuni. The analytics rows must
    // carry the same field and category to be found for it.
    const std::string item = "{" + trace("1.1.3", 1, "{'O20', 'P20'}", "{100, 20}") + "}";
    // The position followed by the four column amounts, equal to the trace row's 100 and 20.
    const std::string proposal = "{{'1.1.3', 100, 20, 0, 0}}";
    struct Case
    {
        std::string arguments;
        // The picked elements as text, in the order given to pick in the loop below. Spacing,
        // quotes and the full message count, so rewording a message in the program means changing
        // it here too.
        const char* verdict;
        const char* why;
    };
    // A proposal of 21 against a ledger of 20 stops at the rule check with tolerance 0; with
    // tolerance 1 it passes, and the missing sent record decides. Two recorded EP versions leave
    // the ID empty and the sent and analytics totals at 0, while the ZE version beside them is not
    // the cause. An analytics amount with a .F. flag adds nothing to its total or its count, hence
    // {1, 0, 1, 1}. In the 6b.8 case -120 agrees with 120, and the 999, 5 and 7 outside the VAT
    // columns have no effect.
    const Case cases[] = {
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}", kAnalytics),
         R"({{"ZBIRNO POTVRDJENO", "Clanovi knjiga, konacan predlog, poslata evidencija i analitika izabranog ID-a odgovaraju.", "EP-9", .T., )"
         R"({.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}})",
         "the whole path agrees"},
        {args(item, "{}", "{}", "{}", "{" + kSentEp + "}", kAnalytics),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Nedostaje konacan predlog za proveru celog puta; ne koristiti zbir traga kao dokaz slanja.", )"
         R"("EP-9", .F., {.T., .T., {1, 1, 1, 1}}, {0, 0, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}})",
         "no final proposal of the kind"},
        {args(item, "{}", "{{'1.1.3', 100, 'x', 0, 0}}", "{}", "{" + kSentEp + "}", kAnalytics),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Nedostaje konacan predlog za proveru celog puta; ne koristiti zbir traga kao dokaz slanja.", )"
         R"("EP-9", .F., {.T., .T., {1, 1, 1, 1}}, {100, 0, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}})",
         "a proposal amount that is no number"},
        {args(item, "{}", "{{'1.1.3', 100, 21, 0, 0}}", "{}", "{}", "{}"),
         R"({{"ISPRAVITI PRAVILO", "Zbir doprinosa knjiga ne daje konacan predlog. Proveriti pravilo, predznak i trag obracuna; ne doknjizavati razliku.", )"
         R"("", .T., {.F., .F., {0, 0, 0, 0}}, {100, 21, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}})",
         "a trace difference comes before the missing sent record"},
        {args(item, "{}", "{{'1.1.3', 100, 21, 0, 0}}", "{}", "{}", "{}", "1"),
         R"({{"PROVERITI POSLATU EVIDENCIJU", "Nije utvrdjena jedna evidentirana verzija za ovu firmu i period. Predlog nije dokaz slanja.", )"
         R"("", .T., {.F., .F., {0, 0, 0, 0}}, {100, 21, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}})",
         "a difference equal to the tolerance is none"},
        {args(item, "{}", proposal, "{}", "{" + kSentEp + ", {.T., 'EP', 'EP-10', {}}, {.T., 'ZE', 'ZE-1', {}}}", kAnalytics),
         R"({{"PROVERITI POSLATU EVIDENCIJU", "Nije utvrdjena jedna evidentirana verzija za ovu firmu i period. Predlog nije dokaz slanja.", )"
         R"("", .T., {.F., .F., {0, 0, 0, 0}}, {100, 20, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}})",
         "two recorded EPP versions: none established, the analytics not searched"},
        {args(item, "{}", proposal, "{}", "{{.F., 'EP', 'EP-8', {}}, " + kSentEp + "}", kAnalytics),
         R"({{"ZBIRNO POTVRDJENO", "Clanovi knjiga, konacan predlog, poslata evidencija i analitika izabranog ID-a odgovaraju.", "EP-9", .T., )"
         R"({.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}})",
         "a version not recorded does not count"},
        {args(item, "{}", proposal, "{}", "{{.T., 'EP', 'EP-9', {{'1.1.3', 1, 100, .T.}, {'1.1.3', 3, 0, .T.}, {'1.1.3', 4, 0, .T.}}}}",
              kAnalytics),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Nisu svi iznosi izvorno iskazani; nedostajuci podatak nije nula.", "EP-9", .F., )"
         R"({.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {100, 0, 0, 0}, {100, 20, 0, 0}}})",
         "the sent record lacks a checked column"},
        {args(item, "{}", proposal, "{}", "{{.T., 'EP', 'EP-9', {{'1.1.3', 1, 90, .T.}, {'1.1.3', 2, 20, .T.}, {'1.1.3', 3, 0, .T.}, {'1.1.3', 4, 0, .T.}}}}",
              kAnalytics),
         R"({{"PROVERITI POSLATU EVIDENCIJU", "Konacan predlog se razlikuje od sacuvane poslate evidencije. Proveriti verziju pre novog slanja.", )"
         R"("EP-9", .T., {.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {90, 20, 0, 0}, {100, 20, 0, 0}}})",
         "sent difference"},
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}", "{}"),
         R"({{"NIJE U IZABRANOJ PRELIMINARNOJ", "Poslata evidencija ID EP-9 nije prikazana na ovoj poziciji analitike izabrane prijave. )"
         R"(Proveriti snimak prijave; ne slati istu evidenciju ponovo.", "EP-9", .T., {.T., .F., {0, 0, 0, 0}}, {100, 20, 0, 0}, )"
         R"({100, 20, 0, 0}, {0, 0, 0, 0}}})",
         "sent, but no analytics"},
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}",
              "{{'EP', 'EP-9', '6a.1', 'F-1', '1', {100, 19, 0, 0, 0}, {.T., .T., .T., .T., .T.}, 'drugi racuni'}}"),
         R"({{"PROVERITI ANALITIKU PRIJAVE", "Poslata evidencija i iskazani zbir analitike nisu jednaki. Proveriti ID, poziciju i snimak prijave.", )"
         R"("EP-9", .T., {.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {100, 20, 0, 0}, {100, 19, 0, 0}}})",
         "analytics difference"},
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}",
              "{{'EP', 'EP-9', '6a.1', 'F-1', '1', {100, 20, 0, 0, 0}, {.T., .F., .T., .T., .T.}, 'drugi racuni'}}"),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Nisu svi iznosi izvorno iskazani; nedostajuci podatak nije nula.", "EP-9", .F., )"
         R"({.T., .T., {1, 0, 1, 1}}, {100, 20, 0, 0}, {100, 20, 0, 0}, {100, 0, 0, 0}}})",
         "an analytics amount not known"},
        // The category by substring of the lowered, transliterated description.
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}",
              "{{'EP', 'EP-9', '6a.1', 'F-1', '1', {100, 20, 0, 0, 0}, {.T., .T., .T., .T., .T.}, 'Остали ДРУГИ РАЧУНИ'}}"),
         R"({{"ZBIRNO POTVRDJENO", "Clanovi knjiga, konacan predlog, poslata evidencija i analitika izabranog ID-a odgovaraju.", "EP-9", .T., )"
         R"({.T., .T., {1, 1, 1, 1}}, {100, 20, 0, 0}, {100, 20, 0, 0}, {100, 20, 0, 0}}})",
         "Cyrillic description"},
        {args(item, "{}", proposal, "{}", "{" + kSentEp + "}",
              "{{'EP', 'EP-9', '6a.1', 'F-1', '1', {100, 20, 0, 0, 0}, {.T., .T., .T., .T., .T.}, 'drugi računi'}}"),
         R"({{"NIJE U IZABRANOJ PRELIMINARNOJ", "Poslata evidencija ID EP-9 nije prikazana na ovoj poziciji analitike izabrane prijave. )"
         R"(Proveriti snimak prijave; ne slati istu evidenciju ponovo.", "EP-9", .T., {.T., .F., {0, 0, 0, 0}}, {100, 20, 0, 0}, )"
         R"({100, 20, 0, 0}, {0, 0, 0, 0}}})",
         "Latin letters with diacritics do not match"},
        // A reduction group compares the ledger's absolute value, only in its VAT columns.
        {args("{" + trace("2.6.4", 1, "{'O20', 'P20'}", "{999, -120}") + "}", "{}", "{{'2.6.4', 5, 120, 7, 0}}", "{}",
              "{{.T., 'EP', 'EP-9', {{'2.6.4', 2, 120, .T.}, {'2.6.4', 4, 0, .T.}}}}",
              "{{'EP', 'EP-9', '6b.8', 'F-1', '1', {0, 120, 0, 0, 0}, {.F., .T., .F., .T., .T.}, 'smanjenje prethodnog poreza'}}"),
         R"({{"ZBIRNO POTVRDJENO", "Clanovi knjiga, konacan predlog, poslata evidencija i analitika izabranog ID-a odgovaraju.", "EP-9", .T., )"
         R"({.T., .T., {0, 1, 0, 1}}, {0, 120, 0, 0}, {0, 120, 0, 0}, {0, 120, 0, 0}}})",
         "reduction group 6b.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CheckOutcome out = run.call("PDV_RKGR.CMD", c.arguments);
        // Checked before the value, so a run that failed shows its error text and not just a
        // verdict that differs.
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(pick(out.value, {10, 11, 12, 13, 14, 7, 8, 9}), c.verdict);
        // The arguments as they stand after the call must equal the same literal evaluated afresh.
        // This catches a program that changes its caller's arrays while it builds the groups.
        EXPECT_EQ(out.arguments, legacyText(run.value("{" + c.arguments + "}")));
    }
}

TEST(WorkflowRkgrTest, AStopEndsTheRunAtItsNextPulse)
{
    // One row with one code is what gives the pulse count below. A second code or row would add
    // pulses to the grouping pass, and the chosen stop points would then fall on other steps.
    const std::string item = "{" + trace("1.1.3", 1, "{'O20'}", "{100}") + "}";
    const std::string arguments = args(item, "{}", "{{'1.1.3', 100, 0, 0, 0}}", "{}", "{}", "{}");
    // One group: four pulses in the grouping pass (side, row, code, side), then the checking pass.
    // The pulse answers false and the run's stop ends the program before its next statement.
    for (const int at : {1, 4, 5, 9}) {
        SCOPED_TRACE(at);
        // Each stop point gets its own run, so nothing left by a stopped run can reach the next
        // one.
        BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
        EXPECT_EQ(run.callStoppedAt(arguments, at).error, "Obrada je prekinuta");
    }
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    // The same arguments without a stop run through to a verdict, which shows that the errors
    // above come from the stop and not from the data. Ledger and proposal agree at 100, so the
    // empty list of sent versions decides.
    EXPECT_EQ(pick(run.call("PDV_RKGR.CMD", arguments).value, {10}), R"({{"PROVERITI POSLATU EVIDENCIJU"}})");
}

// The proposal row has the group's position but only one amount, two elements where a full row has
// five. The program must fail on it and not take the absent amounts as zero.
TEST(WorkflowRkgrTest, AProposalRowTooShortFailsWithTheProgramsLine)
{
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    const CheckOutcome out =
        run.call("PDV_RKGR.CMD", args("{" + trace("1.1.3", 1, "{'O20'}", "{100}") + "}", "{}", "{{'1.1.3', 100}}", "{}", "{}", "{}"));
    // The comparison is by prefix: rfind with start 0 returns 0 only when the error begins with
    // this text, and whatever follows is left open. The line number belongs to PDV_RKGR.CMD and
    // moves with edits above it.
    EXPECT_EQ(out.error.rfind("PDV_RKGR.CMD:171: Indeks niza van opsega", 0), 0u) << out.error;
}

TEST(WorkflowRkgrTest, AFailingElseIfConditionNamesItsOwnLineOnBothPaths)
{
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    // A position that is a number passes the two equality tests and fails in LEFT, on the third
    // ELSEIF of the side's choice.
    const std::string numeric = "{{5, 'N1', 1, 'F-1', 'UR', '', '', 1, '', NIL, {'O20'}, {100}, ''}}";
    const CheckOutcome out = run.call("PDV_RKGR.CMD", args(numeric, "{}", "{}", "{}", "{}", "{}"));
    EXPECT_EQ(out.error.rfind("PDV_RKGR.CMD:36: ", 0), 0u) << out.error;
}

TEST(WorkflowRkgrTest, ACallersVariablesAreItsOwnButWhereItAssignsThem)
{
    BothPaths run("PDV_RKGR.CMD", {{"PDV_PRFM.CMD", kMap}});
    // One trace row without a proposal is enough to take the program through both passes to a
    // verdict, so its working names have received their last values when they are looked at.
    const std::string arguments = args("{" + trace("1.1.3", 1, "{'O20'}", "{100}") + "}", "{}", "{}", "{}", "{}", "{}");
    // A parameter is the program's own; a working name the caller holds is the caller's, left with
    // the program's last value (the side loop ran past its end).
    EXPECT_EQ(pick(run.call("PDV_RKGR.CMD", arguments).value, {10}), R"({{"NEPOTPUNA ZBIRNA PROVERA"}})");
    // The tolerance is a parameter, so the caller's variable of the same name keeps its value
    // although the program receives 0.
    EXPECT_EQ(run.callerSees("PDV_RKGR.CMD", arguments, "__GRTOL"), R"({"caller", "caller"})");
    // The loop covers two sides, EP and ZE, so its counter stands at 3 when it ends, and that is
    // what the caller finds. Both paths must leave this value behind, even though a loop variable
    // looks private to the program.
    EXPECT_EQ(run.callerSees("PDV_RKGR.CMD", arguments, "__GRSIDE"), R"({"caller", 3})");
}

} // namespace
