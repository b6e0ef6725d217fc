#pragma once

// A whole run of a CMD program as a host makes it, shared by the benchmark and the workload
// runner (the program a whole-process measurement starts: it loads only what a run needs).

#include "bench/bench_memory.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#ifdef ZUV_BENCH_WITH_DBF
#include "legacy/data/zuv_dbf.h"
#endif

#include <QDir>
#include <QString>

#include <optional>

namespace zuv::bench {

std::optional<QString> readText(const QString& path);

// A runtime with the standard libraries and the budgets lifted by an attached execution control.
struct BenchRuntime
{
    explicit BenchRuntime(ZuvRuntime::ProgramReader reader = {});
    ZuvRuntime rt;
    ZuvValueHelpers helpers;
};

// A whole run as a host makes it: standard libraries, VAR2BIN, the DBF driver over the folder
// (its tables and called programs), the tables closed at the end.
struct FolderRun
{
    explicit FolderRun(const QDir& dir);
    // The result, or "greška: " and the message; "greška pri zatvaranju tabela: " when closing fails.
    QString run(const QString& name, const QString& text, bool& failed);

    BenchRuntime b;
#ifdef ZUV_BENCH_WITH_DBF
    ZuvDbf dbf;
#endif
};

// The program in `path` run over `folder` (its own folder when empty), its result, time, counts
// and peak memory printed; 0 when it ran, 1 when it failed, 2 when it could not be read.
int runFile(const QString& path, const QString& folder);

// --file PATH [--dir FOLDER] from the command line: the program and its folder, or nothing.
std::optional<std::pair<QString, QString>> fileOption(int argc, char** argv);

} // namespace zuv::bench
