// The recapitulation pass PDV_RKPA.CMD as the firm's program text from vat/legacy/workflow runs in a
// recapitulation run: READ over a March period (books, the e-invoice register with a sent EPP and a
// PE with its related advance records, a bound preliminary return with its Appendix 1 and
// analytics), PROJECT and MEMBERS; the register's folders against the base name; the progress
// window of a pass without a progress handle; a stop that leaves the caller's work area in place.
//
// The compiled programs the pass calls that are built elsewhere (PDV_PRDE, PDV_PEAD, PDV_PRDJ,
// PDV_RKGR, PDV_PPGD, PDV_RKLC) are small stand-ins here, so that the pass's own rows are what is
// checked.

#include "testing/zuv_test_support.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// Makes a new array value with each call, so two calls with the same elements give equal contents
// but separate arrays. That difference matters where a test compares arrays by identity.
ZuvValue list(std::initializer_list<ZuvValue> values)
{
    return ZuvValue(zuvNewArray(ZuvList(values)));
}

// Gives the elements of an array value, and one shared empty list for NIL, text or a number, so
// loops and size checks need no type test. The reference points into the value's array, so the
// outermost result must stay in a variable while nested parts of it are read.
const ZuvList& items(const ZuvValue& v)
{
    static const ZuvList none;
    return v.isArray() ? v.array()->items : none;
}

// Counts from one, as the programs under test do, so the indexes in the expectations can be
// compared directly with the program text. Index 0, an index past the end or a value that is no
// array gives NIL. A chain such as at(at(x, 9), 2) therefore ends in a failed expectation and not
// in a crash.
const ZuvValue& at(const ZuvValue& v, size_t oneBased)
{
    static const ZuvValue nil;
    const ZuvList& all = items(v);
    return oneBased >= 1 && oneBased <= all.size() ? all[oneBased - 1] : nil;
}

// A value that is not text comes back as an empty string, so NIL and "" look alike here. Where the
// difference matters, the tests compare the ZuvValue itself.
QString text(const ZuvValue& v)
{
    return v.isText() ? v.text() : QString();
}

// Five rows chosen for their differences. Amounts are in hundredths: 100000 becomes 1000 and 2000
// becomes 20. Positions are written untidily on purpose, since " 3.2 " has to come out as "3.2"
// and "8A.5" as "8a.5". The "**" row must be dropped, UR and PA have no position and so must be
// marked as unconfirmed, and PA has a small "v" where the others with amounts have "V".
std::vector<BookRow> marchBooks()
{
    return {{"IR", "10", 1, "F-1", "", "", " 3.2 ", 100000, "V"},
            {"UR", "20", 1, "U-7", "UR", "SEF-7", "", 0, "E"},
            {"**", "20", 2, "X-1", "", "", "8a.2", 500, "V"},
            {"IO", "30", 1, "I-1", "", "", "8A.5", 2000, "V"},
            {"PA", "40", 1, "A-1", "", "", "", 0, "v"}};
}

// The register of the period: an input and an output invoice, a PE with its related advances, a
// sent EPP and a summary record still in work, and a record of the other service.
QByteArray snapshot(const QString& folder)
{
    QString path = folder;
    path.replace(u'\\', s("\\\\"));
    // arg() fills in the same folder at all the %1 marks, so the six rows always share one PATH.
    // Five rows have ESERV "D" and one has "M"; the expected progress text "5 / 5" relies on that
    // split.
    const QString erac = QStringLiteral(R"j(
        {"ESERV": "D", "BOX": "I", "STATUS": "30", "ID": "SEF-7", "BRDOK": "U-7", "PIB": "101134702", "CODE": "380", "PATH": "%1", "FILE": "ubl7.xml"},
        {"ESERV": "D", "BOX": "O", "STATUS": "30", "ID": "SEF-9", "BRDOK": "F-1", "PIB": "101134702", "CODE": "380", "PATH": "%1", "FILE": "ubl9.xml"},
        {"ESERV": "D", "BOX": "S", "STATUS": "10", "ID": "PE-1", "BRDOK": "K-1", "PIB": "101134702", "CODE": "", "PATH": "%1", "FILE": "pe5.json"},
        {"ESERV": "D", "BOX": "T", "STATUS": "10", "ID": "EPP-1", "BRDOK": "EPP 03", "PIB": "", "CODE": "", "PATH": "%1", "FILE": "epp1.json"},
        {"ESERV": "D", "BOX": "Z", "STATUS": "20", "ID": "ZE-1", "BRDOK": "ZE 03", "PIB": "", "CODE": "", "PATH": "%1", "FILE": "ze1.json"},
        {"ESERV": "M", "BOX": "I", "STATUS": "30", "ID": "SEF-M", "BRDOK": "M-1", "PIB": "101134702", "CODE": "380", "PATH": "%1", "FILE": "m1.xml"})j")
                            .arg(path);
    // The register is spliced into the common reply by text replacement: first its field types,
    // then its rows, then its documents. A replacement whose pattern is not found changes nothing
    // and reports nothing, so the patterns must stay spelled exactly as snapshotReply() writes
    // them.
    QByteArray reply = snapshotReply();
    reply.replace(R"j("F_NALOG": {)j", R"j("ERAC": {"ESERV": {"Type": "varchar(1)"}, "BOX": {"Type": "varchar(1)"},
                  "STATUS": {"Type": "varchar(2)"}, "ID": {"Type": "varchar(40)"}, "BRDOK": {"Type": "varchar(20)"},
                  "PIB": {"Type": "varchar(13)"}, "CODE": {"Type": "varchar(3)"}, "PATH": {"Type": "varchar(60)"},
                  "FILE": {"Type": "varchar(60)"}},
          "F_NALOG": {)j");
    // The pattern is an empty dictionaries object, so this works only while the common reply
    // carries no dictionaries of its own.
    reply.replace(R"j("dictionaries": {})j", R"j("dictionaries": {"ERAC": [)j" + erac.toUtf8() + "]}");
    // The PE document repeats the ID, number, party, year and period that its register row and the
    // run have, because the pass compares them before it takes links. It names three related
    // records, the middle one with an empty record ID, and the tests expect two links from it.
    reply.replace(R"j("documents": {)j", R"j("documents": {
        "PE:5": {"path": "\\dok\\pe5.json", "document": {"DocumentDirection": "0", "InternalInvoiceOption": "1",
                 "RelatedInternalInvoiceOption": "2", "IndividualVatId": "PE-1", "CalculationNumber": "K-1",
                 "RelatedPartyIdentifier": "101134702", "Year": 2026, "VatPeriod": "3",
                 "RelatedVatRecords": [{"RelatedIndividualVatRecordId": "PE-0", "InternalInvoiceNumber": "AV-1"},
                                       {"RelatedIndividualVatRecordId": "", "InternalInvoiceNumber": "AV-2"},
                                       {"RelatedIndividualVatRecordId": "PE-00", "InternalInvoiceNumber": "AV-3"}]}},
        "EPP:1": {"path": "\\dok\\epp1.json", "document": {"Status": "Sent"}},)j");
    return reply;
}

