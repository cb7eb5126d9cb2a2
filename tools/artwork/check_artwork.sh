#!/usr/bin/env bash
# Usage: check_artwork.sh <quorl-artwork> <committed resources dir>
# Generates the artwork into a scratch folder, checks every expected file and
# its picture size there and in the committed folder, and checks the desktop
# entry's keys.
set -euo pipefail
tool="$1"
committed="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

"$tool" "$scratch" > /dev/null
"$tool" --verify "$scratch"
"$tool" --verify "$committed"

for key in 'Name=Quorlux' 'Exec=quorlux' 'Icon=quorlux' 'Categories=Education;Graphics;Network;'; do
  grep -qx "$key" "$committed/quorlux.desktop" || { echo "quorlux.desktop lacks $key"; exit 1; }
done
echo "artwork ok"
