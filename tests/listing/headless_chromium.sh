# What the browser tests share, sourced by each after it has set `fail`
# and `scratch`: Chromium found on PATH (none is a skip, exit code 77,
# which ctest reads through SKIP_RETURN_CODE), python3 to read the DOM, and
# `render ARGS...`: a headless run with a fresh profile, nothing fetched
# from the network; the sandbox needs a user namespace that root does not
# get.
#   source headless_chromium.sh TEST_NAME
browser=""
for candidate in chromium chromium-headless-shell chrome-headless-shell; do
  if command -v "$candidate" >/dev/null 2>&1; then browser=$(command -v "$candidate"); break; fi
done
if [ -z "$browser" ]; then
  echo "$1: SKIPPED: no chromium found; scripts/install-deps installs Debian's chromium"
  exit 77
fi
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || fail "python3 is needed to read the rendered DOM"
# The checkers import page_parser.py from beside them: its compiled copy
# would be left in the source tree.
export PYTHONDONTWRITEBYTECODE=1

render() {
  local profile
  profile=$(mktemp -d "$scratch/profile.XXXXXX")
  local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --user-data-dir="$profile"
               --enable-logging=stderr --v=0)
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  "$browser" "${flags[@]}" "$@"
}
