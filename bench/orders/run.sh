#!/usr/bin/env bash
# Basket import of a 5,000-line "zak.txt" into a 100,000-product catalogue through
# zentra-order (goal under 2 s, the whole command), and a 10,000-line order workbook built in
# memory (goal under 200 ms) next to python3-xlwt writing the same cells in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal zentra-mkdb zentra-order bench-order-workbook >/dev/null
n=${BENCH_PRODUCTS:-100000}
mkdir -p build/bench
db=build/bench/big$n.fdb
if [ ! -f "$db" ]; then
  echo "making $db (once)..."
  ./build/bin/zentra-mkdb --big "$n" "$db" >/dev/null
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$db" "$home/Zentra.fdb"
# "zak.txt" beside the price export, which "c:\" puts in the program folder.
bash tools/build.sh normal zentra-crypt >/dev/null
enc=$(./build/bin/zentra-crypt enc catalogue 'c:\price.txt')
echo "UPDATE OR INSERT INTO TCONST (FID, FVALUE) VALUES (-9991, '$enc'); COMMIT;" |
  isql-fb -q -ch UTF8 "$home/Zentra.fdb"
codes=$(echo "SELECT FIRST 5000 FNUMBER FROM TPRODUCTS WHERE FSTATE > 0 AND FPRICE > 0 ORDER BY FID DESC;" |
        isql-fb -q -ch UTF8 "$home/Zentra.fdb" | awk 'NF==1 && $1 !~ /^=+$/ && $1 != "FNUMBER"')
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
times=()
for i in 1 2 3; do
  echo "$codes" | awk '{printf "%s;%d\r\n", $1, NR % 7 + 1}' > "$home/zak.txt"
  s=$(date +%s.%N)
  ./build/bin/zentra-order --home "$home" import > "$home/out.txt"
  e=$(date +%s.%N)
  times+=("$(echo "$e - $s" | bc -l)")
done
printf 'import: %s (%s lines)\n' "$(head -1 "$home/out.txt")" "$(echo "$codes" | wc -l)"
printf 'zak.txt import, whole command: %.3f s (goal < 2 s)\n' "$(printf '%s\n' "${times[@]}" | median)"
read -r ours size < <(./build/bin/bench-order-workbook 10000 "$home/order.xls")
xlwt=$(/usr/bin/python3 bench/orders/xlwt_same_cells.py 10000)
/usr/bin/python3 -c "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); assert s.cell_value(10012,2)=='Итого:'" "$home/order.xls"
printf 'order workbook, 10,000 lines: %.1f ms, %s bytes (goal < 200 ms); python3-xlwt, same cells: %.1f ms\n' \
  "$(echo "$ours * 1000" | bc -l)" "$size" "$(echo "$xlwt * 1000" | bc -l)"
