// PDV_RKFV.CMD on both paths: the amount of one field of a proposed or sent EPP/summary record.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

TEST(WorkflowRkfv, EveryCaseGivesTheSameAnswerOnBothPaths)
{
    const std::string p = "{{'1.1.4', 100, 20, 50, 5}, {'1.1.4', 1, 2, 3, 4}, {'2.1', NIL, 100, 7, 25}, {'2.2', 1, NIL, 2, 3}}";
    const std::string n = "{{'1.1.4', 1, 100, .T.}, {'1.1.4', 1, 999, .T.}, {'1.1.5', 2, 30, .F.}, {'3.1', 5, 44, .T.}, "
                          "{'3.2', 5, 45, .F.}}";
    expectBothPaths("PDV_RKFV.CMD", {
                                        // Proposal rows: a missing position is a known zero, the first row wins.
                                        {"proposal: no position", p + ", '9.9', 1, .F.", "{.T., 0}"},
                                        {"proposal: the first row", p + ", '1.1.4', 1, .F.", "{.T., 100}"},
                                        {"proposal: NIL selects the rows", p + ", '1.1.4', 4, NIL", "{.T., 5}"},
                                        {"proposal: P is P20 + P10", p + ", '1.1.4', 5, .F.", "{.T., 25}"},
                                        {"proposal: P with O20 unknown", p + ", '2.1', 5, .F.", "{.T., 125}"},
                                        {"proposal: NIL amount", p + ", '2.1', 1, .F.", "{.F., NIL}"},
                                        {"proposal: P20 NIL", p + ", '2.2', 2, .F.", "{.F., NIL}"},
                                        {"proposal: P with P20 NIL", p + ", '2.2', 5, .F.", "{.F., NIL}"},
                                        // Column 0 reads the position key itself.
                                        {"proposal: column 0", p + ", '1.1.4', 0, .F.", R"({.F., "1.1.4"})"},
                                        {"proposal: beyond the row", "{{'1.1.4', 100, 20}}, '1.1.4', 3, .F.",
                                         "PDV_RKFV.CMD:24: Indeks niza van opsega"},
                                        // Sent items: a missing position has no amount; the flag comes back as it is.
                                        {"sent: no position", n + ", '9.9', 1, .T.", "{.F., NIL}"},
                                        {"sent: the first item", n + ", '1.1.4', 1, .T.", "{.T., 100}"},
                                        {"sent: a flag .F.", n + ", '1.1.5', 2, .T.", "{.F., 30}"},
                                        // One amount P stands in the 20 % VAT column; the 10 % column counts as 0.
                                        {"sent: P as P20", n + ", '3.1', 2, .T.", "{.T., 44}"},
                                        {"sent: P10 beside P", n + ", '3.1', 4, .T.", "{.T., 0}"},
                                        {"sent: P itself", n + ", '3.1', 5, .T.", "{.T., 44}"},
                                        {"sent: O20 beside P", n + ", '3.1', 1, .T.", "{.F., NIL}"},
                                        {"sent: O10 beside P", n + ", '3.1', 3, .T.", "{.F., NIL}"},
                                        {"sent: P not known", n + ", '3.2', 2, .T.", "{.F., 45}"},
                                        {"sent: another column", n + ", '1.1.4', 7, .T.", "{.F., NIL}"},
                                    });
}

TEST(WorkflowRkfv, AStopEndsBothPathsAlike)
{
    expectStopAlike("PDV_RKFV.CMD", "{{'1.1.4', 100, 20, 50, 5}}, '1.1.4', 1, .F.");
}
