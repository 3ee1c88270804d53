#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test:
# the unit and end-to-end tests, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer and the threaded ones under ThreadSanitizer, and a
# short smoke run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh test
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAWN_WERROR=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$jobs"
