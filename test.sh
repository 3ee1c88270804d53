#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test:
# the unit and end-to-end tests, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer and the threaded ones under ThreadSanitizer, and a
# short smoke run of each fuzzer; and the Debian package, built and checked
# without installing it (scripts/check-package.sh); and the web page
# (./web.sh) in Debian's headless chromium. One case plays the show through a
# private PulseAudio daemon (scripts/pulse-daemon.sh) that this script starts
# and stops, and so does the page's, after it.
#
# The end-to-end cases each play the whole show (about a minute) and mostly
# sleep, so they run side by side; the sanitizer and fuzz builds are compiled at
# low priority while they play. Fuzz time per target: DAWN_FUZZ_SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh test
scripts/check-layout.sh
jobs=$(nproc)
fuzz_seconds=${DAWN_FUZZ_SECONDS:-60}
# Whole-show cases at once: they wait on the music, not on the processor.
show_jobs=16

configure() {  # build dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAWN_WERROR=ON "$@" >/dev/null
}

configure build-test
cmake --build build-test
# The web page, from the same sources (its cases run in stage 2).
./web.sh >build-test/web-build.log 2>&1 || { cat build-test/web-build.log; exit 1; }

logs=build-test/logs
mkdir -p "$logs"
status=0

# A private PulseAudio daemon for the case that plays the show through a sound
# server; stopped by its pid however this script ends. Without it that case is
# skipped and says why.
pulse_dir=build-test/pulse
trap 'scripts/pulse-daemon.sh stop "$pulse_dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if pulse_env=$(scripts/pulse-daemon.sh start "$pulse_dir"); then
  eval "$pulse_env"
else
  echo "test.sh: no private PulseAudio daemon: the PulseAudio case will be skipped" >&2
fi

# Stage 1: the plain tests play while the sanitizer and fuzz builds compile.
ctest --test-dir build-test --output-on-failure --timeout 300 -j "$show_jobs" -E 'WebPage' \
  >"$logs/plain.log" 2>&1 &
plain=$!
(
  configure build-asan -DDAWN_SANITIZE=address,undefined -DDAWN_BENCH=OFF
  nice -n 19 cmake --build build-asan -j "$jobs" --target unit_tests e2e_tests
  configure build-tsan -DDAWN_SANITIZE=thread -DDAWN_BENCH=OFF
  nice -n 19 cmake --build build-tsan -j "$jobs" --target unit_tests
  configure build-fuzz -DDAWN_FUZZ=ON -DDAWN_TESTS=OFF -DDAWN_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  nice -n 19 cmake --build build-fuzz -j "$jobs" --target fuzz
) >"$logs/sanitizer-builds.log" 2>&1 &
builds=$!
nice -n 19 scripts/check-package.sh build-package >"$logs/package.log" 2>&1 &
package=$!

wait "$plain" || status=1
cat "$logs/plain.log"
if wait "$package"; then
  grep -v '^[-d][r-]' "$logs/package.log"
else
  cat "$logs/package.log"
  echo "test.sh: the package check failed" >&2
  status=1
fi
if ! wait "$builds"; then
  cat "$logs/sanitizer-builds.log"
  echo "test.sh: the sanitizer or fuzz builds failed" >&2
  exit 1
fi

# Stage 2: the sanitizer runs play while the fuzzers run at low priority
# beside them (the show's threads sleep most of the time, the fuzzers never do).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The sound server's case times every tone and picture against the sink to a
# few milliseconds: it runs in stage 1. Here, beside the fuzzers and the
# ThreadSanitizer run, it would time the machine's load rather than the show.
ctest --test-dir build-asan --output-on-failure --timeout 300 -j "$show_jobs" \
  -E 'ThroughPulseAudio|WebPage' >"$logs/asan.log" 2>&1 &
asan=$!
# The page in headless chromium, at the null sink stage 1's sound-server case
# has left free: about a minute, beside the sanitizer runs.
ctest --test-dir build-test --output-on-failure --timeout 300 -j 2 -R 'WebPage' >"$logs/web.log" 2>&1 &
web=$!
ctest --test-dir build-tsan --output-on-failure --timeout 300 -j "$jobs" -L unit >"$logs/tsan.log" 2>&1 &
tsan=$!
fuzzers=()
for fuzzer in build-fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  nice -n 19 "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/$name-" -print_final_stats=1 "$corpus" \
    >"$logs/$name.log" 2>&1 &
  fuzzers+=("$!:$name")
done

for run in asan tsan web; do
  if ! wait "${!run}"; then
    status=1
  fi
  cat "$logs/$run.log"
done
for entry in "${fuzzers[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: ${fuzz_seconds}s, nothing found ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$logs/$name.log" || true))"
  else
    tail -n 60 "$logs/$name.log"
    echo "fuzz $name: found a failing input, see build-fuzz/$name-*" >&2
    status=1
  fi
done

if ((status != 0)); then
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all passed"
fi
exit "$status"
