#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything with warnings as errors and runs
# every test; then builds with clang and runs the tests again under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/) and under ThreadSanitizer (build-tsan/). Any sanitizer
# report fails its test. Each step says how long it took; the script fails when any step did.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="$(nproc)"
failed=()

# Runs one step, timing it and recording its failure without stopping the others.
step()
{
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        echo "== $name: done in $((SECONDS - start)) s"
    else
        echo "== $name: FAILED after $((SECONDS - start)) s"
        failed+=("$name")
    fi
}

# Every CTest name must be the same from build to build and typeable for ctest -R. A parameterised
# suite without a name generator shows up numbered 0, 1, 2... (or, without NO_PRETTY_VALUES in its
# gtest_discover_tests, with its printed value or a byte dump in the name).
check_test_names()
{
    local unreadable
    unreadable=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk '
        /GetParam\(\)|-byte object/ { print; next }
        {
            n = split($0, part, "/")
            if (n < 2) next
            suite = substr($0, 1, length($0) - length(part[n]) - 1)
            cases[suite]++
            if (part[n] !~ /^[0-9]+$/) named[suite] = 1
            else if (part[n] + 0 > highest[suite]) highest[suite] = part[n] + 0
        }
        END {
            for (suite in cases)
                if (!(suite in named) && highest[suite] == cases[suite] - 1)
                    print suite "/0..." cases[suite] - 1
        }')
    if [ -n "$unreadable" ]; then
        echo "test names that are not readable (give the suite a name generator):" >&2
        echo "$unreadable" >&2
        return 1
    fi
}

main_build()
{
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARPWELL_WERROR=ON >/dev/null &&
        cmake --build build --parallel "$jobs" &&
        check_test_names build &&
        (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)
}

# A clang build with the given sanitizers in its own folder; benchmarks are left out, as the tests
# do not run them.
sanitizer_build()
{
    local folder=$1 sanitizers=$2
    shift 2
    CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARPWELL_WERROR=ON \
        -DHARPWELL_BUILD_BENCHMARKS=OFF -DHARPWELL_SANITIZE="$sanitizers" "$@" >/dev/null &&
        cmake --build "$folder" --parallel "$jobs"
}

asan_build()
(
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    sanitizer_build build-asan address,undefined &&
        cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 600
)

# Without the window: Debian's Qt is not built with ThreadSanitizer, so the hand-offs inside Qt's own
# thread pool look like races, and a suppression by Qt library would also hide races in our code on
# any thread that Qt starts.
tsan_build()
(
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    sanitizer_build build-tsan thread -DHARPWELL_BUILD_GUI=OFF &&
        cd build-tsan && ctest --output-on-failure --parallel "$jobs" --timeout 600
)

step "format check" bash scripts/check-format.sh
step "build and tests" main_build
if [[ " ${failed[*]} " == *" build and tests "* ]]; then
    echo "test: the main build or its tests failed; the sanitizer builds are skipped" >&2
    exit 1
fi
step "AddressSanitizer and UndefinedBehaviorSanitizer" asan_build
step "ThreadSanitizer" tsan_build

if [ ${#failed[@]} -ne 0 ]; then
    printf 'test: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "test: every step passed"
