#!/usr/bin/env bash
# Checks that need no build: every module folder includes only the folders it
# may use, only the core's win32/ folders include <windows.h>, and the sources are
# formatted as .clang-format says. Exit status 1 names each offence.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each module folder may include besides itself (the layers, arrows one
# way): the README's table of layers, rows "| `folder/` | `used/` ... |".
# tests/, bench/, fuzz/ and examples/ may use every module.
declare -A may_use=()
layers=$(sed -n '/^| folder | may use |$/,/^$/p' README.md | grep -E '^\| `[a-z0-9]+/` \|' || true)
if [ -z "$layers" ]; then
  echo "check-code: README.md has no table of layers (| folder | may use |)" >&2
  exit 1
fi
while IFS= read -r row; do
  folder=$(sed -E 's/^\| `([a-z0-9]+)\/`.*/\1/' <<<"$row")
  used=$(sed -E 's/^\| `[a-z0-9]+\/` \|([^|]*)\|.*/\1/' <<<"$row" | grep -oE '[a-z0-9]+/' || true)
  may_use[$folder]=$(tr -d '/' <<<"$used" | tr '\n' ' ')
done <<<"$layers"
modules="${!may_use[*]}"
# The portable core: only its win32/ folders may include <windows.h>.
core="lh5 archive ide platform ui app"

failed=0
offence() {
  echo "check-code: $*" >&2
  failed=1
}

sources() { git ls-files -- "$@" | grep -E '\.(cpp|h)$' || true; }

for folder in $modules; do
  for file in $(sources "$folder"); do
    while IFS= read -r used; do
      [ "$used" = "$folder" ] && continue
      case " $modules " in *" $used "*) ;; *) continue ;; esac  # not a module
      case " ${may_use[$folder]} " in
        *" $used "*) ;;
        *) offence "$file includes $used/, which $folder/ may not use" ;;
      esac
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)/.*|\1|p' "$file" | sort -u)
    if [[ " $core " == *" $folder "* && "$file" != */win32/* ]] &&
      grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"]windows\.h[>"]|"[^"]*/win32/)' "$file"; then
      offence "$file includes <windows.h> or a win32/ header outside a win32/ folder"
    fi
  done
done

# The sample library under examples/ is shipped as its vendor wrote it.
formatted=$(sources $modules tests bench fuzz)
if ! clang-format --dry-run -Werror $formatted 2>/dev/null; then
  offence "files not formatted as .clang-format says (clang-format -i fixes them):"
  clang-format --dry-run $formatted 2>&1 | sed -n 's|^\([^:]*\):[0-9]*:[0-9]*: .*|  \1|p' | sort -u >&2
fi

exit $failed
