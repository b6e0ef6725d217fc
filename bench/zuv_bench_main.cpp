// The one main of the benchmark programs that need Qt: a QApplication on the offscreen platform
// unless another one is asked for, and the file credential store, away from the user's own.
#include "bench/zuv_bench_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zuv::bench {

namespace {

std::vector<void (*)()>& endRoutines()
{
    static std::vector<void (*)()> routines;
    return routines;
}

// The library's own display, and a note of every benchmark that ended with an error: such a program
// exits non-zero, so that bench/run names it instead of passing over a table without its figure.
class FailureWatch : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                m_failures.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        m_display->ReportRuns(runs);
    }
    void Finalize() override
    {
        m_display->Finalize();
        for (const std::string& failure : m_failures)
            std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
    }
    bool failed() const { return !m_failures.empty(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_display{benchmark::CreateDefaultDisplayReporter()};
    std::vector<std::string> m_failures;
};

} // namespace

void atBenchmarksEnd(void (*routine)())
{
    endRoutines().push_back(routine);
}

} // namespace zuv::bench

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZUV_CREDENTIAL_STORE", "file");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zuv::bench::FailureWatch watch;
    benchmark::RunSpecifiedBenchmarks(&watch);
    auto& routines = zuv::bench::endRoutines();
    while (!routines.empty()) {
        void (*routine)() = routines.back();
        routines.pop_back();
        routine();
    }
    benchmark::Shutdown();
    return watch.failed() ? 1 : 0;
}
