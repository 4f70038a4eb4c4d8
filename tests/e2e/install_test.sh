#!/usr/bin/env bash
# `cmake --install` and `cpack` of a built tree: every file a desktop needs is there, the desktop
# entry and the AppStream metadata validate where their checkers are installed, and the installed
# program, run from elsewhere, plays from its own resources only.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
p=$work/prefix
for f in bin/tilvane share/applications/org.tilvane.Tilvane.desktop share/metainfo/org.tilvane.Tilvane.metainfo.xml \
         share/man/man6/tilvane.6 share/icons/hicolor/scalable/apps/tilvane.svg \
         share/tilvane/data/map_5.dat share/tilvane/fonts/lohit.ttf share/tilvane/Image/nemo_sheet2.plist \
         share/tilvane/Image/icon.png share/tilvane/sound/touch.ogg share/tilvane/map/5/letters.png; do
  [ -e "$p/$f" ] || fail "not installed: $f"
done
for side in 16 24 32 48 64 128 256; do
  [ -s "$p/share/icons/hicolor/${side}x${side}/apps/tilvane.png" ] || fail "no ${side}x${side} icon"
done
# The sources the build draws from are not part of an installation.
[ ! -e "$p/share/tilvane/art" ] && [ ! -e "$p/share/tilvane/CMakeLists.txt" ] || fail "sources installed"
if ls "$p/share/tilvane/map/5" | grep '\.txt$'; then fail "sheet sources installed"; fi

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$p/share/applications/org.tilvane.Tilvane.desktop" || fail "desktop entry"
else
  echo "install_test: desktop-file-validate not installed, desktop entry not validated"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$p/share/metainfo/org.tilvane.Tilvane.metainfo.xml" > "$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "AppStream metadata"; }
else
  echo "install_test: appstreamcli not installed, metadata not validated"
fi
grep -q "^\.TH TILVANE 6" "$p/share/man/man6/tilvane.6" || fail "man page"
"$p/bin/tilvane" --version | grep -qx "tilvane [0-9][0-9.]*" || fail "--version"

# Run from another folder: the title and the stage list come up from share/tilvane alone.
mkdir "$work/elsewhere"
printf 'wait 0.2\ntap 360 426.7\nwait 1\ndump list.json\nquit\n' > "$work/elsewhere/s.txt"
(cd "$work/elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$p/bin/tilvane" --headless \
  --data-dir "$work/data" --ranking-url http://127.0.0.1:1/ --script s.txt > run.log 2>&1) || { cat "$work/elsewhere/run.log"; fail "the installed program failed"; }
roots=$(grep "desktop: resources " "$work/elsewhere/run.log")
[ "$roots" = "desktop: resources $(cd "$p/share/tilvane" && pwd -P)" ] || fail "resource roots: $roots"
if grep -Ei "not found|cannot open|cannot load|not loaded" "$work/elsewhere/run.log"; then fail "missing resources"; fi
grep -q '"MapScene"' "$work/elsewhere/list.json" || fail "no stage list after the play button"

# Packages: a .deb with its dependencies worked out, and a .tar.gz that unpacks to the same tree.
cpack --config "$build/CPackConfig.cmake" -B "$work/pack" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pack/*.deb) || fail "no .deb"
tgz=$(ls "$work"/pack/*.tar.gz) || fail "no .tar.gz"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the .deb does not depend on SDL2"
# Opened when first needed, not linked: the package must still bring them.
for lib in libcurl4 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || fail "the .deb does not depend on $lib"
done
# Listed to files first: grep -q ending a pipe early is a failure under pipefail.
dpkg-deb -c "$deb" > "$work/deb.txt"
tar -tzf "$tgz" > "$work/tgz.txt"
grep -q "\./usr/bin/tilvane$" "$work/deb.txt" || fail "the .deb has no program"
grep -q "\./usr/share/tilvane/data/map_5.dat$" "$work/deb.txt" || fail "the .deb has no stages"
grep -q "/bin/tilvane$" "$work/tgz.txt" || fail "the .tar.gz has no program"
grep -q "/share/applications/org.tilvane.Tilvane.desktop$" "$work/tgz.txt" || fail "the .tar.gz has no desktop entry"
echo "install_test: ok"
