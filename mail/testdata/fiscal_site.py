#!/usr/bin/env python3
"""A verification site for the receipt-fetch tests, over HTTPS on loopback. Prints `ready PORT`
and serves until its standard input closes.

    fiscal_site.py CERT KEY OTHER_PORT

/hop/N     redirects to /hop/N-1 on this site; /hop/0 is a small page
/away      redirects to the same path on 127.0.0.1:OTHER_PORT
/nowhere   a redirect without a Location header
/size/N    a page of exactly N bytes
/status/N  status N
/bad-utf8  a page whose bytes are no UTF-8
/slow      the head, then nothing for a minute
"""
import http.server
import ssl
import sys
import threading
import time

cert, key, other = sys.argv[1], sys.argv[2], sys.argv[3]


class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        host = self.headers.get("Host", "")
        if path.startswith("/hop/"):
            n = int(path[5:])
            if n == 0:
                self.send(200, b"<html>kraj</html>", [("Content-Type", "text/html")])
            else:
                self.send(302, headers=[("Location", "/hop/%d" % (n - 1))])
        elif path == "/away":
            self.send(302, headers=[("Location", "https://127.0.0.1:%s/hop/0" % other)])
        elif path == "/nowhere":
            self.send(302)
        elif path.startswith("/size/"):
            self.send(200, b"a" * int(path[6:]), [("Content-Type", "text/html")])
        elif path.startswith("/status/"):
            self.send(int(path[8:]), b"x")
        elif path == "/bad-utf8":
            self.send(200, b"<html>\xff\xfe</html>", [("Content-Type", "text/html")])
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"poc")
            self.wfile.flush()
            time.sleep(60)
        else:
            self.send(404, b"nema")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("ready", server.server_address[1], flush=True)
sys.stdin.read()
