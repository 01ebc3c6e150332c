#!/usr/bin/env bash
# The web page of fsys listing as a user sees it: the demo board, with a
# few files whose names and descriptions hold markup, "&", quotes and CP437
# box-drawing bytes, is imported by tarvick, written out by fsys listing
# --format html (with a title and --link-base) and rendered by headless
# Chromium. The rendered DOM must have the title, hold every area and file
# with its description, show the hostile texts as text (no script ran),
# every link must lead to an anchor of the page or to a file's download,
# and the page must log nothing to the console.
# Then the same board as a site (--out DIR): every page rendered, none
# logging to the console, every link of the rendered pages leading to a
# page or an anchor that exists, every file on exactly one area page.
#   fsys_listing_browser_test.sh TARVICK FSYS BOARD_DIR OUT_DIR
# OUT_DIR receives the rendered screenshots.
set -euo pipefail
tarvick=$1
fsys=$2
board=$3
outdir=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "listing_browser: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$outdir"
# shellcheck source=tests/listing/headless_chromium.sh
source "$here/listing/headless_chromium.sh" listing_browser

# Console messages are logged as ":CONSOLE" lines. The detection is checked
# first on a page that does log an error, so that a browser that logs
# differently fails this test instead of passing it.
printf '<!DOCTYPE html><title>control</title><script>console.error("control-error")</script>\n' \
  >"$scratch/control.html"
render --dump-dom "file://$scratch/control.html" >"$scratch/control.dom" 2>"$scratch/control.log" ||
  fail "chromium could not render a page: $(tail -5 "$scratch/control.log")"
grep -q ':CONSOLE.*control-error' "$scratch/control.log" ||
  fail "console messages are not seen in chromium's log; the console check would not work"

# The demo board, and an area with the hostile names and descriptions.
cp -R "$board/." "$scratch/board"
cd "$scratch/board"
mkdir -p FILES/ODD
printf 'x' >"FILES/ODD/A&B'Q.ZIP"
printf 'x' >'FILES/ODD/<I>X.ZIP'
printf 'x' >$'FILES/ODD/\xc9\xcd\xbb.ZIP'
{
  printf '%s\r\n' "A&B'Q.ZIP    [  1] <script>document.title='INJECTED';document.body.insertAdjacentHTML('beforeend','<p id=injected>ran</p>')</script>"
  printf '%s\r\n' '<I>X.ZIP     [  2] Tom & Jerry &amp; "double" and '"'single'"' quotes'
  printf '\xc9\xcd\xbb.ZIP      [  3] \xc9\xcd\xcd\xbb box \xba\xb3 drawing \xc8\xcd\xcd\xbc caf\x82\r\n'
} >FILES/ODD/FILES.BBS
printf 'AREABEGIN\r\nNAME Odd&Ends\r\nDLPATH FILES\\ODD\r\nNUMBER 50\r\nAREAEND\r\n' >>File_Areas
"$tarvick" >"$scratch/import.log" 2>&1 || fail "tarvick failed: $(cat "$scratch/import.log")"

"$fsys" listing --format html --out "$scratch/page.html" --title "Demo Board" \
  --link-base https://bbs.example/files || fail "fsys listing failed"
"$fsys" export --format json >"$scratch/export.json" || fail "fsys export failed"
"$fsys" areas --format tsv >"$scratch/areas.tsv" || fail "fsys areas failed"

render --dump-dom "file://$scratch/page.html" >"$scratch/page.dom" 2>"$scratch/page.log" ||
  fail "chromium could not render the page: $(tail -5 "$scratch/page.log")"
if grep ':CONSOLE' "$scratch/page.log"; then fail "the page logged to the console (above)"; fi
"$python" "$here/listing/check_rendered_page.py" "$scratch/page.dom" "$scratch/export.json" \
  "$scratch/board/File_Areas" --title "Demo Board" --link-base https://bbs.example/files ||
  fail "the rendered page is not what the filebase holds"

render --screenshot="$outdir/listing-wide.png" --window-size=1280,1400 --hide-scrollbars \
  "file://$scratch/page.html" >/dev/null 2>"$scratch/shot.log" || fail "no screenshot"
render --screenshot="$outdir/listing-phone.png" --window-size=390,1400 --hide-scrollbars \
  "file://$scratch/page.html" >/dev/null 2>>"$scratch/shot.log" || fail "no phone screenshot"
for shot in listing-wide listing-phone; do
  head -c 8 "$outdir/$shot.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
    fail "$shot.png is no PNG"
done

"$fsys" listing --format html --out "$scratch/site" --page-size 3 --title "Demo Board" \
  --link-base https://bbs.example/files >"$scratch/site.out" || fail "fsys listing (site) failed"
mkdir "$scratch/site-dom" "$scratch/site-log"
for page in "$scratch/site"/*.html; do
  name=$(basename "$page")
  render --dump-dom "file://$page" >"$scratch/site-dom/$name" 2>"$scratch/site-log/$name" ||
    fail "chromium could not render $name: $(tail -5 "$scratch/site-log/$name")"
  if grep ':CONSOLE' "$scratch/site-log/$name"; then fail "$name logged to the console (above)"; fi
done
"$python" "$here/listing/check_site.py" "$scratch/site" "$scratch/export.json" --page-size 3 \
  --rendered "$scratch/site-dom" || fail "the rendered site is not what the filebase holds"
grep -q 'href="https://bbs.example/files/FILES/ODD/A%26B%27Q.ZIP"' "$scratch/site/area-5.html" ||
  fail "area 5 does not link A&B'Q.ZIP to its download"

render --screenshot="$outdir/site-index.png" --window-size=1280,400 --hide-scrollbars \
  "file://$scratch/site/index.html" >/dev/null 2>"$scratch/shot.log" || fail "no screenshot of the index"
render --screenshot="$outdir/site-area.png" --window-size=1280,440 --hide-scrollbars \
  "file://$scratch/site/area-1.html" >/dev/null 2>>"$scratch/shot.log" || fail "no screenshot of an area"
render --screenshot="$outdir/site-area-phone.png" --window-size=390,760 --hide-scrollbars \
  "file://$scratch/site/area-1.html" >/dev/null 2>>"$scratch/shot.log" || fail "no phone screenshot"
for shot in site-index site-area site-area-phone; do
  head -c 8 "$outdir/$shot.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
    fail "$shot.png is no PNG"
done
echo "listing_browser: the rendered page and site hold every area and file; screenshots in $outdir"