// Gives a null string when the file cannot be opened, so the constructor below would then register
// that program with empty text.
QString workflowProgram(const QString& name)
{
    QFile f(test::sourceDir() + s("/vat/legacy/workflow/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A firm whose programs are the real texts from the source tree with a few replaced by small ones.
// The constructor fills the program table, setup() turns the stored folder and rows into a book
// and a snapshot, and PassRun runs commands on the outcome. Tests may still replace entries of
// programs->files after construction.
struct PassFirm : Firm
{
    // The defaults give the complete March case; a test passes only what it wants to vary. Without
    // withUstat the book is built with no USTAT field at all, which is not the same as a field
    // holding blanks.
    explicit PassFirm(QString folder = s("\\dok\\"), std::vector<BookRow> rows = marchBooks(), bool withUstat = true)
        : m_folder(std::move(folder))
        , m_rows(std::move(rows))
        , m_withUstat(withUstat)
    {
        // The real texts go in first. The inserts that follow use the same table, so a small
        // program with the same name takes the place of the real one; turned round, the real text
        // would win.
        const QDir dir(test::sourceDir() + s("/vat/legacy/workflow"));
        for (const QString& name : dir.entryList(QDir::Files))
            programs->files.insert(name, workflowProgram(name));
        // This one program is taken from the demo firm's APL resources, as the loop above reads
        // only the workflow folder.
        QFile map(test::sourceDir() + s("/appserver/resources/demo_vat/APL/PDV_PRMP.CMD"));
        map.open(QIODevice::ReadOnly);
        programs->files.insert(s("PDV_PRMP.CMD"), QString::fromUtf8(map.readAll()));
        // Stand-ins for the compiled programs built elsewhere.
        programs->files.insert(s("PDV_PRDE.CMD"), s("PARAMETERS a, b\n"
                                                    "IF VALTYPE(a) != 'C' .OR. VALTYPE(b) != 'C'\n"
                                                    "  RETURN .F.\n"
                                                    "ENDIF\n"
                                                    "RETURN RTRIM(a) == RTRIM(b)\n"));
        // Only an IO row gets a confirmed event, here a link to the advance SEF-AV with number
        // AV-1. That is why the IO row later appears as a "PE" member carrying SEF-AV and AV-1 and
        // not its own I-1.
        programs->files.insert(s("PDV_PEAD.CMD"), s("PARAMETERS aRaw, aEvents\n"
                                                    "IF aRaw[1] == 'IO'\n"
                                                    "  RETURN {1, 0, 0, 'potvrdjeno', {'UR', 'SEF-AV', 'AV-1', '101134702'}}\n"
                                                    "ENDIF\n"
                                                    "RETURN {0, 0, 0, '', {}}\n"));
        // Gives one projection for each position pair in element 9 of the raw row, with the amount
        // in the first of five slots, and for IO a second one with the amount in the second slot.
        // The IO pair {"8a.5", 20} thus yields P8a.5 with {20, 0, 0, 0, 0} and P2 with {0, 20, 0,
        // 0, 0}. A row without pairs yields an empty array, which the pass turns into a marked
        // member.
        programs->files.insert(s("PDV_PRDJ.CMD"), s("PARAMETERS aRaw, aMap, aSchema, aDefs, aGuards, aSeed, aEvents, aInput\n"
                                                    "LOCAL aOut := {}, i\n"
                                                    "FOR i := 1 TO Len(aRaw[9])\n"
                                                    "  AADD(aOut, {'P' + aRaw[9, i, 1], {aRaw[9, i, 2], 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''})\n"
                                                    "  IF aRaw[1] == 'IO'\n"
                                                    "    AADD(aOut, {'P2', {0, aRaw[9, i, 2], 0, 0, 0}, {.F., .T., .F., .F., .F.}, 'drugi'})\n"
                                                    "  ENDIF\n"
                                                    "NEXT\n"
                                                    "RETURN aOut\n"));
        // Returns a group whatever it is given, with the number of sent records as its amount. A
        // result of {} in a test therefore proves that the pass did not call it.
        programs->files.insert(s("PDV_RKGR.CMD"), s("PARAMETERS a1, a2, aEp, aZe, aSent, aSef, nTol\nRETURN {{'G1', Len(aSent)}}\n"));
        // Three guides in the 16-element layout of a control row. The first points to U-7 and
        // "UR:SEF-7", which is already in the control rows; the other two name documents that are
        // not, so they have to be appended.
        programs->files.insert(
            s("PDV_PPGD.CMD"),
            s("PARAMETERS aMembers, aCtx, nTol, aP1, aGroups, aSent, aFinal\n"
              "RETURN {{'SMERNICA', '', 'U-7', '101134702', '', 0, '', NIL, NIL, NIL, NIL, 'UR:SEF-7', '', 'Proveriti odbitak', 0, 'KONTROLA'},"
              " {'USAGLASENO PREKO EPP', '', 'Z-1', '101134702', '', 0, '', NIL, NIL, NIL, NIL, 'UR:SEF-Z', '', 'Usaglaseno', 0, 'KONTROLA'},"
              " {'ODBITAK PROVERITI', '', 'Z-2', '101134702', '', 0, '', NIL, NIL, NIL, NIL, 'UR:SEF-Y', '', 'Odbitak', 0, 'KONTROLA'}}\n"));
        // Returns one ledger row per raw row. Only IR gets a state that asks for a POPDV check, so
        // exactly one check row may follow from it. The amounts 1 to 5 and the words "razlog" and
        // "akcija" are easy to recognise when the pass copies them into that row.
        programs->files.insert(s("PDV_RKLC.CMD"),
                               s("PARAMETERS aRaw, aBook, aSef, aGroups, aRecords, aT, aZ, aControl, lOk, nTol, cId, aFiles, cPib\n"
                                 "LOCAL aOut := {}, i, r\n"
                                 "FOR i := 1 TO Len(aRaw)\n"
                                 "  r := aRaw[i]\n"
                                 "  AADD(aOut, {r[11], r[1], r[4], r[5], r[6], r[7], r[12], '01', r[2], r[3], {1, 2, 3, 4, 5},"
                                 " IIF(r[1] == 'IR', 'PRELIMINARNA ODGOVARA - PROVERITI POPDV', 'USAGLASENO SA PRELIMINARNOM'), {}, 'razlog', 'akcija',"
                                 " .T., .T., .F., '', r})\n"
                                 "NEXT\n"
                                 "RETURN aOut\n"));
        // What the dialog binds for the chosen return 1017.
        programs->files.insert(s("T_BIND.CMD"),
                               s("SAVE_FARR('/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR', '', {'PPP_REK_SELECTED_1', '123456789', 'M03', '2026', 'SEFD', '1017', '/pdv/PDV_period_PPP_SEFD_ID1017', ''})\n"
                                 "SAVE_FARR('/pdv/PDV_period_PPP_SEFD_ID1017_AN_META.VAR', '', {'PPP_ANALYTICS_1', '123456789', 'M03', '2026', 'SEFD', '1017', '', ''})\n"
                                 "MEMOWRIT('/pdv/PDV_period_PPP_SEFD_ID1017_P1.JSON', '{\"PPP\": {\"1.1\": 1000}}')\n"
                                 "MEMOWRIT('/pdv/PDV_period_PPP_SEFD_ID1017_AN.DAT', '\"Pozicija\",\"Broj\",\"SEF\",\"Izvor\"' + CHR(13) + CHR(10) + "
                                 "'\"3.2\",\"F-1\",\"SEF-9\",\"Elektronska faktura\",\"izlaz\",\"101134702\",\"\",\"\",\"1000.00\",\"200,00\",\"\",\"\",\"\"' + CHR(13) + CHR(10) + "
                                 "'\"8a.2\",\"U-7\",\"SEF-7\",\"Zbirna evidencija\",\"ulaz\",\"101134702\",\"\",\"\",\"\",\" \",\"\",\"\",\"\"' + CHR(13) + CHR(10) + "
                                 "'\"6.1\",\"U-8\",\"SEF-8\",\"Elektronska faktura\",\"ulaz\",\"101134702\",\"\",\"\",\"50\",\"\",\"\",\"\",\"\"' + CHR(13) + CHR(10) + "
                                 "'\"8v\",\"E-1\",\"\",\"EPP prethodni porez\",\"ulaz\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"7\"')\n"
                                 "RETURN .T.\n"));
        // Saves an input list but no chosen return, the reverse of T_BIND. The list has two
        // elements, the second an array, which is the form the pass accepts.
        programs->files.insert(s("T_LIST.CMD"), s("SAVE_FARR('/pdv/PDV_period_CSV.VAR', '', {'SEF', {{'U-7', '101134702'}}})\nRETURN .T.\n"));
    }

    // Extends Firm::setup() with the book and the register. Folder and rows are read at the time
    // of the call, and a new snapshot is made each time, so a test that needs a changed reply
    // replaces the snapshot in the returned setup before it builds the runtime.
    PdvWorkflowSetup setup()
    {
        PdvWorkflowSetup out = Firm::setup();
        out.result = passBooks(m_rows, m_withUstat);
        out.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(snapshot(m_folder)).map(), s("2026-03-01"),
                                                           s("2026-03-31"));
        return out;
    }

    // Goes into PATH of the register rows, trailing blanks included.
    QString m_folder;
    std::vector<BookRow> m_rows;
    bool m_withUstat;
};

// X2CCC where the compiled workflow functions are not installed yet: equal values, equal images.
void withValueImage(PdvWorkflowRuntime& run)
{
    // A function that is already installed is kept. The callers run this after initialize(), so
    // that such a function has had the chance to be there.
    if (!run.rt().hasFunction(s("X2CCC")))
        run.rt().registerFunction(s("X2CCC"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
            return ZuvValue(QString::fromStdString(legacyText(a.arg(0))));
        });
}

// A runtime made ready for commands. The tests declare the firm before it, so the firm outlives
// it; programs the firm replaces later and its abandoned flag still take effect in a running pass.
struct PassRun
{
    explicit PassRun(PassFirm& firm)
        : run(firm.setup())
    {
        run.initialize();
        withValueImage(run);
    }

    // Runs the pass in READ with an empty array as progress handle, which sends the progress to
    // the status line. NIL in that place would make the pass open its own progress window.
    ZuvValue read(const QString& base = s("/pdv/period"), const ZuvValue& progress = list({}), const ZuvValue& input = {})
    {
        return run.command(s("PDV_RKPA.CMD"), pass(s("READ"), base, progress, input));
    }
    // Builds the 14 arguments in the order the program declares them: mode first, base name third,
    // period fourth, signature ninth, progress tenth and the optional return last. The program
    // takes them by position, so an argument left out would shift those after it. Callers that
    // need another period overwrite index 3.
    static ZuvList pass(const QString& mode, const QString& base, const ZuvValue& progress, const ZuvValue& input = {})
    {
        return {ZuvValue(mode),        ZuvValue(s("PDV_FLOW")), ZuvValue(base), ZuvValue(s("M03")),
                list({}),              list({}),                list({}),       ZuvValue(ZuvNumber::fromInt(1, 0)),
                ZuvValue(s("SIG")),    progress,                list({}),       list({}),
                ZuvValue(),            input};
    }

    PdvWorkflowRuntime run;
};

// Shortens a control row to elements 1, 3 and 14, its state, document number and text, so that one
// comparison covers the content and the order of the rows.
std::vector<QString> states(const ZuvValue& controlRows)
{
    std::vector<QString> out;
    for (const ZuvValue& row : items(controlRows))
        out.push_back(text(at(row, 1)) + u'|' + text(at(row, 3)) + u'|' + text(at(row, 14)));
    return out;
}

TEST(PdvRecapPassTest, ReadGathersTheRegisterChecksAndGuidesIntoTheResult)
{
    PassFirm firm;
    PassRun pass(firm);
    // Has to come before the read and in the same run, since the pass looks for the chosen return
    // in files that this program saves.
    pass.run.command(s("T_BIND.CMD"));
    const ZuvValue result = pass.read();
    ASSERT_TRUE(result.isArray()) << legacyText(result);
    ASSERT_EQ(items(result).size(), 12u);
    EXPECT_EQ(at(result, 1), ZuvValue(s("RK_P1_LINKS_1")));
    EXPECT_EQ(at(result, 2), ZuvValue(s("123456789")));
    EXPECT_EQ(at(result, 3), ZuvValue(s("2026")));
    EXPECT_EQ(at(result, 4), ZuvValue(s("period")));
    EXPECT_EQ(at(result, 5), ZuvValue(s("SIG")));
    EXPECT_EQ(at(result, 6), ZuvValue(QString())) << "no saved input list";
    EXPECT_EQ(at(result, 7), ZuvValue(s("{\"PPP\": {\"1.1\": 1000}}")));
    EXPECT_TRUE(text(at(result, 8)).startsWith(s("\"Pozicija\"")));
    // DTOS(DATE()) + " " + TIME()
    EXPECT_EQ(text(at(result, 11)).size(), 14);
    // Eight date digits, one blank and five characters of time make up the 14.
    EXPECT_EQ(text(at(result, 11)).mid(8, 1), s(" "));

    const ZuvValue& control = at(result, 9);
    // My RKPC marks the UR book row without a position; the first guide matches it, the second
    // ("USAGLASENO PREKO EPP") is appended uncounted, the third appended and counted; then the
    // note of the missing input list and the IR item the row ledger asks to check.
    EXPECT_EQ(states(at(control, 1)),
              (std::vector<QString>{s("SMERNICA|U-7|Proveriti odbitak"), s("NEPOTVRDJEN IZNOS|A-1|Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "),
                                    s("USAGLASENO PREKO EPP|Z-1|Usaglaseno"), s("ODBITAK PROVERITI|Z-2|Odbitak"),
                                    s("NEPOTPUNI IZVORI||Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."),
                                    s("PROVERITI POPDV|F-1|razlog akcija")}));
    // Six rows but a count of five, because the row settled through the EPP is listed without
    // being counted. The first guide took over the row of U-7, so that row still counts once.
    EXPECT_EQ(at(control, 6), ZuvValue(2 + 1 + 1 + 1)) << "RKPC's two, the third guide, the note, the POPDV check";
    // The amounts are the first four of the ledger row's five, and its reason and action are
    // joined by a blank. Element 12 has the form "UR:SEF-7" in the guides; this invoice has
    // neither part, so only the colon is left.
    const ZuvValue& check = at(at(control, 1), 6);
    EXPECT_EQ(legacyText(check), R"({"PROVERITI POPDV", "IR", "F-1", "101134702", "10", 1, " 3.2 ", 1, 2, 3, 4, ":", "", "razlog akcija", 1, "KONTROLA"})");

    const ZuvValue& sources = at(result, 12);
    ASSERT_EQ(items(sources).size(), 11u);
    EXPECT_EQ(at(sources, 1), ZuvValue(s("/pdv/PDV_period_CSV.VAR")));
    EXPECT_EQ(at(sources, 2), ZuvValue(s("/pdv/PDV_period_PPP_SEFD_ID1017_P1.JSON")));
    EXPECT_EQ(at(sources, 3), ZuvValue(s("/pdv/PDV_period_PPP_SEFD_ID1017_AN.DAT")));
    EXPECT_EQ(at(sources, 4), ZuvValue(s("D")));
    EXPECT_EQ(at(sources, 5), ZuvValue(s("1017")));
    // The 1 is the number of sent records handed to PDV_RKGR, so this also shows that the sent
    // records were gathered before the groups were made.
    EXPECT_EQ(legacyText(at(sources, 6)), R"({{"G1", 1}})");
    EXPECT_EQ(legacyText(at(sources, 7)), R"({{.T., "EP", "EPP-1", {}}})") << "the sent EPP only; the summary record is in work";
    // The "**" row is the fifth and does not reach the ledger.
    EXPECT_EQ(items(at(sources, 10)).size(), 4u) << "the four kept book rows";
    EXPECT_EQ(at(sources, 11), ZuvValue(s("/apl/PDV_PRSC.VAR"))) << "which schema ran";
    // The progress went through the run's status line.
    EXPECT_TRUE(firm.statuses.contains(s("Ucitavanje ERAC podataka — SQL upit u toku")));
    // Six rows are in the register, but the one with ESERV "M" belongs to the other service and is
    // not part of the total.
    EXPECT_TRUE(firm.statuses.contains(s("Citanje ERAC zapisa — 5 / 5")));
    EXPECT_TRUE(firm.statuses.contains(s("Citanje PE veza — 1 / 1")));
}

// Only the input list is saved, so the pass must give reasons for the checks it leaves out and
// still do those that need the books alone. U-7 keeps its own unconfirmed row here, as no guide
// replaces it, and the note about the input list is absent.
TEST(PdvRecapPassTest, WithoutABoundReturnTheChecksOfThePreliminaryAreLeftOut)
{
    PassFirm firm;
    PassRun pass(firm);
    pass.run.command(s("T_LIST.CMD"));
    const ZuvValue result = pass.read();
    ASSERT_TRUE(result.isArray()) << legacyText(result);
    const ZuvValue& sources = at(result, 12);
    EXPECT_EQ(at(sources, 5), ZuvValue(QString()));
    // PDV_RKGR would have returned a G1 row even for no records, so the empty array shows that it
    // was not called.
    EXPECT_EQ(legacyText(at(sources, 6)), "{}");
    // With no return chosen the file name still gets a fixed middle part, NO_SELECTED, and so
    // cannot meet the file of a real return.
    EXPECT_EQ(at(sources, 2), ZuvValue(s("/pdv/PDV_period_PPP_SEFD_NO_SELECTED_P1.JSON")));
    EXPECT_FALSE(text(at(result, 6)).isEmpty()) << "the saved input list";
    // No guide, group or trace program ran; the note of the unusable analytics names the reason.
    EXPECT_EQ(states(at(at(result, 9), 1)),
              (std::vector<QString>{s("NEPOTVRDJEN IZNOS|U-7|Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "),
                                    s("NEPOTVRDJEN IZNOS|A-1|Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "),
                                    s("NEPOTPUNI IZVORI||Kontrola prema preliminarnoj nije moguca: Nije izabrana sacuvana SEF prijava. "
                                      "Otvoriti listu sacinjenih prijava i Analitiku Priloga 1 zeljenog ID-a, pa ponoviti REKAPITULACIJU."),
                                    s("PROVERITI POPDV|F-1|razlog akcija")}));
}

// PROJECT returns five elements: the members, the notes, the Appendix 1 values, the ID of the
// return and whether the preliminary can be used. The call also passes a return with ID 9999, and
// the expected 1017 shows that the saved choice is used in this mode.
TEST(PdvRecapPassTest, ProjectStopsAfterTheBookMembers)
{
    PassFirm firm;
    PassRun pass(firm);
    pass.run.command(s("T_BIND.CMD"));
    // A return passed by the caller counts in READ only.
    const ZuvValue result = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), ZuvValue(),
                                                                              list({ZuvValue(s("X")), ZuvValue(2), ZuvValue(3), ZuvValue(4), ZuvValue(5), ZuvValue(s("9999"))})));
    ASSERT_EQ(items(result).size(), 5u) << legacyText(result);
    // IR, UR and PA give one row each and IO gives two.
    EXPECT_EQ(items(at(at(result, 1), 1)).size(), 5u) << "book member rows";
    EXPECT_EQ(items(at(at(result, 1), 2)).size(), 4u) << "SEF member rows";
    EXPECT_EQ(legacyText(at(result, 2)), R"({"Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."})");
    // The JSON object comes back as nested name and value pairs, not as its text, unlike in READ,
    // where element 7 of the result is the file as saved.
    EXPECT_EQ(legacyText(at(result, 3)), R"({{"PPP", {{"1.1", 1000}}}})");
    EXPECT_EQ(at(result, 4), ZuvValue(s("1017")));
    EXPECT_EQ(at(result, 5), ZuvValue(true));
}

