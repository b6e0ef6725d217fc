// The recapitulation's reviews over a run: the link check, the proposal members, the Appendix 1
// forecast and its print, the evidence judgement, the binding cleared, the document source label
// and the input-invoice comparison with the firm's PDV_TPP.CMD made to run without its window.

#include "vat/workflow/pdv_workflow_models.h"
#include "platform/zuv_ordered_json.h"

#include "legacy/interpreter/zuv_test_util.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;
using zuv::test::show;

namespace {

// Renders a value in the notation the expectations below are written in: texts in double quotes,
// logicals as .T. or .F., arrays in braces. Quotes inside a text are not escaped, so JSON held in
// a text shows its own quotes bare.
std::string text(const ZuvValue& v)
{
    return legacyText(v);
}

// Joins the fields as KEY=value with one space between, in the order the record holds them. A
// comparison with this text therefore pins the field order and the absence of extra fields, not
// just the values.
std::string record(const ZuvRecord& r)
{
    std::string out;
    for (const auto& [key, value] : r->fields())
        out += (out.empty() ? "" : " ") + key.toStdString() + "=" + text(value);
    return out;
}

// Only ZuvError is turned into text; an exception of another type leaves the helper and fails the
// test. A call that returns normally gives "(no failure)", which matches none of the expected
// messages, so a missing refusal shows up as a mismatch.
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

ZuvField c(const char* name, int width = 20)
{
    return ZuvField::from(s(name), s("C"), width, 0);
}

// Books of every kind the link check meets: UR, a UV (not checked), a fiscal IR (not checked), a PA
// without OSN8.
std::shared_ptr<const PdvCalculationResult> linkBooks()
{
    // The layout has OSN18 but no OSN8, and that is why the link check below expects 0 as the
    // amount in each of its three reasons.
    QList<ZuvField> fields{c("TIP", 2),     c("BRDOK"),   c("NALOG", 8), ZuvField::from(s("RBR_U_NAL"), s("N"), 5, 0),
                           c("OZNDOK", 4),  c("PIB", 13), c("POPDV_STAV", 10), ZuvField::from(s("OSN18"), s("N"), 15, 2),
                           c("SEF_BOX", 2), c("SEF_ID"),  c("SEF_VEZE", 40)};
    auto row = [](const char* tip, const char* brdok, const char* nalog, int rbr, const char* ozn, const char* box,
                  const char* id) {
        return zuvNewRecord({{s("TIP"), ZuvValue(s(tip))},          {s("BRDOK"), ZuvValue(s(brdok))},
                             {s("NALOG"), ZuvValue(s(nalog))},      {s("RBR_U_NAL"), ZuvValue(rbr)},
                             {s("OZNDOK"), ZuvValue(s(ozn))},       {s("PIB"), ZuvValue(s("100"))},
                             {s("POPDV_STAV"), ZuvValue(s("8a.2"))}, {s("OSN18"), ZuvValue(ZuvNumber::fromInt(1000, 2))},
                             {s("SEF_BOX"), ZuvValue(s(box))},       {s("SEF_ID"), ZuvValue(s(id))},
                             {s("SEF_VEZE"), ZuvValue(QString())}});
    };
    // The first and last rows share document U-1 and id 77 but differ in journal, row number and
    // box. They must come back as two rows, so results may not be merged by document or by
    // e-invoice id.
    std::vector<ZuvRecord> rows{row("UR", "U-1", "20", 1, "", "UR", "77"), row("UV", "U-2", "20", 2, "", "", ""),
                                row("IR", "I-1", "10", 1, "$F", "", ""), row("PA", "P-1", "30", 4, "", "", ""),
                                row("UR", "U-1", "21", 3, "", "I", "77")};
    return std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                        QMap<QString, QString>{});
}

// Holds the firm's programs and the run made from them. The firm outlives a run: start() replaces
// the run, and with it recapDone and recapPdf, while programs already registered stay. Tests that
// swap a program midway call start() again and then rebuild the recapitulation if they need one.
struct PdvModelsTest : ::testing::Test
{
    Firm firm;
    std::unique_ptr<PdvWorkflowRuntime> run;
    int saved = 0;

    // Without books the firm's own calculation result stays in the setup. The save counter is
    // hooked up after initialize(), so saves made during initialization are not counted, and it is
    // not reset by a second start().
    void start(std::shared_ptr<const PdvCalculationResult> books = nullptr)
    {
        PdvWorkflowSetup setup = firm.setup();
        if (books)
            setup.result = std::move(books);
        run = std::make_unique<PdvWorkflowRuntime>(std::move(setup));
        run->initialize();
        run->saveResults = [this] { ++saved; };
    }
    void program(const char* name, const char* body) { firm.programs->files.insert(s(name), s(body)); }
    // Puts a finished recapitulation into the run without running one. Counted from zero, entry 0
    // is the period, 3 and 4 are the EPP and ZE tables, 5 and 6 the EPP and ZE members, and 9 the
    // outcome. EPP stands before ZE in both pairs, and the tests below that overwrite a table
    // depend on these positions. It needs start() first.
    void finishedRecap(const char* outcome = "READY")
    {
        run->recapDone = zuvNewArray({ZuvValue(s("M03")), ZuvValue(2), ZuvValue(3), ZuvValue(s("EPP tabela")),
                                      ZuvValue(s("ZE tabela")), ZuvValue(zuvNewArray({ZuvValue(s("epp clan"))})),
                                      ZuvValue(zuvNewArray({ZuvValue(s("ze clan 1")), ZuvValue(s("ze clan 2"))})), ZuvValue(8),
                                      ZuvValue(9), ZuvValue(s(outcome))});
        run->recapPdf = QByteArray("%PDF");
    }
};

