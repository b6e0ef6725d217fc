// Runs one CMD program as a whole process: --file PATH [--dir FOLDER] (the folder of its tables
// and called programs). It links the interpreter and the DBF driver only, so a whole-process
// measurement counts what a host's run loads and nothing of the benchmark library.

#include "bench/interpreter/zuv_workload_run.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const auto option = zuv::bench::fileOption(argc, argv);
    if (!option) {
        std::fprintf(stderr, "Upotreba: %s --file PROGRAM [--dir FASCIKLA]\n", argv[0]);
        return 2;
    }
    return zuv::bench::runFile(option->first, option->second);
}
