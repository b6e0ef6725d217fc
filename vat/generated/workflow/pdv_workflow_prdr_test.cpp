/*
 * Runs PDV_PRDR.CMD, which gathers members into groups and adds up their amounts, and checks that
 * both paths build the same groups. The cases pass a list of members and a mode text such as "KD",
 * "K" or "SD", which decides what separates one group from another. Expected values are pieces of
 * the printed result, covering sums, joined references and notes, the conflict mark and the counts
 * of flagged and unflagged amounts.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

const ZuvValue T(true);
const ZuvValue F(false);

// A member: kind, SEF ID, position, document number, PIB, amounts, flags, reference, ZE mark, note.
ZuvValue member(ZuvValue kind, const char* id, const char* position, ZuvValue number, const char* pib, ZuvList amounts,
                ZuvList flags, const char* reference = "", bool ze = false, const char* note = "")
{
    // Cases list just the leading fields; the rest become 0 with a false flag. These filled fields
    // still count as unflagged, which is why two members with one flagged amount give {2, 0, 0, 0,
    // 0} and {0, 2, 2, 2, 2}.
    while (amounts.size() < 5)
        amounts.push_back(pdvN("0"));
    while (flags.size() < 5)
        flags.push_back(F);
    // Eleven elements in the order the program reads; the ninth is the text "row" for all members.
    return pdvA({std::move(kind), pdvT(id), pdvT(position), std::move(number), pdvT(pib), pdvA(std::move(amounts)), pdvA(std::move(flags)),
                 pdvT(reference), pdvT("row"), ZuvValue(ze), pdvT(note)});
}

struct Case
{
    const char* name;
    std::function<ZuvList()> arguments;
    std::vector<const char*> contains; // pieces of the result, or the start of the error
};

} // namespace

TEST(WorkflowPrdr, EveryGroupingIsTheSameOnBothPaths)
{
    // A piece such as {"pe", "7" starts with a brace to show that a group begins there: kinds that
    // differ in case stay apart, even with the mode given in lower case.
    const Case cases[] = {
        {"no members", [] { return ZuvList{pdvA(), pdvT("KD")}; }, {"{}"}},
        {"one ID, two numbers, document mode", [] {
             // Both members have ID 7, so they form one group although their positions differ: 10
             // + 5 = 15. Numbers 100 and 101 disagree, so the conflict note is put between n1 and
             // n2 and the conflict mark is true.
             return ZuvList{pdvA({member(pdvT("PE"), "7", "6a.1", pdvT("100"), "1", {pdvN("10")}, {T}, "a", false, "n1;"),
                                  member(pdvT("PE"), "7", "8", pdvT("101"), "1", {pdvN("5")}, {T}, "b", false, "n2;")}),
                            pdvT("KD")};
         }, {"{15, 0, 0, 0, 0}", "\"a; b\"", ".F., \"n1;Isti ID ima razlicite brojeve dokumenata; n2;\", .T., {2, 0, 0, 0, 0}, {0, 2, 2, 2, 2}"}},
        {"one ID, two numbers, position mode", [] {
             // The same IDs in mode "K" are split by position into 6a.1 and 8. Each group then
             // holds one number, so there is no conflict.
             return ZuvList{pdvA({member(pdvT("PE"), "7", "6a.1", pdvT("100"), "1", {pdvN("10")}, {T}),
                                  member(pdvT("PE"), "7", "8", pdvT("101"), "1", {pdvN("5")}, {T})}),
                            pdvT("K")};
         }, {"\"6a.1\", \"100\"", "\"8\", \"101\"", ".F., \"\", .F."}},
        {"numbers with trailing blanks share a group", [] {
             // Without an ID the number decides. The counts of 2 followed by the closing braces of
             // the whole result show a single group.
             return ZuvList{pdvA({member(pdvT("PE"), "", "", pdvT("100 "), "1", {}, {}), member(pdvT("PE"), "", "", pdvT("100"), "1", {}, {})}),
                            pdvT("SD")};
         }, {"{0, 0, 0, 0, 0}, {2, 2, 2, 2, 2}}}"}},
        {"a leading blank makes two groups", [] {
             // Here the first group closes with counts of 1 and another one follows, so leading
             // blanks do matter.
             return ZuvList{pdvA({member(pdvT("PE"), "", "", pdvT("100"), "1", {}, {}), member(pdvT("PE"), "", "", pdvT(" 100"), "1", {}, {})}),
                            pdvT("SD")};
         }, {"{1, 1, 1, 1, 1}}, {\"PE\""}},
        {"kinds differing in case and a lower-case side", [] {
             return ZuvList{pdvA({member(pdvT("PE"), "7", "6a.1", pdvT("1"), "1", {}, {}), member(pdvT("pe"), "7", "6a.1", pdvT("1"), "1", {}, {})}),
                            pdvT("kd")};
         }, {"{\"pe\", \"7\""}},
        {"an unflagged amount adds nothing", [] {
             // The 500 has no flag and is left out of the sum, while the flagged 0 counts as a
             // real amount.
             return ZuvList{pdvA({member(pdvT("PE"), "7", "8", pdvT("1"), "1", {pdvN("0"), pdvN("500")}, {T, F}, "x")}), pdvT("K")};
         }, {"{0, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}", "{1, 0, 0, 0, 0}, {0, 1, 1, 1, 1}"}},
        {"references: the first empty, then the first only", [] {
             // An empty text followed by "b" gives "b", but "c" followed by an empty text gives
             // "c; ": the separator depends on what is already there, not on what is added.
             return ZuvList{pdvA({member(pdvT("PE"), "7", "8", pdvT("1"), "1", {}, {}, ""), member(pdvT("PE"), "7", "8", pdvT("1"), "1", {}, {}, "b"),
                                  member(pdvT("ZE"), "9", "8", pdvT("1"), "1", {}, {}, "c"), member(pdvT("ZE"), "9", "8", pdvT("1"), "1", {}, {}, "")}),
                            pdvT("KD")};
         }, {"\"b\", {", "\"c; \", {"}},
        // Kept as the programs have it: a number that is no text is unequal to everything, so it
        // marks a conflict on the group it founded.
        {"a numeric document number", [] {
             return ZuvList{pdvA({member(pdvT("PE"), "7", "8", pdvN("100"), "1", {}, {})}), pdvT("KD")};
         }, {"\"Isti ID ima razlicite brojeve dokumenata; \", .T."}},
        {"a short member", [] { return ZuvList{pdvA({pdvA({pdvT("PE")})}), pdvT("KD")}; }, {"PDV_PRDR.CMD:10: Indeks niza van opsega"}},
    };
    const QHash<QString, QString> helpers{{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)}};
    for (const Case& c : cases) {
        const PdvWorkflowComparison r =
            pdvCompareWorkflow({QString::fromUtf8(c.name), QStringLiteral("PDV_PRDR.CMD"), c.arguments, helpers});
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        // The short member ends in an error that names the program and a place in it, so the
        // expected piece must follow when that place moves.
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        for (const char* piece : c.contains)
            EXPECT_TRUE(got.contains(QString::fromUtf8(piece))) << c.name << ": " << got.toStdString();
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}
