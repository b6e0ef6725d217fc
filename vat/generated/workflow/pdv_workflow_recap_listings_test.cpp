// The recapitulation's listings and checks as the firm's program texts from vat/legacy/workflow run
// in a recapitulation run: each program over a table of the cases its callers meet. Every call runs
// native and interpreted first (pdvCompareWorkflow: results, arguments, calls, steps and errors
// equal), then once more in a run of its own whose answer the case reads.
//
// PDV_PRDE and PDV_RKPF are small stand-ins here, so that the program's own answers are checked.

#include "testing/zuv_test_support.h"
#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// The firm whose program texts the tests run. The texts of the legacy directory are loaded first
// and the small helpers inserted after them, so a helper takes the place of a directory text with
// the same name.
struct ListingFirm : Firm
{
    ListingFirm()
    {
        const QDir dir(test::sourceDir() + s("/vat/legacy/workflow"));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            programs->files.insert(name, QString::fromUtf8(f.readAll()));
        }
        // Compares two document numbers without their trailing blanks, so 'U-7 ' equals 'U-7'; a
        // value that is no text equals nothing.
        programs->files.insert(s("PDV_PRDE.CMD"), s("PARAMETERS a, b\n"
                                                    "IF VALTYPE(a) != 'C' .OR. VALTYPE(b) != 'C'\n"
                                                    "  RETURN .F.\n"
                                                    "ENDIF\n"
                                                    "RETURN RTRIM(a) == RTRIM(b)\n"));
        // O20 reaches one position, P20 none, any other field two.
        programs->files.insert(s("PDV_RKPF.CMD"), s("PARAMETERS cKind, cPos, cField\n"
                                                    "IF cField == 'O20'\n"
                                                    "  RETURN {'Prilog 1 ' + cPos + ':O20'}\n"
                                                    "ENDIF\n"
                                                    "IF cField == 'P20'\n"
                                                    "  RETURN {}\n"
                                                    "ENDIF\n"
                                                    "RETURN {'Prilog 1 A:' + cField, 'Prilog 1 B:' + cField + ' (oduzima se)'}\n"));
        // The listing with a progress block that stops at the given record.
        programs->files.insert(s("T_PT.CMD"), s("PARAMETERS aSig, aE, aZ, aC, nStop\n"
                                                "RETURN RUNCMD('PDV_RKPT.CMD', aSig, aE, aZ, aC, {|n, m| n < nStop})\n"));
        programs->files.insert(s("T_X.CMD"), s("PARAMETERS cProgram, cArgs\nRETURN RUNCMD(cProgram, &cArgs)\n"));
    }
};

// One firm with one initialized recapitulation run. The tests build a new one for each table case,
// so program texts inserted or state left by one case do not reach the next.
struct ListingRun
{
    ListingRun()
        : run(firm.setup())
    {
        run.initialize();
    }
    // Evaluates a literal or expression of the firm's language in this run, which lets the tests
    // write nested arrays as the programs themselves would.
    ZuvValue value(const char* expression) { return run.rt().expression(s(expression)); }
    // The program on both paths (its answers, steps and errors equal), then its answer here.
    ZuvValue command(const QString& program, const ZuvList& arguments)
    {
        PdvWorkflowCase c;
        c.name = program;
        c.program = program;
        // Each path gets its own copy of the arguments, as deep as the arrays go.
        c.arguments = [arguments] {
            // Arrays are encoded and decoded again to get separate nested arrays; otherwise a
            // program that writes into an argument on the first path would hand the changed array
            // to the second. Other values are passed on as they are.
            ZuvList copies;
            for (const ZuvValue& a : arguments)
                copies.push_back(a.isArray() ? ZuvValue(PdvSavedArrays::decode(PdvSavedArrays::encode(a))) : a);
            return copies;
        };
        // The compared paths know only the texts given to the case, so each program that the
        // tested one calls has to be named here. A helper the firm does not have is left out
        // rather than passed as an empty text; PDV_PRMP.CMD, for one, is inserted by the summary
        // tests themselves.
        for (const char* helper : {"PDV_PRDE.CMD", "PDV_RKPF.CMD", "T_PT.CMD", "PDV_PRMP.CMD"})
            if (firm.programs->files.contains(s(helper)))
                c.helpers.insert(s(helper), firm.programs->files.value(s(helper)));
        // A difference is reported without stopping, so the answer below is still read and a
        // failing case shows both the disagreement and the wrong answer.
        const PdvWorkflowComparison r = pdvCompareWorkflow(c);
        EXPECT_EQ(r.difference.toStdString(), "") << program.toStdString() << " " << r.native.result.toStdString();
        EXPECT_GT(r.native.compiledCalls, 0) << program.toStdString() << " ran interpreted";
        // This run gets the caller's own arguments and not copies, so a test can look afterwards
        // at whether the program changed them. An error of the program leaves here as a ZuvError,
        // which the failure tests catch.
        return run.command(program, arguments);
    }

    // Declared before the run because members are initialized in this order and the run is built
    // from firm.setup(); the reverse order would use a firm not yet constructed.
    ListingFirm firm;
    PdvWorkflowRuntime run;
};

// The table signature of four records: a UR item with its EPP trace, a deleted record, a control
// row of a document, and an IR item an automatic SEF record belongs to.
const char* const kSignature =
    "{'S', 1, 13, 4, 'TIP', 'BRDOK', 'NALOG', 'RBR_U_NAL', 'POPDV_STAV', 'SEF_BOX', 'SEF_ID', 'USTAT', 'UOSN_O', 'UPOR_O', "
    "'UOSN_P', 'UPOR_P', 'PIB', "
    ".F., 'UR', 'U-7 ', '20', 3, '8a.2', 'UR', 'S7', 'V', 1234.5, 246.9, 0, 0, '101 ', "
    ".T., 'UR', 'U-8', '20', 4, '8a.2', '', '', 'V', 1, 1, 1, 1, '101', "
    ".F., 'IR', 'F-1', '10', 1, '3.2', '', '', 'C', 0, 0, 0, 0, '102', "
    ".F., 'IR', 'X', '10', 2, '3.2', 'IR', 'S9', 'X', 5, 5, 5, 5, '103'}";
// Elements 1 to 5 are position, order, row, document and book, element 8 is the record number, and
// the last two are the component keys with their amounts. The first row has a zero O10, which
// gives no line; the third repeats 1.1:O20 of record 1. The SEF row has record number 0 and shares
// only the document number X with record 4, where it is listed.
const char* const kEpp =
    "{{'1.1', '20', 3, 'U-7', 'UR', '', '', 1, '', '', {'O20', 'P20', 'O10'}, {1234.5, 246.9, 0}}, "
    "{'1.2', '', 0, 'X', 'SEF', '', '', 0, 'PE', 'v', {'O20'}, {5}}, "
    "{'1.1', '20', 3, 'U-7', 'UR', '', '', 1, '', '', {'O20'}, {1}}}";
// Element 1 is the finding, element 7 a position, element 14 a group and element 15 the record
// number it belongs to. Three findings point to record 1 and one to record 3; the third differs
// from the second by a trailing blank in the finding's name and by its group.
const char* const kControl =
    "{{'SEF POVEZANO', '', '', '', '', 0, '8a.2 / 1', NIL, NIL, NIL, NIL, '', '', '', 1, ''}, "
    "{'ZBIRNO POTVRDJENO', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'G1', 1, ''}, "
    "{'ZBIRNO POTVRDJENO ', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'G2', 1, ''}, "
    "{'CLAN GRUPE ZA PROVERU', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'G3', 3, ''}}";

