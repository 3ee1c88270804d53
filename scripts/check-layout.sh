#!/usr/bin/env bash
# Fails when the code's rooms reach where they may not: an operating-system
# header outside host/, app/main.cpp, testing/, tests/, bench/ and fuzz/
# (web/ is the page's host: emscripten's headers only),
# or a project header from a folder the including folder may not use.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
os_headers='dlfcn\.h|termios\.h|sys/ioctl\.h|sys/epoll\.h|sys/timerfd\.h|sys/eventfd\.h|signal\.h|poll\.h|pty\.h|fcntl\.h|SDL2?/|n?curses(w)?\.h|term\.h'

# What each production folder may include, besides the standard library.
declare -A allowed=(
  [screen]="screen"
  [music]="music"
  [tune]="tune"
  [scenes]="scenes screen"
  [host]="host screen music"
  [app]="app scenes tune screen music host"
  [web]="web app screen music"
)

for file in $(git ls-files 'screen/*' 'music/*' 'tune/*' 'scenes/*' 'host/*' 'app/*' 'web/*' | grep -E '\.(h|cpp)$'); do
  folder=${file%%/*}
  if [[ $folder != host && $file != app/main.cpp ]]; then
    if grep -nE "^#include <($os_headers)" "$file"; then
      echo "check-layout: $file includes an operating-system header; that belongs in host/" >&2
      status=1
    fi
  fi
  while IFS= read -r include; do
    target=${include%%/*}
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "check-layout: $file includes \"$include\": $folder/ may use only ${allowed[$folder]}" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

if ((status == 0)); then echo "check-layout: every room keeps to its own"; fi
exit "$status"
