#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks it with lintian,
# installs it with apt, runs the installed program, validates its desktop
# entry and removes it again. Needs root; skips (status 77) without it or
# when a quorlux package is already installed on this machine.
#   tools/package-test.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
src=$(realpath "$(dirname "$0")/..")

if [ "$(id -u)" -ne 0 ]; then echo "SKIP: installing a package needs root"; exit 77; fi
for tool in cpack lintian desktop-file-validate apt-get dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (tools/install-deps.sh)"; exit 77; }
done
# One package test at a time on this machine (dpkg has one database).
exec 9>/tmp/quorlux-package-test.lock
flock 9
if dpkg -s quorlux >/dev/null 2>&1; then echo "SKIP: quorlux is installed here already"; exit 77; fi

version=$(sed -n 's/^project(Quorlux VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb="$build/quorlux_${version}_amd64.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null)
test -f "$deb" || { echo "FAIL: $deb not built"; exit 1; }
echo "built $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

lintian_out=$(lintian --fail-on error --suppress-tags-from-file /dev/null "$deb") || {
  echo "$lintian_out"; echo "FAIL: lintian errors"; exit 1; }
[ -z "$lintian_out" ] || echo "$lintian_out"
# Binaries built without the hardening Debian expects (CMakeLists.txt sets it).
if grep -q 'hardening-' <<<"$lintian_out"; then echo "FAIL: hardening tags"; exit 1; fi
# The desktop entry and icons live in their system places only.
contents=$(dpkg-deb -c "$deb")
for f in usr/share/quorlux/quorlux.desktop usr/share/quorlux/icons/; do
  if grep -q " \./$f" <<<"$contents"; then echo "FAIL: $f in the package"; exit 1; fi
done

apt_opts=(-y -q -o DPkg::Lock::Timeout=300)
cleanup() { apt-get purge "${apt_opts[@]}" quorlux >/dev/null 2>&1 || true; }
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "$deb" >/dev/null

out=$(/usr/bin/quorlux --version)
[ "$out" = "quorlux $version" ] || { echo "FAIL: quorlux --version said '$out'"; exit 1; }
/usr/bin/quorlux --help | grep -q -- '--version'
desktop-file-validate /usr/share/applications/quorlux.desktop
for f in /usr/bin/quorl-peer /usr/bin/quorl-capture /usr/share/icons/hicolor/48x48/apps/quorlux.png \
         /usr/share/quorlux/help/index.html /usr/share/doc/quorlux/copyright \
         /usr/share/quorlux/icons/hicolor/48x48/apps/quorlux.png; do
  test -e "$f" || { echo "FAIL: $f not installed"; exit 1; }
done

DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" quorlux >/dev/null
trap - EXIT
if dpkg -s quorlux >/dev/null 2>&1; then echo "FAIL: still installed"; exit 1; fi
for f in /usr/bin/quorlux /usr/share/quorlux /usr/share/applications/quorlux.desktop; do
  if [ -e "$f" ]; then echo "FAIL: $f left behind"; exit 1; fi
done
echo "package test passed"
