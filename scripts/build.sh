#!/usr/bin/env bash
# Configures and builds one preset (dev by default) with every core (ZUV_JOBS sets fewer).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=${1:-dev}
shift || true
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Worktrees of the same tree share their objects: the build folder is not part of the key.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${ZUV_JOBS:-$(nproc)}" "$@"
