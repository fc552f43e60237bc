#!/usr/bin/env bash
# Configures and builds Ortivex into ./build (Ninja, all cores, ccache when present).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if command -v ccache >/dev/null 2>&1; then
    # Paths must not enter the cache keys, so a clone in another folder reuses the cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    ccache -M 20G >/dev/null 2>&1 || true
fi

build_type="${ORTIVEX_BUILD_TYPE:-RelWithDebInfo}"
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
fi
cmake --build build --parallel "$(nproc)"
