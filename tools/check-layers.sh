#!/usr/bin/env bash
# Fails when an include runs against the layers:
#
#   base/ < wire/ < transport/ < session/ < features < app/
#
# - base/ knows no feature; wire/ (the record schema and formats) uses base/.
# - transport/ moves bytes (ENet host, discovery, file streams, central
#   endpoint); session/ binds senders and dispatches records.
# - Features use base/, wire/, transport/, session/ and themselves, and
#   never each other except: canvas/ uses drawing/; files/ and voice/ use
#   lobby/ (who is in the group, pop-ups). drawing/ uses base/ and wire/
#   only, skin/ base/ only.
# - app/ (start-up, the one composition of a running copy) may use every
#   core folder.
# - ui/ (Qt controls) may use base/, wire/, drawing/ and skin/.
# - A feature's gui/ subfolder may use what its feature may, the feature
#   itself and ui/; app/gui/ may use everything.
# - Nothing outside gui/ and ui/ includes Qt, gui/ or ui/ (the core builds
#   without Qt).
# tools/, tests/, bench/ and fuzz/ stand above all of it and are not checked.
# The linker checks the same layers (cmake/core/CMakeLists.txt).
#
# Usage: tools/check-layers.sh [source root]; prints one line per broken
# rule and exits 1 when there is any.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

core="base wire transport session"
allowed_for() {
  case "$1" in
    base) echo "base" ;;
    wire) echo "base wire" ;;
    transport) echo "base wire transport" ;;
    session) echo "$core" ;;
    drawing) echo "base wire drawing" ;;
    skin) echo "base skin" ;;
    canvas) echo "$core drawing canvas" ;;
    chat) echo "$core chat" ;;
    lobby) echo "$core lobby" ;;
    files) echo "$core lobby files" ;;
    voice) echo "$core lobby voice" ;;
    app) echo "$core drawing skin canvas chat lobby files voice app" ;;
    ui) echo "base wire drawing skin ui" ;;
    app/gui) echo "$(allowed_for app) ui drawing/gui canvas/gui chat/gui lobby/gui files/gui app/gui" ;;
    */gui) local f="${1%/gui}"; echo "$(allowed_for "$f") $1 ui" ;;
    *) echo "" ;;
  esac
}

folders="base wire transport session drawing skin canvas chat lobby files voice app ui"

# "lobby/gui/x.h" -> "lobby/gui"; "lobby/x.h" -> "lobby"; anything else -> "".
layer_of() {
  local path="$1" first rest second
  first="${path%%/*}"
  [ "$first" = "$path" ] && { echo ""; return; }
  case " $folders " in *" $first "*) ;; *) echo ""; return ;; esac
  rest="${path#*/}"
  second="${rest%%/*}"
  if [ "$second" = "gui" ] && [ "$second" != "$rest" ]; then echo "$first/gui"; else echo "$first"; fi
}

failures=0
while IFS= read -r file; do
  from="$(layer_of "$file")"
  [ -n "$from" ] || continue
  allowed=" $(allowed_for "$from") "
  qt_ok=0
  case "$from" in ui|*/gui) qt_ok=1 ;; esac
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    case "$line" in
      *'#include "'*)
        target="${line#*#include \"}"; target="${target%%\"*}"
        to="$(layer_of "$target")"
        [ -n "$to" ] || continue
        if [[ "$allowed" != *" $to "* ]]; then
          echo "$file:$lineno: includes $target: $from/ may use only:$(allowed_for "$from" | sed 's/^/ /')"
          failures=$((failures + 1))
        fi
        ;;
      *'#include <Q'*)
        if [ "$qt_ok" -eq 0 ]; then
          echo "$file:$lineno: includes Qt ($line): only ui/ and gui/ folders may use Qt"
          failures=$((failures + 1))
        fi
        ;;
    esac
  done < "$file"
done < <(find $folders -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if [ "$failures" -gt 0 ]; then
  echo "layer check: $failures include(s) run against the layers (see tools/check-layers.sh)"
  exit 1
fi
echo "layer check: every include follows the layers"
