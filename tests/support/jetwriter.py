#!/usr/bin/env python3
"""A small writer of Jet 4.0 database files, for test fixtures only.

It writes just what the member database of an older installation holds:
the catalog (MSysObjects), one table definition page per table without
indexes, the usage maps of each table and data pages with fixed and
variable columns, nulls, yes/no flags and texts in Jet's compressed
Unicode form. Memo texts are kept inside the row, so a memo must fit a
page. The program itself never writes such a file.

    jetwriter.py members OUT.mdb [--members N] [--bills N]
        writes the fixture of the importer's tests (see member_fixture)
    jetwriter.py jet3 OUT.mdb | encrypted OUT.mdb | foreign OUT.mdb
        writes the refused kinds of file
"""

import argparse
import datetime
import struct

PAGE = 4096

# Column types of the format.
BOOL, BYTE, INT, LONG, MONEY, FLOAT, DOUBLE, DATETIME = 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08
TEXT, OLE, MEMO = 0x0A, 0x0B, 0x0C

FIXED_SIZE = {BOOL: 0, BYTE: 1, INT: 2, LONG: 4, MONEY: 8, FLOAT: 4, DOUBLE: 8, DATETIME: 8}

# The header page's version field: 0 marks Jet 3 (Access 97), 1 Jet 4.
JET3, JET4 = 0, 1


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def encode_text(text):
    """Jet 4 text: compressed (0xFF 0xFE, then one byte per character whose
    high byte is zero, a 0x00 byte switching to and from two-byte
    characters) when that is shorter, UTF-16LE otherwise."""
    plain = text.encode('utf-16-le')
    if any(ord(c) > 0xFFFF or (ord(c) & 0xFF) == 0 for c in text):
        return plain
    out = bytearray(b'\xff\xfe')
    compressed = True
    for c in text:
        narrow = ord(c) < 0x100
        if narrow != compressed:
            out.append(0)
            compressed = narrow
        out += bytes([ord(c)]) if narrow else c.encode('utf-16-le')
    return bytes(out) if len(out) < len(plain) else plain


def date_serial(value):
    """Jet's date serial: days since 1899-12-30; before that day the whole
    days count back while the time of day still counts forward."""
    if isinstance(value, datetime.datetime):
        day = value.date()
        seconds = value.hour * 3600 + value.minute * 60 + value.second
    else:
        day = value
        seconds = 0
    days = (day - datetime.date(1899, 12, 30)).days
    fraction = seconds / 86400.0
    return days + fraction if days >= 0 else days - fraction


class Column:
    def __init__(self, name, kind, size=0, auto=False):
        self.name, self.kind, self.size, self.auto = name, kind, size, auto

    @property
    def fixed(self):
        return self.kind in FIXED_SIZE


