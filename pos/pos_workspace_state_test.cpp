/*
 * Drives the workspace state against a scripted transport and checks both what was sent and what
 * the state holds afterwards. Replies are set up per path before an action is awaited, and the
 * number of recorded calls shows whether the correcting read took place. The cases cover the first
 * showing, a selection that vanished, empty lists, failures, an action nested in another, and the
 * reservation and read-only flags.
 */
#include "pos/pos_workspace_state.h"
#include "pos/pos_test_support.h"
#include "testing/zuv_wait.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using testing::FakePosTransport;

QJsonArray autos(std::initializer_list<int> values)
{
    QJsonArray rows;
    for (int value : values)
        rows.append(QJsonObject{{"auto", value}});
    return rows;
}

QJsonObject view(QJsonArray days, QJsonArray cashes, QJsonArray receipts = {})
{
    return {{"days", days}, {"cashes", cashes}, {"receipts", receipts}};
}

// The order of the members matters: the repository is built on the transport and the state on the
// repository, and they are destroyed in reverse.
struct Workspace : ::testing::Test
{
    FakePosTransport transport;
    PosRepository repository{transport, QStringLiteral("F"), QStringLiteral("2026")};
    PosWorkspaceState state{repository};

    QList<QJsonObject> sentSelections() const
    {
        QList<QJsonObject> sent;
        for (const auto& call : transport.calls) {
            QJsonObject body = call.body;
            // These keys travel with the call but are not part of the selection; without them a
            // body can be compared with the selection as a whole.
            for (const char* key : {"source", "firm_id", "pos_god"})
                body.remove(QLatin1String(key));
            sent.append(body);
        }
        return sent;
    }
};

TEST_F(Workspace, FirstShowingSelectsTheFirstDayAndRegisterWithOneCorrectingRead)
{
    // Two queued replies for two reads: the first answers the empty selection, the second the
    // corrected one and alone carries a receipt, so finding the receipt proves that the second
    // view was stored.
    transport.reply(QStringLiteral("pos/workspace"), view(autos({7, 9}), autos({3})));
    transport.reply(QStringLiteral("pos/workspace"),
                    view(autos({7, 9}), autos({3}), QJsonArray{QJsonObject{{"pos_id", "R1"}}}));
    ZUV_WAIT(state.refresh());

    const auto sent = sentSelections();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], (QJsonObject{{"day_auto", QJsonValue::Null}, {"cash_auto", QJsonValue::Null}, {"reservations", false}}));
    EXPECT_EQ(sent[1], (QJsonObject{{"day_auto", 7}, {"cash_auto", 3}, {"reservations", false}}));
    EXPECT_EQ(state.dayAuto(), 7);
    EXPECT_EQ(state.cashAuto(), 3);
    EXPECT_EQ(posRows(state.workspace().value(QStringLiteral("receipts"))).size(), 1);
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.error());
}

TEST_F(Workspace, AVanishedDayMovesToTheFirstAndNoThirdReadFollows)
{
    transport.reply(QStringLiteral("pos/workspace"), view(autos({7, 9}), autos({3})));
    transport.reply(QStringLiteral("pos/workspace"), view(autos({7, 9}), autos({3})));
    ZUV_WAIT(state.refresh());
    // The last queued reply repeats, so this read lists day 9 again and the choice stands.
    ZUV_WAIT(state.selectDay(9));
    EXPECT_EQ(state.dayAuto(), 9);
    transport.calls.clear();

    // A scripted answer comes before queued replies in the transport, so the leftover reply does
    // not interfere. Day 9 and register 3 are both gone now and move to 11 and 4.
    transport.answer(QStringLiteral("pos/workspace"), [](const QJsonObject&) { return view(autos({11}), autos({4})); });
    ZUV_WAIT(state.refresh());
    EXPECT_EQ(transport.calls.size(), 2);
    EXPECT_EQ(state.dayAuto(), 11);
    EXPECT_EQ(state.cashAuto(), 4);
}

TEST_F(Workspace, NothingListedNeedsOneRead)
{
    // Nothing was selected and nothing can be, so the selection does not change and no correcting
    // read is due.
    transport.reply(QStringLiteral("pos/workspace"), view({}, {}));
    ZUV_WAIT(state.refresh());
    EXPECT_EQ(transport.calls.size(), 1);
    EXPECT_FALSE(state.dayAuto());
    EXPECT_FALSE(state.cashAuto());
}

TEST_F(Workspace, AFailingReadKeepsTheViewAndShowsTheMessage)
{
    transport.reply(QStringLiteral("pos/workspace"), view(autos({7}), autos({3})));
    ZUV_WAIT(state.refresh());
    const QJsonObject shown = state.workspace();

    // A refusal is looked up before the queued replies and stays in force until it is cleared.
    transport.refuse(QStringLiteral("pos/workspace"), 404, QStringLiteral("Not Found"));
    ZUV_WAIT(state.refresh());
    // Status 404 is shown as the text for a missing function, not as the "Not Found" that was
    // sent.
    EXPECT_EQ(state.error(), posMissingFunctionText());
    EXPECT_EQ(state.workspace(), shown);
    EXPECT_FALSE(state.busy());

    transport.clearRefusal(QStringLiteral("pos/workspace"));
    // The call itself succeeds here; the failure comes from "days" being a text where a list is
    // needed. The view read first must survive this too.
    transport.answer(QStringLiteral("pos/workspace"), [](const QJsonObject&) {
        return QJsonObject{{"days", "not a list"}};
    });
    ZUV_WAIT(state.refresh());
    EXPECT_EQ(state.error(), QStringLiteral("Server je vratio neispravan odgovor."));
    EXPECT_EQ(state.workspace(), shown);
}

TEST_F(Workspace, AnActionAskedWhileBusyIsDropped)
{
    int started = 0;
    bool innerRan = false;
    ZUV_WAIT(state.run([&]() -> QCoro::Task<void> {
        ++started;
        EXPECT_TRUE(state.busy());
        const std::function<QCoro::Task<void>()> inner = [&]() -> QCoro::Task<void> {
            innerRan = true;
            co_return;
        };
        // The inner run() returns at once because the busy flag is set. If it waited for its turn
        // instead, the outer action would wait for it forever.
        co_await state.run(inner);
    }));
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(innerRan);
}

TEST_F(Workspace, ReservationsAndReadOnly)
{
    // The reply has no "cashes" at all, which counts as an empty list and not as a failure.
    transport.answer(QStringLiteral("pos/workspace"),
                     [](const QJsonObject&) { return QJsonObject{{"readonly", true}, {"days", QJsonArray()}}; });
    // A receipt is marked first so that the switch to reservations has something to forget.
    state.selectReceipt(QStringLiteral("R1"));
    ZUV_WAIT(state.showReservations(true));
    EXPECT_EQ(transport.calls.last().body.value(QStringLiteral("reservations")), QJsonValue(true));
    EXPECT_FALSE(state.selectedPosId());
    // The session may write, yet the read-only view wins.
    EXPECT_FALSE(state.writable(true));
}

} // namespace
} // namespace zuv::pos
