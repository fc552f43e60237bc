#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite:
# unit tests on the offscreen Qt platform, gl tests under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
scripts/build.sh

export QTWEBENGINE_DISABLE_SANDBOX=1 ORTIVEX_SKIP_APP_RELOCATE=1
jobs="$(nproc)"
cd build
status=0
QT_QPA_PLATFORM=offscreen ctest -L unit --output-on-failure -j "$jobs" || status=1
# gl tests share one virtual display, so windows of parallel tests would overlap
# and hit tests at screen positions would see each other: run them one at a time.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest -L gl --output-on-failure -j 1 || status=1
exit $status
