// The results of the measured workloads (testdata/workloads): the same sums, counts and texts
// whatever the interpreter or the DBF driver does to get there faster. SECONDS() is pinned to zero,
// so the timings inside the returned texts read 0.00.

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

QString workloadText(const QString& name)
{
    QFile file(test::sourceDir() + QStringLiteral("/testdata/workloads/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// One workload run as the benchmark runs it: standard libraries, no budgets, tables in the folder.
QString runWorkload(const QString& folder, const QString& name)
{
    ZuvRuntime rt;
    ZuvValueHelpers helpers(rt);
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    registerZuvXbaseBinary(rt);
    rt.registerFunction(QStringLiteral("SECONDS"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(0); });
    ZuvDbf dbf(rt, folder);
    const QString text = workloadText(name);
    if (text.isEmpty())
        return QStringLiteral("<missing ") + name + QLatin1Char('>');
    QString result;
    try {
        result = zuvDisplayText(rt.run(name, {}, text));
    } catch (const std::exception& e) {
        result = QStringLiteral("ERR:") + QString::fromUtf8(e.what());
    }
    dbf.close();
    return result;
}

struct Workload
{
    const char* setup; // run first in the same folder, or null
    const char* program;
    const char* result;
};

void PrintTo(const Workload& w, std::ostream* os)
{
    *os << w.program;
}

class ZuvWorkloadsTest : public ::testing::TestWithParam<Workload>
{};

TEST_P(ZuvWorkloadsTest, GivesThePinnedResult)
{
    const Workload& w = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (w.setup) {
        ASSERT_EQ(runWorkload(dir.path(), QString::fromUtf8(w.setup)), QStringLiteral("0"));
    }
    EXPECT_EQ(runWorkload(dir.path(), QString::fromUtf8(w.program)).toStdString(), std::string(w.result));
}

INSTANTIATE_TEST_SUITE_P(
    Workloads, ZuvWorkloadsTest,
    ::testing::Values(
        Workload{nullptr, "loop.cmd",
                 "      50000005000000       0.00"},
        Workload{nullptr, "loop2.cmd",
                 "    100000.00       0.00 | 1000000   bcd       0.00"},
        Workload{nullptr, "dbf.cmd",
                 "write     0.00 | read     100000    6250062500.00     0.00 | index     0.00 | seek     110000     0.00"},
        Workload{nullptr, "report.cmd",
                 "   8800000       1666    5850058500.00 [Artikal 100000                 000000     117000.00   33333.333 DA DIN    1.234.000,00]"},
        Workload{nullptr, "arrsort.cmd",
                 "     600440058        4634750 K100000       0.00 K099996     999.96"},
        Workload{"mkstavke.cmd", "totals.cmd",
                 "    100000      49999500.00 200077     250495.00     249500.00     249565.00"},
        Workload{nullptr, "append.cmd",
                 "    200000"},
        Workload{nullptr, "export.cmd",
                 "   1080000"},
        Workload{nullptr, "calls.cmd",
                 "  10000400000.00 [    1.234.000,00]"}),
    [](const ::testing::TestParamInfo<Workload>& info) {
        std::string name = info.param.program;
        return name.substr(0, name.find('.'));
    });

} // namespace
} // namespace zuv