// Varies one saved input at a time on top of a complete binding. Trouble with the return or its
// analytics clears the ID and the SEF members, while trouble with the input list only adds a note
// and leaves the return usable. An input list with no rows is still a list, so it gives no note.
TEST(PdvRecapPassTest, NotesOfTheInputsThatCannotBeUsed)
{
    struct Case
    {
        const char* prepare;
        const char* notes;
        bool ok;
    };
    const Case cases[] = {
        // Analytics stamped for another year: the binding's reason is empty, two blanks before the tail.
        {"SAVE_FARR('/pdv/PDV_period_PPP_SEFD_ID1017_AN_META.VAR', '', {'PPP_ANALYTICS_1', '123456789', 'M03', '2025', 'SEFD', '1017'})",
         R"({"Kontrola prema preliminarnoj nije moguca:  Otvoriti listu sacinjenih prijava i Analitiku Priloga 1 zeljenog ID-a, pa ponoviti REKAPITULACIJU.", )"
         R"("Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."})",
         false},
        // An input list of another length, or whose rows are no array, is no list.
        {"SAVE_FARR('/pdv/PDV_period_CSV.VAR', '', {'SEF', {}, 1})",
         R"({"Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."})", true},
        {"SAVE_FARR('/pdv/PDV_period_CSV.VAR', '', {'SEF', 'x'})",
         R"({"Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."})", true},
        {"SAVE_FARR('/pdv/PDV_period_CSV.VAR', '', {'SEF', {}})", "{}", true},
        // Another firm's return.
        {"SAVE_FARR('/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR', '', {'PPP_REK_SELECTED_1', '999', 'M03', '2026', 'SEFD', '1017'})",
         R"({"Kontrola prema preliminarnoj nije moguca: Izabrana prijava pripada drugoj firmi. Otvoriti listu sacinjenih prijava i Analitiku Priloga 1 zeljenog ID-a, pa ponoviti REKAPITULACIJU.", )"
         R"("Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna."})",
         false},
    };
    for (const Case& c : cases) {
        PassFirm firm;
        PassRun pass(firm);
        pass.run.command(s("T_BIND.CMD"));
        // Runs after T_BIND so that the expression overwrites one of the files T_BIND has just
        // saved; in the other order T_BIND would undo the change.
        pass.run.command(s("T_EVAL.CMD"), {ZuvValue(s(c.prepare))});
        const ZuvValue r = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), list({})));
        ASSERT_EQ(items(r).size(), 5u) << c.prepare;
        EXPECT_EQ(legacyText(at(r, 2)), c.notes) << c.prepare;
        EXPECT_EQ(at(r, 5), ZuvValue(c.ok)) << c.prepare;
        EXPECT_EQ(at(r, 4), ZuvValue(c.ok ? s("1017") : QString())) << c.prepare;
        if (!c.ok)
            EXPECT_EQ(items(at(at(r, 1), 2)).size(), 0u) << "the default analytics hold no rows";
    }
}

