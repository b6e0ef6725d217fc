#!/usr/bin/env python3
"""Recomputes, on its own, what a reviewing read of a fiscal sales export accepts and leaves out.

  oracle.py EXPORT.xml  ->  JSON {"accepted": [pfr...], "excluded": [[pfr, reason]...], "gross": "..."}

Written from the reader's rules with xml.etree and decimal, so that a test can compare the two.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET
from datetime import date
from decimal import Decimal, InvalidOperation, ROUND_HALF_UP

NUMBER = re.compile(r"^[+-]?\d+(\.\d*)?([eE][+-]?\d+)?$|^[+-]?\.\d+([eE][+-]?\d+)?$")
TIME = re.compile(r"^(\d{2})\.(\d{2})\.(\d{4})\. (\d{1,2}):(\d{2}):(\d{2})$")
PART = re.compile(r"^[A-Za-z0-9]{8}$")


class Excluded(Exception):
    pass


def local(tag):
    return tag.rsplit("}", 1)[-1]


def text(element, name):
    child = element.find(name)
    return "" if child is None else "".join(child.itertext())


def number(value):
    if not NUMBER.match(value):
        raise Excluded("Neispravan broj: " + value)
    try:
        return Decimal(value)
    except InvalidOperation:
        raise Excluded("Neispravan broj: " + value)


def money(value):
    return value.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def check(invoice, pfr):
    parts = pfr.split("-")
    if len(parts) != 3 or not PART.match(parts[0]) or not PART.match(parts[1]) or not re.match(r"^\d+$", parts[2]):
        raise Excluded("Neispravan PFR broj: " + pfr)
    requested, signed = text(invoice, "RequestedBy"), text(invoice, "SignedBy")
    if (requested and requested != parts[0]) or (signed and signed != parts[1]):
        raise Excluded("PFR broj i identifikatori nisu usaglašeni: " + pfr)
    if not re.match(r"^\d{9}$", text(invoice, "TIN")):
        raise Excluded("Nedostaje ispravan PIB prodavca za " + pfr + ".")
    m = TIME.match(text(invoice, "SDCTime_ServerTimeZone"))
    if not m:
        raise Excluded("Neispravno PFR vreme: " + pfr)
    d, mo, y, h, mi, s = (int(g) for g in m.groups())
    try:
        date(y, mo, d)
        ok = h < 24 and mi < 60 and s < 60
    except ValueError:
        ok = False
    if not ok:
        raise Excluded("Neispravno vreme: " + pfr)
    taxes = []
    items = invoice.find("TaxItems")
    for tax in (list(items) if items is not None else []):
        rate, amount = number(text(tax, "Rate")), number(text(tax, "Amount"))
        if rate < 0 or rate > 100 or amount < 0:
            raise Excluded("Neispravan porez: " + pfr)
        taxes.append(text(tax, "Label"))
    lines = invoice.find("Items")
    total = Decimal(0)
    count = 0
    for item in (list(lines) if lines is not None else []):
        labels_element = item.find("Labels")
        labels = ["".join(l.itertext()) for l in (list(labels_element) if labels_element is not None else [])]
        if len(labels) != 1:
            raise Excluded("Stavka ima više ili nema poreskih oznaka: " + pfr + ". Potreban je izbor.")
        if taxes.count(labels[0]) != 1:
            raise Excluded("Poreska oznaka stavke nije jednoznačna: " + pfr)
        values = [number(text(item, n)) for n in ("Quantity", "UnitPrice", "TotalAmount")]
        if any(v < 0 for v in values):
            raise Excluded("Negativna količina, cena ili iznos: " + pfr)
        total += money(values[2])
        count += 1
    if count == 0:
        raise Excluded("Račun nema stavke: " + pfr)
    gross = money(number(text(invoice, "TotalAmount")))
    if money(total) != gross:
        raise Excluded("Zbir stavki ne odgovara računu: " + pfr)
    paid = Decimal(0)
    payments = invoice.find("Payments")
    for payment in (list(payments) if payments is not None else []):
        paid += money(number(text(payment, "Amount")))
    declared = text(invoice, "PaymentsAmount")
    if declared and money(paid) != money(number(declared)):
        raise Excluded("Plaćanja nisu usaglašena: " + pfr)
    return gross


def main():
    root = ET.parse(sys.argv[1]).getroot()
    invoices = list(root)
    counts = {}
    for invoice in invoices:
        pfr = text(invoice, "InvoiceNumber")
        counts[pfr] = counts.get(pfr, 0) + 1
    accepted, excluded, gross = [], [], Decimal(0)
    for invoice in invoices:
        pfr = text(invoice, "InvoiceNumber")
        try:
            if counts[pfr] > 1:
                raise Excluded("Ponovljen PFR broj u XML-u: " + pfr)
            gross += check(invoice, pfr)
            accepted.append(pfr)
        except Excluded as reason:
            excluded.append([pfr, str(reason)])
    print(json.dumps({"accepted": accepted, "excluded": excluded, "gross": str(money(gross))}, ensure_ascii=False))


if __name__ == "__main__":
    main()
