#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, and nothing else.
# Usage: scripts/ensure-deps.sh build   (what building the show needs)
#        scripts/ensure-deps.sh web     (what building the web page needs)
#        scripts/ensure-deps.sh test    (all of those, plus what the tests need)
set -euo pipefail

sudo=()
updated=false

install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]} == 0)) && return 0

  echo "Installing missing packages: ${missing[*]}"
  if ((EUID != 0)); then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! $updated; then
    "${sudo[@]}" apt-get update -qq
    updated=true
  fi
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# console-data: the 8x16 VGA font that --window and --video read at run time.
# libpulse-dev: the sound server's own protocol (PulseAudio, PipeWire's pipewire-pulse).
# libav*-dev, libswscale-dev: --video (optional: without them it says so).
packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libncurses-dev zlib1g-dev
  libpulse-dev console-data libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
if [[ "${1:-build}" == test ]]; then
  # dpkg-dev, file: the .deb's Depends (dpkg-shlibdeps); lintian, man-db: its checks.
  # pulseaudio(-utils): the private sound server of the tests and parec/paplay.
  # xvfb, xdotool, libx11-dev, libxext-dev: the window's tests on a private X server
  # (read through its shared memory).
  # screen, tmux: the show inside real multiplexers.
  # rxvt-unicode, fonts-dejavu-core: the show in a terminal that shows blink as a
  # bright background, its window read back on the private X server.
  # ffmpeg: ffprobe and the decoder that read the video back.
  packages+=(libgtest-dev libvterm-dev clang dpkg-dev file lintian man-db pulseaudio
    pulseaudio-utils xvfb xdotool libx11-dev libxext-dev screen tmux rxvt-unicode fonts-dejavu-core
    ffmpeg)
fi
# emscripten (with node): the web page, built from the same sources.
if [[ "${1:-build}" == web || "${1:-build}" == test ]]; then
  packages+=(emscripten nodejs)
fi
if [[ "${1:-build}" == test ]]; then
  # chromium: the page's test in a headless browser, driven by puppeteer-core
  # (tests/web/package-lock.json, through npm); python3: its static server.
  # A node from elsewhere (NodeSource's) brings its own npm, which Debian's
  # npm package would conflict with.
  packages+=(chromium python3)
  command -v npm >/dev/null || packages+=(npm)
  # firefox-esr: the page's cases again in Firefox, over WebDriver BiDi, where
  # the distribution has it (Ubuntu's firefox is a snap: those cases skip).
  if apt-cache show firefox-esr >/dev/null 2>&1; then packages+=(firefox-esr); fi
fi
install_missing "${packages[@]}"

if [[ "${1:-build}" == test ]]; then
  # libFuzzer's runtime: Debian ships it in the compiler-rt package of the
  # installed clang; where no such package exists it came with clang itself.
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  runtime="libclang-rt-${clang_major}-dev"
  if [[ -n "$clang_major" ]] && apt-cache show "$runtime" >/dev/null 2>&1; then
    install_missing "$runtime"
  fi
fi

if [[ "${1:-build}" == test ]]; then
  # The page's test driver, as tests/web/package-lock.json pins it (again when
  # the lock is newer than what was installed). It never downloads a browser:
  # the tests run Debian's chromium and firefox-esr.
  web_tests="$(dirname "$0")/../tests/web"
  if [[ ! -f $web_tests/node_modules/.package-lock.json ||
    $web_tests/package-lock.json -nt $web_tests/node_modules/.package-lock.json ]]; then
    echo "Installing the page's test driver (npm ci in tests/web)"
    (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
