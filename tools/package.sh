#!/usr/bin/env bash
# Builds the Debian package dist/zentra_<version>_amd64.deb:
#   1. builds only the installed targets and the package's data in the normal tree build/
#      (RelWithDebInfo, stripped on install): a second tree would compile everything again, as
#      ccache keys objects with debug information by their build folder,
#   2. installs them stripped into a staging root (prefix /usr),
#   3. writes DEBIAN/control with Depends from dpkg-shlibdeps plus what is loaded at run time
#      (the Firebird engine, Qt's platform plugins, fonts), and builds the .deb,
#   4. runs lintian: an error fails the script, warnings are listed.
# The version is the project version of the root CMakeLists.txt.
# Usage: tools/package.sh [--no-lintian]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lintian=1
[ "${1:-}" = "--no-lintian" ] && lintian=0
bash tools/setup.sh >/dev/null

dir=build
version=$(sed -n 's/^project(Zentra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no project version in CMakeLists.txt" >&2; exit 1; }
deb=$root/dist/zentra_${version}_amd64.deb
# The tree learns where its package is, which registers the package tests (label "package").
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S . -B "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DZENTRA_PACKAGE_DEB="$deb" >/dev/null
bash tools/build.sh normal Zentra kelvo-report kelvo-sf kelvo-view kvauto_tool zentra-update \
  zentra-order kvauto kelvo_report_ocx kelvo_report_qt kelvo_runtime kelvo_runtime_ui \
  kelvo_morvane kelvo_reports zentra_package_data

stage=$dir/stage
rm -rf "$stage"
DESTDIR=$PWD/$stage cmake --install "$dir" --strip >/dev/null
# Libraries that are loaded, not executed, carry no execute bit (lintian).
find "$stage/usr/lib/zentra" -type f -exec chmod 0644 {} +
find "$stage" -type d -exec chmod 0755 {} +

# Depends: every shared library the programs and libraries link, found by dpkg-shlibdeps (run
# in a scratch folder that holds the debian/control it insists on).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: zentra\n\nPackage: zentra\nArchitecture: amd64\n' > "$scratch/debian/control"
elves=()
while IFS= read -r f; do
  if file -b "$f" | grep -q '^ELF'; then elves+=("$PWD/$f"); fi
done < <(find "$stage/usr/bin" "$stage/usr/lib/zentra" -type f | sort)
mkdir -p "$stage/DEBIAN"
shlibs=$(cd "$scratch" && dpkg-shlibdeps -O -l"$root/$stage/usr/lib/zentra" "${elves[@]}" 2>"$scratch/warnings" \
  | sed -n 's/^shlibs:Depends=//p')
grep -v 'was not linked against\|unused\|do not need\|should already be installed' \
  "$scratch/warnings" >&2 || true
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# Loaded at run time, invisible to dpkg-shlibdeps: the embedded Firebird engine (a plugin of
# libfbclient), Qt's platform plugins, the fonts reports name, the icon theme's index.
runtime="firebird3.0-server-core, qt6-qpa-plugins, fonts-liberation2, fonts-dejavu-core"

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: zentra
Version: $version
Architecture: amd64
Maintainer: Zentra developers <developers@zentra.example>
Installed-Size: $size
Depends: $shlibs, $runtime
Recommends: python3
Section: misc
Priority: optional
Description: catalogue and ordering client with a scripted report generator
 Zentra keeps a supplier's product catalogue in an embedded Firebird
 database, lets the user browse it, collect a basket, print orders and
 send them by e-mail or FTP, and installs catalogue updates.
 .
 KelvoReport, its report generator, runs report scripts into cell-based
 print documents that are previewed, printed or exported to HTML, Excel,
 dBASE and PDF. It is driven through a small automation layer (kvauto)
 from the shell, from C++ and from Python.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
mkdir -p dist
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends

if [ $lintian -eq 1 ]; then
  # Errors fail the package; warnings and notes are shown for the release note.
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true)
  [ -z "$report" ] || echo "$report"
  if echo "$report" | grep -q '^E:'; then
    echo "package: lintian reports errors" >&2
    exit 1
  fi
  echo "package: lintian: no errors"
fi
