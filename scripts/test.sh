#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite:
# unit tests on the offscreen Qt platform, gl tests each under a virtual X
# server of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
# The same build as scripts/run.sh (debug information: see CMakeLists.txt).
scripts/build.sh

export QTWEBENGINE_DISABLE_SANDBOX=1 ORTIVEX_SKIP_APP_RELOCATE=1
jobs="$(nproc)"
cd build
status=0
QT_QPA_PLATFORM=offscreen ctest -L unit --output-on-failure -j "$jobs" || status=1
# Each gl test starts a virtual X server of its own (tests/support/PrivateDisplay.h),
# so their windows never overlap and they run in parallel too.
ctest -L gl --output-on-failure -j "$jobs" || status=1
exit $status