TEST_F(PdvModelsTest, LinkCheckGivesOneRowPerCheckedBookRow)
{
    // Whatever this program returns for the service reaches PDV_LNKV as its index argument. The
    // word INDEKS in each expected reason proves that it was passed on.
    program("PDV_LNKS.CMD", "PARAM oServis\nRETURN {'INDEKS'}\n");
    // The verdict shows what the item carried: book, document, OSN8 (zero when the row lacks it), dates.
    program("PDV_LNKV.CMD", "PARAM aStavka, aIndeks, dOd, dDo\n"
                            "RETURN {IIf(Empty(aStavka[10]), 'NEMA', 'VEZAN'), Trim(aStavka[9]), Trim(aStavka[10]), "
                            "aStavka[1] + '/' + LTrim(Str(aStavka[6])) + '/' + aIndeks[1] + '/' + DToS(dOd) + '-' + DToS(dDo)}\n");
    start(linkBooks());
    const std::vector<ZuvRecord> rows = PdvWorkflowModels(*run).linkCheck();
    // Of five book rows two drop out: the UV row because that book is not checked, and the IR row
    // because its OZNDOK "$F" contains an F. The rest keep their book order.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(record(rows[0]), R"(BOOK="UR" DOCUMENT="U-1" JOURNAL="20" ROW="1" STATE="VEZAN" SOURCE="UR:77" REASON="UR/0/INDEKS/20260301-20260331")");
    // SOURCE is the verdict's second and third entries joined by a colon. The PA row has neither
    // box nor id, so only the colon is left.
    EXPECT_EQ(record(rows[1]), R"(BOOK="PA" DOCUMENT="P-1" JOURNAL="30" ROW="4" STATE="NEMA" SOURCE=":" REASON="PA/0/INDEKS/20260301-20260331")");
    EXPECT_EQ(record(rows[2]), R"(BOOK="UR" DOCUMENT="U-1" JOURNAL="21" ROW="3" STATE="VEZAN" SOURCE="I:77" REASON="UR/0/INDEKS/20260301-20260331")");
}

// The kind selects which member list of the recapitulation goes to PDV_EDTR: ZE gives two rows and
// EPP one. The stub copies each member into its second column, so C1 tells which list was used,
// and its eleven columns become C0 to C10.
TEST_F(PdvModelsTest, ProposalMembersNeedTheRecapitulation)
{
    program("PDV_EDTR.CMD", "PARAM aClanovi\nLOCAL a := {}, i\n"
                            "FOR i := 1 TO Len(aClanovi)\n  AAdd(a, {'1.1', aClanovi[i], 'N', 'IR', 'P1', 100, 20, 0, 0, 'R', 'x'})\n"
                            "NEXT\nRETURN a\n");
    start();
    PdvWorkflowModels models(*run);
    EXPECT_EQ(failure([&] { models.proposalMembers(s("ZE")); }), "Najpre pokrenite REKAPITULACIJU.");
    finishedRecap();
    const std::vector<ZuvRecord> ze = models.proposalMembers(s("ZE"));
    ASSERT_EQ(ze.size(), 2u);
    EXPECT_EQ(record(ze[1]), R"(C0="1.1" C1="ze clan 2" C2="N" C3="IR" C4="P1" C5=100 C6=20 C7=0 C8=0 C9="R" C10="x")");
    const std::vector<ZuvRecord> epp = models.proposalMembers(s("EPP"));
    ASSERT_EQ(epp.size(), 1u);
    EXPECT_EQ(text(*epp[0]->find(s("C1"))), "\"epp clan\"");
}

struct PdvForecastTest : PdvModelsTest
{
    PdvForecastTest()
    {
        // The local proposal: 9 entries, 5 the model {form, rows, notes}, 7 findings, 8 source, 9 extra.
        program("PDV_LPCAL.CMD", "PARAM oPdv, x\n"
                                 "RETURN {.T., 0, 'L1', 0, {{'forma'}, {{'9.9', 0, 0, 0, 0, 0, 'Z-1'}, "
                                 "{'1.2', 0, 0, 0, 0, 0, 'B-1, \\\\Ulaz\\\\F7.XML'}, {'1.1', 0, 0, 0, 0, 0, 'b-2'}, "
                                 "{'1.1', 0, 0, 0, 0, 0, 'A-2'}}, {'napomena'}}, 0, {'nalaz'}, 'Knjige M03', 'dodatak'}\n");
        // Stores the base name and the proposal's third entry, so the tests can read back which
        // proposal was saved: {"/pdv/period", "L1"} for the one PDV_LPCAL gives.
        program("PDV_LPSAV.CMD", "PARAM cBaza, aPredlog\nSAVE_FARR('/pdv/lpsav.var', '', {cBaza, aPredlog[3]})\nRETURN {.T.}\n");
        program("PDV_LPMIS.CMD", "PARAM oPdv, aAnalitika, x\nRETURN {.T., {}, '', aAnalitika}\n");
        // The second entry is the reduced model, the third the refusal text and the fourth a part
        // that PDV_LPFN receives. With the ninth entry of PDV_LPCAL as the last argument, the
        // findings become "nalaz bez deo dodatak".
        program("PDV_LPXCL.CMD", "PARAM aPredlog, aNedostaje\nRETURN {.T., {{'smanjen'}, {}, {}}, '', 'deo'}\n");
        program("PDV_LPFN.CMD", "PARAM xDeo, aModel, xDodatak\nRETURN {'nalaz bez ' + xDeo + ' ' + xDodatak}\n");
        // The catalogue gives each position its rank. Position 9.9 is left out on purpose of the
        // sort check: a row without a rank has to land behind the ranked ones.
        program("PDV_PRMP.CMD", "RETURN {{1, '1.1'}, {2, '1.2'}}\n");
        program("PDV_LPPM.CMD", "PARAM aModel, nPromet\nRETURN {{'ppp forma', nPromet}}\n");
        // The print keeps what it was given, then draws one line.
        program("PDV_RKPRP.CMD", "PARAM gr\nSAVE_FARR('/pdv/rkprp.var', '', {__PJLOCALFORM, __PJPPP, __PJFORMMODEL, "
                                 "__PJFINDINGS, __PJSOURCELABEL, __PJANALYTIC, __PJROWS, __PJNOTES})\n"
                                 "gr:Graph('TEXT', 'Predlog Priloga 1', 10, 20)\nRETURN NIL\n");
    }
};

