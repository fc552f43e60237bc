#!/usr/bin/env bash
# Configures and builds Ortivex into ./build (Ninja, all cores, ccache when present).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if command -v ccache >/dev/null 2>&1; then
    # Paths must not enter the cache keys, so a clone in another folder reuses the cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    # One whole build takes about 0.3 GB of cache; a few builds' worth is kept, so a
    # machine that builds many clones does not fill its disk with stale entries.
    ccache -M 3G >/dev/null 2>&1 || true
fi
free_kb="$(df -Pk . | awk 'NR==2 {print $4}')"
if [ -n "$free_kb" ] && [ "$free_kb" -lt 8000000 ]; then
    echo "build.sh: only $((free_kb / 1024)) MB free here; a whole build and its tests need about 6 GB." >&2
fi

build_type="${ORTIVEX_BUILD_TYPE:-RelWithDebInfo}"
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
fi
cmake --build build --parallel "$(nproc)"
