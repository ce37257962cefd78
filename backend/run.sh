#!/usr/bin/env bash
# Builds (when needed) and starts the Corvane planning service.
#   backend/run.sh                     serve on 127.0.0.1:8000
#   backend/run.sh --port 9000         any option of `corvane-planning-service --help`
#   backend/run.sh --new-token         make a new access token and print it once
#   backend/run.sh token new --keep    a further token; the earlier ones stay valid
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="$root/build/backend/corvane-planning-service"

"$root/scripts/install-deps.sh"
if [[ ! -f "$root/build/build.ninja" ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$root/build" --target corvane-planning-service >&2

case "${1:-}" in
  --new-token) shift; exec "$exe" token new "$@" ;;
  token|serve|--help|-h) exec "$exe" "$@" ;;
  *) exec "$exe" serve "$@" ;;
esac
