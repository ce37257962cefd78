#!/usr/bin/env bash
# Installs the dependencies, builds Corvane and starts it in the current folder
# (its .env is read from the working directory).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
app="$(pwd)/build/src/corvane"
cd "$here"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found. Start Corvane inside a virtual X server instead:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' $app" >&2
  exit 1
fi
exec "$app"
