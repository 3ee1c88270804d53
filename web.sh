#!/usr/bin/env bash
# Installs what is missing, then builds the show as a web page into
# build-web/site/ (index.html, its scripts, the .wasm and the console font),
# from the same modules as the terminal show, with emscripten's CMake
# toolchain (web/page.cmake). --serve also serves that folder on 127.0.0.1
# (DAWN_WEB_PORT, 8018).
set -euo pipefail
cd "$(dirname "$0")"
serve=false
case "${1:-}" in
  --serve) serve=true ;;
  "") ;;
  *) echo "usage: ./web.sh [--serve]" >&2; exit 2 ;;
esac
scripts/ensure-deps.sh web
# Debian's emscripten needs Debian's node-acorn, which node does not look for there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAWN_WERROR=ON >/dev/null
cmake --build build-web
site=build-web/site
echo "web.sh: the page is in $site/ (index.html); any static server serves it"

if $serve; then
  port=${DAWN_WEB_PORT:-8018}
  if ! python3 -c 'import socket, sys; socket.create_server(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
    echo "web.sh: port $port on 127.0.0.1 is taken (or not a port); set DAWN_WEB_PORT to another, e.g. DAWN_WEB_PORT=8019 ./web.sh --serve" >&2
    exit 1
  fi
  echo "web.sh: serving on http://127.0.0.1:$port/ (Ctrl-C ends it)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi
