#!/usr/bin/env bash
# The Debian package as a sysop gets it: cpack builds it from the build
# tree, dpkg -x unpacks it into a scratch root, and the packaged tarvick
# imports the demo board, which the packaged fsys then shows.
#   fsys_package_test.sh BUILD_DIR CPACK BOARD_DIR
set -euo pipefail
build=$1
cpack=$2
board=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package_deb: $*" >&2; exit 1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libsqlite3-0* ]] || fail "the package does not depend on libsqlite3-0"

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/tarvick usr/bin/fsys; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
for f in usr/share/man/man1/tarvick.1 usr/share/man/man1/fsys.1; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
if command -v man >/dev/null; then
  for page in tarvick fsys; do
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1" 2>"$scratch/man.err" | grep -q . ||
      fail "man -l $page.1 shows nothing"
    [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man -l $page.1 warns"; }
  done
fi

"$root/usr/bin/fsys" --version | grep -q '^fsys ' || fail "fsys --version"
"$root/usr/bin/tarvick" -? >"$scratch/help.txt" || fail "tarvick -? did not exit 0"
grep -q tarvick "$scratch/help.txt" || fail "tarvick -? printed no help"

mkdir "$scratch/board"
cp -R "$board/." "$scratch/board"
(cd "$scratch/board" && "$root/usr/bin/tarvick" >"$scratch/import.txt") ||
  { cat "$scratch/import.txt" >&2; fail "the packaged tarvick did not import the demo board"; }
"$root/usr/bin/fsys" -d "$scratch/board" areas >"$scratch/areas.txt" || fail "fsys areas"
[ -s "$scratch/areas.txt" ] || fail "fsys areas printed nothing"
"$root/usr/bin/fsys" -d "$scratch/board" list >"$scratch/list.txt" || fail "fsys list"
[ "$(wc -l <"$scratch/list.txt")" -gt 0 ] || fail "fsys list printed no file"
"$root/usr/bin/fsys" -d "$scratch/board" export | grep -q '"format":1' || fail "fsys export"
echo "package_deb: $(basename "$deb") installs and runs: $(wc -l <"$scratch/list.txt") files imported"
