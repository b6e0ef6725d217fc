// PDV_RKDD.CMD, the section-10 deductions of the chosen preliminary return against the final EPP
// proposal, the sent EPP record and the books' raw POPDV sums, on both paths
// with the shipped field-amount program and the firm's other programs given by the test.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// EP fields feeding 10.1 to 10.3; 10.1 has two fields, 3.1's first row sets its sign.
const char* kForms = "RETURN {{'EP', '3.1', 2, '10.1', 5, 1, .F.}, {'EP', '3.2', 2, '10.1', 5, 1, .F.}, "
                     "{'EP', '3.1', 4, '10.1', 5, 1, .F.}, {'EP', '4.1', 2, '10.2', 5, 1, .F.}, {'EP', '5.1', 2, '10.3', 5, -1, .F.}, "
                     "{'ZE', '3.1', 2, '10.1', 5, 1, .F.}}\n";
// Every text it is given is added to the caller's __TCSEEN when the caller holds one; "x" is no
// amount.
const char* kPwnu = "PARAM c\n"
                    "IF TYPE('__TCSEEN') == 'A'\n"
                    "   AADD(__TCSEEN, c)\n"
                    "ENDIF\n"
                    "RETURN IIF(c == 'x', {.F., 0}, {.T., VAL(c)})\n";
// The map row's third element says whether the position is confirmed empty.
const char* kEmpty = "PARAM m, r, s\nRETURN r[3] == 'EMPTY'\n";
// The members argument holds {position, confirmed, raw sum, unconfirmed, unassigned} a position.
const char* kRaw = "PARAM m, cPos, n\n"
                   "k := AScan(m, {|x| x[1] == cPos})\n"
                   "RETURN IIf(k > 0, {m[k][2], m[k][3], 0, 0, m[k][4], m[k][5]}, {.F., 0, 0, 0, 0, 0})\n";

// Returns a prvalue, so the runner with its own runtime is built in place at the caller. A test
// makes one and uses it for several calls; the cases differ only in the arguments they pass.
BothPaths checks()
{
    // The runner keeps the key as a bare pointer, so it has to outlive the runner, as a string
    // literal does. A program not named in this list is not replaced.
    return BothPaths("PDV_RKDD.CMD",
                     {{"PDV_PRFM.CMD", kForms}, {"PDV_PWNU.CMD", kPwnu}, {"PDV_DZRO.CMD", kEmpty}, {"PDV_PRSM.CMD", kRaw}});
}

// The texts the amount reader was given in one call.
std::string readerSaw(BothPaths& run, const std::string& arguments)
{
    // The caller's list must be an array for the amount reader to add to it; in calls without this
    // variable the reader's TYPE test skips the recording. The answer is the variable as text,
    // "__TCSEEN = {...}", in the order of the reads. compare() also checks here that both paths
    // agree.
    return run.compare(arguments, {QStringLiteral("__TCSEEN := {}")}).native.variables.toStdString();
}

struct Deduction
{
    // A row is the position and then O20, P20, O10, P10, so column 2 of 3.1 is the 100. 3.2 also
    // feeds 10.1 but needs no row: a position missing from a proposal counts as a known zero.
    std::string proposal = "{{'3.1', 0, 100, 0, 0}, {'4.1', 0, 50, 0, 0}}";
    // An item is {position, column, amount, known}. Unlike in the proposal, a missing item here
    // means an unknown amount, so the zeros of 3.1 column 4 and 3.2 column 2 must be written out
    // for 10.1 to be confirmed.
    std::string sentFields = "{{'3.1', 2, 100, .T.}, {'3.1', 4, 0, .T.}, {'3.2', 2, 0, .T.}, {'4.1', 2, 50, .T.}}";
    // Empty means that text() builds the records around sentFields. Any other text replaces the
    // whole list of records, and sentFields then counts only if the test puts it in itself.
    std::string sent;
    // One value is text and one a number on purpose, as the return may hold either.
    std::string p1 = "{{'P10_1', '100'}, {'P10_2', 50}}";
    std::string raw = "{{'10.1', .T., 100, 0, 0}, {'10.2', .T., 50, 0, 0}}";
    std::string map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', ''}}";
    // Text rather than a number, so that a test can also pass a quoted literal, which the program
    // receives as a string.
    std::string tolerance = "1";

