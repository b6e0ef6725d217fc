/*
 * Runs PDV_PRSM.CMD, which adds up one field over the items of one position, and checks sums,
 * messages and errors on both paths. Its arguments are the item list, the position and the field
 * number counted from 1. The answer starts with a flag that the sum is complete, followed by the
 * sum, a message and counts of confirmed and unconfirmed amounts. The last test requests a stop
 * and checks that the run ends with an error and no open call level.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// An item: position, amounts and confirmations of the five fields.
ZuvValue item(const char* position, ZuvList amounts, ZuvList confirmed)
{
    // The position is the third element, and the amounts and confirmations are the sixth and
    // seventh. Both lists are taken as given, without filling up to five, so a case can leave a
    // field out on purpose.
    return pdvA({pdvT("m"), pdvT("id"), pdvT(position), pdvT(""), pdvT(""), pdvA(std::move(amounts)), pdvA(std::move(confirmed))});
}

const ZuvValue T(true);
const ZuvValue F(false);
// A default-built value, used as an amount that holds nothing.
const ZuvValue NIL;

struct Case
{
    const char* name;
    std::function<ZuvList()> arguments;
    const char* result; // or the error after the program's place
};

} // namespace

TEST(WorkflowPrsm, EveryCaseGivesTheSameAnswerOnBothPaths)
{
    // A missing or wrong item list is answered at once with a plain 0, while an empty list is
    // added up and gives 0.00. A confirmed zero is complete with an empty message, unlike a field
    // for which nothing was confirmed.
    const Case cases[] = {
        {"items that are no array", [] { return ZuvList{pdvT("x"), pdvT("6a.1"), pdvN("1")}; },
         "{.F., 0, \"Nedostaju izvorne analiticke stavke.\", 0, 0, 0, .F.}"},
        {"no items at all", [] { return ZuvList{}; }, "{.F., 0, \"Nedostaju izvorne analiticke stavke.\", 0, 0, 0, .F.}"},
        {"an empty item array", [] { return ZuvList{pdvA(), pdvT("6a.1"), pdvN("1")}; },
         "{.F., 0.00, \" Nema potvrdjenih iznosa za ovo polje; prazan podatak nije nula.\", 0, 0, 0, .F.}"},
        {"one confirmed, one not", [] {
             // 10.005 is rounded to 10.01. The unconfirmed 3 is not added but counted, which makes
             // the answer incomplete.
             return ZuvList{pdvA({item("6a.1", {pdvN("10.005")}, {T}), item("6a.1", {pdvN("3")}, {F})}), pdvT("6a.1"), pdvN("1")};
         }, "{.F., 10.01, \"Nepotvrdjenih iznosa stavki za ovo polje: 1.\", 1, 1, 0, .T.}"},
        {"both unconfirmed", [] {
             // Nothing is confirmed, so 1 and 3 leave the sum at 0.00 and both messages are
             // joined.
             return ZuvList{pdvA({item("6a.1", {pdvN("1")}, {F}), item("6a.1", {pdvN("3")}, {F})}), pdvT("6a.1"), pdvN("1")};
         }, "{.F., 0.00, \"Nepotvrdjenih iznosa stavki za ovo polje: 2. Nema potvrdjenih iznosa za ovo polje; prazan podatak nije nula.\", 0, 2, 0, .F.}"},
        {"a confirmed zero", [] { return ZuvList{pdvA({item("8", {pdvN("0")}, {T})}), pdvT("8"), pdvN("1")}; },
         "{.T., 0.00, \"\", 1, 0, 0, .F.}"},
        {"a confirmed amount that is no number", [] {
             // Field 2 is asked for, and it holds the text "5". Despite its true flag it counts as
             // unconfirmed and is not converted.
             return ZuvList{pdvA({item("8", {NIL, pdvT("5")}, {T, T})}), pdvT("8"), pdvN("2")};
         }, "{.F., 0.00, \"Nepotvrdjenih iznosa stavki za ovo polje: 1. Nema potvrdjenih iznosa za ovo polje; prazan podatak nije nula.\", 0, 1, 0, .F.}"},
        {"an empty position asked for", [] {
             // An empty position is matched like any other: the 4 is taken and the 1 on position 8
             // left out.
             return ZuvList{pdvA({item("", {pdvN("4")}, {T}), item("8", {pdvN("1")}, {T})}), pdvT(""), pdvN("1")};
         }, "{.T., 4.00, \"\", 1, 0, 1, .T.}"},
        {"positions compared exactly", [] { return ZuvList{pdvA({item("1.1 ", {pdvN("4")}, {T})}), pdvT("1.1"), pdvN("1")}; },
         "{.F., 0.00, \" Nema potvrdjenih iznosa za ovo polje; prazan podatak nije nula.\", 0, 0, 0, .F.}"},
        {"an item without a position element", [] { return ZuvList{pdvA({pdvA({pdvT("m")})}), pdvT("8"), pdvN("1")}; },
         "PDV_PRSM.CMD:16: Indeks niza van opsega"},
        {"a flag array without the field", [] { return ZuvList{pdvA({item("8", {pdvN("1")}, {T})}), pdvT("8"), pdvN("2")}; },
         "PDV_PRSM.CMD:20: Indeks niza van opsega"},
        {"a field number with a fraction", [] { return ZuvList{pdvA({item("8", {pdvN("1")}, {T})}), pdvT("8"), pdvN("1.5")}; },
         "PDV_PRSM.CMD:20: Očekivan ceo broj"},
    };
    for (const Case& c : cases) {
        const PdvWorkflowComparison r = pdvCompareWorkflow({QString::fromUtf8(c.name), QStringLiteral("PDV_PRSM.CMD"), c.arguments});
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        // Comparing the start is enough for errors, whose text may go on after the expected part.
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.result))) << c.name << ": " << got.toStdString();
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}

TEST(WorkflowPrsm, AStopEndsBothPathsAtTheNextLine)
{
    // The two empty lists are the helpers and the script lines; the callback behind them requests
    // the stop on the runtime.
    const PdvWorkflowComparison r = pdvCompareWorkflow({QStringLiteral("stopped"), QStringLiteral("PDV_PRSM.CMD"),
                                                        [] { return ZuvList{pdvA(), pdvT("8"), pdvN("1")}; }, {}, {},
                                                        [](PdvWorkflowRuntime& run) { run.setCancelRequested(true); }});
    EXPECT_EQ(r.difference.toStdString(), "");
    // The difference is empty for two equal errors, so the text is checked by itself.
    EXPECT_EQ(r.native.error.toStdString(), "Obrada je prekinuta");
    // The stop must also unwind the call depth, or a later run would start at a wrong level.
    EXPECT_EQ(r.native.depthAfter, 0);
}
