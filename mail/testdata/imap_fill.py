#!/usr/bin/env python3
"""Fills a test mailbox over IMAP APPEND and tells what Python's email package reads of each message.

    imap_fill.py PORT CAFILE USER PASSWORD fill SCENARIO_JSON   # appends, prints nothing
    imap_fill.py PORT CAFILE USER PASSWORD flags FOLDER         # prints {uid: [flags]} as JSON
    imap_fill.py PORT CAFILE USER PASSWORD many FOLDER:COUNT    # appends COUNT small messages
    imap_fill.py PORT CAFILE USER PASSWORD pdfs COUNT:BYTES     # COUNT messages of 10-Mar-2025, each a PDF of BYTES
    imap_fill.py PORT CAFILE USER PASSWORD sized FOLDER:BYTES   # one message of 12-Mar-2025 of exactly BYTES
    imap_fill.py PORT CAFILE USER PASSWORD read EML             # prints what `email` reads of a file
    imap_fill.py make DIR                                       # writes the standard messages and DIR/scenario.json

A scenario is a list of {"folder": text, "date": "DD-Mon-YYYY HH:MM:SS +ZZZZ", "eml": path}.
"""
import base64
import email
import email.policy
import hashlib
import imaplib
import json
import re
import ssl
import sys


def mutf7(name):
    out, pending = "", ""

    def flush():
        nonlocal out, pending
        if pending:
            b = base64.b64encode(pending.encode("utf-16-be")).decode().rstrip("=").replace("/", ",")
            out += "&" + b + "-"
            pending = ""

    for ch in name:
        if 0x20 <= ord(ch) <= 0x7E:
            flush()
            out += "&-" if ch == "&" else ch
        else:
            pending += ch
    flush()
    return out


def read(path):
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    files = []
    for part in msg.walk():
        name = part.get_filename()
        if not name or part.is_multipart():
            continue
        data = part.get_payload(decode=True) or b""
        if data:
            files.append({"name": name, "sha256": hashlib.sha256(data).hexdigest()})
    body = msg.get_body(preferencelist=("plain",))
    html = msg.get_body(preferencelist=("html",))
    return {"subject": str(msg["Subject"] or ""),
            "from": [a.addr_spec for a in msg["From"].addresses] if msg["From"] else [],
            "reply_to": [a.addr_spec for a in msg["Reply-To"].addresses] if msg["Reply-To"] else [],
            "plain": body.get_content() if body else "", "html": html.get_content() if html else "", "files": files}


