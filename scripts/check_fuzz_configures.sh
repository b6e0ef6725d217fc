#!/usr/bin/env bash
# Configures the fuzz preset (the libFuzzer harnesses, scripts/fuzz.sh), so that a change which
# breaks its compiler, flags or harness declarations shows in ./test instead of at the next fuzz
# run. Builds nothing; exits non-zero and prints CMake's output when the preset does not configure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if ! log=$(cmake --preset fuzz 2>&1); then
  printf '%s\n' "$log" >&2
  echo "check_fuzz_configures: the fuzz preset does not configure" >&2
  exit 1
fi
