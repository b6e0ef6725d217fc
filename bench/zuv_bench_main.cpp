// The one main of the benchmark programs that need Qt: a QApplication on the offscreen platform
// unless another one is asked for, and the file credential store, away from the user's own.
#include "bench/zuv_bench_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <vector>

namespace zuv::bench {

namespace {

std::vector<void (*)()>& endRoutines()
{
    static std::vector<void (*)()> routines;
    return routines;
}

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
    benchmark::RunSpecifiedBenchmarks();
    auto& routines = zuv::bench::endRoutines();
    while (!routines.empty()) {
        void (*routine)() = routines.back();
        routines.pop_back();
        routine();
    }
    benchmark::Shutdown();
    return 0;
}