// Checks that a period without register rows gives empty arrays and not NIL, and that no progress
// is reported for a walk over nothing, such as "0 / 0".
TEST(PdvRecapPassTest, AnEmptyRegisterLeavesItsArraysEmpty)
{
    PassFirm firm;
    firm.m_folder = s("\\dok\\");
    PdvWorkflowSetup setup = firm.setup();
    QByteArray reply = snapshot(s("\\dok\\"));
    // Cuts out the rows by text. The field types start with "ERAC": { and the rows with "ERAC": [,
    // so the search finds the rows only. The end is the first bracket after m1.xml, which works
    // while that file is named in the last row and no later row follows it.
    const qsizetype from = reply.indexOf("\"ERAC\": [");
    const qsizetype to = reply.indexOf(']', reply.indexOf("m1.xml"));
    reply.replace(from, to - from + 1, "\"ERAC\": []");
    setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(reply).map(), s("2026-03-01"), s("2026-03-31"));
    firm.programs->files.insert(s("PDV_RKSA.CMD"), s("PARAMETERS aFiles, aCtx\nRETURN aFiles\n"));
    // Hands its last argument back whole, so the control result shows both gathered arrays,
    // records and links. Other tests return o[2] and see the links alone.
    firm.programs->files.insert(s("PDV_RKPC.CMD"), s("PARAMETERS b, f, t, z, i, l, o\nRETURN {{}, o, 0, 0, 0, 0}\n"));
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    withValueImage(run);
    const ZuvValue result = run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("READ"), s("/pdv/period"), list({})));
    ASSERT_TRUE(result.isArray()) << legacyText(result);
    EXPECT_EQ(legacyText(at(at(result, 9), 2)), "{{}, {}}") << "no records, no links";
    EXPECT_EQ(legacyText(at(at(result, 12), 7)), "{}") << "no sent records";
    for (const QString& status : firm.statuses)
        EXPECT_FALSE(status.startsWith(s("Citanje ERAC zapisa")) || status.startsWith(s("Citanje PE veza"))) << status.toStdString();
}