class Table:
    def __init__(self, name, columns, rows, system=False, next_auto=None):
        self.name, self.columns, self.rows, self.system = name, columns, rows, system
        self.next_auto = next_auto
        self.tdef_page = self.map_page = 0
        self.data_pages = []

    def encode_row(self, values):
        cols = self.columns
        if len(values) != len(cols):
            raise ValueError('%s: %d values for %d columns' % (self.name, len(values), len(cols)))
        fixed = bytearray()
        var_parts = []
        nullmask = bytearray((len(cols) + 7) // 8)
        for number, (col, value) in enumerate(zip(cols, values)):
            present = value is not None
            if col.kind == BOOL:
                # A yes/no value lives in the null mask alone.
                present = bool(value)
            if present:
                nullmask[number // 8] |= 1 << (number % 8)
            if col.fixed:
                fixed += self.fixed_bytes(col, value)
            else:
                var_parts.append(self.var_bytes(col, value))
        data = bytearray(struct.pack('<H', len(cols)))
        data += fixed
        trailer = bytearray()
        if var_parts:
            offsets = []
            for part in var_parts:
                offsets.append(len(data))
                data += part
            offsets.append(len(data))  # end of the variable data
            for off in reversed(offsets):
                trailer += struct.pack('<H', off)
            trailer += struct.pack('<H', len(var_parts))
        return bytes(data + trailer + nullmask)

    @staticmethod
    def fixed_bytes(col, value):
        if col.kind == BOOL:
            return b''
        size = FIXED_SIZE[col.kind]
        if value is None:
            return bytes(size)
        if col.kind == BYTE:
            return struct.pack('<B', value)
        if col.kind == INT:
            return struct.pack('<h', value)
        if col.kind == LONG:
            return struct.pack('<i', value)
        if col.kind == MONEY:
            # value: a count of ten-thousandths
            return struct.pack('<q', value)
        if col.kind == FLOAT:
            return struct.pack('<f', value)
        if col.kind == DOUBLE:
            return struct.pack('<d', value)
        if col.kind == DATETIME:
            return struct.pack('<d', date_serial(value))
        raise ValueError(col.kind)

    @staticmethod
    def var_bytes(col, value):
        if value is None:
            return b''
        if col.kind == TEXT:
            data = encode_text(value)
            if len(data) > col.size:
                raise ValueError('%s: text longer than the column' % col.name)
            return data
        if col.kind == MEMO:
            data = encode_text(value)
            # The memo header: length with the "kept in the row" flag.
            return struct.pack('<III', len(data) | 0x80000000, 0, 0) + data
        raise ValueError(col.kind)


def data_page(tdef_page, rows):
    page = bytearray(PAGE)
    page[0], page[1] = 0x01, 0x01
    struct.pack_into('<I', page, 4, tdef_page)
    struct.pack_into('<H', page, 12, len(rows))
    end = PAGE
    for i, row in enumerate(rows):
        start = end - len(row)
        page[start:end] = row
        struct.pack_into('<H', page, 14 + 2 * i, start)
        end = start
    free = end - (14 + 2 * len(rows))
    if free < 0:
        raise ValueError('rows overflow a page')
    struct.pack_into('<H', page, 2, free)
    return page


def pack_rows(encoded):
    """Splits encoded rows into the groups of one data page each."""
    pages, current, used = [], [], 14
    for row in encoded:
        need = len(row) + 2
        if 14 + need > PAGE:
            raise ValueError('row larger than a page')
        if used + need > PAGE or len(current) == 255:
            pages.append(current)
            current, used = [], 14
        current.append(row)
        used += need
    if current or not pages:
        pages.append(current)
    return pages


def usage_map(first_page, count):
    bitmap = bytearray(max(1, (count + 7) // 8))
    for i in range(count):
        bitmap[i // 8] |= 1 << (i % 8)
    return bytes([0]) + struct.pack('<I', first_page) + bytes(bitmap)


def tdef_page(table):
    page = bytearray(PAGE)
    page[0], page[1] = 0x02, 0x01
    cols = table.columns
    var_count = sum(1 for c in cols if not c.fixed)
    struct.pack_into('<I', page, 16, len(table.rows))
    if table.next_auto is not None:
        struct.pack_into('<I', page, 20, table.next_auto)
        page[24] = 1
    page[40] = 0x53 if table.system else 0x4E
    struct.pack_into('<HHH', page, 41, len(cols), var_count, len(cols))
    struct.pack_into('<II', page, 47, 0, 0)
    struct.pack_into('<I', page, 55, (table.map_page << 8) | 0)
    struct.pack_into('<I', page, 59, (table.map_page << 8) | 1)
    pos = 63
    fixed_offset = var_index = 0
    for number, col in enumerate(cols):
        page[pos] = col.kind
        struct.pack_into('<H', page, pos + 5, number)
        struct.pack_into('<H', page, pos + 7, 0 if col.fixed else var_index)
        struct.pack_into('<H', page, pos + 9, number)
        if col.kind in (TEXT, MEMO):
            struct.pack_into('<H', page, pos + 11, 0x409)  # general sort order
            page[pos + 16] = 0x01                          # compressed Unicode
        flags = 0x02
        if col.fixed:
            flags |= 0x01
        if col.auto:
            flags |= 0x04
        page[pos + 15] = flags
        struct.pack_into('<H', page, pos + 21, fixed_offset if col.fixed else 0)
        length = FIXED_SIZE[col.kind] if col.fixed else (col.size if col.kind == TEXT else 0)
        struct.pack_into('<H', page, pos + 23, length)
        if col.fixed:
            fixed_offset += FIXED_SIZE[col.kind]
        else:
            var_index += 1
        pos += 25
    for col in cols:
        name = col.name.encode('utf-16-le')
        struct.pack_into('<H', page, pos, len(name))
        page[pos + 2:pos + 2 + len(name)] = name
        pos += 2 + len(name)
    struct.pack_into('<H', page, pos, 0xFFFF)
    pos += 2
    if pos > PAGE:
        raise ValueError('table definition larger than a page')
    struct.pack_into('<I', page, 8, pos - 8)
    struct.pack_into('<H', page, 2, PAGE - pos - 8 if PAGE - pos >= 8 else 0)
    return page


def header_page(version=JET4, db_key=0):
    page = bytearray(PAGE)
    page[0], page[1] = 0x00, 0x01
    page[4:20] = b'Standard Jet DB\x00'
    struct.pack_into('<I', page, 0x14, version)
    secret = bytearray(128)
    struct.pack_into('<H', secret, 0x3C - 0x18, 1252)
    struct.pack_into('<I', secret, 0x3E - 0x18, db_key)
    struct.pack_into('<H', secret, 0x6E - 0x18, 0x409)
    # This part of the page is stored scrambled with a fixed key.
    page[0x18:0x18 + 128] = rc4(struct.pack('<I', 0x6B39DAC7), bytes(secret))
    return page


CATALOG_COLUMNS = [Column('Id', LONG), Column('ParentId', LONG), Column('Name', TEXT, 256),
                   Column('Type', INT), Column('Flags', LONG), Column('LvProp', OLE)]


def write_database(path, tables, version=JET4, db_key=0):
    """Writes tables (a list of Table) into a new file at path."""
    encoded = {}
    for t in tables:
        encoded[t.name] = pack_rows([t.encode_row(r) for r in t.rows])
    # MSysObjects sits at page 2, its map on 3 and its rows from 4; a page
    # of the catalog holds every table of a fixture.
    catalog = Table('MSysObjects', CATALOG_COLUMNS, [], system=True)
    catalog.tdef_page, catalog.map_page = 2, 3
    catalog_pages = 1
    next_page = 4 + catalog_pages
    for t in tables:
        t.tdef_page, t.map_page = next_page, next_page + 1
        t.data_pages = list(range(next_page + 2, next_page + 2 + len(encoded[t.name])))
        next_page += 2 + len(encoded[t.name])
    catalog.rows = [[2, 0x0F000001, 'MSysObjects', 1, -0x7FFFFFFE, None]]
    catalog.rows += [[t.tdef_page, 0x0F000001, t.name, 1, 0, None] for t in tables]
    catalog.data_pages = list(range(4, 4 + catalog_pages))
    cat_groups = pack_rows([catalog.encode_row(r) for r in catalog.rows])
    if len(cat_groups) != catalog_pages:
        raise ValueError('catalog larger than a page')

    pages = [header_page(version, db_key), data_page(0, [])]

    def add_table_pages(t, groups):
        maps = [usage_map(t.data_pages[0], len(t.data_pages)), usage_map(t.data_pages[0], 0)]
        pages.append(tdef_page(t))
        pages.append(data_page(0, maps))
        for g in groups:
            pages.append(data_page(t.tdef_page, g))

    add_table_pages(catalog, cat_groups)
    for t in tables:
        add_table_pages(t, encoded[t.name])
    with open(path, 'wb') as f:
        for p in pages:
            f.write(p)


# The member tables as an older installation keeps them. Amounts are
# Currency (exact ten-thousandths), the catalogs' prices Double.
def member_tables(members=40, bills=10000, test_row=True):
    dt = datetime.datetime
    vip_cols = [Column('row_id', LONG, auto=True), Column('wxid', TEXT, 128), Column('cus_name', TEXT, 100),
                Column('nickname', TEXT, 200), Column('cus_tel', TEXT, 60), Column('cus_addr', TEXT, 400),
                Column('cus_short', TEXT, 100), Column('class_name', TEXT, 100), Column('balances', MONEY),
                Column('score', MONEY), Column('regdate', DATETIME), Column('invalid', INT),
                Column('cus_birthday', DATETIME)]
    vip = [[1, '0000', '测试', None, None, None, None, None, 0, 0, None, 0, None]]
    names = ['张三', '李四', '王五', 'Zoë O\'Brien', '赵六, "老板"', '钱七\n二行']
    row_id = 2
    for i in range(members):
        name = names[i % len(names)] + ('' if i < len(names) else str(i))
        vip.append([row_id + i * 3, 'wx%05d' % i, name, '昵称%d' % i if i % 4 else None,
                    '1380000%04d' % i, '北京市朝阳区%d号' % i if i % 3 else '', 'zs%d' % i,
                    ['金卡', '银卡', None][i % 3], 1234567 + i * 10001 - (i % 5) * 3, (i * 777) % 100000,
                    [dt(1850, 6, 15, 8, 30, 5), dt(2045, 12, 31, 23, 59, 59), dt(2020, 2, 29, 12, 0, 0),
                     None][i % 4], i % 2, datetime.date(1899, 12, 29) if i == 0 else None])
    consumer_cols = [Column('row_id', LONG, auto=True), Column('wxid', TEXT, 128), Column('cus_name', TEXT, 100),
                     Column('nickname', TEXT, 200), Column('class_name', TEXT, 100), Column('descript', MEMO),
                     Column('amount', MONEY), Column('ywd_date', DATETIME), Column('place', TEXT, 200),
                     Column('presum', MONEY)]
    consumer = []
    for i in range(bills):
        m = i % max(members, 1)
        consumer.append([10 + i, 'wx%05d' % m, names[m % len(names)], None if i % 7 == 0 else '昵称',
                         '金卡' if i % 2 else None, '洗车 x%d 单价 25.5' % (i % 9) if i % 5 else None,
                         (i * 12345) % 10000000 + (i % 10000), dt(1890 + (i % 160), 1 + i % 12, 1 + i % 28,
                                                                  i % 24, i % 60, i % 60),
                         '一号店' if i % 3 else None, 100000000 - i])
    recharge_cols = [Column('row_id', LONG, auto=True), Column('wxid', TEXT, 128), Column('cus_name', TEXT, 100),
                     Column('amount', MONEY), Column('balances', MONEY), Column('ywd_date', DATETIME)]
    # Each member's one recharge covers the bills and leaves 500 and a bit;
    # the balance follows from both, except for members 1 and 3, whose
    # balances disagree (as lost updates of the old program leave them).
    spent = [0] * members
    for bill in consumer:
        spent[int(bill[1][2:])] += bill[6]
    recharge = []
    for i in range(members):
        paid = spent[i] + 5000000 + i
        recharge.append([5 + i, 'wx%05d' % i, names[i % len(names)], paid, paid,
                         dt(2039, 1, 19, 3, 14, 8) if i % 2 else dt(1899, 12, 30, 0, 0, 0)])
        vip[1 + i][8] = paid - spent[i] + (1234 if i in (1, 3) else 0)
    tree_cols = [Column('row_id', LONG, auto=True), Column('class_no', TEXT, 24), Column('class_name', TEXT, 100),
                 Column('price', DOUBLE), Column('unit', TEXT, 40), Column('class_flag', TEXT, 2)]
    notes = [[1, '001', '洗车', 0.0, None, '1'], [2, '001001', '普通洗车', 25.5, '次', '0'],
             [7, '001002', '精洗', 88.125, '次', '0']]
    vipclass = [[1, '001', '金卡', 0.0, None, '0'], [3, '002', '银卡', 0.0, '', '0']]
    user_cols = [Column('row_id', LONG, auto=True), Column('wxid', TEXT, 128), Column('nickname', TEXT, 200),
                 Column('user_name', TEXT, 100), Column('authid', LONG), Column('invalid', INT),
                 Column('regdate', DATETIME)]
    users = [[1, 'oAdmin', '店长', '王店长', 9, 0, dt(2019, 5, 1, 9, 0, 0)],
             [4, 'oClerk', None, '小李', 1, 1, None]]
    code_cols = [Column('row_id', LONG, auto=True), Column('msg', TEXT, 100), Column('accesscode', LONG),
                 Column('accesstime', DATETIME), Column('invalid', INT), Column('pass', INT),
                 Column('wxid', TEXT, 128)]
    codes = [[100, '二维码凭证', 123456, dt(2024, 3, 1, 10, 0, 0), 1, 1, 'oAdmin']]
    log_cols = [Column('row_id', LONG, auto=True), Column('eventmsg', TEXT, 510), Column('wxid', TEXT, 128),
                Column('eventtype', TEXT, 100), Column('logtime', DATETIME)]
    log = [[1, '删除会员资料库', 'oAdmin', ' ', dt(2024, 3, 1, 10, 1, 0)],
           [2, '新用户扫码,等待确认', None, '123456', None]]
    sys_cols = [Column('row_id', LONG, auto=True), Column('ini_desc', TEXT, 100), Column('ini_value', TEXT, 510),
                Column('classes', TEXT, 100), Column('ini_index', LONG), Column('ini_message', TEXT, 510),
                Column('ini_liststr', TEXT, 510), Column('status', LONG)]
    sysvalue = [[1, '企业名称', '阳光洗车行', '企业信息', 1, '打印在单据上', None, 0],
                [2, '微信验证', '否', '微信', 2, None, '是;否', -1]]
    grid_cols = [Column('row_id', LONG, auto=True), Column('DBGrid_No', TEXT, 100),
                 Column('Column_FieldName', TEXT, 100), Column('Column_Title', TEXT, 100),
                 Column('Column_Width', LONG), Column('Column_Align', INT), Column('Column_ReadOnly', BOOL),
                 Column('Column_Visible', BOOL), Column('Column_Site', LONG), Column('opindex', LONG)]
    grid = [[1, 'vipinfo', 'cus_name', '姓名', 80, 0, False, True, 1, 0],
            [2, 'vipinfo', 'balances', '余额', 90, 1, True, True, 2, 0],
            [3, 'consumer', 'descript', '说明', 200, 0, False, False, 3, 0]]
    extra = [[1, '旧的备注表'], [2, None]]
    if not test_row:
        vip = vip[1:]
    return [
        Table('wxVIPcard', vip_cols, vip, next_auto=200),
        Table('wxconsumer', consumer_cols, consumer),
        Table('wxrecharge', recharge_cols, recharge),
        Table('wxNotes', tree_cols, notes),
        Table('wxVIPclass', list(tree_cols), vipclass),
        Table('WXuser', user_cols, users),
        Table('WXaccesscode', code_cols, codes),
        Table('WXloginlog', log_cols, log),
        Table('dbSysvalue', sys_cols, sysvalue),
        Table('DBgrid', grid_cols, grid),
        Table('OldRemarks', [Column('row_id', LONG, auto=True), Column('remark', TEXT, 100)], extra),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('kind', choices=['members', 'jet3', 'encrypted', 'foreign'])
    parser.add_argument('out')
    parser.add_argument('--members', type=int, default=40)
    parser.add_argument('--bills', type=int, default=10000)
    parser.add_argument('--no-test-row', action='store_true', help='leave out the member 0000')
    args = parser.parse_args()
    if args.kind == 'members':
        write_database(args.out, member_tables(args.members, args.bills, not args.no_test_row))
    elif args.kind == 'jet3':
        write_database(args.out, member_tables(3, 3), version=JET3)
    elif args.kind == 'encrypted':
        write_database(args.out, member_tables(3, 3), db_key=0x1234ABCD)
    else:
        write_database(args.out, [Table('Orders', [Column('row_id', LONG, auto=True),
                                                    Column('item', TEXT, 100)], [[1, '茶']])])


if __name__ == '__main__':
    main()
