#!/usr/bin/python3
"""Loopback servers for the retrieval tests, all on 127.0.0.1 with ports chosen by the system.

  servers.py --ftp-root DIR --log DIR [--http-root DIR] [--lifetime S] [--throttle BPS]

Starts an FTP server (user "zentra", password "secret"; every command line is appended to
LOG/ftp.log), an HTTP server over --http-root (paths under "/silent" never answer), a
forwarding HTTP proxy (request lines appended to LOG/proxy.log), a TCP relay to the FTP server
(connections noted in LOG/relay.log) and a socket that accepts and never says a word. Prints one
JSON line with the ports, then serves until standard input closes or --lifetime seconds pass.
"""
import argparse
import http.server
import json
import logging
import os
import select
import socket
import socketserver
import sys
import threading
import time
import urllib.request

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

args = None


def append(name, line):
    with open(os.path.join(args.log, name), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class LoggingFTPHandler(FTPHandler):
    use_encoding = "utf-8"

    def pre_process_command(self, line, cmd, arg):
        append("ftp.log", line)
        return super().pre_process_command(line, cmd, arg)

    def ftp_RETR(self, file):
        # "drop.zip" loses the control and data connections shortly after the transfer began.
        result = super().ftp_RETR(file)
        if os.path.basename(file) == "drop.zip":
            self.ioloop.call_later(0.3, self.close)
        return result


class HttpHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **kw):
        super().__init__(*a, directory=args.http_root, **kw)

    def do_GET(self):
        if self.path.startswith("/silent"):
            time.sleep(args.lifetime)
            return
        super().do_GET()

    def log_message(self, *a):
        pass


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        append("proxy.log", self.requestline)
        try:
            with urllib.request.urlopen(urllib.request.Request(self.path), timeout=10) as r:
                body, status = r.read(), r.status
        except urllib.error.HTTPError as e:
            body, status = e.read(), e.code
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *a):
        pass


class Threaded(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def relay(listener, target_port):
    # A transparent TCP relay in front of the FTP server's control port.
    while True:
        client, _ = listener.accept()
        append("relay.log", "connected")
        upstream = socket.create_connection(("127.0.0.1", target_port))

        def pump(a, b):
            try:
                while True:
                    ready, _, _ = select.select([a, b], [], [])
                    for s in ready:
                        data = s.recv(65536)
                        if not data:
                            return
                        (b if s is a else a).sendall(data)
            finally:
                a.close()
                b.close()

        threading.Thread(target=pump, args=(client, upstream), daemon=True).start()


def silent(listener):
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--ftp-root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--http-root", default=None)
    p.add_argument("--lifetime", type=float, default=120)
    p.add_argument("--throttle", type=int, default=0)
    args = p.parse_args()
    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    logging.getLogger("pyftpdlib").propagate = False
    if args.http_root is None:
        args.http_root = args.ftp_root

    auth = DummyAuthorizer()
    auth.add_user("zentra", "secret", args.ftp_root, perm="elradfmw")
    handler = LoggingFTPHandler
    handler.authorizer = auth
    handler.permit_foreign_addresses = False
    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp
    ftp = FTPServer(("127.0.0.1", 0), handler)
    ftp_port = ftp.socket.getsockname()[1]
    threading.Thread(target=ftp.serve_forever, kwargs={"handle_exit": False},
                     daemon=True).start()

    web = Threaded(("127.0.0.1", 0), HttpHandler)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    proxy = Threaded(("127.0.0.1", 0), ProxyHandler)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()

    relay_socket = socket.socket()
    relay_socket.bind(("127.0.0.1", 0))
    relay_socket.listen(8)
    threading.Thread(target=relay, args=(relay_socket, ftp_port), daemon=True).start()
    silent_socket = socket.socket()
    silent_socket.bind(("127.0.0.1", 0))
    silent_socket.listen(8)
    threading.Thread(target=silent, args=(silent_socket,), daemon=True).start()

    print(json.dumps({"ftp": ftp_port, "http": web.server_address[1],
                      "proxy": proxy.server_address[1],
                      "relay": relay_socket.getsockname()[1],
                      "silent": silent_socket.getsockname()[1]}), flush=True)
    deadline = time.time() + args.lifetime
    while time.time() < deadline:
        ready, _, _ = select.select([sys.stdin], [], [], 0.5)
        if ready and not sys.stdin.buffer.read1(4096):
            break
    os._exit(0)


if __name__ == "__main__":
    main()
