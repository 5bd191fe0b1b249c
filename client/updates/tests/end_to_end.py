#!/usr/bin/env python3
"""End-to-end check of update packages through the command-line tools.

A fresh empty catalogue receives the demo package (made by zentra-mkpkg from the folder kept in
the repository, plus a product picture written here), then the same package again, then a set
of hostile packages made by this script. isql-fb reads the catalogue after each step: a failed
installation must leave it and setting 0 as they were, and nothing may appear outside the
program folder's own folders. Usage: end_to_end.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

BUILD, SOURCE = sys.argv[1], sys.argv[2]
BIN = os.path.join(BUILD, "bin")
DEMO = os.path.join(SOURCE, "client", "updates", "demo")
# A 16 x 16 JPEG for the product picture of the demo (no binaries live in the repository).
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010101006000600000ffdb004300100b0c0e0c0a100e0d0e1211101318281a1816"
    "16183123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c6567"
    "63ffdb0043011112121815182f1a1a2f63423842636363636363636363636363636363636363636363636363"
    "6363636363636363636363636363636363636363636363636363ffc000110800100010030122000211010311"
    "01ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b5100002010303"
    "020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f024"
    "33627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a63646566"
    "6768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7"
    "b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffc400"
    "1f0100030101010101010101010000000000000102030405060708090a0bffc400b511000201020404030407"
    "05040400010277000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a"
    "162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9"
    "bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c030100"
    "02110311003f009745d23fb57cefdff95e56dfe0dd9ce7dc7a51ad691fd95e4feffcdf3777f06dc631ee7d68"
    "d1757fecaf3bf71e6f9bb7f8f6e319f63eb46b5abff6af93fb8f2bcaddfc7bb39c7b0f4ae3f7393ccf67f7de"
    "dbfbbf2edf7ee7ffd9")
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def isql(db, query):
    """One value per line of a `set list on` result."""
    out = run(["isql-fb", "-q", "-ch", "UTF8", db], input=("set list on;\n" + query + "\n").encode()).stdout
    return [line.split(None, 1)[1] if len(line.split(None, 1)) > 1 else ""
            for line in out.decode().splitlines() if line.strip()]


def state(db):
    return isql(db, "select count(*) from tproducts where fstate > 0;"
                    "select count(*) from tdirectories where fvisible = 1;"
                    "select count(*) from tproducts;"
                    "select fvalue from tconst where fid = 0;")


def install(home, pkg, *extra):
    """Exit code, output, errors and the peak resident size in KiB of one installation."""
    rss_file = os.path.join(os.path.dirname(home), "rss.txt")
    r = run(["/usr/bin/time", "-f", "%M", "-o", rss_file,
             os.path.join(BIN, "zentra-update"), "install", pkg, "--home", home, *extra])
    rss = int(open(rss_file).read().split()[-1])
    os.remove(rss_file)
    return r.returncode, r.stdout.decode(), r.stderr.decode(), rss


def encipher(data, work):
    src, dst = os.path.join(work, "plain.bin"), os.path.join(work, "cipher.bin")
    open(src, "wb").write(data)
    subprocess.run([os.path.join(BIN, "zentra-crypt"), "encfile", "workstation", src, dst], check=True)
    return open(dst, "rb").read()


def raw_zip(path, members):
    """Members as (name bytes, data) stored as given: names never checked, no UTF-8 flag."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name)
            z.writestr(info, data)


