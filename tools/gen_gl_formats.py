#!/usr/bin/env python3
"""Generates the GL-side format enumeration, the vorn_format_desc table, its decision tables
and the per-row texel layouts from src/vorn/main/formats.txt (one row per format).

Usage: gen_gl_formats.py <formats.txt> <out_dir>
Writes vorn/main/format_ids.h, format_table.inc, format_decisions.inc and
format_layouts.inc under out_dir.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_gl_headers import write_if_changed  # noqa: E402

FORMAT_COUNT = 222
LAYOUTS = {'array': 0, 'packed': 1, 's3tc': 2, 'rgtc': 3, 'fxt1': 4, 'etc1': 5, 'etc2': 6,
           'bptc': 7, 'other': 8}
DATA_TYPES = {'-': '0', 'UN': 'GL_UNSIGNED_NORMALIZED', 'SN': 'GL_SIGNED_NORMALIZED',
              'F': 'GL_FLOAT', 'UI': 'GL_UNSIGNED_INT', 'I': 'GL_INT'}
# Client format and type words of the match column that are not GL_<word>.
GL_WORDS = {'ABGR': 'GL_ABGR_EXT', 'ALPHA_INTEGER': 'GL_ALPHA_INTEGER_EXT',
            'LUMINANCE_INTEGER': 'GL_LUMINANCE_INTEGER_EXT',
            'LUMINANCE_ALPHA_INTEGER': 'GL_LUMINANCE_ALPHA_INTEGER_EXT',
            'UBYTE': 'GL_UNSIGNED_BYTE', 'USHORT': 'GL_UNSIGNED_SHORT', 'UINT': 'GL_UNSIGNED_INT',
            'HALF': 'GL_HALF_FLOAT', 'YCBCR_VORN': 'GL_YCBCR_VORN'}
# Private type codes of the client view (not GL tokens).
PRIVATE_TYPES = {'0x2802': '0x2802', '0x8751': '0x8751', '0x8752': '0x8752'}
CHANNELS = 'rgbalizs'
# Texel layouts of the colour rows: number types and component letters.
NUMBER_TYPES = {'UNORM': 0, 'SNORM': 1, 'SRGB': 2, 'FLOAT': 3, 'UINT': 4, 'SINT': 5}
LETTERS = {'R': 0, 'G': 1, 'B': 2, 'A': 3, 'L': 4, 'I': 5, 'X': 6}
# Rows with layouts of their own (shared exponent, small floats, YCbCr) and the depth and
# stencil rows have no generic texel layout.
OWN_LAYOUT = {'R9G9B9E5_FLOAT', 'R11G11B10_FLOAT', 'YCBCR', 'YCBCR_REV'}


def gl(word):
    if word.startswith('0x'):
        return PRIVATE_TYPES.get(word, word)
    return GL_WORDS.get(word, 'GL_' + word)


class Row:
    pass


def parse(path):
    rows = []
    for line in open(path):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        f = line.split()
        r = Row()
        r.code, r.name, r.layout, r.base, r.dtype, bits, block, r.bytes, r.swz, arr = f[:10]
        r.code = int(r.code)
        r.bytes = int(r.bytes)
        r.bits = {c: 0 for c in CHANNELS}
        if bits != '-':
            for item in bits.split(','):
                r.bits[item[0]] = int(item[1:])
        r.bw, r.bh = (int(x) for x in block.split('x'))
        r.array = 0 if arr == '-' else int(arr, 16)
        r.opts = {}
        for kv in f[10:]:
            k, v = kv.split('=', 1)
            r.opts[k] = v
        if r.code != len(rows):
            raise ValueError('row %d out of order' % r.code)
        rows.append(r)
    if len(rows) != FORMAT_COUNT:
        raise ValueError('expected %d rows, got %d' % (FORMAT_COUNT, len(rows)))
    return rows


def texel_layout(r):
    """(packed, number type, fields[(letter, shift, bits)]) of a colour row, or None."""
    if r.layout not in ('array', 'packed') or r.name in OWN_LAYOUT:
        return None
    if r.base in ('DEPTH_COMPONENT', 'DEPTH_STENCIL', 'STENCIL_INDEX'):
        return None
    if r.layout == 'packed':
        group, ntype = r.name.split('_')
        fields, shift = [], 0
        for letter, size in re.findall(r'([RGBAXLI])(\d+)', group):
            fields.append((letter, shift, int(size)))
            shift += int(size)
        if shift != 8 * r.bytes:
            raise ValueError('packed row %s does not fill its texel' % r.name)
        return True, ntype, fields
    letters, tail = r.name.split('_')
    m = re.fullmatch(r'(UNORM|SNORM|SRGB|FLOAT|UINT|SINT)(\d+)', tail)
    ntype, size = m.group(1), int(m.group(2))
    fields = [(ch, i * size, size) for i, ch in enumerate(letters)]
    if len(fields) * size != 8 * r.bytes:
        raise ValueError('array row %s does not fill its texel' % r.name)
    return False, ntype, fields


def check_swizzle(r, fields):
    """The table's swizzle column must be the placement the row's name implies."""
    idx = {l: i for i, (l, _, _) in enumerate(fields) if l != 'X'}
    want = []
    for slot in 'RGBA':
        if slot in idx:
            want.append(idx[slot])
        elif slot != 'A' and 'L' in idx:
            want.append(idx['L'])
        elif 'I' in idx:
            want.append(idx['I'])
        else:
            want.append(5 if slot == 'A' else 4)
    if ''.join(str(w) for w in want) != r.swz:
        raise ValueError('row %s: swizzle %s, its name implies %s' % (r.name, r.swz, want))


def check_array_code(r, ntype, fields):
    """An array row's array-format code must describe its elements."""
    size = fields[0][2] // 8
    code = 0x80000000 | {1: 0, 2: 1, 4: 2}[size]
    code |= (4 if ntype in ('SNORM', 'SINT', 'FLOAT') else 0) | (8 if ntype == 'FLOAT' else 0)
    code |= 16 if ntype not in ('UINT', 'SINT') else 0
    code |= len(fields) << 5
    for i, sel in enumerate(r.swz):
        code |= int(sel) << (8 + 3 * i)
    if code != r.array:
        raise ValueError('row %s: array code %08X, its elements give %08X' % (r.name, r.array, code))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_if_changed(path, text)


