#!/usr/bin/env python3
"""zentra-order end to end on a copy of the demo catalogue.

Basket import from "zak.txt", order creation, the workbook read back with xlrd, the print-out
through the report generator read back with kelvo-sf, and sending by e-mail to loopback SMTP
servers: an aiosmtpd sink (plain, refusing a recipient, with login) and small socket servers
that drop the connection in DATA or never answer. isql-fb checks the order state after each
step. Usage: end_to_end.py BUILD_DIR SOURCE_DIR
"""
import asyncio
import email
import email.policy
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import xlrd
from aiosmtpd.controller import Controller
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
from aiosmtpd.smtp import AuthResult, LoginPassword

BUILD, SOURCE = sys.argv[1], sys.argv[2]
BIN = os.path.join(BUILD, "bin")
failures = []


def check(cond, what, detail=""):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond and detail:
        print("     " + detail.strip().replace("\n", "\n     "), flush=True)
    if not cond:
        failures.append(what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def isql(db, query):
    """One value per line of a `set list on` result."""
    out = run(["isql-fb", "-q", "-ch", "UTF8", db],
              input=("set list on;\n" + query + "\n").encode()).stdout
    return [line.split(None, 1)[1] if len(line.split(None, 1)) > 1 else ""
            for line in out.decode().splitlines() if line.strip()]


def isql_exec(db, statements):
    out = run(["isql-fb", "-q", "-ch", "UTF8", db], input=(statements + "\ncommit;\n").encode())
    assert out.returncode == 0, out.stderr.decode()


def order(home, *args):
    p = run([os.path.join(BIN, "zentra-order"), "--home", home] + list(args), timeout=120)
    return p.returncode, p.stdout.decode()


def crypt(key, text):
    return run([os.path.join(BIN, "zentra-crypt"), "enc", key, text]).stdout.decode().strip()


def write_ini(home, port, sender="zakupki@romashka.example.ru", auth=False, user="", password=""):
    text = ("[Профиль клиента]\r\nКод клиента=17\r\nТип скидки=1\r\nСкидка=10\r\n"
            "[Отправка почты]\r\nОтправитель=%s\r\nSMTP сервер=127.0.0.1\r\nПорт=%d\r\n"
            "Аутентификация=%s\r\nПользователь=%s\r\nПароль=%s\r\n"
            % (sender, port, "Да" if auth else "нет", user,
               crypt("workstation", password) if password else ""))
    with open(os.path.join(home, "Zentra.ini"), "wb") as f:
        f.write(text.encode("cp1251"))


class Sink:
    """aiosmtpd handler keeping every envelope; refuses recipients that contain "refuse"."""

    def __init__(self):
        self.envelopes = []

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refuse" in address:
            return "550 5.1.1 no such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.envelopes.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.content))
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"shop" \
        and auth_data.password == "пароль 1".encode("utf-8")
    return AuthResult(success=ok, handled=False)


def raw_server(mode):
    """A one-connection SMTP server that drops the line after DATA or never greets."""
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)

    def serve():
        conn, _ = srv.accept()
        if mode == "stall":
            time.sleep(8)
            conn.close()
            return
        f = conn.makefile("rb")
        conn.sendall(b"220 test\r\n")
        while True:
            line = f.readline()
            if not line:
                break
            cmd = line[:4].upper()
            if cmd in (b"EHLO", b"HELO"):
                conn.sendall(b"250 test\r\n")
            elif cmd == b"DATA":
                conn.sendall(b"354 go on\r\n")
                f.readline()
                conn.shutdown(socket.SHUT_RDWR)
                break
            else:
                conn.sendall(b"250 OK\r\n")
        conn.close()

    threading.Thread(target=serve, daemon=True).start()
    return srv, srv.getsockname()[1]


COMMANDS = []


class LoggingHandler(FTPHandler):
    """Keeps every command the client sends."""

    def pre_process_command(self, line, cmd, arg):
        COMMANDS.append(cmd)
        return super().pre_process_command(line, cmd, arg)


def ftp_server(root, perm):
    auth = DummyAuthorizer()
    auth.add_user("shop", "тайна", root, perm=perm)
    handler = type("H", (LoggingHandler,), {"authorizer": auth, "permit_foreign_addresses": True})
    srv = FTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=srv.serve_forever, kwargs={"timeout": 0.2}, daemon=True).start()
    return srv, srv.socket.getsockname()[1]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_workbook(data_or_path):
    if isinstance(data_or_path, bytes):
        return xlrd.open_workbook(file_contents=data_or_path, formatting_info=True)
    return xlrd.open_workbook(data_or_path, formatting_info=True)


