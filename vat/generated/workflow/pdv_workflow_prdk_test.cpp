/*
 * Runs PDV_PRDK.CMD over a table of argument lists, once as translated routines and once
 * interpreted, and requires the two runs to agree. Each list holds the book members, the SEF
 * members and a tolerance, with members built by one helper so that they share a layout. Expected
 * fragments of the result or error text are then checked on the native run, which pins the answer
 * itself as well as the agreement. Two small helper programs are supplied as text for every case.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

const ZuvValue T(true);
const ZuvValue F(false);

// A member of position `position` with the amounts of columns 1.. given and flagged by `flags`.
ZuvValue member(const char* position, ZuvList amounts, ZuvList flags, const char* reference = "r", const char* note = "")
{
    // Both lists are padded to five columns, so a case names only the leading ones: {100, 20}
    // becomes {100, 20, 0, 0, 0}. A longer list would pass through unchanged.
    while (amounts.size() < 5)
        amounts.push_back(pdvN("0"));
    while (flags.size() < 5)
        flags.push_back(F);
    // Element order matters, because programs read members by one-based index: position is element
    // 3, amounts 6, flags 7, reference 8 and note 11. The helper's __PPM[8] relies on this.
    return pdvA({pdvT("PE"), pdvT("7"), pdvT(position), pdvT("100"), pdvT("1"), pdvA(std::move(amounts)), pdvA(std::move(flags)),
                 pdvT(reference), pdvT("row"), F, pdvT(note)});
}

struct Case
{
    const char* name;
    // A builder instead of a ready list, so each call makes its arguments anew.
    std::function<ZuvList()> arguments;
    // Each piece is searched for separately, so their order in the result is not checked.
    std::vector<const char*> contains; // pieces of the result
};

// The PPAIR stand-in: a member whose reference is "paired" is accounted for elsewhere.
const char* kPpair = "PARAMETERS __PPM, __PPL, __PPT\nRETURN __PPM[8] == \"paired\"\n";

} // namespace

TEST(WorkflowPrdk, EveryComparisonIsTheSameOnBothPaths)
{
    const Case cases[] = {
        {"both sides empty", [] { return ZuvList{pdvA(), pdvA(), pdvN("0.01")}; },
         {"{\"Potrebna provera\", \"Nepotpun podatak\", {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, {0, 0, 0, 0, 0}, "
          "{.F., .F., .F., .F., .F.}, {\"\", \"\", \"\", \"\", \"\"}, {}, \"\", \"\"}"}},
        {"a book document alone", [] { return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}), pdvA(), pdvN("0.01")}; },
         {"{\"Potrebna provera\", \"Nepotpun podatak\""}},
        {"equal amounts in columns 1 and 2", [] {
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}), pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}),
                            pdvN("0.01")};
         }, {"{\"Odgovara\", \"Slaze se\"", "{0.00, 0.00, \"\", \"\", \"\"}, {{\"6a.1\"", "\"6a.1\", \"6a.1\"}"}},
        {"a cent within the tolerance", [] {
             // Book minus SEF is 20 - 20.01 = -0.01; a difference equal to the 0.01 tolerance
             // still counts as agreement.
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}),
                            pdvA({member("6a.1", {pdvN("100"), pdvN("20.01")}, {T, T})}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Slaze se\"", "{0.00, -0.01, \"\", \"\", \"\"}, {{"}},
        {"a cent without tolerance", [] {
             // The same amounts with tolerance 0.00: the first text stays "Odgovara" and only the
             // second turns to "Razlika".
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}),
                            pdvA({member("6a.1", {pdvN("100"), pdvN("20.01")}, {T, T})}), pdvN("0.00")};
         }, {"{\"Odgovara\", \"Razlika\""}},
        {"book on two positions, SEF on one", [] {
             // The last text joins the book's two positions as "6a.1 / 8".
             return ZuvList{pdvA({member("6a.1", {pdvN("100")}, {T}), member("8", {pdvN("5")}, {T})}),
                            pdvA({member("6a.1", {pdvN("100")}, {T})}), pdvN("0.01")};
         }, {"{\"Razlicit stav\", \"Po razlicitim P1 stavovima\"", "\"6a.1\", \"6a.1 / 8\"}"}},
        {"an inactive book position", [] {
             // Position 8 has a flag but only zero amounts, and it is absent from the expected
             // positions.
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T}), member("8", {}, {T})}), pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}),
                            pdvN("0.01")};
         }, {"{\"Odgovara\", \"Slaze se\"", "\"6a.1\", \"6a.1\"}"}},
        {"an unplaced member accepted elsewhere", [] {
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T}), member("", {pdvN("9")}, {T}, "paired")}),
                            pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Slaze se\""}},
        {"an unplaced member refused", [] {
             // "loose" makes the pairing helper return false, unlike "paired" in the case before.
             return ZuvList{pdvA({member("6a.1", {pdvN("100")}, {T}), member("", {pdvN("9")}, {T}, "loose")}),
                            pdvA({member("6a.1", {pdvN("100")}, {T})}), pdvN("0.01")};
         }, {"{\"Potrebna provera\", \"Nepotpun podatak\""}},
        {"columns given on different sides", [] {
             // The book flags only column 1 and SEF only column 2, so no column is flagged on both
             // sides.
             return ZuvList{pdvA({member("6a.1", {pdvN("100")}, {T})}), pdvA({member("6a.1", {pdvN("0"), pdvN("20")}, {F, T})}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Nepotpun podatak\""}},
        {"a partial SEF column", [] {
             // Column 1 sums to 100 on both sides, but one of the two SEF members leaves it
             // unflagged.
             return ZuvList{pdvA({member("6a.1", {pdvN("100")}, {T})}),
                            pdvA({member("6a.1", {pdvN("100")}, {T}), member("6a.1", {pdvN("0")}, {F})}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Nepotpun podatak\""}},
        {"a book note", [] {
             return ZuvList{pdvA({member("6a.1", {pdvN("100")}, {T}, "r", "pazi")}), pdvA({member("6a.1", {pdvN("100")}, {T})}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Nepotpun podatak\""}},
        {"a SEF note", [] {
             return ZuvList{pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T})}), pdvA({member("6a.1", {pdvN("100"), pdvN("20")}, {T, T}, "r", "pazi")}), pdvN("0.01")};
         }, {"{\"Odgovara\", \"Slaze se\""}},
        {"a short member", [] { return ZuvList{pdvA({pdvA({pdvT("PE")})}), pdvA(), pdvN("0.01")}; }, {"PDV_PRDK.CMD:12: Indeks niza van opsega"}},
    };
    const QHash<QString, QString> helpers{{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)},
                                          {QStringLiteral("PDV_PPAIR.CMD"), QString::fromLatin1(kPpair)}};
    for (const Case& c : cases) {
        const PdvWorkflowComparison r =
            pdvCompareWorkflow({QString::fromUtf8(c.name), QStringLiteral("PDV_PRDK.CMD"), c.arguments, helpers});
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        // The short member is expected to fail, so the error text takes the result's place
        // whenever there is one.
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        for (const char* piece : c.contains)
            EXPECT_TRUE(got.contains(QString::fromUtf8(piece))) << c.name << ": " << got.toStdString();
        // Without this, a native run that fell back to the interpreter would agree with itself and
        // prove nothing.
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}