// Follows the forecast from the plain proposal to the one with confirmed missing documents left
// out. The exclusion has two conditions, checked in this order: a chosen return, then a finished
// recapitulation. Both refusals are raised before a reduced proposal is returned.
TEST_F(PdvForecastTest, ForecastSavesTheFullProposal)
{
    start();
    PdvWorkflowModels models(*run);
    const PdvLocalForecast forecast = models.forecast(false, {});
    EXPECT_EQ(text(ZuvValue(forecast.findings)), R"({"nalaz"})");
    EXPECT_EQ(forecast.sourceLabel, s("Knjige M03"));
    EXPECT_EQ(text(ZuvValue(run->files().load(s("/pdv/lpsav.var")))), R"({"/pdv/period", "L1"})");
    EXPECT_EQ(saved, 1);

    // Without a chosen return the exclusion refuses; with one but no recapitulation too.
    EXPECT_EQ(failure([&] { models.forecast(true, [] { return std::nullopt; }); }), "Izaberite sačuvanu SEF prijavu.");
    // Gives rows without binding anything into the run, so the recapitulation set below is not
    // dropped by a changed binding. The appendix is empty because this path gets by with the id
    // and the analytics.
    const auto chosen = [] { return std::optional<PdvSelectedRows>(PdvSelectedRows{s("17"), {}, {ZuvValue(s("red"))}}); };
    EXPECT_EQ(failure([&] { models.forecast(true, chosen); }),
              "Za zanemarivanje nedostajućih dokumenata prvo završite REKAPITULACIJU za iste knjige i izabranu prijavu.");
    finishedRecap();
    const PdvLocalForecast reduced = models.forecast(true, chosen);
    EXPECT_EQ(text(ZuvValue(reduced.model)), R"({{"smanjen"}, {}, {}})");
    EXPECT_EQ(text(ZuvValue(reduced.findings)), R"({"nalaz bez deo dodatak"})");
    // The label is built from the proposal's own source, the note on the exclusion and the
    // return's id, so a reduced proposal can be told from a full one on paper.
    EXPECT_EQ(reduced.sourceLabel, s("Knjige M03 / Bez potvrđenih nedostajućih / SEF ID 17"));
    // PDV_LPSAV still gets the full proposal.
    EXPECT_EQ(text(ZuvValue(run->files().load(s("/pdv/lpsav.var")))), R"({"/pdv/period", "L1"})");

    program("PDV_LPXCL.CMD", "PARAM aPredlog, aNedostaje\nRETURN {.F., {}, 'Isključivanje nije uspelo.'}\n");
    // Eight entries, with a number where the success flag .T. stood before. The answer is refused
    // as unfinished, and the message ends with a line break that the comparison includes.
    program("PDV_LPCAL.CMD", "PARAM oPdv, x\nRETURN {1, 2, 3, 4, 5, 6, 7, 8}\n");
    start();
    finishedRecap();
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).forecast(false, {}); }), "Predlog Priloga 1 nije završen.\n");
}

// The proposal lists its rows as 9.9, 1.2, 1.1 with b-2, 1.1 with A-2, so both sort keys have work
// to do: the catalogue rank moves 1.2 ahead of 9.9, and the source decides between the two rows of
// 1.1.
TEST_F(PdvForecastTest, PrintSortsRowsByTheCatalogueAndNamesTheirPlaces)
{
    // The snapshot has no e-invoice register: the sources stay as the proposal wrote them.
    start(linkBooks());
    PdvWorkflowModels models(*run);
    const PdvLocalForecast forecast = models.forecast(false, {});
    const QByteArray pdf = models.forecastPdf(forecast, ZuvNumber::parse(u"1234.56"), true, true);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const ZuvArray given = run->files().load(s("/pdv/rkprp.var"));
    ASSERT_EQ(given->items.size(), 8u);
    EXPECT_EQ(text(given->items[0]), ".T.");
    EXPECT_EQ(text(given->items[1]), ".T.");
    // With ppp set, the form model is the first entry of what PDV_LPPM returns, called with the
    // turnover. The outer array is stripped, and 1234.56 arrives unchanged.
    EXPECT_EQ(text(given->items[2]), R"({"ppp forma", 1234.56})");
    EXPECT_EQ(text(given->items[4]), R"("Knjige M03")");
    // 1.1 (first in the catalogue) by its upper-case source, then 1.2, then 9.9 (not listed: 9999).
    EXPECT_EQ(text(given->items[6]), R"({{"1.1", 0, 0, 0, 0, 0, "A-2"}, {"1.1", 0, 0, 0, 0, 0, "b-2"}, )"
                                     R"({"1.2", 0, 0, 0, 0, 0, "B-1, \\Ulaz\\F7.XML"}, {"9.9", 0, 0, 0, 0, 0, "Z-1"}})");
    EXPECT_EQ(text(given->items[7]), R"({"napomena"})");
    // The second print overwrites the same file. Without ppp the proposal's own form model is
    // passed on and the turnover plays no part in it.
    models.forecastPdf(forecast, ZuvNumber(), false, false);
    EXPECT_EQ(text(run->files().load(s("/pdv/rkprp.var"))->items[2]), R"({"forma"})");
}

