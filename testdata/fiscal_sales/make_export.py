#!/usr/bin/env python3
"""Writes a fiscal sales export (root ArrayOfInvoice) of our own for tests and benchmarks.

  make_export.py OUT.xml --receipts N [--seed S] [--faults] [--prefixed] [--pad BYTES]

--faults mixes in receipts that fail each check of the reader once per 50 receipts; --prefixed
writes the root and the receipts with a namespace prefix; --pad grows the file with comments to
at least that many bytes. The same arguments always give the same file.
"""
import argparse
import random
from decimal import Decimal, ROUND_HALF_UP
from xml.sax.saxutils import escape

TYPES = [("Промет", "Продаја"), ("Promet", "Prodaja"), ("Normal", "Sale"), ("Normal", "Refund"),
         ("Аванс", "Продаја"), ("Copy", "Sale"), ("Training", "Sale"), ("Proforma", "Sale")]
CASH = ["AB12CD34", "CD34EF56", "QW12ER34"]
ARTICLES = [("Hleb 500g (kom)", "8600000000017", "Ђ", "20"), ("Mleko 1l (l)", "8600000000024", "Е", "10"),
            ("Јабука", "", "Ђ", "20"), ("Voda 0.5 l", "8600000000031", "Г", "0")]
FAULTS = ["pfr", "repeat", "ids", "tin", "timeform", "time", "tax", "labels", "label", "negative",
          "noitems", "sum", "payments", "number"]


def money(value):
    return str(Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


def receipt(i, rng, fault, tag):
    cash = CASH[i % len(CASH)]
    pfr = f"{cash}-EF56GH78-{i}"
    day = 1 + (i % 28)
    month = 3 if i % 2 else 10
    # The last Sunday of March and of October: summer time begins and ends.
    if i % 97 == 0:
        day, month = (31, 3) if i % 2 else (27, 10)
    hour, minute, second = rng.randrange(24), rng.randrange(60), rng.randrange(60)
    time = f"{day:02d}.{month:02d}.2024. {hour}:{minute:02d}:{second:02d}"
    invoice_type, transaction_type = TYPES[i % len(TYPES)]
    lines, taxes = [], {}
    for _ in range(1 + rng.randrange(4)):
        name, gtin, label, rate = ARTICLES[rng.randrange(len(ARTICLES))]
        quantity = Decimal(rng.randrange(1, 5000)) / 1000
        price = Decimal(rng.randrange(1, 50000)) / 100
        total = Decimal(money(quantity * price))
        lines.append([name, gtin, str(quantity), str(price), money(total), [label]])
        rate_d = Decimal(rate)
        taxes.setdefault(label, [rate, Decimal(0)])
        taxes[label][1] += total * rate_d / (100 + rate_d)
    total = sum(Decimal(line[4]) for line in lines)
    tin = "100000001"
    payments = [("Gotovina" if i % 3 else "Platna kartica", money(total))]
    requested, signed, payments_amount = cash, "EF56GH78", money(total)
    tax_items = [[label, rate, money(amount), "ECAL"] for label, (rate, amount) in taxes.items()]
    if fault == "pfr":
        pfr = f"{cash[:7]}-EF56GH78-{i}"
    elif fault == "ids":
        requested = "ZZZZZZZZ"
    elif fault == "tin":
        tin = "10000001"
    elif fault == "timeform":
        time = f"{day}.{month}.2024. 10:00:00"
    elif fault == "time":
        time = "31.04.2024. 10:00:00"
    elif fault == "tax":
        tax_items[0][1] = "100.5"
    elif fault == "labels":
        lines[0][5] = []
    elif fault == "label":
        lines[0][5] = ["Ж"]
    elif fault == "negative":
        lines[0][2] = "-" + lines[0][2]
    elif fault == "noitems":
        lines = []
    elif fault == "sum":
        total += Decimal("0.01")
    elif fault == "payments":
        payments_amount = money(total + 1)
    elif fault == "number":
        payments = [("Gotovina", money(total).replace(".", ","))]
    out = [f"<{tag}Invoice>"]

    def field(name, value):
        out.append(f"<{name}>{escape(value)}</{name}>")
    field("InvoiceNumber", pfr)
    field("RequestedBy", requested)
    field("SignedBy", signed)
    field("TIN", tin)
    field("LocationName", "Prodavnica & Co")
    field("SDCTime_ServerTimeZone", time)
    field("InvoiceType", invoice_type)
    field("TransactionType", transaction_type)
    if i % 5 == 0:
        field("BuyerTin", "10:123456789")
    field("Cashier", "Ana")
    field("InvoiceCounter", f"{i}/{i}ПП")
    field("TotalAmount", money(total))
    field("PaymentsAmount", payments_amount)
    out.append("<TaxItems>")
    for label, rate, amount, category in tax_items:
        out.append(f"<TaxItem><Label>{label}</Label><Rate>{rate}</Rate><Amount>{amount}</Amount>"
                   f"<CategoryName>{category}</CategoryName></TaxItem>")
    out.append("</TaxItems><Items>")
    for name, gtin, quantity, price, line_total, labels in lines:
        out.append(f"<Item><GTIN>{gtin}</GTIN><Name>{escape(name)}</Name><Quantity>{quantity}</Quantity>"
                   f"<UnitPrice>{price}</UnitPrice><TotalAmount>{line_total}</TotalAmount><Labels>"
                   + "".join(f"<string>{label}</string>" for label in labels) + "</Labels></Item>")
    out.append("</Items><Payments>")
    for kind, amount in payments:
        out.append(f"<Payment><Type>{kind}</Type><Amount>{amount}</Amount></Payment>")
    out.append("</Payments>")
    field("VerificationUrl", f"https://suf.example.invalid/v/?vl={i}")
    out.append(f"</{tag}Invoice>")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--receipts", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--faults", action="store_true")
    parser.add_argument("--prefixed", action="store_true")
    parser.add_argument("--pad", type=int, default=0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tag = "a:" if args.prefixed else ""
    parts = ['<?xml version="1.0" encoding="utf-8"?>\n',
             f'<{tag}ArrayOfInvoice xmlns:a="urn:example:fiscal">\n' if args.prefixed else "<ArrayOfInvoice>\n"]
    size = sum(len(p.encode()) for p in parts)
    previous = None
    for i in range(1, args.receipts + 1):
        fault = FAULTS[(i // 50) % len(FAULTS)] if args.faults and i % 50 == 7 else None
        text = previous if fault == "repeat" and previous else receipt(i, rng, fault, tag)
        previous = text
        parts.append("  " + text + "\n")
        size += len(parts[-1].encode())
    closing = f"</{tag}ArrayOfInvoice>\n"
    if args.pad > size:
        filler = args.pad - size - len(closing) - 8
        parts.append("<!--" + "x" * max(filler, 0) + "-->\n")
    parts.append(closing)
    with open(args.out, "w", encoding="utf-8", newline="") as out:
        out.write("".join(parts))


if __name__ == "__main__":
    main()
