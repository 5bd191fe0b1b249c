#!/usr/bin/env python3
"""The Debian package as a user gets it: its control fields and file list, then the programs
run from a copy unpacked into a throw-away root with a fresh HOME.

    package_test.py DEB VERSION [PackageTest.test_NAME]

Every case unpacks the package itself (dpkg-deb -x, or dpkg --instdir for the upgrade), so the
cases are independent. Nothing is installed on the machine.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

DEB = VERSION = None

PROGRAMS = ["zentra", "kelvo-report", "kelvo-sf", "kelvo-view", "kvauto", "zentra-update",
            "zentra-order"]
LIBRARIES = ["KelvoReport.ocx", "KelvoReportQt.so", "libkvauto.so", "Runtime.lib",
             "RuntimeUi.so", "Morvane.dll", "MorvaneUi.so"]
# Debian packages of the libraries the programs link, and what they load at run time.
RUNTIME_DEPENDS = ["libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6",
                   "libfbclient2", "firebird3.0-server-core", "libcurl4", "libzip4",
                   "libpugixml1v5", "libnettle8", "libffi8", "libxlsxwriter4", "libchm1",
                   "qt6-qpa-plugins", "fonts-liberation2"]


def run(cmd, env=None, check=True, **kw):
    p = subprocess.run(cmd, env=env, capture_output=True, text=True, **kw)
    if check and p.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (cmd, p.returncode, p.stdout, p.stderr))
    return p


def isql(db, sql):
    """Runs SQL on an embedded catalogue with the Firebird tool; answers the output."""
    return run(["isql-fb", "-q", "-ch", "UTF8", db], input=sql).stdout


def snapshot(root):
    """Every file under root with its size and modification time."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames + dirnames:
            p = os.path.join(dirpath, name)
            st = os.lstat(p)
            out[os.path.relpath(p, root)] = (st.st_size, st.st_mtime_ns)
    return out


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zentra-pkg-")
        self.root = os.path.join(self.tmp, "root")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.user = os.path.join(self.home, ".local", "share", "zentra")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def extract(self):
        run(["dpkg-deb", "-x", DEB, self.root])

    def env(self, **extra):
        """A user's environment: fresh HOME, no program folder or registry named, no loader
        path, no display."""
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8",
               "QT_QPA_PLATFORM": "offscreen"}
        env.update(extra)
        return env

    def program(self, name):
        return os.path.join(self.root, "usr", "bin", name)

    def zentra(self, *args, screenshot="shot.png"):
        """zentra --screenshot from the unpacked package; answers the process."""
        shot = os.path.join(self.tmp, screenshot)
        p = run([self.program("zentra"), "--screenshot", shot, *args], env=self.env(),
                check=False, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertGreater(os.path.getsize(shot), 10000, "a real picture of the window")
        return p

    def test_ControlAndFiles(self):
        fields = {}
        for line in run(["dpkg-deb", "-f", DEB]).stdout.splitlines():
            if line and not line[0].isspace():
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        self.assertEqual(fields["Package"], "zentra")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], "amd64")
        for key in ("Section", "Maintainer", "Description", "Installed-Size"):
            self.assertTrue(fields.get(key), key)
        depends = {re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")}
        for name in RUNTIME_DEPENDS:
            self.assertIn(name, depends)
        self.assertFalse([d for d in depends if d.endswith("-dev")], "no build-only packages")

        listing = run(["dpkg-deb", "-c", DEB]).stdout.splitlines()
        paths = {line.split()[-1] if "->" not in line else line.split()[-3] for line in listing}
        owners = {line.split()[1] for line in listing}
        self.assertEqual(owners, {"root/root"})
        expected = (["./usr/bin/" + p for p in PROGRAMS]
                    + ["./usr/lib/zentra/" + l for l in LIBRARIES]
                    + ["./usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS]
                    + ["./usr/share/zentra/empty/Zentra.fdb",
                       "./usr/share/zentra/empty/Html/template.css",
                       "./usr/share/zentra/demo/Zentra.fdb",
                       "./usr/share/zentra/demo/Html/template.css",
                       "./usr/share/zentra/reports/order.rpt",
                       "./usr/share/kvauto/classes/KelvoReport.GenerateReport.ini",
                       "./usr/lib/python3/dist-packages/kvauto.py",
                       "./usr/share/applications/zentra.desktop",
                       "./usr/share/applications/kelvo-view.desktop",
                       "./usr/share/applications/kelvo-view-template.desktop",
                       "./usr/share/mime/packages/zentra.xml",
                       "./usr/share/icons/hicolor/scalable/apps/zentra.svg",
                       "./usr/share/icons/hicolor/48x48/apps/zentra.png",
                       "./usr/share/icons/hicolor/256x256/apps/zentra.png",
                       "./usr/share/doc/zentra/copyright",
                       "./usr/share/doc/zentra/changelog.gz"])
        for path in expected:
            self.assertIn(path, paths)
        self.assertFalse([p for p in paths if not p.startswith("./usr/") and p != "./"],
                         "everything under /usr")
        self.assertNotIn("./usr/bin/Zentra", paths)

        self.extract()
        # Programs find their libraries through RUNPATH alone; nothing points into a build tree.
        for name in PROGRAMS:
            dyn = run(["readelf", "-d", self.program(name)]).stdout
            self.assertIn("Library runpath: [$ORIGIN/../lib/zentra]", dyn, name)
            self.assertNotIn("(RPATH)", dyn, name)
            ldd = run(["ldd", self.program(name)]).stdout
            self.assertNotIn("not found", ldd, name)
        for name in LIBRARIES:
            dyn = run(["readelf", "-d", os.path.join(self.root, "usr/lib/zentra", name)]).stdout
            self.assertNotIn("build", dyn, name)
        for desktop in ("zentra", "kelvo-view", "kelvo-view-template"):
            run(["desktop-file-validate",
                 os.path.join(self.root, "usr/share/applications", desktop + ".desktop")])
        entry = read(os.path.join(self.root, "usr/share/applications/zentra.desktop"))
        self.assertIn("Name[ru]=", entry)
        self.assertIn("Categories=Office;", entry)
        for p in PROGRAMS:
            page = run(["man", "-l", os.path.join(self.root, "usr/share/man/man1", p + ".1.gz")],
                       env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80"}).stdout
            self.assertIn(p, page)
            self.assertIn("SYNOPSIS", page)

    def test_FirstStart(self):
        self.extract()
        before = snapshot(self.root)
        p = self.zentra(screenshot="first-start.png")
        shutil.copy(os.path.join(self.tmp, "first-start.png"), os.getcwd())
        self.assertIn(self.user, p.stderr, "says where the folder is")
        for item in ("Zentra.fdb", "Html/template.css", "AppUpdates", "Orders", "ProdImg"):
            self.assertTrue(os.path.exists(os.path.join(self.user, item)), item)
        self.assertTrue(os.access(os.path.join(self.user, "Zentra.fdb"), os.W_OK))
        self.assertEqual(snapshot(self.root), before, "nothing written under the package's root")

        # Second start: the folder is there; the catalogue is not copied again.
        stamp = os.stat(os.path.join(self.user, "Html/template.css")).st_mtime_ns
        p = self.zentra()
        self.assertNotIn("Создана папка", p.stderr)
        self.assertEqual(os.stat(os.path.join(self.user, "Html/template.css")).st_mtime_ns, stamp)

        # A supplier's program installer of the next version is saved but never run.
        major, minor = (int(x) for x in VERSION.split(".")[:2])
        nxt = "%d.0" % (major + 1) if minor == 99 else "%d.%d" % (major, minor + 1)
        marker = os.path.join(self.tmp, "installer-ran")
        installer = os.path.join(self.user, "AppUpdates", "zt-upd-%s.exe" % nxt)
        with open(installer, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % marker)
        os.chmod(installer, 0o755)
        p = self.zentra()
        self.assertIn(installer, p.stderr)
        self.assertIn("менеджером пакетов", p.stderr)
        self.assertFalse(os.path.exists(marker), "the installer must not run")

        # --home keeps naming the folder as before.
        portable = os.path.join(self.tmp, "portable")
        shutil.copytree(os.path.join(self.root, "usr/share/zentra/empty"), portable)
        self.zentra("--home", portable)
        self.assertTrue(os.path.exists(os.path.join(portable, "ZentraCat.lock")))

    def test_Automation(self):
        self.extract()
        p = run([self.program("kvauto"), "describe", "KelvoReport.GenerateReport"],
                env=self.env())
        for member in ("FileName", "Execute", "RunTimeLibPath", "AddVariable"):
            self.assertIn(member, p.stdout)
        listed = run([self.program("kvauto"), "list"], env=self.env()).stdout
        self.assertIn(os.path.join(self.root, "usr/lib/zentra/KelvoReport.ocx"), listed)
        script = ("import kvauto\n"
                  "r = kvauto.Dispatch('KelvoReport.GenerateReport')\n"
                  "r.FileName = 'order.rpt'\n"
                  "print(kvauto.__file__)\n"
                  "print(r.FileName)\n")
        p = run(["/usr/bin/python3", "-c", script],
                env=self.env(PYTHONPATH=os.path.join(self.root, "usr/lib/python3/dist-packages")))
        lines = p.stdout.splitlines()
        self.assertTrue(lines[0].startswith(self.root), lines)
        self.assertEqual(lines[1], "order.rpt")

    def test_OrderReport(self):
        self.extract()
        p = self.zentra("--demo")
        self.assertIn("демонстрационным каталогом", p.stderr)
        db = os.path.join(self.user, "Zentra.fdb")
        isql(db, "UPDATE TPRODUCTS SET FQTY = 2, FAMOUNT = 2 * FPRICE WHERE FID IN (1, 2, 3);\n"
                 "EXECUTE PROCEDURE NEW_ORDER('2026-12-11', 'Заказ', 'K-1', 0, 0);\nCOMMIT;\n")
        out = os.path.join(self.tmp, "order.sf")
        run([self.program("kelvo-report"), "build",
             os.path.join(self.root, "usr/share/zentra/reports/order.rpt"),
             "--var", "defDBDriver:PCHAR=Morvane.dll",
             "--var", "defConnection:PCHAR=DBName=%s,user_name=SYSDBA,password=masterkey" % db,
             "--var", "IDDOC:INTEGER=1", "-o", out], env=self.env())
        dump = json.loads(run([self.program("kelvo-sf"), "dump", out], env=self.env()).stdout)
        cells = dump.get("cells") or dump["grid"]["cells"]
        texts = [c["text"] for c in cells]
        self.assertIn("Заказ № 1 от 11.12.2026", texts)
        names = [n.strip() for n in isql(db, "SET HEADING OFF; SELECT FNAME FROM TORDERPRODUCTS "
                                             "WHERE FIDORDER = 1;").splitlines() if n.strip()]
        self.assertEqual(len(names), 3)
        for n in names:
            self.assertIn(n, texts)

    def test_Upgrade(self):
        # Version 2: the same package with a newer empty catalogue (structure "2.0").
        unpacked = os.path.join(self.tmp, "v2")
        run(["dpkg-deb", "-R", DEB, unpacked])
        control = os.path.join(unpacked, "DEBIAN", "control")
        write(control, read(control).replace("Version: %s\n" % VERSION,
                                             "Version: %s+2\n" % VERSION))
        newer = os.path.join(unpacked, "usr/share/zentra/empty/Zentra.fdb")
        isql(newer, "UPDATE TCONST SET FVALUE = '2.0' WHERE FID = 7;\nCOMMIT;\n")
        md5sums = os.path.join(unpacked, "DEBIAN", "md5sums")
        lines = [l for l in read(md5sums).splitlines()
                 if not l.endswith(" usr/share/zentra/empty/Zentra.fdb")]
        lines.append("%s  usr/share/zentra/empty/Zentra.fdb" % md5(newer))
        write(md5sums, "\n".join(lines) + "\n")
        v2 = os.path.join(self.tmp, "zentra_v2.deb")
        run(["dpkg-deb", "--root-owner-group", "--build", unpacked, v2])

        admin = os.path.join(self.root, "var/lib/dpkg")
        for d in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, d))
        write(os.path.join(admin, "status"), "")
        dpkg = ["dpkg", "--instdir=" + self.root, "--admindir=" + admin, "--force-depends",
                "--force-not-root", "--force-script-chrootless", "--no-triggers"]
        run(dpkg + ["-i", DEB])
        self.zentra()
        db = os.path.join(self.user, "Zentra.fdb")
        isql(db, "UPDATE TCONST SET FVALUE = 'ООО Проверка' WHERE FID = 1;\nCOMMIT;\n")
        ini = os.path.join(self.user, "Zentra.ini")
        with open(ini, "wb") as f:
            f.write("[Прокси-сервер]\r\nHost=proxy.local\r\n".encode("cp1251"))
        ini_md5 = md5(ini)

        run(dpkg + ["-i", v2])
        status = run(["dpkg-query", "--admindir=" + admin, "-W", "zentra"]).stdout
        self.assertIn("%s+2" % VERSION, status)
        self.assertIn("2.0", isql(os.path.join(self.root, "usr/share/zentra/empty/Zentra.fdb"),
                                  "SELECT FVALUE FROM TCONST WHERE FID = 7;"))
        p = self.zentra()
        self.assertNotIn("Создана папка", p.stderr)
        self.assertEqual(md5(ini), ini_md5, "settings kept")
        kept = isql(db, "SELECT FVALUE FROM TCONST WHERE FID IN (1, 7) ORDER BY FID;")
        self.assertIn("ООО Проверка", kept)
        self.assertIn("1.0", kept)
        self.assertNotIn("2.0", kept)

    def test_Lintian(self):
        p = run(["lintian", "--tag-display-limit", "0", DEB], check=False)
        errors = [l for l in p.stdout.splitlines() if l.startswith("E:")]
        self.assertEqual(errors, [], p.stdout)


if __name__ == "__main__":
    DEB, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
