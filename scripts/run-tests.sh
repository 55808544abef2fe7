#!/usr/bin/env bash
# Builds everything and runs every test: unit, host and independent-host tests, then the
# reliability checks (sanitizer builds and fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600)

tests/reliability/run-reliability.sh
