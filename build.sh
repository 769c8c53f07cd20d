#!/usr/bin/env bash
# Kestrivo's one entry point: installs what is missing, builds, and then starts the player
# (./build.sh run [file]) or runs every test (./build.sh test).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-gl
  libxcb1-dev libxcb-shm0-dev libxcb-render0-dev libxcb-composite0-dev libx11-dev libx11-xcb-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins fonts-wine libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev libyuv-dev ffmpeg libavfilter-dev
  xvfb xauth x11-utils imagemagick qemu-user
  dbus desktop-file-utils appstream
  fonts-urw-base35 fonts-dejavu-core
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

cmd=${1:-run}
shift || true
install_packages
case "$cmd" in
  run)
    build build -DCMAKE_BUILD_TYPE=Release
    exec ./build/player/kestrivo "$@"
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTREVO_BUILD_BENCH=ON
    # Every test that opens a window runs on a virtual X server of its own. -noreset: a server
    # that resets when its last client leaves refuses the connections made meanwhile.
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      ctest --test-dir build --output-on-failure --timeout 600 -j2 "$@"
    ;;
  sanitize)
    # ./build.sh sanitize [address;undefined|thread]
    san=${1:-address;undefined}; shift || true
    dir=build-$(echo "$san" | tr ';' '-')
    build "$dir" -DCMAKE_BUILD_TYPE=Debug -DSTREVO_SANITIZE="$san" -DSTREVO_BUILD_PLAYER=OFF
    # Mesa's llvmpipe registers the frames of the code it compiles; AddressSanitizer's full-stack
    # unwinding then deadlocks inside libgcc's unwinder. softpipe compiles nothing.
    [[ $san == *address* ]] && export GALLIUM_DRIVER=softpipe
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      ctest --test-dir "$dir" --output-on-failure --timeout 900 "$@"
    ;;
  *)
    echo "usage: $0 run [file] | test [ctest args] | sanitize [address;undefined|thread]" >&2
    exit 2
    ;;
esac
