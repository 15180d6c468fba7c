#!/usr/bin/env python3
"""Prints one sheet of an Excel workbook (the first unless a number is given) as JSON, read
by openpyxl: the spreadsheet tests check our writer against a reader that is not ours."""
import datetime
import json
import sys

import openpyxl


def main(path, sheet=0):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": wb.sheetnames, "cells": [], "widths": {}}
    ws = wb.worksheets[sheet]
    for key, dim in ws.column_dimensions.items():
        if dim.width:
            out["widths"][key] = dim.width
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            value = c.value
            if isinstance(value, (datetime.datetime, datetime.date)):
                value = value.strftime("%Y-%m-%d")
            out["cells"].append({
                "row": c.row, "col": c.column, "type": c.data_type, "date": c.is_date,
                "value": value, "format": c.number_format, "bold": bool(c.font.b),
            })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