TEST(PdvTraceListingTest, SignatureModeListsEveryLiveRecordWithItsPaths)
{
    ListingRun r;
    // The third argument holds the summary traces in the same layout as the EPP traces. Its one
    // row points to record 4 with O10, a field for which the small PDV_RKPF.CMD answers two
    // positions, so both must appear on one line, separated by a comma.
    const ZuvValue out = r.command(s("PDV_RKPT.CMD"), {r.value(kSignature), r.value(kEpp), r.value("{{'3.2', '', 0, 'X', 'IR', '', '', 4, '', '', {'O10'}, {2}}}"),
                                                           r.value(kControl)});
    // Each row is item, order and row, position, four amounts and the paths, one path a line.
    // Amounts are written with a dot for thousands and a decimal comma, so 1234.5 becomes
    // "1.234,50"; the blanks after 'U-7 ' and '101 ' are dropped. P20 reaches no position and is
    // still listed, with a text saying so.
    EXPECT_EQ(legacyText(out),
              "{{\"UR / red 1 / U-7 / PIB 101\", \"20 / 3\", \"8a.2\", \"1.234,50\", \"246,90\", \"0,00\", \"0,00\", "
              "\"ZUV / EPP 1.1:O20 -> Prilog 1 1.1:O20\nZUV / EPP 1.1:P20 -> POZICIJA PRELIMINARNE NIJE UTVRDJENA\n"
              "SEF analitika -> 8a.2 / 1\nZBIRNO POTVRDJENO / G1\"}, "
              "{\"IR / red 3 / F-1 / PIB 102\", \"10 / 1\", \"3.2\", \"0,00\", \"0,00\", \"0,00\", \"0,00\", "
              "\"CLAN GRUPE ZA PROVERU / G3\"}, "
              "{\"IR / red 4 / X / PIB 103\", \"10 / 2\", \"3.2\", \"0,00\", \"0,00\", \"0,00\", \"0,00\", "
              "\"SEF Auto / EPP 1.2:O20 -> Prilog 1 1.2:O20\nZUV / ZE 3.2:O10 -> Prilog 1 A:O10, Prilog 1 B:O10 (oduzima se)\"}}")
        << "deleted record 2 is left out; the repeated 1.1:O20 path is listed once; the control row with a trailing blank counts not";
}

// Checks the text that stands in place of the paths when none of the three trace and control
// arrays has anything for a record.
TEST(PdvTraceListingTest, RemarksOfRecordsWithoutAPath)
{
    struct Case
    {
        const char* ustat;
        const char* amounts;
        const char* remark;
    };
    // In these cases only state V with a number other than zero gets the text about a link not
    // found. State C has its own text, while X with amount 1 and V with the text '1' are treated
    // like a record whose amounts are all zero.
    const Case cases[] = {
        {"V", "1, 0, 0, 0", "NIJE UTVRDJENA VEZA DO PRELIMINARNE."},
        {"C", "1, 0, 0, 0", "Kontrolni red dokumenta; nije novi iznos."},
        {"V", "0, 0, 0, 0", "Bez osnovice i PDV-a u prikazanim poljima; nema novog iznosa za rasporedjivanje."},
        {"X", "1, 0, 0, 0", "Bez osnovice i PDV-a u prikazanim poljima; nema novog iznosa za rasporedjivanje."},
        {"V", "'1', 0, 0, 0", "Bez osnovice i PDV-a u prikazanim poljima; nema novog iznosa za rasporedjivanje."},
    };
    for (const Case& c : cases) {
        ListingRun r;
        // The header gives 9 fields and 1 record, and the record is its deleted flag followed by
        // the 9 values. The fields stand in another order than in kSignature and some are left
        // out, so the program has to find them by name. Both numbers must match the lists when a
        // field is added.
        const QString sig = QStringLiteral("{'S', 1, 9, 1, 'TIP', 'BRDOK', 'USTAT', 'UOSN_O', 'UPOR_O', 'UOSN_P', 'UPOR_P', 'NALOG', 'PIB', "
                                           ".F., 'UR', 'U-1', '%1', %2, 'N1', 'P1'}")
                                .arg(s(c.ustat), s(c.amounts));
        const ZuvValue out = r.command(s("PDV_RKPT.CMD"), {r.run.rt().expression(sig), r.value("{}"), r.value("{}"), r.value("{}")});
        // Stops the test here if there is not exactly one row, since the lines below index into
        // it.
        ASSERT_EQ(out.array()->items.size(), 1u) << c.ustat << c.amounts;
        const ZuvList& row = out.array()->items[0].array()->items;
        EXPECT_EQ(row[7], ZuvValue(s(c.remark))) << c.ustat << " " << c.amounts;
        // A field the signature does not have reads as empty: the order is still shown, followed
        // by the separator with nothing after it, and the position is an empty text.
        EXPECT_EQ(row[1], ZuvValue(s("N1 / "))) << "RBR_U_NAL is missing from the signature";
        EXPECT_EQ(row[2], ZuvValue(QString()));
    }
}

// The sixth argument switches the program from the signature to finished ledger rows, and the
// amounts then come out as 1234.50 without grouping.
TEST(PdvTraceListingTest, LedgerModeFormatsTheRowLedger)
{
    ListingRun r;
    // The first five arguments are NIL, so what is listed can come only from the ledger row. Its
    // amounts include a text and a negative number, and its links one identifier that is filled
    // and two that are blank.
    const ZuvValue out = r.command(
        s("PDV_RKPT.CMD"), {ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(),
                            r.value("{{12, 'UR', 'U-7', '101', '20', 3, '8a.2', NIL, NIL, NIL, {1234.5, 'x', 0, -2}, 'STANJE', "
                                    "{{'ZUV', '', '8a.2', 'PREDLOG x'}, {'SEF', 'ID1', '3.2', 'OK'}, {'PE', '  ', '1.1', 'NIJE'}}, 'razlog'}}")});
    // A text among the amounts shows as "?". The last column puts the state first, then the
    // reason, then one line for each link; the identifier follows the kind after a colon only when
    // it is not blank, so 'ID1' gives "SEF:ID1" and '  ' gives plain "PE".
    EXPECT_EQ(legacyText(out), "{{\"UR / red 12 / U-7 / PIB 101\", \"20 / red 3\", \"8a.2\", \"1234.50\", \"?\", \"0.00\", \"-2.00\", "
                               "\"STANJE\nrazlog\nZUV -> 8a.2 / PREDLOG x\nSEF:ID1 -> 3.2 / OK\nPE -> 1.1 / NIJE\"}}");
    // Any array selects the ledger mode, the empty one too; a signature beside it is not read.
    EXPECT_EQ(legacyText(r.command(s("PDV_RKPT.CMD"), {ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(), r.value("{}")})), "{}");
}

// The caller's block is asked along the way whether to go on. T_PT.CMD builds that block inside
// the firm's language, because the test passes only the number at which it should answer false.
TEST(PdvTraceListingTest, AProgressBlockStopsTheListing)
{
    ListingRun r;
    // With 2 the block answers false as soon as n reaches 2. The answer is then NIL and not the
    // rows collected so far, so a caller cannot take a stopped listing for a complete one.
    EXPECT_EQ(legacyText(r.command(s("T_PT.CMD"), {r.value(kSignature), r.value("{}"), r.value("{}"), r.value("{}"), ZuvValue(2)})),
              "NIL");
    // Four records never bring n up to 9, so the listing runs to its end: four records less the
    // deleted one give three rows.
    EXPECT_EQ(r.command(s("T_PT.CMD"), {r.value(kSignature), r.value("{}"), r.value("{}"), r.value("{}"), ZuvValue(9)})
                  .array()
                  ->items.size(),
              3u);
}

