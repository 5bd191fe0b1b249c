#!/usr/bin/env bash
# kvauto from the shell: register, describe, call, and the exit codes 0 (success), 1 (a member
# failed, its text on standard error) and 2 (usage or registry error).
# Usage: kvauto_cli_test.sh BIN_DIR IDDOC_REPORT.json
set -u
bin=$1
json=$2
read_result="/usr/bin/python3 $(dirname "$0")/read_result.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KVAUTO_REGISTRY=$work/reg
fail=0
check() {  # check WANT_EXIT GOT_EXIT WHAT
    if [ "$1" != "$2" ]; then
        echo "FAIL: $3: exit $2, wanted $1" >&2
        fail=1
    fi
}
has() {  # has FILE TEXT WHAT
    if ! grep -qF -- "$2" "$1"; then
        echo "FAIL: $3: no '$2' in:" >&2
        cat "$1" >&2
        fail=1
    fi
}
"$bin/kelvo-sf" build "$json" "$work/R.rpt" || exit 1

"$bin/kvauto" call KelvoReport.GenerateReport 'Execute()' 2>"$work/err"
check 2 $? "call before registration"
has "$work/err" "Class not registered" "call before registration"

"$bin/kvauto" register "$bin/KelvoReport.ocx" >/dev/null
check 0 $? "register"
"$bin/kvauto" list >"$work/list"
has "$work/list" "KelvoReport.GenerateReport" "list"

"$bin/kvauto" describe KelvoReport.GenerateReport >"$work/describe"
check 0 $? "describe"
has "$work/describe" '1     property FileName : text  "Путь+имя файла отчета"' "describe"
has "$work/describe" '5     method   AddVariable(Name : text, Value : variant, DataType : DataType)  "Добавить переменную в отчет"' "describe"
has "$work/describe" '202   property AutoPrint : Boolean' "describe"
has "$work/describe" 'enum DataType: rtvNull = 0, rtvInteger = 1' "describe"

cd "$work"
"$bin/kvauto" call KelvoReport.GenerateReport FileName=R.rpt RunTimeLibPath="$bin/" \
    'AddVariable(IDDOC,i:15,i:1)' ResultFileName=out.sf 'Execute()' 'FileName?' >"$work/out" 2>"$work/err"
check 0 $? "call Execute"
has "$work/out" "R.rpt" "FileName? prints the value"
"$bin/kelvo-sf" dump out.sf >"$work/dump"
has "$work/dump" '"text": "Заказ 15"' "the document shows 15"

# Other results by extension, read back by independent readers; AutoPrint to a PDF file.
# A build without Qt (the sanitizer tree) has no KelvoReportQt.so: there PDF must be refused as
# not available, never reported as done.
exts="htm xls xlsx dbf"
[ -f "$bin/KelvoReportQt.so" ] && exts="$exts pdf"
for ext in $exts; do
    "$bin/kvauto" call KelvoReport.GenerateReport FileName=R.rpt RunTimeLibPath="$bin/" \
        'AddVariable(IDDOC,i:16,i:1)' ResultFileName=out.$ext 'Execute()' 2>"$work/err"
    check 0 $? "ResultFileName out.$ext"
    $read_result out.$ext >"$work/read" 2>&1
    has "$work/read" "Заказ 16" "out.$ext read back"
done
"$bin/kvauto" call KelvoReport.GenerateReport FileName=R.rpt RunTimeLibPath="$bin/" \
    'AddVariable(IDDOC,i:17,i:1)' AutoPrint=b:1 "PrinterName=pdf:$work/printed.pdf" 'Execute()' \
    2>"$work/err"
if [ -f "$bin/KelvoReportQt.so" ]; then
    check 0 $? "AutoPrint to pdf:"
    pdfinfo "$work/printed.pdf" | tr -s ' ' >"$work/info" 2>&1
    has "$work/info" "Pages: 1" "AutoPrint to pdf: writes a one-page PDF"
    pdftotext "$work/printed.pdf" - >"$work/read" 2>&1
    has "$work/read" "Заказ 17" "AutoPrint to pdf: prints the document"
else
    check 1 $? "AutoPrint to pdf: without Qt"
    has "$work/err" "not available" "AutoPrint to pdf: without Qt says so"
    if [ -e "$work/printed.pdf" ]; then echo "FAIL: AutoPrint to pdf: without Qt wrote a file" >&2; fail=1; fi
fi

# An export that fails (past the file size limit) leaves the old file and says why.
echo old >old.xls
(trap '' XFSZ; ulimit -f 1; exec "$bin/kvauto" call KelvoReport.GenerateReport FileName=R.rpt \
    RunTimeLibPath="$bin/" ResultFileName=old.xls 'Execute()') 2>"$work/err"
check 1 $? "a failing export"
has "$work/err" "old.xls" "a failing export names the file"
[ "$(cat old.xls)" = old ] || { echo "FAIL: a failing export changed old.xls" >&2; fail=1; }
"$bin/kvauto" call KelvoReport.GenerateReport FileName=R.rpt ResultFileName=out.txt 'Execute()' \
    2>"$work/err"
