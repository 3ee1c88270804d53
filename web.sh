#!/usr/bin/env bash
# Installs what is missing, then builds the show as a web page into
# build-web/site/ (index.html, its script, the .wasm and the console font),
# from the same sources as the terminal show. --serve also serves that folder
# on 127.0.0.1 (DAWN_WEB_PORT, 8018).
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

out=build-web
site=$out/site
objects=$out/obj
mkdir -p "$objects" "$site"

# The pure rooms and the show sequence, as the native build has them, less the
# zlib step (the page's font is served uncompressed) and the fuzzers.
sources=()
for file in screen/*.cpp music/*.cpp scenes/*.cpp tune/*.cpp app/show_sequence.cpp \
  app/simulated_show.cpp app/show_output.cpp web/*.cpp; do
  case "$file" in
    *_fuzzer.cpp | screen/psf_gunzip.cpp) continue ;;
  esac
  sources+=("$file")
done

# Only the font's reader catches an exception (a damaged font); elsewhere a
# throw is a programming error, and ASYNCIFY's waits must not unwind through
# the exception wrappers.
compile() {
  local src=$1 obj=$2 flags=()
  case "$src" in
    screen/psf_font.cpp | screen/cp437.cpp | web/psf_gunzip_none.cpp | web/web_font.cpp)
      flags=(-fexceptions) ;;
  esac
  em++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I. "${flags[@]}" -MMD -c "$src" -o "$obj"
}
pids=()
objs=()
for src in "${sources[@]}"; do
  obj=$objects/$(echo "${src%.cpp}" | tr / _).o
  objs+=("$obj")
  if [[ -f $obj && $obj -nt $src ]] && ! find $(sed -e 's/^[^:]*://' -e 's/\\$//' "${obj%.o}.d" 2>/dev/null) \
    -newer "$obj" 2>/dev/null | grep -q .; then
    continue
  fi
  compile "$src" "$obj" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
((status == 0)) || { echo "web.sh: compiling failed" >&2; exit 1; }

em++ -O2 "${objs[@]}" -o "$site/dawn_show.js" -fexceptions \
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMODULARIZE=1 -sEXPORT_NAME=createDawnShow \
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFILESYSTEM=0 \
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString

cp web/index.html web/dawn_page.js "$site/"
font=
for candidate in /usr/share/consolefonts/default8x16.psf.gz \
  /usr/share/kbd/consolefonts/default8x16.psfu.gz; do
  if [[ -f $candidate ]]; then font=$candidate; break; fi
done
[[ -n $font ]] || { echo "web.sh: no 8x16 console font; install console-data" >&2; exit 1; }
gzip -dc "$font" >"$site/default8x16.psf"
echo "web.sh: the page is in $site/ (index.html); any static server serves it"

if $serve; then
  port=${DAWN_WEB_PORT:-8018}
  echo "web.sh: serving on http://127.0.0.1:$port/ (Ctrl-C ends it)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi
