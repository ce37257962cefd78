#!/usr/bin/env bash
# Duplicate-finder benchmark against the peers users compare us with.
#
#   bench/duplicates/run.sh exact  [--scale S] [--runs N]   exact copies: corvane-cli vs rmlint, jdupes, fdupes
#   bench/duplicates/run.sh images [--runs N]               image hashing and grouping on real photos vs findimagedupes
#   bench/duplicates/run.sh all    ...                      both
#
# Needs the peer tools (scripts/install-deps.sh --bench) and a build (scripts/build.sh or
# cmake --build build). SCALE 1 builds about 20,000 files / 4 GiB under $BENCH_DIR
# (default /tmp/corvane-bench); the tree is kept between runs and rebuilt when SCALE changes.
# Timings are medians of warm-cache runs; memory is the peak resident set (GNU time).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cli="${CORVANE_CLI:-$build/tools/corvane-cli}"
hasher="$build/bench/duplicates/bench_image_hash"
work="${BENCH_DIR:-/tmp/corvane-bench}"
mode="${1:-exact}"; shift || true
scale=1
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --scale) scale="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in /usr/bin/time rmlint jdupes fdupes python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done
[[ -x "$cli" ]] || { echo "missing $cli: build first" >&2; exit 2; }
mkdir -p "$work"