// The chosen return as the workflow dialog binds it: the pass finds its Appendix 1 and analytics.
TEST(PdvRecapPassTest, AReturnBoundByTheDialogIsUsed)
{
    PassFirm firm;
    PassRun pass(firm);
    // Does through the dialog's own code what T_BIND writes by hand, so this test fails if the
    // files written by bindSelected() and those read by the pass drift apart.
    PdvReturnBinding chosen;
    chosen.id = s("1017");
    chosen.service = s("SEFD");
    chosen.appendixJson = QByteArray("{\"PPP\": {\"1.1\": 1000}}");
    for (int i = 0; i < 13; ++i)
        chosen.header.append(QStringLiteral("K%1").arg(i));
    // A table row is keyed C0 to C12, 13 cells in the column order of the saved analytics; the
    // five amounts are the last of them, C8 to C12.
    QHash<QString, QString> row;
    const char* cells[] = {"3.2", "F-1", "SEF-9", "Elektronska faktura", "izlaz", "101134702", "", "", "1000.00", "200.00", "", "", ""};
    for (int i = 0; i < 13; ++i)
        row.insert(QStringLiteral("C%1").arg(i), s(cells[i]));
    chosen.rows = {row};
    PdvWorkflowModels(pass.run).bindSelected(chosen);
    const ZuvValue r = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), list({})));
    ASSERT_EQ(items(r).size(), 5u) << legacyText(r);
    EXPECT_EQ(at(r, 4), ZuvValue(s("1017")));
    EXPECT_EQ(at(r, 5), ZuvValue(true));
    ASSERT_EQ(items(at(at(r, 1), 2)).size(), 1u);
    // The first 63 characters are exactly the expected text, up to the closing brace of the
    // amounts. Whoever changes the expected text has to change the length too.
    EXPECT_EQ(legacyText(at(at(at(r, 1), 2), 1)).substr(0, 63), R"({"IR", "SEF-9", "3.2", "F-1", "101134702", {1000, 200, 0, 0, 0})");
}