    // Joins the parts in the order of the program's parameters; the last one is always an empty
    // list.
    std::string text() const
    {
        // The ZE record stands beside the EP one in the default, and the form table has a ZE row
        // for 10.1 as well. The cases that expect no row thus also show that another kind of
        // record neither counts as a second EPP nor changes the sum of 10.1.
        const std::string records = sent.empty() ? "{{.T., 'EP', 'EP-7', " + sentFields + "}, {.T., 'ZE', 'ZE-1', {}}}" : sent;
        return proposal + ", " + records + ", " + p1 + ", " + raw + ", " + map + ", " + tolerance + ", {}";
    }
};

// Proposal, sent record and raw sum of 10.1 all `amount`, the return's value of 10.1 `p1`.
Deduction sentAgainst(const std::string& amount, const std::string& p1)
{
    // With proposal, sent record and books alike, the only difference left for 10.1 is the one
    // between the sent record and the return. `p1` is put in as it stands, so its own quotes
    // decide whether the return holds text ("'1000'") or a number ("1000").
    Deduction d;
    d.proposal = "{{'3.1', 0, " + amount + ", 0, 0}, {'4.1', 0, 50, 0, 0}}";
    d.sentFields = "{{'3.1', 2, " + amount + ", .T.}, {'3.1', 4, 0, .T.}, {'3.2', 2, 0, .T.}, {'4.1', 2, 50, .T.}}";
    d.p1 = "{{'P10_1', " + p1 + "}, {'P10_2', 50}}";
    d.raw = "{{'10.1', .T., " + amount + ", 0, 0}, {'10.2', .T., 50, 0, 0}}";
    return d;
}

// Verdict, title, position, sent record and explanation of each row, enough to tell the verdicts
// apart while the expected texts stay readable.
std::string rows(const ZuvValue& out)
{
    return pickElements(out, {1, 3, 7, 12, 14});
}

// The one row compared with all its sixteen elements, so it also fixes those that rows() leaves
// out. Its position is "10", the section as a whole, and elements 8 to 11 are NIL, not 0.
const char* kNoSingleEpp = R"({{"NEPOTPUNA ZBIRNA PROVERA", "KONTROLA", "Odbitak - nema jedne potvrdjene EPP", "", "", 0, "10", NIL, NIL, )"
                           R"(NIL, NIL, "", "", "Nije utvrdjena jedna evidentirana EPP za ovu firmu i period. Provera odbitka prema )"
                           R"(poslatoj evidenciji nije zavrsena.", 0, "KONTROLA"}})";

TEST(WorkflowRkddTest, WithoutOneConfirmedEppOnlyTheIncompleteRow)
{
    BothPaths run = checks();
    // The four ways to miss a single confirmed EPP: no record at all, one that is not confirmed, a
    // confirmed record of another kind, and two confirmed ones, where the program does not choose
    // between them.
    for (const char* sent : {"{}", "{{.F., 'EP', 'EP-7', {}}}", "{{.T., 'ZE', 'ZE-1', {}}}",
                             "{{.T., 'EP', 'EP-7', {}}, {.T., 'EP', 'EP-8', {}}}"}) {
        SCOPED_TRACE(sent);
        Deduction d;
        d.sent = sent;
        const CheckOutcome out = run.call("PDV_RKDD.CMD", d.text());
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.result, kNoSingleEpp);
    }
    // Nothing but the form table was asked for.
    Deduction none;
    none.sent = "{}";
    // An empty list shows that the program answered before it read any amount of the return.
    EXPECT_EQ(readerSaw(run, none.text()), "__TCSEEN = {}");
}

