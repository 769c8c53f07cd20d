#!/usr/bin/env bash
# Makes the Debian packages from the built tree (CPack, as ./build.sh package does), unpacks them
# and checks what apt would install: each file in the package and folder Debian puts it in, the
# dependencies, the library's shlibs and ldconfig trigger, no run path and no debug symbols left,
# a manual page man reads without a warning, a program that runs, and no lintian error.
# Usage: debian_packages.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/kestrivo-debs-XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cpack --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log"; fail "cpack"; }

declare -A deb
for package in libstrevo1 libstrevo-dev kestrivo; do
  deb[$package]=$out/cpack/${package}_${version}_${arch}.deb
  [ -f "${deb[$package]}" ] || { ls "$out/cpack"; fail "no ${package}_${version}_${arch}.deb"; }
  [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] || fail "$package: version"
  dpkg-deb -x "${deb[$package]}" "$out/root"
  dpkg-deb -c "${deb[$package]}" | awk '{ sub(/^\./, "", $6); print $6 }' >"$out/$package.files"
  dpkg-deb -e "${deb[$package]}" "$out/$package.control"
done

# holds PACKAGE PATH...: each path is a file or link of that package.
holds() {
  local package=$1; shift
  for path in "$@"; do
    grep -qx "$path" "$out/$package.files" || fail "$package does not hold $path"
  done
}
lib=/usr/lib/$multiarch
holds libstrevo1 "$lib/libstrevo.so.$version" "$lib/libstrevo.so.1" \
  /usr/share/doc/libstrevo1/copyright /usr/share/doc/libstrevo1/changelog.gz
holds libstrevo-dev /usr/include/strevo.h "$lib/libstrevo.so" "$lib/pkgconfig/strevo.pc" \
  "$lib/cmake/Strevo/StrevoConfig.cmake" "$lib/cmake/Strevo/StrevoConfigVersion.cmake" \
  "$lib/cmake/Strevo/StrevoTargets.cmake" \
  /usr/share/doc/libstrevo-dev/copyright /usr/share/doc/libstrevo-dev/changelog.gz
holds kestrivo /usr/bin/kestrivo /usr/share/man/man1/kestrivo.1.gz \
  /usr/share/applications/org.kestrivo.Kestrivo.desktop \
  /usr/share/metainfo/org.kestrivo.Kestrivo.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/org.kestrivo.Kestrivo.png \
  /usr/share/icons/hicolor/256x256/apps/org.kestrivo.Kestrivo.png \
  /usr/share/doc/kestrivo/copyright /usr/share/doc/kestrivo/changelog.gz
# The link applications build with belongs to the development package alone.
! grep -qx "$lib/libstrevo.so" "$out/libstrevo1.files" || fail "libstrevo1 holds the .so link"
[ "$(readlink "$out/root$lib/libstrevo.so")" = libstrevo.so.1 ] || fail "libstrevo.so link"
[ -x "$out/root/usr/bin/kestrivo" ] || fail "kestrivo is not executable"

# Dependencies: the libraries the binaries link (dpkg-shlibdeps), the exact library version, and
# the plug-ins the player loads at run time.
depends() { dpkg-deb -f "${deb[$1]}" Depends | tr -d ' ' | tr ',' '\n'; }
for need in "libstrevo1(=$version)" gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl gstreamer1.0-x qt6-qpa-plugins; do
  depends kestrivo | grep -qx "$need" || fail "kestrivo does not depend on $need"
done
depends kestrivo | grep -q '^libqt6widgets6' || fail "kestrivo: no Qt dependency from its binary"
depends libstrevo1 | grep -q '^libgstreamer1.0-0' || fail "libstrevo1: no GStreamer dependency"
depends libstrevo-dev | grep -qx "libstrevo1(=$version)" || fail "libstrevo-dev: libstrevo1"
grep -q "^libstrevo 1 libstrevo1" "$out/libstrevo1.control/shlibs" || fail "libstrevo1: shlibs"
grep -qx "activate-noawait ldconfig" "$out/libstrevo1.control/triggers" || fail "libstrevo1: no ldconfig trigger"
# The trigger runs ldconfig: no maintainer script of any package calls it again.
for package in libstrevo1 libstrevo-dev kestrivo; do
  for script in preinst postinst prerm postrm; do
    [ ! -e "$out/$package.control/$script" ] || fail "$package has a $script script"
  done
done
[ "$(dpkg-deb -f "${deb[kestrivo]}" Section)" = video ] || fail "kestrivo: section"

# Binaries: stripped, and no run path (the library lies in the linker's own folder).
for binary in /usr/bin/kestrivo "$lib/libstrevo.so.$version"; do
  ! readelf -d "$out/root$binary" | grep -Eq 'RPATH|RUNPATH' || fail "$binary has a run path"
  ! readelf -S "$out/root$binary" | grep -q '\.debug_info' || fail "$binary is not stripped"
done

# The manual page: compressed, and man reads it without a warning.
warnings=$(man --warnings -E UTF-8 -l "$out/root/usr/share/man/man1/kestrivo.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
# The changelog is the package's own: its latest entry is this version.
[ "$(zcat "$out/root/usr/share/doc/kestrivo/changelog.gz" | head -1 | grep -o '([^)]*)')" = "($version)" ] \
  || fail "changelog version"

# The packaged program runs with the packaged library, says its version and names itself.
export LD_LIBRARY_PATH=$out/root$lib
said=$(env -u DISPLAY "$out/root/usr/bin/kestrivo" --version) || fail "the packaged program does not run"
[[ "$version" == "${said#kestrivo }" || "$version" == "${said#kestrivo }".* ]] \
  || fail "program says '$said', package is $version"
usage=$(env -u DISPLAY "$out/root/usr/bin/kestrivo" --help | head -1)
[ "$usage" = "Usage: kestrivo [options] [FILE|FOLDER...]" ] || fail "--help says: $usage"
unset LD_LIBRARY_PATH

# lintian: no errors on any of the three.
lintian --fail-on error --tag-display-limit 0 "${deb[@]}" | tee "$out/lintian.log" \
  || fail "lintian reports errors"
echo "packages ok: ${deb[*]##*/}; lintian: $(grep -c '^W:' "$out/lintian.log" || true) warnings, no errors"
