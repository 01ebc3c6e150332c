#!/usr/bin/env bash
# The bash completions, called as bash calls them: COMP_WORDS and
# COMP_CWORD set from a command line, the completion function run, and
# COMPREPLY compared with what must be offered. fsys completes against a
# filebase that the built tarvick imports from the demo board.
#   completion_test.sh COMPLETION_DIR TARVICK FSYS BOARD_DIR
set -euo pipefail
completion_dir=$1
tarvick=$2
fsys=$3
board=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp -R "$board/." "$scratch/board"
(cd "$scratch/board" && "$tarvick" >/dev/null) || { echo "tarvick could not import the demo board" >&2; exit 1; }
mkdir "$scratch/board/subdir" "$scratch/cwd" "$scratch/cwd/sub"

set +eu  # completion functions run in the user's shell, without these
source "$completion_dir/fsys"
source "$completion_dir/tarvick"
complete -p fsys | grep -q -- '-F _fsys fsys$' || { echo "fsys has no completion" >&2; exit 1; }
complete -p tarvick | grep -q -- '-F _tarvick tarvick$' || { echo "tarvick has no completion" >&2; exit 1; }

# Completes a command line (words separated by blanks, "|" standing for
# the cursor at the end of the last word, a trailing blank for a new
# word) and prints the offers, sorted, on one line.
offers() {
  local line=$1 function
  local -a words
  read -r -a words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  case ${words[0]} in
    fsys) words[0]=$fsys; function=_fsys ;;
    tarvick) words[0]=$tarvick; function=_tarvick ;;
  esac
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" fsys "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}" 2>"$scratch/stderr"
  [ -s "$scratch/stderr" ] && { echo "stderr: $(cat "$scratch/stderr")"; }
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd' '
}

failures=0
# expect MODE LINE WANT: MODE "is" compares the whole offer, "has" wants
# every word of WANT among the offers.
expect() {
  local mode=$1 line=$2 want=$3 got word
  got=$(offers "$line")
  case $mode in
    is) [[ $got == "$want" ]] && return ;;
    has)
      for word in $want; do
        [[ " $got " == *" $word "* ]] || { echo "FAIL: '$line' offers '$got', lacks '$word'"; failures=$((failures + 1)); }
      done
      return ;;
  esac
  echo "FAIL: '$line' offers '$got', wanted '$want'"
  failures=$((failures + 1))
}

b=$scratch/board
cd "$scratch/cwd"
while IFS='|' read -r mode line want; do
  [[ -z $mode || $mode == "#"* ]] && continue
  expect "$mode" "${line//@B/$b}" "${want//@B/$b}"
