#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs every
# test (ctest), then builds the tests once more optimised and unsanitised (Release) and runs them
# again: code that depends on uninitialised memory or on -O0 cannot hide behind the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir="${KX_TEST_BUILD_DIR:-build/test}"
release_dir="${KX_TEST_RELEASE_BUILD_DIR:-build/test-release}"
# The benchmarks are built too, so they keep compiling; ctest never runs them.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=ON
cmake --build "$build_dir" --parallel "$(nproc)"

(
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" "$@"
)

cmake -S . -B "$release_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF -DKX_BUILD_BENCH=OFF
cmake --build "$release_dir" --parallel "$(nproc)"
cd "$release_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"
