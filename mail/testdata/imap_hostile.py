#!/usr/bin/env python3
"""A hostile IMAP server over TLS on loopback for the client's bounds: it greets, takes any LOGIN and
answers LIST with what its mode says. Prints one line `ready PORT` and serves one connection after
another until its standard input closes.

    imap_hostile.py CERT KEY MODE

MODE:
    nested N   a LIST reply whose flags are N lists inside one another
    zeros N    a LIST reply of N lines each ending in an empty literal, then the tagged OK
"""
import socket
import ssl
import sys
import threading

cert, key, mode, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])


def list_reply(tag):
    if mode == "nested":
        return b"* LIST " + b"(" * count + b")" * count + b' "/" INBOX\r\n' + tag + b" OK LIST done\r\n"
    if mode == "zeros":
        return b"* LIST () \"/\" {0}\r\n" + b"X {0}\r\n" * count + b"\r\n" + tag + b" OK LIST done\r\n"
    raise SystemExit("unknown mode " + mode)


def serve(conn):
    try:
        conn.sendall(b"* OK hostile ready\r\n")
        pending = b""
        while True:
            data = conn.recv(65536)
            if not data:
                return
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                tag, _, command = line.partition(b" ")
                verb = command.split(b" ", 1)[0].upper()
                if verb == b"LIST":
                    conn.sendall(list_reply(tag))
                elif verb == b"LOGOUT":
                    conn.sendall(b"* BYE\r\n" + tag + b" OK\r\n")
                    return
                else:
                    conn.sendall(tag + b" OK done\r\n")
    except (OSError, ssl.SSLError):
        pass  # the client hung up in the middle of a reply, as a bounded client does
    finally:
        conn.close()


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    # One write, so that a reader never sees half the line.
    sys.stdout.write("ready %d\n" % listener.getsockname()[1])
    sys.stdout.flush()

    def accept():
        while True:
            raw, _ = listener.accept()
            try:
                conn = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError):
                raw.close()
                continue
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