// An error raised inside a program must carry the program name and line, as that is what leads
// back to the legacy text.
TEST(PdvTraceListingTest, FailuresNameTheProgramAndLine)
{
    ListingRun r;
    try {
        // NIL in place of the EPP array. The comparison inside command() takes an equal error on
        // both paths as agreement, so the exception caught below comes from the last, separate
        // run.
        r.command(s("PDV_RKPT.CMD"), {r.value(kSignature), ZuvValue(), r.value("{}"), r.value("{}")});
        FAIL() << "a missing EPP side was accepted";
    } catch (const ZuvError& e) {
        // The line number belongs to the legacy text, so an edit of PDV_RKPT.CMD above that line
        // moves it and this expectation has to follow.
        EXPECT_TRUE(e.message().contains(s("PDV_RKPT.CMD:74: "))) << e.message().toStdString();
    }
}

// A book item of the advance checks: book, source key, kind letters, document, bases and amounts,
// return position, PIB, posting kind text, SEF position, reduces or closes an advance, order.
std::string item(const char* book, const char* key, const char* letters, const char* doc, const char* amounts,
                 const char* position, const char* kindText = "", const char* sefPosition = "", bool reduces = true,
                 const char* order = "N1")
{
    // Builds 22 elements. Those read back later are counted from one: 5 to 8 the amounts, 15 the
    // kind text, 18 the SEF position, 21 the reduces flag and 22 the order. The program adds 23 to
    // 25 behind them, so an element inserted here would shift each index used in advanceVerdict.
    return std::string("{'") + book + "', '" + key + "', '" + letters + "', '" + doc + "', " + amounts + ", '" + position
           + "', '101', '', '', '', '', '" + kindText + "', '', '', '" + sefPosition + "', '', '', " + (reduces ? ".T." : ".F.")
           + ", '" + order + "'}";
}

// One call of PDV_TPEV.CMD, with the arrays written as source text so that a failing case can
// print them.
struct AdvanceCase
{
    std::string items;
    // Rows of SEF position, document, SEF identifier, two blanks, PIB and date. The answer holds
    // one note for each of these rows, empty where there is nothing to say.
    std::string sef;
    int month;
    // A pair of arrays: the register's rows about invoices and the links from a final invoice to
    // its advance. An empty string stands for NIL, which is not the same case as a pair of empty
    // arrays.
    std::string origins;
    // position 25 and 23 of each item (the kind and the note), then the SEF notes
    std::string expected;
};

// Runs one case and shortens the answer to one line of text, leaving out the elements the program
// only copies.
std::string advanceVerdict(ListingRun& r, const AdvanceCase& c)
{
    const ZuvValue out = r.command(s("PDV_TPEV.CMD"),
                                       {r.run.rt().expression(QString::fromStdString(c.items)), r.run.rt().expression(QString::fromStdString(c.sef)),
                                        ZuvValue(2024), ZuvValue(c.month), r.value("0.01"),
                                        c.origins.empty() ? ZuvValue() : r.run.rt().expression(QString::fromStdString(c.origins))});
    // An answer that is no array is shown as it is, so the comparison with the expected text fails
    // readably instead of indexing into nothing.
    if (!out.isArray())
        return legacyText(out);
    std::string shown;
    for (const ZuvValue& row : out.array()->items[0].array()->items) {
        const ZuvList& x = row.array()->items;
        // The indexes count from zero: 24 is the kind, 22 the note, 17 the SEF position and 23 the
        // mark of a DA part. For example, an item of kind ORDINARY without a note but with a SEF
        // position shows as "ORDINARY NIL @2.5.2; ".
        shown += legacyText(x[24]) + " " + legacyText(x[22]) + (x[17].isText() && !x[17].text().isEmpty() ? " @" + x[17].text().toStdString() : "")
                 + (x[23].isLogical() ? " DA-deo" : "") + "; ";
    }
    return shown + legacyText(out.array()->items[1]);
}

