#!/usr/bin/env python3
"""Writes firma.mdb, the small Access (Jet 4) file the transfer program's tests read.

The fixture is made apart from the transfer program's own writer (admin/transfer/zuv_mdb_writer),
so that the reader's tests do not lean on it. The script lays out the pages itself: page 0 the
database header, page 2 the system catalog's table definition (where every reader starts),
then a page of usage maps, for each table a definition page and its data pages, and last the
pages of long texts (memo values that do not stay in their row). No indexes; texts as UCS-2,
compressed where every character fits a byte, as Access writes them.

    python3 testdata/access/make_mdb.py [OUT]     (default: firma.mdb beside this script)

Check what it wrote with `mdb-tables -S firma.mdb` and `mdb-export firma.mdb S_Roba`.
"""

import datetime
import os
import struct
import sys
from decimal import Decimal

PAGE = 4096

BOOL, BYTE, INT, LONG, MONEY, FLOAT, DOUBLE, DATETIME, TEXT, OLE, MEMO, NUMERIC = (
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x10)
FIXED_SIZE = {BOOL: 0, BYTE: 1, INT: 2, LONG: 4, MONEY: 8, FLOAT: 4, DOUBLE: 8, DATETIME: 8, NUMERIC: 17}


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def header_page():
    page = bytearray(PAGE)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 1)  # Jet 4
    plain = bytearray(128)  # what readers see at 0x18 once the fixed key has been applied
    struct.pack_into("<H", plain, 0x3C - 0x18, 1252)  # code page
    struct.pack_into("<I", plain, 0x3E - 0x18, 0)  # database key 0: pages are stored plain
    struct.pack_into("<H", plain, 0x6E - 0x18, 0x0409)  # sort order "General"
    page[0x18:0x18 + 128] = rc4(struct.pack("<I", 0x6B39DAC7), plain)
    return bytes(page)


class Column:
    def __init__(self, name, kind, size=None, prec=0, scale=0):
        self.name, self.kind, self.prec, self.scale = name, kind, prec, scale
        self.fixed = kind in FIXED_SIZE
        self.size = FIXED_SIZE[kind] if self.fixed else (510 if size is None else size)


def fixed_bytes(col, value):
    if col.kind == BYTE:
        return struct.pack("<B", value)
    if col.kind == INT:
        return struct.pack("<h", value)
    if col.kind == LONG:
        return struct.pack("<i", value - (1 << 32) if value >= 1 << 31 else value)
    if col.kind == MONEY:  # a count of ten-thousandths
        return struct.pack("<q", int(Decimal(value).scaleb(4)))
    if col.kind == FLOAT:
        return struct.pack("<f", value)
    if col.kind == DOUBLE:
        return struct.pack("<d", value)
    if col.kind == DATETIME:  # days since 1899-12-30, the time of day as the fraction
        delta = value - datetime.datetime(1899, 12, 30)
        return struct.pack("<d", delta.days + delta.seconds / 86400.0)
    if col.kind == NUMERIC:  # sign byte, then the 128-bit magnitude as four 32-bit words, high word first
        d = Decimal(value)
        magnitude = abs(int(d.scaleb(col.scale)))
        words = [(magnitude >> (32 * k)) & 0xFFFFFFFF for k in (3, 2, 1, 0)]
        return bytes([0x80 if d < 0 else 0]) + struct.pack("<4I", *words)
    raise ValueError(col.kind)


def jet_text(value):
    """UCS-2, or its compressed form where that is shorter: FF FE, then characters below 256 as one
    byte and the others as two, a zero byte switching between the two kinds (so no character may
    end in a zero byte)."""
    plain = value.encode("utf-16-le")
    if not value or any(ord(ch) & 0xFF == 0 for ch in value):
        return plain
    out, narrow = bytearray(b"\xff\xfe"), True
    for ch in value:
        if (ord(ch) < 256) != narrow:
            out.append(0)
            narrow = not narrow
        out += bytes([ord(ch)]) if narrow else ch.encode("utf-16-le")
    return bytes(out) if len(out) < len(plain) else plain


