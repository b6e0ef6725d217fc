#!/usr/bin/python3
"""Works the VAT of the test firm's snapshot out again with exact decimals and compares it with
the figures written down by hand; given the DBF the calculation made, reads it back as well.

    /usr/bin/python3 check.py [PDV_RESULT.dbf]
"""
import csv
import json
import os
import sys
from decimal import Decimal, ROUND_HALF_UP

HERE = os.path.dirname(os.path.abspath(__file__))
CENT = Decimal("0.01")


def rate(tariffs, code, day):
    headers = [t["DATUM"][:10] for t in tariffs if t["TIP"] == "*" and t["SIFRA"] == code and t["DATUM"][:10] <= day]
    if not headers:
        return Decimal(0)
    latest = max(headers)
    return sum((Decimal(t["STOPA"]) for t in tariffs if t["TIP"] == "P" and t["SIFRA"] == code and t["DATUM"][:10] == latest), Decimal(0))


def worked_out():
    snapshot = json.load(open(os.path.join(HERE, "snapshot.json"), encoding="utf-8"))
    tariffs = snapshot["dictionaries"]["S_TBR"]
    rows, ledger = [], []
    items = sorted((i for i in snapshot["ledger"] if i["VNAL"] == "10"), key=lambda i: (i["NALOG"], i["RBR"]))
    for item in items:
        if item["NE_U_PDV"]:
            ledger.append((item["NALOG"], str(item["RBR"]), "0", "0", item["POPDV_STAV"]))
            continue
        r = rate(tariffs, item["TARIFA"], item["DATUM"][:10])
        amount = Decimal(item["POT"]) - Decimal(item["DUG"])
        advance = item["KONTO"].startswith("43")
        base = (amount * 100 / (100 + r) if advance else amount).quantize(CENT, ROUND_HALF_UP)
        tax = amount - base if advance else (base * r / 100).quantize(CENT, ROUND_HALF_UP)
        mark = "3.6" if advance else ("3.2" if r == 20 else "3.3")
        rows.append(("IR", str(len(rows) + 1), item["NALOG"], str(item["RBR"]), mark, str(base), str(r.quantize(CENT)), str(tax.quantize(CENT))))
        ledger.append((item["NALOG"], str(item["RBR"]), "0", str(base), mark))
    return rows, ledger


def written(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [tuple(row) for row in list(csv.reader(f))[1:]]


def main():
    rows, ledger = worked_out()
    assert rows == written("expected_result.csv"), rows
    assert ledger == written("expected_glk.csv"), ledger
    if len(sys.argv) > 1:
        import dbf
        table = dbf.Table(sys.argv[1])
        table.open()
        read = []
        for record in table:
            read.append(("IR" if record.tip.strip() == "IR" else record.tip.strip(), str(int(record.rbr)), record.nalog.strip(),
                         str(int(record.stavka)), record.popdv_stav.strip(), "%.2f" % record.osnovica, "%.2f" % record.stopa,
                         "%.2f" % record.porez))
        table.close()
        assert read == rows, read
    print("ok")


if __name__ == "__main__":
    main()
