#!/usr/bin/env python3
"""Generates the server parameter table from ini_catalogue.tsv.

Writes:
  include/xq/ini_para.h   parameter numbers (INI_PARA_<NAME>)
  src/cfg/ini_info.h      the value-set layout (struct ini_info) with its offsets
  src/cfg/ini_table.cpp   the rows, the default table, the type table and the
                          description table

The build does not run this; run it after editing the catalogue and commit the
outputs. `--check` compares the outputs with what is on disk (used by CTest).

Catalogue columns (tab separated, one row per parameter in number order):
  no name type(int|double|text) default min max alter group wb flags sync cap
  field comment desc
default: a number, a "quoted text", "-" (no assignment: the set keeps what it held),
  "sec:N" (security parameter, set only while the system page is not loaded) or
  "derived" (computed by the default routine).
cap: capacity in bytes of a text field, or "ptr" for a pointer-held list text.
field: for a row that shares another row's field, that row's name.
comment: a group comment line written in front of the row's line.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
TSV = os.path.join(HERE, 'ini_catalogue.tsv')
OUT_PARA = os.path.join(ROOT, 'include', 'xq', 'ini_para.h')
OUT_INFO = os.path.join(HERE, 'ini_info.h')
OUT_TABLE = os.path.join(HERE, 'ini_table.cpp')

INFO_SIZE = 116648
N_PARA = 1135
N_DESC = 128
DESC_FIRST = 'USE_PLN_POOL'
DESC_SKIP = {'VPD_CAN_CACHE'}
LIST_TEXT_BUF = 512
MAX_CACHE_NAMES = 33


def read_rows():
    rows = []
    with open(TSV, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            c = line.rstrip('\n').split('\t')
            r = dict(no=int(c[0]), name=c[1], type=c[2], default=c[3], min=int(c[4]), max=int(c[5]),
                     alter=int(c[6]), group=int(c[7]), wb=int(c[8]), flags=int(c[9]), sync=int(c[10]),
                     cap=c[11], field=c[12], comment=c[13], desc=c[14])
            rows.append(r)
    if [r['no'] for r in rows] != list(range(N_PARA)):
        sys.exit('catalogue rows must be numbered 0..%d in order' % (N_PARA - 1))
    if len(set(r['name'] for r in rows)) != N_PARA:
        sys.exit('parameter names must be unique')
    return rows


class Layout:
    """Lays out struct ini_info with explicit padding, so offsets are known here."""

    def __init__(self):
        self.members = []  # (decl, offset, size)
        self.off = 0
        self.pads = 0
        self.at = {}

    def align(self, a):
        if self.off % a:
            self.pad(a - self.off % a)

    def pad(self, n):
        self.members.append(('uint8_t _pad%d[%d];' % (self.pads, n), self.off, n))
        self.pads += 1
        self.off += n

    def add(self, cname, ctype, size, align, dims=''):
        self.align(align)
        self.at[cname] = self.off
        self.members.append(('%s %s%s;' % (ctype, cname, dims), self.off, size))
        self.off += size


def cname(name):
    return name.lower()


def c_str(s):
    out = []
    for ch in s:
        if ch in '\\"':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def lay_row(lay, r):
    n = cname(r['name'])
    t = r['type']
    if t == 'int':
        lay.add(n, 'int32_t', 4, 4)
    elif t == 'double':
        lay.add(n, 'double', 8, 8)
    elif r['cap'] == 'ptr':
        lay.add(n + '_buf', 'char', LIST_TEXT_BUF, 8, '[%d]' % LIST_TEXT_BUF)
        lay.add(n, 'char*', 8, 8)
        if r['name'] == 'LOAD_HTABLE':
            lay.add('load_htable_sum', 'char', LIST_TEXT_BUF, 1, '[%d]' % LIST_TEXT_BUF)
    else:
        cap = int(r['cap'])
        lay.add(n, 'char', cap, 1, '[%d]' % cap)


def lay_after(lay, name):
    """Fields without a row that sit right behind a given row."""
    if name == 'SPIN_TIME':
        lay.add('spin_time_set', 'int32_t', 4, 4)
    elif name == 'WORK_THRD_RESERVE_SIZE':
        lay.add('work_thrd_stack_limit', 'int32_t', 4, 4)
    elif name == 'GLOBAL_PAGE_SIZE':
        lay.add('page_usable_len', 'int32_t', 4, 4)
    elif name == 'FUPD_COL_LIMIT':
        for f in ('global_version', 'db_version', 'pseg_version', 'db_magic', 'pmnt_magic'):
            lay.add(f, 'uint32_t', 4, 4)
    elif name == 'FINS_LOCK_MODE':
        lay.add('max_data_len', 'uint32_t', 4, 4)
    elif name == 'DPC_2PC':
        lay.add('dpc_magic', 'uint32_t', 4, 4)
    elif name == 'ENABLE_DIST_VIEW_UPDATE':
        lay.add('cur_time_gap', 'uint32_t', 8, 4, '[2]')
        lay.add('cur_time', 'int64_t', 8, 8)
    elif name == 'COMMIT_WRITE':
        lay.add('commit_write_mode', 'int32_t', 4, 4)
    elif name == 'SQL_TRACE_MASK':
        lay.add('sql_log_mask', 'uint32_t', 4, 4)
    elif name == 'DFS_PATH':
        lay.add('ini_path', 'char', 257, 1, '[257]')
    elif name in ('RS_CACHE_TABLES', 'CLT_CACHE_TABLES'):
        p = cname(name)
        lay.add(p + '_n', 'uint32_t', 4, 4)
        lay.add(p + '_len', 'uint32_t', 4 * MAX_CACHE_NAMES, 4, '[%d]' % MAX_CACHE_NAMES)
    elif name == 'LOAD_HTABLE':
        lay.add('load_htab_lst', 'ini_lst', 24, 8)
    elif name == 'DB_FILE_NAME_CONVERT':
        lay.add('fname_cvt_lst', 'ini_lst', 24, 8)
    elif name == 'INVITED_IP':
        lay.add('invited_ip_lst', 'ini_lst', 24, 8)
    elif name == 'EXCLUDED_IP':
        lay.add('excluded_ip_lst', 'ini_lst', 24, 8)
    elif name == 'LARGE_OBJECT_THRESHOLD':
        lay.add('sysinfo_keep_1', 'int32_t', 4, 4)
    elif name == 'SQLERRM_PREFIX':
        lay.add('sysinfo_keep_2', 'int32_t', 4, 4)


def layout(rows):
    byname = {r['name']: r for r in rows}
    own = [r for r in rows if not r['field']]
    sess = [r for r in own if r['alter'] in (3, 4) and r['name'] != 'NO_USE_0']
    rest = [r for r in own if r not in sess]
    first = [r for r in rest if r['name'] == 'INSTANCE_NAME']
    rest = first + [r for r in rest if r['name'] != 'INSTANCE_NAME']
    if sess[0]['name'] != 'SORT_BUF_SIZE':
        sys.exit('the session part must begin with SORT_BUF_SIZE')

    def place(lay):
        for r in rest:
            if r['name'] == 'TEMP_PATH':
                lay.add('temp_dbs', 'int32_t', 4, 4)
            if r['name'] == 'ENABLE_DIST_VIEW_UPDATE':
                # the current time sits 12 bytes behind this row, on an 8-byte boundary
                lay.align(4)
                if lay.off % 8 != 4:
                    lay.pad(4)
            lay_row(lay, r)
            lay_after(lay, r['name'])

    def place_sess(lay):
        for r in sess:
            lay_row(lay, r)
            lay_after(lay, r['name'])

    # first pass to size the reserve that brings the set to its fixed size
    probe = Layout()
    place(probe)
    probe.align(8)
    head = probe.off
    tail = Layout()
    tail.off = 0
    place_sess(tail)
    reserve = INFO_SIZE - head - tail.off
    while reserve >= 0:
        lay = Layout()
        place(lay)
        lay.align(8)
        lay.add('reserved', 'uint8_t', reserve, 1, '[%d]' % reserve)
        sess_start = lay.off
        place_sess(lay)
        lay.align(8)
        if lay.off == INFO_SIZE:
            break
        reserve -= lay.off - INFO_SIZE
    else:
        sys.exit('the parameters do not fit in %d bytes' % INFO_SIZE)
    lay.sess_start = sess_start
    for r in rows:
        owner = byname[r['field']] if r['field'] else r
        f = cname(owner['name'])
        r['cfield'] = f
        r['ptr_off'] = lay.at[f]
        r['offset'] = lay.at[f] - LIST_TEXT_BUF if r['name'] == 'DB_FILE_NAME_CONVERT' else lay.at[f]
    return lay


HEADER_NOTE = '/* Generated by src/cfg/gen_ini_table.py from src/cfg/ini_catalogue.tsv; do not edit. */\n'


def gen_para(rows):
    o = [HEADER_NOTE, '/* Server parameter numbers: the number is the interface of every getter. */\n',
         '#ifndef XQ_INI_PARA_H\n#define XQ_INI_PARA_H\n\nenum {\n']
    for r in rows:
        o.append('    INI_PARA_%s = %d,\n' % (r['name'], r['no']))
    o.append('};\n\n#endif\n')
    return ''.join(o)


def gen_info(rows, lay):
    o = [HEADER_NOTE,
         '/* Layout of one value set. Fields with no row are named for what they hold; the\n'
         ' * session part (the session-level parameters) runs from sort_buf_size to the end. */\n',
         '#ifndef XQ_CFG_INI_INFO_H\n#define XQ_CFG_INI_INFO_H\n\n#include <stddef.h>\n#include <stdint.h>\n\n'
         '#include "xq/ini.h"\n\n',
         '/* A list kept beside a text (nodes owned by the set). */\n'
         'typedef struct ini_lst {\n    uint32_t count;\n    void* first;\n    void* last;\n} ini_lst;\n\n',
         'struct ini_info {\n']
    for decl, off, size in lay.members:
        o.append('    %-48s /* %6d */\n' % (decl, off))
    o.append('};\n\n')
    o.append('#define INI_INFO_SESS_START %du /* offset of the session part */\n\n' % lay.sess_start)
    o.append('static_assert(sizeof(struct ini_info) == INI_INFO_SIZE, "value-set size");\n')
    o.append('static_assert(offsetof(struct ini_info, sort_buf_size) == INI_INFO_SESS_START, "session part");\n')
    for decl, off, size in lay.members:
        nm = decl.split()[-1].rstrip(';').split('[')[0]
        if not nm.startswith('_pad'):
            o.append('static_assert(offsetof(struct ini_info, %s) == %d, "%s");\n' % (nm, off, nm))
    o.append('\n#endif\n')
    return ''.join(o)


def wb_line(r):
    fmt = {'int': '%-10d', 'double': '%-10lf', 'text': '%-10s'}[r['type']]
    line = '\t\t%-32s= %s            #%s\n' % (r['name'], fmt, r['desc'].replace('%', '%%'))
    if r['comment']:
        line = '\n\t\t%s\n' % r['comment'] + line
    return line


def gen_table(rows, lay):
    o = [HEADER_NOTE, '#include <stddef.h>\n#include <stdint.h>\n\n#include "ini_info.h"\n#include "ini_priv.h"\n\n',
         'extern "C" {\n\n']
    o.append('ini_alter_item xqini_alter_array_1[INI_PARA_NUM] = {\n')
    for r in rows:
        f = r['cfield']
        o.append('    {%d, %d, %d, %d, %s, %d, &global_ini_info.%s, &temp_ini_info.%s, &default_ini_info.%s, %d, %d, %d,\n'
                 '     %s,\n     %s},\n' % (r['alter'], r['group'], r['flags'], r['sync'], c_str(r['name']), r['wb'], f, f, f,
                                         r['max'], r['min'], r['offset'], c_str(r['desc']), c_str(wb_line(r))))
    o.append('};\n\n')
    # field offsets as the value pointers give them (the getters' compact index)
    o.append('const uint32_t ini_field_off[INI_PARA_NUM] = {\n')
    offs = [r['ptr_off'] for r in rows]
    for i in range(0, N_PARA, 12):
        o.append('    ' + ', '.join(str(x) for x in offs[i:i + 12]) + ',\n')
    o.append('};\n\n')
    # type table
    o.append('const uint8_t ini_para_type_tbl[INI_PARA_NUM] = {\n')
    codes = [{'int': 0, 'double': 1, 'text': 2}[r['type']] for r in rows]
    for i in range(0, N_PARA, 32):
        o.append('    ' + ', '.join(str(c) for c in codes[i:i + 32]) + ',\n')
    o.append('};\n\n')
    # defaults
    o.append('const ini_def_ent ini_def_tbl[INI_PARA_NUM] = {\n')
    for r in rows:
        d = r['default']
        cap = 0
        if r['type'] == 'text':
            cap = LIST_TEXT_BUF if r['cap'] == 'ptr' else int(r['cap'])
        if d == '-':
            e = 'INI_DEF_NONE, 0, 0.0, nullptr'
        elif d == 'derived':
            e = 'INI_DEF_DERIVED, 0, 0.0, nullptr'
        elif d.startswith('sec:'):
            e = 'INI_DEF_SEC, %d, 0.0, nullptr' % int(d[4:])
        elif r['type'] == 'text':
            txt = d[1:-1]
            if len(txt) >= cap:
                sys.exit('%s: default does not fit' % r['name'])
            kind = 'INI_DEF_LIST' if r['cap'] == 'ptr' else 'INI_DEF_TEXT'
            e = '%s, 0, 0.0, %s' % (kind, c_str(txt))
        elif r['type'] == 'double':
            e = 'INI_DEF_DOUBLE, 0, %s, nullptr' % repr(float(d))
        else:
            e = 'INI_DEF_INT, %d, 0.0, nullptr' % int(d)
        o.append('    {%s, %d}, /* %d %s */\n' % (e, cap, r['no'], r['name']))
    o.append('};\n\n')
    # description table
    start = next(i for i, r in enumerate(rows) if r['name'] == DESC_FIRST)
    o.append('const ini_desc_item xqini_desc_array[INI_DESC_NUM] = {\n')
    for r in [r for r in rows[start:] if r['name'] not in DESC_SKIP][:N_DESC]:
        o.append('    {%s, %s, %s, %s},\n' % (c_str(r['name']), c_str('参数 ' + r['name']), c_str('參數 ' + r['name']),
                                             c_str(r['desc'])))
    o.append('};\n\n}  // extern "C"\n')
    return ''.join(o)


def main():
    rows = read_rows()
    lay = layout(rows)
    outs = {OUT_PARA: gen_para(rows), OUT_INFO: gen_info(rows, lay), OUT_TABLE: gen_table(rows, lay)}
    if '--check' in sys.argv:
        bad = [p for p, text in outs.items() if not os.path.exists(p) or open(p, encoding='utf-8').read() != text]
        for p in bad:
            print('out of date: ' + p)
        sys.exit(1 if bad else 0)
    for p, text in outs.items():
        with open(p, 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