TEST(WorkflowRkddTest, PositionRows)
{
    struct Case
    {
        Deduction d;
        const char* rows;
        const char* why;
    };
    // Each case starts from a fresh set of agreeing defaults, so no change carries over into the
    // next one.
    auto with = [](auto change) {
        Deduction d;
        change(d);
        return d;
    };
    const Case cases[] = {
        {Deduction{}, "{}", "everything agrees"},
        {with([](Deduction& d) { d.map = "{{'P10_1', '10', ''}, {'P10_2', '11.1', ''}}"; }), "{}", "positions outside 10.x"},
        {with([](Deduction& d) { d.proposal = "{{'3.1', 0, 110, 0, 0}, {'4.1', 0, 50, 0, 0}}"; }),
         R"({{"PROVERITI POSLATU EVIDENCIJU", "Odbitak 10.1", "10.1", "EP:EP-7", "Konacan predlog odbitka 10.1=110.00; poslata EPP=100.00. )"
         R"(EPP 3.1: predlog 110.00 / poslato 100.00 / uticaj na odbitak 10.00. Posle provere navedenih izvora napraviti izmenu EPP prema )"
         R"(predlogu, pa novu preliminarnu; ova razlika sama nije nalog za GLK."}})",
         "the sent record differs from the proposal"},
        {with([](Deduction& d) { d.proposal = "{{'3.1', 0, 101, 0, 0}, {'4.1', 0, 50, 0, 0}}"; }), "{}",
         "a difference equal to the tolerance"},
        // A field sent with its single amount P counts it as P20 and 0 as P10.
        {with([](Deduction& d) {
             d.proposal = "{{'3.1', 0, 110, 0, 0}, {'4.1', 0, 50, 0, 0}}";
             // The single item in column 5 answers both form rows of 3.1: 100 for column 2 and 0
             // for column 4. With the 0 of 3.2 that makes 100 against the proposed 110, hence the
             // same row as with separate columns.
             d.sentFields = "{{'3.1', 5, 100, .T.}, {'3.2', 2, 0, .T.}, {'4.1', 2, 50, .T.}}";
         }),
         R"({{"PROVERITI POSLATU EVIDENCIJU", "Odbitak 10.1", "10.1", "EP:EP-7", "Konacan predlog odbitka 10.1=110.00; poslata EPP=100.00. )"
         R"(EPP 3.1: predlog 110.00 / poslato 100.00 / uticaj na odbitak 10.00. Posle provere navedenih izvora napraviti izmenu EPP prema )"
         R"(predlogu, pa novu preliminarnu; ova razlika sama nije nalog za GLK."}})",
         "a sent field with column P only"},
        {with([](Deduction& d) { d.p1 = "{{'P10_1', '99'}, {'P10_2', 50}}"; }),
         R"({{"PROVERITI ANALITIKU PRIJAVE", "Odbitak 10.1", "10.1", "EP:EP-7", "Odbitak 10.1: iz poslate EPP=100.00; preliminarna=99.00. )"
         R"(Proveriti ID i polje evidencije."}})",
         "the sent record differs from the return"},
        // Rounded to whole units the sent amount must equal the return's.
        {sentAgainst("1000.40", "'1000'"),
         "{}", "1000.40 against 1000"},
        {sentAgainst("1000.50", "'1000'"),
         R"({{"PROVERITI ANALITIKU PRIJAVE", "Odbitak 10.1", "10.1", "EP:EP-7", "Odbitak 10.1: iz poslate EPP=1000.50; preliminarna=1000.00. )"
         R"(Proveriti ID i polje evidencije."}})",
         "1000.50 against 1000"},
        {sentAgainst("999.50", "1000"),
         "{}", "999.50 against 1000"},
        // A numeric Appendix 1 value keeps its decimals and is compared as it is: equal amounts
        // agree, one cent apart they do not.
        {sentAgainst("1000.50", "1000.50"), "{}", "a numeric 1000.50 in the return"},
        {sentAgainst("1000.49", "1000.50"),
         R"({{"PROVERITI ANALITIKU PRIJAVE", "Odbitak 10.1", "10.1", "EP:EP-7", "Odbitak 10.1: iz poslate EPP=1000.49; preliminarna=1000.50. )"
         R"(Proveriti ID i polje evidencije."}})",
         "1000.49 against a numeric 1000.50"},
        {with([](Deduction& d) { d.raw = "{{'10.1', .T., 250, 0, 0}, {'10.2', .T., 50, 0, 0}}"; }),
         R"({{"PROVERITI ODBITAK U KNJIGAMA", "Odbitak 10.1", "10.1", "EP:EP-7", "Razlika odbitka knjige - konacan predlog za 10.1 iznosi )"
         R"(150.00. Nije potvrdeno da je ovo samo raspodela izmedju polja. Poslata EPP odgovara preliminarnoj, ali treba proveriti stvarno )"
         R"(koriscen odbitak, predznak i trag REKAPITULACIJE pre dalje predaje. Bez automatskog doknjizavanja."}})",
         "a single difference is never paired"},
        {with([](Deduction& d) { d.raw = "{{'10.1', .T., 250, 0, 0}, {'10.2', .T., -100, 0, 0}}"; }),
         R"({{"USAGLASENO PREKO EPP", "Odbitak 10.1", "10.1", "EP:EP-7", "Odbitak 10.1: neposredno iz POPDV=250.00; konacan predlog i )"
         R"(poslata EPP=100.00. Raspodela konacnog predloga EPP odgovara preliminarnoj; izvorni POPDV je prikazan odvojeno. Nema naloga za )"
         R"(doknjizavanje zbog ove razlike."}, {"USAGLASENO PREKO EPP", "Odbitak 10.2", "10.2", "EP:EP-7", "Odbitak 10.2: neposredno iz )"
         R"(POPDV=-100.00; konacan predlog i poslata EPP=50.00. Raspodela konacnog predloga EPP odgovara preliminarnoj; izvorni POPDV je )"
         R"(prikazan odvojeno. Nema naloga za doknjizavanje zbog ove razlike."}})",
         "+150 and -150 explain each other"},
        {with([](Deduction& d) { d.raw = "{{'10.1', .F., 0, 0, 0}, {'10.2', .F., 0, 0, 0}}"; }),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Odbitak - nepotpuna provera", "10", "", "Nisu potvrdjena sva polja odbitka: 10.1, 10.2. )"
         R"(Nedostajuci iznos nije nula; proveriti mapu polja i izvor."}})",
         "raw sums not confirmed"},
        {with([](Deduction& d) {
             // Each position fails for its own reason: the reader refuses 'x' for 10.1, the return
             // has no P10_2 for 10.2, and no form row feeds 10.4. They are still gathered in one
             // row, not reported one by one.
             d.p1 = "{{'P10_1', 'x'}}";
             d.map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', ''}, {'P10_3', '10.4', ''}}";
         }),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Odbitak - nepotpuna provera", "10", "", "Nisu potvrdjena sva polja odbitka: 10.1, 10.2, 10.4. )"
         R"(Nedostajuci iznos nije nula; proveriti mapu polja i izvor."}})",
         "no amount in the return, no pair, no EP field"},
        {with([](Deduction& d) {
             d.p1 = "{{'P10_1', '100'}, {'P10_2', 0}}";
             d.proposal = "{{'3.1', 0, 100, 0, 0}}";
             d.sentFields = "{{'3.1', 2, 100, .T.}, {'3.1', 4, 0, .T.}, {'3.2', 2, 0, .T.}, {'4.1', 2, 0, .T.}}";
             // The raw sum of 10.2 is left at its default 50 while the return, the proposal and
             // the sent record give 0. No row is expected all the same, so a position confirmed
             // empty raises no difference with the books.
             d.map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', 'EMPTY'}}";
         }),
         "{}", "a position confirmed empty"},
        {with([](Deduction& d) {
             d.p1 = "{{'P10_1', '100'}, {'P10_2', 0}}";
             d.proposal = "{{'3.1', 0, 100, 0, 0}, {'4.1', 0, 0, 0, 0}}";
             // Without an item for 4.1 the sent amount of 10.2 is unknown, not zero, although the
             // return and the proposal both say 0. The empty third element in the map gives no
             // confirmation that would excuse it.
             d.sentFields = "{{'3.1', 2, 100, .T.}, {'3.1', 4, 0, .T.}, {'3.2', 2, 0, .T.}}";
             d.map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', ''}}";
         }),
         R"({{"NEPOTPUNA ZBIRNA PROVERA", "Odbitak - nepotpuna provera", "10", "", "Nisu potvrdjena sva polja odbitka: 10.2. )"
         R"(Nedostajuci iznos nije nula; proveriti mapu polja i izvor."}})",
         "a field the sent record lacks, not confirmed empty"},
    };
    BothPaths run = checks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CheckOutcome out = run.call("PDV_RKDD.CMD", c.d.text());
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(rows(out.value), c.rows);
        // The program must leave its arguments as it got them. Both sides pass through legacyText,
        // so the way a literal was written makes no difference.
        EXPECT_EQ(out.arguments, legacyText(run.value("{" + c.d.text() + "}")));
    }
}

