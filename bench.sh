#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (optimized) and runs each,
# printing its figures one per line. The show-level runs play the whole show
# (about a minute, twice at once: no sound device and SDL's dummy driver; then
# once through a private PulseAudio daemon, beside paplay and bare SDL streams;
# then the web page in headless chromium through the same daemon).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAWN_TESTS=OFF -DDAWN_WEB=ON >/dev/null
cmake --build build-bench --target bench dawn-over-ridgeway >/dev/null
program=build-bench/dawn-over-ridgeway
# The sound-server figures play through a private PulseAudio daemon's null sink.
pulse_dir=build-bench/pulse
trap 'scripts/pulse-daemon.sh stop "$pulse_dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
eval "$(scripts/pulse-daemon.sh start "$pulse_dir")"
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  echo "== $name"
  "build-bench/$name" "$program"
done
