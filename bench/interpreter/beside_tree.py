#!/usr/bin/env python3
"""The interpreter's workloads of two builds side by side: another tree's (an older commit's) and
this one's, run in turn on one processor, so that a busy machine slows both alike.

Another tree is built beside this one from a detached worktree, only the two programs measured:

    git worktree add --detach /tmp/older COMMIT
    (cd /tmp/older && ZUV_JOBS=4 scripts/build.sh dev --target zuv_interpreter_bench zuv_workload_runner)
    bench/interpreter/beside_tree.py /tmp/older/build/dev --rounds 7 --cpu 13
    git worktree remove --force /tmp/older

Each round runs, the two builds in turn (which one first alternates):
  - in process: `zuv_interpreter_bench` on BM_Workload/{report,export,append}, five repetitions,
    their median;
  - as whole processes: `zuv_workload_runner --file` on each workload (and on an empty program) in
    a fresh folder, `--starts` times, their median; wall time and the processor time the process
    used.
The table gives the median over the rounds of each figure, and this build's over the other's. The
first line each run prints (its result) must be the same for both builds, or the script stops.
`--programs` names the whole-process workloads (`all`: every one, calls.cmd and the ledger's
totals.cmd among them); `--no-in-process` leaves the in-process figures out.
The start of this build's runner beside a QtCore-only program (BM_StartBesideQtCore/empty/iterations:40) is run
once at the end, as the benchmark measures it.

With --instructions, each whole-process workload is also run once per build under callgrind, and
the instructions it executed are compared: unlike the times, they do not move with the machine's
load, so two builds a few per cent apart are told apart on a busy machine too. Valgrind reads a
copy of each runner without its debug information (the compiler's DWARF 5 is more than this
valgrind reads); the counts are the same. `--rounds 0 --instructions` gives the counts alone.
"""

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
IN_PROCESS = ["report", "export", "append"]
WHOLE = ["report.cmd", "export.cmd", "append.cmd", "empty.cmd"]
# Every workload, for --programs all; totals.cmd reads the ledger mkstavke.cmd writes, made first in
# its folder and not timed.
EVERY = ["calls.cmd", "report.cmd", "loop.cmd", "loop2.cmd", "dbf.cmd", "arrsort.cmd", "mkstavke.cmd",
         "totals.cmd", "append.cmd", "export.cmd", "empty.cmd"]
SETUP = {"totals.cmd": "mkstavke.cmd"}


def in_process(build):
    bench = os.path.join(build, "bench/interpreter/zuv_interpreter_bench")
    names = "|".join(IN_PROCESS)
    run = subprocess.run([bench, f"--benchmark_filter=^BM_Workload/({names})$", "--benchmark_repetitions=5",
                          "--benchmark_format=json"], capture_output=True, text=True)
    # A failed workload run is told with its message: an older bench ends with an abort instead,
    # and its own output (what it printed before) is all there is to show.
    if run.returncode != 0:
        sys.exit(f"{bench} ended with {run.returncode}:\n{run.stderr}")
    figures = {}
    for row in json.loads(run.stdout)["benchmarks"]:
        if row.get("error_occurred"):
            sys.exit(f"{bench} failed on {row['run_name']}: {row.get('error_message', '')}\n{run.stderr}")
        if row.get("aggregate_name") == "median":
            figures[row["run_name"].split("/")[1]] = (row["real_time"], row["cpu_time"])
    return figures


def place_program(workloads, program, folder, runner):
    """The workload (an empty file for the empty program) put in the folder, after the one it reads
    the tables of has made them there with the runner: its path."""
    path = os.path.join(folder, program)
    if program in SETUP:
        setup = place_program(workloads, SETUP[program], folder, runner)
        subprocess.run([runner, "--file", setup, "--dir", folder], stdout=subprocess.DEVNULL, check=True)
    if program == "empty.cmd":
        open(path, "w").close()
    else:
        shutil.copy(os.path.join(workloads, program), path)
    return path


def compared(workloads, program, shown):
    """The result as the two builds are compared on it: a program that shows its own times
    (SECONDS()) with every decimal figure masked, as those differ from run to run (its sums are
    pinned, the times zero, by legacy/data's test of the workloads). The blanks before a figure go
    with it: STR pads a time to its width, and 9.87 seconds under callgrind are one blank wider
    than 12.34."""
    path = os.path.join(workloads, program)
    if program != "empty.cmd" and "SECONDS(" in open(path, encoding="utf-8").read():
        return re.sub(r" *\d+\.\d+", " #", shown)
    return shown


def whole_process(build, workloads, program, starts):
    runner = os.path.join(build, "bench/interpreter/zuv_workload_runner")
    walls, cpus, shown = [], [], None
    for _ in range(starts):
        folder = tempfile.mkdtemp(prefix="beside_")
        try:
            path = place_program(workloads, program, folder, runner)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter_ns()
            run = subprocess.run([runner, "--file", path, "--dir", folder], stdout=subprocess.PIPE, text=True)
            walls.append((time.perf_counter_ns() - start) / 1e6)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1e3)
            if run.returncode != 0:
                sys.exit(f"{runner} failed on {program}:\n{run.stdout}")
            shown = compared(workloads, program, run.stdout.splitlines()[0])
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return statistics.median(walls), statistics.median(cpus), shown


