#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the readers of outside files (the fuzz preset: the Clang 16 of
# every other preset, which ships the fuzzer runtime, with the address and undefined-behaviour
# sanitizers), seeds each corpus from the tests' fixtures and runs every harness for a while. Never
# run by ./test, which builds the harnesses without running them (scripts/check_fuzz_builds.sh).
#
#   scripts/fuzz.sh [seconds per harness, default 180] [harness ...]
#
# The preset leaves out UBSan's function check, which an older Clang could not emit for coroutines
# together with the fuzzer's instrumentation ("Cannot represent a difference across sections").
# ZUV_FUZZ_PARALLEL harnesses run at once (default 4), one core each; ZUV_JOBS cores build.
# Corpora stay in build/fuzz/corpus/<harness>, logs in build/fuzz/logs, findings in
# build/fuzz/findings/<harness>; the last lines give each harness's figures.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-180}
shift || true
# Only the harnesses and the seeding tool: the rest of the preset is never run here.
ZUV_JOBS=${ZUV_JOBS:-4} scripts/build.sh fuzz --target zuv_fuzzers
out=build/fuzz
mkdir -p "$out/corpus" "$out/logs" "$out/findings"
QT_QPA_PLATFORM=offscreen "$out/testing/zuv_fuzz_seeds" "$out/corpus" "$PWD"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  mapfile -t harnesses < <(find "$out" -name 'zuv_*_fuzz' -type f -perm -u+x -printf '%f\n' | sort)
fi

run() {
  local name=$1 seconds=$2 out=$3
  local exe
  exe=$(find "$out" -name "$name" -type f -perm -u+x | head -1)
  mkdir -p "$out/corpus/$name" "$out/findings/$name"
  # A reader that takes over ten seconds or two gigabytes on one input is a finding as well.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen \
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
      -print_final_stats=1 -artifact_prefix="$out/findings/$name/" "$out/corpus/$name" \
      > "$out/logs/$name.log" 2>&1 || true
}
export -f run
printf '%s\n' "${harnesses[@]}" | xargs -P "${ZUV_FUZZ_PARALLEL:-4}" -I{} bash -c 'run "$@"' _ {} "$seconds" "$out"

printf '%-32s %12s %9s %7s %7s %s\n' harness runs exec/s cov corpus findings
for name in "${harnesses[@]}"; do
  log="$out/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$out/corpus/$name" -type f | wc -l)
  findings=$(find "$out/findings/$name" -type f | wc -l)
  printf '%-32s %12s %9s %7s %7s %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$corpus" "$findings"
done