TEST(PdvAdvanceChecksTest, VerdictsOfTheAdvanceLines)
{
    // The reduction and the SEF row share document D-1, identifier S1 and PIB 101. One such
    // reduction takes over the SEF position 1.6.1; two of them for the same original both get a
    // warning and no position, because the link is no longer unique.
    const std::string reduction = item("DA", "UR:S1", "", "D-1", "0, 0, 0, 0", "8a.5");
    const std::string sef161 = "{'1.6.1', 'D-1', 'S1', '', '', '101', '01.03.2024'}";
    // The closing carries the key PE:X, which no link names; it is tied to the advance by document
    // AV-1. Its -100 and -20 cancel the 100 and 20 of the advance below, and that match is what
    // separates ADV_CLOSE from ADV_CHECK.
    const std::string closing = item("IO", "PE:X", "", "AV-1", "-100, -20, 0, 0", "8a.5");
    const std::string final = item("IO", "PE:PE-F", "", "K-1", "500, 100, 0, 0", "3.2", "", "", false);
    const std::string advance = item("IO", "PE:PE-A", "", "AV-1", "100, 20, 0, 0", "3.2", "", "", false);
    // Final invoice's PE and document, PIB, then the PE and document of the advance it closes.
    const std::string link = "{'PE-F', 'K-1', '101', 'PE-A', 'AV-1'}";
    // The closing cases change one thing at a time. With VAT 25 on the advance against -20 on the
    // closing, the link exists but the verdict drops to ADV_CHECK. A second link from K-2 to the
    // same advance does the same, and the note then names K-2. For the register, code 380 makes
    // the item a STORNO while 381 leaves it ORDINARY. Among the kinds, the letter F beats the text
    // "storno", so that item is FISCAL. An advance dated 15.03.2024 gets its note in month 4 but
    // not in month 3.
    const AdvanceCase cases[] = {
        {"{}", "{}", 3, "", "{}"},
        {"{" + reduction + "}", "{" + sef161 + ", {'1.1', '', '', '', '', '', ''}}", 3, "",
         R"("ORDINARY" "Smanjenje avansa: proveriti vezu sa originalom; ne knjiziti ponovo." @1.6.1; {"", ""})"},
        {"{" + reduction + ", " + reduction + "}", "{" + sef161 + "}", 3, "",
         R"("ORDINARY" "Vise smanjenja za isti original; proveriti dokument i nalog. Veza nije automatski potvrdjena."; )"
         R"("ORDINARY" "Vise smanjenja za isti original; proveriti dokument i nalog. Veza nije automatski potvrdjena."; {""})"},
        {"{" + reduction + "}", "{}", 3, "", R"("ORDINARY" NIL; {})"},
        // The DA part of an internal advance against the IO line of the same order.
        {"{" + item("DA", "", "", "I-1", "1000, 0, 250.5, 0", "8a.7", "", "", false) + ", " +
             item("IO", "PE:P1", "", "I-1", "1000, 0, 250.5, 0", "3.2", "", "2.5.2", false) + "}",
         "{}", 3, "",
         R"("ORDINARY" "DA deo internog avansa; osnovice 1000.00/250.50; poredi se kroz IO/PE istog naloga. Ne knjiziti ponovo." DA-deo; )"
         R"("ORDINARY" NIL @2.5.2; {})"},
        // A SEF advance of an earlier month with its one closing in the books; the same month, or a
        // date written otherwise, is passed over.
        {"{" + item("DA", "UR:S2", "", "D-2", "0, 0, 0, 0", "8a.2") + "}",
         "{{'1.5.1', 'D-2', 'S2', '', '', '101', '15.03.2024'}, {'1.5.1', 'D-2', 'S2', '', '', '101', '2024-03-15'}}", 4, "",
         R"("ORDINARY" NIL; {"Razlicit obuhvat avansa: ZUV ima zatvaranje, ali nema pozitivnog avansa u ovom obracunu. Proveriti datum naloga i raniji obracun.", ""})"},
        {"{" + item("DA", "UR:S2", "", "D-2", "0, 0, 0, 0", "8a.2") + "}", "{{'1.5.1', 'D-2', 'S2', '', '', '101', '15.03.2024'}}", 3, "",
         R"("ORDINARY" NIL; {""})"},
        // Kinds: the first case wins.
        {"{" + item("UR", "", "F", "A", "0, 0, 0, 0", "", "storno") + ", " + item("UR", "", "", "B", "0, 0, 0, 0", "", "x$o") + ", " +
             item("UR", "", "Z", "C", "0, 0, 0, 0", "") + ", " + item("UR", "", "", "D", "0, 0, 0, 0", "", "Storno", "", false) + "}",
         "{}", 3, "",
         R"("FISCAL" NIL; "CREDIT" NIL; "DEBIT" NIL; "STORNO" "Lokalni storno: proveriti original i njegov SEF status; ne ocekuje se nova negativna eFaktura."; {})"},
        // The storno of an invoice the register knows as cancelled.
        {"{" + item("UR", "UR:S5", "", "F-5", "0, 0, 0, 0", "") + "}", "{}", 3, "{{{'UR', 'S5', 'F-5', '101', '380', '60'}}, {}}",
         R"("STORNO" "Storno originala F-5 / SEF ID S5. Ovo nije novi dokument o smanjenju 381."; {})"},
        {"{" + item("UR", "UR:S5", "", "F-5", "0, 0, 0, 0", "") + "}", "{}", 3, "{{{'UR', 'S5', 'F-5', '101', '381', '60'}}, {}}",
         R"("ORDINARY" NIL; {})"},
        // The closing of an advance inside a final invoice through the PE links.
        {"{" + closing + ", " + final + ", " + advance + "}", "{}", 3, "{{}, {" + link + "}}",
         R"("ADV_CLOSE" "Zatvaranje avansa: konacni K-1 / PE PE-F -> avans AV-1 / PE PE-A. Lokalna komponenta konacnog obracuna, nije nova PE. Negativni iznosi ostaju u ZUV kontroli."; )"
         R"("ORDINARY" NIL; "ORDINARY" NIL; {})"},
        {"{" + closing + ", " + final + ", " + item("IO", "PE:PE-A", "", "AV-1", "100, 25, 0, 0", "3.2", "", "", false) + "}", "{}", 3,
         "{{}, {" + link + "}}",
         R"("ADV_CHECK" "Veza zatvaranja postoji: konacni K-1 / PE PE-F -> avans AV-1 / PE PE-A. Iznosi ili jedinstvenost nisu potvrdjeni; ne slati novu negativnu PE."; )"
         R"("ORDINARY" NIL; "ORDINARY" NIL; {})"},
        {"{" + closing + ", " + final + ", " + advance + "}", "{}", 3, "{{}, {" + link + ", {'PE-G', 'K-2', '101', 'PE-A', 'AV-1'}}}",
         R"("ADV_CHECK" "Veza zatvaranja postoji: konacni K-2 / PE PE-G -> avans AV-1 / PE PE-A. Iznosi ili jedinstvenost nisu potvrdjeni; ne slati novu negativnu PE."; )"
         R"("ORDINARY" NIL; "ORDINARY" NIL; {})"},
        // Origins that are no pair of arrays: nothing is known of the register or the links.
        {"{" + closing + ", " + final + ", " + advance + "}", "{}", 3, "{'x'}", R"("ORDINARY" NIL; "ORDINARY" NIL; "ORDINARY" NIL; {})"},
    };
    for (const AdvanceCase& c : cases) {
        ListingRun r;
        EXPECT_EQ(advanceVerdict(r, c), c.expected) << c.items << " " << c.sef << " " << c.origins;
    }
}

// The caller keeps using its item rows after the checks, so the program has to answer with copies.
TEST(PdvAdvanceChecksTest, ItemsAreCopiedAndWidenedNeverChanged)
{
    ListingRun r;
    // Two lengths on purpose: 30 elements, more than the program writes, and 15, which end at the
    // kind text. Elements 23 to 25 of the long row already hold values that the verdict has to
    // replace in the copy.
    ZuvValue rows = r.value("{{'UR', '', '', 'A', 0, 0, 0, 0, '', '101', 1, 2, 3, 4, '', 16, 17, 18, 19, 20, .F., 'N', 23, 24, 25, 26, 27, 28, 29, 30}, {'IR', '', '', 'B', 0, 0, 0, 0, '', '101', 1, 2, 3, 4, ''}}");
    // Taken as text before the call, because a second ZuvValue could refer to the same array and
    // would then change along with it.
    const std::string before = legacyText(rows);
    const ZuvValue out = r.command(s("PDV_TPEV.CMD"), {rows, r.value("{{'1.1'}, {'1.1'}, {'1.1'}}"), ZuvValue(2024), ZuvValue(3), ZuvValue(0)});
    EXPECT_EQ(legacyText(rows), before);
    const ZuvList& copies = out.array()->items[0].array()->items;
    // The long row keeps its 30 elements and gets the kind in the 25th; the short one grows from
    // 15 to 25. Widening therefore only adds and never cuts.
    EXPECT_EQ(copies[0].array()->items.size(), 30u);
    EXPECT_EQ(copies[0].array()->items[24], ZuvValue(s("ORDINARY")));
    EXPECT_EQ(copies[1].array()->items.size(), 25u);
    // SEF rows of a single element are accepted, and each of the three still gets its empty note.
    EXPECT_EQ(legacyText(out.array()->items[1]), R"({"", "", ""})");
    // An item too short for its kind texts fails where the text is read, naming the program.
    try {
        // One element, so the kind text at position 15 does not exist.
        r.command(s("PDV_TPEV.CMD"), {r.value("{{'IR'}}"), r.value("{}"), ZuvValue(2024), ZuvValue(3), ZuvValue(0)});
        FAIL() << "an item without its kind texts was accepted";
    } catch (const ZuvError& e) {
        // Only the first digit of the line is fixed, which accepts any line number beginning with
        // 1.
        EXPECT_TRUE(e.message().startsWith(s("PDV_TPEV.CMD:1"))) << e.message().toStdString();
    }
}

// A ledger item row of the row ledger: the positions the state listing reads.
std::string ledgerItem(const char* state, const char* doc = "F-1", const char* links = "{}", const char* amounts = "{1, 2, 3, 4, 5}",
                       int record = 1, const char* id = "S1", bool analytics = false, bool sef = false)
{
    // Builds 17 elements: 1 the record number, 9 and 10 the source and its identifier, 11 the five
    // amounts, 12 the state, 13 the links as {kind, identifier, position, status}, 14 and 15 the
    // reason and the action, 16 and 17 the two flags.
    return std::string("{") + std::to_string(record) + ", 'IR', '" + doc + "', '101', 'N1', 2, '3.2', '01', 'UR', '" + id + "', "
           + amounts + ", '" + state + "', " + links + ", 'razlog', 'akcija', " + (analytics ? ".T." : ".F.") + ", "
           + (sef ? ".T." : ".F.") + "}";
}