def make(folder_out):
    """Writes the standard test messages and their scenario (scenario.json) into folder_out."""
    import os
    from email.message import EmailMessage
    pdf = b"%PDF-1.4\n% izvod\n" + bytes(range(256)) * 40 + b"\n%%EOF\n"
    items = []

    def add(name, msg, folder="INBOX", date="07-Mar-2025 08:05:00 +0100"):
        path = os.path.join(folder_out, name + ".eml")
        with open(path, "wb") as f:
            f.write(bytes(msg))
        items.append({"folder": folder, "date": date, "eml": path})

    m = EmailMessage()
    m["From"] = "Banka Intesa <izvodi@banka.example>"
    m["Reply-To"] = "napadac@zlo.example"
    m["To"] = "ana@firma.example"
    m["Subject"] = "Извод број 1 за март"
    m["Date"] = "Fri, 07 Mar 2025 08:04:00 +0100"
    m.set_content("Poštovani, u prilogu je izvod.\n")
    m.add_attachment(pdf, maintype="application", subtype="pdf", filename="C:\\skener\\Izvod 1.PDF")
    m.add_attachment("Stanje: 1.000,00\n".encode(), maintype="text", subtype="plain", filename="Izvod 1.txt")
    add("statement", m)

    m = EmailMessage()
    m["From"] = "pos@prodavnica.example"
    m["To"] = "ana@firma.example"
    m["Subject"] = "Fiskalni račun"
    m["Date"] = "Sat, 08 Mar 2025 10:00:00 +0100"
    m.set_content("Račun: https://suf.example/v/?vl=ABC")
    m.add_alternative('<p><a href="https://suf.example/v/?vl=ABC&amp;x=1">račun</a></p>', subtype="html")
    add("receipt", m, date="08-Mar-2025 10:00:00 +0100")

    m = EmailMessage()
    m["From"] = "skener@firma.example"
    m["Subject"] = "dva ista"
    m.set_content("dva priloga")
    m.add_attachment(pdf, maintype="application", subtype="pdf", filename="Izvod.pdf")
    m.add_attachment(pdf, maintype="application", subtype="pdf", filename="Izvod.pdf")
    add("twins", m, date="12-Mar-2025 09:00:00 +0100")

    m = EmailMessage()
    m["From"] = "stari@firma.example"
    m["Subject"] = "februar"
    m.set_content("iz februara")
    add("february", m, date="20-Feb-2025 09:00:00 +0100")

    m = EmailMessage()
    m["From"] = "dobavljac@firma.example"
    m["Subject"] = "Račun u folderu"
    m.set_content("slika")
    m.add_attachment(b"\x89PNG\r\n\x1a\n" + b"\0" * 64, maintype="image", subtype="png", filename="slika.png")
    add("folder", m, folder="Primljeno/Računi", date="10-Mar-2025 12:00:00 +0100")

    m = EmailMessage()
    m["From"] = "neko@firma.example"
    m["Subject"] = "poslato"
    m.set_content("x")
    add("sent", m, folder="Sent", date="10-Mar-2025 12:00:00 +0100")
    with open(os.path.join(folder_out, "scenario.json"), "w") as f:
        json.dump(items, f)


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
        return
    port, cafile, user, password, mode, arg = sys.argv[1:7]
    if mode == "read":
        print(json.dumps(read(arg)))
        return
    ctx = ssl.create_default_context(cafile=cafile)
    m = imaplib.IMAP4_SSL("127.0.0.1", int(port), ssl_context=ctx)
    m.login(user, password)
    if mode == "fill":
        with open(arg) as f:
            scenario = json.load(f)
        made = set()
        for item in scenario:
            folder = mutf7(item["folder"])
            if folder.upper() != "INBOX" and folder not in made:
                m.create('"' + folder + '"')
                made.add(folder)
            with open(item["eml"], "rb") as f:
                data = f.read()
            typ, _ = m.append('"' + folder + '"', None, '"' + item["date"] + '"', data)
            if typ != "OK":
                raise SystemExit("APPEND failed")
    elif mode == "many":
        # arg: "FOLDER:COUNT": that many small messages of 10-Mar-2025 in a folder of their own.
        # All in one MULTIAPPEND with non-synchronising literals (RFC 3502, RFC 7888), as one write:
        # a round trip per message would make the fill as slow as the download it prepares.
        folder, count = arg.rsplit(":", 1)
        m.create('"' + mutf7(folder) + '"')
        caps = m.capability()[1][0].decode().upper().split()
        if "MULTIAPPEND" not in caps or "LITERAL+" not in caps:
            raise SystemExit("the server offers no MULTIAPPEND with LITERAL+")
        command = b'ZF1 APPEND "' + mutf7(folder).encode() + b'"'
        for i in range(int(count)):
            data = ("From: masa@firma.example\r\nSubject: poruka %d\r\n\r\ntelo\r\n" % i).encode()
            command += b' "10-Mar-2025 09:00:00 +0100" {%d+}\r\n' % len(data) + data
        m.send(command + b"\r\n")
        while True:
            line = m.readline()
            if not line:
                raise SystemExit("the server closed the connection during APPEND")
            if line.startswith(b"ZF1 "):
                if not line.startswith(b"ZF1 OK"):
                    raise SystemExit("APPEND failed: " + line.decode(errors="replace"))
                break
    elif mode in ("pdfs", "sized"):
        # Statements of 10-Mar-2025 as a bank mails them: a PDF attachment, base64 in lines of 76.
        def statement(n, pdf_bytes, pad=0):
            pdf = (b"%PDF-1.4\n% izvod " + str(n).encode() + b"\n" + bytes((n * 7 + i) % 251 for i in range(4096)) * (pdf_bytes // 4096 + 1))[:pdf_bytes]
            encoded = base64.encodebytes(pdf).replace(b"\n", b"\r\n")
            head = ("From: izvodi@banka.example\r\nTo: ana@firma.example\r\nSubject: Izvod %d\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"granica\"\r\n\r\n--granica\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" % n).encode()
            tail = ("\r\n--granica\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"Izvod %d.pdf\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" % n).encode() + encoded + b"--granica--\r\n"
            return head + b"x" * pad + tail
        if mode == "pdfs":
            count, size = (int(v) for v in arg.split(":"))
            for i in range(count):
                m.append("INBOX", None, '"10-Mar-2025 09:00:00 +0100"', statement(i + 1, size))
        else:
            # A PDF of 70 % of the size comes to about 96 % once encoded; the text part makes up the rest.
            folder, target = arg.rsplit(":", 1)
            if folder.upper() != "INBOX":
                m.create('"' + mutf7(folder) + '"')  # an existing folder answers NO, which is fine
            pdf_bytes = int(target) * 7 // 10
            data = statement(1, pdf_bytes, int(target) - len(statement(1, pdf_bytes)))
            typ, _ = m.append('"' + mutf7(folder) + '"', None, '"12-Mar-2025 09:00:00 +0100"', data)
            if typ != "OK":
                raise SystemExit("APPEND failed")
    elif mode == "flags":
        m.select('"' + mutf7(arg) + '"', readonly=True)
        typ, data = m.uid("FETCH", "1:*", "(FLAGS)")
        flags = {}
        for line in data:
            if not line:
                continue
            text = line.decode() if isinstance(line, bytes) else line[0].decode()
            uid = re.search(r"UID (\d+)", text)
            fl = re.search(r"FLAGS \(([^)]*)\)", text)
            if uid:
                flags[uid.group(1)] = fl.group(1).split() if fl else []
        print(json.dumps(flags))
    m.logout()


main()
