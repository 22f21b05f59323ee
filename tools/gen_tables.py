#!/usr/bin/env python3
"""Generates the JIS <-> Unicode tables and the cp932 extension tables.

Sources: Python's standard codecs `cp932` (the published cp932 mapping) and
`euc_jp` (its three-byte sequences 0x8F, row|0x80, cell|0x80 carry the
published JIS X 0212 mapping). Every deliberate difference from those
mappings is applied below, code point by code point, with its reason.

Output: numbers-only include files, one flat list per array, that
src/codes/unicode_tables.cpp and src/codes/cp932_tables.cpp include into
typed arrays whose shape they declare and check. Row-pointer tables use two
macros the including file defines: UCV_ROW(n) is the n-th row of the
matching rows file (UCV_LEVEL(n) the n-th level of the three-byte reverse
table), UCV_NO_ROW an empty slot. Each table row starts a new
line, so that a change in the tables gives a local diff.

Usage: gen_tables.py [OUTPUT_FOLDER]   (default: src/codes/tables)
Standard library only; the generated files are committed, so a build never
needs Python.
"""

import os
import sys

# --------------------------------------------------------------------------
# Sources


def decode_one(data, codec):
    """The single character the codec gives for these bytes, or None."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def jis_to_sjis(row, cell):
    """The Shift_JIS bytes of a JIS X 0208 code, by the usual arithmetic.

    Invariant: two JIS rows share one lead byte; odd rows take the trail
    bytes 0x40-0x9E (skipping 0x7F), even rows 0x9F-0xFC.
    Example: (0x30, 0x21) -> 0x88 0x9F.
    """
    s1 = ((row - 1) >> 1) + (0x71 if row <= 0x5E else 0xB1)
    if row & 1:
        s2 = cell + (0x1F if cell < 0x60 else 0x20)
    else:
        s2 = cell + 0x7E
    return s1, s2


def sjis_to_jis(s1, s2):
    """The inverse of jis_to_sjis for codes inside the double-byte space."""
    row = 2 * s1 - (0xE1 if s1 <= 0x9F else 0x161)
    if s2 >= 0x9F:
        return row + 1, s2 - 0x7E
    return row, s2 - (0x1F if s2 <= 0x7F else 0x20)


def cp932_char(code):
    return decode_one(bytes([code >> 8, code & 0xFF]), "cp932")


def euc_x0212_char(row, cell):
    return decode_one(bytes([0x8F, row | 0x80, cell | 0x80]), "euc_jp")


JIS_BYTES = range(0x21, 0x7F)  # the 94 row and cell bytes


def jis_row(number):
    """The row byte of a row number 1-94."""
    return 0x20 + number


# --------------------------------------------------------------------------
# JIS X 0208 -> UCS-2, cp932 flavour (x0208ToUcsMsTable)

# Rows taken from cp932: the JIS X 0208 rows 1-8 and 16-84, cp932 row 13 and
# rows 89-92 (Shift_JIS 0xED-0xEE, the IBM extension codes cp932 also
# places inside the JIS X 0208 space).
CP932_ROWS = list(range(1, 9)) + [13] + list(range(16, 85)) + list(range(89, 93))

# Rows that cp932 leaves empty but that common JIS X 0208 extensions fill
# with symbols; we decode them too, so that text from such systems keeps its
# circled numbers, units and vertical forms. (first cell, last cell, first
# code point); cells of a range map onto consecutive code points.
EXTRA_ROWS = {
    9: [(0x21, 0x34, 0x2460), (0x3F, 0x52, 0x2474), (0x5D, 0x65, 0x2776), (0x72, 0x7A, 0x2488)],
    10: [(0x21, 0x2C, 0x2160), (0x35, 0x40, 0x2170), (0x5D, 0x76, 0x249C)],
    11: [(0x21, 0x21, 0x339C), (0x22, 0x22, 0x339F), (0x23, 0x23, 0x339D), (0x24, 0x24, 0x33A0),
         (0x25, 0x25, 0x33A4), (0x27, 0x27, 0x33A1), (0x28, 0x28, 0x33A5), (0x29, 0x29, 0x339E),
         (0x2A, 0x2A, 0x33A2), (0x2B, 0x2B, 0x338E), (0x2D, 0x2D, 0x338F), (0x2E, 0x2E, 0x33C4),
         (0x2F, 0x30, 0x3396), (0x31, 0x31, 0x2113), (0x32, 0x32, 0x3398), (0x33, 0x33, 0x33B3),
         (0x34, 0x34, 0x33B2), (0x35, 0x35, 0x33B1), (0x36, 0x36, 0x33B0), (0x37, 0x37, 0x2109),
         (0x38, 0x38, 0x33D4), (0x39, 0x39, 0x33CB), (0x3A, 0x3A, 0x3390), (0x3B, 0x3D, 0x3385),
         (0x7B, 0x7B, 0x2116), (0x7C, 0x7C, 0x33CD), (0x7D, 0x7D, 0x2121)],
    12: [(0x21, 0x21, 0x2664), (0x22, 0x22, 0x2667), (0x23, 0x24, 0x2661), (0x25, 0x25, 0x2660),
         (0x26, 0x26, 0x2663), (0x27, 0x28, 0x2665), (0x35, 0x35, 0x3020), (0x36, 0x36, 0x260E),
         (0x37, 0x37, 0x3004), (0x49, 0x49, 0x261E), (0x4A, 0x4B, 0x261C), (0x4C, 0x4C, 0x261F),
         (0x4D, 0x4D, 0x21C6), (0x4E, 0x4F, 0x21C4), (0x51, 0x51, 0x21E8), (0x52, 0x53, 0x21E6),
         (0x54, 0x54, 0x21E9)],
    14: [(0x21, 0x21, 0x3349), (0x22, 0x22, 0x3322), (0x23, 0x23, 0x334D), (0x24, 0x24, 0x3314),
         (0x25, 0x25, 0x3316), (0x26, 0x26, 0x3305), (0x27, 0x27, 0x3333), (0x28, 0x28, 0x334E),
         (0x29, 0x29, 0x3303), (0x2A, 0x2A, 0x3336), (0x2B, 0x2B, 0x3318), (0x2C, 0x2C, 0x3315),
         (0x2D, 0x2D, 0x3327), (0x2E, 0x2E, 0x3351), (0x2F, 0x2F, 0x334A), (0x30, 0x30, 0x3339),
         (0x31, 0x31, 0x3357), (0x32, 0x32, 0x330D), (0x33, 0x33, 0x3342), (0x34, 0x34, 0x3323),
         (0x35, 0x35, 0x3326), (0x36, 0x36, 0x333B), (0x37, 0x37, 0x332B), (0x3F, 0x3F, 0x3300),
         (0x40, 0x40, 0x331E), (0x41, 0x41, 0x332A), (0x42, 0x42, 0x3331), (0x43, 0x43, 0x3347),
         (0x67, 0x67, 0x337E), (0x68, 0x68, 0x337D), (0x69, 0x69, 0x337C), (0x6A, 0x6A, 0x337B),
         (0x7C, 0x7C, 0x337F)],
    15: [(0x21, 0x21, 0x222E), (0x22, 0x22, 0x221F), (0x23, 0x23, 0x22BF), (0x35, 0x35, 0x301D),
         (0x36, 0x36, 0x301F), (0x49, 0x49, 0x3094), (0x4B, 0x4E, 0x30F7)],
    85: [(0x32, 0x32, 0xFE33), (0x3D, 0x3D, 0xFE31), (0x45, 0x45, 0xFE30), (0x4A, 0x4B, 0xFE35),
         (0x4C, 0x4D, 0xFE39), (0x50, 0x51, 0xFE37), (0x52, 0x53, 0xFE3F), (0x54, 0x55, 0xFE3D),
         (0x56, 0x59, 0xFE41), (0x5A, 0x5B, 0xFE3B)],
}

# Single cells added to cp932 rows: 0x2D7E (Shift_JIS 0x879E), which cp932
# leaves empty, holds CIRCLED IDEOGRAPH SECRET, as in the extended row-13
# sets that cp932's row 13 derives from.
EXTRA_CELLS = {0x2D7E: 0x3299}

# The six cells where JIS X 0208 and cp932 disagree on the Unicode
# character: (JIS code, JIS X 0208 character, cp932 character). The JIS
# flavour table (x0208ToUcsTable) holds the first, the cp932 flavour the
# second. All other cells agree, including 0x2140 U+FF3C, 0x2131 U+FFE3,
# 0x216F U+FFE5 and 0x213D U+2015, which both flavours take from cp932.
JIS_FLAVOUR_CELLS = [
    (0x2141, 0x301C, 0xFF5E),  # WAVE DASH vs FULLWIDTH TILDE
    (0x2142, 0x2016, 0x2225),  # DOUBLE VERTICAL LINE vs PARALLEL TO
    (0x215D, 0x2212, 0xFF0D),  # MINUS SIGN vs FULLWIDTH HYPHEN-MINUS
    (0x2171, 0x00A2, 0xFFE0),  # CENT SIGN vs FULLWIDTH CENT SIGN
    (0x2172, 0x00A3, 0xFFE1),  # POUND SIGN vs FULLWIDTH POUND SIGN
    (0x224C, 0x00AC, 0xFFE2),  # NOT SIGN vs FULLWIDTH NOT SIGN
]


def build_x0208_ms():
    rows = {}
    for number in CP932_ROWS:
        row = jis_row(number)
        cells = []
        for cell in JIS_BYTES:
            s1, s2 = jis_to_sjis(row, cell)
            cells.append(cp932_char(s1 << 8 | s2) or 0)
        rows[row] = cells
    for code, ucs in EXTRA_CELLS.items():
        cells = rows[code >> 8]
        assert cells[(code & 0xFF) - 0x21] == 0, hex(code)
        cells[(code & 0xFF) - 0x21] = ucs
    for number, ranges in EXTRA_ROWS.items():
        row = jis_row(number)
        assert row not in rows
        cells = [0] * 94
        for first, last, ucs in ranges:
            for cell in range(first, last + 1):
                cells[cell - 0x21] = ucs + cell - first
        rows[row] = cells
    for code, _, ms in JIS_FLAVOUR_CELLS:
        assert rows[code >> 8][(code & 0xFF) - 0x21] == ms, hex(code)
    return rows


def build_x0208(ms_rows):
    rows = {row: list(cells) for row, cells in ms_rows.items()}
    for code, jis, _ in JIS_FLAVOUR_CELLS:
        rows[code >> 8][(code & 0xFF) - 0x21] = jis
    return rows


# --------------------------------------------------------------------------
# JIS X 0212 -> UCS-2 (x0212ToUcsTable)

# 0x2237 is TILDE U+007E in the published mapping. We leave it empty: its
# Unicode character is ASCII, so a round trip through Unicode would turn an
# ASCII tilde into a three-byte JIS X 0212 character and back differently.
X0212_EMPTY_CELLS = [0x2237]


def build_x0212():
    rows = {}
    for row in JIS_BYTES:
        cells = [euc_x0212_char(row, cell) or 0 for cell in JIS_BYTES]
        if any(cells):
            rows[row] = cells
    for code in X0212_EMPTY_CELLS:
        assert rows[code >> 8][(code & 0xFF) - 0x21] != 0, hex(code)
        rows[code >> 8][(code & 0xFF) - 0x21] = 0
    return rows


# --------------------------------------------------------------------------
# JIS X 0201 katakana -> UCS-2 (kanaToUcsTable), indexed by byte - 0x21.
# 0x21-0x5F are the half-width katakana. 0x7D and 0x7E hold COPYRIGHT SIGN
# and TRADE MARK SIGN, which some katakana sets place there and which our
# filters pass as katakana codes.


def build_kana():
    cells = [0] * 94
    for byte in range(0x21, 0x60):
        cells[byte - 0x21] = 0xFF61 + byte - 0x21
    cells[0x7D - 0x21] = 0x00A9
    cells[0x7E - 0x21] = 0x2122
    return cells


# --------------------------------------------------------------------------
# UCS-2 -> JIS (ucsToJisTable)

KANA_CELL = 0x0E00   # high byte 0x0E: JIS X 0201 katakana, byte in the low byte
# Bit 15: JIS X 0212, row byte in bits 8-14, cell byte in bits 0-6. The
# cp932 tables use the same form (high byte = row byte | 0x80).
X0212_CELL = 0x8000

# Where several JIS codes hold one code point, the first class wins: the
# standard JIS X 0208 area first, then cp932 row 13, then rows 89-92, then
# the extra symbol rows, then katakana, then JIS X 0212.
CLASS_ROWS = [
    list(range(1, 9)) + list(range(16, 85)),
    [13],
    list(range(89, 93)),
    [9, 10, 11, 12, 14, 15, 85],
]

# Code points no JIS-to-UCS cell holds that we still accept on input, each
# mapped to the JIS code of the character it stands for:
REVERSE_EXTRAS = [
    (0x00A0, KANA_CELL | 0x20),  # NO-BREAK SPACE -> the katakana set's space byte 0x20
    (0x3099, KANA_CELL | 0x5E),  # COMBINING VOICED SOUND MARK -> half-width dakuten
    (0x309A, KANA_CELL | 0x5F),  # COMBINING SEMI-VOICED SOUND MARK -> half-width handakuten
    (0x2014, 0x213D),            # EM DASH, the JIS X 0208 reading of 0x213D (we decode U+2015)
    # Parenthesised and circled ideographs -> the row-13 characters they
    # resemble most, so that text written with them survives in cp932.
    (0x3230, 0x2D21), (0x322A, 0x2D22), (0x322B, 0x2D23), (0x322C, 0x2D24),
    (0x322D, 0x2D25), (0x322E, 0x2D26), (0x322F, 0x2D27), (0x3240, 0x2D28),
    (0x3237, 0x2D29), (0x3242, 0x2D2A), (0x3243, 0x2D2B), (0x323A, 0x2D2D),
    (0x323E, 0x2D2F), (0x3234, 0x2D30), (0x323B, 0x2D32), (0x3236, 0x2D33),
    (0x3233, 0x2D34), (0x3235, 0x2D35), (0x323C, 0x2D36), (0x323D, 0x2D37),
    (0x323F, 0x2D38), (0x3238, 0x2D39), (0x32A9, 0x2D78), (0x3296, 0x2D79),
    (0x329D, 0x2D7A), (0x3298, 0x2D7B), (0x329E, 0x2D7C),
]


def build_reverse(x0208, x0208_ms, x0212, kana):
    """code point -> cell, with the class priority above."""
    classes = []
    for numbers in CLASS_ROWS:
        entries = {}
        for number in numbers:
            row = jis_row(number)
            for table in (x0208, x0208_ms):
                for index, ucs in enumerate(table.get(row, [])):
                    if ucs:
                        code = row << 8 | (0x21 + index)
                        assert entries.get(ucs, code) == code, hex(ucs)
                        entries[ucs] = code
        classes.append(entries)
    kana_entries = {}
    for index, ucs in enumerate(kana):
        if ucs:
            assert ucs not in kana_entries
            kana_entries[ucs] = KANA_CELL | (0x21 + index)
    classes.append(kana_entries)
    x0212_entries = {}
    for row, cells in x0212.items():
        for index, ucs in enumerate(cells):
            if ucs:
                assert ucs not in x0212_entries, hex(ucs)
                x0212_entries[ucs] = X0212_CELL | row << 8 | (0x21 + index)
    classes.append(x0212_entries)

    reverse = {}
    for entries in classes:
        for ucs, code in entries.items():
            reverse.setdefault(ucs, code)
    for ucs, code in REVERSE_EXTRAS:
        assert ucs not in reverse, hex(ucs)
        reverse[ucs] = code
    assert all(0x80 <= ucs <= 0xFFFF for ucs in reverse)
    return reverse


def utf8_bytes(ucs):
    if ucs < 0x800:
        return (0xC0 | ucs >> 6, 0x80 | ucs & 0x3F)
    return (0xE0 | ucs >> 12, 0x80 | (ucs >> 6) & 0x3F, 0x80 | ucs & 0x3F)


def reverse_rows(reverse):
    """Rows of 64 cells keyed by the UTF-8 bytes before the last one."""
    rows = {}
    for ucs, code in sorted(reverse.items()):
        *prefix, last = utf8_bytes(ucs)
        rows.setdefault(tuple(prefix), [0] * 64)[last - 0x80] = code
    return rows


# --------------------------------------------------------------------------
# cp932 extension tables

IBM_CODES = [lead << 8 | trail for lead in (0xFA, 0xFB, 0xFC) for trail in range(0x40, 0xFD)
             if trail != 0x7F and cp932_char(lead << 8 | trail) is not None]
NEC_IBM_CODES = [lead << 8 | trail for lead in (0xED, 0xEE) for trail in range(0x40, 0xFD)
                 if trail != 0x7F and cp932_char(lead << 8 | trail) is not None]


def in_x0208_area(code):
    row, _ = sjis_to_jis(code >> 8, code & 0xFF)
    return 0x21 <= row <= 0x28 or 0x30 <= row <= 0x74


def build_cp932_normal():
    """IBM code -> the cp932 code of the same character, preferring the JIS
    X 0208 area, then row 13 (lead 0x87), then 0xED40-0xEEFC."""
    by_char = {}
    for lead in range(0x81, 0xFD):
        for trail in range(0x40, 0xFD):
            code = lead << 8 | trail
            ucs = cp932_char(code)
            if ucs is not None:
                by_char.setdefault(ucs, []).append(code)
    normal = {}
    for code in IBM_CODES:
        others = by_char[cp932_char(code)]
        for wanted in (in_x0208_area, lambda c: c >> 8 == 0x87, lambda c: c >> 8 in (0xED, 0xEE)):
            found = [c for c in others if wanted(c)]
            if found:
                normal[code] = found[0]
                break
    assert len(IBM_CODES) == 388 and len(normal) == 388
    return normal


# The IBM codes that no JIS X 0212 character matches get private codes in
# JIS X 0212 rows 83 and 84, which the published mapping leaves empty, so
# that EUC-JP with JIS X 0212 can carry them and bring them back.
PRIVATE_X0212 = [0x7300 | cell for cell in range(0x73, 0x7F)] + \
                [0x7400 | cell for cell in range(0x21, 0x7F)]


def build_ibm_to_jis(normal, x0212):
    x0212_of = {}
    for row, cells in x0212.items():
        for index, ucs in enumerate(cells):
            if ucs:
                x0212_of[ucs] = row << 8 | (0x21 + index)
    table = {}
    leftover = []
    for code in IBM_CODES:
        target = normal[code]
        if in_x0208_area(target):
            # 0xFA54 NOT SIGN and 0xFA5B BECAUSE, which JIS X 0208 holds.
            row, cell = sjis_to_jis(target >> 8, target & 0xFF)
            table[code] = row << 8 | cell
        elif code == 0xFA55:
            # FULLWIDTH BROKEN BAR: JIS X 0212 holds the broken bar at 0x2243
            # (published as U+00A6); we take it for its full-width twin.
            table[code] = X0212_CELL | 0x2243
        elif code >= 0xFA5C and cp932_char(code) in x0212_of:
            table[code] = X0212_CELL | x0212_of[cp932_char(code)]
        else:
            leftover.append(code)
    assert len(leftover) == len(PRIVATE_X0212) == 106
    for code, private in zip(leftover, PRIVATE_X0212):
        table[code] = X0212_CELL | private
    x0208_cells = [c for c in table.values() if not c & X0212_CELL]
    assert len(x0208_cells) == 2 and len(table) - 2 - 1 - 106 == 279
    for code, private in [(0xFA40, 0x7373), (0xFA4C, 0x7421), (0xFA53, 0x7428),
                          (0xFA56, 0x7429), (0xFC4B, 0x747E)]:
        assert table[code] == X0212_CELL | private, hex(code)
    return table


def build_x0212_to_ibm(ibm_to_jis):
    rows = {}
    for code, cell in ibm_to_jis.items():
        if cell & X0212_CELL:
            row, byte = cell >> 8 & 0x7F, cell & 0x7F
            cells = rows.setdefault(row, [0] * 94)
            assert cells[byte - 0x21] == 0
            cells[byte - 0x21] = code
    assert sum(1 for cells in rows.values() for c in cells if c) == 386
    return rows


def build_cp932_inverse(normal):
    inverse = {}
    for code, target in normal.items():
        if 0xED00 <= target <= 0xEEFF:
            assert target not in inverse
            inverse[target] = code
    assert len(inverse) == 373
    return inverse


def trail_rows(mapping, leads):
    """Rows of 189 cells, one per trail byte 0x40-0xFC, for these leads."""
    rows = []
    for lead in leads:
        rows.append([mapping.get(lead << 8 | trail, 0) for trail in range(0x40, 0xFD)])
    return rows


# --------------------------------------------------------------------------
# Output

HEADER = "// Generated by tools/gen_tables.py; do not edit. {what}\n"


def cells_text(cells, per_line=8):
    lines = []
    for start in range(0, len(cells), per_line):
        part = cells[start:start + per_line]
        lines.append("    " + " ".join("0x%04X," % c for c in part))
    return "\n".join(lines)


def rows_text(rows, label, grouped=False):
    """rows: list of (comment, cells), written as one flat list, or with one
    brace group per row for a two-dimensional array (grouped)."""
    out = []
    for comment, cells in rows:
        text = cells_text(cells)
        if grouped:
            text = "{\n%s\n}," % text
        out.append("// %s %s\n%s" % (label, comment, text))
    return "\n".join(out) + "\n"


def slots_text(slots, label, first, macro="UCV_ROW"):
    """slots: list of dense indexes or None; one line per slot."""
    out = []
    for position, index in enumerate(slots):
        entry = "UCV_NO_ROW," if index is None else "%s(%d)," % (macro, index)
        out.append("%-16s// %s 0x%02X" % (entry, label, first + position))
    return "\n".join(out) + "\n"


def dense(table_list, names=("",)):
    """Shares identical rows between several row-slot tables.

    table_list: list of {row byte: cells}. Returns (rows, slots per table)."""
    rows, where, slot_lists = [], {}, []
    for table, name in zip(table_list, names):
        slots = []
        for row in JIS_BYTES:
            cells = table.get(row)
            if cells is None:
                slots.append(None)
                continue
            key = tuple(cells)
            if key not in where:
                where[key] = len(rows)
                rows.append(("0x%02X%s" % (row, name), cells))
            slots.append(where[key])
        slot_lists.append(slots)
    return rows, slot_lists


def generate(folder):
    x0208_ms = build_x0208_ms()
    x0208 = build_x0208(x0208_ms)
    x0212 = build_x0212()
    kana = build_kana()
    reverse = build_reverse(x0208, x0208_ms, x0212, kana)
    rev_rows = reverse_rows(reverse)
    assert len(rev_rows) == 370

    normal = build_cp932_normal()
    ibm_to_jis = build_ibm_to_jis(normal, x0212)
    x0212_to_ibm = build_x0212_to_ibm(ibm_to_jis)
    inverse = build_cp932_inverse(normal)

    files = {}
    x0208_rows, (x0208_slots, x0208_ms_slots) = dense([x0208, x0208_ms], ("", ", cp932 flavour"))
    files["x0208_ucs_rows.inc"] = rows_text(x0208_rows, "JIS X 0208 row")
    files["x0208_ucs_slots.inc"] = slots_text(x0208_slots, "row", 0x21)
    files["x0208_ucs_ms_slots.inc"] = slots_text(x0208_ms_slots, "row", 0x21)
    x0212_rows, (x0212_slots,) = dense([x0212])
    files["x0212_ucs_rows.inc"] = rows_text(x0212_rows, "JIS X 0212 row")
    files["x0212_ucs_slots.inc"] = slots_text(x0212_slots, "row", 0x21)
    files["kana_ucs.inc"] = cells_text(kana) + "\n"

    # Reverse rows in code point order; two-byte rows by lead byte, three-
    # byte rows through one 64-slot level per lead byte 0xE0-0xEF.
    keys = sorted(rev_rows, key=lambda k: (len(k), k))
    index_of = {key: n for n, key in enumerate(keys)}
    files["ucs_jis_rows.inc"] = rows_text(
        [("U+%04X" % (((k[0] & 0x1F) << 6) if len(k) == 1 else
                      ((k[0] & 0x0F) << 12 | (k[1] & 0x3F) << 6)), rev_rows[k]) for k in keys],
        "code points from")
    files["ucs_jis_lead2.inc"] = slots_text(
        [index_of.get((lead,)) for lead in range(0x80, 0xF0)], "lead", 0x80)
    level_leads = sorted({k[0] for k in keys if len(k) == 2})
    level_text = []
    for lead in level_leads:
        level_text.append("// lead 0x%02X\n%s" % (lead, slots_text(
            [index_of.get((lead, second)) for second in range(0x80, 0xC0)], "second", 0x80)))
    files["ucs_jis_lead3_levels.inc"] = "".join(level_text)
    files["ucs_jis_lead3.inc"] = slots_text(
        [level_leads.index(lead) if lead in level_leads else None for lead in range(0x80, 0xF0)],
        "lead", 0x80, "UCV_LEVEL")

    files["cp932_normal.inc"] = rows_text(
        [("0x%02X" % lead, cells) for lead, cells in
         zip((0xFA, 0xFB, 0xFC), trail_rows(normal, (0xFA, 0xFB, 0xFC)))], "lead", grouped=True)
    files["ibm_to_jis.inc"] = rows_text(
        [("0x%02X" % lead, cells) for lead, cells in
         zip((0xFA, 0xFB, 0xFC), trail_rows(ibm_to_jis, (0xFA, 0xFB, 0xFC)))], "lead", grouped=True)
    files["cp932_inverse.inc"] = rows_text(
        [("0x%02X" % lead, cells) for lead, cells in
         zip((0xED, 0xEE), trail_rows(inverse, (0xED, 0xEE)))], "lead", grouped=True)
    ibm_rows, (ibm_slots,) = dense([x0212_to_ibm])
    files["x0212_ibm_rows.inc"] = rows_text(ibm_rows, "JIS X 0212 row")
    files["x0212_ibm_slots.inc"] = slots_text(ibm_slots, "row", 0x21)

    os.makedirs(folder, exist_ok=True)
    for name, text in sorted(files.items()):
        with open(os.path.join(folder, name), "w", encoding="ascii", newline="\n") as out:
            out.write(HEADER.format(what=name[:-4]) + text)


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        sys.stderr.write("usage: gen_tables.py [OUTPUT_FOLDER]\n")
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) == 2 else os.path.join(here, "..", "src", "codes", "tables")
    generate(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
