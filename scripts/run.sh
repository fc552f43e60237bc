#!/usr/bin/env bash
# Installs the dependencies, builds Ortivex and starts it.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs under a virtual X
# server and leaves a screenshot in build/ortivex-screenshot.png after 10 s.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
scripts/build.sh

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
