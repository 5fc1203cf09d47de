#!/usr/bin/env python3
"""Writes the GL enum name table (value -> one name).

Names come from the enumerants that the GL versions 1.0-4.5, OpenGL ES 1.0, 2.0, 3.0 and 3.1
and the extensions of src/vorn/main/extensions.txt require, read from the Khronos registry,
and from this system's own vendor enumerants (src/vorn/main/vendor_enums.txt) whose GL_VORN_*
extension is listed. One name is kept per value: the name without a vendor suffix, else the
one whose suffix ranks first, else the first in registry order (own enumerants after the
registry's); a few values keep a fixed name. Values above 0x20000000 other than 0xFFFFFFFF
are left out.

Output: OUTDIR/vorn/main/enum_name_table.inc with the name pool and the sorted entries.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

from gen_gl_headers import write_if_changed

FEATURES = {
    'gl': ['1.0', '1.1', '1.2', '1.3', '1.4', '1.5', '2.0', '2.1', '3.0', '3.1', '3.2', '3.3',
           '4.0', '4.1', '4.2', '4.3', '4.4', '4.5'],
    'gles1': ['1.0'],
    'gles2': ['2.0', '3.0', '3.1'],
}
# Values whose name is fixed, whatever the ranking below would pick.
FIXED = {
    0x0000: 'GL_FALSE', 0x0001: 'GL_LINES', 0x0303: 'GL_ONE_MINUS_SRC_ALPHA',
    0x140B: 'GL_HALF_FLOAT', 0x8000: 'GL_HINT_BIT',
    0x83F2: 'GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE', 0x83F3: 'GL_COMPRESSED_RGBA_S3TC_DXT5_ANGLE',
    0x8757: 'GL_YCBCR_VORN', 0x8758: 'GL_PACK_INVERT_VORN', 0x8D61: 'GL_HALF_FLOAT_OES',
    0xFFFFFFFF: 'GL_ALL_CLIENT_ATTRIB_BITS',
}
SUFFIX_RANK = ['ARB', 'EXT', 'KHR', 'OES']
# Compressed formats whose names stay out of the table (their messages print the value in
# hexadecimal): the sRGB S3TC, LATC, BPTC and 3DC formats.
EXCLUDED = re.compile(r'^GL_COMPRESSED_.*(SRGB.*S3TC|LATC|BPTC|3DC)')
VENDORS = ['ARB', 'EXT', 'KHR', 'OES', 'ATI', 'NV', 'SGIX', 'SGIS', 'SGI', 'INTEL', 'APPLE', 'AMD',
           'S3TC', 'HP', '3DFX', 'SUN', 'ANGLE', 'VORN', 'IBM', 'INGR', 'OML', 'PGI', 'REND',
           'WIN', 'IMG', 'QCOM', 'ARM', 'DMP', 'FJ', 'VIV', 'NVX', 'GREMEDY', 'SUNX', 'OVR']


def suffix_of(name):
    last = name.rsplit('_', 1)[-1]
    return last if last in VENDORS else None


def rank(name, order):
    s = suffix_of(name)
    if s is None:
        r = 0
    elif s in SUFFIX_RANK:
        r = 1 + SUFFIX_RANK.index(s)
    else:
        r = 10
    return (r, order)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--gl-xml', required=True)
    ap.add_argument('--extensions', required=True)
    ap.add_argument('--vendor-enums', required=True)
    ap.add_argument('--outdir', required=True)
    args = ap.parse_args()
    root = ET.parse(args.gl_xml).getroot()

    values = {}
    order = {}
    desktop = set()
    for enums in root.findall('enums'):
        for e in enums.findall('enum'):
            name = e.get('name')
            # A definition for desktop GL (or for every API) wins over one for another API.
            if name in values and (e.get('api') not in (None, 'gl') or name in desktop):
                continue
            if e.get('api') in (None, 'gl'):
                desktop.add(name)
            v = e.get('value')
            if v.endswith('ull') or v.endswith('u'):
                v = v.rstrip('ul')
            try:
                values[name] = int(v, 0) & 0xFFFFFFFFFFFFFFFF
            except ValueError:
                continue
            order.setdefault(name, len(order))

    wanted = set()
    for feat in root.findall('feature'):
        if feat.get('number') in FEATURES.get(feat.get('api'), []):
            for req in feat.findall('require'):
                for e in req.findall('enum'):
                    wanted.add(e.get('name'))

    ext_names = set()
    with open(args.extensions, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                ext_names.add(line.split()[0])
    for ext in root.find('extensions').findall('extension'):
        if ext.get('name') not in ext_names:
            continue
        for req in ext.findall('require'):
            for e in req.findall('enum'):
                wanted.add(e.get('name'))

    with open(args.vendor_enums, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            parts = line.split()
            if len(parts) != 3 or not parts[2].startswith('GL_VORN_'):
                sys.exit(f'{args.vendor_enums}:{lineno}: expected name, value, GL_VORN_* extension')
            name, value, ext = parts
            if name in values:
                sys.exit(f'{args.vendor_enums}:{lineno}: {name} is already a registry name')
            if ext in ext_names:
                values[name] = int(value, 0)
                order[name] = len(order)
                wanted.add(name)

    by_value = {}
    for name in wanted:
        if name not in values or EXCLUDED.match(name):
            continue
        v = values[name]
        if v > 0xFFFFFFFF or (0x20000000 < v < 0xFFFFFFFF):
            continue
        by_value.setdefault(v, []).append((rank(name, order[name]), name))
    table = []
    for v in sorted(by_value):
        if v in FIXED:
            table.append((v, FIXED[v]))
        else:
            table.append((v, min(by_value[v])[1]))

    pool = []
    offsets = []
    off = 0
    for v, name in table:
        offsets.append(off)
        pool.append(name)
        off += len(name) + 1
    if off > 0xFFFF:
        sys.exit('name pool too large for 16-bit offsets')
    out = ['// Generated by tools/gen_enum_names.py from gl.xml. Do not edit.\n',
           f'constexpr uint32_t VORN_ENUM_NAME_COUNT = {len(table)};\n',
           f'constexpr uint32_t VORN_ENUM_POOL_SIZE = {off};\n',
           'static const char enum_name_pool[] =\n']
    for name in pool:
        out.append(f'    "{name}\\0"\n')
    out.append('    ;\n')
    out.append('static const enum_name_entry enum_name_entries[] = {\n')
    for (v, _), o in zip(table, offsets):
        out.append(f'    {{{o}, 0, 0x{v:X}u}},\n')
    out.append('};\n')
    outdir = os.path.join(args.outdir, 'vorn', 'main')
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, 'enum_name_table.inc'), ''.join(out))


if __name__ == '__main__':
    main()
