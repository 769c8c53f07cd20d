#!/usr/bin/env bash
# Installs Core's two components (library and development files) into a temporary prefix, moves
# the installed tree elsewhere, and builds and runs a small application against it as its users
# would: with pkg-config, or with CMake's find_package(Strevo).
# Usage: against_installed_core.sh <build dir> <source dir of the application> pkg-config|cmake
set -euo pipefail
build=$1
app=$2
how=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/strevo-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A prefix no search path knows, then moved: the installed files must describe the tree relative
# to where they lie, not where it was installed.
for component in core dev; do
  cmake --install "$build" --prefix "$root/installed/opt/strevo" --component "$component" >/dev/null
done
mv "$root/installed" "$root/moved"
prefix=$root/moved/opt/strevo

pcfile=$(find "$prefix" -name strevo.pc)
[ -n "$pcfile" ] || fail "no strevo.pc installed"
[ -f "$prefix/include/strevo.h" ] || fail "no include/strevo.h"
libdir=$(dirname "$(dirname "$pcfile")")
[ -L "$libdir/libstrevo.so" ] && [ -L "$libdir/libstrevo.so.1" ] || fail "no .so links in $libdir"
if [ -f /etc/debian_version ]; then
  arch=$(gcc -print-multiarch)
  [ "$libdir" = "$prefix/lib/$arch" ] || fail "library in $libdir, not in Debian's lib/$arch"
fi

clip=$root/clip.mkv
gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=25/1 ! \
  x264enc speed-preset=ultrafast ! h264parse ! matroskamux ! filesink location="$clip" >/dev/null \
  || fail "could not make the clip"

case $how in
  pkg-config)
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    version=$(pkg-config --modversion strevo) || fail "pkg-config does not find strevo"
    echo "strevo $version: $(pkg-config --cflags --libs strevo)"
    # Every path it names lies in the moved tree.
    [ "$(realpath "$(pkg-config --variable=libdir strevo)")" = "$(realpath "$libdir")" ] || fail "libdir"
    [ "$(realpath "$(pkg-config --variable=includedir strevo)")" = "$(realpath "$prefix/include")" ] \
      || fail "includedir"
    # shellcheck disable=SC2046
    cc -std=c11 -Wall -Wextra -Werror -o "$root/strevo_app" "$app/strevo_app.c" \
      $(pkg-config --cflags --libs strevo) -Wl,-rpath,"$(pkg-config --variable=libdir strevo)" \
      || fail "the application does not build with pkg-config"
    ;;
  cmake)
    cmake -S "$app" -B "$root/app-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$root/configure.log" 2>&1 \
      || { cat "$root/configure.log"; fail "find_package(Strevo) failed"; }
    cmake --build "$root/app-build" >/dev/null || fail "the application does not build with CMake"
    cp "$root/app-build/strevo_app" "$root/strevo_app"
    # A version the installed Core cannot satisfy is refused.
    cat >"$root/too-new.cmake" <<'CMAKE'
find_package(Strevo 2 QUIET)
if(Strevo_FOUND)
  message(FATAL_ERROR "Strevo 2 found")
endif()
CMAKE
    cmake -DCMAKE_PREFIX_PATH="$prefix" -P "$root/too-new.cmake" || fail "major version 2 accepted"
    ;;
  *) fail "unknown way to build: $how" ;;
esac

# The application runs against the moved tree's Core, not one installed elsewhere on the machine.
loaded=$(ldd "$root/strevo_app" | awk '$1 == "libstrevo.so.1" { print $3 }')
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$libdir/libstrevo.so.1")" ] \
  || { ldd "$root/strevo_app"; fail "the application does not load the installed Core"; }
"$root/strevo_app" "$clip" 64 48 || fail "the application did not play the clip"
echo "built with $how against $prefix and played the clip"