// Runs PDV_RKLS.CMD and returns its answer as text: the rows, the number of ledger items and the
// number of open problems. With the last argument set, each row is cut to its state and the first
// line of its second column, which is enough to check selection and order.
std::string stateListing(ListingRun& r, const std::string& ledger, const std::string& control, const ZuvValue& onlyProblems,
                         const ZuvValue& details, bool columnsOneAndSix = false)
{
    const ZuvValue out = r.command(s("PDV_RKLS.CMD"), {r.run.rt().expression(QString::fromStdString(ledger)),
                                                           r.run.rt().expression(QString::fromStdString(control)), onlyProblems, details});
    if (!columnsOneAndSix)
        return legacyText(out);
    std::string shown;
    // The second column holds several lines with the document first, so the part before the first
    // line break is the document, or the summary text of a combined row.
    for (const ZuvValue& row : out.array()->items[0].array()->items)
        shown += row.array()->items[0].text().toStdString() + "|" + row.array()->items[1].text().section(u'\n', 0, 0).toStdString() + "; ";
    return shown + legacyText(out.array()->items[1]) + " " + legacyText(out.array()->items[2]);
}

// The same nine items are listed with the switch off and on; the two counts at the end must not
// depend on it.
TEST(PdvStateListingTest, ItemsByStateWithAndWithoutTheProblemSwitch)
{
    ListingRun r;
    EXPECT_EQ(stateListing(r, "{}", "{}", ZuvValue(true), ZuvValue()), "{{}, 0, 0}");
    const std::string ledger = "{" + ledgerItem("POVEZANO - PROVERITI RAZLIKU", "A") + ", " + ledgerItem("USAGLASENO SA PRELIMINARNOM", "B") + ", " +
                               ledgerItem("KONTROLA NIJE ZAVRSENA", "C") + ", " + ledgerItem("NIJE PRONADJENO U EVIDENCIJAMA", "D") + ", " +
                               ledgerItem("POSTOJI SAMO PREDLOG PUTANJE", "E") + ", " + ledgerItem("KONTROLA NIJE ZAVRSENA", "F") + ", " +
                               ledgerItem("NEPOTVRDJENA SEF VEZA", "G") + ", " + ledgerItem("DRUGO", "H") + ", " +
                               ledgerItem("DELIMICNA PUTANJA - SAMO ODBITAK", "I") + "}";
    // With NIL as the switch nothing is sorted, combined or left out. The counts 9 and 8 are the
    // nine items and those other than B.
    EXPECT_EQ(stateListing(r, ledger, "{}", ZuvValue(), ZuvValue(), true),
              "POVEZANO - PROVERITI RAZLIKU|A; USAGLASENO SA PRELIMINARNOM|B; KONTROLA NIJE ZAVRSENA|C; NIJE PRONADJENO U EVIDENCIJAMA|D; "
              "POSTOJI SAMO PREDLOG PUTANJE|E; KONTROLA NIJE ZAVRSENA|F; NEPOTVRDJENA SEF VEZA|G; DRUGO|H; DELIMICNA PUTANJA - SAMO ODBITAK|I; 9 8");
    // A text counts as true: ranks 0 to 4, the unfinished items summed up in one row.
    EXPECT_EQ(stateListing(r, ledger, "{}", ZuvValue(s("N")), ZuvValue(s("D")), true),
              "NIJE PRONADJENO U EVIDENCIJAMA|D; POSTOJI SAMO PREDLOG PUTANJE|E; DELIMICNA PUTANJA - SAMO ODBITAK|I; NEPOTVRDJENA SEF VEZA|G; "
              "POVEZANO - PROVERITI RAZLIKU|A; KONTROLA NIJE ZAVRSENA|Sve stavke knjiga; DRUGO|H; 9 8");
}

// The short form has 7 columns and shows the fifth amount; the long form has 11 and shows the
// first four amounts and the position with its VK mark.
TEST(PdvStateListingTest, RowsOfTheShortAndTheLongForm)
{
    ListingRun r;
    // The values sit at the edges of the format: a record number of nine digits, an amount that is
    // NIL, an identifier with blanks around it and two PE links that differ only in blanks.
    const std::string item =
        "{" + ledgerItem("POVEZANO - PROVERITI RAZLIKU", "F-1",
                         "{{'ZUV', '', '3.2', 'OK'}, {'ZUV', '', '10.1', 'OK'}, {'SEF', ' S1 ', '8a.2', 'PREDLOG x'}, "
                         "{'PE', '  ', '', 'NIJE U IZABRANOJ PRELIMINARNOJ'}, {'PE', '', '', 'NIJE U IZABRANOJ PRELIMINARNOJ'}}",
                         "{1, NIL, 3, 4, 1234.5}", 123456789) +
        "}";
    // The record number does not fit its eight places and prints as eight asterisks. The short
    // form drops the statuses, leaves out the ZUV link to 10.1, turns the PREDLOG status into the
    // word "Predlog" in front of the link and lists the two equal PE links once.
    EXPECT_EQ(stateListing(r, item, "{}", ZuvValue(), ZuvValue()),
              "{{{\"POVEZANO - PROVERITI RAZLIKU\", \"F-1\nIR / red knjige ********\nPIB 101\nPOPDV 3.2\", \"N1 / red 2\", "
              "\"ZUV -> 3.2\nPredlog SEF:S1 -> 8a.2\nPE (nije u prijavi)\", \"1234.50\", \"UR:S1\nVeza nije potvrdjena\", \"razlog akcija\"}}, 1, 1}");
    // The long form keeps the status after each position and lists the 10.1 link too, but the two
    // PE links still make one line. The amount that is NIL is shown as not confirmed and not as
    // 0.00, so it cannot be taken for a real zero.
    EXPECT_EQ(stateListing(r, item, "{}", ZuvValue(), ZuvValue(true)),
              "{{{\"POVEZANO - PROVERITI RAZLIKU\", \"F-1\nIR / red knjige ********\nPIB 101\nPOPDV 3.2\", \"N1 / red 2\", "
              "\"ZUV -> 3.2 / OK\nZUV -> 10.1 / OK\nSEF:S1 -> 8a.2 / PREDLOG x\nPE / NIJE U IZABRANOJ PRELIMINARNOJ\", "
              "\"1.00\", \"Nije potvrdjeno\", \"3.00\", \"4.00\", \"UR:S1\", \"3.2 / VK 01\", \"razlog akcija\"}}, 1, 1}");
    // Another state shows no ZUV link; a SEF record hides proposals; without an identifier the
    // link text stands alone.
    EXPECT_EQ(stateListing(r, "{" + ledgerItem("NEPOTVRDJENA SEF VEZA", "F-1", "{{'ZUV', '', '3.2', 'OK'}, {'SEF', '', '', 'PREDLOG y'}}",
                                                "{1, 2, 3, 4, NIL}", 1, "", true, true) + "}",
                           "{}", ZuvValue(), ZuvValue()),
              "{{{\"NEPOTVRDJENA SEF VEZA\", \"F-1\nIR / red knjige 1\nPIB 101\nPOPDV 3.2\", \"N1 / red 2\", \"\", \"Nije potvrdjen\", "
              "\"Postoji u analitici\", \"razlog akcija\"}}, 1, 1}");
}

