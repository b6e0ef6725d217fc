#!/usr/bin/env bash
# Builds the fuzz preset's harnesses and their seeder (what scripts/fuzz.sh runs), so that a change
# which breaks a harness, a reader under the sanitizers or a module's link there fails ./test
# instead of the next fuzz run. Runs nothing. ./test starts it beside the tests at a low priority;
# ZUV_JOBS cores build (all by default). Prints the build's last lines and exits non-zero when a
# target does not build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
start=$(date +%s)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! scripts/build.sh fuzz >"$log" 2>&1; then
  grep -E 'error|FAILED|undefined' "$log" | head -40 >&2 || true
  tail -20 "$log" >&2
  echo "check_fuzz_builds: the fuzz preset does not build (scripts/fuzz.sh)" >&2
  exit 1
fi
echo "check_fuzz_builds: every harness builds ($(( $(date +%s) - start )) s)"
