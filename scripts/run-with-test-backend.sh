#!/usr/bin/env bash
# Installs the dependencies, builds Ortivex, starts the local test backend on
# 127.0.0.1 with the demo clinic, points the program at it and starts the
# program (scripts/run.sh, arguments passed on).
# The server stops when the program ends. The demo account's password is made
# for the first run and printed below.
#
# ORTIVEX_TEST_BACKEND_STATE=FILE keeps the tables, objects, keys, sessions and
# the demo password between runs, so that a signed-in program survives a
# restart of the server (default: build/test-backend-state.json, readable by
# its owner only; set it empty to start fresh each time, with a new password).
#
# Faults for trying the program on a broken network: the server's control
# address (printed as "Faults:") queues them while the program runs, e.g.
#   curl -X POST --data '{"path":"/auth/v1/token","method":"POST","stall":true}' "$CONTROL/faults"
#   curl -X POST --data '{"path":"/storage/v1/object/","status":503,"count":3}' "$CONTROL/faults"
#   curl -X DELETE "$CONTROL/faults"
# (members: method, path prefix, status, body, headers, delayMs, drop, cutAfterBytes,
# stall, count; see tests/support/backend/main.cpp). ORTIVEX_TEST_BACKEND_CONTROL_PORT
# picks its port on 127.0.0.1 (default: any free one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
if [ ! -f build/build.ninja ]; then
    scripts/build.sh
fi
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake --build build --target ortivex-test-backend

state="${ORTIVEX_TEST_BACKEND_STATE-build/test-backend-state.json}"
# The demo clinic first, then the demo data of each service (demo-*.json).
args=(--seed tests/data/backend/demo-clinic.json)
for extra in tests/data/backend/demo-*.json; do
    [ "$extra" = tests/data/backend/demo-clinic.json ] || args+=(--seed "$extra")
done
if [ -n "$state" ]; then
    args+=(--state "$state")
fi
args+=(--control-port "${ORTIVEX_TEST_BACKEND_CONTROL_PORT:-0}")

out="$(mktemp)"
build/tests/support/backend/ortivex-test-backend "${args[@]}" >"$out" 2>&1 &
server=$!
stop_server() {
    if kill -0 "$server" 2>/dev/null; then
        kill -TERM "$server"
        wait "$server" || true
    fi
    rm -f "$out"
}
trap stop_server EXIT

for _ in $(seq 1 100); do
    grep -q '^READY$' "$out" && break
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$out" >&2
        echo "The test backend did not start." >&2
        exit 1
    fi
    sleep 0.1
done
grep -q '^READY$' "$out" || { cat "$out" >&2; echo "The test backend did not answer in 10 s." >&2; exit 1; }

value() { sed -n "s/^$1=//p" "$out" | head -n 1; }
export ORTIVEX_BACKEND_URL="$(value ORTIVEX_BACKEND_URL)"
export ORTIVEX_BACKEND_ANON_KEY="$(value ORTIVEX_BACKEND_ANON_KEY)"
echo "Test backend: $ORTIVEX_BACKEND_URL"
echo "Sign in as:   $(value DEMO_ACCOUNT)"
if [ -n "$state" ]; then
    echo "Password:     $(value DEMO_PASSWORD)   (kept in $state)"
    echo "State kept in $state"
else
    echo "Password:     $(value DEMO_PASSWORD)   (made for this run only)"
fi
echo "Faults:       $(value ORTIVEX_TEST_BACKEND_CONTROL)/faults"

scripts/run.sh "$@"