// Control findings are added after the items only where no listed book item already stands for
// them, so that one problem is not shown twice.
TEST(PdvStateListingTest, ControlFindingsNoItemAccountsFor)
{
    ListingRun r;
    // One item in agreement, with document F-1, PIB 101 and key UR:S1. It adds no row and no
    // problem of its own, so the rows and the last count below come from the findings alone.
    const std::string ledger = "{" + ledgerItem("USAGLASENO SA PRELIMINARNOM", "F-1") + "}";
    const char* const control =
        "{{'NEPOTPUNI IZVORI', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'nema liste', 0, 'KONTROLA'}, "
        "{'NEPOTPUNI IZVORI', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'nema liste', 0, 'KONTROLA'}, "
        "{'RAZLIKA', '', 'F-1', '101', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'stavka', 3, 'KONTROLA'}, "
        "{'USAGLASENO PREKO EPP', '', 'F-7', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'epp', 0, 'KONTROLA'}, "
        "{'SEF BEZ KNJIGE', '', 'F-1  ', '101', '', 0, '', NIL, NIL, NIL, NIL, 'IR:S9', '', 'sef', 0, 'SEF'}, "
        "{'SMERNICA', '', 'F-1', '', '', 0, '', NIL, NIL, NIL, NIL, 'UR:S1', '', 'smernica', 0, 'KONTROLA'}, "
        "{'SMERNICA', '', 'F-9', '', 'N9', 0, 'x', NIL, NIL, NIL, NIL, 'UR:S9', '', 'druga', 0, 'KONTROLA'}, "
        "{'SEF BEZ KNJIGE', '', '', '101', '', 0, '', NIL, NIL, NIL, NIL, 'IR:S8', '', 'bez broja', 0, 'SEF'}}";
    // Three of the eight findings remain. The two equal ones about incomplete sources become one
    // row. The SEF finding for 'F-1  ' has another key, IR:S9, but falls away by document and PIB,
    // trailing blanks aside; the guideline for UR:S1 falls away by its key. The SEF finding
    // without a document number cannot be matched and stays. The finding of agreement through EPP
    // is no problem and is not listed.
    EXPECT_EQ(stateListing(r, ledger, control, ZuvValue(true), ZuvValue()),
              "{{{\"NEPOTPUNI IZVORI\", \"\", \"\", \"\", \"\", \"\", \"nema liste\"}, {\"SMERNICA\", \"F-9\", \"N9\", \"x\", \"\", \"UR:S9\", \"druga\"}, "
              "{\"SEF BEZ KNJIGE\", \"\", \"\", \"\", \"\", \"IR:S8\", \"bez broja\"}}, 1, 3}");
    // In the long form a finding fills 11 columns, as an item does, with its text in the last one,
    // so both kinds of row fit one table.
    EXPECT_EQ(stateListing(r, ledger, "{{'NEPOTPUNI IZVORI', '', '', '', '', 0, '', NIL, NIL, NIL, NIL, '', '', 'n', 0, 'KONTROLA'}}", ZuvValue(true),
                           ZuvValue(true)),
              "{{{\"NEPOTPUNI IZVORI\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"n\"}}, 1, 1}");
}

// A raw book row of the book pass: book, SEF kind and id, document, order, record number, POPDV
// position, position pairs, the four amounts and the VK mark.
std::string raw(const char* book, const char* kind, const char* id, const char* doc, int record, const char* position,
                const char* amounts, const char* vk = "''", const char* pairs = "{}", const char* order = "N1")
{
    // The amounts arrive as four values and get a fifth, 0, here. The VK mark is passed as source
    // text with its own quotes, which is how a case can give NIL (no mark known) as well as ''
    // (known to be empty); the program answers differently to the two.
    return std::string("{'") + book + "', '" + kind + "', '" + id + "', '" + doc + "', '101', '" + order + "', 1, NIL, " + pairs
           + ", .F., " + std::to_string(record) + ", '" + position + "', '', {" + amounts + ", 0}, {'R', " + vk + "}, 'V'}";
}

// Checks how a book row is classified: the answer is {role, established, explanation}. In these
// cases UNKNOWN comes with .F. and each other role with .T., so a caller can tell a doubtful row
// by the second element.
TEST(PdvNegativeAdvanceRoleTest, RolesOfTheRows)
{
    struct Case
    {
        std::string row;
        // The rows of the whole book pass, the judged row among them, in which a counterpart is
        // looked for.
        std::string all;
        const char* links;
        const char* expected;
    };
    // The mark 'Z:AV-1' names the advance that this row closes. The counterpart below is written
    // with a trailing blank, 'AV-1 ', and still has to match.
    const std::string pa = raw("PA", "", "", "P-1", 1, "3a.8", "-100, -20, 0, 0", "'Z:AV-1'");
    const std::string ir = raw("IR", "", "", "AV-1 ", 2, "3.2", "100, 20, 0, 0");
    // Here there is no mark. The closing is recognised from the IO book: one advance AV-1 with the
    // opposite amounts and one final K-1 of the same partner in the same order.
    const std::string ioAdvance = raw("IO", "", "", "AV-1", 1, "3a.8", "-100, -20, 0, 0");
    // The position is 3a.2 instead of 3a.8, and the counterparts are PE rows, so the role depends
    // on the saved link: with 'x' in place of the links the same rows give UNKNOWN.
    const std::string ioPe = raw("IO", "", "", "AV-1", 1, "3a.2", "-100, -20, 0, 0");
    const std::string peFinal = raw("IO", "PE", "PE-F", "K-1", 2, "3a.1", "500, 100, 0, 0");
    const std::string peAdvance = raw("IO", "PE", "PE-A", "AV-1", 3, "3a.8", "100, 20, 0, 0");
    const char* const link = "{{'PE-F', 'K-1', '101', 'PE-A', 'AV-1'}}";
    // A closing mark needs a negative amount: 'Z:AV-1' with 0, 5, NIL, 0 is UNKNOWN. For DA at
    // 8a.5 the position pairs are summed by key, so -60 and -40 confirm -100, and they may differ
    // slightly from the row: -20.005 against -20 passes, -20.006 does not. A negative IR row at
    // 3.2 stays ORDINARY. Two IR rows for AV-1 make the link ambiguous, and the answer is UNKNOWN
    // rather than a choice between them.
    const Case cases[] = {
        {raw("PA", "", "", "P-1", 1, "3a.8", "-1, 0, 0, 0", "NIL"), "{}", "NIL",
         R"({"UNKNOWN", .F., "Vrsta dogadjaja nije prepoznata: nema VK oznake."})"},
        {raw("PA", "", "", "P-1", 1, "3a.8", "0, 5, NIL, 0", "'Z:AV-1'"), "{}", "NIL",
         R"({"UNKNOWN", .F., "Oznaka zatvaranja nije potvrdjena negativnim doprinosom."})"},
        {raw("PA", "", "", "P-1", 1, "3a.8", "0, 5, NIL, 0"), "{}", "NIL", R"({"ORDINARY", .T., "Redovan red knjige."})"},
        {raw("PA", "", "", "P-1", 1, "3a.8", "-1, 0, 0, 0", "'{PDV:S}'"), "{}", "NIL", R"({"STORNO", .T., "Storno prema oznaci {PDV:S}."})"},
        {raw("DA", "", "", "D-1", 1, "8a.5", "-100, -20, 0, 0", "''", "{{'8a.5:1', -100}, {'8a.5:2', -20.005}}"), "{}", "NIL",
         R"({"ADV_DECREASE", .T., "Smanjenje avansa je utvrdjeno u knjizi DA, stav 8a.5, sa potvrdjenim osnovicama i PDV. Raspodela se preuzima iz vazece seme."})"},
        {raw("DA", "", "", "D-1", 1, "8a.5", "-100, -20, 0, 0", "''", "{{'8a.5:1', -60}, {'8a.5:1', -40}, {'8a.5:2', -20}}"), "{}", "NIL",
         R"({"ADV_DECREASE", .T., "Smanjenje avansa je utvrdjeno u knjizi DA, stav 8a.5, sa potvrdjenim osnovicama i PDV. Raspodela se preuzima iz vazece seme."})"},
        {raw("DA", "", "", "D-1", 1, "8a.5", "-100, -20, 0, 0", "''", "{{'8a.5:1', -100}, {'8a.5:2', -20.006}}"), "{}", "NIL",
         R"({"UNKNOWN", .F., "Negativni avans: nedostaje jednoznacna veza. Proverite zatvaranje, $S/{PDV:S} za storno ili {PDV:SM} za stvarno smanjenje."})"},
        {raw("IR", "", "", "F-1", 1, "3.2", "-100, -20, 0, 0"), "{}", "NIL", R"({"ORDINARY", .T., "Redovan red knjige."})"},
        // A closing through the event's link: one counterpart row of the book that covers.
        {pa, "{" + pa + ", " + ir + "}", "NIL", R"({"ADV_CLOSE", .T., "Zatvaranje prema jedinstvenoj vezi [AV-1]; nije novi dokument o smanjenju."})"},
        {pa, "{" + pa + ", " + ir + ", " + raw("IR", "", "", "AV-1", 3, "3.2", "100, 20, 0, 0") + "}", "NIL",
         R"({"UNKNOWN", .F., "Negativni avans: nedostaje jednoznacna veza. Proverite zatvaranje, $S/{PDV:S} za storno ili {PDV:SM} za stvarno smanjenje."})"},
        // A closing found in the IO book itself.
        {ioAdvance, "{" + ioAdvance + ", " + raw("IO", "", "", "AV-1", 2, "3a.8", "100, 20, 0, 0") + ", " + raw("IO", "", "", "K-1", 3, "3a.1", "500, 100, 0, 0") + "}",
         "NIL",
         R"({"ADV_CLOSE", .T., "Zatvaranje utvrdjeno iz knjiga: jedan prvobitni avans suprotnog iznosa i jedan konacni IO istog partnera u istom nalogu."})"},
        // A closing through a saved PE link, and no links at all.
        {ioPe, "{" + ioPe + ", " + peFinal + ", " + peAdvance + "}", link,
         R"({"ADV_CLOSE", .T., "Zatvaranje potvrdjeno sacuvanom PE vezom i iznosima; nije nova negativna PE."})"},
        {ioPe, "{" + ioPe + ", " + peFinal + ", " + peAdvance + "}", "'x'",
         R"({"UNKNOWN", .F., "Negativni avans: nedostaje jednoznacna veza. Proverite zatvaranje, $S/{PDV:S} za storno ili {PDV:SM} za stvarno smanjenje."})"},
    };
    for (const Case& c : cases) {
        ListingRun r;
        const ZuvValue out = r.command(s("PDV_LROLE.CMD"), {r.run.rt().expression(QString::fromStdString(c.row)),
                                                                r.run.rt().expression(QString::fromStdString(c.all)), r.value(c.links)});
        EXPECT_EQ(legacyText(out), c.expected) << c.row << " / " << c.all;
    }
}

