#!/usr/bin/env bash
# Kestrivo's one entry point: installs what is missing, builds, and then starts the player
# (./build.sh run [file]), runs every test (./build.sh test) or makes the Debian packages
# (./build.sh package).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-gl
  libxcb1-dev libxcb-shm0-dev libxcb-render0-dev libxcb-composite0-dev libx11-dev libx11-xcb-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins fonts-wine libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev libyuv-dev ffmpeg libavfilter-dev libswscale-dev
  xvfb xauth x11-utils imagemagick qemu-user
  dbus desktop-file-utils appstream
  fonts-urw-base35 fonts-dejavu-core
  libavformat-dev mkvtoolnix
)

# What making and checking the Debian packages needs besides: dpkg-shlibdeps reads binaries found
# with file(1); lintian judges the packages; man checks the manual page.
PACKAGING_PACKAGES=(file lintian man-db)

say() { printf '==> %s\n' "$*"; }

# install_packages [PACKAGE...]: those missing of the ones named (of PACKAGES without names).
install_packages() {
  local wanted=("$@") missing=()
  ((${#wanted[@]})) || wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    say "Installing ${#missing[@]} Debian packages with apt-get: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    say "The Debian packages it needs are installed"
  fi
}

# build DIR [CMAKE ARGS...]: configures DIR and builds everything in it.
build() {
  local dir=$1; shift
  say "Configuring $dir ($*)"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  say "Building everything in $dir"
  cmake --build "$dir" -j"$(nproc)"
}

# build_player DIR WHAT [CMAKE ARGS...]: Core and the program only, in DIR (the tests are left
# unbuilt); WHAT says how it is built.
build_player() {
  local dir=$1 what=$2; shift 2
  say "Configuring $dir ($what)"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  say "Building Core and the player only (./build.sh test builds the rest)"
  cmake --build "$dir" -j"$(nproc)" --target Kestrivo
}

cmd=${1:-run}
shift || true
if [[ $cmd == test || $cmd == package ]]; then
  install_packages "${PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"
else
  install_packages
fi
case "$cmd" in
  run)
    build_player build "Release" -DCMAKE_BUILD_TYPE=Release
    say "Starting build/player/kestrivo $*"
    exec ./build/player/kestrivo "$@"
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTREVO_BUILD_BENCH=ON
    # Every test that opens a window runs on a virtual X server of its own. -noreset: a server
    # that resets when its last client leaves refuses the connections made meanwhile.
    say "Running the tests"
    status=0
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      ctest --test-dir build --output-on-failure --timeout 600 -j2 "$@" || status=$?
    if (( status != 0 )); then
      # The whole log is long; repeat what failed, and where, at its end.
      say "What failed"
      grep -h -A6 -e ': Failure$' -e '^\[  FAILED  \]' -e 'Timeout$' \
        build/Testing/Temporary/LastTest.log | head -n 120 || true
      exit "$status"
    fi
    ;;
  package)
    # libstrevo1, libstrevo-dev and kestrivo .debs in this folder, checked by lintian. Built in a
    # tree of their own with Debian's compiler and linker flags (fortified, stack protector,
    # read-only relocations bound at start), without the tests.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    build_player build-deb "Release, Debian's hardening flags, no tests" \
      -DCMAKE_BUILD_TYPE=Release -DSTREVO_BUILD_TESTS=OFF \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    say "Making the Debian packages"
    rm -rf build-deb/packages
    cpack --config build-deb/CPackConfig.cmake -B build-deb/packages
    rm -f ./libstrevo1_*.deb ./libstrevo-dev_*.deb ./kestrivo_*.deb
    mv build-deb/packages/*.deb .
    debs=(./libstrevo1_*.deb ./libstrevo-dev_*.deb ./kestrivo_*.deb)
    say "Checking them with lintian"
    lintian --fail-on error "${debs[@]}"
    say "Made ${debs[*]}; install them with: sudo apt install ${debs[*]}"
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
    echo "usage: $0 run [file] | test [ctest args] | package | sanitize [address;undefined|thread]" >&2
    exit 2
    ;;
esac
