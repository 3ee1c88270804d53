#!/usr/bin/env bash
# Installs what is missing, builds the show and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAWN_TESTS=OFF -DDAWN_BENCH=OFF >/dev/null
cmake --build build --target dawn-over-ridgeway
exec build/dawn-over-ridgeway "$@"