class OnePage(str):
    """A long text on a page of its own, the whole of it one row there."""


class Chained(str):
    """A long text in pieces over several pages, each piece after the pointer to the next."""


class LongValues:
    """The pages of long texts, placed after every table's pages."""

    def __init__(self, first_page=0):
        self.first_page, self.pages = first_page, []

    def add(self, rows):
        page = bytearray(data_pages(0, rows)[0])
        page[4:8] = b"LVAL"
        self.pages.append(bytes(page))
        return self.first_page + len(self.pages) - 1

    def one_page(self, data):
        return self.add([data]) << 8

    def chained(self, data):
        pieces = [data[i:i + 4000] for i in range(0, len(data), 4000)]
        first = self.first_page + len(self.pages)
        for k, piece in enumerate(pieces):
            following = (first + k + 1) << 8 if k + 1 < len(pieces) else 0
            self.add([struct.pack("<I", following) + piece])
        return first << 8


STORE = LongValues()


def memo_bytes(value):
    """A long text's 12 bytes in the row: its length with where it lives in the top bits, a
    pointer (page << 8 | row) to it, four unused; kept in the row itself, the text follows."""
    text = jet_text(value)
    if isinstance(value, OnePage):
        return struct.pack("<III", len(text) | 0x40000000, STORE.one_page(text), 0)
    if isinstance(value, Chained):
        return struct.pack("<III", len(text), STORE.chained(text), 0)
    return struct.pack("<III", len(text) | 0x80000000, 0, 0) + text


class Deleted(list):
    """A row deleted and not yet compacted away: still on its page, its offset flagged."""


class DeletedRow(bytes):
    pass


