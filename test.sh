#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test:
# the unit and end-to-end tests, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer and the threaded ones under ThreadSanitizer, and a
# short smoke run of each fuzzer, built in the same AddressSanitizer tree (clang,
# libFuzzer); and the Debian package, made from the plain tree and checked
# without installing it (scripts/check-package.sh); and the web page in
# Debian's headless chromium. One case plays the show through a
# private PulseAudio daemon (scripts/pulse-daemon.sh) that this script starts
# and stops, and so does the page's, beside it.
#
# The real-time end-to-end cases mostly sleep on the show, so they all run at
# once, in one wave: the plain ones at once after the plain build, the
# AddressSanitizer ones as soon as that build is done, beside the other builds
# and the package check, which run at low priority; the fuzzers once the builds
# are done (on a small machine, once their own is), and the sound server's
# cases once the unit test runs are done too (on a small machine, and the
# fuzzers).
# Their tolerances hold on a loaded machine. Fuzz time per target:
# DAWN_FUZZ_SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh test
scripts/check-layout.sh
jobs=$(nproc)
fuzz_seconds=${DAWN_FUZZ_SECONDS:-60}
# Every end-to-end case at once: they wait on the music, not on the processor.
# The unit tests do not: they keep to the cores (half each under the two
# sanitizers), since a run queue many times the cores long holds up even the
# sound server, and its monitor then records the show's stream torn. And they
# yield to the shows: on 2 cores the plain ones, beside the wave's start, held a
# picture 43 ms late.
show_jobs=100
half_jobs=$(((jobs + 1) / 2))

# Line tables only (-g1): enough for the sanitizers' reports and a debugger's
# backtrace, and full debug info made every test file take twice as long to
# compile.
configure() {  # build dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAWN_WERROR=ON \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@" >/dev/null
}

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

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

tests() {  # build dir, unit jobs, ctest arguments...
  local dir=$1 unit_jobs=$2 result=0
  shift 2
  (
    unit_status=0
    nice -n 5 ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$unit_jobs" -L unit \
      "$@" || unit_status=1
    done_with "$dir.unit"
    exit "$unit_status"
  ) &
  local unit=$!
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$show_jobs" -L e2e "$@" || result=1
  wait "$unit" || result=1
  return "$result"
}

