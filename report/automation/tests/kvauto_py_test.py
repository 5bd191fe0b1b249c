"""kvauto.py end to end: register the server, build a report headless, read the results back
with kelvo-sf and independent readers, Qt loaded only for PDF, and the failures a Python caller
sees.
Usage: kvauto_py_test.py BIN_DIR IDDOC_REPORT.json"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

BIN, REPORT_JSON = sys.argv[1], sys.argv[2]
os.environ["KVAUTO_LIB"] = os.path.join(BIN, "libkvauto.so")
import kvauto  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_result  # noqa: E402


class KvautoPython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        os.environ["KVAUTO_REGISTRY"] = os.path.join(cls.tmp.name, "reg")
        cls.rpt = os.path.join(cls.tmp.name, "R.rpt")
        subprocess.run([os.path.join(BIN, "kelvo-sf"), "build", REPORT_JSON, cls.rpt], check=True)
        kvauto.register(os.path.join(BIN, "KelvoReport.ocx"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def texts(self, sf):
        out = subprocess.run([os.path.join(BIN, "kelvo-sf"), "dump", sf], check=True,
                             capture_output=True).stdout
        return [c["text"] for c in json.loads(out)["cells"]]

    def test_execute_writes_the_variable(self):
        r = kvauto.Dispatch("KelvoReport.GenerateReport")
        r.FileName = self.rpt
        r.RunTimeLibPath = BIN + "/"
        r.AddVariable("IDDOC", 15, 1)
        out = os.path.join(self.tmp.name, "out.sf")
        r.ResultFileName = out
        self.assertIsNone(r.Execute())
        self.assertEqual(self.texts(out), ["Заказ 15"])
        self.assertEqual(r.FileName, self.rpt)
        self.assertEqual(r.deleteafterbuild, 0)  # names without regard to case
        r.FontSize = "12"                          # coerced to the declared integer
        self.assertEqual(r.FontSize, 12)
        self.assertIs(r.AutoPrint, False)

    def test_results_by_extension(self):
        r = kvauto.Dispatch("KelvoReport.GenerateReport")
        r.FileName = self.rpt
        r.RunTimeLibPath = BIN + "/"
        for ext in [".htm", ".xls", ".xlsx", ".dbf", ".pdf"]:
            with self.subTest(ext=ext):
                out = os.path.join(self.tmp.name, "res" + ext)
                r.AddVariable("IDDOC", 18, 1)
                r.ResultFileName = out
                r.Execute()
                self.assertIn("Заказ 18", read_result.texts(out))

    def test_quick_table_report(self):
        csv = os.path.join(self.tmp.name, "p.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("FID,FNAME,FPRICE\n1,Болт,2.5\n2,Гайка,1.25\n")
        r = kvauto.Dispatch("KelvoReport.GenerateReport")
        h = r.Rpt_OpenCsv(csv)
        r.Rpt_SetDataSet(h)
        r.Rpt_SetTitle("Отчет: \"Товары\"")
        r.Rpt_AddColumn("Наименование", "FNAME", 250)
        r.Rpt_AddColumn("Цена", "FPRICE", 80)
        r.Rpt_AddPickListItem(0, "Болт", "болт М6")
        out = os.path.join(self.tmp.name, "q.xls")
        r.ResultFileName = out
        r.Rpt_Create()
        self.assertEqual(r.Rpt_LastError, "")
        self.assertEqual(r.Rpt_DefaultFileName, "Товары")
        texts = read_result.texts(out)
        for t in ["Наименование", "болт М6"]:
            self.assertIn(t, texts)
        self.assertTrue(any(t.startswith("Итоги:") for t in texts), texts)
        with self.assertRaises(kvauto.KvError) as e:
            r.Rpt_AddPickListItem(0, "a", "b")  # the build cleared the columns
        self.assertIn("there is no column 0", e.exception.text)
        r.Rpt_FreeSource(h)

    def test_qt_is_loaded_for_pdf_only(self):
        # A fresh process: the .sf result leaves Qt out of it; AutoPrint to "pdf:" brings the
        # Qt side in, makes the application the process lacks, and the process ends cleanly.
        pdf = os.path.join(self.tmp.name, "auto.pdf")
        code = """
import os, kvauto
def qt():
    return any("libQt6Gui" in l for l in open("/proc/self/maps"))
r = kvauto.Dispatch("KelvoReport.GenerateReport")
r.FileName = %r
r.RunTimeLibPath = %r
r.ResultFileName = %r
r.Execute()
print("sf", qt())
r.ResultFileName = ""
r.AutoPrint = True
r.PrinterName = "pdf:" + %r
r.AddVariable("IDDOC", 19, 1)
r.Execute()
print("pdf", qt())
""" % (self.rpt, BIN + "/", os.path.join(self.tmp.name, "q.sf"), pdf)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)  # the server picks offscreen itself
        p = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.split("\n")[:2], ["sf False", "pdf True"])
        self.assertIn("Заказ 19", read_result.texts(pdf))

    def test_failures_raise_with_status_and_text(self):
        r = kvauto.Dispatch("KelvoReport.GenerateReport")
        r.FileName = "/nope.rpt"
        r.ResultFileName = os.path.join(self.tmp.name, "x.sf")
        with self.assertRaises(kvauto.KvError) as e:
            r.Execute()
        self.assertIn('"/nope.rpt": нет такого файла или папки', e.exception.text)
        self.assertEqual(e.exception.status & 0xFFFFFFFF, 0x80020009)
        with self.assertRaises(kvauto.KvError) as e:
            r.NoSuchThing
        self.assertEqual(e.exception.status & 0xFFFFFFFF, 0x80020006)
        with self.assertRaises(kvauto.KvError) as e:
            r.AddVariable("X", 1)
        self.assertEqual(e.exception.status & 0xFFFFFFFF, 0x8002000E)
        r.FileName = self.rpt
        r.ResultFileName = os.path.join(self.tmp.name, "x.doc")
        with self.assertRaises(kvauto.KvError) as e:
            r.Execute()
        self.assertIn("unknown extension", e.exception.text)
        with self.assertRaises(kvauto.KvError) as e:
            kvauto.Dispatch("No.Such.Class")
        self.assertEqual(e.exception.status & 0xFFFFFFFF, 0x80040154)

    def test_texts_round_trip(self):
        r = kvauto.Dispatch("KelvoReport.GenerateReport")
        for text in ["Отчёт", "5 €", "中 😀", ""]:
            r.FontName = text
            self.assertEqual(r.FontName, text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
