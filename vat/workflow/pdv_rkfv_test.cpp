// PDV_RKFV.CMD, the amount of one field of a proposed or sent EPP/summary record, through the
// interpreter on a workflow run.

#include "vat/workflow/pdv_rk_checks_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

TEST(PdvRkfvTest, FieldAmounts)
{
    struct Case
    {
        const char* arguments;
        const char* result;
    };
    const char* proposal = "{{'1.1.4', 100, 20, 50, 5}, {'1.1.4', 1, 2, 3, 4}, {'2.1', NIL, 100, 7, 25}, {'2.2', 1, NIL, 2, 3}}";
    const char* sent = "{{'1.1.4', 1, 100, .T.}, {'1.1.4', 1, 999, .T.}, {'1.1.5', 2, 30, .F.}, {'3.1', 5, 44, .T.}, "
                       "{'3.2', 5, 45, .F.}}";
    const std::string p = proposal;
    const std::string n = sent;
    const std::pair<std::string, const char*> cases[] = {
        // Proposal rows: a missing position is a known zero, the first row wins.
        {p + ", '9.9', 1, .F.", "{.T., 0}"},
        {p + ", '1.1.4', 1, .F.", "{.T., 100}"},
        {p + ", '1.1.4', 4, NIL", "{.T., 5}"},
        {p + ", '1.1.4', 5, .F.", "{.T., 25}"},
        {p + ", '2.1', 5, .F.", "{.T., 125}"},
        {p + ", '2.1', 1, .F.", "{.F., NIL}"},
        {p + ", '2.2', 2, .F.", "{.F., NIL}"},
        {p + ", '2.2', 5, .F.", "{.F., NIL}"},
        // Column 0 reads the position key itself.
        {p + ", '1.1.4', 0, .F.", R"({.F., "1.1.4"})"},
        // Sent items: a missing position has no amount; the flag comes back as it is.
        {n + ", '9.9', 1, .T.", "{.F., NIL}"},
        {n + ", '1.1.4', 1, .T.", "{.T., 100}"},
        {n + ", '1.1.5', 2, .T.", "{.F., 30}"},
        // One amount P stands in the 20 % VAT column; the 10 % column counts as 0.
        {n + ", '3.1', 2, .T.", "{.T., 44}"},
        {n + ", '3.1', 4, .T.", "{.T., 0}"},
        {n + ", '3.1', 5, .T.", "{.T., 44}"},
        {n + ", '3.1', 1, .T.", "{.F., NIL}"},
        {n + ", '3.1', 3, .T.", "{.F., NIL}"},
        {n + ", '3.2', 2, .T.", "{.F., 45}"},
        {n + ", '1.1.4', 7, .T.", "{.F., NIL}"},
    };
    CheckRun run({"PDV_RKFV.CMD"});
    for (const auto& [arguments, result] : cases) {
        SCOPED_TRACE(arguments);
        const CheckOutcome out = run.call("PDV_RKFV.CMD", arguments);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.result, result);
        // The rows are read, never changed.
        EXPECT_EQ(out.arguments, legacyText(run.value("{" + arguments + "}")));
    }
}

TEST(PdvRkfvTest, AColumnBeyondTheRowFailsWithTheProgramsLine)
{
    CheckRun run({"PDV_RKFV.CMD"});
    const CheckOutcome out = run.call("PDV_RKFV.CMD", "{{'1.1.4', 100, 20}}, '1.1.4', 3, .F.");
    // The call through RUNCMD adds the syntax line once, after the program's place.
    EXPECT_EQ(out.error, "PDV_RKFV.CMD:24: Indeks niza van opsega\nSintaksa: RunCmd(cFajl, [xParametar1, ...])");
}

} // namespace
