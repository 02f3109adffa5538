#!/bin/sh
# Builds the fuzz targets of the message code and the reply parser with clang and libFuzzer
# (address and undefined-behaviour sanitizers) and runs one for a bounded time.
# Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR TARGET SECONDS
# Fails on a build error, a crash, or any sanitizer report.
set -eu
src="$1"
work="$2"
target="$3"
seconds="$4"
cxx="${DVK_FUZZ_CXX:-/usr/bin/clang++}"

mkdir -p "$work/$target.corpus" "$work/$target.artifacts"
"$cxx" -std=c++20 -Wall -Wextra -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$src/src/mail" -I "$src/src/platform" \
    "$src/tests/fuzz/$target.cpp" \
    "$src/src/mail/MtCoderMIME.cpp" "$src/src/mail/MtCoderHeader.cpp" \
    "$src/src/mail/MtHeaderList.cpp" "$src/src/mail/MtEMailAddress.cpp" \
    "$src/src/mail/MtRFCReply.cpp" "$src/src/mail/MtGlobal.cpp" "$src/src/mail/MtException.cpp" \
    -o "$work/$target"

# Seeds: the texts the system itself handles.
seeds="$src/tests/fuzz/seeds_$target.txt"
if [ -f "$seeds" ]; then
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        # In the reply seeds a backslash and an n stand for a line break.
        if [ "$target" = fuzz_reply ]; then
            printf '%s' "$line" | sed 's/\\n/\
/g' > "$work/$target.corpus/seed$n"
        else
            printf '%s' "$line" > "$work/$target.corpus/seed$n"
        fi
    done < "$seeds"
fi

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
exec "$work/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$target.artifacts/" -print_final_stats=1 "$work/$target.corpus"
