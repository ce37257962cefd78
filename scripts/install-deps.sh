#!/usr/bin/env bash
# Installs every Debian package Corvane needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
#   scripts/install-deps.sh          build + run + test dependencies
#   scripts/install-deps.sh --bench  also the peer tools the benchmarks compare against
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev libgl-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-videoio-dev
  libexiv2-dev libheif-dev libssl-dev nlohmann-json3-dev libxxhash-dev libcpp-httplib-dev
  xvfb xauth
  fonts-inter fonts-noto-color-emoji fonts-dejavu-core
  qt6-image-formats-plugins
  desktop-base python-matplotlib-data
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(rmlint jdupes fdupes findimagedupes hyperfine time imagemagick xdotool
             python3-pil python3-numpy python3-pywt
             mate-backgrounds gnome-backgrounds sway-backgrounds)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
