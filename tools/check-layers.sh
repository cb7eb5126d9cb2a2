#!/usr/bin/env bash
# Fails when an include runs against the layers:
#
#   base/  <  wire/  <  drawing/ net/ chat/ canvas/  <  app/
#
# - base/ knows no feature; wire/ (record formats) uses base/ only.
# - A feature uses base/, wire/ and itself; canvas/ also uses drawing/.
#   Features never include each other otherwise.
# - app/ may use every core folder.
# - ui/ (Qt controls) may use base/, wire/ and drawing/.
# - A feature's gui/ subfolder may use what its feature may, the feature
#   itself and ui/; app/gui/ may use everything.
# - Nothing outside gui/ and ui/ includes Qt, gui/ or ui/ (the core builds
#   without Qt).
# tools/, tests/, bench/ and fuzz/ stand above all of it and are not checked.
#
# Usage: tools/check-layers.sh [source root]; prints one line per broken
# rule and exits 1 when there is any.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

allowed_for() {
  case "$1" in
    base) echo "base" ;;
    wire) echo "base wire" ;;
    drawing) echo "base wire drawing" ;;
    net) echo "base wire net" ;;
    chat) echo "base wire chat" ;;
    canvas) echo "base wire drawing canvas" ;;
    app) echo "base wire drawing net chat canvas app" ;;
    ui) echo "base wire drawing ui" ;;
    drawing/gui) echo "base wire drawing drawing/gui ui" ;;
    net/gui) echo "base wire net net/gui ui" ;;
    chat/gui) echo "base wire chat chat/gui ui" ;;
    canvas/gui) echo "base wire drawing canvas canvas/gui ui" ;;
    app/gui) echo "base wire drawing net chat canvas app ui drawing/gui net/gui chat/gui canvas/gui app/gui" ;;
    *) echo "" ;;
  esac
}

# "net/gui/x.h" -> "net/gui"; "net/x.h" -> "net"; anything else -> "".
layer_of() {
  local path="$1" first rest second
  first="${path%%/*}"
  [ "$first" = "$path" ] && { echo ""; return; }
  case "$first" in base|wire|drawing|net|chat|canvas|app|ui) ;; *) echo ""; return ;; esac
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
done < <(find base wire drawing net chat canvas app ui -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if [ "$failures" -gt 0 ]; then
  echo "layer check: $failures include(s) run against the layers (see tools/check-layers.sh)"
  exit 1
fi
echo "layer check: every include follows the layers"
