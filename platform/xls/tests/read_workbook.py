#!/usr/bin/python3
"""Reads a workbook back with an independent reader and prints what it holds as JSON.
Usage: read_workbook.py FILE [ROW,COL ...] (listed cells: values only).

.xls through xlrd (formatting_info: fonts, formats, colours, borders, merges, sizes, setup);
.xlsx through openpyxl."""
import json
import sys


def xls_page_setup(path):
    """xlrd skips the page setup: margins and SETUP read from the sheet's records directly."""
    import struct
    import xlrd.compdoc
    data = open(path, "rb").read()
    stream = xlrd.compdoc.CompDoc(data).get_named_stream("Workbook")
    pos, sheet, out = 0, False, {"margins": [None] * 4}
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x0809:
            sheet = struct.unpack_from("<H", body, 2)[0] == 0x10
        elif sheet and rid in (0x26, 0x27, 0x28, 0x29):
            out["margins"][[0x26, 0x27, 0x28, 0x29].index(rid)] = struct.unpack("<d", body)[0]
        elif sheet and rid == 0xA1:
            paper, scale, _, _, _, options = struct.unpack_from("<6H", body)
            out.update(paper=paper, scale=scale, portrait=bool(options & 2))
        elif sheet and rid == 0x0A:
            break
    return out


def xls_title(path):
    """The document title from the summary information, decoded by its code page (olefile)."""
    import olefile
    ole = olefile.OleFileIO(path)
    try:
        if not ole.exists("\x05SummaryInformation"):
            return None
        meta = ole.get_metadata()
        if meta.title is None:
            return None
        return meta.title.decode("cp%d" % (meta.codepage or 1252))
    finally:
        ole.close()


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_index(0)
    out = {"sheet": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "cells": {},
           "merges": [list(m) for m in sh.merged_cells],
           "colwidths": {str(c): i.width for c, i in sh.colinfo_map.items()},
           "rowheights": {str(r): i.height for r, i in sh.rowinfo_map.items()},
           }
    out.update(xls_page_setup(path))
    out["title"] = xls_title(path)
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            b = xf.border
            def rgb(i):
                v = book.colour_map.get(i)
                return None if v is None else "%02X%02X%02X" % v
            out["cells"]["%d,%d" % (r, c)] = {
                "type": {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
                         xlrd.XL_CELL_BLANK: "blank"}.get(cell.ctype, str(cell.ctype)),
                "value": cell.value,
                "format": book.format_map[xf.format_key].format_str,
                "font": font.name, "size": font.height / 20, "bold": bool(font.bold),
                "italic": bool(font.italic), "underline": bool(font.underlined),
                "color": rgb(font.colour_index),
                "borders": [b.left_line_style, b.right_line_style, b.top_line_style,
                            b.bottom_line_style],
                "bordercolor": rgb(b.left_colour_index) if b.left_line_style else None,
                "fill": rgb(xf.background.pattern_colour_index)
                        if xf.background.fill_pattern == 1 else None,
                "halign": xf.alignment.hor_align, "valign": xf.alignment.vert_align,
                "wrap": bool(xf.alignment.text_wrapped), "rotation": xf.alignment.rotation,
            }
    return out


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sh = book.worksheets[0]
    out = {"sheet": sh.title, "title": book.properties.title, "nrows": sh.max_row,
           "ncols": sh.max_column, "cells": {},
           "merges": [[m.min_row - 1, m.max_row, m.min_col - 1, m.max_col]
                      for m in sh.merged_cells.ranges],
           "colwidths": {}, "rowheights": {},
           "margins": [sh.page_margins.left, sh.page_margins.right, sh.page_margins.top,
                       sh.page_margins.bottom],
           "scale": int(sh.page_setup.scale or 100),  # absent means 100
           "portrait": sh.page_setup.orientation != "landscape",
           "paper": int(sh.page_setup.paperSize or 0)}
    for key, dim in sh.column_dimensions.items():
        if dim.width:
            out["colwidths"][str(openpyxl.utils.column_index_from_string(key) - 1)] = dim.width
    for key, dim in sh.row_dimensions.items():
        if dim.height:
            out["rowheights"][str(key - 1)] = dim.height
    for row in sh.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            f = cell.font
            b = cell.border
            def col(c):
                return None if c is None or c.rgb is None or not isinstance(c.rgb, str) else c.rgb[-6:]
            out["cells"]["%d,%d" % (cell.row - 1, cell.column - 1)] = {
                "type": "number" if isinstance(cell.value, (int, float)) else
                        "blank" if cell.value is None else "text",
                "value": cell.value, "format": cell.number_format,
                "font": f.name, "size": f.sz, "bold": bool(f.b), "italic": bool(f.i),
                "underline": bool(f.u), "color": col(f.color),
                "borders": [b.left.style, b.right.style, b.top.style, b.bottom.style],
                "bordercolor": col(b.left.color) if b.left.style else None,
                "fill": col(cell.fill.fgColor) if cell.fill.fill_type == "solid" else None,
                "halign": cell.alignment.horizontal, "valign": cell.alignment.vertical,
                "wrap": bool(cell.alignment.wrap_text), "rotation": cell.alignment.text_rotation,
            }
    return out


def read_some(path, keys):
    """Values of the listed cells only ("row,col"), without formatting: quick for big files."""
    import xlrd
    sh = xlrd.open_workbook(path, on_demand=True).sheet_by_index(0)
    cells = {}
    for key in keys:
        r, c = map(int, key.split(","))
        cells[key] = {"value": sh.cell_value(r, c)}
    return {"nrows": sh.nrows, "ncols": sh.ncols, "cells": cells}


if __name__ == "__main__":
    path = sys.argv[1]
    if len(sys.argv) > 2:
        json.dump(read_some(path, sys.argv[2:]), sys.stdout, ensure_ascii=False)
        sys.exit(0)
    data = read_xlsx(path) if path.lower().endswith(".xlsx") else read_xls(path)
    json.dump(data, sys.stdout, ensure_ascii=False, default=str)
