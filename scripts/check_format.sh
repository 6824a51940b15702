#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the repository's .clang-format (clang-format-14, the version whose
# output the tree follows), naming the files. Cheap: clang-format reads each file once and writes nothing.
#
#   check_format.sh            every tracked .h/.cpp
#   check_format.sh --fix      rewrite them in place instead
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format-14}
mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$tool" -i --style=file
    exit 0
fi
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$tool" --style=file --dry-run 2>&1 \
    | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
    echo "FAIL: $(wc -l <<<"$bad") files differ from .clang-format (scripts/check_format.sh --fix rewrites them):"
    echo "$bad"
    exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
