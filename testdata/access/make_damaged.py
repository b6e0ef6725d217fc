#!/usr/bin/env python3
"""Writes the damaged Access files of the transfer tests into damaged/, from make_mdb's writer.

Each holds one table s_roba of three rows (or one), damaged in one place a broken file can be:
    past_page.mdb   the second row's place on its page points past the page's end
    moved_row.mdb   the second row's place carries the flag of a row kept elsewhere
    negative.mdb    the second row's variable columns' offsets run backwards (a negative size)
    far_field.mdb   a row's first variable column starts far past the row (one row)
    memo_loop.mdb   a memo whose chain of pages points back at its own page
    catalog_map.mdb the catalog's own definition names its usage map as a row its page lacks
    table_map.mdb   the table's definition names its usage map as a row its page lacks
libmdb skips the first three rows without a word, follows the fourth chain for ever, the fifth
pointer into a crash while it reads the catalog and the sixth into one while it reads the table's
rows; the transfer program must refuse each with a message. Run from this folder: python3 make_damaged.py
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mdb as m  # noqa: E402
from make_mdb import Column, TEXT, MEMO  # noqa: E402

BINARY = 0x09
original_row = m.row_bytes
original_memo = m.memo_bytes


class BackwardsOffsets(list):
    """A row whose second variable column ends before it starts."""


class FarField(list):
    """A row whose first variable column starts far past the row's end."""


class Loop(str):
    """A memo value stored as a chain whose only piece points at itself."""


def end_of_data(columns, row):
    """Where a row's end-of-data offset lies, before its variable columns' offsets and null mask."""
    nulls = (len(columns) + 7) // 8
    variable = sum(1 for c in columns if not c.fixed)
    return len(row) - nulls - 2 - 2 * variable - 2, variable


def row_bytes(columns, values):
    row = bytearray(original_row(columns, values))
    at, variable = end_of_data(columns, row)
    if isinstance(values, BackwardsOffsets):
        struct.pack_into('<H', row, at, 5)
        struct.pack_into('<H', row, at + 2, 60000)
    if isinstance(values, FarField):
        struct.pack_into('<H', row, at + 2 * variable, 60000)
    return bytes(row)


def memo_bytes(value):
    if isinstance(value, Loop):
        page = m.STORE.first_page + len(m.STORE.pages)
        m.STORE.add([struct.pack('<I', page << 8)])
        return struct.pack('<III', 100, page << 8, 0)
    return original_memo(value)


m.row_bytes = row_bytes
m.memo_bytes = memo_bytes

PLAIN = [Column('sifra', TEXT, 10), Column('naziv', TEXT, 40)]
ROWS = [['001', 'a'], ['002', 'b'], ['003', 'c']]
# Where the second row's place lies in the plain file (its data page, third entry of the page's
# row table), and the place it holds there.
SECOND_ROW_PLACE = 6 * 4096 + 16
SECOND_ROW_OFFSET = 0x0FDC


def plain_with_second_place(value):
    data = bytearray(m.build([('s_roba', PLAIN, ROWS)]))
    assert struct.unpack_from('<H', data, SECOND_ROW_PLACE)[0] == SECOND_ROW_OFFSET, 'the writer moved the row table'
    struct.pack_into('<H', data, SECOND_ROW_PLACE, value)
    return bytes(data)


# Where the catalog definition (page 2) names its usage map: page 3, row 0.
CATALOG_MAP_POINTER = 2 * 4096 + 55


def catalog_map_past_rows():
    data = bytearray(m.build([('s_roba', PLAIN, ROWS)]))
    assert struct.unpack_from('<I', data, CATALOG_MAP_POINTER)[0] == 3 << 8, 'the writer moved the usage map'
    struct.pack_into('<I', data, CATALOG_MAP_POINTER, (3 << 8) | 0xFF)
    return bytes(data)


# Where the table's definition (page 5) names its usage map: page 3, row 2.
TABLE_MAP_POINTER = 5 * 4096 + 55


def table_map_past_rows():
    data = bytearray(m.build([('s_roba', PLAIN, ROWS)]))
    assert struct.unpack_from('<I', data, TABLE_MAP_POINTER)[0] == (3 << 8) | 2, 'the writer moved the usage map'
    struct.pack_into('<I', data, TABLE_MAP_POINTER, (3 << 8) | 0xFF)
    return bytes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, 'damaged')
    os.makedirs(out, exist_ok=True)
    files = {
        'past_page.mdb': plain_with_second_place(5000),
        'moved_row.mdb': plain_with_second_place(0x4000 | SECOND_ROW_OFFSET),
        'negative.mdb': m.build([('s_roba', [Column('sifra', TEXT, 10), Column('naziv', BINARY, 40)],
                                  [['001', 'abc'], BackwardsOffsets(['002', 'def']), ['003', 'ghi']])]),
        'far_field.mdb': m.build([('s_roba', [Column('naziv', BINARY, 40), Column('sifra', TEXT, 10)],
                                   [FarField(['abc', '001'])])]),
        'catalog_map.mdb': catalog_map_past_rows(),
        'table_map.mdb': table_map_past_rows(),
        'memo_loop.mdb': m.build([('s_roba', [Column('sifra', TEXT, 10), Column('adresa', MEMO, size=0)],
                                   [['001', Loop('x')]])]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
