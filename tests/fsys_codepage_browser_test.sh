#!/usr/bin/env bash
# The web page of an area written in CP866, as a user sees it: a board of
# one Russian area (its name, file names and descriptions in CP866 bytes,
# CODEPAGE cp866 in the area file) and one CP437 area with box drawing,
# imported by tarvick, written out by fsys listing --format html and
# rendered by headless Chromium. The rendered DOM must show the Cyrillic
# letters and the box characters, none of them read in the other code page,
# and the page must log nothing to the console; so must the Russian area's
# page of the site (--out DIR).
#   fsys_codepage_browser_test.sh TARVICK FSYS
set -euo pipefail
tarvick=$1
fsys=$2
fail() { echo "codepage_browser: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/listing/headless_chromium.sh
source "$(cd "$(dirname "$0")" && pwd)/listing/headless_chromium.sh" codepage_browser

mkdir -p "$scratch/board/RU" "$scratch/board/BOX"
cd "$scratch/board"
printf 'FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 14\r\nDLCOUNTERLEN 3\r\nFDESCSTART 17\r\n' >tarvick.prm
# Файлы in CP866; the box area's own CODEPAGE line overrides the board's.
printf 'CODEPAGE cp866\r\nAREABEGIN\r\nNAME \x94\xa0\xa9\xab\xeb\r\nDLPATH RU\r\nAREAEND\r\n' >File_Areas
printf 'AREABEGIN\r\nCODEPAGE cp437\r\nNAME Boxes\r\nDLPATH BOX\r\nAREAEND\r\n' >>File_Areas
printf 'x' >$'RU/\x88\x83\x90\x80.ZIP'
# ИГРА.ZIP: Новая игра: Шахматы и шашки
printf '\x88\x83\x90\x80.ZIP     12 \x8d\xae\xa2\xa0\xef \xa8\xa3\xe0\xa0: \x98\xa0\xe5\xac\xa0\xe2\xeb \xa8 \xe8\xa0\xe8\xaa\xa8\r\n' >RU/FILES.BBS
printf 'x' >BOX/ART.ZIP
printf 'ART.ZIP       3 \xc9\xcd\xcd\xbb \xb0\xb1\xb2\xdb caf\x82\r\n' >BOX/FILES.BBS
"$tarvick" >"$scratch/import.log" 2>&1 || fail "tarvick failed: $(cat "$scratch/import.log")"

"$fsys" listing --format html --out "$scratch/page.html" || fail "fsys listing failed"
render --dump-dom "file://$scratch/page.html" >"$scratch/page.dom" 2>"$scratch/page.log" ||
  fail "chromium could not render the page: $(tail -5 "$scratch/page.log")"
if grep ':CONSOLE' "$scratch/page.log"; then fail "the page logged to the console (above)"; fi

"$python" - "$scratch/page.dom" <<'PY' || fail "the rendered page does not show each area in its code page"
import sys
from html.parser import HTMLParser

class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts, self._in = [], None
    def handle_starttag(self, tag, attrs):
        if tag in ("td", "h2", "a"):
            self._in = [tag, ""]
    def handle_endtag(self, tag):
        if self._in and tag == self._in[0]:
            self.texts.append(self._in[1])
            self._in = None
    def handle_data(self, data):
        if self._in:
            self._in[1] += data

page = Cells()
page.feed(open(sys.argv[1], encoding="utf-8").read())
wanted = ["Area 1 \u00b7 Файлы", "ИГРА.ZIP", "Новая игра: Шахматы и шашки", "ART.ZIP", "╔══╗ ░▒▓█ café"]
missing = [w for w in wanted if w not in page.texts]
# The bytes read in CP437 instead: what the page showed before.
wrong = [t for t in page.texts if "êâÉÇ" in t or "ì«óáï" in t or "öá⌐½δ" in t]
if missing or wrong:
    print("missing:", missing, "read in the wrong code page:", wrong, "cells:", page.texts)
    sys.exit(1)
PY
# The same board as a site: the Russian area's own page.
"$fsys" listing --format html --out "$scratch/site" >/dev/null || fail "fsys listing (site) failed"
render --dump-dom "file://$scratch/site/area-1.html" >"$scratch/area.dom" 2>"$scratch/area.log" ||
  fail "chromium could not render the area page: $(tail -5 "$scratch/area.log")"
if grep ':CONSOLE' "$scratch/area.log"; then fail "the area page logged to the console (above)"; fi
for shown in "Файлы" "ИГРА.ZIP" "Новая игра: Шахматы и шашки"; do
  grep -qF "$shown" "$scratch/area.dom" || fail "the site's area page does not show $shown"
done
if grep -qF "êâÉÇ" "$scratch/area.dom"; then fail "the site's area page reads CP866 as CP437"; fi
echo "codepage_browser: the rendered page shows the CP866 area in Cyrillic and the CP437 area's box drawing"