// A trace row: position code, order, row in the order, document, book, further text, record
// number, component keys and their amounts.
std::string trace(const char* position, int record, const char* keys, const char* amounts, const char* order = "12",
                  const char* doc = "F-7", const char* book = "UR", int row = 3, const char* further = "x")
{
    // Builds 14 elements; the record number is the 8th, the keys the 11th and the amounts the
    // 12th. Keys and amounts belong together by index, so a case that gives them different lengths
    // does so to get the error for a malformed trace.
    return std::string("{'") + position + "', '" + order + "', " + std::to_string(row) + ", '" + doc + "', '" + book + "', '" + further
           + "', NIL, " + std::to_string(record) + ", '', '', " + keys + ", " + amounts + ", NIL, NIL}";
}

// Checks that no component of a book item is taken up twice. The answer is {confirmed, messages,
// number of different components counted}.
TEST(PdvTraceConfirmationTest, ConfirmationsOfTheEppAndSummaryTraces)
{
    struct Case
    {
        // The EPP traces; the field below holds the summary traces. The two sets are judged apart,
        // so 1.1 in both of them counts twice without a message.
        std::string ep;
        std::string ze;
        const char* expected;
    };
    // Rows with record number 0 or with only 8 elements are passed over. With the amounts NIL, 0
    // and 125 the first is reported, the zero is ignored and the last is counted, which gives 1. A
    // duplicate is reported but counted once: the final case has six traces and two duplicates, so
    // the count is 4. Order, document and further text are compared without trailing blanks, which
    // is why record numbers 1 and 2 can still be the same book item; row 4 instead of 3 makes it
    // another one.
    const Case cases[] = {
        {"{}", "{}", "{.T., {}, 0}"},
        {"{{'1.1', '', 1, 'F', 'UR', '', NIL, 1}, " + trace("1.1", 0, "{'O20'}", "{5}") + "}", "{}", "{.T., {}, 0}"},
        {"{" + trace("1.1", 1, "{'O20', 'P20'}", "{5}") + "}", "{}", R"({.F., {"Neispravan trag: F-7"}, 0})"},
        {"{" + trace("1.1", 1, "{'O20', 'P20', 'O10'}", "{NIL, 0, 125}") + "}", "{}", R"({.F., {"Nepotvrdjena komponenta: F-7"}, 1})"},
        // One owner, one record: a duplicate; other owners, or other sets, count twice.
        {"{" + trace("1.1", 1, "{'O20'}", "{5}", "12  ") + ", " + trace("1.3", 1, "{'O20'}", "{5}") + "}", "{}",
         R"({.F., {"UR / 12 / 3 / F-7 / O20: 1.1 i 1.3"}, 1})"},
        {"{" + trace("1.1", 1, "{'O20'}", "{5}") + ", " + trace("1.5", 1, "{'O20'}", "{5}") + "}", "{}", "{.T., {}, 2}"},
        {"{" + trace("2.1", 1, "{'O20'}", "{5}") + ", " + trace("2.2", 1, "{'O20'}", "{5}") + "}", "{}", "{.T., {}, 2}"},
        {"{}", "{" + trace("1.1", 1, "{'O20'}", "{5}") + ", " + trace("2.2", 1, "{'O20'}", "{5}") + "}",
         R"({.F., {"UR / 12 / 3 / F-7 / O20: 1.1 i 2.2"}, 1})"},
        {"{" + trace("1.1", 1, "{'O20'}", "{5}") + "}", "{" + trace("1.1", 1, "{'O20'}", "{5}") + "}", "{.T., {}, 2}"},
        // The same book item under two record numbers; a different row number keeps both.
        {"{" + trace("1.1", 1, "{'O20'}", "{5}", "12") + ", " + trace("1.2", 2, "{'O20'}", "{5}", "12  ", "F-7  ", "UR", 3, "x ") + "}", "{}",
         R"({.F., {"UR / 12 / 3 / F-7 / O20: 1.1 i 1.2"}, 1})"},
        {"{" + trace("1.1", 1, "{'O20'}", "{5}") + ", " + trace("1.2", 2, "{'O20'}", "{5}", "12", "F-7", "UR", 4) + "}", "{}", "{.T., {}, 2}"},
        // Owners of the codes: 5. and 1.5 correct the deduction, 2.14 and 2.4 the internal one.
        {"{" + trace("5.", 1, "{'O20'}", "{5}") + ", " + trace("1.5", 1, "{'O20'}", "{5}") + ", " + trace("2.14", 1, "{'O20'}", "{5}") + ", " +
             trace("2.4", 1, "{'O20'}", "{5}") + ", " + trace("1.14", 1, "{'O20'}", "{5}") + ", " + trace("1.", 1, "{'O20'}", "{5}") + "}",
         "{}", R"({.F., {"UR / 12 / 3 / F-7 / O20: 5. i 1.5", "UR / 12 / 3 / F-7 / O20: 2.14 i 2.4"}, 4})"},
    };
    for (const Case& c : cases) {
        ListingRun r;
        const ZuvValue out = r.command(s("PDV_RKUN.CMD"), {r.run.rt().expression(QString::fromStdString(c.ep)),
                                                               r.run.rt().expression(QString::fromStdString(c.ze))});
        EXPECT_EQ(legacyText(out), c.expected) << c.ep << " / " << c.ze;
    }
    ListingRun r;
    try {
        // Only one argument is passed, so the second parameter is NIL. That has to fail and not
        // count as an empty summary, which would confirm a set nobody supplied.
        r.command(s("PDV_RKUN.CMD"), {r.value("{}")});
        FAIL() << "a missing summary set was accepted";
    } catch (const ZuvError& e) {
        EXPECT_TRUE(e.message().startsWith(s("PDV_RKUN.CMD:9: "))) << e.message().toStdString();
    }
}

