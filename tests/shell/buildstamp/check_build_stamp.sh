#!/bin/sh
# The build time stamp is taken when the program is built, not when the build is configured; a build with
# nothing changed keeps it; SOURCE_DATE_EPOCH of the build's environment wins over the clock.
# Usage: check_build_stamp.sh <cmake> <c++ compiler> <cmake helper folder> <project folder> <scratch folder>
set -eu
cmake=$1 cxx=$2 helpers=$3 project=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cp "$project/CMakeLists.txt" "$project/main.cpp" "$work/"
mkdir "$work/src"
mv "$work/CMakeLists.txt" "$work/main.cpp" "$work/src/"

build() { "$cmake" --build "$work/build" >/dev/null; }
expect() {
    got=$("$work/build/stamp")
    if [ "$got" != "$1" ]; then
        echo "after $2: stamp $got, expected $1" >&2
        exit 1
    fi
}

unset SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=1000 "$cmake" -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DTQ70_CMAKE_DIR="$helpers" >/dev/null
SOURCE_DATE_EPOCH=2000 build
expect 1970-01-01T00:33:20Z "the first build (configured at 1000, built at 2000)"
SOURCE_DATE_EPOCH=3000 build
expect 1970-01-01T00:33:20Z "a build with nothing changed"
touch "$work/src/main.cpp"
SOURCE_DATE_EPOCH=4000 build
expect 1970-01-01T01:06:40Z "a build after a source changed"

touch "$work/src/main.cpp"
build
stamp=$("$work/build/stamp")
drift=$(( $(date -u +%s) - $(date -u -d "$stamp" +%s) ))
if [ "$drift" -lt 0 ] || [ "$drift" -gt 600 ]; then
    echo "without SOURCE_DATE_EPOCH: stamp $stamp is not the build's time" >&2
    exit 1
fi
echo "build stamps follow the build"
