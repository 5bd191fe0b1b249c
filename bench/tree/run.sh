#!/usr/bin/env bash
# The browser's group tree on a 100,000-product catalogue (BENCH_PRODUCTS to change): built from
# one read and grouped counts, next to the per-node statements (one level statement, group walk
# and two counts for every node). Then opening the largest top-level group and "Новинки" (open
# + every row read) through the window's data set, next to isql-fb running the same select with
# literal values and its output discarded. Medians of RUNS runs (the per-node tree: one run).
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-3}
bash tools/build.sh normal zentra-mkdb bench-tree >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=$PWD/build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
out=$(./build/bin/bench-tree "$db" --runs "$RUNS")
read -r _ fast slow nodes <<<"$(grep '^tree' <<<"$out")"
printf 'tree of %s nodes: %.3f s (goal < 1 s); per-node statements: %.3f s\n' "$nodes" "$fast" "$slow"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
for which in group new; do
  i=$((i + 1))
  line=$(grep '^open' <<<"$out" | sed -n "${i}p")
  ours=$(awk '{print $(NF-1)}' <<<"$line")
  rows=$(awk '{print $NF}' <<<"$line")
  name=$(cut -d' ' -f2- <<<"$line" | awk '{NF-=2; print}')
  ./build/bin/bench-tree "$db" --print-sql "$which" > "$work/$which.sql"
  times=()
  for r in $(seq "$RUNS"); do
    s=$(date +%s.%N)
    isql-fb -q -ch UTF8 "$db" -i "$work/$which.sql" > /dev/null
    e=$(date +%s.%N)
    times+=("$(echo "$e - $s" | bc -l)")
  done
  isql=$(printf '%s\n' "${times[@]}" | median)
  printf 'open "%s" (%s rows): %.3f s   isql-fb: %.3f s   ratio: %.2f (goal <= 1.5)\n' \
    "$name" "$rows" "$ours" "$isql" "$(echo "$ours / $isql" | bc -l)"
done