done <<'CASES'
# Subcommands and options come from the help of the fsys being completed.
has|fsys |add areas dupes export list show sum toss
is|fsys dupes --by |content name
is|fsys dupes --format |json table tsv
is|fsys sum --format |json table tsv
has|fsys sum --|--format --jobs --verify
is|fsys sum --v|--verify
is|fsys add --descriptions |descript-ion diz none
is|fsys add --descriptions diz,|diz,descript-ion diz,none
is|fsys add --descriptions diz,d|diz,descript-ion
is|fsys toss --descriptions |diz tic
is|fsys toss --descriptions tic,|tic,diz
is|fsys toss --format |json table tsv
has|fsys toss --|--bad --hold --inbound --insecure --no-replace --passwords
is|fsys toss --inbound @B/FIL|@B/FILES
is|fsys toss --passwords @B/tarv|@B/tarvick.prm
is|fsys ar|areas
is|fsys ex|export
has|fsys -|--directory --help --version -d -h
has|fsys --|--directory --help --version
is|fsys --v|--version
has|fsys show -|--help --ignore-case -h -i
is|fsys list --f|--format
is|fsys list --format |table tsv
is|fsys list --format ts|tsv
is|fsys areas --format t|table tsv
is|fsys export --format |csv json
is|fsys export --format = |csv json
is|fsys export --table |files index paths
is|fsys export --format csv --table p|paths
is|fsys -d @B export --format |csv json
is|fsys listing --encoding |cp1250 cp1251 cp1252 cp437 cp850 cp852 cp866 iso-8859-1 iso-8859-15 iso-8859-2 iso-8859-5 koi8-r koi8-u utf8
is|fsys listing --encoding cp8|cp850 cp852 cp866
is|fsys listing --pa|--page-size
has|fsys listing --|--link-base --page-size --title
is|fsys listing --in-place --desp|--despite-changes --despite-layout
is|fsys check --exp|--expect-reimport
# A value of one's own: nothing to offer after --title, --page-size or --link-base.
is|fsys listing --title |
is|fsys listing --link-base |
# Only the options a subcommand takes: list takes no --area, so nothing
# after it is offered.
is|fsys list --a|
is|fsys -d @B list --area |
has|fsys -d @B find --area |1 2 3 4
# Paths on disk after the options that name files.
is|fsys --areas @B/File|@B/File_Areas
is|fsys -d @B --params @B/tarv|@B/tarvick.prm
is|fsys listing --out @B/tarv|@B/tarvick.prm
is|fsys listing --format html --out @B/FIL|@B/FILES
# Area numbers and file names from the filebase of -d, or of the current directory.
is|fsys -d @B list |1 2 3 4
is|fsys --directory @B list |1 2 3 4
is|fsys --directory = @B list |1 2 3 4
is|fsys -d@B list |1 2 3 4
is|fsys list -d @B |1 2 3 4
is|fsys -d @B list --format tsv |1 2 3 4
is|fsys -d @B list 3|3
is|fsys -d @B show PKZ|PKZ204G.EXE
is|fsys -d @B show -i PKZ|PKZ204G.EXE
has|fsys -d @B show |FAQ.TXT PKZ204G.EXE chess.zip
is|fsys -d @B show PKZ204G.EXE |1 2 3 4
is|fsys -d @B show PKZ204G.EXE 1 |
# move and remove take any number of names; describe one, then its words.
is|fsys -d @B move --to |1 2 3 4
is|fsys -d @B count DIS|DISKED.ZIP
has|fsys count --|--add --area --dry-run --set
is|fsys -d @B move --to 2 PKZ|PKZ204G.EXE
is|fsys -d @B remove PKZ|PKZ204G.EXE
is|fsys -d @B remove PKZ204G.EXE DIS|DISKED.ZIP
is|fsys -d @B remove --area |1 2 3 4
has|fsys remove --|--all --area --dry-run --keep-file
is|fsys -d @B describe DIS|DISKED.ZIP
is|fsys -d @B describe DISKED.ZIP |
is|fsys describe --from-file @B/tarv|@B/tarvick.prm
has|fsys describe --|--area --dry-run --edit --from-file
is|fsys -d @B areas |
is|fsys list |
is|fsys -d @B/nothing list |
is|fsys -d @B/subd|@B/subdir
# tarvick: options, and a path glued to -f or -c.
is|tarvick |-? -c -f
is|tarvick -|-? -c -f
is|tarvick -c|-csub/
is|tarvick /c@B/tarv|/c@B/tarvick.prm
is|tarvick -f@B/File|-f@B/File_Areas
is|tarvick -F@B/FIL|-F@B/FILES/
is|tarvick -f@B/FILES/G|-f@B/FILES/GAMES/ -f@B/FILES/GFX/
CASES

# Completion in the board itself, without -d; files named like letters
# of a usage line ("[OPTIONS]" as a pattern) must not change it.
cd "$b"
touch N O
expect is "fsys list " "1 2 3 4"
expect is "fsys show PKZ" "PKZ204G.EXE"
expect is "tarvick -ct" "-ctarvick.prm"

if [ "$failures" -ne 0 ]; then
  echo "bash completion: $failures failures"
  exit 1
fi
echo "bash completion: ok"
