#!/usr/bin/env bash
# Builds Ortivex with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs the tests under them (not part of CI: the
# instrumented build and run take several times longer than the normal ones).
#
#   scripts/test-sanitizers.sh                 every unit test, then every gl test
#   scripts/test-sanitizers.sh test_scene ...  only the named test binaries
#
# gl tests (ctest label "gl") each start a virtual X display of their own
# (tests/support/PrivateDisplay.h) and run in parallel; a named binary whose
# name ends in "_gl" runs all its tests in one process under xvfb-run.
# scripts/sanitizers/asan.supp silences the X keyboard library, which trips
# the strict string checks at start-up.
#
# ORTIVEX_SANITIZE_JOBS sets the build and test parallelism (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
jobs="${ORTIVEX_SANITIZE_JOBS:-$(nproc)}"
if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORTIVEX_SANITIZE=ON \
        -DORTIVEX_BUILD_BENCHMARKS=OFF
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    cmake --build build-asan --parallel "$jobs"
else
    cmake --build build-asan --parallel "$jobs" --target "${targets[@]}"
fi

# Leaks of VTK's and Qt's process-wide singletons are not the program's. The
# web engine that prints the PDF reports frees some of its own objects with a
# sized delete of another size inside the library (new-delete-type-mismatch,
# reported on every print); that check is off so the report tests can run.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:new_delete_type_mismatch=0:suppressions=$root/scripts/sanitizers/asan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QTWEBENGINE_DISABLE_SANDBOX=1 ORTIVEX_SKIP_APP_RELOCATE=1
display=(xvfb-run -a -s "-screen 0 1920x1080x24")
cd build-asan
status=0
if [ ${#targets[@]} -eq 0 ]; then
    QT_QPA_PLATFORM=offscreen ctest -L unit --output-on-failure -j "$jobs" || status=1
    ctest -L gl --output-on-failure -j "$jobs" || status=1
else
    for target in "${targets[@]}"; do
        if [[ "$target" == *_gl ]]; then
            "${display[@]}" "tests/$target" || status=1
        else
            QT_QPA_PLATFORM=offscreen "tests/$target" || status=1
        fi
    done
fi
exit $status
