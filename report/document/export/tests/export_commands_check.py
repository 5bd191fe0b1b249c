#!/usr/bin/env python3
"""The export command lines under ru_RU.UTF-8 (made with localedef): kelvo-sf export of a sample
to every format and kelvo-report build -o, read back by independent readers (html.parser, xlrd,
openpyxl and zipfile, dbfread, pdftotext); errors leave existing files as they were.
Usage: export_commands_check.py KELVO_SF KELVO_REPORT HELLO_RPT READ_WORKBOOK_PY"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from html.parser import HTMLParser

kelvo_sf, kelvo_report, hello_rpt, read_workbook = sys.argv[1:5]
failures = []
PYTHON = "/usr/bin/python3"  # the system interpreter, which has the readers


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


tmp = tempfile.mkdtemp(prefix="export-commands-")
env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("QT_QPA_PLATFORM", None)
env["XDG_RUNTIME_DIR"] = tmp
locdir = os.path.join(tmp, "locale")
os.mkdir(locdir)
if subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(locdir, "ru_RU.UTF-8")],
                  capture_output=True).returncode not in (0, 1):
    print("localedef failed")
    sys.exit(1)
env["LOCPATH"] = locdir
env["LC_ALL"] = "ru_RU.UTF-8"


def run(args):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=120)


formats = [
    {},
    {"fontStyle": 1, "fillColor": 0xC0FFC0, "frames": 0x01010101, "horzAlign": 2},
    {"dataFormat": "Текстовый=10"},
    {"dataFormat": "Числовой=0.00 р.", "horzAlign": 1, "frames": 0x04000200, "frameColor": 0xFF},
    {"dataFormat": "Дата=dd.mm.yyyy"},
    {"fillColor": 0x80FFFF, "horzAlign": 2, "vertAlign": 2, "frames": 0x02020202},
]
cells = [
    {"col": 0, "row": 0, "text": "Артикул", "format": 1},
    {"col": 1, "row": 0, "text": "Цена", "format": 1},
    {"col": 2, "row": 0, "text": "Дата", "format": 1},
    {"col": 3, "row": 0, "text": "Примечание", "format": 1},
    {"col": 0, "row": 1, "text": "12345", "format": 2},
    {"col": 1, "row": 1, "text": "1234,5", "format": 3},
    {"col": 2, "row": 1, "text": "31.12.2026", "format": 4},
    {"col": 3, "row": 1, "text": "<script>alert(1)</script>", "format": 0},
    {"col": 0, "row": 2, "text": "Итого", "format": 5, "join": [1, 4]},
]
src, sf = os.path.join(tmp, "s.json"), os.path.join(tmp, "s.sf")
with open(src, "w") as f:
    json.dump({"type": "grid", "fonts": ["ARIAL"], "formats": formats, "cells": cells,
               "colWidths": [90, 80, 80, 200], "rowHeights": [28]}, f, ensure_ascii=False)
subprocess.run([kelvo_sf, "build", src, sf], check=True)

out = {ext: os.path.join(tmp, "s" + ext) for ext in (".htm", ".xls", ".xlsx", ".dbf", ".pdf")}
for ext, path in out.items():
    r = run([kelvo_sf, "export", sf, path])
    check(r.returncode == 0 and os.path.getsize(path) > 0, f"export {ext}: {r.stderr}")


class Table(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.tags = [], None, []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "tr":
            self.rows.append([])
        if tag == "td":
            self.cell = dict(attrs, text="")
            self.rows[-1].append(self.cell)

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data


raw = open(out[".htm"], "rb").read()
check(b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""), "HTML lines end with CR LF")
t = Table()
t.feed(raw.decode("cp1251"))
check("script" not in t.tags, "no <script> element in the web page")
check(t.rows[1][3]["text"] == "<script>alert(1)</script>", "the markup is shown as text")
check(t.rows[1][1]["text"] == "1234,50 р.", "the price as the preview shows it")
check(t.rows[2][0].get("colspan") == "2" and t.rows[2][0].get("rowspan") == "3", "spans of the join")
check(len(t.rows[3]) == 2 and len(t.rows[4]) == 2, "covered positions write nothing")
check(t.rows[1][0]["class"] == "cf_2", "cells name their format's class")


def workbook(path):
    r = subprocess.run([PYTHON, read_workbook, path], capture_output=True, text=True)
    check(r.returncode == 0, f"reader accepts {path}: {r.stderr[-300:]}")
    return json.loads(r.stdout) if r.returncode == 0 else {"cells": {}}


for ext in (".xls", ".xlsx"):
    j = workbook(out[ext])
    c = j["cells"]
    check(c.get("1,0", {}).get("value") == "12345" and c["1,0"]["format"] == "@",
          f"{ext}: the article stays text with @")
    check(c.get("1,1", {}).get("value") == 1234.5 and c["1,1"]["format"] == '0.00" р."',
          f"{ext}: the price is a number with a quoted literal")
    check(c.get("1,3", {}).get("value") == "<script>alert(1)</script>", f"{ext}: markup kept as text")
    check(c.get("0,0", {}).get("bold") is True and c["0,0"]["fill"] == "C0FFC0", f"{ext}: font and fill")
    check(j.get("merges") == [[2, 5, 0, 2]], f"{ext}: the join merged {j.get('merges')}")
    check(j["portrait"] is True and j["scale"] == 100, f"{ext}: page setup")
with zipfile.ZipFile(out[".xlsx"]) as z:
    sheet = z.read("xl/worksheets/sheet1.xml").decode()
check("<v>1234.5</v>" in sheet, "the .xlsx number is written with a point under ru_RU")

again = os.path.join(tmp, "again.xls")
run([kelvo_sf, "export", sf, again])
check(open(again, "rb").read() == open(out[".xls"], "rb").read(), "the .xls bytes repeat")

dbf = subprocess.run([PYTHON, "-c",
                      "import sys, json, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                      "print(json.dumps({'f': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],"
                      " 'r': [dict((k, str(v)) for k, v in r.items()) for r in t]}, ensure_ascii=False))",
                      out[".dbf"]], capture_output=True, text=True)
check(dbf.returncode == 0, "dbfread accepts the table: " + dbf.stderr[-300:])
if dbf.returncode == 0:
    d = json.loads(dbf.stdout)
    check(d["f"][:3] == [["Артикул", "C", 10, 0], ["Цена", "N", 15, 2], ["Дата", "D", 8, 0]],
          f"dBASE fields {d['f']}")
    check(d["r"][0]["Цена"] == "1234.5" and d["r"][0]["Дата"] == "2026-12-31", "dBASE values, no comma")

text = subprocess.run(["pdftotext", "-layout", out[".pdf"], "-"], capture_output=True, text=True).stdout
check("<script>alert(1)</script>" in text and "Итого" in text, "the PDF shows the sheet's texts")

# Failures: an existing file stays as it was and no temporary file is left behind.
wide_src, wide_sf = os.path.join(tmp, "wide.json"), os.path.join(tmp, "wide.sf")
with open(wide_src, "w") as f:
    json.dump({"type": "grid", "cells": [{"col": c, "row": 0, "text": "x"} for c in range(300)]}, f)
subprocess.run([kelvo_sf, "build", wide_src, wide_sf], check=True)
keep = os.path.join(tmp, "keep.xls")
with open(keep, "w") as f:
    f.write("old")
r = run([kelvo_sf, "export", wide_sf, keep])
check(r.returncode == 1 and "xlsx" in r.stderr and open(keep).read() == "old",
      "a 300-column sheet refused as .xls, the old file kept: " + r.stderr)
r = run([kelvo_sf, "export", wide_sf, os.path.join(tmp, "wide.xlsx")])
check(r.returncode == 0, "the same sheet as .xlsx: " + r.stderr)
r = run([kelvo_sf, "export", sf, os.path.join(tmp, "no", "dir.htm")])
check(r.returncode == 1, "a missing folder: exit 1")
check(not [f for f in os.listdir(tmp) if ".tmp" in f], "no temporary file left behind")

# Reports built straight into each format; a failed build writes nothing.
for ext in (".htm", ".xls", ".xlsx", ".dbf", ".pdf", ".sf"):
    path = os.path.join(tmp, "hello" + ext)
    r = run([kelvo_report, "build", hello_rpt, "-o", path])
    check(r.returncode == 0 and os.path.getsize(path) > 0, f"kelvo-report -o {ext}: {r.stderr}")
check("Привет, мир!" in open(os.path.join(tmp, "hello.htm"), "rb").read().decode("cp1251"),
      "the report's text in its web page")
broken = os.path.join(tmp, "broken.rpt")
with open(broken, "wb") as f:
    f.write(b"not a report")
for ext in (".htm", ".xls"):
    path = os.path.join(tmp, "broken" + ext)
    r = run([kelvo_report, "build", broken, "-o", path])
    check(r.returncode == 1 and not os.path.exists(path), f"a failed build writes no {ext}")

if not failures:
    shutil.rmtree(tmp, ignore_errors=True)
sys.exit(1 if failures else 0)