def instructions(build, tag, workloads, program, scratch):
    """The instructions the runner executes on the program as a whole process, and its result."""
    runner = os.path.join(scratch, f"runner_{tag}")
    if not os.path.exists(runner):
        subprocess.run(["objcopy", "--strip-debug", os.path.join(build, "bench/interpreter/zuv_workload_runner"), runner],
                       check=True)
    folder = tempfile.mkdtemp(prefix="beside_", dir=scratch)
    try:
        path = place_program(workloads, program, folder, runner)
        run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={os.path.join(folder, 'callgrind.out')}",
                              runner, "--file", path, "--dir", folder], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{runner} failed on {program} under callgrind:\n{run.stdout}{run.stderr}")
        collected = [line for line in run.stderr.splitlines() if "Collected :" in line]
        if not collected:
            sys.exit(f"callgrind gave no count for {program}:\n{run.stderr}")
        return (int(collected[-1].split(":")[-1].strip().replace(",", "")),
                compared(workloads, program, run.stdout.splitlines()[0]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare_instructions(builds, workloads, programs):
    for tool in ("valgrind", "objcopy"):
        if shutil.which(tool) is None:
            sys.exit(f"--instructions needs {tool}")
    scratch = tempfile.mkdtemp(prefix="beside_instructions_")
    try:
        print("\n| instructions (callgrind, whole process) | other tree | this tree | this / other |")
        print("| --- | --- | --- | --- |")
        for p in programs:
            (other, other_shown), (ours, ours_shown) = (instructions(b, tag, workloads, p, scratch)
                                                            for tag, b in enumerate(builds))
            if other_shown != ours_shown:
                sys.exit(f"{p} gives different results:\n  other: {other_shown}\n  ours:  {ours_shown}")
            print(f"| {p} | {other:,} | {ours:,} | {ours / other:.4f} |", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def start_beside_qtcore(build):
    bench = os.path.join(build, "bench/interpreter/zuv_interpreter_bench")
    # The benchmark's full name carries its fixed count of rounds: BM_StartBesideQtCore/empty/iterations:40/real_time.
    run = subprocess.run([bench, "--benchmark_filter=^BM_StartBesideQtCore/empty/iterations:[0-9]+/real_time$",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True)
    rows = json.loads(run.stdout)["benchmarks"] if run.stdout.strip() else []
    if not rows:
        sys.exit(f"{bench} ran no BM_StartBesideQtCore/empty:\n{run.stderr}")
    row = rows[0]
    return row.get("runner_ms"), row.get("qtcore_only_ms"), row.get("start_ratio")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("other", help="the other tree's build folder (its build/dev)")
    parser.add_argument("--ours", default=os.path.join(SOURCE, "build/dev"), help="this tree's build folder")
    parser.add_argument("--workloads", default=os.path.join(SOURCE, "testdata/workloads"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--starts", type=int, default=7, help="whole-process starts of each program per round")
    parser.add_argument("--cpu", type=int, help="the one processor both run on (this script and its children)")
    parser.add_argument("--programs", default=",".join(WHOLE),
                        help="the whole-process workloads, separated by commas, or 'all' for every one")
    parser.add_argument("--no-in-process", action="store_true", help="leave out the in-process figures")
    parser.add_argument("--instructions", action="store_true",
                        help="also compare the instructions each whole-process workload executes (callgrind)")
    args = parser.parse_args()
    programs = EVERY if args.programs == "all" else args.programs.split(",")
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    builds = [args.other, args.ours]
    rows = []
    for r in range(args.rounds):
        row = [None, None]
        for which in ([0, 1] if r % 2 == 0 else [1, 0]):
            processes = {p: whole_process(builds[which], args.workloads, p, args.starts) for p in programs}
            row[which] = ({} if args.no_in_process else in_process(builds[which]), processes)
        for p in programs:
            if row[0][1][p][2] != row[1][1][p][2]:
                sys.exit(f"{p} gives different results:\n  other: {row[0][1][p][2]}\n  ours:  {row[1][1][p][2]}")
        rows.append(row)
        print(f"round {r + 1}: " + ", ".join(f"{p} {row[0][1][p][0]:.2f} / {row[1][1][p][0]:.2f} ms" for p in programs),
              flush=True)
    if args.instructions:
        compare_instructions(builds, args.workloads, programs)
    if not rows:
        return

    def line(label, other, ours):
        print(f"| {label} | {other:.2f} | {ours:.2f} | {ours / other:.3f} |")

    print("\n| figure (median of the rounds) | other tree, ms | this tree, ms | this / other |")
    print("| --- | --- | --- | --- |")
    for name in [] if args.no_in_process else IN_PROCESS:
        for k, kind in enumerate(["real", "cpu"]):
            line(f"BM_Workload/{name}, in process, {kind}",
                 statistics.median(row[0][0][name][k] for row in rows),
                 statistics.median(row[1][0][name][k] for row in rows))
    for p in programs:
        for k, kind in enumerate(["wall", "cpu"]):
            line(f"{p}, whole process, {kind}",
                 statistics.median(row[0][1][p][k] for row in rows),
                 statistics.median(row[1][1][p][k] for row in rows))
    if args.no_in_process:
        return
    runner, bare, ratio = start_beside_qtcore(args.ours)
    if ratio is not None:
        print(f"\nthis tree's runner start beside a QtCore-only program: {runner:.2f} ms / {bare:.2f} ms = {ratio:.3f}")


if __name__ == "__main__":
    main()
