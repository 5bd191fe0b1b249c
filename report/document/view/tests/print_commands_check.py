#!/usr/bin/env python3
"""The printing command lines, under ru_RU.UTF-8 made with localedef: kelvo-sf pages, export and
kelvo-report build -o OUT.pdf, read back with pdfinfo and pdftotext; their errors and exit codes.
Usage: print_commands_check.py KELVO_SF KELVO_REPORT HELLO_RPT MAKE_SAMPLE_PY"""
import json
import os
import subprocess
import sys
import tempfile

kelvo_sf, kelvo_report, hello_rpt, make_sample = sys.argv[1:5]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


tmp = tempfile.mkdtemp(prefix="print-commands-")
env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("QT_QPA_PLATFORM", None)  # the tools must choose offscreen themselves
env["XDG_RUNTIME_DIR"] = tmp
# A Russian locale without touching the system: compiled into the test's own folder.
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


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def page_text(path, n):
    return subprocess.run(["pdftotext", "-layout", "-f", str(n), "-l", str(n), path, "-"],
                          capture_output=True, text=True).stdout


src = os.path.join(tmp, "sample.json")
sf = os.path.join(tmp, "sample.sf")
subprocess.run([sys.executable, make_sample, src], check=True)
subprocess.run([kelvo_sf, "build", src, sf], check=True)

r = run([kelvo_sf, "pages", sf])
check(r.returncode == 0, "pages exits 0: " + r.stderr)
pages = json.loads(r.stdout)["pages"]
n = len(pages)
check(n > 4, f"the sample spans several pages ({n})")
check(pages[0]["firstRow"] == 0 and pages[0]["lastRow"] == 9, "the break at row 10 ends the first band")
check(all(p["headers"] == [] for p in pages if p["firstRow"] == 0), "no header repeated on the first band")
check(all(len(p["headers"]) == 1 and p["headers"][0]["row"] == p["firstRow"]
          for p in pages if p["firstRow"] > 0), "one header above each page of later bands")
check(all(p["fixed"] == [{"index": 0}] for p in pages if p["firstCol"] > 0 and p["firstRow"] > 0),
      "fixed columns A-B on every page further across")

pdf = os.path.join(tmp, "sample.pdf")
r = run([kelvo_sf, "export", sf, pdf])
check(r.returncode == 0, "export exits 0: " + r.stderr)
check(pdf_pages(pdf) == n, f"the PDF has the {n} listed pages")
check(f"2/{n}" in page_text(pdf, 2), "page 2 shows 2/N in its title")
for i, p in enumerate(pages, start=1):
    text = page_text(pdf, i)
    if p["firstRow"] > 0:
        marker = f"({p['firstCol'] + 1})"
        check(text.count(marker) == 1, f"page {i}: the header once ({marker})")
    if p["firstCol"] > 0 and p["fixed"]:
        check("Строка" in text, f"page {i}: column A again at the left")
check(not [f for f in os.listdir(tmp) if ".tmp" in f], "no temporary file left behind")

part = os.path.join(tmp, "part.pdf")
r = run([kelvo_sf, "export", sf, part, "--from", "3", "--to", "99"])
check(r.returncode == 0 and pdf_pages(part) == n - 2, "--from 3 --to 99 gives N - 2 pages")
check(f"3/{n}" in page_text(part, 1), "a partial PDF keeps the document's page numbers")

# Errors: no page in the range, an empty sheet, a bad file: exit 1 and nothing written; bad
# arguments: exit 2.
nothing = os.path.join(tmp, "nothing.pdf")
r = run([kelvo_sf, "export", sf, nothing, "--from", str(n + 1)])
check(r.returncode == 1 and not os.path.exists(nothing) and r.stderr, "range past the end: exit 1")
empty_src, empty_sf = os.path.join(tmp, "empty.json"), os.path.join(tmp, "empty.sf")
with open(empty_src, "w") as f:
    json.dump({"type": "grid"}, f)
subprocess.run([kelvo_sf, "build", empty_src, empty_sf], check=True)
r = run([kelvo_sf, "export", empty_sf, nothing])
check(r.returncode == 1 and not os.path.exists(nothing), "empty sheet: exit 1, nothing written")
bad = os.path.join(tmp, "bad.sf")
with open(bad, "wb") as f:
    f.write(b"\x05\x00\x00\x00junk")
r = run([kelvo_sf, "export", bad, nothing])
check(r.returncode == 1 and not os.path.exists(nothing), "damaged file: exit 1, nothing written")
for args in (["--from", "0"], ["--to", "x"], ["--from", "5", "--to", "2"], ["--bogus"]):
    r = run([kelvo_sf, "export", sf, nothing] + args)
    check(r.returncode == 2 and not os.path.exists(nothing), f"bad arguments {args}: exit 2")
r = run([kelvo_sf, "print", sf, "--printer", "no-such-printer-here"])
check(r.returncode == 1, "unknown printer: exit 1")

# A report built straight into a PDF, without a display.
rep = os.path.join(tmp, "hello.pdf")
r = run([kelvo_report, "build", hello_rpt, "-o", rep])
check(r.returncode == 0 and pdf_pages(rep) >= 1, "kelvo-report -o OUT.pdf: " + r.stderr)
check("Привет, мир!" in page_text(rep, 1), "the report's text is in its PDF")
r = run([kelvo_report, "build", hello_rpt, "-o", nothing, "--from", "2"])
check(r.returncode == 1 and not os.path.exists(nothing), "kelvo-report: empty range, exit 1")

sys.exit(1 if failures else 0)
