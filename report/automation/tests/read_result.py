#!/usr/bin/python3
"""Prints the texts a result file holds, one per line (UTF-8), read back by an independent
reader chosen by the file's extension: html.parser for a web page, xlrd for ".xls", zipfile for
".xlsx", dbfread for ".dbf", pdftotext for ".pdf". Exit 1 when the reader refuses the file.
Usage: read_result.py FILE"""
import os
import re
import subprocess
import sys
import zipfile
from html.parser import HTMLParser


def html_texts(path):
    class Cells(HTMLParser):
        def __init__(self):
            super().__init__()
            self.texts, self.inside = [], False

        def handle_starttag(self, tag, attrs):
            self.inside = self.inside or tag == "td"

        def handle_endtag(self, tag):
            self.inside = self.inside and tag != "td"

        def handle_data(self, data):
            if self.inside and data.strip():
                self.texts.append(data.strip())

    with open(path, "rb") as f:
        raw = f.read()
    charset = re.search(rb"charset=([-\w]+)", raw)
    parser = Cells()
    parser.feed(raw.decode(charset.group(1).decode() if charset else "utf-8"))
    return parser.texts


def xls_texts(path):
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    return [str(sh.cell_value(r, c)) for r in range(sh.nrows) for c in range(sh.ncols)
            if str(sh.cell_value(r, c)).strip()]


def xlsx_texts(path):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            raise ValueError("damaged archive")
        xml = "".join(z.read(n).decode("utf-8") for n in z.namelist()
                      if n == "xl/sharedStrings.xml" or n.startswith("xl/worksheets/"))
    texts = re.findall(r"<t(?: [^>]*)?>([^<]*)</t>", xml) + re.findall(r"<v>([^<]*)</v>", xml)
    return [t for t in texts if t.strip()]


def dbf_texts(path):
    """The field names (the grid's first row) and then the records' values."""
    import dbfread
    table = dbfread.DBF(path, char_decode_errors="strict")
    return list(table.field_names) + [str(v).strip() for rec in table for v in rec.values()
                                      if str(v).strip()]


def pdf_texts(path):
    out = subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True)
    return [line.strip() for line in out.stdout.decode("utf-8").splitlines() if line.strip()]


READERS = {".htm": html_texts, ".html": html_texts, ".xls": xls_texts, ".xlsx": xlsx_texts,
           ".dbf": dbf_texts, ".pdf": pdf_texts}


def texts(path):
    return READERS[os.path.splitext(path)[1].lower()](path)


if __name__ == "__main__":
    try:
        for t in texts(sys.argv[1]):
            print(t)
    except Exception as e:  # the reader's refusal is the finding
        print("read_result.py: %s: %s" % (sys.argv[1], e), file=sys.stderr)
        sys.exit(1)