TEST(WorkflowRkddTest, TheReturnsAmountReachesItsReaderWithDecimals)
{
    BothPaths run = checks();
    Deduction d;
    // Numbers reach the reader with two decimals (50 as "50.00"), text only trimmed (' 7 ' as
    // "7"). The long amount shows that neither digits nor decimals are lost to a fixed width.
    // P10_4 is read even though no form row feeds 10.4.
    d.p1 = "{{'P10_1', 1000.50}, {'P10_2', 50}, {'P10_3', ' 7 '}, {'P10_4', 123456789012345.67}}";
    d.map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', ''}, {'P10_3', '10.3', ''}, {'P10_4', '10.4', ''}}";
    EXPECT_EQ(readerSaw(run, d.text()), R"(__TCSEEN = {"1000.50", "50.00", "7", "123456789012345.67"})");
}

TEST(WorkflowRkddTest, PairingOfDifferences)
{
    BothPaths run = checks();
    Deduction d;
    // +150 at 10.1, -150 at 10.2 and at 10.3: 10.1 has two candidates, 10.2 then pairs with it, 10.3
    // is left alone.
    d.proposal = "{{'3.1', 0, 100, 0, 0}, {'4.1', 0, 50, 0, 0}, {'5.1', 0, -30, 0, 0}}";
    // The form row of 5.1 has the factor -1, so the -30 sent there counts as 30 at 10.3 and agrees
    // with the return's 30.
    d.sentFields = "{{'3.1', 2, 100, .T.}, {'3.1', 4, 0, .T.}, {'3.2', 2, 0, .T.}, {'4.1', 2, 50, .T.}, {'5.1', 2, -30, .T.}}";
    d.p1 = "{{'P10_1', 100}, {'P10_2', 50}, {'P10_3', 30}}";
    // Books less proposal: 250 - 100 = 150, -100 - 50 = -150 and -120 - 30 = -150.
    d.raw = "{{'10.1', .T., 250, 0, 0}, {'10.2', .T., -100, 0, 0}, {'10.3', .T., -120, 0, 0}}";
    d.map = "{{'P10_1', '10.1', ''}, {'P10_2', '10.2', ''}, {'P10_3', '10.3', ''}}";
    const CheckOutcome out = run.call("PDV_RKDD.CMD", d.text());
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(pickElements(out.value, {1, 7}),
              R"({{"USAGLASENO PREKO EPP", "10.1"}, {"USAGLASENO PREKO EPP", "10.2"}, {"PROVERITI ODBITAK U KNJIGAMA", "10.3"}})");
    // The position left without a pair reports its own difference, not the remainder of all three.
    EXPECT_NE(legacyText(out.value).find("za 10.3 iznosi -150.00."), std::string::npos);
}