# The sound server's cases wait for the builds: beside a tree of compilers
# (nice or not) the show's stream and the daemon's null sink were seen to
# underrun, and the monitor then held tones torn in two or mixed with their own
# replay. Beside processes that only compute (the fuzzers, stress-ng on every
# core) it holds its tolerances.
pulse_case=ThroughPulseAudio
rm -f "$logs"/*.built "$logs"/*.done
built() { touch "$logs/$1.built"; }
done_with() { touch "$logs/$1.done"; }
wait_for() {  # marks...
  local deadline=$((SECONDS + 3600)) mark
  for mark in "$@"; do
    while [[ ! -e $logs/$mark ]] && ((SECONDS < deadline)); do sleep 1; done
  done
}
wait_for_builds() { wait_for asan.built tsan.built package.built; }

# The fuzzers take only the processor time nothing else wants (SCHED_IDLE,
# where the system allows it), so that they slow neither the builds nor the
# real-time cases beside them. On a small machine they run out before the
# sound server's cases start, beside the last builds: on 2 cores, with the
# fuzzers beside those cases (at nice 19 or SCHED_IDLE), the terminal show's
# stream ran dry in 3 of 10 runs, once tearing a tone in two, and the page's
# thread was up to 4 ms late for a picture; in 3 runs without them, neither
# (0.1 ms). Measured on 2 and 15 cores; 8 is between them, untried.
if chrt --idle 0 true 2>/dev/null; then
  lowest=(chrt --idle 0)
else
  lowest=(nice -n 19)
fi
fuzzers_before_sound=$((jobs < 8))

# Under the sanitizers (clang's AddressSanitizer + UndefinedBehaviorSanitizer,
# in the tree that also builds the fuzzers; gcc's ThreadSanitizer): every unit
# test (the show's logic, under simulated time, in milliseconds); and, under
# AddressSanitizer, the end-to-end cases where threads, signals and stops meet
# the real terminal and sound device. Not there: the sound server's case (two
# shows on its one sink would be heard together), the page (its program is
# WebAssembly, not this build's), and the whole-show runs that check only
# pictures and bytes for the command line's choices and the terminal's size,
# whose logic the unit tests cover under the sanitizers.
asan_skip="$pulse_case|WebPage|/LargerTerminalWithoutTrueColor|/ColorsSixteenOverrides"
run_fuzzers() {
  local fuzzer name corpus pids=() names=() i result=0
  for fuzzer in build-asan/*_fuzzer; do
    name=$(basename "$fuzzer")
    corpus=build-asan/corpus/$name
    mkdir -p "$corpus"
    "${lowest[@]}" "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-asan/$name-" -print_final_stats=1 "$corpus" \
      >"$logs/$name.log" 2>&1 &
    pids+=("$!")
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
      echo "fuzz $name: ${fuzz_seconds}s, nothing found ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$logs/$name.log" || true))"
    else
      tail -n 60 "$logs/$name.log"
      echo "fuzz $name: found a failing input, see build-asan/$name-*" >&2
      result=1
    fi
  done
  return "$result"
}
# The builds side by side, each one's tests started the moment it is done;
# the plain one ahead of the others (they start beside it, at low priority, so
# that they fill the cores its links and the page's leave idle), then the
# AddressSanitizer one, whose tests take longest. Its fuzzers, on a big
# machine, wait for the other builds and then run beside the waiting
# real-time cases; on a small one they start at once, in what the last builds
# leave idle.
(
  configure build-asan -DDAWN_FUZZ=ON -DDAWN_BENCH=OFF -DDAWN_WEB=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
    nice -n 10 cmake --build build-asan -j "$jobs" --target unit_tests e2e_tests fuzz \
      >"$logs/asan-build.log" 2>&1 &&
    built asan ||
    { built asan; done_with build-asan.unit; done_with fuzzers; cat "$logs/asan-build.log"; echo "test.sh: the AddressSanitizer build failed" >&2; exit 1; }
  result=0
  (
    ((fuzzers_before_sound)) || wait_for_builds
    status=0
    run_fuzzers || status=1
    done_with fuzzers
    exit "$status"
  ) >"$logs/fuzz.log" 2>&1 &
  fuzzers=$!
  tests build-asan "$half_jobs" -E "$asan_skip" || result=1
  wait "$fuzzers" || result=1
  cat "$logs/fuzz.log"
  exit "$result"
) >"$logs/asan.log" 2>&1 &
asan=$!
(
  # -O1: gcc compiled a ThreadSanitizer test file in two thirds of the time -O2 took.
  # Only the test files whose cases start threads: the rest cannot race.
  configure build-tsan -DDAWN_SANITIZE=thread -DDAWN_BENCH=OFF -DDAWN_WEB=OFF -DDAWN_THREADED_TESTS_ONLY=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" &&
    nice -n 15 cmake --build build-tsan -j "$jobs" --target unit_tests >"$logs/tsan-build.log" 2>&1 &&
    built tsan ||
    { built tsan; done_with build-tsan.unit; cat "$logs/tsan-build.log"; echo "test.sh: the ThreadSanitizer build failed" >&2; exit 1; }
  # Two at once even on 2 cores: several of these cases mostly wait on a clock,
  # and this run is the last thing the sound server's cases wait for. Not here:
  # the window case that draws every picture in every phase, on one thread
  # (8 s under this sanitizer).
  tsan_jobs=$((half_jobs > 2 ? half_jobs : 2))
  result=0
  nice -n 5 ctest --test-dir build-tsan --output-on-failure --timeout 300 -j "$tsan_jobs" -L unit \
    -E 'WindowOnDummyVideo.EveryPresentedPicture' || result=1
  done_with build-tsan.unit
  exit "$result"
) >"$logs/tsan.log" 2>&1 &
tsan=$!

# The plain tree is hardened as every optimised build is, and the package is
# made from it: the program its tests run is the one packaged, and it is
# compiled once, not again for the package. The web page, from the same
# modules, is built in it (build-test/page/site/).
if ! configure build-test -DDAWN_WEB=ON || ! cmake --build build-test >build-test/build.log 2>&1; then
  cat build-test/build.log
  echo "test.sh: the plain build or the page failed" >&2
  built package
  wait || true
  exit 1
fi
(
  result=0
  nice -n 19 scripts/check-package.sh --built build-test || result=1
  built package
  exit "$result"
) >"$logs/package.log" 2>&1 &
package=$!
tests build-test "$jobs" -E "$pulse_case" >"$logs/plain.log" 2>&1 &
plain=$!
# The terminal's and the page's whole shows at the sound server play side by
# side, each at a null sink of its own: the page's chromium is sent to the
# daemon's second sink, whose monitor its case records. They wait for the
# unit test runs as well (and, on a small machine, for the fuzzers), and play
# beside the other real-time cases: on 2 cores, beside unit tests at nice 5,
# the page's clock ran up to 11 ms ahead of its sound in the show's first
# seconds. The page's case goes first, and the terminal's once the page's
# sound is at the daemon: on 2 cores chromium's start, seconds of work in
# several processes, ran the terminal show's stream dry in its first seconds
# (an underrun there splits a tone in two). The page's case plays longer, so
# this costs no time.
# True once the page's chromium plays at the second sink.
page_is_playing() {
  local beside
  beside=$(timeout 2 pactl list short sinks 2>/dev/null |
    awk -v name="$DAWN_PULSE_BESIDE_SINK" '$2 == name { print $1 }')
  [[ -n $beside ]] && timeout 2 pactl list short sink-inputs 2>/dev/null |
    awk -v sink="$beside" '$2 == sink { found = 1 } END { exit !found }'
}
(
  wait_for_builds
  wait_for build-test.unit.done build-asan.unit.done build-tsan.unit.done
  ((fuzzers_before_sound)) && wait_for fuzzers.done
  result=0
  DAWN_PULSE_SINK=${DAWN_PULSE_BESIDE_SINK:-} PULSE_SINK=${DAWN_PULSE_BESIDE_SINK:-} \
    ctest --test-dir build-test --output-on-failure --timeout 300 -R "WebPage.*$pulse_case" \
    >"$logs/pulse-page.log" 2>&1 &
  page=$!
  if [[ -n ${DAWN_PULSE_BESIDE_SINK:-} ]]; then
    deadline=$((SECONDS + 60))
    while kill -0 "$page" 2>/dev/null && ((SECONDS < deadline)) && ! page_is_playing; do
      sleep 0.2
    done
  fi
  ctest --test-dir build-test --output-on-failure --timeout 300 -R "$pulse_case" -E WebPage ||
    result=1
  wait "$page" || result=1
  cat "$logs/pulse-page.log"
  # For a failure: when each stream began at the daemon and where one ran dry.
  if ((result != 0)); then
    echo "test.sh: the daemon's streams (seconds since it started):"
    grep -E "Created input|underrun" "$pulse_dir/daemon.log" || true
  fi
  exit "$result"
) >"$logs/pulse.log" 2>&1 &
pulse=$!

wait "$plain" || status=1
cat "$logs/plain.log"
if wait "$package"; then
  grep -v '^[-d][r-]' "$logs/package.log"
else
  cat "$logs/package.log"
  echo "test.sh: the package check failed" >&2
  status=1
fi
for run in pulse asan tsan; do
  wait "${!run}" || status=1
  cat "$logs/$run.log"
done

if ((status != 0)); then
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all passed"
fi
exit "$status"
