/*
 * Runs PDV_PRDP.CMD on one row of the document comparison and checks the proposal it returns, a
 * pair of a mark or statement and an explanation. A case changes a few fields of a Document,
 * arguments turns it into the nested arrays the program expects, and pdvCompareWorkflow runs it on
 * both paths with small helper programs for guidance and projection. The defaults of Document
 * describe a row for which exactly one other statement fits, so a case shows its effect by what it
 * changes.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

const ZuvValue T(true);
const ZuvValue F(false);

// Stand-ins for the programs PDV_PRDP asks: the guidance program proposes a mark for the SEF ID
// "VK" and nothing (NIL) for "NIL"; the projection puts a key's amount (and a fifth of it as
// VAT) on 1.1 for statement 3.2, on 1.2 for 3.4 and 3.5, else on 9.
const char* kPpsg = "PARAMETERS __SGROW, __SGCTX, __SGTOL\n"
                    "IF __SGROW[4] == \"VK\"\n"
                    "   RETURN {\"VK 1\", \"Oznaka raspodele\"}\n"
                    "ENDIF\n"
                    "IF __SGROW[4] == \"NIL\"\n"
                    "   RETURN NIL\n"
                    "ENDIF\n"
                    "RETURN {\"\", \"razlog koji se odbacuje\"}\n";
// AT finds the colon and LEFT keeps what stands before it: for "3.2:1" the colon is at 4, so three
// characters, "3.2", remain. An amount of 100 becomes {100, 20, 0, 0, 0} on 1.1, with the first
// two fields flagged. Zero amounts are skipped and give no row.
const char* kPrdj = "PARAMETERS __SJROW, __SJ1, __SJ2, __SJ3, __SJ4, __SJ5, __SJEV\n"
                    "__SJOUT := {}\n"
                    "FOR __SJI := 1 TO LEN(__SJROW[9])\n"
                    "   __SJC := LEFT(__SJROW[9, __SJI, 1], AT(\":\", __SJROW[9, __SJI, 1]) - 1)\n"
                    "   __SJA := __SJROW[9, __SJI, 2]\n"
                    "   IF __SJA != 0\n"
                    "      AADD(__SJOUT, {IIF(__SJC == \"3.2\", \"1.1\", IIF(__SJC == \"3.4\" .OR. __SJC == \"3.5\", \"1.2\", \"9\")), "
                    "{__SJA, __SJA * 0.2, 0, 0, 0}, {.T., .T., .F., .F., .F.}, \"\"})\n"
                    "   ENDIF\n"
                    "NEXT\n"
                    "RETURN __SJOUT\n";

// Changing a default here changes the meaning of all cases that rely on it.
struct Document
{
    const char* status = "Uparen";
    const char* kind = "IR";
    const char* id = "S1";
    // The book of the source row. It has to agree with kind: "UR" against kind "IR" gives the
    // answer about differing directions.
    const char* book = "IR";
    // 1.2 is where kPrdj puts 3.4 and 3.5, while the booked statement 3.2 lands on 1.1. That gap
    // is what makes a change of statement worth proposing.
    const char* sefPosition = "1.2";
    // With a count other than one the program asks for a check instead of proposing a statement;
    // the case with 2 shows it.
    int sefMembers = 1;
    // Terms are a statement and a column, joined by plus signs.
    const char* formula = "3.4:1 + 3.2:1";
    // The statements that the context lists as confirmed; the cases extend it together with
    // formula.
    ZuvList statements{pdvT("3.2"), pdvT("3.4")};
    // False passes an empty array as the context, which gives the answer that there is no
    // confirmed list.
    bool context = true;
};

// A result row of the document comparison with one book member (statement 3.2, 100 in column 1)
// and its SEF members (100 and 20 at the SEF position), and the context of the recapitulation.
ZuvList arguments(const Document& d)
{
    // The order is "N-1  " with trailing blanks, yet the expected proposal reads "N-1 / red 3", so
    // they must be cut. The second entry, 3.9, has amount 0 and is there to be passed over.
    const ZuvValue raw = pdvA({pdvT(d.book), pdvT(d.kind), pdvT(d.id), pdvT("D1"), pdvT(""), pdvT("N-1  "), pdvN("3"), pdvT(""),
                               pdvA({pdvA({pdvT("3.2:1"), pdvN("100")}), pdvA({pdvT("3.9:1"), pdvN("0")})}), pdvT("")});
    // The amounts and flags stay empty, as the amounts of a book member come from its source row,
    // the ninth element.
    const ZuvValue book = pdvA({pdvT("PE"), pdvT(d.id), pdvT(""), pdvT("D1"), pdvT("P1"), pdvA(), pdvA(), pdvT(""), raw, F, pdvT("")});
    ZuvList sef;
    // The SEF members are equal copies, so sefMembers changes just their number.
    for (int i = 0; i < d.sefMembers; ++i)
        sef.push_back(pdvA({pdvT("PE"), pdvT(d.id), pdvT(d.sefPosition), pdvT("D1"), pdvT("P1"),
                            pdvA({pdvN("100"), pdvN("20"), pdvN("0"), pdvN("0"), pdvN("0")}), pdvA({T, T, F, F, F})}));
    ZuvList row;
    // All 24 places are filled first, so that the assignments below can go by index. These indexes
    // start at 0 and those of the programs at 1: row[3], the SEF ID, is what kPpsg reads as
    // __SGROW[4].
    for (int i = 0; i < 24; ++i)
        row.push_back(pdvT(""));
    row[0] = pdvT(d.status);
    row[2] = pdvT(d.kind);
    row[3] = pdvT(d.id);
    row[5] = pdvT("P1");
    // The book and SEF members lie side by side here, and their lengths are the counts printed in
    // the answer about two SEF rows.
    row[13] = pdvA({book});
    row[14] = pdvA(std::move(sef));
    row[21] = pdvT("Razlicit stav");
    row[22] = pdvT("Razlika");
    const ZuvValue r = pdvA(std::move(row));
    // The key "k1" links the first two lists: one gives its SEF position, the other the formula
    // for it. The sixth element is the list of statements; the remaining ones stay empty.
    const ZuvValue context = d.context ? pdvA({pdvA({pdvA({pdvT("k1"), pdvT(d.sefPosition)})}), pdvA({pdvA({pdvT("k1"), pdvT(d.formula)})}),
                                               pdvA(), pdvA(), pdvA(), pdvA(d.statements), pdvA()})
                                       : pdvA();
    // The row is passed twice, by itself and as the single entry of the list of all rows.
    return ZuvList{r, pdvA({r}), context, pdvN("0.01")};
}

struct Case
{
    const char* name;
    std::function<ZuvList()> arguments;
    // The whole printed result, compared for equality and not by pieces.
    const char* result;
    // Zero means no stop. The cases with 1 and 12 end early and at a later point, both with NIL.
    int stopAtPulse = 0;
};

} // namespace

TEST(WorkflowPrdp, EveryProposalIsTheSameOnBothPaths)
{
    // In the case with the defaults, the booked 100 is on 3.2 and so on 1.1, while SEF has it on
    // 1.2. Moved to 3.4 it lands on 1.2 with 100 and 20, as SEF shows, so 3.4 is proposed.
    const Case cases[] = {
        {"an agreeing row", [] { Document d; d.status = "Slaze se"; return arguments(d); }, "{\"\", \"\"}"},
        {"a proposed mark", [] { Document d; d.id = "VK"; return arguments(d); }, "{\"VK 1\", \"Oznaka raspodele\"}"},
        {"no answer of the guidance", [] { Document d; d.id = "NIL"; return arguments(d); }, "NIL"},
        {"a summary record", [] { Document d; d.kind = "ZE"; return arguments(d); },
         "{\"Potrebna provera\", \"Zbirna evidencija: grupni zbir ne odredjuje POPDV stav pojedinacnog dokumenta.\"}"},
        {"an ambiguous row", [] { Document d; d.status = "Nejednoznacno"; return arguments(d); },
         "{\"Potrebna provera\", \"Za predlog treba jednoznacna veza dokumenta sa potvrdenim ID-em i PIB-om.\"}"},
        {"another record kind", [] { Document d; d.kind = "PE"; return arguments(d); },
         "{\"Potrebna provera\", \"Pojedinacne i druge evidencije zahtevaju proveru vrste dokumenta i poreskog duznika.\"}"},
        {"the link check's empty context", [] { Document d; d.context = false; return arguments(d); },
         "{\"Potrebna provera\", \"Nema potvrdenog spiska POPDV stavova za simulaciju.\"}"},
        {"two SEF rows", [] { Document d; d.sefMembers = 2; return arguments(d); },
         "{\"Potrebna provera\", \"Nadjen broj ZUV knjizenja: 1; SEF redova: 2. Proveriti avanse, storna, vise knjizenja ili nedostajuci dokument.\"}"},
        {"books of the other direction", [] { Document d; d.book = "UR"; return arguments(d); },
         "{\"Potrebna provera\", \"Smer izvora i ZUV knjiga nisu usaglaseni.\"}"},
        {"one other statement matches", [] { return arguments(Document()); },
         "{\"3.4\", \"U nalogu N-1 / red 3 promeniti POPDV 3.2 u 3.4. Simulacija odgovara SEF P1 1.2 i iskazanim iznosima. Potvrditi vrstu prometa i poreski datum pre izmene.\"}"},
        {"only the current statement matches", [] {
             // SEF is moved to 1.1, where 3.2 already lands, so no change of statement is needed
             // and the answer points to amounts and dates instead.
             Document d;
             d.sefPosition = "1.1";
             d.formula = "3.2:1";
             return arguments(d);
         }, "{\"Potrebna provera\", \"Postojeci stav 3.2 vec odgovara SEF poziciji 1.1. Proveriti iznose, datum, status i nedostajuca knjizenja.\"}"},
        {"two statements match", [] {
             // 3.4 and 3.5 both land on 1.2, so neither can be preferred. 3.4 occurs twice in the
             // formula but is named once in the answer, and the term #x adds no statement.
             Document d;
             d.formula = "3.4:1 + #x + 3.5:1 + 3.4:2";
             d.statements = {pdvT("3.2"), pdvT("3.4"), pdvT("3.5")};
             return arguments(d);
         }, "{\"Potrebna provera\", \"Vise stavova daje iste iznose: 3.4 / 3.5. Vrsta prometa se ne moze odrediti samo iz zbira analitike.\"}"},
        {"no statement matches", [] {
             // 3.9 lands on position 9 while SEF stays on 1.2, so the only candidate fails.
             Document d;
             d.formula = "3.9:1";
             d.statements = {pdvT("3.9")};
             return arguments(d);
         }, "{\"Potrebna provera\", \"Promena POPDV stava sama ne daje potvrdjeno slaganje. Proveriti iznos, predznak, avans, status dokumenta i poreski datum.\"}"},
        {"stopped at the first check", [] { return arguments(Document()); }, "NIL", 1},
        {"stopped during the simulation", [] { return arguments(Document()); }, "NIL", 12},
    };
    const QHash<QString, QString> helpers{{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)},
                                          {QStringLiteral("PDV_PPSG.CMD"), QString::fromLatin1(kPpsg)},
                                          {QStringLiteral("PDV_PRDJ.CMD"), QString::fromLatin1(kPrdj)}};
    for (const Case& c : cases) {
        PdvWorkflowCase wc{QString::fromUtf8(c.name), QStringLiteral("PDV_PRDP.CMD"), c.arguments, helpers};
        // Has to precede the comparison, which reads it from the case.
        wc.stopAtPulse = c.stopAtPulse;
        const PdvWorkflowComparison r = pdvCompareWorkflow(wc);
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        // Shows the error text in the comparison below when the program fails.
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        EXPECT_EQ(got.toStdString(), c.result) << c.name;
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}

TEST(WorkflowPrdp, AnAgreeingRowAsksNoOne)
{
    // No helpers are passed, since a row that already agrees is answered before the guidance
    // program is needed; the call log must not name it.
    const PdvWorkflowComparison r = pdvCompareWorkflow({QStringLiteral("agreeing"), QStringLiteral("PDV_PRDP.CMD"), [] {
        Document d;
        d.status = "Slaze se";
        return arguments(d);
    }});
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_FALSE(r.native.calls.join(u' ').contains(QStringLiteral("PDV_PPSG"))) << r.native.calls.join(u' ').toStdString();
}
