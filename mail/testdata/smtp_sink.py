#!/usr/bin/env python3
"""An SMTP sink on loopback for the sending tests: implicit TLS, STARTTLS (required before AUTH)
and a plain server without STARTTLS. Every message is saved as N.eml in the folder with N.json,
what Python's email package reads of it. Prints one line `ready {"smtps":..,"starttls":..,"plain":..}`
and runs until its standard input closes.

    smtp_sink.py DIR CERT KEY USER PASSWORD [STARTTLS_PORT]

With STARTTLS_PORT (the demo's sink, whose settings a person types) that port serves STARTTLS and
port 465 is not waited for.
"""
import asyncio
import email
import email.policy
import hashlib
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

out_dir, cert, key, user, password = sys.argv[1:6]
fixed_starttls = int(sys.argv[6]) if len(sys.argv) > 6 else None
count = 0


class Sink:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        base = os.path.join(out_dir, str(count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        files = []
        for part in msg.iter_attachments():
            data = part.get_payload(decode=True) or b""
            files.append({"name": part.get_filename(), "type": part.get_content_type(),
                          "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
        info = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                "from_name": msg["From"].addresses[0].display_name, "from_addr": msg["From"].addresses[0].addr_spec,
                "to": str(msg["To"]), "subject": str(msg["Subject"]),
                "body": body.get_content() if body else None, "files": files,
                "tls": session.ssl is not None, "login": (session.login_data or b"").decode() if isinstance(session.login_data, bytes) else str(session.login_data or "")}
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 OK"


def auth(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


async def main():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    ports = {}
    # Implicit TLS is chosen by the port number 465 itself: take it where we may (root), else any.
    # Another test's sink may hold it for a moment: root waits for it.
    def smtps():
        return SMTP(Sink(), authenticator=auth, auth_require_tls=False, hostname="sink")

    ports["smtps"] = None
    for _ in range(1 if fixed_starttls else 300 if os.geteuid() == 0 else 1):
        try:
            await loop.create_server(smtps, "127.0.0.1", 465, ssl=ctx)
            ports["smtps"] = 465
            break
        except OSError:
            await asyncio.sleep(0.1)
    if ports["smtps"] is None:
        ports["smtps"] = free_port()
        await loop.create_server(smtps, "127.0.0.1", ports["smtps"], ssl=ctx)
    ports["starttls"] = fixed_starttls or free_port()
    await loop.create_server(lambda: SMTP(Sink(), authenticator=auth, tls_context=ctx, require_starttls=True, hostname="sink"),
                             "127.0.0.1", ports["starttls"])
    ports["plain"] = free_port()
    await loop.create_server(lambda: SMTP(Sink(), authenticator=auth, auth_require_tls=False, hostname="sink"),
                             "127.0.0.1", ports["plain"])
    print("ready " + json.dumps(ports), flush=True)
    await loop.run_in_executor(None, sys.stdin.read)


asyncio.run(main())
