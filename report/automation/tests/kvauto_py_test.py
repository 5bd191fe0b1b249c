"""kvauto.py end to end: register the server, build a report headless, read the result back
with kelvo-sf, and the failures a Python caller sees.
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