check 1 $? "unknown extension"
has "$work/err" "unknown extension" "unknown extension"

"$bin/kvauto" call KelvoReport.GenerateReport FileName=/nope.rpt ResultFileName=out2.sf 'Execute()' 2>"$work/err"
check 1 $? "missing report file"
has "$work/err" 'Не удалось открыть файл "/nope.rpt": нет такого файла или папки' "file error"

"$bin/kvauto" call KelvoReport.GenerateReport 'AddVariable(X,1,i:9)' 2>"$work/err"
check 1 $? "DataType out of range"
"$bin/kvauto" call KelvoReport.GenerateReport 'NoSuchMember?' 2>"$work/err"
check 1 $? "unknown member"
has "$work/err" "unknown name" "unknown member"
"$bin/kvauto" call KelvoReport.GenerateReport 'FontSize=i:x' 2>/dev/null
check 2 $? "bad typed value"
"$bin/kvauto" call KelvoReport.GenerateReport 'just words' 2>/dev/null
check 2 $? "bad step"
"$bin/kvauto" frobnicate 2>/dev/null
check 2 $? "unknown command"
"$bin/kvauto" register "$work/none.ocx" 2>"$work/err"
check 2 $? "register a missing library"
has "$work/err" "Failed to load" "register a missing library"

# Quick reports of a CSV file and a JSON tree: the acceptance commands, read back.
printf 'FNUMBER,FNAME,FPRICE,FQTY\n101,"Болт, М6",2.50,10\n102,Гайка,1.25,4\n' >"$work/products.csv"
(cd "$work" && "$bin/kvauto" quick --csv products.csv --title 'Отчет: "Товары"' \
    --col 'Код:FNUMBER:80' --col 'Наименование:FNAME:250' --col 'Цена:FPRICE:200' \
    --col 'Кол-во:FQTY:60' --result q.sf >"$work/out")
check 0 $? "quick to .sf"
has "$work/out" 'default file name "Товары"' "quick default file name"
"$bin/kelvo-sf" dump "$work/q.sf" >"$work/dump"
python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); sys.exit(0 if {"col": 0, "row": 1, "lastCol": 2, "lastRow": 1} in j["joins"] else 1)' "$work/dump"
check 0 $? "title joined over columns 0-2"
"$bin/kvauto" quick --csv "$work/products.csv" --title T --col 'Статус:FNUMBER:80' \
    --pick 0:101:первый --col 'Сумма:FPRICE:60' --result "$work/q.htm" >/dev/null
check 0 $? "quick with a pick list to .htm"
$read_result "$work/q.htm" >"$work/texts"
has "$work/texts" "первый" "pick list hit"
has "$work/texts" "3,75" "float total"
mkdir "$work/folder"
"$bin/kvauto" quick --csv "$work/products.csv" --title 'Отчет: цены 1/2' --col 'Код:FNUMBER:80' \
    --result "$work/folder" >/dev/null
check 0 $? "quick into a folder"
[ -f "$work/folder/цены 1_2.sf" ] || { echo "FAIL: no default file in the folder" >&2; fail=1; }
"$bin/kvauto" quick --csv "$work/products.csv" --col 'X:FNOPE:80' --result "$work/e.sf" \
    >/dev/null 2>"$work/err"
check 1 $? "quick with a missing field"
has "$work/err" 'Ошибка быстрой печати. the data set has no field "FNOPE"' "missing field box"
"$bin/kvauto" quick --csv "$work/products.csv" --col 'X:FNAME:80' --pick 3:a:b \
    --result "$work/e.sf" 2>"$work/err"
check 1 $? "pick list of no column"
has "$work/err" "there is no column 3" "pick list of no column"
"$bin/kvauto" quick --csv "$work/products.csv" --col 'bad' --result "$work/e.sf" 2>/dev/null
check 2 $? "quick with a bad column"
printf '{"caption":"Группа","columns":[{"caption":"Код","field":"FID","placement":3,"width":50}],
 "nodes":[{"values":{"FNAME":"Крепёж","FID":1},"children":[{"values":{"FID":11}}]}]}' >"$work/t.json"
"$bin/kvauto" quick-tree --tree "$work/t.json" --title Группы --result "$work/t.sf" >/dev/null
check 0 $? "quick-tree"
"$bin/kelvo-sf" dump "$work/t.sf" >"$work/dump"
has "$work/dump" '"text": "11"' "tree node value"
printf '{"nodes": [' >"$work/bad.json"
"$bin/kvauto" quick-tree --tree "$work/bad.json" --result "$work/t2.sf" 2>"$work/err"
check 1 $? "quick-tree of a broken file"
has "$work/err" "bad.json" "broken tree file named"

"$bin/kvauto" unregister "$bin/KelvoReport.ocx" >/dev/null
check 0 $? "unregister"
"$bin/kvauto" describe KelvoReport.GenerateReport 2>/dev/null
check 2 $? "describe after unregister"
exit $fail
