/*
 * Runs PDV_PRDM.CMD with a list of book documents and a list of SEF documents and checks how they
 * are paired. pdvCompareWorkflow takes a program name, a function that builds the arguments and
 * the sources of helper programs, and gives back a native and an interpreted outcome with the
 * difference between them. The tests want that difference empty and then look into the native
 * outcome for row statuses, pieces of text or the log of program calls. member builds one
 * document, comparison joins the two sides into an argument list, and statuses reduces a printed
 * result to its row statuses.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

const ZuvValue T(true);
const ZuvValue F(false);

// The programs PDV_PRDM drives besides the compiled ones: the link program hands the book
// members on, the guidance program proposes nothing, every unplaced member stays unplaced.
const char* kPrcl = "PARAMETERS __CLM\nRETURN __CLM\n";
const char* kPpsg = "PARAMETERS __SGROW, __SGCTX, __SGTOL\nRETURN {\"\", \"\"}\n";
const char* kPpair = "PARAMETERS __PPM, __PPL, __PPT\nRETURN .F.\n";

// A member of one side: kind, SEF ID, document number, PIB, 100 and 20 at 6a.1, its ZE mark;
// book members carry a source row of order `order`, item `item`.
ZuvValue member(const char* kind, const char* id, const char* number, const char* pib, bool ze = false, const char* order = "N-1",
                const char* item = "1")
{
    // The nested pair is a statement with its column and an amount: "8a.2:1" means statement 8a.2,
    // column 1, with 100. The expected rows print it as "8a.2", without the column.
    const ZuvValue raw = pdvA({pdvT("UR"), pdvT(kind), pdvT(id), pdvT(number), pdvT(""), pdvT(order), pdvN(item), pdvT(""),
                               pdvA({pdvA({pdvT("8a.2:1"), pdvN("100")})}), pdvT("")});
    // The order of these eleven elements is what the program reads by index, so a new element may
    // not be put between them. The eighth joins order and item, "N-1/1" by default, and the ninth
    // is the source row built above. SEF members get a source row too, since both sides use this
    // function.
    return pdvA({pdvT(kind), pdvT(id), pdvT("6a.1"), pdvT(number), pdvT(pib), pdvA({pdvN("100"), pdvN("20"), pdvN("0"), pdvN("0"), pdvN("0")}),
                 pdvA({T, T, F, F, F}), pdvT(QStringLiteral("%1/%2").arg(QString::fromLatin1(order), QString::fromLatin1(item)).toUtf8().constData()),
                 raw, ZuvValue(ze), pdvT("")});
}

// The order is the program's parameter order: book side, SEF side, 0.01, the switch for group
// matching of summary records, and an empty array. The progress test appends a sixth argument
// behind these.
ZuvList comparison(ZuvList book, ZuvList sef, bool allowZe = false)
{
    return ZuvList{pdvA(std::move(book)), pdvA(std::move(sef)), pdvN("0.01"), ZuvValue(allowZe), pdvA()};
}

// The statuses of the result rows, in order.
QString statuses(const QString& result)
{
    QStringList out;
    // The opening brace and the comma tie a match to the first element of a row, so the same word
    // inside a message is not counted. A result with {"Uparen", ...} and {"Samo ZUV", ...} gives
    // "Uparen, Samo ZUV"; {}, NIL or an error text gives an empty string.
    static const QRegularExpression row(QStringLiteral("\\{\"(Uparen|Samo SEF|Grupna kontrola|Nejednoznacno|Samo ZUV)\", "));
    auto it = row.globalMatch(result);
    while (it.hasNext())
        out.append(it.next().captured(1));
    return out.join(QStringLiteral(", "));
}

struct Case
{
    // Also printed with a failed check, to tell which case of the loop it was.
    const char* name;
    std::function<ZuvList()> arguments;
    // Compared as a whole, so both the number of rows and their order count.
    const char* statuses;
    // Pieces that must occur somewhere in the result; an empty list leaves the case to its
    // statuses.
    std::vector<const char*> contains;
    // Zero lets the program run to its end; the last case sets 9 and expects NIL instead of rows.
    int stopAtPulse = 0;
};

} // namespace

TEST(WorkflowPrdm, EveryPairingIsTheSameOnBothPaths)
{
    // The ID case pairs "S1 " with "S1", so a trailing blank does not prevent a match, while "s1"
    // against "S1" does not pair and leaves both documents alone. Where the number and PIB agree
    // but the IDs are S9 and S1, the SEF row becomes ambiguous and the book document still gets
    // its own row.
    const Case cases[] = {
        {"nothing on either side", [] { return comparison({}, {}); }, "", {"{}"}},
        {"no SEF documents", [] { return comparison({member("PE", "S1", "D1", "P1")}, {}); }, "Samo ZUV",
         {"\"Nije potvrdjeno\", \"Nije uporedivo\"", "\"Nema potvrdjene veze sa SEF dokumentom; \""}},
        {"no book documents", [] { return comparison({}, {member("PE", "S1", "D1", "P1"), member("ZE", "Z1", "", "")}); },
         "Samo SEF, Grupna kontrola", {"\"Grupni kandidati / trag predloga; Trag predloga nije potvrda pripadnosti poslatoj evidenciji. \""}},
        {"paired by ID", [] { return comparison({member("PE", "S1 ", "D1", "P1")}, {member("PE", "S1", "D1", "P1")}); }, "Uparen",
         {"\"ID; \"", "\"Odgovara\", \"Slaze se\"", "\"D1\", \"UR\", \"UR / N-1 / r.br. 1\", \"8a.2\""}},
        {"two book documents for one ID", [] {
             // Both book documents carry S1, so neither is taken: one ambiguous row for the SEF
             // document plus one row for each book document makes three.
             return comparison({member("PE", "S1", "D1", "P1"), member("PE", "S1", "D1", "")}, {member("PE", "S1", "D1", "P1")});
         }, "Nejednoznacno, Samo ZUV, Samo ZUV", {}},
        {"by number with another known ID", [] { return comparison({member("PE", "S9", "D1", "P1")}, {member("PE", "S1", "D1", "P1")}); },
         "Nejednoznacno, Samo ZUV",
         {"\"Broj dokumenta + PIB + smer; Broj i PIB se podudaraju, ali se poznati SEF ID razlikuje. \""}},
        {"a letter case difference is no match", [] { return comparison({member("PE", "s1", "d1", "P1")}, {member("PE", "S1", "D1", "P1")}); },
         "Samo SEF, Samo ZUV", {}},
        {"a summary record's group", [] {
             // Three different orders give three different source rows. With group matching on,
             // all of them go into the one ZE row, and no "Samo ZUV" row is left over.
             return comparison({member("ZE", "", "D1", "P1", true, "N-1"), member("ZE", "", "D2", "P1", true, "N-2"),
                                member("ZE", "", "D3", "P1", true, "N-3")},
                               {member("ZE", "Z1", "", "")}, true);
         }, "Grupna kontrola", {"\"D1; D2; D3\""}},
        {"a summary record without group matching", [] {
             // Group matching is off by default here. The ZE row keeps its group status, but the
             // book document is reported by itself as well.
             return comparison({member("ZE", "", "D1", "P1", true)}, {member("ZE", "Z1", "", "")});
         }, "Grupna kontrola, Samo ZUV", {}},
        {"the same source row twice", [] {
             // The same value stands twice on the book side. The expected text closes right after
             // "r.br. 1", so the source is named once, and the status is a plain pair, not an
             // ambiguous one.
             const ZuvValue m = member("PE", "S1", "D1", "P1");
             return comparison({m, m}, {member("PE", "S1", "D1", "P1")});
         }, "Uparen", {"\"D1\", \"UR\", \"UR / N-1 / r.br. 1\", \"8a.2\""}},
        {"stopped during the proposals", [] { return comparison({member("PE", "S1", "D1", "P1")}, {member("PE", "S1", "D1", "P1")}); },
         "", {"NIL"}, 9},
    };
    // Maps a program name to the source text that is run under that name.
    const QHash<QString, QString> helpers{{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)},
                                          {QStringLiteral("PDV_PRCL.CMD"), QString::fromLatin1(kPrcl)},
                                          {QStringLiteral("PDV_PPSG.CMD"), QString::fromLatin1(kPpsg)},
                                          {QStringLiteral("PDV_PPAIR.CMD"), QString::fromLatin1(kPpair)}};
    for (const Case& c : cases) {
        PdvWorkflowCase wc{QString::fromUtf8(c.name), QStringLiteral("PDV_PRDM.CMD"), c.arguments, helpers};
        // Must be set before the comparison runs, as the case is handed over on the next line.
        wc.stopAtPulse = c.stopAtPulse;
        const PdvWorkflowComparison r = pdvCompareWorkflow(wc);
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        // An error takes the place of the result, so a failing program shows its message in the
        // checks below instead of an empty text.
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        EXPECT_EQ(statuses(got).toStdString(), c.statuses) << c.name << ": " << got.toStdString();
        for (const char* piece : c.contains)
            EXPECT_TRUE(got.contains(QString::fromUtf8(piece))) << c.name << ": " << got.toStdString();
        // Equal answers prove little if no compiled program took part, so at least one compiled
        // call is required.
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}

TEST(WorkflowPrdm, EmptySidesStillAskTheLinkAndGroupingButCompareNothing)
{
    // Only two helpers are given, as no guidance or pairing is expected when both sides are empty.
    PdvWorkflowCase c{QStringLiteral("empty"), QStringLiteral("PDV_PRDM.CMD"), [] { return comparison({}, {}); },
                      {{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)}, {QStringLiteral("PDV_PRCL.CMD"), QString::fromLatin1(kPrcl)}}};
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    const QString calls = r.native.calls.join(QStringLiteral(", "));
    // A log entry is the program name and its argument count. The link program comes first and the
    // two grouping calls follow it directly, even with nothing to group.
    EXPECT_TRUE(calls.contains(QStringLiteral("RUNCMD PDV_PRCL.CMD/2, RUNCMD PDV_PRDR.CMD/3, RUNCMD PDV_PRDR.CMD/3"))) << calls.toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("PDV_PRDK"))) << calls.toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("PDV_PRDP"))) << calls.toStdString();
}

TEST(WorkflowPrdm, AProgressArrayReportsEachStep)
{
    PdvWorkflowCase c{QStringLiteral("progress"), QStringLiteral("PDV_PRDM.CMD"), [] {
        ZuvList a = comparison({member("PE", "S1", "D1", "P1")}, {member("PE", "S1", "D1", "P1")});
        // The empty array is the sixth argument and turns the progress reports on.
        a.push_back(pdvA());
        return a;
    }, {{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)}, {QStringLiteral("PDV_PRCL.CMD"), QString::fromLatin1(kPrcl)},
        {QStringLiteral("PDV_PPSG.CMD"), QString::fromLatin1(kPpsg)}, {QStringLiteral("PDV_PPAIR.CMD"), QString::fromLatin1(kPpair)}}};
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    // The list is counted by whole entries, so a report with another number of arguments than five
    // would be missed and fail the check.
    EXPECT_EQ(r.native.calls.count(QStringLiteral("RUNCMD PDV_RKPUL.CMD/5")), 4);
}

TEST(WorkflowPrdm, AFirmYearOfMoreThanTenThousandBookDocumentsIsCompared)
{
    // ARRAY stops at 10,000 elements, and a firm-year has more book documents than that.
    const int documents = 10001;
    // The lambda reads documents without capturing it, which C++ allows because it is a constant
    // with a known value. PDV_PRDK.CMD is replaced by a program that returns a fixed row of nine
    // elements, as this test is about the number of rows and not their texts.
    PdvWorkflowCase c{QStringLiteral("a firm-year"), QStringLiteral("PDV_PRDM.CMD"), [] {
        ZuvList book;
        for (int i = 1; i <= documents; ++i) {
            // IDs run from S1 to S10001 and numbers from D1 to D10001, so no two documents share a
            // key and none can merge or become ambiguous.
            const QByteArray id = "S" + QByteArray::number(i);
            const QByteArray number = "D" + QByteArray::number(i);
            book.push_back(member("PE", id.constData(), number.constData(), "P1"));
        }
        return comparison(std::move(book), {});
    }, {{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)}, {QStringLiteral("PDV_PRCL.CMD"), QString::fromLatin1(kPrcl)},
        {QStringLiteral("PDV_PPSG.CMD"), QString::fromLatin1(kPpsg)}, {QStringLiteral("PDV_PPAIR.CMD"), QString::fromLatin1(kPpair)},
        {QStringLiteral("PDV_PRDK.CMD"), QStringLiteral("PARAMETERS __DKM, __DKS, __DKT\nRETURN {'', '', 0, 0, 0, 0, 0, '', ''}\n")}}};
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    // Checked apart from the difference, because two paths that fail in the same way also agree.
    EXPECT_EQ(r.native.error.toStdString(), "");
    EXPECT_EQ(r.difference.toStdString(), "");
    // One row for each document: a list cut at 10,000 would be one short.
    EXPECT_EQ(statuses(r.native.result).count(QStringLiteral("Samo ZUV")), documents);
}
