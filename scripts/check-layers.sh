#!/usr/bin/env bash
# Holds every quoted #include of src/, tools/ and fuzz/ to the layer table of
# docs/architecture.md, the one place the rule is written. Each row names a
# layer, the folders or files it holds and what those may include: folders
# (a layer by its folder's name, `os` for the seam's headers, `os/standin`
# for a backend's own), or single headers by path. An include is allowed
# when its folder or the include itself is listed; a folder listed does not
# let in the folders below it. A file belongs to the row whose folder or
# file is the longest prefix of its path; a plain name found beside the
# including file is its own folder's. An include that climbs with ".." is
# never allowed: it would hide which layer it reaches.
#
#   bash scripts/check-layers.sh [ROOT]
#
# ROOT is the checkout (default: this one). Prints each include that goes up
# or sideways and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
table="$root/docs/architecture.md"

# The table: the rows after the line "<!-- layer table -->" up to the first
# line that is not a row. Columns: layer, where, may include.
declare -a row_paths=() row_allowed=() row_names=()
while IFS='|' read -r _ name where allowed _; do
  name=$(tr -d '` ' <<<"$name")
  [[ -z $name || $name == layer || $name == -* ]] && continue
  for path in $(grep -o '`[^`]*`' <<<"$where" | tr -d '`'); do
    row_paths+=("$path")
    row_names+=("$name")
    row_allowed+=("$(grep -o '`[^`]*`' <<<"$allowed" | tr -d '`' | tr '\n' ' ')")
  done
done < <(awk '/<!-- layer table -->/ { on = 1; next } on && /^\|/ { print; next } on { exit }' "$table")
if ((${#row_paths[@]} == 0)); then
  echo "check-layers: no layer table in $table" >&2
  exit 1
fi

# The row of a file: the longest matching folder or file.
row_of() {
  local file=$1 best=-1 length=0 i
  for i in "${!row_paths[@]}"; do
    local path=${row_paths[$i]}
    if [[ $file == "$path" || ($path == */ && $file == "$path"*) ]] && ((${#path} > length)); then
      best=$i
      length=${#path}
    fi
  done
  echo "$best"
}

failures=0
while IFS= read -r file; do
  relative=${file#"$root"/}
  row=$(row_of "$relative")
  if ((row < 0)); then
    echo "$relative: in no row of the layer table"
    failures=$((failures + 1))
    continue
  fi
  while IFS=: read -r line include; do
    # A plain name beside the including file: its own folder.
    [[ $include != */* && -e "$(dirname "$file")/$include" ]] && continue
    folder=$(dirname "$include")
    allowed=" ${row_allowed[$row]} "
    if [[ $include != *..* && ($allowed == *" $folder "* || $allowed == *" $include "*) ]]; then
      continue
    fi
    echo "$relative:$line: includes \"$include\", which ${row_names[$row]} may not"
    failures=$((failures + 1))
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find "$root/src" "$root/tools" "$root/fuzz" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

if ((failures > 0)); then
  echo "check-layers: $failures include(s) against the table in docs/architecture.md" >&2
  exit 1
fi
echo "check-layers: every include keeps to the layer table"