// The answer has three parts: sums by position, one line for each member that has a position, and
// notes on members without one.
TEST(PdvDistributionSummaryTest, SumsPerPositionDocumentLinesAndNotes)
{
    struct Case
    {
        // Source text of the array PDV_PRMP.CMD returns. Element 2 is the position and element 4 a
        // field number two above the amount column: 3 selects column 1 and 5 selects column 3.
        const char* map;
        // Each member has 11 elements, among them the position, five amounts, five flags telling
        // whether an amount is confirmed, a reference text and the raw book row or NIL.
        const char* members;
        const char* expected;
    };
    // In the third case 3.2 sums to 10 + 5 = 15 and 30 + 0 = 30; the columns outside the map give
    // 0 in the sum, an empty text in the line and .T. as their flag, even where the member says
    // .F. for columns 4 and 5. Sums follow the first appearance of a position, lines follow the
    // members. An unconfirmed column that applies shows "Proveriti". '3.2 ' with a blank is not in
    // the map, so all its columns apply, and the row number 1234567 overflows six places into
    // asterisks.
    const Case cases[] = {
        {"{{'1', '3.2', '', 3}}", "{}", "{{}, {}, {}}"},
        // An empty map: every column applies.
        {"{}", "{{'IR', '', '3.2', 'F-1', '101', {1234.5, 0, 1, 1, 1}, {.T., .F., .T., .T., .T.}, 'IR / N / r.br. 1 / F-1', NIL, .F., ''}}",
         R"({{{"3.2", {1234.5, 0, 1, 1, 1}, {.T., .F., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}}, )"
         R"({{"3.2", "1.234,50", "Proveriti", "1,00", "1,00", "1,00", "F-1, IR / N / r.br. 1 / F-1"}}, {}})"},
        // Columns 1 and 3 for 3.2; two members of it, one of 8a.2 (all columns) in between.
        {"{{'1', '3.2', '', 3}, {'2', '3.2', '', 5}}",
         "{{'IR', '', '3.2', 'F-1', '101', {10, 20, 30, 40, 50}, {.T., .F., .T., .F., .F.}, 'r1', {'IR'}, .F., ''}, "
         "{'UR', '', '8a.2', 'U-1', '101', {1, 2, 3, 4, 5}, {.T., .T., .T., .T., .T.}, 'r2', NIL, .F., ''}, "
         "{'IR', '', '3.2', 'F-2', '101', {5, 5, 0, 5, 5}, {.T., .T., .T., .T., .T.}, 'r3', NIL, .F., ''}}",
         R"({{{"3.2", {15, 0, 30, 0, 0}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}, )"
         R"({"8a.2", {1, 2, 3, 4, 5}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}}, )"
         R"({{"3.2", "10,00", "", "30,00", "", "", "F-1, r1"}, {"8a.2", "1,00", "2,00", "3,00", "4,00", "5,00", "U-1, r2"}, )"
         R"({"3.2", "5,00", "", "0,00", "", "", "F-2, r3"}}, {}})"},
        // No destination: a note only; the raw row gives the reference; a trailing blank is a position of its own.
        {"{{'1', '3.2', '', 3}}",
         "{{'IR', '', '  ', 'F-1', '101', {1, 1, 1, 1, 1}, {.T., .T., .T., .T., .T.}, 'IR / N / r.br. 1 / F-1', NIL, .F., ''}, "
         "{'IR', '', '3.2 ', 'F-3', '101', {1, 1, 1, 1, 1}, {.T., .T., .T., .T., .T.}, 'x', "
         "{'IR', '', '', 'F-3', '101', 'N12', 1234567, NIL, {}, .F., 1}, .F., ''}}",
         R"({{{"3.2 ", {1, 1, 1, 1, 1}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}}, )"
         R"({{"3.2 ", "1,00", "1,00", "1,00", "1,00", "1,00", "F-3, N12, Rbr ******"}}, )"
         R"({"F-1 / IR / N / r.br. 1 / F-1: nije utvrdjeno odrediste; doprinos nije nula."}})"},
        // A member of ten elements anywhere makes the summary NIL.
        {"{}", "{{'IR', '', '3.2', 'F-1', '101', {1, 1, 1, 1, 1}, {.T., .T., .T., .T., .T.}, 'x', NIL, .F., ''}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}", "NIL"},
    };
    for (const Case& c : cases) {
        ListingRun r;
        // The map is an ordinary program of the firm, so each case writes one that returns its
        // array. It has to be in place before command() is called, because the helpers for the
        // compared paths are collected there.
        r.firm.programs->files.insert(s("PDV_PRMP.CMD"), s("RETURN ") + s(c.map) + u'\n');
        const ZuvValue out = r.command(s("PDV_LSUM.CMD"), {r.value(c.members)});
        EXPECT_EQ(legacyText(out), c.expected) << c.map << " / " << c.members;
    }
}

// The demo firm's position map has the rows the summary reads: its 1.2 takes the bases and VAT by
// both rates and not the total column; a position the map does not name (3.1) keeps its columns.
TEST(PdvDistributionSummaryTest, DemoFirmsMapGivesItsColumns)
{
    QFile map(test::sourceDir() + s("/appserver/resources/demo_vat/APL/PDV_PRMP.CMD"));
    // Stops here if the map cannot be opened; reading on would give an empty program and a
    // misleading difference in the sums.
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    ListingRun r;
    r.firm.programs->files.insert(s("PDV_PRMP.CMD"), QString::fromUtf8(map.readAll()));
    // The fifth amount is 7 in both members, so the answer shows whether the map was applied: it
    // must stay for 3.1 and disappear for 1.2.
    const ZuvValue out = r.command(
        s("PDV_LSUM.CMD"),
        {r.value("{{'IR', '', '3.1', 'F-1', '101', {1000, 200, 7, 7, 7}, {.T., .T., .T., .T., .T.}, 'r1', NIL, .F., ''}, "
                 "{'UR', '', '1.2', 'U-1', '101', {500, 100, 7, 7, 7}, {.T., .T., .T., .T., .T.}, 'r2', NIL, .F., ''}}")});
    // For 1.2 the fifth column is 0 in the sum and empty in the document line, while its flag is
    // .T. because a column that does not apply leaves nothing to confirm.
    EXPECT_EQ(legacyText(out),
              R"({{{"3.1", {1000, 200, 7, 7, 7}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}, )"
              R"({"1.2", {500, 100, 7, 7, 0}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."}}, )"
              R"({{"3.1", "1.000,00", "200,00", "7,00", "7,00", "7,00", "F-1, r1"}, {"1.2", "500,00", "100,00", "7,00", "7,00", "", "U-1, r2"}}, {}})");
}

} // namespace
