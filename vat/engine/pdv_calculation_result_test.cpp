/*
 * Checks the result's byte cache, the budget formula and the cancellation token without running a
 * calculation. Small tables built here go through the real encoder and decoder, and the count of
 * encodings tells cached, stored and failed reads apart. The token test uses a second thread, so
 * it joins that thread before it reads what the callback counted.
 */
#include "vat/engine/pdv_calculation_result.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;
using zuv::test::n;
using zuv::test::row;

namespace {

QList<ZuvField> resultFields()
{
    return {ZuvField::from(s("POZ"), s("C"), 6, 0), ZuvField::from(s("OSNOV"), s("N"), 15, 2),
            ZuvField::from(s("PDV"), s("N"), 15, 2)};
}

std::vector<ZuvRecord> resultRows(int count)
{
    std::vector<ZuvRecord> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(row({{"POZ", s("3.2")}, {"OSNOV", n("1000.00")}, {"PDV", n("200.00")}}));
    return rows;
}

} // namespace

TEST(PdvCalculationResult, EncodesOnceAndGivesTheSameBytes)
{
    const PdvCalculationResult result(resultFields(), resultRows(2), {}, {s("GLK: 2")}, {{s("OUT.TXT"), s("x")}});
    const QByteArray first = result.dbf();
    EXPECT_EQ(result.dbf(), first);
    EXPECT_EQ(result.encodings(), 1);
    const ZuvDbfTable back = ZuvDbfFile::decode(first);
    ASSERT_EQ(back.rows.size(), 2u);
    // Read back as a number, 200.00 shows without its trailing zeros.
    EXPECT_EQ(zuv::test::show(*back.rows[1]->find(u"PDV")), "N:200");
    EXPECT_FALSE(result.hasStoredDbf());
}

TEST(PdvCalculationResult, StoredBytesComeBackUnchanged)
{
    const PdvCalculationResult fresh(resultFields(), resultRows(1), {}, {}, {});
    QByteArray stored = fresh.dbf();
    stored[1] = char(99); // a header date that encoding again would never write
    const PdvCalculationResult rebuilt = PdvCalculationResult::fromStoredDbf(stored);
    EXPECT_EQ(rebuilt.dbf(), stored);
    EXPECT_EQ(rebuilt.rows().size(), 1u);
    EXPECT_EQ(rebuilt.fields(), resultFields());
    // Stored bytes are returned before the cache is looked at, so nothing is counted.
    EXPECT_EQ(rebuilt.encodings(), 0);
}

TEST(PdvCalculationResult, AFailedEncodingKeepsNothing)
{
    // One row above the encoder's limit is the smallest table it refuses.
    const PdvCalculationResult result(resultFields(), resultRows(ZuvDbfFile::kMaxRecords + 1), {}, {}, {});
    EXPECT_EQ(failure([&] { result.dbf(); }), "DBF: prevelika tabela");
    EXPECT_EQ(failure([&] { result.dbf(); }), "DBF: prevelika tabela");
    EXPECT_EQ(result.encodings(), 0);
}

TEST(PdvExecutionBudget, FollowsTheLedgersSize)
{
    ZuvRuntime rt;
    PdvExecutionBudget::configure(rt, 0);
    EXPECT_EQ(rt.stepLimit, 2000000);
    EXPECT_EQ(rt.expressionLimit, 5000000);
    // 5000 * 200000 + 2000000 = 1,002,000,000 commands; the expressions come to 10,005,000,000,
    // which no longer fits 32 bits.
    PdvExecutionBudget::configure(rt, 200000);
    EXPECT_EQ(rt.stepLimit, 1002000000);
    EXPECT_EQ(rt.expressionLimit, 10005000000);
    EXPECT_THROW(PdvExecutionBudget::configure(rt, -1), std::invalid_argument);
    EXPECT_EQ(rt.stepLimit, 1002000000) << "a refused count changes nothing";
}

TEST(PdvCancellation, CancelsOnceForGood)
{
    PdvCancellation token;
    int calls = 0;
    token.onCancelled([&] { ++calls; });
    EXPECT_NO_THROW(token.check());
    EXPECT_FALSE(token.cancelled());
    EXPECT_FALSE(token.waitFor(std::chrono::milliseconds(1)));

    std::thread other([&] { token.cancel(); });
    // The cancel may come before or during this wait; either way the flag ends it, and the 30
    // seconds are just an upper bound.
    EXPECT_TRUE(token.waitFor(std::chrono::seconds(30)));
    // Callbacks run after the waiters are woken, so without the join the count could still be 0
    // here, and reading it would race with the other thread.
    other.join();
    token.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.cancelled());
    EXPECT_EQ(failure([&] { token.check(); }), "Obrada je prekinuta");
    EXPECT_EQ(failure([&] { token.check(); }), "Obrada je prekinuta");
    token.onCancelled([&] { ++calls; });
    EXPECT_EQ(calls, 2) << "a hook set afterwards runs at once";
}
