#!/usr/bin/env bash
# Times the import of Access/Jet files by evidor-import against the command-line
# pipeline of the mdbtools package (mdb-schema … sqlite, mdb-export -I sqlite per table,
# loaded with the sqlite3 shell in one transaction), on the same files, one run each.
#
#   bench/import_vs_cli.sh [BUILD_DIR] [JET_DIR]
#
# BUILD_DIR holds evidor-import (default: build); JET_DIR the Jet files (default: the
# shared test files beside the project). The damaged test file is left out: the
# pipeline hangs on it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jet=${2:-$root/../shared/data/jet}
import="$build/evidor-import"

for tool in "$import" mdb-schema mdb-export mdb-tables sqlite3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "import_vs_cli: $tool not found" >&2
    exit 1
  fi
done
if [ ! -d "$jet" ]; then
  echo "import_vs_cli: no Jet files in $jet" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

count_rows() {  # total rows of all user tables of an inventory file
  local db=$1 total=0 n
  while IFS= read -r t; do
    n=$(sqlite3 "$db" "select count(*) from \"${t//\"/\"\"}\"")
    total=$((total + n))
  done < <(sqlite3 "$db" "select name from sqlite_master where type='table' and name not like 'sqlite_%'")
  echo "$total"
}

printf '%-36s %12s %12s %8s %10s %10s\n' file evidor_ms cli_ms ratio rows_ev rows_cli
sum_ev=0
sum_cli=0
for f in "$jet"/*.mdb; do
  name=$(basename "$f")
  [ "$name" = corrupt-catalog-loop.mdb ] && continue

  out_ev="$work/${name%.mdb}.evidor.mdb"
  t0=$(now_ms)
  "$import" --quiet "$f" "$out_ev"
  t1=$(now_ms)
  ev=$((t1 - t0))

  out_cli="$work/${name%.mdb}.cli.db"
  t0=$(now_ms)
  {
    echo "BEGIN;"
    mdb-schema "$f" sqlite 2>/dev/null
    while IFS= read -r t; do
      mdb-export -I sqlite -b hex "$f" "$t" 2>/dev/null
    done < <(mdb-tables -1 "$f")
    echo "COMMIT;"
  } | sqlite3 "$out_cli"
  t1=$(now_ms)
  cli=$((t1 - t0))

  ratio=$(awk -v a="$ev" -v b="$cli" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-36s %12d %12d %8s %10d %10d\n' "$name" "$ev" "$cli" "$ratio" \
    "$(count_rows "$out_ev")" "$(count_rows "$out_cli")"
  sum_ev=$((sum_ev + ev))
  sum_cli=$((sum_cli + cli))
done
ratio=$(awk -v a="$sum_ev" -v b="$sum_cli" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
printf '%-36s %12d %12d %8s\n' total "$sum_ev" "$sum_cli" "$ratio"