def number_format(book, sheet, r, c):
    xf = book.xf_list[sheet.cell_xf_index(r, c)]
    return book.format_map[xf.format_key].format_str


def main():
    tmp = tempfile.mkdtemp(prefix="orders-e2e-")
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    db = os.path.join(home, "Zentra.fdb")
    shutil.copy(os.path.join(BUILD, "testdata", "demo.fdb"), db)
    write_ini(home, 25)
    # "zak.txt" lies beside the price export: "c:\\" is the program folder.
    isql_exec(db, "UPDATE TCONST SET FVALUE = '%s' WHERE FID = -9991;" % crypt("catalogue", "c:\\price.txt"))
    today = time.strftime("%d.%m.%Y")

    # --- basket import --------------------------------------------------------------------
    rc, out = order(home, "import")
    check(rc == 1 and "Файл zak.txt отсутствует!" in out, "import without zak.txt: message, exit 1")
    prices = {}
    for code in ("ZT-000001", "ZT-000003", "ZT-000004"):
        prices[code] = [float(v) for v in isql(db, "SELECT P.FPRICE, D.FDIRTYPE FROM TPRODUCTS P "
                        "JOIN TDIRECTORIES D ON D.FID = P.FIDDIRECTORIES WHERE P.FNUMBER = '%s';" % code)]
    with open(os.path.join(home, "zak.txt"), "wb") as f:
        f.write(b"\xef\xbb\xbfZT-000003;5;3\r\nZT-000001;2\r\nZT-000004;1;\r\nZT-000004;x\r\n"
                b";5\r\nNOPE;1\r\nZT-000003;-5\r\n")
    rc, out = order(home, "import")
    check(rc == 0, "import exit 0: " + out.strip().replace("\n", " | "))
    check(not os.path.exists(os.path.join(home, "zak.txt")), "zak.txt deleted after the import")
    rows = dict((r.split()[0], r.split()[1:]) for r in
                [" ".join(isql(db, "SELECT FNUMBER, FQTY, FAMOUNT FROM TPRODUCTS WHERE FID = %s;" % fid))
                 for fid in isql(db, "SELECT FID FROM TPRODUCTS WHERE FQTY > 0 ORDER BY FID;")])
    def disc(code):
        price, dirtype = prices[code]
        return price if dirtype == 1 else round(price * 0.9 + 1e-9, 2)
    check(sorted(rows) == ["ZT-000001", "ZT-000003", "ZT-000004"], "three products in the basket")
    check(float(rows["ZT-000003"][0]) == 5 and abs(float(rows["ZT-000003"][1]) - 5 * disc("ZT-000003")) < 0.006,
          "ZT-000003: quantity 5 (not 53), discounted amount")
    check(float(rows["ZT-000001"][0]) == 2 and abs(float(rows["ZT-000001"][1]) - 2 * prices["ZT-000001"][0]) < 0.006,
          "ZT-000001 in a special-offer group keeps its price")

    # --- order creation ---------------------------------------------------------------------
    rc, out = order(home, "create")
    fid = out.strip()
    check(rc == 0 and fid.isdigit(), "create prints the new FID")
    check(isql(db, "SELECT COUNT(*) FROM TPRODUCTS WHERE FQTY > 0;") == ["0"], "basket empty after create")
    check(isql(db, "SELECT FSATUS FROM TORDERS WHERE FID = %s;" % fid) == ["0"], "new order unsent")
    count = isql(db, "SELECT COUNT(*) FROM TORDERS;")
    rc, out = order(home, "create")
    check(rc == 1 and isql(db, "SELECT COUNT(*) FROM TORDERS;") == count, "create on an empty basket: exit 1, no order")
    number = isql(db, "SELECT FNUMBER FROM TORDERS WHERE FID = %s;" % fid)[0]

    # --- workbook ---------------------------------------------------------------------------
    xls = os.path.join(tmp, "order.xls")
    rc, out = order(home, "workbook", "--order", fid, "-o", xls)
    check(rc == 0 and os.path.exists(xls), "workbook written")
    book = read_workbook(xls)
    sh = book.sheet_by_index(0)
    check(sh.cell_value(0, 0) == "Заказ  №%s от %s." % (number, today), "workbook heading")
    check(sh.cell_value(3, 0) == "Наименование: ООО «Ромашка»", "sender name row")
    check(sh.cell_value(7, 0) == "-" * 53, "dashes row")
    check([sh.cell_value(11, c) for c in range(7)] ==
          ["Номер", "Наименование", "Цена", "Кол-во", "Сумма", "Каталог", "х-код"], "headings row 12")
    check(sh.cell_value(15, 2) == "Итого:", "\"Итого:\" on row 16 for three lines")
    check(sh.cell_type(12, 2) == xlrd.XL_CELL_NUMBER and sh.cell_type(12, 0) == xlrd.XL_CELL_TEXT,
          "price a number, code a text")
    check(number_format(book, sh, 12, 3) == "#0" and number_format(book, sh, 15, 3) == "#0",
          "quantities formatted \"#0\"")
    total = float(isql(db, "SELECT FAMOUNT FROM TORDERS WHERE FID = %s;" % fid)[0])
    check(abs(sh.cell_value(15, 4) - total) < 0.006, "total amount on the totals row")
    rc, out = order(home, "workbook", "--order", "999999", "-o", xls + "2")
    check(rc == 1 and not os.path.exists(xls + "2"), "workbook of a missing order: exit 1, no file")
    rc, out = order(home, "workbook", "--order", fid)
    check(rc == 2, "workbook without -o: usage, exit 2")

    # --- print-out through the report generator ---------------------------------------------
    kr = os.path.join(home, "KelvoReport")
    os.makedirs(kr)
    for f in ("KelvoReport.ocx", "KelvoReportQt.so", "libkvauto.so", "Runtime.lib", "RuntimeUi.so", "Morvane.dll"):
        shutil.copy(os.path.join(BIN, f), kr)
    shutil.copy(os.path.join(BUILD, "report", "document", "reports", "order.rpt"), home)
    env = dict(os.environ, KVAUTO_REGISTRY=os.path.join(tmp, "registry"))
    sf = os.path.join(tmp, "order.sf")
    p = run([os.path.join(BIN, "zentra-order"), "--home", home, "print", "--order", fid, "-o", sf],
            env=env, timeout=120)
    check(p.returncode == 0 and os.path.exists(sf), "print to .sf: " + p.stdout.decode().strip())
    if os.path.exists(sf):
        dump = run([os.path.join(BIN, "kelvo-sf"), "dump", sf]).stdout.decode("utf-8", "replace")
        check("ZT-000003" in dump, "kelvo-sf dump shows the order's lines")

    # --- e-mail -----------------------------------------------------------------------------
    sink = Sink()
    port = free_port()
    ctl = Controller(sink, hostname="127.0.0.1", port=port, authenticator=authenticator,
                     auth_require_tls=False)
    ctl.start()
    write_ini(home, port)
    isql_exec(db, "UPDATE TORDERRECIP SET F_ORDEREMAIL = 'orders@example.ru, boss@example.ru' WHERE F_ID = 1;")
    note = "Первая строка\r\n.\r\n" + "ж" * 2000
    # isql would turn line breaks inside a literal into its own: CR LF are spelled out.
    crlf = " || ASCII_CHAR(13) || ASCII_CHAR(10) || "
    isql_exec(db, "UPDATE TORDERS SET FANNOTATION = 'Первая строка'%s'.'%s'%s', FTITLE = 'Заказ на май' "
              "WHERE FID = %s;" % (crlf, crlf, "ж" * 2000, fid))
    rc, out = order(home, "send", "--order", fid, "--recipient", "1")
    check(rc == 0, "send by e-mail: exit 0")
    check("Режим обмена: E-MAIL\nПодготовка письма к отправке. -> OK\nОтправка на orders@example.ru, boss@example.ru -> OK\nУспешно отправлено" in out,
          "status lines: " + out.strip().replace("\n", " | "))
    check(isql(db, "SELECT FSATUS FROM TORDERS WHERE FID = %s;" % fid) == ["1"], "order marked sent")
    check(len(sink.envelopes) == 1, "one message delivered")
    if sink.envelopes:
        mail_from, rcpts, content = sink.envelopes[0]
        check(mail_from == "zakupki@romashka.example.ru", "envelope sender")
        check(rcpts == ["orders@example.ru", "boss@example.ru"], "one RCPT per address")
        msg = email.message_from_bytes(content, policy=email.policy.default)
        check(msg.get_content_type() == "multipart/mixed", "multipart/mixed")
        check(str(msg["Subject"]) == "Заказ на май", "subject decoded")
        check(msg["To"] == "orders@example.ru, boss@example.ru" and msg["Message-ID"] and msg["Date"],
              "To, Date and Message-ID headers")
        parts = list(msg.iter_parts())
        body = parts[0].get_content()
        expected = ("Заказ N %s от %s\n\n%s\n\n<< заказ.xls >>\n\n%s\nОрганизация:     ООО «Ромашка»\n"
                    % (number, today, note.replace("\r\n", "\n"), "-" * 40))
        check(parts[0].get_content_charset() == "windows-1251", "text part in windows-1251")
        check(body.replace("\r\n", "\n").startswith(expected), "body lines with the note, its \".\" line and 2,000 characters",
              repr(body[:300]) + "\n" + repr(expected[:300]))
        check(parts[1].get_content_type() == "application/vnd.ms-excel" and parts[1].get_filename() == "заказ.xls",
              "attachment type and name")
        att = read_workbook(parts[1].get_content())
        check(att.sheet_by_index(0).cell_value(15, 2) == "Итого:", "attachment read by xlrd")

    # A fresh unsent order for the failures.
    with open(os.path.join(home, "zak.txt"), "wb") as f:
        f.write(b"ZT-000004;1\r\n")
    order(home, "import")
    rc, out = order(home, "create")
    fid2 = out.strip()
    isql_exec(db, "UPDATE TORDERS SET FANNOTATION = NULL WHERE FID = %s;" % fid2)

    def unsent():
        return isql(db, "SELECT FSATUS FROM TORDERS WHERE FID = %s;" % fid2) == ["0"]

    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 0 and unsent() is False, "order without a note sent")
    content = sink.envelopes[-1][2]
    body = email.message_from_bytes(content, policy=email.policy.default).get_body().get_content()
    check(body.replace("\r\n", "\n").startswith("Заказ N %s от %s\n\n<< заказ.xls >>\n" %
          (isql(db, "SELECT FNUMBER FROM TORDERS WHERE FID = %s;" % fid2)[0], today)),
          "no note: the first line, one empty line and the attachment marker")
    isql_exec(db, "UPDATE TORDERS SET FSATUS = 0 WHERE FID = %s;" % fid2)

    isql_exec(db, "UPDATE TORDERRECIP SET F_ORDEREMAIL = 'orders@example.ru, refuse@example.ru' WHERE F_ID = 1;")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and "Ошибка отправки заказа!" in out and "550" in out and unsent(),
          "refused recipient: message, server reply, unsent", out)
    isql_exec(db, "UPDATE TORDERRECIP SET F_ORDEREMAIL = 'orders@example.ru' WHERE F_ID = 1;")

    isql_exec(db, "UPDATE TORDERRECIP SET F_ORDEREMAIL = 'a@b.ru>' WHERE F_ID = 1;")
    before = len(sink.envelopes)
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and len(sink.envelopes) == before and unsent(), "unsafe recipient address refused")
    isql_exec(db, "UPDATE TORDERRECIP SET F_ORDEREMAIL = 'orders@example.ru' WHERE F_ID = 1;")

    write_ini(home, port, sender="")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and "Ошибка отправки заказа!" in out and "Отправитель" in out and unsent(),
          "empty sender refused before any connection")

    write_ini(home, port, auth=True, user="shop", password="пароль 1")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 0 and not unsent(), "login with the right password")
    isql_exec(db, "UPDATE TORDERS SET FSATUS = 0 WHERE FID = %s;" % fid2)
    write_ini(home, port, auth=True, user="shop", password="wrong")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and "535" in out and unsent(), "wrong password: failure with the server's reply", out)
    ctl.stop()

    srv, p2 = raw_server("drop")
    write_ini(home, p2)
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and unsent(), "connection dropped in DATA: failure, unsent")
    srv.close()

    srv, p3 = raw_server("stall")
    write_ini(home, p3)
    t0 = time.time()
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1", "--timeout", "2")
    took = time.time() - t0
    check(rc == 1 and took < 7 and unsent(), "silent server: failure after the timeout (%.1f s)" % took)
    srv.close()

    # Contact data and recipients.
    write_ini(home, port)
    isql_exec(db, "UPDATE TCONST SET FVALUE = '  ' WHERE FID = 3;")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1")
    check(rc == 1 and "Введите адрес Вашей организации!" in out and unsent(), "missing address refused")
    isql_exec(db, "DELETE FROM TCONST WHERE FID IN (3, 25);")
    rc, out = order(home, "send", "--order", fid2)
    check(rc == 1 and isql(db, "SELECT FVALUE FROM TCONST WHERE FID = 25;") == ["0"],
          "two recipients, no choice: setting 25 row made, failure")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "x")
    check(rc == 2, "bad flag value: usage")

    # --- FTP ----------------------------------------------------------------------------------
    root = os.path.join(tmp, "ftp")
    os.makedirs(os.path.join(root, "zentra", "orders"))
    srv, fport = ftp_server(root, "elradfmw")
    def set_ftp(host, user="shop", password="тайна"):
        isql_exec(db, "UPDATE TORDERRECIP SET F_FTP = '%s', F_FTP_USER = '%s', F_FTP_PASS = '%s' WHERE F_ID = 2;"
                  % (crypt("catalogue", host), crypt("catalogue", user), crypt("catalogue", password)))
    set_ftp("127.0.0.1:%d" % fport)
    isql_exec(db, "UPDATE TCONST SET FVALUE = 'Тверь' WHERE FID = 3;")
    number2 = isql(db, "SELECT FNUMBER FROM TORDERS WHERE FID = %s;" % fid2)[0]
    stored = os.path.join(root, "zentra", "orders", "CID17_No%s.xls" % number2)
    del COMMANDS[:]
    rc, out = order(home, "send", "--order", fid2, "--recipient", "2")
    check(rc == 0 and os.path.exists(stored) and not unsent(), "FTP: stored as CID17_No<number>.xls, order sent", out)
    check("Соединение с сервером. -> OK\nОткрытие папки заказов. -> OK\nОтправка заказа. -> OK\nЗаказ успешно отправлен." in out,
          "FTP status lines", out)
    check("PORT" in COMMANDS and "PASV" not in COMMANDS and "EPSV" not in COMMANDS and COMMANDS[-1] == "QUIT",
          "active mode with PORT, one session ending in QUIT: " + " ".join(COMMANDS))
    if os.path.exists(stored):
        check(read_workbook(stored).sheet_by_index(0).cell_value(12, 0) == "ZT-000004", "stored workbook read by xlrd")
    isql_exec(db, "UPDATE TORDERS SET FSATUS = 0 WHERE FID = %s;" % fid2)

    set_ftp("127.0.0.1:%d" % fport, password="wrong")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "2")
    check(rc == 1 and "Невозможно соедениться с сервером заказов." in out and unsent(), "FTP wrong password", out)
    set_ftp("127.0.0.1:%d" % fport)
    shutil.rmtree(os.path.join(root, "zentra", "orders"))
    rc, out = order(home, "send", "--order", fid2, "--recipient", "2")
    check(rc == 1 and "На сервере заказов не найдена папка \"orders\"." in out and unsent(), "FTP missing folder", out)
    srv.close_all()
    os.makedirs(os.path.join(root, "zentra", "orders"))
    srv, fport = ftp_server(root, "elr")
    set_ftp("127.0.0.1:%d" % fport)
    rc, out = order(home, "send", "--order", fid2, "--recipient", "2")
    check(rc == 1 and "Невозможно сохранить заказ на сервере." in out and unsent(), "FTP STOR refused", out)
    srv.close_all()
    isql_exec(db, "UPDATE TORDERRECIP SET F_FTP_PASS = 'not base64!' WHERE F_ID = 2;")
    rc, out = order(home, "send", "--order", fid2, "--recipient", "2")
    check(rc == 1 and "Невозможно соедениться с сервером заказов." in out and unsent(),
          "FTP data that cannot be deciphered: all empty, failure", out)

    # --- dial-up, scripted ------------------------------------------------------------------
    ctl = Controller(sink, hostname="127.0.0.1", port=port, authenticator=authenticator,
                     auth_require_tls=False)
    ctl.start()
    script = os.path.join(tmp, "dial.json")
    with open(script, "w", encoding="utf-8") as f:
        f.write('{"entries": [{"name": "Модем", "dial": [1, 8192]}, {"name": "Плохой", "dial": [1, {"error": 691, "text": "доступ запрещен"}]}], "log": "dial.log"}')
    t0 = time.time()
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1", "--dialup-script", script, "--dial-wait-ms", "0")
    log = open(os.path.join(tmp, "dial.log"), encoding="utf-8").read() if os.path.exists(os.path.join(tmp, "dial.log")) else ""
    check(rc == 0 and "Соединение: Модем -> " in out and not unsent() and "dial Модем" in log and "hangup Модем" in log,
          "dial-up: dialled, sent, hung up", out + log)
    isql_exec(db, "UPDATE TORDERS SET FSATUS = 0 WHERE FID = %s;" % fid2)
    with open(os.path.join(home, "Zentra.ini"), "ab") as f:
        f.write("[Соединение]\r\nНаименоание Dial up соединения=Плохой\r\n".encode("cp1251"))
    rc, out = order(home, "send", "--order", fid2, "--recipient", "1", "--dialup-script", script, "--dial-wait-ms", "0")
    check(rc == 1 and out.strip().endswith("Ошибка соединения") and unsent(), "dial-up error: \"Ошибка соединения\", unsent", out)
    ctl.stop()

    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)


main()
