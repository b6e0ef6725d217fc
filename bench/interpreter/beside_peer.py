#!/usr/bin/env python3
"""A workload run by this tree's runner and by a peer (a compiled runtime of the legacy language,
a program written outside the project) side by side, as wall-clock time: the two started in turn,
which one first alternating, each in a fresh folder of its own with a pause before every start, so
that a busy machine slows both alike and no start absorbs what the process before it left.

    bench/interpreter/beside_peer.py --peer 'PEER {program}' [--workload report.cmd] [--rounds 15]

The peer command is split as a shell would; {program} is the workload's path and {dir} its folder
(the peer runs there). The figure is the median of our wall times over the median of the peer's,
with the range of the per-round ratios; --target prints MET or MISS against it (0.5 by default: a
report at most half the compiled runtime's time). The figure is only ever measured so, never
derived from instruction counts: the two programs spend their instructions too differently (cache
misses, system calls, start-up) for counts to stand for time.
"""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PAUSE_S = 0.4


def timed(argv, folder):
    """Wall milliseconds of one whole process started in `folder`, and its first output line."""
    time.sleep(PAUSE_S)
    start = time.perf_counter_ns()
    run = subprocess.run(argv, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wall = (time.perf_counter_ns() - start) / 1e6
    if run.returncode != 0:
        sys.exit(f"{argv[0]} ended with status {run.returncode}:\n{run.stdout}")
    return wall, (run.stdout.splitlines() or [""])[0]


def one_start(kind, args, workload):
    folder = tempfile.mkdtemp(prefix="beside_peer_")
    try:
        program = os.path.join(folder, os.path.basename(workload))
        shutil.copy(workload, program)
        if kind == "ours":
            argv = [args.runner, "--file", program, "--dir", folder]
        else:
            argv = [part.replace("{program}", program).replace("{dir}", folder) for part in shlex.split(args.peer)]
        return timed(argv, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--peer", required=True, help="the peer's command line, with {program} and {dir}")
    parser.add_argument("--workload", default="report.cmd", help="a program of testdata/workloads, or a path")
    parser.add_argument("--runner", default=os.path.join(SOURCE, "build/dev/bench/interpreter/zuv_workload_runner"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--target", type=float, default=0.5, help="the largest ratio of ours over the peer's")
    parser.add_argument("--cpu", type=int, help="the one processor both run on")
    args = parser.parse_args()
    workload = args.workload if os.path.exists(args.workload) else os.path.join(SOURCE, "testdata/workloads", args.workload)
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    # One untimed start of each fills the caches as a user's earlier runs would have.
    for kind in ("ours", "peer"):
        one_start(kind, args, workload)
    ours, peer, ratios = [], [], []
    for r in range(args.rounds):
        times = {}
        for kind in (("ours", "peer") if r % 2 == 0 else ("peer", "ours")):
            times[kind] = one_start(kind, args, workload)
        ours.append(times["ours"][0])
        peer.append(times["peer"][0])
        ratios.append(ours[-1] / peer[-1])
        print(f"round {r + 1}: ours {ours[-1]:.1f} ms, peer {peer[-1]:.1f} ms, {ratios[-1]:.3f}", flush=True)
    ratio = statistics.median(ours) / statistics.median(peer)
    print(f"\n{os.path.basename(workload)}: ours {statistics.median(ours):.1f} ms, peer {statistics.median(peer):.1f} ms, "
          f"ratio {ratio:.3f} (rounds {min(ratios):.3f}-{max(ratios):.3f})")
    print(f"{'MET' if ratio <= args.target else 'MISS'} {os.path.basename(workload)} beside the peer: {ratio:.3f} "
          f"(at most {args.target})")
    return 0 if ratio <= args.target else 1


if __name__ == "__main__":
    sys.exit(main())
