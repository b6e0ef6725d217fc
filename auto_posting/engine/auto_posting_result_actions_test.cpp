/*
 * Drives the recorded batch results and their undo check with canned server replies, comparing the
 * exact status text after each step. Each check receives a coroutine that plays the server's undo
 * preview, and ZUV_WAIT hands its result back to the test body. Within a test the steps share one
 * actions object, so their order matters: a later record or check starts from the state the
 * earlier one left.
 */
#include "auto_posting/engine/auto_posting_result_actions.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

const ZuvList kResults{ZuvValue(apMap({{"invoice_id", "1"}, {"ok", true}}))};

AutoPostingResultActions::Ask answering(ZuvRecord reply, int* calls = nullptr)
{
    // The captures live in the callable, not in the coroutine frame, so the Ask has to exist until
    // the task it returned has finished.
    return [reply, calls]() -> QCoro::Task<ZuvRecord> {
        if (calls)
            ++*calls;
        co_return reply;
    };
}

ZuvRecord preview(const char* batch, const char* action = "post", ZuvList results = kResults)
{
    return apMap({{"available", true}, {"action", action}, {"batch_id", batch}, {"revision", batch},
                  {"results", apList(std::move(results))}});
}

} // namespace

TEST(AutoPostingResultActionsTest, ConfirmsOnlyAMatchingCompletePreview)
{
    AutoPostingResultActions actions;
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Nema rezultata knjiženja."));
    int calls = 0;
    // An empty batch id names no group, so check() refuses without asking the server; the counter
    // below stays at 0.
    actions.record(kResults, ZuvValue(""));
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Pouzdanost UNDO-a nije potvrđena."));
    EXPECT_FALSE(ZUV_WAIT(actions.check(answering(preview("7"), &calls))).has_value());
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Rezultat nema potvrđenu UNDO grupu."));
    EXPECT_EQ(calls, 0);

    actions.record(kResults, ZuvValue("7"));
    EXPECT_TRUE(ZUV_WAIT(actions.check(answering(preview("7")))).has_value());
    EXPECT_TRUE(actions.canUndo());
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Vrati grupu knjiženja iz prikazanog izveštaja."));
    EXPECT_TRUE(ZUV_WAIT(actions.check(answering(preview("7", "delete")))).has_value());
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Vrati poslednju grupu obrisanih dokumenata."));

    // The first refusal follows a successful check on the same record, so it also shows that a
    // refusal withdraws an earlier confirmation. The last two rows differ only in the message: a
    // text from the server takes the place of the general one.
    const std::pair<ZuvRecord, const char*> refusals[] = {
        {preview("8"), "Poslednja grupa knjiženja ne odgovara prikazanom izveštaju."},
        {preview("7", "post", {}), "Provera vraćanja nije dala potpun odgovor."},
        {apMap({{"available", false}}), "Nema pouzdane grupe za vraćanje."},
        {apMap({{"available", false}, {"message", "Nema knjiženja."}}), "Nema knjiženja."},
    };
    for (const auto& [reply, status] : refusals) {
        EXPECT_FALSE(ZUV_WAIT(actions.check(answering(reply))).has_value()) << status;
        EXPECT_FALSE(actions.canUndo());
        EXPECT_EQ(actions.statusMessage(), QString::fromUtf8(status));
    }
}

TEST(AutoPostingResultActionsTest, ANewerRecordWinsOverAnOlderCheck)
{
    AutoPostingResultActions actions;
    actions.record(kResults, ZuvValue("7"));
    // The new record arrives while the preview for group 7 is still pending. The reply would have
    // matched the old record, yet the status must stay the one that the record for group 9 set.
    auto late = [&]() -> QCoro::Task<ZuvRecord> {
        actions.record(kResults, ZuvValue("9"));
        co_return preview("7");
    };
    EXPECT_FALSE(ZUV_WAIT(actions.check(late)).has_value());
    EXPECT_FALSE(actions.canUndo());
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Pouzdanost UNDO-a nije potvrđena."));

    auto failing = []() -> QCoro::Task<ZuvRecord> {
        throw AutoPostingError(QStringLiteral("Server nije dostupan."));
        // The co_return is never reached, but it makes the lambda a coroutine; without it the
        // exception would leave the call itself instead of the awaited task.
        co_return ZuvRecord();
    };
    EXPECT_FALSE(ZUV_WAIT(actions.check(failing)).has_value());
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("UNDO nije potvrđen: Server nije dostupan."));
    actions.clear();
    EXPECT_EQ(actions.statusMessage(), QStringLiteral("Nema rezultata knjiženja."));
}
