/*
 * Drives the settings state against a fake transport whose replies are set per test, and checks
 * what it keeps after reads, writes and failures. The main fixture plays a server with a revision
 * number: a read reports it, and a save must send it back and raises it by one. That makes a write
 * over an outdated record show up at once. A second transport delays its first reply, to test
 * reads that overlap.
 */
#include "pos/pos_settings_state.h"
#include "pos/pos_test_support.h"
#include "testing/zuv_wait.h"

#include <QJsonArray>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using testing::FakePosTransport;

struct Settings : ::testing::Test
{
    FakePosTransport transport;
    PosRepository repository{transport, QStringLiteral("F"), QStringLiteral("2026")};
    PosSettingsState state{repository};
    // The revision the fake server holds; the replies read it through `this` at call time, so a
    // read after a save reports the new number.
    int revision = 1;

    void SetUp() override
    {
        transport.answer(QStringLiteral("pos/settings/read"), [this](const QJsonObject&) {
            return QJsonObject{{"revision", QString::number(revision)}, {"cashes", QJsonArray{QJsonObject{{"kasa_id", "0002"}}}}};
        });
        transport.answer(QStringLiteral("pos/settings/save"), [this](const QJsonObject& body) {
            // Fails the test when a save was built from a record older than the last write.
            EXPECT_EQ(body.value(QStringLiteral("revision")).toString(), QString::number(revision));
            ++revision;
            return QJsonObject{};
        });
    }

    PosSettingsState::Action settingsWrite()
    {
        // The revision is taken from the record handed over when the write runs, not when the
        // action is made, so a save that had to wait still sends the current one. `record` is a
        // reference into the frame of the running save and lasts as long as the write.
        return [this](const QJsonObject& record) -> QCoro::Task<void> {
            QJsonObject arguments;
            arguments.insert(QStringLiteral("revision"), record.value(QStringLiteral("revision")));
            co_await repository.call(QStringLiteral("settings/save"), arguments);
        };
    }

    int count(const QString& path) const
    {
        int n = 0;
        // The comparison adds 1 for a matching path and 0 otherwise.
        for (const auto& call : transport.calls)
            n += call.path == path;
        return n;
    }

};

TEST_F(Settings, ASaveReadsOnceAgainAndTheNextSaveCarriesTheNewRevision)
{
    ZUV_WAIT(state.load());
    EXPECT_FALSE(state.loading());
    ZUV_WAIT(state.save(settingsWrite()));
    ZUV_WAIT(state.save(settingsWrite()));
    EXPECT_EQ(count(QStringLiteral("pos/settings/save")), 2);
    // One read from load() and one after each of the two saves; likewise the revision goes from 1
    // to 3.
    EXPECT_EQ(count(QStringLiteral("pos/settings/read")), 3);
    EXPECT_EQ(state.record()->value(QStringLiteral("revision")).toString(), QStringLiteral("3"));
    EXPECT_FALSE(state.error());
}

TEST_F(Settings, ASaveAskedDuringAnotherWaitsAndThenRunsOverTheNewRecord)
{
    ZUV_WAIT(state.load());
    bool secondDone = false;
    // The first write holds until the second save has been asked for.
    auto slow = [this, &secondDone](const QJsonObject& record) -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        // Suspends the first write, so control returns to the test and the second save is asked
        // for while the first still runs.
        co_await qCoro(&timer, &QTimer::timeout);
        // The second save must still be waiting at this point.
        EXPECT_FALSE(secondDone);
        QJsonObject arguments;
        arguments.insert(QStringLiteral("revision"), record.value(QStringLiteral("revision")));
        co_await repository.call(QStringLiteral("settings/save"), arguments);
    };
    auto first = state.save(slow);
    // A task runs up to its first suspension when it is called, so the flag is already set before
    // anything waits on `first`.
    EXPECT_TRUE(state.saving());
    // A named closure: the coroutine reads its captures after the first suspension.
    const auto saveSecond = [&]() -> QCoro::Task<void> {
        co_await state.save(settingsWrite());
        secondDone = true;
    };
    // Finds a save running and suspends until saveFinished; its write then gets the record with
    // revision 2, read by the first save.
    auto second = saveSecond();
    ZUV_WAIT(std::move(first));
    ZUV_WAIT(std::move(second));
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(count(QStringLiteral("pos/settings/save")), 2);
    EXPECT_EQ(revision, 3);
    EXPECT_FALSE(state.saving());
}

