#!/usr/bin/env bash
# The Debian package as a sysop gets it: cpack builds it from the build
# tree, lintian must find no error and no warning in it (and no
# informational tag that docs/packaging.md does not explain), its control
# fields and files must be what a Debian package carries, and dpkg -x
# unpacks it into a scratch root, from where the packaged tarvick imports
# the shipped demo board, storing what the built tarvick stores from the
# sources' board, and the packaged fsys shows it.
#   fsys_package_test.sh BUILD_DIR CPACK SOURCE_DIR MAINTAINER
#
# Every way out says why. A command that fails where no check looks at it
# names itself and its line (the ERR trap); no check pipes into a reader
# that may stop early (head, grep -q), which under pipefail would let the
# writer's SIGPIPE end the run, or fail a check, only when the machine is
# loaded enough that the writer is still writing then.
set -Eeuo pipefail
trap 'status=$?; [ "$BASHPID" != "$$" ] ||
      echo "package_deb: line $LINENO: \"$BASH_COMMAND\" failed (exit status $status)" >&2' ERR
build=$1
cpack=$2
source_dir=$3
maintainer=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "package_deb: $*" >&2; exit 1; }
# A finding that does not stop the rest of the checks.
wrong() { echo "package_deb: $*" >&2; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

# lintian: every error and warning fails; each informational tag left
# must be named in docs/packaging.md, with its reason.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
lintian --info --display-info --no-tag-display-limit "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" ||
  [ -s "$scratch/lintian.txt" ] || { cat "$scratch/lintian.err" >&2; fail "lintian did not run"; }
grep -E '^[EW]: ' "$scratch/lintian.txt" >&2 && wrong "lintian reports errors or warnings"
while read -r tag; do
  grep -q -- "\`$tag\`" "$source_dir/docs/packaging.md" ||
    wrong "lintian reports $tag, which docs/packaging.md does not explain"
done < <(sed -n 's/^[IPX]: [^ ]*: \([^ ]*\).*/\1/p' "$scratch/lintian.txt" | sort -u)

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Maintainer)" = "$maintainer" ] || wrong "Maintainer is '$(field Maintainer)', not '$maintainer'"
[[ $(field Maintainer) =~ ^[^\<\>]+\ \<[^\<\>\ ]+@[^\<\>\ ]+\>$ ]] || wrong "Maintainer is not 'Name <address>'"
depends=$(field Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
[ -z "$(sort <<<"$names" | uniq -d)" ] || wrong "Depends names a package twice: $depends"
# libarchive13 too, though no program names it: fsys loads it when it
# reads an archive.
for library in libc6 libstdc++6 libsqlite3-0 zlib1g libarchive13; do
  tr ',' '\n' <<<"$depends" | awk -v lib="$library" '$1 == lib && $2 == "(>=" { found = 1 } END { exit !found }' ||
    wrong "Depends has no versioned $library: $depends"
done
# The completions need bash-completion to be loaded at all.
[[ ",$(field Recommends)," == *",bash-completion"[,\ ]* ]] || wrong "Recommends does not name bash-completion: '$(field Recommends)'"
# dpkg-deb writes the description a line at a time: read it whole.
description=$(field Description)
synopsis=${description%%$'\n'*}
[ -n "$synopsis" ] && [ "${#synopsis}" -le 80 ] || wrong "the synopsis '$synopsis' is empty or too long"
[ "$synopsis" != "$description" ] || wrong "the description has no text below its synopsis"
[ "$(field Version)" = "$(zcat "$build/package/changelog.gz" | dpkg-parsechangelog -l- -S Version)" ] ||
  wrong "the package version is not the changelog's latest"

# Files: owned by root, the documentation in place.
dpkg-deb -c "$deb" >"$scratch/contents.txt"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$scratch/contents.txt" >&2 ||
  wrong "files not owned by root"
doc=usr/share/doc/tarvick
for f in usr/bin/tarvick usr/bin/fsys usr/share/man/man1/tarvick.1.gz usr/share/man/man1/fsys.1.gz \
         usr/share/bash-completion/completions/fsys usr/share/bash-completion/completions/tarvick \
         $doc/copyright $doc/changelog.gz $doc/README.md $doc/examples/board/File_Areas \
         $doc/examples/board/tarvick.prm $doc/examples/board/FILES/UTIL/FILES.BBS; do
  grep -q " \./$f\$" "$scratch/contents.txt" || wrong "the package has no /$f"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/tarvick usr/bin/fsys; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
  sections=$(readelf -S "$root/$f") || fail "readelf cannot read $f"
  grep -qE '\.(symtab|debug_info|comment)\>' <<<"$sections" && wrong "$f is not stripped"
done
read -r format_line <"$root/$doc/copyright" || format_line=""
[ "$format_line" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  wrong "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$root/$doc/copyright" || wrong "the copyright file names no licence"
# gzip -n: no file name (flag bit 3) and no time stamp (bytes 4 to 7).
for f in usr/share/man/man1/tarvick.1.gz usr/share/man/man1/fsys.1.gz $doc/changelog.gz; do
  header=$(od -An -tu1 -N8 "$root/$f" | tr -s ' ')
  read -r m1 m2 _ flags t1 t2 t3 t4 <<<"$header"
  [ "$m1 $m2" = "31 139" ] || { wrong "/$f is not gzip"; continue; }
  (( (flags & 8) == 0 && t1 + t2 + t3 + t4 == 0 )) || wrong "/$f was compressed without -n"
done
command -v man >/dev/null || fail "man is not installed (scripts/install-deps installs it)"
for page in tarvick fsys; do
  MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err" >"$scratch/man.txt" ||
    wrong "man -l $page.1.gz ended with exit status $? (its messages follow)"
  grep -q "$page" "$scratch/man.txt" || wrong "man -l $page.1.gz shows nothing"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; wrong "man -l $page.1.gz warns"; }
done
bash -c "source '$root/usr/share/bash-completion/completions/fsys' && complete -p fsys" >/dev/null ||
  wrong "the packaged fsys completion does not load"

version=$("$root/usr/bin/fsys" --version) || wrong "fsys --version did not exit 0"
[[ $version == "fsys "* ]] || wrong "fsys --version printed '$version'"
"$root/usr/bin/tarvick" '-?' >"$scratch/help.txt" || wrong "tarvick -? did not exit 0"
grep -q tarvick "$scratch/help.txt" || wrong "tarvick -? printed no help"

# The import from the package against the demo's: the shipped board with
# the packaged tarvick, the sources' board with the built one. They must
# store the same, but for the file dates, which are those of the copies.
mkdir "$scratch/packaged" "$scratch/demo"
cp -R "$root/$doc/examples/board/." "$scratch/packaged"
cp -R "$source_dir/examples/board/." "$scratch/demo"
(cd "$scratch/packaged" && "$root/usr/bin/tarvick" >"$scratch/import.txt") ||
  { cat "$scratch/import.txt" >&2; fail "the packaged tarvick did not import the shipped board"; }
(cd "$scratch/demo" && "$build/src/tarvick" >/dev/null) || fail "the built tarvick did not import the demo board"
undated() { "$1" -d "$2" export | sed -E 's/"dateWord":[0-9]+,"date":"[^"]*","timeWord":[0-9]+,"time":"[^"]*",//'; }
undated "$root/usr/bin/fsys" "$scratch/packaged" >"$scratch/packaged.json" || fail "the packaged fsys export"
undated "$build/tools/fsys/fsys" "$scratch/demo" >"$scratch/demo.json" || fail "the built fsys export"
grep -q '"name":"PKZ204G.EXE"' "$scratch/packaged.json" || wrong "the packaged import holds no PKZ204G.EXE"
grep -q '"dateWord"' "$scratch/packaged.json" && wrong "the export's date fields were not taken out for the comparison"
diff "$scratch/demo.json" "$scratch/packaged.json" >&2 || wrong "the packaged import stores other than the demo's"
"$root/usr/bin/fsys" -d "$scratch/packaged" areas >"$scratch/areas.txt" || wrong "fsys areas"
[ "$(wc -l <"$scratch/areas.txt")" -eq 4 ] || wrong "fsys areas does not show the board's four areas"
"$root/usr/bin/fsys" -d "$scratch/packaged" list >"$scratch/list.txt" || wrong "fsys list"

[ "$failures" -eq 0 ] || fail "$failures findings"
echo "package_deb: $(basename "$deb") passes lintian, installs and runs: $(wc -l <"$scratch/list.txt") files imported"
