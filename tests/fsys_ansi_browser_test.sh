#!/usr/bin/env bash
# FILE_ID.DIZ art in its colours, as a visitor of the site sees it: an
# upload whose FILE_ID.DIZ is drawn with ANSI colour codes, cursor-forward
# codes, a screen-clearing code and markup, taken into the filebase by
# fsys diz from its zip and written as a site. Headless Chromium renders
# the area page: the screenshot must hold the art's colours (sampled
# pixels of the DOS palette: bright red and green blocks, a blue
# background), the DOM no escape and no markup from the art; with --plain
# the page keeps the drawing and none of the colours.
#   fsys_ansi_browser_test.sh TARVICK FSYS OUT_DIR
set -euo pipefail
tarvick=$1
fsys=$2
outdir=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "ansi_browser: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$outdir"
# shellcheck source=tests/listing/headless_chromium.sh
source "$here/listing/headless_chromium.sh" ansi_browser

mkdir -p "$scratch/board/ART"
cd "$scratch/board"
printf 'FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 14\r\nDLCOUNTERLEN 3\r\nFDESCSTART 17\r\n' >tarvick.prm
printf 'AREABEGIN\r\nNAME Art\r\nDLPATH ART\r\nAREAEND\r\n' >File_Areas
# 17 lines: more than a DIZ keeps, and far more than 1023 bytes with its
# codes; each line a row of blocks, a colour code before every block.
"$python" - ART/ANSIART.ZIP <<'PY'
import sys, zipfile
lines = ["\x1b[2J\x1b[1;31m" + "\x1b[1;31m\xdb" * 30 + "\x1b[0m <script>x</script>",
         "\x1b[0;44m" + " " * 10 + "\x1b[3C" + "\x1b[44m " * 17 + "\x1b[0m",
         "\x1b[1;32m" + "\x1b[32;1m\xdb" * 30 + "\x1b[0m"]
art = "\r\n".join(lines[i % 3] for i in range(17)) + "\r\n\x1b[0m\r\n"
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("FILE_ID.DIZ", art.encode("latin-1"))
PY
printf 'ANSIART.ZIP   0\r\n' >ART/FILES.BBS
"$tarvick" >"$scratch/import.log" 2>&1 || fail "tarvick failed: $(cat "$scratch/import.log")"
"$fsys" diz >"$scratch/diz.log" 2>&1 || fail "fsys diz failed: $(cat "$scratch/diz.log")"
grep -q 'took FILE_ID.DIZ, 10 lines' "$scratch/diz.log" || fail "fsys diz did not keep 10 lines: $(cat "$scratch/diz.log")"

for kind in colours plain; do
  extra=()
  [ "$kind" = plain ] && extra=(--plain)
  "$fsys" listing --format html --out "$scratch/site-$kind" "${extra[@]}" >/dev/null || fail "fsys listing failed"
  page="file://$scratch/site-$kind/area-1.html"
  render --dump-dom "$page" >"$scratch/$kind.dom" 2>"$scratch/$kind.log" ||
    fail "chromium could not render the $kind page: $(tail -5 "$scratch/$kind.log")"
  if grep ':CONSOLE' "$scratch/$kind.log"; then fail "the $kind page logged to the console (above)"; fi
  render --screenshot="$scratch/$kind.png" --window-size=1280,520 --hide-scrollbars "$page" \
    >/dev/null 2>>"$scratch/$kind.log" || fail "no screenshot of the $kind page"
  "$python" - "$scratch/$kind.dom" <<'PY' || fail "the $kind page passes the art's codes or markup on"
import sys
dom = open(sys.argv[1], encoding="utf-8").read()
art = dom[dom.index('<td class="desc'):]
art = art[:art.index("</td>")]
bad = [w for w in ("\x1b", "\u2190[", "[0m", "[2J", "<script") if w in art]
if bad or "&lt;script&gt;x&lt;/script&gt;" not in art or "\u2588" * 30 not in art.replace('</span><span class="f9">', ""):
    print("in the art's cell:", bad, art[:400])
    sys.exit(1)
PY
done
grep -q '<td class="desc art ansi">' "$scratch/colours.dom" || fail "the art is not drawn as ANSI art"
grep -q '<span' "$scratch/plain.dom" && fail "--plain still draws colours"

# The DOS palette's bright red (#FF5555) and bright green (#55FF55) blocks
# and blue (#0000AA) background, sampled from the screenshot; none of
# them with --plain.
read -r _ red < <("$python" "$here/listing/png_colours.py" "$scratch/colours.png" ff5555)
read -r _ green < <("$python" "$here/listing/png_colours.py" "$scratch/colours.png" 55ff55)
read -r _ blue < <("$python" "$here/listing/png_colours.py" "$scratch/colours.png" 0000aa)
[ "$red" -gt 2000 ] && [ "$green" -gt 2000 ] && [ "$blue" -gt 2000 ] ||
  fail "the screenshot does not show the art's colours: $red red, $green green, $blue blue pixels"
plain=$("$python" "$here/listing/png_colours.py" "$scratch/plain.png" ff5555 55ff55 0000aa | awk '{s += $2} END {print s}')
[ "$plain" -eq 0 ] || fail "the --plain screenshot shows $plain pixels of the art's colours"
cp "$scratch/colours.png" "$outdir/site-ansi.png"
echo "ansi_browser: the art is drawn in its colours ($red red, $green green, $blue blue pixels), --plain without"
