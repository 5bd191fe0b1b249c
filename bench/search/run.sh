#!/usr/bin/env bash
# One-letter name searches on a 100,000-product catalogue (BENCH_PRODUCTS to change): the search
# window's whole "Найти" (clear, INSERT ... SELECT with the bound pattern, commit). Goal: each
# under 0.5 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal zentra-mkdb bench-search >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi
printf 'name\tfound\twall s\tcpu s (medians; goal < 0.5 s)\n'
./build/bin/bench-search "$db" --runs 5 "а" "д" "z" "ё"
