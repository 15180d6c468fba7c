#!/usr/bin/env python3
"""Writes the workbooks the goods import tests read: some by openpyxl, a writer that is not
ours, the hostile ones part by part."""
import os
import struct
import sys
import time
import zipfile
import zlib

import openpyxl

HEADER = ["Шифр", "Наименование товара", "Ед. изм.", "Цена закупочная", "Цена продажная"]

WORKBOOK = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>')


def sheet(rows_xml, prolog=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>' + prolog +
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' +
            rows_xml + '</sheetData></worksheet>')


def handmade(path, sheet_xml, shared=None, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression) as z:
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", RELS)
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)


def repack_with_extra_fields(src, dst):
    """The same parts written as many zip writers (LibreOffice, Java's, streaming ones) do:
    every local header carries extra fields the directory does not (an extended timestamp and
    a padding field), its sizes and checksum left zero and given after the data in a data
    descriptor."""
    stamp = int(time.mktime((2026, 12, 20, 18, 30, 0, 0, 0, -1)))
    local_extra = struct.pack("<HHBI", 0x5455, 5, 1, stamp) + struct.pack("<HH", 0xD935, 6) + b"\0" * 6
    central_extra = struct.pack("<HHBI", 0x5455, 5, 1, stamp)
    out, directory = bytearray(), bytearray()
    with zipfile.ZipFile(src) as z:
        names = z.namelist()
        for name in names:
            data = z.read(name)
            packed = zlib.compressobj(6, zlib.DEFLATED, -15)
            body = packed.compress(data) + packed.flush()
            crc = zlib.crc32(data)
            raw = name.encode("utf-8")
            offset = len(out)
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x0808, 8, 0x9A00, 0x5994, 0, 0, 0,
                               len(raw), len(local_extra)) + raw + local_extra + body
            out += struct.pack("<IIII", 0x08074B50, crc, len(body), len(data))
            directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0x0808, 8, 0x9A00, 0x5994, crc,
                                     len(body), len(data), len(raw), len(central_extra), 0, 0, 0, 0o100644 << 16,
                                     offset) + raw + central_extra
    start = len(out)
    out += directory
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(names), len(names), len(directory), start, 0)
    with open(dst, "wb") as f:
        f.write(out)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def header_row(n=1):
    return '<row r="%d">' % n + "".join(inline("%s%d" % ("ABCDE"[i], n), t) for i, t in enumerate(HEADER)) + "</row>"


def main(out):
    # A supplier's price list with a title above the header, titles in other case and spacing.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Прайс-лист ООО «Стройснаб» на 01.03.2024"])
    ws.append([])
    ws.append(["ШИФР", "наименование  товара", "Ед.изм.", "Цена  закупочная", "цена продажная"])
    ws.append(["СТ-001", "Цемент М500, мешок 50 кг", "меш", 412.5, 489.9])
    ws.append(["БХ-0101", "Порошок стиральный «Лотос», 450 г", "шт", 19.1, "24,50"])
    ws.append([1002003, "Гвозди строительные 100 мм", "кг", "1 234 567,8", None])
    ws.append([])
    ws.append([None, "Без шифра", None, None, None])
    wb.save(os.path.join(out, "price.xlsx"))

    # Every reason a row is refused, one row each; row numbers as the sheet has them.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(HEADER)
    ws.append(["ОК-1", "Хороший товар", "шт", 10, 12])          # 2: good
    ws.append(["ОК-2", None, "шт", 10, 12])                      # 3
    ws.append(["ОК-3", "Я" * 201, "шт", 10, 12])                 # 4
    ws.append(["Ш" * 16, "Длинный шифр", "шт", 10, 12])          # 5
    ws.append(["ОК-6", "Длинная единица", "упаковка10", 10, 12])  # 6: ten characters, allowed
    ws.append(["ОК-7", "Длинная единица", "упаковка 10", 10, 12])  # 7
    ws.append(["ОК-8", "Цена не число", "шт", "десять", 12])     # 8
    ws.append(["ОК-9", "Отрицательная цена", "шт", 10, -1])      # 9
    ws.append(["ОК-1", "Повтор шифра", "шт", 10, 12])            # 10
    ws.append(["ОК-11", "Формула без значения", "шт", "=A1*2", 12])  # 11
    ws.append(["ДВ-1", "Шифр у двух товаров", "шт", 10, 12])     # 12
    wb.save(os.path.join(out, "bad_rows.xlsx"))

    # A formula with its cached value, an error value, a shared string, a number cell.
    shared = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<si><t>Кирпич красный</t></si><si><r><t>Плитка </t></r><r><t>керамическая</t></r>'
              '<rPh><t>ふりがな</t></rPh></si></sst>')
    rows = (header_row() +
            '<row r="2">' + inline("A2", "КР-1") + '<c r="B2" t="s"><v>0</v></c>' + inline("C2", "шт") +
            '<c r="D2"><f>10+2.5</f><v>12.5</v></c><c r="E2"><v>15</v></c></row>'
            '<row r="3">' + inline("A3", "ПЛ-1") + '<c r="B3" t="s"><v>1</v></c>' + inline("C3", "м2") +
            '<c r="D3"><v>300</v></c><c r="E3" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>')
    handmade(os.path.join(out, "formulas.xlsx"), sheet(rows), shared)

    # A zip bomb: a sheet that unpacks to 8 MB of blanks from a few kilobytes.
    handmade(os.path.join(out, "bomb.xlsx"), sheet(header_row() + " " * (8 << 20)))
    # A table of 5000 shared strings.
    many = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
            "".join("<si><t>строка %d</t></si>" % i for i in range(5000)) + "</sst>")
    handmade(os.path.join(out, "strings.xlsx"), sheet(header_row()), many)
    # Entities declared in a DTD (the "billion laughs").
    laughs = ('<!DOCTYPE worksheet [<!ENTITY a "хахахахаха"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
              '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>')
    handmade(os.path.join(out, "laughs.xlsx"),
             sheet(header_row() + '<row r="2">' + inline("B2", "&c;") + "</row>", laughs))
    # A shared string index past the table's end.
    handmade(os.path.join(out, "badindex.xlsx"), sheet(header_row() + '<row r="2"><c r="B2" t="s"><v>7</v></c></row>'),
             '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>x</t></si></sst>')
    # A workbook without its sheet part, one cut in half, and no workbook at all.
    with zipfile.ZipFile(os.path.join(out, "nosheet.xlsx"), "w") as z:
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", RELS)
    repack_with_extra_fields(os.path.join(out, "price.xlsx"), os.path.join(out, "extra_fields.xlsx"))
    with open(os.path.join(out, "price.xlsx"), "rb") as f:
        data = f.read()
    with open(os.path.join(out, "truncated.xlsx"), "wb") as f:
        f.write(data[: len(data) // 2])
    with open(os.path.join(out, "picture.xlsx"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(256)) * 8)
    # A missing column.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Шифр", "Наименование товара", "Цена закупочная"])
    ws.append(["А-1", "Товар", 10])
    wb.save(os.path.join(out, "nocolumns.xlsx"))


if __name__ == "__main__":
    main(sys.argv[1])
