#!/usr/bin/env bash
# Fails, naming the file and the line, when a folder includes one it may not stand on.
# Floors, bottom to top: platform <- ui, link, sim, config <- res <- session
# <- caster, settings, update <- app <- cli, bench. Qt only in ui/qt and the program's main();
# windows.h only in platform/win32, ui/win32 and the program's main().
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

declare -A allowed=(
  [platform]="platform"
  [platform/win32]="platform"
  [ui]="platform ui"
  [ui/headless]="platform ui"
  [ui/qt]="platform ui"
  [ui/win32]="platform ui"
  [link]="platform link"
  [sim]="platform sim"
  [config]="platform config"
  [res]="platform ui link config res"
  [session]="platform ui link config res session"
  [caster]="platform ui link config res session caster"
  [settings]="platform ui link config res session caster settings"
  [update]="platform ui link config res session caster update"
  [app]="platform ui link config res session caster settings update app"
  [cli]="platform ui link config res session caster settings update app cli"
  [bench]="platform ui link config res session caster settings update app sim bench tests"
)

bad=0
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS=: read -r line text; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
      folder=${target%/*}
      [ "$folder" = "$target" ] && continue # a header beside the file
      top_folder=${folder%%/*}
      # The Qt backend is wired to the logic only in the program's main().
      case "$folder" in
        ui/qt|ui/win32)
          [ "$dir" = "$folder" ] && continue
          case "$file" in *_main.cpp) continue ;; esac
          echo "$file:$line: includes \"$target\": a toolkit backend is wired only in main()"
          bad=1
          continue ;;
      esac
      if ! grep -qw -- "$top_folder" <<<"${allowed[$dir]}"; then
        echo "$file:$line: includes \"$target\": $dir/ may not stand on $top_folder/"
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    # Qt headers stay in the Qt backend and the program's main().
    if [ "$dir" != ui/qt ] && [[ "$file" != *_main.cpp ]]; then
      if qt=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"); then
        echo "$file:${qt%%:*}: includes Qt outside ui/qt and main()"
        bad=1
      fi
    fi
    # The Windows API stays in the Win32 files.
    if [ "$dir" != platform/win32 ] && [ "$dir" != ui/win32 ] && [[ "$file" != *_main.cpp ]]; then
      if win=$(grep -niE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|commctrl|winbase|winuser)\.h>' "$file"); then
        echo "$file:${win%%:*}: includes the Windows API outside platform/win32 and ui/win32"
        bad=1
      fi
    fi
  done
done
[ "$bad" -eq 0 ] && echo "include directions: ok"
exit "$bad"