def row_bytes(columns, values):
    """One row: column count, fixed values, variable values, their offsets from the end backwards, null mask."""
    fixed = bytearray()
    var_data = bytearray()
    var_offsets = []
    mask = bytearray((len(columns) + 7) // 8)
    for number, (col, value) in enumerate(zip(columns, values)):
        present = value is not None if col.kind != BOOL else bool(value)  # a boolean lives in its mask bit
        if present:
            mask[number // 8] |= 1 << (number % 8)
        if col.fixed:
            fixed += fixed_bytes(col, value) if value is not None and col.kind != BOOL else bytes(col.size)
    start = 2 + len(fixed)
    for col, value in zip(columns, values):
        if col.fixed:
            continue
        var_offsets.append(start + len(var_data))
        if value is not None:
            var_data += memo_bytes(value) if col.kind == MEMO else jet_text(value)
    eod = start + len(var_data)
    tail = bytearray()
    if var_offsets:
        for offset in [eod] + var_offsets[::-1]:
            tail += struct.pack("<H", offset)
        tail += struct.pack("<H", len(var_offsets))
    row = struct.pack("<H", len(columns)) + bytes(fixed) + bytes(var_data) + bytes(tail) + bytes(mask)
    return DeletedRow(row) if isinstance(values, Deleted) else row


def data_pages(tdef_page, rows):
    """Rows packed from the end of each page towards its header, as many as fit."""
    pages, current = [], []

    def close():
        page = bytearray(PAGE)
        page[0:2] = b"\x01\x01"
        struct.pack_into("<I", page, 4, tdef_page)
        struct.pack_into("<H", page, 12, len(current))
        end = PAGE
        for i, row in enumerate(current):
            end -= len(row)
            page[end:end + len(row)] = row
            struct.pack_into("<H", page, 14 + 2 * i, end | (0x8000 if isinstance(row, DeletedRow) else 0))
        struct.pack_into("<H", page, 2, end - (14 + 2 * len(current)))
        pages.append(bytes(page))

    used = 14
    for row in rows:
        if used + len(row) + 2 > PAGE:
            close()
            current, used = [], 14
        current.append(row)
        used += len(row) + 2
    if current or not pages:
        close()
    return pages


def tdef_page(columns, row_count, map_row, free_row, system):
    head = bytearray(63)
    head[0:2] = b"\x02\x01"
    struct.pack_into("<I", head, 16, row_count)
    head[40] = 0x53 if system else 0x4E
    var_count = sum(1 for c in columns if not c.fixed)
    struct.pack_into("<HHH", head, 41, len(columns), var_count, len(columns))
    struct.pack_into("<II", head, 47, 0, 0)  # no indexes
    struct.pack_into("<II", head, 55, map_row, free_row)
    body = bytearray()
    fixed_offset = 0
    var_number = 0
    for number, col in enumerate(columns):
        entry = bytearray(25)
        entry[0] = col.kind
        struct.pack_into("<H", entry, 5, number)
        struct.pack_into("<H", entry, 7, var_number if not col.fixed else 0)
        struct.pack_into("<H", entry, 9, number)
        if col.kind in (TEXT, MEMO):
            struct.pack_into("<H", entry, 11, 0x0409)
        else:
            entry[11], entry[12] = col.prec, col.scale
        entry[15] = (0x01 if col.fixed else 0) | 0x02
        struct.pack_into("<H", entry, 21, fixed_offset if col.fixed else 0)
        struct.pack_into("<H", entry, 23, col.size)
        if col.fixed:
            fixed_offset += col.size
        else:
            var_number += 1
        body += entry
    for col in columns:
        name = col.name.encode("utf-16-le")
        body += struct.pack("<H", len(name)) + name
    body += b"\xff\xff"
    page = bytearray(PAGE)
    page[0:63] = head
    page[63:63 + len(body)] = body
    struct.pack_into("<I", page, 8, 63 + len(body) - 8)
    struct.pack_into("<H", page, 2, PAGE - 8 - (63 + len(body)))
    return bytes(page)


def usage_map(pages):
    """A map of type 0: its first page, then one bit a page from there."""
    bits = bytearray(59)
    for p in pages:
        bits[p // 8] |= 1 << (p % 8)
    return b"\x00" + struct.pack("<I", 0) + bytes(bits)


def build(tables):
    """tables: (name, columns, rows) in catalog order; the system catalog is added first."""
    catalog_columns = [Column("Id", LONG), Column("ParentId", LONG), Column("Name", TEXT), Column("Type", INT),
                       Column("Flags", LONG), Column("LvProp", OLE, size=0)]
    # Page layout: 0 header, 1 global map, 2 catalog definition, 3 usage maps, 4 catalog data,
    # then each table's definition followed by its data pages.
    global STORE
    STORE = LongValues()  # a first pass only counts the tables' pages: rows are as long either way
    next_page = 5
    for name, columns, rows in tables:
        next_page += 1 + len(data_pages(0, [row_bytes(columns, r) for r in rows]))
    STORE = LongValues(next_page)
    next_page = 5
    placed = []
    for name, columns, rows in tables:
        data = data_pages(next_page, [row_bytes(columns, r) for r in rows])
        placed.append((name, columns, rows, next_page, data))
        next_page += 1 + len(data)
    catalog_rows = [[2, 0x0F000001, "MSysObjects", 1, 0x80000002, None]]
    catalog_rows += [[tdef, 0x0F000001, name, 1, 0, None] for name, _, _, tdef, _ in placed]
    catalog_data = data_pages(2, [row_bytes(catalog_columns, r) for r in catalog_rows])
    assert len(catalog_data) == 1

    maps = [usage_map([4]), usage_map([])]
    for _, _, _, tdef, data in placed:
        maps += [usage_map(range(tdef + 1, tdef + 1 + len(data))), usage_map([])]
    map_page = bytearray(data_pages(0, [])[0])
    struct.pack_into("<I", map_page, 4, 0)
    end = PAGE
    for i, m in enumerate(maps):
        end -= len(m)
        map_page[end:end + len(m)] = m
        struct.pack_into("<H", map_page, 14 + 2 * i, end)
    struct.pack_into("<H", map_page, 12, len(maps))

    global_map = bytearray(PAGE)
    global_map[0:2] = b"\x05\x01"
    for p in range(next_page):
        global_map[4 + p // 8] |= 1 << (p % 8)

    pages = [header_page(), bytes(global_map),
             tdef_page(catalog_columns, len(catalog_rows), (3 << 8) | 0, (3 << 8) | 1, True),
             bytes(map_page), catalog_data[0]]
    for i, (name, columns, rows, tdef, data) in enumerate(placed):
        row = 2 + 2 * i
        live = sum(1 for r in rows if not isinstance(r, Deleted))
        pages.append(tdef_page(columns, live, (3 << 8) | row, (3 << 8) | (row + 1), False))
        pages += data
    return b"".join(pages + STORE.pages)


def firm_tables():
    # Goods in mixed letter case, with fields the definition lacks and some it has that are missing here.
    goods_columns = [Column("AUTO", LONG), Column("Sifra", TEXT, 26), Column("naziv", TEXT, 120), Column("JM", TEXT, 6),
                     Column("CENA", MONEY), Column("POREZ", NUMERIC, prec=6, scale=2), Column("DATUM", DATETIME),
                     Column("OS_REZI", DOUBLE), Column("Napomena", TEXT, 100),
                     Column("Grupa", BYTE), Column("BARKOD", MEMO, size=0),
                     Column("dt_last", DATETIME), Column("MARKA", INT), Column("FAX", FLOAT),
                     Column("ADRESA", MEMO, size=0)]
    goods_rows = [
        Deleted([9, "009", "Obrisana roba", None, "1.0000", "1.00", None, None, None, None, None, None, None, None, None]),
        [1, "001", "Čokolada šećerna", "kom", "1234.5678", "20.00", datetime.datetime(2026, 3, 15), 0.1, "đak", 7, "8600001234567",
         datetime.datetime(2026, 1, 5, 8, 30, 15), -12, 1.1, Chained("Ulica " + "ž" * 20000)],
        [2, "002", "Žičani ćup", None, "-0.0100", "10.50", datetime.datetime(2025, 12, 31, 13, 45, 30), 1234567.125, None, 255, "Dug opis: " + "ćevap " * 200,
         datetime.datetime(1900, 1, 1, 6, 0), 32767, None, None],
        [3, "003", "Džem od šljiva", "kg", "922337203685477.5807", "-99.99", None, None, "", None, OnePage("Bulevar " * 300), None, None, -0.5, ""],
    ]
    order_columns = [Column("Auto", LONG), Column("VNAL", TEXT, 4), Column("BRNAL", TEXT, 16), Column("DATUM", DATETIME),
                     Column("OPIS", TEXT, 120), Column("STATUS", TEXT, 2), Column("HAS_ITEMS", BOOL)]
    order_rows = [[n, "10", "%05d" % n, datetime.datetime(2026, 1, 1) + datetime.timedelta(days=n % 365),
                   "Nalog br. %d" % n, None if n % 3 == 0 else "K", n % 2 == 1] for n in range(1, 1201)]
    firm_columns = [Column("ID", TEXT, 2), Column("GNAZIV", TEXT, 120), Column("GSW_NUM_OJ", BOOL), Column("GSW_NUM_PP", BOOL),
                    Column("Gsw_Psnal", BOOL)]
    firm_rows = [["1", "Firma Đurđević i sinovi d.o.o.", True, False, True]]
    stray_columns = [Column("Id", LONG), Column("Tekst", TEXT, 40)]
    return [("S_Roba", goods_columns, goods_rows), ("f_nalog", order_columns, order_rows),
            ("FGLOBAL", firm_columns, firm_rows),
            ("Beleske", stray_columns, [[1, "nije u definiciji"]])]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "firma.mdb")
    with open(out, "wb") as f:
        f.write(build(firm_tables()))


if __name__ == "__main__":
    main()
