#!/usr/bin/env bash
# Installs the build into an empty folder, runs the installed game from another folder (it must
# find its shipped files from its own location, not from the build or source tree), and checks
# the desktop files: the entry and the metainfo validate, and the icons are there in every size.
#   install_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
app=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$prefix" "$work/elsewhere"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
[ -x "$prefix/bin/nitro-lanes" ] || fail "no bin/nitro-lanes"
[ -f "$prefix/share/nitro-lanes/StreamingAssets/appconfig.json" ] || fail "no shipped ad configuration"
[ -f "$prefix/share/nitro-lanes/ads/test-creative.png" ] || fail "no ad creative"
desktop=$prefix/share/applications/$app.desktop
metainfo=$prefix/share/metainfo/$app.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
for size in 16 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # PNG signature, then the IHDR width and height.
  head -c 8 "$icon" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "${size}x${size} icon is not a PNG"
  dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
  want="0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))"
  [ "$dims" = "$want" ] || fail "${size}x${size} icon is $dims"
done
grep -q "^Icon=$app$" "$desktop" || fail "the desktop entry names another icon"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

# Run from another folder, with nothing pointing at the source tree: the game reads the installed
# ad configuration (the ad plugin starts with its ids) and the run ends normally.
cd "$work/elsewhere"
out=$(env -u NITRO_ASSETS SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null HOME="$work/home" XDG_DATA_HOME="$work/data" \
      "$prefix/bin/nitro-lanes" --headless --frames 60 --summary 2>"$work/log") || { cat "$work/log" >&2; fail "the installed game failed"; }
echo "$out" | grep -q '"frames":60' || fail "no summary: $out"
grep -q "simulated ad plugin initialised" "$work/log" || { cat "$work/log" >&2; fail "the installed game did not find its ad configuration"; }
grep -q "shipped files: $prefix/share/nitro-lanes$" "$work/log" || { grep 'shipped files' "$work/log" >&2; fail "the installed game did not read its installed files"; }
echo "install test: ok ($prefix)"