// Looks at the members themselves: how a book row becomes none, one or two members, what raw row
// stays attached to each, and how the analytics rows are sorted into kinds.
TEST(PdvRecapPassTest, MembersClassifyTheBooksAndTheAnalytics)
{
    PassFirm firm;
    PassRun pass(firm);
    pass.run.command(s("T_BIND.CMD"));
    const ZuvValue project = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), list({})));
    const ZuvValue& book = at(at(project, 1), 1);
    // IR with one pair; UR without pairs (a marked row); IO with an event and two projections; PA
    // without pairs. The "**" row is left out.
    std::vector<std::string> shown;
    // Takes elements 1, 2, 3, 4, 8 and 11; the raw row in element 9 is checked apart, because it
    // would make these lines unreadable.
    for (const ZuvValue& m : items(book))
        shown.push_back(legacyText(list({at(m, 1), at(m, 2), at(m, 3), at(m, 4), at(m, 8), at(m, 11)})));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         R"({"IR", "", "P3.2", "F-1", "IR / 10 / r.br. 1 / F-1", ""})",
                         R"({"UR", "SEF-7", "", "U-7", "UR / 20 / r.br. 1 / U-7", "Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "})",
                         R"({"PE", "SEF-AV", "P8a.5", "AV-1", "IO / 30 / r.br. 1 / I-1", ""})",
                         R"({"PE", "SEF-AV", "P2", "AV-1", "IO / 30 / r.br. 1 / I-1", "drugi"})",
                         R"({"IR", "", "", "A-1", "PA / 40 / r.br. 1 / A-1", "Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "})"}));
    // The raw rows: 16 elements; the IO row's amounts take OSN18 and OSN8; USTAT "v" is not "V".
    const ZuvValue& ir = at(at(book, 1), 9);
    EXPECT_EQ(legacyText(ir), R"({"IR", "", "", "F-1", "101134702", "10", 1, ?, {{"3.2", 1000}}, .F., 1, " 3.2 ", "", {100, 200, 300, 400, 500}, {"R", "01"}, "V"})");
    const ZuvValue& io = at(at(book, 3), 9);
    EXPECT_EQ(items(io).size(), 16u);
    EXPECT_EQ(at(io, 13), ZuvValue(s("STORNO_ODBITAK")));
    // Against the IR row's {100, 200, 300, 400, 500} only the second and fourth amounts differ.
    EXPECT_EQ(legacyText(at(io, 14)), "{100, 600, 300, 700, 500}");
    EXPECT_EQ(legacyText(at(io, 9)), R"({{"8a.5", 20}})");
    // Compares the arrays themselves and not their contents. Since both members share one raw row,
    // a change made through one is seen through the other.
    EXPECT_TRUE(at(at(book, 3), 9).array() == at(at(book, 4), 9).array()) << "one raw row for both members";
    EXPECT_EQ(legacyText(at(at(at(book, 5), 9), 14)), "{NIL, NIL, NIL, NIL, NIL}");
    EXPECT_EQ(at(at(at(book, 5), 9), 16), ZuvValue(s("v")));

    // The kind follows from the source text and direction: an electronic invoice is IR on output
    // and UR on input, a summary record ZE, an EPP row EP. The flags tell an empty cell from a
    // filled one: the ZE row has a single blank in its second amount, which counts as present with
    // the value 0. "200,00" with a decimal comma is read as 200.
    const ZuvValue& sef = at(at(project, 1), 2);
    std::vector<std::string> kinds;
    for (const ZuvValue& m : items(sef))
        kinds.push_back(legacyText(list({at(m, 1), at(m, 2), at(m, 6), at(m, 7), at(m, 8), at(m, 12)})));
    EXPECT_EQ(kinds, (std::vector<std::string>{
                         R"({"IR", "SEF-9", {1000, 200, 0, 0, 0}, {.T., .T., .F., .F., .F.}, "Elektronska faktura / izlaz", 1})",
                         R"({"ZE", "SEF-7", {0, 0, 0, 0, 0}, {.F., .T., .F., .F., .F.}, "Zbirna evidencija / ulaz", 2})",
                         R"({"UR", "SEF-8", {50, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "Elektronska faktura / ulaz", 3})",
                         R"({"EP", "", {0, 0, 0, 0, 7}, {.F., .F., .F., .F., .T.}, "EPP prethodni porez / ulaz", 4})"}));
}

// Each case is reduced to one text. With a single book row it shows the raw amounts, USTAT and the
// member kind; otherwise it shows the numbers of members followed by the kinds. A result that is
// no array is printed as it is, which gives "NIL" for an unknown or empty mode.
TEST(PdvRecapPassTest, EdgeCasesOfTheBookPass)
{
    struct Case
    {
        const char* mode;
        std::vector<BookRow> rows;
        bool withUstat;
        const char* expected;
    };
    const Case cases[] = {
        // Any other mode gives NIL.
        {"OTHER", marchBooks(), true, "NIL"},
        {"", marchBooks(), true, "NIL"},
        // An empty book: no book member, the analytics still read.
        {"PROJECT", {}, true, "0 book, 4 SEF"},
        // No USTAT field: five NIL amounts, element 16 the empty text.
        {"PROJECT", {{"UR", "1", 1, "U-1", "", "", "8a.2", 100, ""}}, false, "{NIL, NIL, NIL, NIL, NIL}|\"\"|UR"},
        // U0 goes to UR, TT to PE.
        {"PROJECT", {{"U0", "1", 1, "U-1", "", "", "", 0, "V"}, {"TT", "1", 2, "T-1", "", "", "", 0, "V"}}, true, "2 book, 4 SEF|UR|PE"},
    };
    for (const Case& c : cases) {
        PassFirm firm(s("\\dok\\"), c.rows, c.withUstat);
        PassRun pass(firm);
        pass.run.command(s("T_BIND.CMD"));
        const ZuvValue r = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s(c.mode), s("/pdv/period"), list({})));
        std::string shown;
        if (!r.isArray()) {
            shown = legacyText(r);
        } else {
            const ZuvValue& book = at(at(r, 1), 1);
            // The one-row form reads element 9 of the first member, so it needs a row that does
            // become a member.
            if (c.rows.size() == 1) {
                shown = legacyText(at(at(at(book, 1), 9), 14)) + "|" + legacyText(at(at(at(book, 1), 9), 16)) + "|"
                        + text(at(at(book, 1), 1)).toStdString();
            } else {
                shown = std::to_string(items(book).size()) + " book, " + std::to_string(items(at(at(r, 1), 2)).size()) + " SEF";
                for (const ZuvValue& m : items(book))
                    shown += "|" + text(at(m, 1)).toStdString();
            }
        }
        EXPECT_EQ(shown, c.expected) << c.mode << " " << c.rows.size();
    }
}

