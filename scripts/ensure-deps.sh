#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, and nothing else.
# Usage: scripts/ensure-deps.sh build   (what building the show needs)
#        scripts/ensure-deps.sh test    (that, plus what the tests need)
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libncurses-dev)
if [[ "${1:-build}" == test ]]; then
  packages+=(libgtest-dev libvterm-dev clang)
  # libFuzzer's runtime comes with the compiler-rt package of the default clang.
  clang_major=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  [[ -n "$clang_major" ]] && packages+=("libclang-rt-${clang_major}-dev")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