def main():
    rows = parse(sys.argv[1])
    out = os.path.join(sys.argv[2], 'vorn', 'main')
    head = '// Generated by tools/gen_gl_formats.py from src/vorn/main/formats.txt. Do not edit.\n'

    ids = [head, '#pragma once\n#include <stdint.h>\n\n',
           '// The GL-side formats; codes are indexes of the format table.\n',
           'enum vorn_format_id : int32_t {\n']
    for r in rows:
        ids.append('    VORN_FORMAT_%s = %d,\n' % (r.name, r.code))
    ids.append('    VORN_FORMAT_COUNT = %d,\n};\n' % FORMAT_COUNT)
    write(os.path.join(out, 'format_ids.h'), ''.join(ids))

    table = [head]
    for r in rows:
        b = r.bits
        swz = ', '.join(r.swz)
        table.append('    {%d, "VORN_FORMAT_%s", %d, %s, %s, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, {%s}, 0x%08Xu},\n'
                     % (r.code, r.name, LAYOUTS[r.layout], '0' if r.base == '-' else gl(r.base),
                        DATA_TYPES[r.dtype], b['r'], b['g'], b['b'], b['a'], b['l'], b['i'],
                        b['z'], b['s'], r.bw, r.bh, r.bytes, swz, r.array))
    write(os.path.join(out, 'format_table.inc'), ''.join(table))

    dec = [head]
    dec.append('// GL type and component count of each row (client view).\n')
    dec.append('constexpr vorn_type_and_comps format_type_comps[%d] = {\n' % FORMAT_COUNT)
    for r in rows:
        t = r.opts.get('type')
        dec.append('    {%s, %s},\n' % (gl(t) if t else '0', r.opts.get('comps', '1')))
    dec.append('};\n\n// Linear twin of each row (the row itself when it is not sRGB).\n')
    dec.append('constexpr uint8_t format_linear_twin[%d] = {\n' % FORMAT_COUNT)
    dec.append(''.join('    %s,\n' % r.opts.get('linear', str(r.code)) for r in rows))
    dec.append('};\n\n// Uncompressed row each compressed row decodes to (the row itself otherwise).\n')
    dec.append('constexpr uint8_t format_plain_equivalent[%d] = {\n' % FORMAT_COUNT)
    dec.append(''.join('    %s,\n' % r.opts.get('plain', str(r.code)) for r in rows))
    dec.append('};\n\n// GL enum of each compressed row (0 for the others).\n')
    dec.append('constexpr GLenum format_compressed_enum[%d] = {\n' % FORMAT_COUNT)
    dec.append(''.join('    %s,\n' % (gl(r.opts['enum']) if 'enum' in r.opts else '0') for r in rows))
    dec.append('};\n\n// Client pairs stored byte for byte: entries, then each row\'s first entry and count.\n')
    entries, spans = [], []
    for r in rows:
        first = len(entries)
        for item in r.opts.get('match', '').split(','):
            if not item:
                continue
            parts = item.split(':')
            mode = {'': 0, 'n': 1, 's': 2}[parts[2] if len(parts) > 2 else '']
            entries.append('    {%s, %s, %d},  // %s\n' % (gl(parts[0]), gl(parts[1]), mode, r.name))
        spans.append((first, len(entries) - first))
    dec.append('constexpr vorn_format_match format_match_entries[%d] = {\n' % len(entries))
    dec.append(''.join(entries))
    dec.append('};\nconstexpr vorn_format_match_span format_match_spans[%d] = {\n' % FORMAT_COUNT)
    dec.append(''.join('    {%d, %d},\n' % s for s in spans))
    dec.append('};\n')
    write(os.path.join(out, 'format_decisions.inc'), ''.join(dec))

    lay = [head, '// VORN_COLOR_ROW(id, lower-case name, packed, number type, bytes, fields): one line\n',
           '// per colour row with a generic layout; a field is {component, shift, bits}.\n']
    for r in rows:
        t = texel_layout(r)
        if t is None:
            continue
        packed, ntype, fields = t
        check_swizzle(r, fields)
        if not packed:
            check_array_code(r, ntype, fields)
        fs = ', '.join('{%d, %d, %d}' % (LETTERS[l], s, b) for l, s, b in fields)
        lay.append('VORN_COLOR_ROW(%d, %s, %s, %d, %d, %d, {%s})\n'
                   % (r.code, r.name.lower(), 'true' if packed else 'false', NUMBER_TYPES[ntype],
                      r.bytes, len(fields), fs))
    write(os.path.join(out, 'format_layouts.inc'), ''.join(lay))


if __name__ == '__main__':
    main()