TEST(PdvDocumentSourceLabel, FindsTheJournalPlaceOfTheEInvoice)
{
    auto einvoice = [](const char* brdok, const char* path, const char* file, const char* id, const char* box) {
        return zuvNewRecord({{s("BRDOK"), ZuvValue(s(brdok))}, {s("PATH"), ZuvValue(s(path))}, {s("FILE"), ZuvValue(s(file))},
                             {s("ID"), ZuvValue(s(id))}, {s("BOX"), ZuvValue(s(box))}});
    };
    auto book = [](const char* brdok, const char* nalog, int rbr, const char* id, const char* box) {
        return zuvNewRecord({{s("BRDOK"), ZuvValue(s(brdok))}, {s("NALOG"), ZuvValue(s(nalog))}, {s("RBR_U_NAL"), ZuvValue(rbr)},
                             {s("SEF_ID"), ZuvValue(s(id))}, {s("SEF_BOX"), ZuvValue(s(box))}});
    };
    // The second e-invoice differs from the label in letter case, slash direction and trailing
    // blanks, and still has to match. The first one shows that the search goes on past an entry
    // that does not fit.
    const std::vector<ZuvRecord> einvoices{einvoice("X-9", "", "", "1", "O"), einvoice("B-1  ", "/ulaz/", "f7.xml", "77", "O")};
    // Four book rows, but one place for the e-invoice with id 77 and box O. The first two rows are
    // the same place and count once, the third has another id, and the fourth has box UR, which
    // belongs to the other direction. A book row with box IR does match an e-invoice with box O.
    const std::vector<ZuvRecord> one{book("B-1", "20", 5, "77", "IR"), book("B-1", "20", 5, "77", "IR"),
                                     book("B-1", "21", 1, "78", "IR"), book("B-1", "22", 1, "77", "UR")};
    std::vector<ZuvRecord> two = one;
    // A second place for the same e-invoice, journal 23 row 2, this time under box O itself. The
    // place is no longer unique, so the label shrinks to the document number instead of picking
    // one of them.
    two.push_back(book("B-1", "23", 2, "77", "O"));
    EXPECT_EQ(pdvDocumentSourceLabel(s("B-1, \\ULAZ\\F7.XML"), einvoices, one), s("B-1, 20, Rbr 5"));
    EXPECT_EQ(pdvDocumentSourceLabel(s("B-1, \\ULAZ\\F7.XML"), einvoices, two), s("B-1"));
    // Here the number B-2 has no e-invoice, and in the next check the number fits but the file
    // f8.xml does not. Number and file must both agree, otherwise the label is returned as it
    // came.
    EXPECT_EQ(pdvDocumentSourceLabel(s("B-2, \\ULAZ\\F7.XML"), einvoices, one), s("B-2, \\ULAZ\\F7.XML"));
    EXPECT_EQ(pdvDocumentSourceLabel(s("B-1, /ulaz/f8.xml"), einvoices, one), s("B-1, /ulaz/f8.xml"));
}

TEST_F(PdvModelsTest, EvidenceStateAndClearedBinding)
{
    // The fifth entry echoes the arguments: the records as JSON text, the period, the table and
    // the first member of the kind. The second shows the kind as the program receives it, which is
    // "EP" when the caller says "EPP".
    program("PDV_RKBN.CMD", "PARAM cVrsta, cJson, xPrvi, aTabela, aClanovi\n"
                            "RETURN {'NEW', 'Nova ' + cVrsta, .T., '', cJson + ' ' + xPrvi + ' ' + aTabela + ' ' + aClanovi[1]}\n");
    start();
    PdvWorkflowModels models(*run);
    ZuvJsonMap record;
    record.set(s("Status"), ZuvJsonValue(s("Važeća")));
    EXPECT_EQ(failure([&] { models.evidenceState(s("ZE"), {}); }), "Najpre završite REKAPITULACIJU.");
    // An outcome of "WARNINGS" is enough for the judgement. It only needs a finished
    // recapitulation, while proposalDocument insists on "READY".
    finishedRecap("WARNINGS");
    EXPECT_EQ(text(ZuvValue(models.evidenceState(s("ZE"), {ZuvJsonValue(record)}))),
              R"({"NEW", "Nova ZE", .T., "", "[{"Status":"Važeća"}] M03 ZE tabela ze clan 1"})");
    EXPECT_EQ(text(ZuvValue(models.evidenceState(s("EPP"), {}))), R"({"NEW", "Nova EP", .T., "", "[] M03 EPP tabela epp clan"})");

    // An empty selection keeps the recapitulation; a bound one is emptied with it.
    models.clearSelectedBinding();
    EXPECT_TRUE(run->recapDone.has_value());
    // One entry is enough for the selection to count as bound. The lines after it put the printed
    // recapitulation and its stored record in place, because clearing has to reach the copies in
    // the file space as well as the two members of the run.
    run->files().save(s("/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR"), ZuvValue(zuvNewArray({ZuvValue(s("PPP_REK_SELECTED_1"))})));
    run->files().writeBytes(s("/pdv/recap.pdf"), "%PDF");
    run->files().save(s("/pdv/period_REK_DONE.VAR"), ZuvValue(*run->recapDone));
    models.clearSelectedBinding();
    EXPECT_FALSE(run->recapDone.has_value());
    EXPECT_FALSE(run->recapPdf.has_value());
    EXPECT_FALSE(run->files().bytes(s("/pdv/recap.pdf")).has_value());
    EXPECT_TRUE(run->files().load(s("/pdv/period_REK_DONE.VAR"))->items.empty());
    EXPECT_TRUE(run->files().load(s("/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR"))->items.empty());
}

