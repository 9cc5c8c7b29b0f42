#!/bin/sh
# Runs a test with fresh home, settings, data and runtime folders.
# Usage: run-isolated.sh <home folder> <command> [args...]
set -e
home=$1
shift
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
exec "$@"
