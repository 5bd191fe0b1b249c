#!/usr/bin/env bash
# The parameter dialog of "params.rpt" end to end, offscreen: kelvo-report builds the report,
# the dialog is answered through KELVO_DIALOG_ANSWERS (dates, the check box, the combo box, a
# group of the demo catalogue in the lookup field, then "OK"), and the document must show those
# values. Then: "Отмена" aborts the report, and a script reading a component of an unknown name
# stops with a clear error.
# Usage: params_report.sh KELVO_REPORT KELVO_SF LIBDIR PARAMS_RPT TEMPLATE_DB
set -euo pipefail
report=$1 sf=$2 libdir=$3 rpt=$4 template=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$template" "$work/Zentra.fdb"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
vars=(--var 'defDBDriver:PCHAR=Morvane.dll'
      --var "defConnection:PCHAR=DBName=$work/Zentra.fdb,user_name=SYSDBA,password=masterkey")
group=$(printf 'SET LIST ON; SELECT FIRST 1 FNAME FROM TDIRECTORIES WHERE FVISIBLE = 1 ORDER BY FNAME;\n' |
  isql-fb -q -ch UTF8 "$work/Zentra.fdb" | sed -n 's/^FNAME *//p')
test -n "$group"

printf '%s\n' 'set dFrom=05.03.2026' 'set dTo=20.03.2026' 'set cbStock=0' 'set cmbKind=Расход' \
  "set dsGroup=$group" "screenshot $work/params.png" 'click bOk' > "$work/answers.txt"
KELVO_DIALOG_ANSWERS="$work/answers.txt" "$report" build "$rpt" --libdir "$libdir" "${vars[@]}" \
  -o "$work/params.sf"
"$sf" dump "$work/params.sf" > "$work/params.json"
/usr/bin/python3 - "$work/params.json" "$group" "$work/params.png" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
cells = doc.get("cells") or doc["grid"]["cells"]
texts = {(c["col"], c["row"]): c["text"] for c in cells}
assert texts[(1, 1)] == "с 05.03.2026 по 20.03.2026", texts
assert texts[(1, 2)] == "нет", texts
assert texts[(1, 3)] == "Расход", texts
assert texts[(1, 4)] == sys.argv[2] + " (код 0)", texts
png = open(sys.argv[3], "rb").read(8)
assert png == b"\x89PNG\r\n\x1a\n", "the dialog's picture"
print("params report: the chosen values are in the document")
PY

# "Отмена": the script aborts the report (exit 3), no document is written.
printf 'click bCancel\n' > "$work/cancel.txt"
code=0
KELVO_DIALOG_ANSWERS="$work/cancel.txt" "$report" build "$rpt" --libdir "$libdir" "${vars[@]}" \
  -o "$work/cancelled.sf" 2>/dev/null || code=$?
test "$code" = 3
test ! -e "$work/cancelled.sf"

# A component name the form does not have.
/usr/bin/python3 - "$work/unknown.json" <<'PY'
import json, sys
json.dump({
  "type": "report", "parameters": "DOCNAME=unknown\r\n",
  "script": "var DialogSource, V : pchar; H : integer;\r\nprocedure Main;\r\nbegin\r\n"
            "  H := DialogCreate('Параметры', DialogSource);\r\n"
            "  V := DialogParamAsString(H, 'eNoSuch');\r\nend;\r\n",
  "dialog": "object F: TGenForm\r\n  object eName: TEdit\r\n  end\r\nend\r\n",
  "groups": [],
  "printForm": {"type": "grid", "fonts": ["ARIAL"], "formats": [{}], "colWidths": [80],
                "rowHeights": [0], "cells": []}}, open(sys.argv[1], "w"), ensure_ascii=False)
PY
"$sf" build "$work/unknown.json" "$work/unknown.rpt"
code=0
KELVO_DIALOG_ANSWERS=/dev/null "$report" build "$work/unknown.rpt" --libdir "$libdir" \
  -o "$work/unknown.sf" 2> "$work/unknown.err" || code=$?
test "$code" = 1
grep -q 'нет компонента с именем «eNoSuch»' "$work/unknown.err" || { cat "$work/unknown.err"; exit 1; }
echo "params report: cancel aborts, an unknown component name is a clear error"