// The firm's interactive comparison as it stands: its parameter window, the saved parameters' two
// paths, its filters, its two control rows and its tax summary.
QString tppSource(const char* lineEnd = "\n")
{
    // The adaptation finds its places by exact text, including the comment after nStat and the
    // thirteen blanks before the inner ENDIF. Changing the spacing here changes what is
    // recognised, and the tests below also replace parts of this text literally.
    QString text = s("PARAM oPdv\n"
                     "LOCAL aP := {}, aS := {}, v, __cFile, __cPIB, __cIme, nStat, l_Save, aOpt, __tpTaxSummary\n"
                     "__cFile := Path_APL + 'TPP.VAR'\n"
                     "__cPIB := space(13)\n"
                     "__cIme := space(20)\n"
                     "nStat     := 3 // Always start with Sve; other saved options remain unchanged.\n"
                     "__oDlg := DefineWDialog('Poredjenje')\n"
                     "l_Save := Prozor()\n"
                     "__tpReportOpen := .F.\n"
                     "aOpt := LOAD_FARR(__cFile, 'FIX')\n"
                     "AAdd(aP, {'UR', 'U-1', 3, 4, 5, 6, 7, 8, 'P', 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 'K'})\n"
                     "FOR v := 1 TO Len(aP)\n"
                     "   AAdd(aS, {aP[v,1], aP[v,2], 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, aP[v,9]+':DA',aP[v,14],'','',.T.,.F.,aP[v,23]})\n"
                     "   IF Len(aS) > 1\n"
                     "     aS[Len(aS),23] += ' / '+aP[v,23]\n"
                     "             ENDIF\n"
                     "NEXT\n"
                     "__tpTaxSummary := {{'DATPDV',cTod('')}, {'DATOBR',cTod('')}}\n"
                     "IF l_Save\n"
                     "  __cFile := Path_APL + 'TPP.VAR'\n"
                     "  SAVE_FARR(__cFile, '', aOpt)\n"
                     "ENDIF\n"
                     "SAVE_FARR('/pdv/tpp_seen.var', '', {__cPIB, __cIme, nStat, aOpt[1], aOpt[9], Len(aS[1]), aS[1][28], __tpTaxSummary})\n"
                     "CALL_FRP('T_TPP.FRP')\n"
                     "RETURN NIL\n");
    text.replace(s("\n"), s(lineEnd));
    return text;
}

TEST(PdvInputComparisonProgram, AdaptsTheFirmsComparison)
{
    const QString adapted = pdvInputComparisonProgram(tppSource());
    // Line ends are normalised before the landmarks are sought, so a CR LF source gives exactly
    // the same program as an LF one.
    EXPECT_EQ(pdvInputComparisonProgram(tppSource("\r\n")), adapted);
    EXPECT_FALSE(adapted.contains(s("DefineWDialog")));
    EXPECT_FALSE(adapted.contains(s("Prozor()")));
    // Everything from the dialog up to __tpReportOpen gives way to one assignment. With l_Save
    // false the later IF l_Save block is skipped, so the options are not written back and the
    // second Path_APL line can remain in the text.
    EXPECT_TRUE(adapted.contains(s("\nl_Save := .F.\n__tpReportOpen := .F.")));
    EXPECT_TRUE(adapted.startsWith(s("PARAM oPdv\nLOCAL aP := {}, aS := {}, v, __cFile, __cPIB, __cIme, nStat, l_Save, aOpt, "
                                     "__tpTaxSummary\n__cFile := '/pdv/tpp_options.VAR'\n__cPIB := NVX_TPP_PIB_FILTER\n"
                                     "__cIme := NVX_TPP_NAME_FILTER\nnStat := NVX_TPP_STATUS\n")));
    // The second path stays; each control row is completed; the summary pads every row first.
    EXPECT_TRUE(adapted.contains(s("  __cFile := Path_APL + 'TPP.VAR'\n")));
    // The padding call must follow each place that finishes a control row. The row built here has
    // 27 entries; the padding adds the 28th, which the run below reads back as "ORDINARY".
    EXPECT_TRUE(adapted.contains(s("aP[v,23]})\n             NVX_TPP_PAD(aS[Len(aS)])\n")));
    EXPECT_TRUE(adapted.contains(s("+aP[v,23]\n             ENDIF\n             NVX_TPP_PAD(aS[Len(aS)])\n")));
    EXPECT_TRUE(adapted.contains(s("AEval(aS,{|x| NVX_TPP_PAD(x)})\n__tpTaxSummary := {{'DATPDV',''}, {'DATOBR',''}}")));

    struct Case
    {
        QString source;
        const char* message;
    };
    const QString base = tppSource();
    // Each case breaks one landmark. The dialog start must occur once, its end must exist, and the
    // start must come before the end. Both parameter paths are required, so the first alone is not
    // enough. A control row must match to the blank and occur once: the last case repeats its tail
    // in a program comment, and that is refused too.
    const Case cases[] = {
        {base + s("__oDlg := DefineWDialog('x')\n"), "PDV_TPP: nepoznata granica __oDlg := DefineWDialog"},
        {QString(base).replace(s("__tpReportOpen := .F."), s("x := 1")), "PDV_TPP: nepoznata granica __tpReportOpen := .F."},
        {QString(base).replace(s("__oDlg := DefineWDialog('Poredjenje')\n"), QString()).replace(
             s("RETURN NIL"), s("__oDlg := DefineWDialog('x')\nRETURN NIL")),
         "PDV_TPP: neispravan raspored prozora parametara."},
        {QString(base).replace(s("  __cFile := Path_APL + 'TPP.VAR'\n"), QString()), "PDV_TPP: nedostaje putanja parametara."},
        {QString(base).replace(s("             ENDIF"), s("ENDIF")), "PDV_TPP: nepoznat kontrolni red."},
        {base + s("* aP[v,9]+':DA',aP[v,14],'','',.T.,.F.,aP[v,23]})\n"), "PDV_TPP: nepoznat kontrolni red."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { pdvInputComparisonProgram(c.source); }), c.message);
}

