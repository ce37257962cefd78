#!/usr/bin/env bash
# Takes a screenshot of Corvane's window under a virtual X server at 1140x740.
#   scripts/screenshot.sh OUT.png [duplicates|organizer|settings]
# Runs build/src/corvane in a temporary working folder (so no real .env is read) unless
# CORVANE_SHOT_CWD names another one. Needs xvfb-run, xdotool and ImageMagick's `import`
# (scripts/install-deps.sh --bench).
set -euo pipefail
out=$(realpath -m "$1")
view=${2:-duplicates}
root=$(cd "$(dirname "$0")/.." && pwd)
app="$root/build/src/corvane"
[[ -x "$app" ]] || { echo "build first: scripts/build.sh" >&2; exit 1; }
case "$view" in
  duplicates) click="" ;;
  organizer) click="60 176" ;;   # the sidebar's navigation buttons
  settings) click="50 216" ;;
  *) echo "unknown view: $view" >&2; exit 2 ;;
esac
cwd=${CORVANE_SHOT_CWD:-$(mktemp -d)}
export out click app cwd
xvfb-run -a -s "-screen 0 1140x740x24" bash -c '
  cd "$cwd"
  "$app" & pid=$!
  for _ in $(seq 50); do xdotool search --name "^Corvane$" >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 1
  if [[ -n "$click" ]]; then xdotool mousemove $click click 1; sleep 0.7; fi
  /usr/bin/import -window root "$out"
  kill $pid
'
echo "$out"