TEST(PdvRecapPassTest, AnInvalidAmountOfTheAnalyticsEndsThePassWithItsMessage)
{
    PassFirm firm;
    PassRun pass(firm);
    pass.run.command(s("T_BIND.CMD"));
    // Replaces the analytics saved by T_BIND with a header and one row whose ninth cell, the first
    // amount, is "12a". The pass has to give up as a whole and not count the amount as zero.
    pass.run.files().writeBytes(s("/pdv/PDV_period_PPP_SEFD_ID1017_AN.DAT"),
                                QByteArray("\"h\"\r\n\"3.2\",\"F-1\",\"S\",\"x\",\"y\",\"1\",\"\",\"\",\"12a\",\"\",\"\",\"\",\"\"\r\n"));
    EXPECT_TRUE(pass.read().isNil());
    EXPECT_TRUE(pass.run.messages().contains(s("Neispravan CSV iznos; poredjenje nije izvrseno.")));
}

TEST(PdvRecapPassTest, ABookWithoutTheAnalyticPositionsIsRefused)
{
    PassFirm firm;
    PdvWorkflowSetup setup = firm.setup();
    // bookRows() gives a book without the analytic positions and SEF links, which the pass needs
    // before it can read anything, so it returns NIL with a message that asks for a new
    // calculation.
    setup.result = bookRows();
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    withValueImage(run);
    EXPECT_TRUE(run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("READ"), s("/pdv/period"), list({}))).isNil());
    EXPECT_TRUE(run.messages().contains(s("Obracun nema potrebne analiticke pozicije i SEF veze. Ponovite obracun.")));
}

// The register's folders against the base name: a folder without a drive takes the base name's
// drive (both for the sent records and the PE documents), a folder with a drive or a network
// folder stays as it is; every name is read inside the run's own file space, so a drive finds the
// run's document and a network share finds nothing.
TEST(PdvRecapPassTest, RegisterFoldersAgainstTheBaseName)
{
    struct Case
    {
        const char* folder;
        const char* base;
        const char* sentPath;
        size_t links;
    };
    const Case cases[] = {
        {"\\dok\\", "C:\\pdv\\period", "C:\\dok\\epp1.json", 2},
        {"\\dok\\", "/pdv/period", "\\dok\\epp1.json", 2},
        {"D:\\dok\\", "C:\\pdv\\period", "D:\\dok\\epp1.json", 2},
        {"\\\\srv\\dok\\", "C:\\pdv\\period", "\\\\srv\\dok\\epp1.json", 0},
        {"\\dok\\   ", "C:\\pdv\\period", "C:\\dok\\epp1.json", 2},
    };
    for (const Case& c : cases) {
        PassFirm firm(s(c.folder));
        // The sent record rows and the PE links as the pass hands them on.
        firm.programs->files.insert(s("PDV_RKSA.CMD"), s("PARAMETERS aFiles, aCtx\nRETURN aFiles\n"));
        // Returns only the links out of its last argument, so they can be counted in element 2 of
        // the control result.
        firm.programs->files.insert(s("PDV_RKPC.CMD"), s("PARAMETERS b, f, t, z, i, l, o\nRETURN {{}, o[2], 0, 0, 0, 0}\n"));
        PassRun pass(firm);
        pass.run.command(s("T_BIND.CMD"));
        const ZuvValue result = pass.read(s(c.base));
        ASSERT_TRUE(result.isArray()) << c.folder << " " << legacyText(result);
        const ZuvValue& sent = at(at(result, 12), 7);
        // The sent record is listed for the network folder as well; only the links are lost there,
        // because they come from inside the PE document.
        ASSERT_EQ(items(sent).size(), 1u) << c.folder;
        EXPECT_EQ(at(at(sent, 1), 4), ZuvValue(s(c.sentPath))) << c.folder << " " << c.base;
        const ZuvValue& links = at(at(result, 9), 2);
        EXPECT_EQ(items(links).size(), c.links) << c.folder << " " << c.base;
        if (c.links)
            EXPECT_EQ(legacyText(at(links, 1)), R"({"PE-1", "K-1", "101134702", "PE-0", "AV-1", 2026, 3})");
    }
}

// Changes one field of the document at a time while the register row stays as it was. The first
// case changes nothing and proves that the unchanged document does give its two links. In M03 only
// period 3 fits; in K02 period 4 fits and 7 does not. Blanks after the calculation number do no
// harm, but a different year, ID, direction or party drops the links.
TEST(PdvRecapPassTest, PeDocumentsOfAnotherPeriodOrRecordGiveNoLinks)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* period;
        size_t links;
    };
    const Case cases[] = {
        {R"("VatPeriod": "3")", R"("VatPeriod": "3")", "M03", 2},
        {R"("VatPeriod": "3")", R"("VatPeriod": "4")", "M03", 0},
        {R"("VatPeriod": "3")", R"("VatPeriod": "4")", "K02", 2},
        {R"("VatPeriod": "3")", R"("VatPeriod": "7")", "K02", 0},
        {R"("Year": 2026)", R"("Year": 2025)", "M03", 0},
        {R"("CalculationNumber": "K-1")", R"("CalculationNumber": "K-1   ")", "M03", 2},
        {R"("IndividualVatId": "PE-1")", R"("IndividualVatId": "PE-2")", "M03", 0},
        {R"("DocumentDirection": "0")", R"("DocumentDirection": "1")", "M03", 0},
        {R"("RelatedPartyIdentifier": "101134702")", R"("RelatedPartyIdentifier": "")", "M03", 0},
    };
    for (const Case& c : cases) {
        PassFirm firm;
        firm.programs->files.insert(s("PDV_RKPC.CMD"), s("PARAMETERS b, f, t, z, i, l, o\nRETURN {{}, o[2], 0, 0, 0, 0}\n"));
        PdvWorkflowSetup setup = firm.setup();
        QByteArray reply = snapshot(s("\\dok\\"));
        // replace() changes all places where the text occurs in the reply, and none if the
        // spelling differs, so the patterns must match the document text above to the blank.
        reply.replace(c.from, c.to);
        setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(reply).map(), s("2026-03-01"), s("2026-03-31"));
        PdvWorkflowRuntime run(std::move(setup));
        run.initialize();
        withValueImage(run);
        ZuvList args = PassRun::pass(s("READ"), s("/pdv/period"), list({}));
        // Index 3 is the fourth argument, the period; pass() always fills in M03.
        args[3] = ZuvValue(s(c.period));
        const ZuvValue result = run.command(s("PDV_RKPA.CMD"), args);
        ASSERT_TRUE(result.isArray()) << c.to;
        EXPECT_EQ(items(at(at(result, 9), 2)).size(), c.links) << c.to << " " << c.period;
    }
}

