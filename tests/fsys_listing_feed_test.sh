#!/usr/bin/env bash
# The Atom feeds of fsys listing's site as a feed reader reads them: the
# demo board, an area whose names and descriptions hold markup, "&",
# quotes, CP437 art and a colour code, and an area of more new files than a
# feed holds, imported by tarvick and written as a site with --site-url
# and without it. Debian's python3-feedparser must read every feed without
# complaint; the entries are the newest new files, link to their rows and
# keep their descriptions as text; the ids stay the same when the board is
# imported again from nothing and the site written anew.
#   fsys_listing_feed_test.sh TARVICK FSYS BOARD_DIR
set -euo pipefail
tarvick=$1
fsys=$2
board=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "listing_feed: $*" >&2; exit 1; }
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || fail "python3 is needed to read the feeds"
if ! "$python" -c 'import feedparser' 2>/dev/null; then
  echo "listing_feed: SKIPPED: no feedparser; scripts/install-deps installs python3-feedparser"
  exit 77
fi
export PYTHONDONTWRITEBYTECODE=1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$board/." "$scratch/board"
cd "$scratch/board"
mkdir -p FILES/ODD FILES/MANY
printf 'x' >"FILES/ODD/A&B'Q.ZIP"
printf 'x' >'FILES/ODD/<I>X.ZIP'
printf 'x' >'FILES/ODD/ART.ZIP'
{
  printf '%s\r\n' "A&B'Q.ZIP    [  1] <script>alert('x')</script> ]]> &amp;"
  printf '%s\r\n' '<I>X.ZIP     [  2] Tom & Jerry "double" and '"'single'"' quotes'
  printf 'ART.ZIP      [  3] \x1b[1;31m\xc9\xcd\xbb\x1b[0m box caf\x82 \x01\r\n'
} >FILES/ODD/FILES.BBS
for i in $(seq -w 1 130); do
  printf 'x' >"FILES/MANY/F$i.ZIP"
  touch -d "2 days ago + $i minutes" "FILES/MANY/F$i.ZIP"
  printf 'F%s.ZIP     [  0] file number %s\r\n' "$i" "$i" >>FILES/MANY/FILES.BBS
done
printf 'AREABEGIN\r\nNAME Odd&Ends\r\nDLPATH FILES\\ODD\r\nNUMBER 50\r\nAREAEND\r\n' >>File_Areas
printf 'AREABEGIN\r\nNAME Many\r\nDLPATH FILES\\MANY\r\nNUMBER 60\r\nAREAEND\r\n' >>File_Areas

site_url=https://bbs.example/site/
import() {
  "$tarvick" >"$scratch/import.log" 2>&1 || fail "tarvick failed: $(cat "$scratch/import.log")"
}
write_site() {  # DIR [OPTIONS...]
  local dir=$1
  shift
  "$fsys" listing --format html --out "$dir" --title "Demo <Board>" "$@" >/dev/null ||
    fail "fsys listing failed"
  "$fsys" export --format json >"$dir.json" || fail "fsys export failed"
}

import
write_site "$scratch/site"
"$python" "$here/listing/check_feed.py" "$scratch/site" "$scratch/site.json" \
  --expect-content "A&B'Q.ZIP=<script>alert('x')</script> ]]> &amp;" \
  --expect-content "ART.ZIP=╔═╗ box café ☺" || fail "the feeds are not what the filebase holds"
write_site "$scratch/absolute" --site-url "$site_url"
"$python" "$here/listing/check_feed.py" "$scratch/absolute" "$scratch/absolute.json" --site-url "$site_url" \
  --ids "$scratch/ids-1" || fail "the feeds with --site-url are not what the filebase holds"
grep -q '<link rel="self" href="https://bbs.example/site/new.xml"/>' "$scratch/absolute/new.xml" ||
  fail "new.xml does not name its own address"

# The same files imported again from nothing, after an area read first
# with a file of its own, get other record ids; their entries keep theirs.
mkdir FILES/FIRST
printf 'x' >FILES/FIRST/FIRST.ZIP
printf 'FIRST.ZIP    [  0] the first file of the board\r\n' >FILES/FIRST/FILES.BBS
{ printf 'AREABEGIN\r\nNAME First\r\nDLPATH FILES\\FIRST\r\nAREAEND\r\n'; cat File_Areas; } >File_Areas.new
mv File_Areas.new File_Areas
rm -f filebase.db filebase.db-imported
import
write_site "$scratch/again" --site-url "$site_url"
"$python" "$here/listing/check_feed.py" "$scratch/again" "$scratch/again.json" --site-url "$site_url" \
  --ids "$scratch/ids-2" || fail "the feeds of the second import are not what the filebase holds"
cut -d' ' -f2 "$scratch/ids-1" | sort >"$scratch/only-ids-1"
cut -d' ' -f2 "$scratch/ids-2" | sort >"$scratch/only-ids-2"
[ -s "$scratch/only-ids-1" ] || fail "no entry to compare"
grep -q 'area-1.html#f1 ' "$scratch/ids-1" && grep -q 'area-2.html#f2 ' "$scratch/ids-2" ||
  fail "the second import did not give the files other record ids: the test shows nothing"
changed=$(comm -23 "$scratch/only-ids-1" "$scratch/only-ids-2")
[ -z "$changed" ] || fail "entries' ids changed between two runs: $(echo "$changed" | head -3)"
[ "$(comm -13 "$scratch/only-ids-1" "$scratch/only-ids-2" | wc -l)" -eq 1 ] ||
  fail "the second run's feeds do not hold the old entries and the one new file"

# A second import of the same listings gives each file a second record:
# the two get two ids, and the feeds still read without complaint.
import
write_site "$scratch/twice" --site-url "$site_url"
"$python" "$here/listing/check_feed.py" "$scratch/twice" "$scratch/twice.json" --site-url "$site_url" ||
  fail "the feeds of a board with two records of each file are not what the filebase holds"
echo "listing_feed: every feed reads without complaint, $(wc -l <"$scratch/only-ids-1") ids the same on two runs"
