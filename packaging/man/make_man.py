#!/usr/bin/env python3
"""Makes the gzipped manual pages of the installed commands from man/commands.txt.

    make_man.py SOURCE OUTDIR VERSION

Writes OUTDIR/NAME.1.gz for every "@page NAME" of SOURCE (format described at its top). The
output is reproducible: no dates, gzip without a name or time stamp.
"""
import gzip
import os
import re
import sys


def roff_text(text):
    """Escapes a line of plain text for roff."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def parse(source):
    """Pages as dicts (name, summary, synopsis, sections) and the common sections."""
    pages, common, current = [], [], None
    section = None
    for raw in open(source, encoding="utf-8"):
        line = raw.rstrip("\n")
        if line.startswith("#"):
            continue
        if line.startswith("@page "):
            current = {"name": line[6:].strip(), "summary": "", "synopsis": "", "sections": []}
            pages.append(current)
            section = None
        elif line.startswith("@common"):
            current = {"sections": common}
            section = None
        elif line.startswith("@summary "):
            current["summary"] = line[9:].strip()
        elif line.startswith("@synopsis "):
            current["synopsis"] = line[10:].strip()
        elif line.startswith("@section "):
            section = {"title": line[9:].strip(), "items": []}
            current["sections"].append(section)
        elif section is not None:
            section["items"].append(line)
        elif line.strip():
            raise SystemExit("make_man: text outside a section: %r" % line)
    for page in pages:
        if not page["summary"] or not page["synopsis"]:
            raise SystemExit("make_man: page %s lacks @summary or @synopsis" % page["name"])
    return pages, common


def render_section(section):
    out = [".SH " + section["title"]]
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(roff_text(l) for l in paragraph)
            paragraph.clear()

    for line in section["items"]:
        option = re.match(r"^  (\S.*?): (.*)$", line)
        if option:
            flush()
            out.append(".TP")
            out.append(".B " + roff_text(option.group(1)))
            out.append(roff_text(option.group(2)))
        elif not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
    flush()
    return out


def render(page, common, version):
    name = page["name"]
    out = ['.TH %s 1 "" "Zentra %s" "User Commands"' % (name.upper().replace("-", "\\-"), version),
           ".SH NAME", "%s \\- %s" % (roff_text(name), roff_text(page["summary"])),
           ".SH SYNOPSIS", ".B " + roff_text(page["synopsis"])]
    for section in page["sections"] + common:
        out.extend(render_section(section))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: make_man.py SOURCE OUTDIR VERSION")
    source, outdir, version = sys.argv[1:]
    pages, common = parse(source)
    os.makedirs(outdir, exist_ok=True)
    for page in pages:
        target = os.path.join(outdir, page["name"] + ".1.gz")
        data = render(page, common, version).encode("utf-8")
        with open(target + ".tmp", "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
                z.write(data)
        os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
