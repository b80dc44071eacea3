#!/bin/sh
# Runs the fuzz targets of bench/fuzz for a given time each.
#
#   bench/run-fuzz.sh <seconds> [target...]
#
# A target is the name before _fuzz.cpp (memtable for memtable_fuzz.cpp); with
# none named, every target runs, one after the other. The fuzzing build
# (clang-14, libFuzzer, ASan, UBSan) is configured and brought up to date in
# $FUZZ_BUILD (default: build-fuzz in the source tree). Each run starts from a
# fresh copy of the committed seeds in bench/fuzz/corpus/<target>/, made in a
# temporary folder outside the repository, which also receives the inputs the
# fuzzer finds and any crash artifacts; the folder is removed after a clean
# run and kept after a failure. Extra libFuzzer options can be given in
# $FUZZ_ARGS (for example "-jobs=4 -workers=4" or "-max_len=65536").
# Exit status 0 when every target ran clean.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <seconds> [target...]" >&2
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DCORVELLO_FUZZ=ON >/dev/null
fi
cmake --build "$build" >/dev/null

if [ $# -eq 0 ]; then
    for src in "$root"/bench/fuzz/*_fuzz.cpp; do
        name=$(basename "$src" _fuzz.cpp)
        set -- "$@" "$name"
    done
fi

failed=0
for name in "$@"; do
    exe="$build/bench/fuzz/${name}_fuzz"
    if [ ! -x "$exe" ]; then
        echo "$name: no such fuzz target ($exe)"
        failed=1
        continue
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/corvello-fuzz-$name.XXXXXX")
    mkdir "$work/corpus"
    if [ -d "$root/bench/fuzz/corpus/$name" ]; then
        cp -R "$root/bench/fuzz/corpus/$name/." "$work/corpus/"
    fi
    echo "$name: fuzzing for $seconds s (work folder $work)"
    # shellcheck disable=SC2086
    if (cd "$work" && "$exe" corpus -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/" -print_final_stats=1 ${FUZZ_ARGS:-} >"$work/log" 2>&1); then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
        corpus=$(ls "$work/corpus" | wc -l)
        echo "$name: clean: ${runs:-?} runs in $seconds s, corpus of $corpus inputs"
        rm -rf "$work"
    else
        echo "$name: FAILED; log and artifacts in $work"
        grep -E "ERROR|SUMMARY|memtable_fuzz:|runtime error" "$work/log" | head -n 20 || true
        failed=1
    fi
done
exit $failed
