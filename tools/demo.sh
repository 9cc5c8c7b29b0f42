#!/bin/sh
# Demo on a fresh Debian 12 machine: installs what the build needs, builds the program, starts a
# simulated TQ70 probe on 127.0.0.1:4444 that answers discovery, and starts tq70-remote with its
# discovery requests sent to that probe. In the program: "Connect device", page "Net", "Discover".
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
    tools/setup-debian.sh
else
    sudo tools/setup-debian.sh
fi
cmake --preset default
cmake --build --preset default --target tq70-remote tq70-sim

# The panel reads its density-correction table beside the program; the demo gives it a neutral one
# (factor 1 for every density) unless one is there already.
[ -e build/default/bin/corr.txt ] || cp tests/shell/corr.txt build/default/bin/corr.txt

sim_out=$(mktemp)
build/default/tools/tq70sim/tq70-sim --listen 127.0.0.1:4444 --discovery=0 > "$sim_out" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$sim_out"' EXIT
trap 'exit 130' INT TERM

# The probe prints its port, then "discovery <port>" once it answers discovery.
tries=100
while ! grep -q '^discovery ' "$sim_out"; do
    if ! kill -0 "$sim" 2>/dev/null || [ "$tries" -le 0 ]; then
        echo "the simulated probe did not start (is 127.0.0.1:4444 in use?)" >&2
        exit 1
    fi
    tries=$((tries - 1))
    sleep 0.1
done
port=$(sed -n 's/^discovery //p' "$sim_out")
echo "Simulated TQ70 probe on 127.0.0.1:4444, discovery on UDP port $port"

TQ70_DISCOVERY_TARGET="127.0.0.1:$port" build/default/bin/tq70-remote