TEST_F(PdvModelsTest, InputComparisonRunsTheAdaptedProgram)
{
    firm.programs->files.insert(s("PDV_TPP.CMD"), tppSource("\r\n"));
    // Its report lists the selected work area, PDV_FLOW.
    program("T_TPP.FRP", "PAPER=A4\nFONTS={\"10.Arial\",\"12.Arial Bold\"}\nTITLE\nTEXT=Poredjenje ulaznih racuna #F1\nNEWLINE\n"
                         "COLUMNS={\"Knjiga\",\"Dokument\"}\nFIELDS={\"TIP\",\"BRDOK\"}\nTRANS={\"\",\"\"}\n");
    start();
    // Twenty-three options: the first is the number 1, the ninth the number 0.50 and the others
    // logicals that are true at even positions. The program saves entries 1 and 9, which shows
    // that numbers survive the trip through the options file.
    ZuvList options{ZuvValue(ZuvNumber::fromInt(1))};
    for (int i = 2; i <= 23; ++i)
        options.push_back(i == 9 ? ZuvValue(ZuvNumber::parse(u"0.50")) : ZuvValue(i % 2 == 0));
    const QByteArray pdf = run->inputComparison(options, s("Partner"), s("100"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The call takes the name before the PIB, while the program saves the PIB first, so swapped
    // filters would show here. The third value is the status 1, where the unadapted source would
    // have set 3.
    EXPECT_EQ(text(ZuvValue(run->files().load(s("/pdv/tpp_seen.var")))),
              R"({"100", "Partner", 1, 1, 0.5, 28, "ORDINARY", {{"DATPDV", ""}, {"DATOBR", ""}}})");
    EXPECT_EQ(run->files().load(s("/pdv/tpp_options.VAR"))->items.size(), 23u);

    // A comparison that prints nothing.
    firm.programs->files.insert(s("PDV_TPP.CMD"), QString(tppSource()).replace(s("CALL_FRP('T_TPP.FRP')"), s("x := 1")));
    start();
    // When no print results, the run's messages become the reason, joined by " / " in the order
    // they were added.
    run->addMessage(s("prva"));
    run->addMessage(s("druga"));
    EXPECT_EQ(failure([&] { run->inputComparison(options, QString(), QString()); }),
              "Poređenje ulaznih računa nije završeno. prva / druga");
}

} // namespace

namespace {

PdvReturnBinding chosenReturn(const char* service = "SEFD")
{
    PdvReturnBinding b;
    b.id = s("17");
    b.service = s(service);
    b.appendixJson = QByteArray(R"({"Pozicija":"1.1","Iznos":10})");
    b.header = QStringList{s("Pozicija"), s("Naziv \"A\"")};
    // The first row has an extra cell "_POS" that no header column refers to, and the second has
    // no C1. The CSV must leave out the former and write the latter as an empty quoted value, so
    // rows keep as many values as the header.
    b.rows = {{{s("C0"), s("1.1")}, {s("C1"), s("Račun \"7\"")}, {s("_POS"), s("1.1")}}, {{s("C0"), s("1.2")}}};
    return b;
}

TEST(PdvAnalyticsCsv, QuotesEveryValue)
{
    const PdvReturnBinding b = chosenReturn();
    EXPECT_EQ(pdvAnalyticsCsv(b.header, b.rows), s("\"Pozicija\",\"Naziv \"\"A\"\"\"\r\n\"1.1\",\"Račun \"\"7\"\"\"\r\n\"1.2\",\"\""));
    EXPECT_EQ(pdvAnalyticsCsv(b.header, {}), s("\"Pozicija\",\"Naziv \"\"A\"\"\""));
}

// Takes a binding through refusal, writing, repetition and change. The order matters: the refusals
// come first, while the selection is still empty, and the later steps compare against what the
// earlier ones stored.
TEST_F(PdvModelsTest, BindingTheChosenReturn)
{
    program("PDV_PRPL.CMD", "PARAM cFajl, lSve\nRETURN {.T., {FILE_READ(cFajl)}}\n");
    program("PDV_PRCSV.CMD", "PARAM cCsv, x\nRETURN {.T., 0, {Len(cCsv)}}\n");
    start();
    PdvWorkflowModels models(*run);
    // The snapshot's service is D: "SEFD" and "D" bind, "SEF" is another service.
    EXPECT_EQ(failure([&] { models.bindSelected(chosenReturn("SEF")); }), "Prijava pripada drugom servisu.");
    PdvReturnBinding noAppendix = chosenReturn();
    noAppendix.appendixJson.reset();
    EXPECT_EQ(failure([&] { models.bindSelected(noAppendix); }), "Nedostaje sačuvan Prilog 1.");
    EXPECT_TRUE(run->files().load(s("/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR"))->items.empty());

    // The short service name "D" is stored as "SEFD", both in the record and in the paths. The
    // repeat below binds with "SEFD" and keeps the recapitulation, so the two spellings are one
    // and the same binding.
    models.bindSelected(chosenReturn("D"));
    const ZuvArray selection = run->files().load(s("/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR"));
    EXPECT_EQ(text(ZuvValue(selection)), R"({"PPP_REK_SELECTED_1", "123456789", "M03", "2026", "SEFD", "17", )"
                                         R"x("/pdv/PDV_period_PPP_SEFD_ID17", "{"Pozicija":"1.1","Iznos":10}"})x");
    const ZuvArray meta = run->files().load(s("/pdv/PDV_period_PPP_SEFD_ID17_AN_META.VAR"));
    ASSERT_EQ(meta->items.size(), 8u);
    EXPECT_EQ(text(meta->items[0]), R"("PPP_ANALYTICS_1")");
    EXPECT_EQ(meta->items[6].text().size(), 23);
    EXPECT_EQ(run->files().bytes(s("/pdv/PDV_period_PPP_SEFD_ID17_AN.DAT")),
              std::optional<QByteArray>(pdvAnalyticsCsv(chosenReturn().header, chosenReturn().rows).toUtf8()));

    // The same return again keeps the recapitulation; one byte more in the analytics drops it.
    finishedRecap();
    run->files().writeBytes(s("/pdv/recap.pdf"), "%PDF");
    models.bindSelected(chosenReturn());
    EXPECT_TRUE(run->recapDone.has_value());
    PdvReturnBinding changed = chosenReturn();
    // The empty value "" of the last row becomes "x". Appendix, id and service are unchanged, so
    // it is the analytics alone that makes this another binding.
    changed.rows[1][s("C1")] = s("x");
    models.bindSelected(changed);
    EXPECT_FALSE(run->recapDone.has_value());
    EXPECT_FALSE(run->recapPdf.has_value());
    EXPECT_FALSE(run->files().bytes(s("/pdv/recap.pdf")).has_value());
    // A stored selection of another length counts as another binding.
    finishedRecap();
    run->files().save(s("/pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR"), ZuvValue(zuvNewArray({ZuvValue(s("17"))})));
    models.bindSelected(changed);
    EXPECT_FALSE(run->recapDone.has_value());

    const PdvSelectedRows rows = models.selectedRows(changed);
    EXPECT_EQ(text(ZuvValue(zuvNewArray(rows.appendix))), R"x({"{"Pozicija":"1.1","Iznos":10}"})x");
    // The length counts characters: 24 for the header, 19 and 9 for the two rows, and 2 for each
    // of the two line breaks, 56 in all. The file's UTF-8 form has one byte more because of the
    // "č", so the program receives decoded text.
    EXPECT_EQ(text(ZuvValue(zuvNewArray(rows.analytics))), "{56}");
    program("PDV_PRCSV.CMD", "PARAM cCsv, x\nRETURN {.F.}\n");
    start();
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).selectedRows(changed); }), "Prilog 1 ili njegova analitika nisu potpuni.");
}

} // namespace

