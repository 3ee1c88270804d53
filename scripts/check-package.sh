#!/usr/bin/env bash
# Builds the Debian package and checks it without installing anything into the
# machine's own tree: `cmake --install` into a temporary prefix, the package's
# fields and contents, the unpacked program's --version and --help, its manual
# page, and lintian.
# Usage:
#   scripts/check-package.sh [build dir]    configures the build dir (default:
#       build-package) as a Release build of the program alone, builds the
#       package and checks it
#   scripts/check-package.sh --built DIR    packages DIR as it is built (test.sh's
#       plain tree, so that the package holds the program its tests ran), and
#       checks the package
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The build's own hardening (packaging/hardening.cmake) is what the package
# carries; the checks below read it back from the program.
case "${1:-}" in
  --built)
    build=${2:?usage: scripts/check-package.sh --built DIR}
    [[ -f $build/CMakeCache.txt ]] || fail "$build is not a configured tree"
    ;;
  *)
    build=${1:-build-package}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAWN_WERROR=ON -DDAWN_TESTS=OFF \
      -DDAWN_BENCH=OFF >/dev/null
    ;;
esac
rm -f "$build"/*.deb
cmake --build "$build" --target package >"$build/package.log" 2>&1 || {
  cat "$build/package.log"
  fail "the package did not build"
}
debs=("$build"/*.deb)
[[ -f "${debs[0]}" && ${#debs[@]} -eq 1 ]] || fail "expected one .deb in $build, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The video encoder's module, where the build puts it under the prefix (none
# in a build without FFmpeg's libraries).
module=
if [[ -f $build/dawn-over-ridgeway-video.so ]]; then
  module_dir=$(sed -n 's/^DAWN_INSTALL_MODULEDIR:PATH=//p' "$build/CMakeCache.txt")
  module=$module_dir/dawn-over-ridgeway-video.so
fi

# cmake --install into a prefix of its own.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in games/dawn-over-ridgeway share/man/man6/dawn-over-ridgeway.6.gz \
  share/doc/dawn-over-ridgeway/README.md share/doc/dawn-over-ridgeway/LICENSE $module; do
  [[ -f "$scratch/prefix/$file" ]] || fail "cmake --install did not install $file"
done
echo "cmake --install: games, man6 and doc in place${module:+, and $module}"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
[[ "$(field Package)" == dawn-over-ridgeway ]] || fail "Package: $(field Package)"
[[ "$(field Section)" == games ]] || fail "Section: $(field Section)"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
depends=$(field Depends)
[[ "$depends" == *libsdl2* && "$depends" == *libtinfo* && "$depends" == *libpulse0* ]] ||
  fail "Depends lacks SDL2, tinfo or libpulse: $depends"
[[ -z $module || "$depends" == *libavcodec* ]] || fail "Depends lacks the video module's FFmpeg: $depends"
description=$(field Description)
(($(wc -l <<<"$description") > 2)) || fail "no long description"
echo "Version: $version"
echo "Depends: $depends"

# The contents.
dpkg-deb -c "$deb"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/games/dawn-over-ridgeway ./usr/share/man/man6/dawn-over-ridgeway.6.gz \
  ./usr/share/doc/dawn-over-ridgeway/README.md ./usr/share/doc/dawn-over-ridgeway/LICENSE \
  ./usr/share/doc/dawn-over-ridgeway/copyright ${module:+./usr/$module}; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

# The unpacked program answers without a terminal and without escape codes.
dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/games/dawn-over-ridgeway
# Here-strings, not pipes: grep -q leaving early would fail readelf under pipefail.
for elf in "$program" ${module:+"$scratch/root/usr/$module"}; do
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$(readelf -dW "$elf")" || fail "$elf is not linked with BIND_NOW"
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "$elf has no RELRO segment"
  grep -q 'Type:.*DYN' <<<"$(readelf -hW "$elf")" || fail "$elf is not PIE"
  grep -q '__[a-z_]*_chk' <<<"$(readelf --dyn-syms -W "$elf")" || fail "no fortified function in $elf"
done
echo "hardening: PIE, RELRO, BIND_NOW, fortified functions${module:+, in the program and its module}"
# FFmpeg's libraries come with the video module only, not with every start.
if grep -E 'NEEDED.*(libav|libswscale)' <<<"$(readelf -dW "$program")"; then
  fail "the program itself links FFmpeg's libraries"
fi
got=$("$program" --version </dev/null)
[[ "$got" == "dawn-over-ridgeway $version" ]] || fail "--version printed '$got'"
help=$("$program" --help </dev/null)
[[ "$help" == "Usage: dawn-over-ridgeway "* ]] || fail "--help printed: $help"
[[ "$help" != *$'\e'* ]] || fail "--help wrote escape codes"
status=0
"$program" --no-such-option </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
((status == 2)) && [[ ! -s "$scratch/out" ]] || fail "a bad option: status $status, stdout $(cat "$scratch/out")"
echo "unpacked program: --version, --help and a bad option answer as they should"
if [[ -n $module ]]; then
  "$program" --video "$scratch/show.mp4" </dev/null 2>"$scratch/err" ||
    fail "--video failed: $(cat "$scratch/err")"
  [[ -s "$scratch/show.mp4" ]] || fail "--video wrote nothing"
  echo "unpacked program: --video finds its module and writes $(stat -c %s "$scratch/show.mp4") bytes"
fi

# The manual page renders without a warning.
man_page=$scratch/root/usr/share/man/man6/dawn-over-ridgeway.6.gz
MANWIDTH=80 MANPAGER=cat man --warnings -l "$man_page" >"$scratch/man.txt" 2>"$scratch/man.err" ||
  fail "man failed: $(cat "$scratch/man.err")"
[[ ! -s "$scratch/man.err" ]] || fail "man warns: $(cat "$scratch/man.err")"
grep -q '^SYNOPSIS' "$scratch/man.txt" || fail "the manual page has no SYNOPSIS"
echo "manual page: $(wc -l <"$scratch/man.txt") lines, no warnings"

# lintian: no error and no warning; the informational tags are shown.
lintian_status=0
lintian --display-level '>=info' --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
((lintian_status == 0)) || fail "lintian reports an error or a warning"
if grep -E 'hardening-no-(fortify-functions|bindnow|relro|pie)' "$scratch/lintian.txt"; then
  fail "lintian notes missing hardening"
fi
echo "check-package: all passed"
