#!/usr/bin/python3
"""Writes the member sheets the import tests read, with writers of their own
(openpyxl for .xlsx, the csv module for .csv), so that the reader is tested
against files it did not write itself.

writesheet.py KIND OUT [N]
"""
import csv
import html
from xml.sax.saxutils import escape
import datetime
import io
import re
import sys
import zipfile
import zlib

import openpyxl

CLASSES = ["普通会员", "银卡会员", "金卡会员", "钻石会员"]
HEAD = ["微信id", "会员姓名", "昵称", "手机", "地址", "简称", "会员类别", "余额", "积分", "登记日期"]


def member(i):
    """Member i as the C++ test expects it (memberimport_test.cpp: expected())."""
    return [
        "wx%05d" % i,
        "会员%d号" % i,
        "昵称%d" % i,
        "139%08d" % i,
        "北京市海淀区%d号, \"东门\"" % i if i % 7 == 0 else "上海市%d弄" % i,
        "简%d" % i,
        CLASSES[i % 4],
        "%d.%02d" % (i % 1000, i % 100),
        "%d" % (i % 300),
        datetime.date(2020, 1, 1) + datetime.timedelta(days=i % 1000),
    ]


def write_xlsx(path, rows, numbers=True):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("会员")
    ws.append(HEAD)
    for r in rows:
        cells = list(r)
        if numbers:
            # Telephone, balance and points as numbers, as a shop's sheet has them.
            cells[3] = int(cells[3])
            cells[7] = float(cells[7])
            cells[8] = int(cells[8])
        ws.append(cells)
    wb.save(path)


