#!/usr/bin/env bash
# Installing a big update package: zentra-mkpkg --big N (default 100,000 products in 2,220
# groups, five attribute values each), then zentra-update install into a fresh empty catalogue
# (all inserts) and again (all updates); in the same run isql-fb loads the same groups,
# products and attribute values into another empty catalogue with EXECUTE BLOCK statements.
# Last, the price export of the installed catalogue, joined and per product.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal zentra-mkdb zentra-mkpkg zentra-update zentra-crypt bench-price-export >/dev/null
n=${BENCH_PRODUCTS:-100000}
work=build/bench/install
rm -rf "$work"
mkdir -p "$work/home" "$work/isql"
./build/bin/zentra-mkpkg --big "$n" -o "$work/big.zip" >/dev/null
./build/bin/zentra-mkdb --empty "$work/home/Zentra.fdb" >/dev/null
./build/bin/zentra-mkdb --empty "$work/isql/Zentra.fdb" >/dev/null

seconds() { local s=$(date +%s.%N); "$@" > /dev/null; local e=$(date +%s.%N); echo "$e - $s" | bc -l; }
first=$(seconds ./build/bin/zentra-update install "$work/big.zip" --home "$work/home")
second=$(seconds ./build/bin/zentra-update install "$work/big.zip" --home "$work/home")
tail -1 "$work/home/lastupdate.log" | iconv -f cp1251 -t utf-8 >/dev/null

python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
open(work + "/update.enc", "wb").write(zipfile.ZipFile(work + "/big.zip").read("update.xml"))
PY
./build/bin/zentra-crypt decfile workstation "$work/update.enc" "$work/update.xml"
python3 bench/install/make_sql.py "$work/update.xml" "$work/load.sql" 2>/dev/null
isql=$(seconds isql-fb -q -ch UTF8 "$work/isql/Zentra.fdb" -i "$work/load.sql")

printf 'products: %s\n' "$n"
printf 'zentra-update, fresh catalogue (inserts): %.1f s\n' "$first"
printf 'zentra-update, second run (updates):      %.1f s\n' "$second"
printf 'isql-fb, EXECUTE BLOCK inserts:           %.1f s\n' "$isql"
printf 'first install / isql-fb: %.2f (goal <= 3)\n' "$(echo "$first / $isql" | bc -l)"
./build/bin/bench-price-export "$work/home/Zentra.fdb"
