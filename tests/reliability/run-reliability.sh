#!/usr/bin/env bash
# Reliability run for CI: builds two sanitizer trees with clang and runs
#   1. the thread stress test under ThreadSanitizer        (build-tsan)
#   2. the whole test suite under AddressSanitizer + UBSan, with the plug-ins' state entry
#      points in their VST3 and LV2 bundles                (build-asan)
#   3. every fuzzer for a bounded time, in the same tree    (build-asan, -DQIV_FUZZ=ON)
# and exits non-zero when any of them fails. Every step runs even after a failure, so one
# run shows everything that is wrong.
#
# usage: run-reliability.sh [build root]    (default: the repository; trees go in
#                                            <root>/build-tsan and <root>/build-asan)
# environment: QIV_JOBS (build jobs, default 2), QIV_FUZZ_SECONDS (per fuzzer, default 60),
#              QIV_STRESS_SECONDS (default 5)
#
# A fuzzer's failing input is left in <root>/fuzz-artifacts/; once the fault is fixed, copy it
# into tests/reliability/fuzz-regressions/<target>/ so the normal test suite keeps checking it.

set -u -o pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
root=$(mkdir -p "${1:-$repo}" && cd "${1:-$repo}" && pwd)
jobs=${QIV_JOBS:-2}
fuzz_seconds=${QIV_FUZZ_SECONDS:-60}
export QIV_STRESS_SECONDS=${QIV_STRESS_SECONDS:-5}

failures=()
started=$(date +%s)

note() { echo "=== [$(($(date +%s) - started))s] $*"; }
check() # check <name> <command...>: runs it, records a failure
{
    local name=$1
    shift
    note "$name"
    if "$@"; then
        echo "--- $name: ok"
    else
        echo "--- $name: FAILED"
        failures+=("$name")
    fi
}

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)

# Each tree builds only what runs in it: no benchmarks or picture tools, no plug-in bundles
# unless asked for (the AddressSanitizer tree builds the VST3 and LV2 bundles, whose state entry
# points its tests and fuzzers drive), and the ThreadSanitizer tree builds the stress test alone
# (its --target below).
configure() # configure <tree> <extra cmake arguments...>
{
    local tree=$1
    shift
    cmake -S "$repo" -B "$tree" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQIV_BUILD_TESTS=ON -DQIV_BUILD_PLUGINS=OFF -DQIV_BUILD_BENCH=OFF \
        -DQIV_BUILD_RENDER_TOOLS=OFF "$@" > "$tree.configure.log" 2>&1 \
        || { cat "$tree.configure.log"; return 1; }
}

# clang 14's ThreadSanitizer cannot map its shadow memory with the wider address randomisation
# of newer kernels; the stress test is then rerun without randomisation.
run_tsan() # run_tsan <command...>
{
    local log
    log=$(mktemp)
    "$@" > "$log" 2>&1
    local rc=$?
    if grep -q "unexpected memory mapping" "$log"; then
        echo "(rerunning without address randomisation)"
        setarch "$(uname -m)" -R "$@" > "$log" 2>&1
        rc=$?
    fi
    cat "$log"
    rm -f "$log"
    return $rc
}

#-------------------------------------------------------------------------------------------
tsan=$root/build-tsan
check "configure ThreadSanitizer tree" configure "$tsan" -DQIV_SANITIZE=thread
check "build ThreadSanitizer stress test" cmake --build "$tsan" -j "$jobs" --target reliability_stress_tests
# No suppressions: the framework's code on these paths runs clean, and ours must.
check "stress test under ThreadSanitizer (${QIV_STRESS_SECONDS}s)" run_tsan env \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan/tests/reliability/reliability_stress_tests"

#-------------------------------------------------------------------------------------------
asan=$root/build-asan
check "configure AddressSanitizer+UBSan+fuzzer tree" configure "$asan" -DQIV_SANITIZE=address,undefined -DQIV_FUZZ=ON \
    -DQIV_BUILD_PLUGINS=ON "-DQIV_PLUGIN_FORMATS=VST3;LV2"
check "build AddressSanitizer+UBSan tests and fuzzers" cmake --build "$asan" -j "$jobs"
check "test suite under AddressSanitizer+UBSan" env \
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 300

#-------------------------------------------------------------------------------------------
artifacts=$root/fuzz-artifacts
mkdir -p "$artifacts"
for target in state store_parse store_merge settings_load vst3_state lv2_state; do
    work=$(mktemp -d)
    # The first folder collects what this run finds; the committed seeds are only read (with
    # their subfolders: products keep their own seeds in one each).
    check "fuzz $target (${fuzz_seconds}s)" env \
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$asan/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work" "$repo/fuzz/corpus/$target"
    rm -rf "$work"
done

#-------------------------------------------------------------------------------------------
note "done"
if ((${#failures[@]} > 0)); then
    printf 'FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "all reliability checks passed"
