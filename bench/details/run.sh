#!/usr/bin/env bash
# The product details on a 100,000-product catalogue (BENCH_PRODUCTS to change): the details of
# 1,000 consecutive products of the largest top-level group's list (attribute rows read from
# the database for each), median of RUNS runs. Each step prints one result line; further steps
# are appended below the last one and use "$db".
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-3}
bash tools/build.sh normal zentra-mkdb bench-details >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=$PWD/build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi

# Step 1: details of 1,000 consecutive products.
read -r _ count total each rows <<<"$(./build/bin/bench-details "$db" --count 1000 --runs "$RUNS")"
printf 'details of %s consecutive products: %.3f s, %.3f ms each (goal < 5 ms), %.1f rows each\n' \
  "$count" "$total" "$each" "$rows"
