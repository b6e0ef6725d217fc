// The opening-balance transfers of zuv_server: an order is transferred into the next year once,
// however many workstations ask for it at the same moment.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

using OpeningBalance = zuv::test::ZuvServerOperatorsSuite;

// Sixteen threads ask at once for the same transfer of order 9201 from 2025 into 2026, first
// through the finansijsko path and then through the robno one. Whichever thread wins, one answer
// must be 200 and the other fifteen 409 with the message that the order already exists. The table
// is then counted too, since the answers alone would not show a doubled row.
TEST_F(OpeningBalance, ParallelTransfersOfOneOrderStoreItOnceAndRefuseTheRest)
{
    const struct
    {
        const char* path;
        const char* vnal;
        const char* orders;
    } cases[] = {{"/ps/finansijsko/prenos", "10", "f_nalog"}, {"/ps/robno/prenos", "KAL", "r_nalog"}};
    constexpr int kCallers = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QJsonObject body{{"godina_iz", "2025"}, {"godina_u", "2026"}, {"vnal", c.vnal}, {"nalog", "9201"}};
        std::vector<ServerAnswer> answers(kCallers);
        // The latch opens when the sixteenth thread arrives, so the posts overlap instead of
        // following the pace of thread creation.
        std::latch start(kCallers);
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                // Each thread writes its own element of a presized vector, so no lock is needed;
                // the answers are read after the joins.
                answers[i] = post(QString::fromLatin1(c.path), body);
            });
        for (std::thread& t : callers)
            t.join();
        int stored = 0;
        for (const ServerAnswer& a : answers) {
            if (a.status == 200) {
                ++stored;
                continue;
            }
            EXPECT_EQ(a.status, 409) << a.detail().toStdString();
            EXPECT_EQ(a.detail(), QStringLiteral("Nalog ") + QString::fromLatin1(c.vnal) + QStringLiteral("/9201 već postoji u godini 2026."));
        }
        EXPECT_EQ(stored, 1);
        sql::Database db = test::demoYearDb(*s_server);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE trim(vnal) = ? AND trim(brnal) = '9201'")
                                .arg(QString::fromLatin1(c.orders)),
                            {QString::fromLatin1(c.vnal)}),
                  QStringLiteral("1"));
    }
}

} // namespace