def shared_strings(path):
    """Rewrites the inline strings of an openpyxl file into a shared string
    table (as most spreadsheet programs write), one entry as rich text runs
    with a phonetic guide."""
    src = zipfile.ZipFile(path)
    parts = {n: src.read(n) for n in src.namelist()}
    src.close()
    sheet_name = [n for n in parts if n.startswith("xl/worksheets/sheet")][0]
    sheet = parts[sheet_name].decode()
    table = []
    index = {}

    def repl(m):
        attrs, text = m.group(1), html.unescape(m.group(2))
        if text not in index:
            index[text] = len(table)
            table.append(text)
        return '<c%s t="s"><v>%d</v></c>' % (attrs, index[text])

    sheet = re.sub(r'<c([^>]*?) t="inlineStr"><is><t[^>]*>(.*?)</t></is></c>', repl, sheet)
    items = []
    for k, t in enumerate(table):
        if k == 1 and len(t) >= 2:
            items.append('<si><r><t>%s</t></r><r><rPr><b/></rPr><t>%s</t></r><rPh sb="0" eb="1"><t>ヨミ</t></rPh></si>'
                         % (escape(t[:1]), escape(t[1:])))
        else:
            items.append('<si><t xml:space="preserve">%s</t></si>' % escape(t))
    sst = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
           ' count="%d" uniqueCount="%d">%s</sst>' % (len(table), len(table), "".join(items)))
    parts[sheet_name] = sheet.encode()
    parts["xl/sharedStrings.xml"] = sst.encode()
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    rels = rels.replace("</Relationships>",
                        '<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                        'relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode()
    ct = parts["[Content_Types].xml"].decode()
    ct = ct.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                    'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    parts["[Content_Types].xml"] = ct.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for n, data in parts.items():
            out.writestr(n, data)


def write_csv(path, rows, encoding, delimiter=","):
    with open(path, "w", encoding=encoding, newline="") as f:
        w = csv.writer(f, delimiter=delimiter)
        w.writerow(HEAD)
        for r in rows:
            w.writerow([str(c) for c in r])


def main():
    kind, out = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rows = [member(i) for i in range(1, n + 1)]
    if kind == "xlsx":
        write_xlsx(out, rows)
    elif kind == "xlsx-shared":
        write_xlsx(out, rows, numbers=False)
        shared_strings(out)
    elif kind == "csv-utf8":
        write_csv(out, rows, "utf-8")
    elif kind == "csv-utf8bom":
        write_csv(out, rows, "utf-8-sig")
    elif kind == "csv-gb18030":
        write_csv(out, rows, "gb18030")
    elif kind == "csv-tab":
        write_csv(out, rows, "gb18030", "\t")
    elif kind == "verdicts":
        # One row of each kind; the test has stored wx-old (tel 13900000001)
        # and a member with tel 13900000002 and no wxid.
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["姓名", "电话", "微信id", "会员类别", "余额", "积分", "备注"])
        ws.append(["张三", "13800000001", "wx-new", "普通会员", "100", "10", "新会员"])          # 2 new
        ws.append(["", "13800000002", "", "普通会员", "", "", "没有姓名"])                     # 3
        ws.append(["李四", "13800000003", "", "白金会员", "", "", "类别不存在"])                 # 4
        ws.append(["王五", "13800000004", "", "", "12.3.4", "", "余额无效"])                   # 5
        ws.append(["赵六", "13800000001", "", "", "", "", "与第2行电话相同"])                   # 6
        ws.append(["孙七", "13900000001", "wx-other", "", "", "", "电话属于wx-old"])          # 7
        ws.append(["老会员", "13900000001", "wx-old", "金卡会员", "", "", "按微信id更新"])       # 8
        ws.append(["无号会员", "13900000002", "", "银卡会员", "", "", "按电话更新"])             # 9
        ws.append(["周八", "", "", "", "1.23456", "", "余额小数过多"])                         # 10
        ws.append([None] * 7)                                                             # 11 empty
        ws.append(["吴九", "", "wx-new", "", "", "", "与第2行微信id相同"])                      # 12
        ws.append(["郑十", "", "", "", "", "abc", "积分无效"])                                 # 13
        wb.save(out)
    elif kind == "formula":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["姓名", "余额", "积分", "生日"])
        ws.append(["公式会员", "=10+5", "=A1", datetime.datetime(2024, 3, 5, 8, 30)])
        ws["D2"].number_format = "yyyy-mm-dd hh:mm"
        ws.append(["日期会员", 7, 1, datetime.date(2023, 12, 31)])
        wb.save(out)
        # The cached results a spreadsheet program stores (openpyxl stores none).
        z = zipfile.ZipFile(out)
        parts = {n: z.read(n) for n in z.namelist()}
        z.close()
        s = parts["xl/worksheets/sheet1.xml"].decode()
        s = s.replace("<f>10+5</f><v></v>", "<f>10+5</f><v>15</v>")
        s = s.replace('<c r="C2"><f>A1</f><v></v></c>', '<c r="C2" t="str"><f>A1</f><v>99</v></c>')
        parts["xl/worksheets/sheet1.xml"] = s.encode()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as o:
            for k, v in parts.items():
                o.writestr(k, v)
    elif kind == "formula-uncached":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["姓名", "余额"])
        ws.append(["公式会员", "=10+5"])
        wb.save(out)
    elif kind == "merged":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["姓名", "会员类别"])
        ws.append(["甲", "金卡会员"])
        ws.append(["乙", None])
        ws.merge_cells("B2:B3")
        wb.save(out)
    elif kind == "empty":
        openpyxl.Workbook().save(out)
    elif kind == "repeated":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["姓名", "电话", "手机"])
        ws.append(["甲", "1", "2"])
        wb.save(out)
    elif kind == "noname":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(["电话", "地址"])
        ws.append(["1", "2"])
        wb.save(out)
    elif kind == "bomb":
        # A valid workbook whose sheet expands to N MB of one repeated row.
        wb = openpyxl.Workbook()
        wb.active.append(["姓名"])
        wb.save(out)
        z = zipfile.ZipFile(out)
        parts = {k: z.read(k) for k in z.namelist()}
        z.close()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as o:
            for k, v in parts.items():
                if k != "xl/worksheets/sheet1.xml":
                    o.writestr(k, v)
            with o.open("xl/worksheets/sheet1.xml", "w") as f:
                f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
                block = b"<!-- " + b"x" * (1024 * 1024 - 9) + b" -->"
                for _ in range(n):
                    f.write(block)
                f.write(b"</sheetData></worksheet>")
    elif kind == "zip-not-xlsx":
        with zipfile.ZipFile(out, "w") as o:
            o.writestr("readme.txt", "hello")
    elif kind == "binary":
        with open(out, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(256)))
    elif kind == "longline":
        # One line of N MB, written a megabyte at a time.
        with open(out, "wb") as f:
            f.write("姓名,地址\n".encode())
            f.write(b"a,")
            for _ in range(n):
                f.write(b"b" * (1024 * 1024))
            f.write(b"\n")
    elif kind == "mixed":
        with open(out, "wb") as f:
            f.write("姓名,地址\n".encode("utf-8"))
            f.write("甲,北京\n".encode("utf-8"))
            f.write("乙,上海\n".encode("gb18030"))
    elif kind == "quote-open":
        with open(out, "w", encoding="utf-8") as f:
            f.write('姓名,地址\n甲,"北京\n')
    else:
        sys.exit("unknown kind " + kind)


main()
