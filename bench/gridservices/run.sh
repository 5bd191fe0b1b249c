#!/usr/bin/env bash
# Grid services: Alt+F5 by price and a "содержит" filter on the product list of a 100,000-product
# catalogue (rewrite + reopen + fetch every row, median of RUNS runs) next to isql-fb running
# the same rewritten statement with its output discarded (goal: within 1.5 times); parse + build
# of a 300-item statement (goal under 1 ms); the SYLK export of 100,000 rows x 30 columns from
# an in-memory set (goal under 3 s). Makes the big database once (BENCH_PRODUCTS to change).
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-3}
bash tools/build.sh normal zentra-mkdb gridservices_bench bench-grid-sortfilter >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=$PWD/build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

out=$(./build/bin/bench-grid-sortfilter "$db" "$work" --runs "$RUNS")
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
isql_time() {
  local times=()
  for _ in $(seq "$RUNS"); do
    s=$(date +%s.%N)
    isql-fb -q -ch UTF8 "$db" -i "$1" > /dev/null
    e=$(date +%s.%N)
    times+=("$(echo "$e - $s" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | median
}
# isql-fb must see as many rows as the grid did, or the comparison means nothing.
isql_rows() {
  isql-fb -q -ch UTF8 "$db" <<SQL | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
SELECT COUNT(*) FROM ($(sed 's/;$//' "$1" | tr -d '\r' | sed '/^ORDER BY/d'));
SQL
}
all=$(awk '$1=="all" {print $2}' <<< "$out")
echo "products in the list: $all"
for case in sort filter; do
  read -r _ ours rows word <<< "$(awk -v c=$case '$1==c' <<< "$out")"
  want=$(isql_rows "$work/$case.sql")
  if [ "$want" != "$rows" ]; then
    echo "$case: the grid read $rows rows, isql-fb counts $want" >&2
    exit 1
  fi
  isql=$(isql_time "$work/$case.sql")
  label=$([ "$case" = sort ] && echo "Alt+F5 by price" || echo "filter FNAME содержит \"$word\"")
  printf '%-36s rows %6s  grid: %.3f s  isql-fb: %.3f s  ratio: %.2f (goal <= 1.5)\n' \
    "$label" "$rows" "$ours" "$isql" "$(echo "$ours / $isql" | bc -l)"
done
build/bin/gridservices_bench