def listing(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


work = tempfile.mkdtemp(prefix="zentra-e2e-")
try:
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "AppUpdates"))
    db = os.path.join(home, "Zentra.fdb")
    subprocess.run([os.path.join(BIN, "zentra-mkdb"), "--empty", db], check=True, capture_output=True)
    enc_yes = run([os.path.join(BIN, "zentra-crypt"), "enc", "catalogue", "да"]).stdout.decode().strip()
    isql(db, "update tconst set fvalue = '%s' where fid = -9992; commit;" % enc_yes)

    # The demo package.
    demo = os.path.join(work, "demo")
    shutil.copytree(DEMO, demo)
    open(os.path.join(demo, "ДР-100.jpg"), "wb").write(JPEG)
    pkg = os.path.join(work, "demo.zip")
    subprocess.run([os.path.join(BIN, "zentra-mkpkg"), demo, "-o", pkg], check=True, capture_output=True)
    code, out, err, _ = install(home, pkg)
    check(code == 0, "demo package installs (exit %d %s)" % (code, err.strip()))
    check("Всего добавлено новых товаров: 4" in out, "demo adds 4 products")
    counts = isql(db, "select count(*) from tdirectories where fid <> 0; select count(*) from tproducts;"
                      "select count(*) from tattrproduct; select count(*) from tnews;"
                      "select count(*) from tbanners; select fpicture from tproducts where fnumber = 'ДР-100';")
    check(counts == ["3", "4", "6", "2", "1", "ДР-100.jpg"], "groups, products, attributes, news, banners: %s" % counts)
    for f in ["ProdImg/ДР-100.jpg", "ProdDescr/ДР-100.inf", "Html/electro.png", "Html/NewsImages/news501.jpg",
              "Html/Banners/drill.png", "Files/Документы/price-rules.txt", "price.txt", "lastupdate.log"]:
        check(os.path.isfile(os.path.join(home, f)), "file " + f)
    price = open(os.path.join(home, "price.txt"), "rb").read().decode("cp1251")
    check(price.startswith("ДР-100;Дрель ударная 750 Вт;Завод «Сверло»;3450,5;;;;;\r\n"), "price.txt line: %r" % price[:60])
    code, out, _, _ = install(home, pkg)
    check(code == 0 and "Всего добавлено новых товаров: 0" in out and "Всего обновлено товаров: 4" in out,
          "second install adds 0")

    # Usage errors, and the program folder's lock held by another copy.
    code, _, _, _ = install(home, pkg, "--kind")
    check(code == 2, "usage error exits 2")
    import fcntl
    with open(os.path.join(home, "ZentraCat.lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        code, _, err, _ = install(home, pkg)
    check(code == 1 and "уже запущена" in err, "a held lock refuses the installation")

    # The hostile set.
    good = state(db)
    xml = open(os.path.join(DEMO, "update.xml"), encoding="utf-8").read()
    hostile = os.path.join(work, "hostile")
    os.makedirs(hostile)
    cases = []

    bomb = os.path.join(hostile, "bomb.zip")
    with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open("update.xml", "w") as m:
            block = b"\0" * (1 << 20)
            for _ in range(1024):
                m.write(block)
    data = bytearray(open(bomb, "rb").read())
    central = data.find(b"PK\x01\x02")
    struct.pack_into("<I", data, 22, 1024)
    struct.pack_into("<I", data, central + 24, 1024)
    open(bomb, "wb").write(data)
    cases.append(("1 GiB member declaring 1 KB, cap 16 MiB", bomb, ["--max-member-mb", "16"], 1))
    cases.append(("1 GiB member declaring 1 KB, default cap", bomb, [], 1))

    cut = encipher(b"a" * 15 + b"\xc8", work)[:16]
    raw_zip(os.path.join(hostile, "count200.zip"), [("update.xml", cut)])
    cases.append(("final block count of 200", os.path.join(hostile, "count200.zip"), [], 1))

    whole = open(pkg, "rb").read()
    open(os.path.join(hostile, "truncated.zip"), "wb").write(whole[: len(whole) // 2])
    cases.append(("truncated archive", os.path.join(hostile, "truncated.zip"), [], 1))

    raw_zip(os.path.join(hostile, "cp1251.zip"), [("update.xml", encipher(xml.encode("cp1251"), work))])
    cases.append(("cp1251 under a UTF-8 declaration", os.path.join(hostile, "cp1251.zip"), [], 1))

    unbalanced = xml.replace("</Update>", '<Item IsDir="yes" RetDirLevel="1"/></Update>')
    raw_zip(os.path.join(hostile, "close.zip"), [("update.xml", encipher(unbalanced.encode(), work))])
    cases.append(("close element without open group", os.path.join(hostile, "close.zip"), [], 1))

    app = xml.replace("<UpdateType>4</UpdateType>", "<UpdateType>2</UpdateType>"
                      "<AppUpdateFile>../../zt-upd-9.9.exe</AppUpdateFile>")
    raw_zip(os.path.join(hostile, "app.zip"), [("update.xml", encipher(app.encode(), work)),
                                               ("../../zt-upd-9.9.exe", encipher(b"MZ", work))])
    cases.append(("installer name leaving its folder", os.path.join(hostile, "app.zip"), [], 1))

    names = (xml.replace("<Img>electro.png</Img>", "<Img>../../evil.png</Img>")
             .replace("NewsImages/news501.jpg</Img_Name0>", "/tmp/zentra-evil.jpg</Img_Name0>")
             .replace("<ImageName>drill.png</ImageName>", "<ImageName>..\\..\\evil2.png</ImageName>")
             .replace("<DestinationDir>Документы</DestinationDir>", "<DestinationDir>..\\..</DestinationDir>")
             .replace("<ImgCount>1</ImgCount>", "<ImgCount>1000000000</ImgCount>"))
    raw_zip(os.path.join(hostile, "names.zip"), [("update.xml", encipher(names.encode(), work)),
                                                 ("../../ДР-100.jpg".encode("cp866").decode("cp437"), encipher(JPEG, work)),
                                                 ("price-rules.txt", encipher(b"x", work))])
    cases.append(("names leading outside (skipped), ImgCount 10^9", os.path.join(hostile, "names.zip"), [], 0))

    outside_before = listing(work)
    for what, path, extra, expected in cases:
        code, out, err, rss = install(home, path, *extra)
        check(code == expected, "%s: exit %d (%s)" % (what, code, err.strip()[:120]))
        check(rss < 700 * 1024, "%s: peak memory %d MiB" % (what, rss // 1024))
        if expected == 1:
            check(state(db) == good, "%s: catalogue and setting 0 unchanged" % what)
    created = [f for f in listing(work) if f not in outside_before and not f.startswith("home/")]
    check(created == [], "nothing written outside the program folder: %s" % created)
    check(not os.path.exists("/tmp/zentra-evil.jpg"), "absolute picture name refused")
    log = open(os.path.join(home, "lastupdate.log"), "rb").read().decode("cp1251")
    check("Недопустимое имя файла <../../evil.png>" in log, "refused names are logged")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
