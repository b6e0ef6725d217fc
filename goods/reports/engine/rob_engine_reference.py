#!/usr/bin/env python3
"""Independent reference of the depreciation and inventory arithmetic, in Python's decimal with
halves rounded away from zero and calendar days from datetime. Reads a JSON object
{"amortization": [[row, parameters], ...], "inventory": [item, ...]} on stdin and writes the
answers as JSON: a depreciation result row, null for no row or {"error": text}; the difference
lines of every item in turn; the report row of every item."""
import datetime
import json
import sys
from decimal import ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 200


def num(value, empty_is_zero=False):
    if value is None:
        return Decimal(0)
    if isinstance(value, bool):
        raise ValueError("Neispravan decimalni broj")
    if isinstance(value, (int, float)):
        return Decimal(repr(value))
    text = value.strip() if empty_is_zero else value
    if empty_is_zero and text == "":
        return Decimal(0)
    return Decimal(text)


def places(value, n):
    return value.quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP)


def fixed(value, n):
    text = str(places(value, n))
    return text[1:] if text.startswith("-") and places(value, n) == 0 else text


def day(text):
    return datetime.date.fromisoformat(text)


def is_set(obj, key):
    return obj.get(key) is True


def amortization(row, p):
    d = day(p["date"])
    a = day(row["activation"])
    if a > d:
        return None
    if p.get("activation_from") and a < day(p["activation_from"]):
        return None
    if p.get("activation_to") and a > day(p["activation_to"]):
        return None
    q = num(row.get("quantity"))
    if q <= 0:
        return None
    r_res = num(row.get("residual"))
    rate = num(row.get("rate"))
    if r_res < 0 or rate < 0:
        return {"error": "Negativna rezidualna vrednost ili stopa."}
    jan = datetime.date(d.year, 1, 1)
    from_start = a <= jan
    s = jan if from_start else a
    p_val = num(row.get("debit"))
    w = num(row.get("credit"))
    b = p_val - (r_res if p.get("basis") == "purchase" else w)
    if b <= 0:
        return None
    daily = is_set(p, "daily")
    if from_start:
        m = d.month
    else:
        m = d.month - a.month
        if is_set(row, "explicit_activation") and not daily and a.day == 1:
            m += 1
    y = int(num(p.get("year_days")))
    f, g, n = rate * m, Decimal(1200), 0
    if s.year >= 2019 and daily:
        if (d.month, d.day) == (12, 31) and (s.month, s.day) == (1, 1):
            f, g, n = rate, Decimal(100), y
        else:
            n = (d - s).days + 1
            f, g = rate * n, Decimal(y * 100)
    elif p.get("group") == "rvg" and "MES" not in (row.get("group_name") or "").upper() and (s.year <= 2018 or from_start):
        f, g, n = rate, Decimal(100), y
    if g == 0:
        return {"error": "Deljenje nulom"}
    x = places(places(b * f / g, 28), 2)
    if x > b:
        x = b
    if is_set(p, "deduct_previous"):
        x = x - num(row.get("previous"))
    if x <= 0:
        return None
    if w + x > p_val:
        x = p_val - w
    if x < 0:
        return None
    if places(x, 2) == 0 and not is_set(p, "include_zero"):
        return None
    out = dict(row)
    out.update({"basis": fixed(b, 2), "days": n, "amount": fixed(x, 2)})
    return out


def differences(item):
    k, q = num(item.get("k_kol"), True), num(item.get("kol"), True)
    kc, c = num(item.get("k_cena"), True), num(item.get("cena"), True)
    ct, kt = item.get("tip_cen") == "T", item.get("tip_kcen") == "T"
    book = kc if kt else kc * k
    counted = c if ct else c * q
    price = c
    if ct and q != 0:
        price = places(places(c / q, 12), 2)
    elif ct and k != 0:
        price = places(places(kc / k, 12), 2) if kt else kc
    diff = q - k
    level = places(counted - price * diff - book, 2)
    lines = []
    if diff != 0:
        lines.append(["+" if diff > 0 else "-", fixed(abs(diff), 3), fixed(price, 2)])
    if level != 0:
        lines.append(["N", fixed(k, 3), fixed(level, 2)])
    return lines


def report_row(item):
    q, k = num(item.get("kol"), True), num(item.get("k_kol"), True)
    c, kc = num(item.get("cena"), True), num(item.get("k_cena"), True)
    value = c if item.get("tip_cen") == "T" else c * q
    book = kc if item.get("tip_kcen") == "T" else kc * k
    d, vd = q - k, value - book
    zero = Decimal(0)
    return {"value": fixed(value, 2), "book_value": fixed(book, 2),
            "surplus_qty": fixed(max(d, zero), 3), "shortage_qty": fixed(max(-d, zero), 3),
            "surplus_value": fixed(max(vd, zero), 2), "shortage_value": fixed(max(-vd, zero), 2)}


def main():
    data = json.load(sys.stdin)
    json.dump({"amortization": [amortization(r, p) for r, p in data.get("amortization", [])],
               "differences": [differences(i) for i in data.get("inventory", [])],
               "report": [report_row(i) for i in data.get("inventory", [])]}, sys.stdout)


main()