namespace {

TEST_F(PdvModelsTest, ComparisonWithTheChosenReturn)
{
    program("PDV_PRPL.CMD", "PARAM cFajl, lSve\nRETURN {.T., {'P1 red'}}\n");
    program("PDV_PRCSV.CMD", "PARAM cCsv, x\nRETURN {.T., 0, {'AN red'}}\n");
    program("PDV_LPCAL.CMD", "PARAM oPdv, x\nRETURN {.T., 0, 'L1', 0, {{'forma'}, {}, {}}, 'deo 6', {}, 'izvor', {}}\n");
    // Returns one piece of each argument: the form model, the sixth entry of PDV_LPCAL, the
    // appendix and the analytics. PDV_LPMEF spreads these over its rows, so the expected rows show
    // that all four arrived in their places.
    program("PDV_LPCMP.CMD", "PARAM aForma, xDeo, aPrilog, aAnalitika\nRETURN {aForma[1], xDeo, aPrilog[1], aAnalitika[1]}\n");
    program("PDV_LPMIS.CMD", "PARAM oPdv, aAnalitika, x\nRETURN {.T., {'F-9'}, '', {}}\n");
    // The result rows carry what they were given; position 8 marks the summary rows.
    program("PDV_LPMEF.CMD", "PARAM aPredlog, aNedostaje, aPrilog, aAnalitika, aPoredjenje, lZanemari\n"
                             "RETURN {{'1.1', aNedostaje[3], aPoredjenje[1], aPoredjenje[2], 0, 0, 0, 'ZBIR'}, "
                             "{'1.1', 'F-1', aPoredjenje[3], aPoredjenje[4], 0, 0, 0, 'DOK'}, "
                             "{'1.2', IIf(lZanemari, Len(aNedostaje[2]), 0), 0, 0, 0, 0, 0, 'ZBIR'}}\n");
    program("PDV_LPCSM.CMD", "PARAM gr, aRedovi, cNaslov\ngr:Graph('TEXT', cNaslov, 10, 20)\nRETURN NIL\n");
    start();
    PdvWorkflowModels models(*run);
    const PdvReturnBinding chosen = chosenReturn();
    auto [rows, title] = models.compare(chosen, true, false);
    EXPECT_EQ(title, s("ZUV predlog L1 / SEF prijava ID 17 / M03 / Svi dokumenti"));
    // Without the exclusion PDV_LPMIS is not consulted. Its place is taken by an answer whose
    // third entry is "Zanemarivanje nije izabrano.", whereas the stub's own third entry is empty.
    EXPECT_EQ(text(ZuvValue(zuvNewArray(rows))),
              R"({{"1.1", "Zanemarivanje nije izabrano.", "forma", "deo 6", 0, 0, 0, "ZBIR"}, )"
              R"({"1.1", "F-1", "P1 red", "AN red", 0, 0, 0, "DOK"}, {"1.2", 0, 0, 0, 0, 0, 0, "ZBIR"}})");
    EXPECT_TRUE(models.comparePdf(rows, title).startsWith("%PDF"));
    // Leaving out confirmed missing documents needs the recapitulation of this binding.
    EXPECT_EQ(failure([&] { models.compare(chosen, false, true); }),
              "Za zanemarivanje nedostajućih dokumenata prvo završite REKAPITULACIJU za iste knjige i izabranu prijavu.");
    // The comparison above has already bound this return. The next one binds it again unchanged,
    // so the recapitulation set here survives until the exclusion asks for it.
    finishedRecap();
    auto [summary, excluded] = models.compare(chosen, false, true);
    EXPECT_EQ(excluded, s("ZUV predlog L1 / SEF prijava ID 17 / M03 / Zanemarivanje: DA"));
    // The "DOK" row is gone because the document analysis is off. The 1 in the second row is the
    // length of the confirmed missing list {'F-9'}.
    EXPECT_EQ(text(ZuvValue(zuvNewArray(summary))),
              R"({{"1.1", "", "forma", "deo 6", 0, 0, 0, "ZBIR"}, {"1.2", 1, 0, 0, 0, 0, 0, "ZBIR"}})");

    program("PDV_LPMIS.CMD", "PARAM oPdv, aAnalitika, x\nRETURN {.F., {}, 'Nedostajuća dokumenta nisu potvrđena.'}\n");
    start();
    // Binding comes before the recapitulation here. In a new run, compare's own binding would
    // otherwise be a change, drop the recapitulation and end in the message about REKAPITULACIJA
    // instead of the text from PDV_LPMIS.
    PdvWorkflowModels(*run).bindSelected(chosen);
    finishedRecap();
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).compare(chosen, true, true); }), "Nedostajuća dokumenta nisu potvrđena.");
    program("PDV_LPCAL.CMD", "PARAM oPdv, x\nRETURN {.T.}\n");
    start();
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).compare(chosen, true, false); }), "ZUV predlog nije završen.");
}

} // namespace

