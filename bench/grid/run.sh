#!/usr/bin/env bash
# Times the data grid offscreen: the first paint of the product list of a catalogue of
# BENCH_PRODUCTS products (default 100,000; the database is made once, shared with
# bench/catalogue), then the in-memory figures over BENCH_GRID_ROWS rows (default 100,000).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal zentra-mkdb bench-grid >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi
QT_QPA_PLATFORM=offscreen ./build/bin/bench-grid "${BENCH_GRID_ROWS:-100000}" --db "$db" 2>/dev/null
