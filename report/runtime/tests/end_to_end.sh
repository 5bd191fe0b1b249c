#!/usr/bin/env bash
# A report script reads the demo catalogue through Runtime.lib and the driver library, with both
# SQL statement forms, Cyrillic parameters (names and values) and NULLs, and its events are
# compared line by line.
# Usage: end_to_end.sh KELVO_SCRIPT LIBDIR TEMPLATE_DB
set -euo pipefail
tool=$1 libdir=$2 template=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$template" "$work/demo.fdb"
cat > "$work/report.pas" <<PAS
var n, total, h, f : integer; name, pic, Префикс, words : pchar; price : double;
procedure Main;
begin
  Префикс := 'Ёмкость';
  n := 0;
  FOR CONNECT('Morvane.dll', 'DBName=$work/demo.fdb,user_name=SYSDBA,password=masterkey')
    SELECT FIRST 2 FNAME, FPRICE, FPICTURE FROM TPRODUCTS WHERE FNAME STARTING WITH :Префикс ORDER BY FID
    INTO :name, :price, :pic DO
  begin
    SendEvent('LINE', name, price, pic);
    n := n + 1;
  end;
  EXECSQL CONNECT('Morvane.dll', 'DBName=$work/demo.fdb,user_name=SYSDBA,password=masterkey')
    SELECT COUNT(*) FROM TPRODUCTS WHERE FNAME STARTING WITH :Префикс
    SQLRETURNS :total ENDSQL;
  words := IntToText(total);
  SendEvent('TOTAL', n, total, words);
  { failure values reach the script, which handles them and goes on }
  h := Query_Create('Morvane.dll', 'DBName=$work/missing.fdb,user_name=SYSDBA,password=masterkey', 'SELECT 1 FROM RDB\$DATABASE');
  f := FileOpen('$work/missing.txt', 0);
  if (h = 0) AND (f = -1) then SendEvent('HANDLED', h, f);
end;
PAS
out=$("$tool" run "$work/report.pas" --libdir "$libdir" 2>"$work/stderr") || { cat "$work/stderr"; exit 1; }
expected_total=$(isql-fb -q -ch UTF8 "$work/demo.fdb" <<'SQL' | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
SELECT COUNT(*) FROM TPRODUCTS WHERE FNAME STARTING WITH 'Ёмкость';
SQL
)
first_two=$(isql-fb -q -ch UTF8 "$work/demo.fdb" <<'SQL' | grep 'Ёмкость' | sed 's/  *$//'
SELECT FIRST 2 FNAME FROM TPRODUCTS WHERE FNAME STARTING WITH 'Ёмкость' ORDER BY FID;
SQL
)
lines=$(printf '%s\n' "$out" | grep -c '^LINE NAME=Ёмкость ' || true)
if [ "$lines" != 2 ]; then echo "expected 2 LINE events with Cyrillic names, got:"; echo "$out"; exit 1; fi
while read -r want; do
  printf '%s\n' "$out" | grep -q "^LINE NAME=$want PRICE=[0-9]*,[0-9]* PIC=$" || { echo "missing $want (NULL picture must read as empty):"; echo "$out"; exit 1; }
done <<< "$first_two"
printf '%s\n' "$out" | grep -q "^TOTAL N=2 TOTAL=$expected_total WORDS=" || { echo "bad TOTAL (want $expected_total):"; echo "$out"; exit 1; }
printf '%s\n' "$out" | grep -q "^HANDLED H=0 F=-1$" || { echo "failure values did not reach the script:"; echo "$out"; exit 1; }
for routine in Query_Create FileOpen; do
  grep -q "Ошибка во время вызова процедуры \"$routine\"" "$work/stderr" || { echo "no reason for $routine on stderr:"; cat "$work/stderr"; exit 1; }
done
echo "$out"