TEST(PdvRecapPassTest, SchemaPositionsAndTheUsersOwnSchema)
{
    // The seed of the schema's expressions reaches the book pass; the user's own schema wins only
    // from the operator's verified folder.
    PassFirm firm;
    // The expected seed is {"ur", "ir", "3.2", "b"}: the part before each colon, in lower case and
    // once only. "#X" is left out, the second "ur" is a repeat, ":x" has nothing before its colon,
    // "y" has no colon, and "a-b:1" is split at the minus sign, which leaves "b".
    const ZuvValue schema = list({list({ZuvValue(s("1.1")), ZuvValue(s("UR:O20 + IR:P10 - #X:1 + 3.2:O20 + ur:p20"))}),
                                  list({ZuvValue(s("1.2")), ZuvValue(s(":x + y + a-b:1"))})});
    // Returns the image of the seed as the name of the projection, so the seed can be read from
    // element 3 of the first book member.
    firm.programs->files.insert(s("PDV_PRDJ.CMD"), s("PARAMETERS aRaw, aMap, aSchema, aDefs, aGuards, aSeed\n"
                                                     "RETURN {{X2CCC(aSeed), {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, ''}}\n"));
    PdvWorkflowSetup setup = firm.setup();
    // Answers for this one file name, whatever its case, and gives nothing for others, so only the
    // schema comes from the user's folder.
    setup.readUserBinary = [schema](const QString& name) -> std::optional<QByteArray> {
        if (name.compare(s("PDV_PRSC.VAR"), Qt::CaseInsensitive) == 0)
            return PdvSavedArrays::encode(schema);
        return std::nullopt;
    };
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    withValueImage(run);
    const ZuvValue project = run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), list({})));
    ASSERT_TRUE(project.isArray());
    EXPECT_EQ(at(at(at(at(project, 1), 1), 1), 3), run.command(s("T_EVAL.CMD"), {ZuvValue(s("X2CCC({'ur', 'ir', '3.2', 'b'})"))}));
    const ZuvValue result = run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("READ"), s("/pdv/period"), list({})));
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(at(at(result, 12), 11), ZuvValue(s("/apl/User\\PDV_PRSC.VAR")));

    // The same file in the shared User folder of the programs is no user scope.
    PassFirm shared;
    // Holds the same schema bytes as above, so the only difference is where they are found, and
    // the pass must still report the schema of the programs.
    shared.binaries.insert(s("User/PDV_PRSC.VAR"), PdvSavedArrays::encode(schema));
    PassRun other(shared);
    const ZuvValue plain = other.read();
    ASSERT_TRUE(plain.isArray());
    EXPECT_EQ(at(at(plain, 12), 11), ZuvValue(s("/apl/PDV_PRSC.VAR")));
}

// NIL as progress handle makes the pass show its own window. The text "3 od 5" also shows that the
// "**" row, third in the book, is counted in the progress although it gives no member.
TEST(PdvRecapPassTest, TheProgressWindowOfAPassWithoutAHandle)
{
    PassFirm firm;
    PassRun pass(firm);
    pass.run.command(s("T_BIND.CMD"));
    const ZuvValue r = pass.run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), ZuvValue()));
    ASSERT_TRUE(r.isArray()) << legacyText(r);
    EXPECT_TRUE(firm.statuses.contains(s("Pregled PDV zapisa iz ZUV-a: 3 od 5")));
    EXPECT_FALSE(firm.statuses.contains(s("Citanje stavki SEF analitike — 1 / 4")));
}

// A stop inside the book pass, through the progress window or at a statement, ends the command as
// a stop, and the work area the caller had selected is selected again on its record.
TEST(PdvRecapPassTest, AStopEndsTheCommandAndPutsTheCallersAreaBack)
{
    // The two ways to stop are separate: the abandoned flag is noticed when the progress window
    // reports, the cancel request at a statement of the program. Both have to end in ZuvCancelled
    // and restore the work area.
    for (const bool statementStop : {false, true}) {
        PassFirm firm;
        PassRun pass(firm);
        pass.run.command(s("T_BIND.CMD"));
        pass.run.command(s("T_EVAL.CMD"), {ZuvValue(s("USE_SQL('GLK', {})"))});
        ZuvRuntime& rt = pass.run.rt();
        ASSERT_TRUE(rt.hasArea(s("GLK")));
        rt.select(ZuvValue(s("GLK")));
        // The caller's area is put on record 2 so that the check after the stop proves the record
        // was kept and not just the alias.
        rt.area().recno = 2;
        PdvWorkflowRuntime& run = pass.run;
        rt.registerFunction(s("T_STOP"), [&firm, &run, statementStop](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
            if (statementStop)
                run.setCancelRequested(true);
            else
                firm.abandoned = true;
            return ZuvValue(true);
        });
        // Element 11 of the raw row is the number of the book row, so the stop comes in the second
        // of five rows, with rows still left to walk.
        firm.programs->files[s("PDV_PRDJ.CMD")] = s("PARAMETERS aRaw\nIF aRaw[11] == 2\n  T_STOP()\nENDIF\nRETURN {}\n");
        EXPECT_THROW(run.command(s("PDV_RKPA.CMD"), PassRun::pass(s("PROJECT"), s("/pdv/period"), ZuvValue())), ZuvCancelled)
            << statementStop;
        ASSERT_TRUE(rt.selectedAlias().has_value());
        EXPECT_EQ(*rt.selectedAlias(), s("GLK"));
        EXPECT_EQ(rt.area().recno, 2);
        // Checked only for the stop through the progress window: the walk ended at row 2, so the
        // text for row 3 must never have appeared.
        if (!statementStop)
            EXPECT_FALSE(firm.statuses.contains(s("Pregled PDV zapisa iz ZUV-a: 3 od 5"))) << "LSTOP ended the walk";
    }
}

// Here the stop arises inside a progress report and not in a program: the listener sets the flag
// on the third report, when the pass is already under way. The pass must not come back with a
// partial result.
TEST(PdvRecapPassTest, AStopAnsweredByAProgressReportEndsAsAStop)
{
    PassFirm firm;
    PassRun pass(firm);
    firm.abandoned = false;
    int reports = 0;
    pass.run.setOnStatus([&](const QString&) {
        if (++reports == 3)
            firm.abandoned = true;
    });
    EXPECT_THROW(pass.read(), ZuvCancelled) << "the stop still ends the run";
}

} // namespace
