#!/usr/bin/env bash
# Installs what is missing, builds three trees with warnings as errors and runs
# every test of them in one ctest run:
#   build-test/  gcc, hardened as the package is: the unit and end-to-end tests,
#                the web page in headless chromium, the sound server's cases,
#                and the Debian package, made from this tree and checked
#   build-asan/  clang, AddressSanitizer + UndefinedBehaviorSanitizer: the unit
#                and end-to-end tests, and a smoke run of each fuzzer
#   build-tsan/  gcc, ThreadSanitizer: the unit tests whose cases start threads
# ctest orders the run from what each case needs (tests/cases.cmake); the
# real-time cases all run at once, the unit tests as many as there are cores.
# docs/testing.md says why. Fuzz time per target: DAWN_FUZZ_SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps.sh test
scripts/check-layout.sh

# The trees configured and built side by side, at the same priority: the tests
# wait for all three, and one built at a lower priority starved behind a
# machine's other load.
# Line tables only (-g1): enough for the sanitizers' reports and a debugger's
# backtrace; full debug info made every test file take twice as long to compile.
# The test code compiles as unity builds (eight files as one): less processor
# time; in the sanitizer trees the program's modules too (the plain tree builds
# them file by file, as the package is built).
logs=build-test/logs
mkdir -p "$logs"
tree() {  # build dir, extra cmake arguments...
  local dir=$1 log=$logs/build-${1#build-}.log
  shift
  { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAWN_WERROR=ON -DDAWN_UNITY_TESTS=ON \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@" && cmake --build "$dir"; } >"$log" 2>&1 ||
    { cat "$log"; echo "test.sh: the $dir build failed" >&2; return 1; }
}
tree build-test -DDAWN_WEB=ON -DDAWN_PACKAGE_CHECK=ON &
plain=$!
tree build-asan -DDAWN_FUZZ=ON -DDAWN_FUZZ_SECONDS="${DAWN_FUZZ_SECONDS:-60}" -DDAWN_UNITY_MODULES=ON \
  -DDAWN_BENCH=OFF -DDAWN_WEB=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &
asan=$!
# -O1: gcc compiled a ThreadSanitizer test file in two thirds of the time -O2 took.
tree build-tsan -DDAWN_SANITIZE=thread -DDAWN_THREADED_TESTS_ONLY=ON -DDAWN_UNITY_MODULES=ON \
  -DDAWN_BENCH=OFF -DDAWN_WEB=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" &
tsan=$!
status=0
for tree in plain asan tsan; do wait "${!tree}" || status=1; done
((status == 0)) || exit 1

# One ctest run over the three trees, as many unit tests at once as there are
# cores (a resource of that many slots) and every real-time case at once.
mkdir -p build-all
printf 'subdirs("%s/build-test" "%s/build-asan" "%s/build-tsan")\n' "$PWD" "$PWD" "$PWD" \
  >build-all/CTestTestfile.cmake
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}]}]}\n' \
  "$(nproc)" >build-all/cores.json
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The private PulseAudio daemon is ctest's to start and stop; this stops it by
# its pid should the run be cut short.
trap 'scripts/pulse-daemon.sh stop build-test/pulse' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
ctest --test-dir build-all --output-on-failure --timeout 300 -j 1000 \
  --resource-spec-file "$PWD/build-all/cores.json" || status=1

if ((status != 0)); then
  # For a sound server case: when each stream began at the daemon and where one ran dry.
  echo "test.sh: the daemon's streams (seconds since it started):"
  grep -E "Created input|underrun" build-test/pulse/daemon.log 2>/dev/null || true
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all passed"
fi
exit "$status"
