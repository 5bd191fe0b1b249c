#!/usr/bin/python3
"""The same cells as the order workbook of N lines, written by python3-xlwt into memory.
Prints the median time of a few runs in seconds. Usage: xlwt_same_cells.py N [RUNS]"""
import io
import sys
import time

import xlwt

n = int(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    sh = book.add_sheet("Sheet1")
    whole = xlwt.easyxf(num_format_str="#0")
    sh.write(0, 0, "Заказ  №42 от 13.12.2026.")
    for r, t in ((2, "От кого:"), (3, "Наименование: ООО Ромашка"), (4, "Адрес:  Москва"),
                 (5, "Тел.:  +7 495 1234567"), (6, "E-mail:  a@b.ru"), (7, "-" * 53),
                 (8, "Заказ на поставку продукции"), (9, "Примечание:  Примечание")):
        sh.write(r, 0, t)
    for c, t in enumerate(["Номер", "Наименование", "Цена", "Кол-во", "Сумма", "Каталог", "х-код"]):
        sh.write(11, c, t)
    q = a = 0
    for i in range(n):
        row = 12 + i
        price = 100 + i % 997 * 0.37
        qty = 1 + i % 9
        sh.write(row, 0, "ZT-%d" % (100000 + i))
        sh.write(row, 1, "Товар номер %d" % i)
        sh.write(row, 2, price)
        sh.write(row, 3, qty, whole)
        sh.write(row, 4, price * qty)
        sh.write(row, 5, "Группа %d" % (i % 50))
        if i % 3:
            sh.write(row, 6, "X%d" % i)
        q += qty
        a += price * qty
    sh.write(12 + n, 2, "Итого:")
    sh.write(12 + n, 3, q, whole)
    sh.write(12 + n, 4, a)
    out = io.BytesIO()
    book.save(out)
    times.append(time.perf_counter() - t0)
times.sort()
print(times[len(times) // 2])
