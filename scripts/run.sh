#!/usr/bin/env bash
# Installs the dependencies, builds Ortivex and starts it.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs under a virtual X
# server and leaves a screenshot in build/ortivex-screenshot.png after 10 s.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
scripts/build.sh

# As root the web engine that prints the PDF reports refuses to start with its
# sandbox and would end the program; the program turns it off itself too.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    echo "Running as root: the web engine's sandbox is turned off (QTWEBENGINE_DISABLE_SANDBOX=1)"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/Ortivex "$@"
fi

echo "No display found: starting Ortivex under xvfb-run; a screenshot will be written to build/ortivex-screenshot.png"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    build/src/Ortivex "$@" &
    app=$!
    sleep 10
    import -window root build/ortivex-screenshot.png && echo "screenshot: build/ortivex-screenshot.png"
    wait $app
' bash "$@"