TEST(WorkflowRkddTest, FailuresCarryTheProgramsLine)
{
    BothPaths run = checks();
    Deduction text;
    // The inner quotes make the tolerance a string, which the program first notices when it
    // compares with it.
    text.tolerance = "'1'";
    const CheckOutcome tolerance = run.call("PDV_RKDD.CMD", text.text());
    // The first comparison with the tolerance is the verdict's first condition.
    EXPECT_EQ(tolerance.error, "PDV_RKDD.CMD:80: Očekivan broj, dobijeno 1\nSintaksa: RunCmd(cFajl, [xParametar1, ...])");
    Deduction id;
    // The unpaired difference of 150 makes the program write a row for 10.1, and such a row names
    // the sent record. The numeric id 7 below therefore matters; with everything in agreement no
    // row would need it.
    id.raw = "{{'10.1', .T., 250, 0, 0}, {'10.2', .T., 50, 0, 0}}";
    id.sent = "{{.T., 'EP', 7, " + id.sentFields + "}}";
    const CheckOutcome record = run.call("PDV_RKDD.CMD", id.text());
    // Only the program's name and line are fixed here, not the wording of the message.
    EXPECT_EQ(record.error.rfind("PDV_RKDD.CMD:120: ", 0), 0u) << record.error;
}

TEST(WorkflowRkddTest, ACallersVariablesAreItsOwnButWhereItAssignsThem)
{
    BothPaths run = checks();
    Deduction d;
    // 10.1 is left unconfirmed so that the program has a position to note; otherwise a write to
    // the caller's variable could not be told apart.
    d.raw = "{{'10.1', .F., 0, 0, 0}, {'10.2', .T., 50, 0, 0}}";
    EXPECT_EQ(run.callerSees("PDV_RKDD.CMD", d.text(), "__DDTOLERANCE"), R"({"caller", "caller"})");
    // The first value is __TCOWN, untouched in both calls. __DDTOLERANCE keeps the caller's value
    // too, while __DDUNKNOWN comes back holding the unconfirmed position, so that assignment does
    // reach the caller.
    EXPECT_EQ(run.callerSees("PDV_RKDD.CMD", d.text(), "__DDUNKNOWN"), R"({"caller", "10.1"})");
}

} // namespace