namespace {

TEST_F(PdvModelsTest, ProposalDocumentFromTheCatalogue)
{
    // ZE: 1.1 O20 at Zbirna.Osnovica.O20 and both VAT columns at Zbirna.Osnovica.P; 2.2 is not in
    // the table (0); a later entry of the same path overwrites.
    program("PDV_RKSF.CMD", "RETURN {{'ZE', '1.1', 1, {'Zbirna', 'Osnovica', 'O20'}}, {'ZE', '1.1', 5, {'Zbirna', 'Osnovica', 'P'}}, "
                            "{'ZE', '2.2', 2, {'Zbirna', 'Ostalo'}}, {'EP', '1.2.5', 1, {'Odbitak'}}, "
                            "{'ZE', '1.1', 3, {'Zbirna', 'Ostalo'}}, {'ZE', '1.1', 1, {'Ukupno'}}}\n");
    start();
    PdvWorkflowModels models(*run);
    EXPECT_EQ(failure([&] { models.proposalDocument(s("ZE")); }), "Predlog nije potpun. Pregledajte nalaze REKAPITULACIJE.");
    finishedRecap("WARNINGS");
    EXPECT_EQ(failure([&] { models.proposalDocument(s("ZE")); }), "Predlog nije potpun. Pregledajte nalaze REKAPITULACIJE.");
    finishedRecap();
    // Builds a table row in the order the catalogue's column numbers follow: position, O20, P20,
    // O10, P10. The amounts are parsed from text, so cents are exact.
    auto row = [](const char* position, const char* o20, const char* p20, const char* o10, const char* p10) {
        return ZuvValue(zuvNewArray({ZuvValue(s(position)), ZuvValue(ZuvNumber::parse(QString::fromLatin1(o20))),
                                     ZuvValue(ZuvNumber::parse(QString::fromLatin1(p20))),
                                     ZuvValue(ZuvNumber::parse(QString::fromLatin1(o10))),
                                     ZuvValue(ZuvNumber::parse(QString::fromLatin1(p10)))}));
    };
    (*run->recapDone)->items[4] = ZuvValue(zuvNewArray({row("1.1", "500", "100.50", "7.25", "20")}));
    (*run->recapDone)->items[3] = ZuvValue(zuvNewArray({row("1.2.5", "40.00", "8", "0", "0")}));
    // Column 5 adds 100.50 and 20 to "120.50", and column 3 gives 7.25. "Ostalo" is first set to
    // 0.00 for the absent 2.2 and then overwritten in place, so it keeps its position in the
    // object. Whole amounts get two decimals: 500 becomes "500.00".
    EXPECT_EQ(models.proposalDocument(s("ZE")),
              QByteArray(R"({"Zbirna":{"Osnovica":{"O20":"500.00","P":"120.50"},"Ostalo":"7.25"},"Ukupno":"500.00"})"));
    // EPP takes the other table of the recapitulation and the catalogue entries marked 'EP'.
    EXPECT_EQ(models.proposalDocument(s("EPP")), QByteArray(R"({"Odbitak":"40.00"})"));
    // The demo quarter's base with its cents reads back exactly, as the record form reads it.
    (*run->recapDone)->items[4] = ZuvValue(zuvNewArray({row("1.1", "3932126.05", "786425.21", "0", "0")}));
    const QByteArray cents = models.proposalDocument(s("ZE"));
    EXPECT_EQ(cents, QByteArray(R"({"Zbirna":{"Osnovica":{"O20":"3932126.05","P":"786425.21"},"Ostalo":"0.00"},"Ukupno":"3932126.05"})"));
    // The amounts are JSON texts, not numbers, so reading them back involves no floating-point
    // conversion.
    const ZuvJsonValue read = zuvParseJson(cents);
    ASSERT_TRUE(read.isMap());
    EXPECT_EQ(read.map().find(s("Ukupno"))->text(), s("3932126.05"));

    // A column number has to be whole. 1.5 is refused with an error rather than rounded to a
    // neighbouring column, which would put a wrong amount into the record.
    program("PDV_RKSF.CMD", "RETURN {{'ZE', '1.1', 1.5, {'X'}}}\n");
    start();
    finishedRecap();
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).proposalDocument(s("ZE")); }), "Očekivan ceo broj");
    // Column 5 needs both VAT amounts, and the row set below holds the text "x" as P20. The sum
    // fails and names the value it met; text is not counted as zero, unlike a position missing
    // from the table.
    program("PDV_RKSF.CMD", "RETURN {{'ZE', '1.1', 5, {'X'}}}\n");
    start();
    finishedRecap();
    (*run->recapDone)->items[4] = ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue(s("1.1")), ZuvValue(1), ZuvValue(s("x")),
                                                                              ZuvValue(2), ZuvValue(3)}))}));
    EXPECT_EQ(failure([&] { PdvWorkflowModels(*run).proposalDocument(s("ZE")); }), "Očekivan broj, dobijeno x");
}

} // namespace
