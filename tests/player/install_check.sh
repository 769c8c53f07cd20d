#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks what a desktop needs from it: the
# program (and that it runs from there), the desktop entry, the icon at several sizes and the
# AppStream metadata, each passing its validator.
# Usage: install_check.sh <build dir> <app id>
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrivo-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/kestrivo" ] || fail "no bin/kestrivo"
version=$("$prefix/bin/kestrivo" --version) || fail "the installed program does not run"
[[ $version == "kestrivo "* ]] || fail "unexpected version text: $version"

desktop=$prefix/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Categories=AudioVideo;Video;Player;' "$desktop" || fail "categories"
grep -q '^Exec=kestrivo %f$' "$desktop" || fail "Exec line"
grep -q '^MimeType=.*video/mp4;.*video/x-matroska;' "$desktop" || fail "MimeType"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || fail "Icon=$icon"

count=0
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no $png"
  read -r w h < <(identify -format '%w %h\n' "$png")
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x$h"
  count=$((count + 1))
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no $metainfo"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
# The desktop entry, the icons and the metadata together, as a software centre reads them.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

echo "installed tree ok: program, desktop entry, $count icon sizes, metainfo"
