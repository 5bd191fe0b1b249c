#!/usr/bin/env bash
# Quick table reports of a CSV file through the report object (Rpt_Create via `kvauto quick`),
# headless to ".sf": 10,000 and 60,000 rows of 6 columns. Goals: under 1 s and under 6 s whole
# process, peak memory under 300 MB. The time of the whole process includes reading the CSV.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal kvauto_tool kelvo_report_ocx >/dev/null
bin=$PWD/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KVAUTO_REGISTRY=$work/reg
"$bin/kvauto" register "$bin/KelvoReport.ocx" >/dev/null

python3 - "$work" <<'PY'
import random, sys
random.seed(7)
for n in (10000, 60000):
    with open("%s/t%d.csv" % (sys.argv[1], n), "w", encoding="utf-8") as f:
        f.write("FID,FNUMBER,FNAME,FPRICE,FQTY,FDATE\n")
        for i in range(1, n + 1):
            f.write('%d,A-%06d,"Товар номер %d, упаковка %d",%.2f,%d,%02d.%02d.2026\n'
                    % (i, i, i, i % 50, random.uniform(1, 9999), i % 97, i % 28 + 1, i % 12 + 1))
PY

for n in 10000 60000; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin/kvauto" quick --csv "$work/t$n.csv" \
      --title "Отчет: \"Товары\"" --col 'Код:FID:60' --col 'Артикул:FNUMBER:80' \
      --col 'Наименование:FNAME:250' --col 'Цена:FPRICE:80' --col 'Кол-во:FQTY:60' \
      --col 'Дата:FDATE:80' --result "$work/t$n.sf" >/dev/null
  read -r secs kb <"$work/time"
  goal=1; [ "$n" = 60000 ] && goal=6
  echo "$n rows x 6 columns to .sf: ${secs} s (goal < ${goal} s), peak $((kb / 1024)) MB (goal < 300 MB), $(stat -c %s "$work/t$n.sf") bytes"
done