# measure NAME OUTFILE CMD...: runs CMD $runs times (after one warm-up run), keeps its stdout of
# the last run in OUTFILE, prints "NAME median_seconds median_peak_kib".
measure() {
  local name="$1" out="$2"; shift 2
  "$@" >"$out" 2>/dev/null || true
  local times=() mems=()
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$out" 2>/dev/null || true
    read -r t m <"$work/time.txt"
    times+=("$t"); mems+=("$m")
  done
  local mt mm
  mt=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  mm=$(printf '%s\n' "${mems[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$name $mt $mm"
}

# Paths that a tool placed in some group, one a line, sorted.
paths_json()   { python3 -c 'import json,sys; print("\n".join(sorted(m["path"] for g in json.load(open(sys.argv[1])) for m in g)))' "$1"; }
paths_blocks() { grep -v '^$' "$1" | sort; }

exact_bench() {
  local tree="$work/tree-$scale"
  if [[ ! -f "$tree/.complete" ]]; then
    rm -rf "$work"/tree-*
    echo "building the synthetic tree (scale $scale)..."
    /usr/bin/python3 "$here/make_tree.py" "$tree" "$scale"
    touch "$tree/.complete"
  fi
  local files bytes
  files=$(find "$tree" -type f -name '*.bin' | wc -l)
  bytes=$(du -sb "$tree" | cut -f1)
  echo "tree: $files files, $(awk -v b="$bytes" 'BEGIN {printf "%.2f GiB", b / 1073741824}'), $runs warm-cache runs each"
  find "$tree" -type f -exec cat {} + >/dev/null  # warm the page cache

  local results=()
  results+=("$(measure corvane "$work/corvane.json" "$cli" duplicates "$tree" --no-images --no-videos --exclude .complete)")
  results+=("$(measure rmlint "$work/rmlint.txt" rmlint -T df -o "fdupes:$work/rmlint.txt" "$tree")")
  # rmlint writes its report into the file named by -o; the command's stdout is empty.
  rmlint -T df -o "fdupes:$work/rmlint.txt" "$tree" >/dev/null 2>&1 || true
  results+=("$(measure jdupes "$work/jdupes.txt" jdupes -r "$tree")")
  results+=("$(measure fdupes "$work/fdupes.txt" fdupes -r "$tree")")

  paths_json "$work/corvane.json" >"$work/corvane.paths"
  paths_blocks "$work/rmlint.txt" >"$work/rmlint.paths"
  paths_blocks "$work/jdupes.txt" >"$work/jdupes.paths"
  paths_blocks "$work/fdupes.txt" >"$work/fdupes.paths"

  local ours_t ours_m
  read -r _ ours_t ours_m <<<"${results[0]}"
  printf '%-8s %10s %12s %14s %14s %s\n' tool "median s" "peak MiB" "ours/tool t" "ours/tool mem" "same files"
  for r in "${results[@]}"; do
    read -r name t m <<<"$r"
    local same="yes"
    cmp -s "$work/corvane.paths" "$work/$name.paths" || same="NO ($(wc -l <"$work/$name.paths") vs $(wc -l <"$work/corvane.paths") files)"
    printf '%-8s %10.2f %12.1f %14.2f %14.2f %s\n' "$name" "$t" "$(awk -v m="$m" 'BEGIN {print m / 1024}')" \
      "$(awk -v a="$ours_t" -v b="$t" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
      "$(awk -v a="$ours_m" -v b="$m" 'BEGIN {print (b > 0 ? a / b : 0)}')" "$same"
  done
  echo "duplicate files found: $(wc -l <"$work/corvane.paths")"
}

images_bench() {
  local photos="$work/photos"
  local sources=(/usr/share/backgrounds/mate/*/*.jpg /usr/share/desktop-base/*/login/*.jpg
                 /usr/share/matplotlib/mpl-data/sample_data/*.jpg)
  if [[ ! -f "$photos/.complete" ]]; then
    command -v convert >/dev/null || { echo "missing ImageMagick convert" >&2; exit 2; }
    rm -rf "$photos"; mkdir -p "$photos/originals" "$photos/copies" "$photos/resized" "$photos/reencoded"
    local i=0
    for f in "${sources[@]}"; do
      [[ -f "$f" ]] || continue
      [[ "$(readlink -f "$f")" == "$f" ]] || continue
      i=$((i + 1))
      local name="p$(printf %03d $i).jpg"
      cp "$f" "$photos/originals/$name"
      case $((i % 3)) in
        0) cp "$f" "$photos/copies/$name" ;;
        1) /usr/bin/convert "$f" -resize 50% "$photos/resized/$name" ;;
        2) /usr/bin/convert "$f" -quality 80 "$photos/reencoded/$name" ;;
      esac
    done
    touch "$photos/.complete"
  fi
  mapfile -t images < <(find "$photos" -type f -name '*.jpg' | sort)
  echo "photos: ${#images[@]} JPEG files under $photos"
  if [[ -x "$hasher" ]]; then
    "$hasher" "${images[@]}"
  else
    echo "(bench_image_hash not built: cmake --build build --target bench_image_hash)"
  fi
  local ours theirs
  ours="$(measure corvane "$work/photos.json" "$cli" duplicates "$photos" --exclude .complete)"
  echo "grouping the photo folder, $runs warm runs:"
  read -r _ ot om <<<"$ours"
  printf '  corvane-cli duplicates:  %.2f s, %.1f MiB, %d groups\n' "$ot" "$(awk -v m="$om" 'BEGIN {print m / 1024}')" \
    "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/photos.json")"
  if command -v findimagedupes >/dev/null; then
    theirs="$(measure findimagedupes "$work/fid.txt" findimagedupes -R "$photos")"
    read -r _ tt tm <<<"$theirs"
    printf '  findimagedupes -R:       %.2f s, %.1f MiB, %d groups\n' "$tt" "$(awk -v m="$tm" 'BEGIN {print m / 1024}')" \
      "$(grep -c . "$work/fid.txt" || true)"
    printf '  ratio ours/findimagedupes: %.2f (speed-up %.1fx)\n' "$(awk -v a="$ot" -v b="$tt" 'BEGIN {print a / b}')" \
      "$(awk -v a="$ot" -v b="$tt" 'BEGIN {print b / a}')"
  fi
}

case "$mode" in
  exact) exact_bench ;;
  images) images_bench ;;
  all) exact_bench; images_bench ;;
  *) echo "usage: $0 exact|images|all [--scale S] [--runs N]" >&2; exit 2 ;;
esac
