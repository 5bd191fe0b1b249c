#!/usr/bin/env python3
"""Writes the JSON source of a print sample: a 200 x 30 table with a header group above it,
fixed columns A-B over the table rows, a page break at row 10, a running title with the page
number, and on its first rows fills, a join, a failing data format, an overflowing text and a
hidden row and column. Usage: make_print_sample.py OUT.json [ROWS]"""
import json
import sys

rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200
cols = 30
formats = [
    {},                                                   # 0 default
    {"fillColor": 0xC0FFC0, "fontStyle": 1, "frames": 0x01010101, "horzAlign": 2},  # header
    {"fillColor": 0xFFE0C0},                              # light blue fill
    {"dataFormat": "Дата=dd.mm.yyyy"},                    # fails on a non-date text
    {"dataFormat": "#,##0.00", "horzAlign": 1},           # amounts
    {"fillColor": 0x80FFFF, "horzAlign": 2, "vertAlign": 2, "frames": 0x02020202},  # join
]
cells = []
for c in range(cols):
    cells.append({"col": c, "row": 0, "text": f"Колонка {c + 1}", "format": 1, "group": 0})
    cells.append({"col": c, "row": 1, "text": f"({c + 1})", "format": 1, "group": 0})
for r in range(2, rows):
    for c in range(cols):
        if c == 0:
            text, fmt = f"Строка {r - 1}", 2
        elif c == 1:
            text, fmt = "", 0
        else:
            text, fmt = str((r * 7 + c * 13) % 1000 + 0.5).replace(".", ","), 4
        cells.append({"col": c, "row": r, "text": text, "format": fmt, "group": 1})
# Row 3: an overflowing text in B over emptied C-E; row 4: a failing date; rows 5-6: a join.
for cell in cells:
    if cell["row"] == 3 and cell["col"] == 1:
        cell["text"] = "длинный текст переходит на соседние ячейки"
    if cell["row"] == 3 and cell["col"] in (2, 3, 4):
        cell["text"], cell["format"] = "", 0
    if cell["row"] == 4 and cell["col"] == 2:
        cell["text"], cell["format"] = "не дата", 3
    if cell["row"] == 5 and cell["col"] == 2:
        cell["text"], cell["format"], cell["join"] = "Объединение", 5, [4, 6]
cells = [c for c in cells if not (c["row"] in (5, 6) and c["col"] in (2, 3, 4) and "join" not in c)]
col_widths = [0] * cols
col_widths[5] = 1            # a hidden column
row_heights = [0] * rows
row_heights[7] = 1           # a hidden row
grid = {
    "type": "grid",
    "topTitle": "[]:[]:[@PAGE/@PAGES]",
    "bottomTitle": "[Печать документа]:[]:[]",
    "fonts": ["ARIAL"],
    "formats": formats,
    "colWidths": col_widths,
    "rowHeights": row_heights,
    "cells": cells,
    "headerGroups": [{"firstGroup": 0, "groups": [1],
                      "cells": [[c, r] for r in (0, 1) for c in range(cols)]}],
    "fixedCols": [{"firstCol": 0, "lastCol": 1, "firstRow": 2, "lastRow": rows - 1}],
    "pageBreaks": [10],
}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(grid, f, ensure_ascii=False)