TEST_F(Settings, AFailedWriteShowsTheMessageKeepsTheRecordAndIsRaised)
{
    ZUV_WAIT(state.load());
    // A copy, because record() returns a reference and would follow any change to the state.
    const QJsonObject before = *state.record();
    transport.refuse(QStringLiteral("pos/settings/save"), 409, QStringLiteral("Podešavanja su u međuvremenu promenjena. Osvežite pregled."));
    // The caller gets the server's bare message, while the state shows the same message behind
    // "Bad state: ".
    EXPECT_EQ(testing::failureOf(state.save(settingsWrite())), QStringLiteral("Podešavanja su u međuvremenu promenjena. Osvežite pregled."));
    EXPECT_EQ(state.error(), QStringLiteral("Bad state: Podešavanja su u međuvremenu promenjena. Osvežite pregled."));
    EXPECT_EQ(*state.record(), before);
    EXPECT_FALSE(state.saving());
    // The one read is the load at the start: a failed write does not read again, so the old record
    // stays.
    EXPECT_EQ(count(QStringLiteral("pos/settings/read")), 1);
}

TEST_F(Settings, AFailedFirstReadLeavesNoRecord)
{
    transport.refuse(QStringLiteral("pos/settings/read"), 404, QStringLiteral("Not Found"));
    // load() does not raise, so the failure is seen only through the state.
    ZUV_WAIT(state.load());
    EXPECT_FALSE(state.record());
    EXPECT_EQ(state.error(), posMissingFunctionText());
    EXPECT_FALSE(state.loading());
}

TEST_F(Settings, NextCashCodeAndTraining)
{
    struct Case
    {
        QJsonObject reply;
        std::optional<QString> next;
        bool training;
    };
    // In the first row "12345" has five digits and is passed over, so 0002 is the highest code and
    // 0003 follows. An explicit null means no free code, 9999 has no successor, and an empty
    // record starts at 0001. Training is on for the JSON value true alone, not for "true" or 1.
    const Case cases[] = {
        {{{"cashes", QJsonArray{QJsonObject{{"kasa_id", "0002"}}, QJsonObject{{"kasa_id", "12345"}}}}}, QStringLiteral("0003"), false},
        {{{"next_cash_code", QJsonValue::Null}, {"allow_training", "true"}}, std::nullopt, false},
        {{{"next_cash_code", "0042"}, {"allow_training", true}}, QStringLiteral("0042"), true},
        {{{"cashes", QJsonArray{QJsonObject{{"kasa_id", "9999"}}}}, {"allow_training", 1}}, std::nullopt, false},
        {{}, QStringLiteral("0001"), false},
    };
    for (const Case& c : cases) {
        // Replaces the reply of the round before. The reference to `c` holds because the read ends
        // within the same round.
        transport.answer(QStringLiteral("pos/settings/read"), [&c](const QJsonObject&) { return c.reply; });
        ZUV_WAIT(state.load());
        EXPECT_EQ(state.nextCashCode(), c.next);
        EXPECT_EQ(state.allowTraining(), c.training);
    }
}

// The first read is answered only after the second: its late answer is the older record.
struct LateFirstRead : PosTransport
{
    int reads = 0;
    QCoro::Task<QJsonObject> post(QString, QJsonObject, std::chrono::seconds) override
    {
        // Numbered before the wait, so the late reply still carries revision 1.
        const int read = ++reads;
        if (read == 1) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(50);
            co_await qCoro(&timer, &QTimer::timeout);
        }
        co_return QJsonObject{{"revision", QString::number(read)}};
    }
};

TEST(SettingsReads, OfOverlappingReadsTheLastAskedForIsTheRecordWhateverAnswersLast)
{
    LateFirstRead transport;
    PosRepository repository{transport, QStringLiteral("F"), QStringLiteral("2026")};
    PosSettingsState state{repository};
    // Each call sends its request before it returns, so this one is read 1 and the next is read 2.
    QCoro::Task<void> first = state.load();
    QCoro::Task<void> second = state.load();
    ZUV_WAIT(std::move(second));
    // Loading ends with the last read asked for, even though the first has not been taken.
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.record()->value(QStringLiteral("revision")).toString(), QStringLiteral("2"));
    // Lets the late reply arrive: its read number 1 no longer matches the latest, 2, so it must
    // leave both the record and the loading flag alone.
    ZUV_WAIT(std::move(first));
    EXPECT_EQ(transport.reads, 2);
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.record()->value(QStringLiteral("revision")).toString(), QStringLiteral("2"));
}

} // namespace
} // namespace zuv::pos
