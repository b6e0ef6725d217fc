#!/usr/bin/env python3
"""Puts the demo firm's mail of this month into the demo mailbox over IMAP APPEND, once.

    demo_mailbox.py PORT CAFILE USER PASSWORD

The messages are what a firm at work finds in its inbox: a bank's statement notice, fiscal
receipts by link (text and HTML) and a message that is no document.
"""
import datetime
import imaplib
import ssl
import sys
import time
from email.message import EmailMessage
from email.utils import format_datetime


def message(sender, subject, sent, text, html=None):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = "demo@firma.example"
    m["Subject"] = subject
    m["Date"] = format_datetime(sent)
    m.set_content(text)
    if html:
        m.add_alternative(html, subtype="html")
    return m


def main():
    port, cafile, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    now = datetime.datetime.now().astimezone()
    day = lambda back, hour: (now - datetime.timedelta(days=back)).replace(hour=hour, minute=5, second=0, microsecond=0)
    link = "https://suf.purs.gov.rs/v/?vl="
    messages = [
        message("Prodavnica Centar <racuni@prodavnica.example>", "Fiskalni račun", day(6, 9),
                "Poštovani, vaš račun: " + link + "pp-demo\n"),
        message("Servis Auto <servis@auto.example>", "Račun za servis", day(4, 11), "Račun je u prilogu kao link.\n",
                '<p>Vaš <a href="' + link + 'pp-demo-2">fiskalni račun</a>.</p>'),
        message("Prodavnica Centar <racuni@prodavnica.example>", "Refundacija", day(3, 15), "Refundacija: " + link + "pr-demo\n"),
        message("Kolega <kolega@firma.example>", "Sastanak u četvrtak", day(2, 8), "Vidimo se u četvrtak u 10.\n"),
    ]
    context = ssl.create_default_context(cafile=cafile)
    with imaplib.IMAP4_SSL("127.0.0.1", port, ssl_context=context) as imap:
        imap.login(user, password)
        for m in messages:
            sent = datetime.datetime.strptime(m["Date"], "%a, %d %b %Y %H:%M:%S %z")
            imap.append("INBOX", None, imaplib.Time2Internaldate(sent.timestamp()), bytes(m))
        imap.logout()


if __name__ == "__main__":
    main()
