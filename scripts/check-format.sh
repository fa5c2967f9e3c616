#!/usr/bin/env bash
# Lists the C and C++ files of the repository that clang-format 14 (with the root .clang-format)
# would change, and fails when there is any. Reformat one with: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
if ! "$format" --version | grep -q 'version 14\.'; then
    echo "check-format: needs clang-format 14 (found: $("$format" --version))" >&2
    exit 1
fi

differ=0
while IFS= read -r -d '' file; do
    # --dry-run -Werror exits non-zero on the first change it would make, and prints nothing else.
    if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "check-format: $file is not formatted"
        differ=$((differ + 1))
    fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')

if [ "$differ" -ne 0 ]; then
    echo "check-format: $differ file(s) differ from clang-format" >&2
    exit 1
fi
echo "check-format: every C and C++ file is formatted"
