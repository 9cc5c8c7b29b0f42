#!/bin/sh
# Smoke run of the real program under Xvfb: a simulated probe on a loopback address of its own, a
# stored connection to it, the window with the probe's tab, a screenshot, the log file's CONNECTED
# line, then a close through the window's close request.
# Usage: smoke_xvfb.sh <tq70-remote> <tq70-sim> <screenshot file>
# Runs under run-isolated.sh, which gives it fresh HOME and XDG folders.
set -eu
program=$1
simulator=$2
screenshot=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

host="127.200.$(( ($$ / 250) % 250 + 1 )).$(( $$ % 250 + 2 ))"
conn="NETW/$host/4444/1000"
title="tq70-remote v0.0.4"
log="$XDG_DATA_HOME/Kalvenor/tq70-remote/logs/tq70-remote.log"
settings="$XDG_CONFIG_HOME/Kalvenor/tq70-remote.conf"

sim_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Polls a condition every 100 ms for up to $1 seconds.
wait_for() {
    limit=$(( $1 * 10 ))
    shift
    while ! "$@" >/dev/null 2>&1; do
        limit=$(( limit - 1 ))
        if [ "$limit" -le 0 ]; then
            echo "timed out waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

"$simulator" --listen "$host:4444" > "$HOME/sim.out" &
sim_pid=$!
wait_for 30 test -s "$HOME/sim.out"

mkdir -p "$(dirname "$settings")"
printf '[MainWindow]\nlast_usb_devices\\1\\last%%20usb%%20device=%s\nlast_usb_devices\\size=1\n' "$conn" > "$settings"

unset QT_QPA_PLATFORM
"$program" > "$HOME/program.out" 2>&1 &
app_pid=$!

wait_for 60 grep -F "Device '$host:4444': CONNECTED." "$log"
wait_for 30 sh -c "xwininfo -name '$title' | grep -q IsViewable"
window=$(xwininfo -name "$title" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot"

python3 "$here/close_window.py" "$window"
status=0
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
    echo "tq70-remote ended with status $status" >&2
    cat "$HOME/program.out" >&2
    exit 1
fi
grep -q '^size=' "$settings" || { echo "no window size stored at close" >&2; exit 1; }
grep -qF "$conn" "$settings" || { echo "the probe is not stored for the next start" >&2; exit 1; }
echo "smoke run passed; screenshot: $screenshot"
