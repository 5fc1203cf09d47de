#!/usr/bin/env python3
"""Generates the pipe_format enumeration, the util_format_desc table and the sRGB tables
from src/pipe/format/formats.txt (one row per format).

Usage: gen_formats.py <formats.txt> <out_dir>
Writes u_format_enum.h, u_format_table.cpp and u_format_srgb_tables.cpp into out_dir.
"""
import math
import os
import re
import struct
import sys

FORMAT_COUNT = 279
TYPE_WORDS = {
    # type word: (kind, normalized, pure_integer, srgb)
    'UNORM': (1, 1, 0, 0), 'SNORM': (2, 1, 0, 0), 'USCALED': (1, 0, 0, 0),
    'SSCALED': (2, 0, 0, 0), 'UINT': (1, 0, 1, 0), 'SINT': (2, 0, 1, 0),
    'FLOAT': (4, 0, 0, 0), 'FIXED': (3, 0, 0, 0), 'SRGB': (1, 1, 0, 1),
}
LAYOUTS = {'plain': 0, 'subsampled': 3, 's3tc': 4, 'rgtc': 5, 'etc': 6, 'bptc': 7, 'other': 8}
COLORSPACES = {'rgb': 0, 'srgb': 1, 'yuv': 2, 'zs': 3}
SWZ = {'x': 0, 'y': 1, 'z': 2, 'w': 3, '0': 4, '1': 5, '_': 6}
# Routine families of the non-plain formats: C++ type holding the slot functions.
IMPLS = {
    'uyvy': 'util_subsampled_ops<subsampled_kind::uyvy>',
    'yuyv': 'util_subsampled_ops<subsampled_kind::yuyv>',
    'r8g8_b8g8': 'util_subsampled_ops<subsampled_kind::r8g8_b8g8>',
    'g8r8_g8b8': 'util_subsampled_ops<subsampled_kind::g8r8_g8b8>',
    'empty': 'util_empty_ops',
    'dxt1_rgb': 'util_s3tc_ops<s3tc_kind::dxt1_rgb, {srgb}>',
    'dxt1_rgba': 'util_s3tc_ops<s3tc_kind::dxt1_rgba, {srgb}>',
    'dxt3_rgba': 'util_s3tc_ops<s3tc_kind::dxt3_rgba, {srgb}>',
    'dxt5_rgba': 'util_s3tc_ops<s3tc_kind::dxt5_rgba, {srgb}>',
    'rgtc1_unorm': 'util_rgtc_ops<rgtc_kind::rgtc1_unorm>',
    'rgtc1_snorm': 'util_rgtc_ops<rgtc_kind::rgtc1_snorm>',
    'rgtc2_unorm': 'util_rgtc_ops<rgtc_kind::rgtc2_unorm>',
    'rgtc2_snorm': 'util_rgtc_ops<rgtc_kind::rgtc2_snorm>',
    'latc1_unorm': 'util_rgtc_ops<rgtc_kind::latc1_unorm>',
    'latc1_snorm': 'util_rgtc_ops<rgtc_kind::latc1_snorm>',
    'latc2_unorm': 'util_rgtc_ops<rgtc_kind::latc2_unorm>',
    'latc2_snorm': 'util_rgtc_ops<rgtc_kind::latc2_snorm>',
    'etc1': 'util_etc1_ops',
    'r11g11b10': 'util_r11g11b10_ops',
    'r9g9b9e5': 'util_r9g9b9e5_ops',
    'r8g8bx': 'util_r8g8bx_ops',
}
SLOTS = ['unpack_rgba_8unorm', 'pack_rgba_8unorm', 'fetch_rgba_8unorm', 'unpack_rgba_float',
         'pack_rgba_float', 'fetch_rgba_float', 'unpack_z_32unorm', 'pack_z_32unorm',
         'unpack_z_float', 'pack_z_float', 'unpack_s_8uint', 'pack_s_8uint',
         'unpack_rgba_uint', 'pack_rgba_uint', 'unpack_rgba_sint', 'pack_rgba_sint',
         'fetch_rgba_uint', 'fetch_rgba_sint']
COLOR_SLOTS = ['unpack_rgba_8unorm', 'pack_rgba_8unorm', 'unpack_rgba_float',
               'pack_rgba_float', 'fetch_rgba_float']


class Chan:
    def __init__(self, letter, kind, norm, pure, size, shift, srgb=0):
        self.letter, self.kind, self.norm, self.pure = letter, kind, norm, pure
        self.size, self.shift, self.srgb = size, shift, srgb

    def word(self):
        return self.kind | self.norm << 5 | self.pure << 6 | self.size << 7 | self.shift << 16

    def same_type(self, o):
        return (self.kind, self.norm, self.pure) == (o.kind, o.norm, o.pure)


def parse_plain_name(name):
    """Channels in memory order from a plain format name."""
    tokens = name.split('_')
    chans, pending = [], []
    mixed = re.fullmatch(r'((?:[RGBAX]\d+[SU])+)', tokens[0]) and len(tokens) == 2 and tokens[1] == 'NORM'
    if mixed:
        for letter, size, sign in re.findall(r'([RGBAX])(\d+)([SU])', tokens[0]):
            kind = 0 if letter == 'X' else (2 if sign == 'S' else 1)
            chans.append(Chan(letter, kind, 0 if kind == 0 else 1, 0, int(size), 0))
    else:
        for tok in tokens:
            if tok in TYPE_WORDS:
                kind, norm, pure, srgb = TYPE_WORDS[tok]
                for letter, size in pending:
                    if letter == 'X':
                        chans.append(Chan(letter, 0, 0, 0, size, 0))
                    else:
                        chans.append(Chan(letter, kind, norm, pure, size, 0, srgb))
                pending = []
            else:
                if pending:  # a group without a type word: ignored bits
                    chans += [Chan('X', 0, 0, 0, s, 0) for _, s in pending]
                    pending = []
                groups = re.findall(r'([RGBALIZSX])(\d+)', tok)
                if not groups or ''.join(l + s for l, s in groups) != tok:
                    raise ValueError('bad channel group %s in %s' % (tok, name))
                pending = [(l, int(s)) for l, s in groups]
        if pending:
            chans += [Chan('X', 0, 0, 0, s, 0) for _, s in pending]
    shift = 0
    for c in chans:
        c.shift = shift
        shift += c.size
    return chans


def parse_chan_list(text):
    chans, shift = [], 0
    for item in text.split(','):
        m = re.fullmatch(r'(void|snorm|unorm|uscaled)(\d+)', item)
        kind, size = m.group(1), int(m.group(2))
        k = {'void': (0, 0), 'snorm': (2, 1), 'unorm': (1, 1), 'uscaled': (1, 0)}[kind]
        chans.append(Chan('X' if kind == 'void' else 'R', k[0], k[1], 0, size, shift))
        shift += size
    return chans


class Format:
    pass


def describe(value, name, opts):
    f = Format()
    f.value, f.name = value, name
    f.short = name.lower()
    f.impl = opts.get('impl')
    f.ext = 'ext' in opts
    f.fetch8 = 'fetch8' in opts
    if 'layout' in opts:
        f.layout = LAYOUTS[opts['layout']]
        bw, bh, bits = (int(v) for v in opts['block'].split('x'))
        f.block = (bw, bh, bits)
        f.chans = parse_chan_list(opts['chan'])
        f.swizzle = [SWZ[c] for c in opts['swz']]
        f.colorspace = COLORSPACES[opts['cs']]
    else:
        f.layout = 0
        f.chans = parse_plain_name(name)
        f.block = (1, 1, sum(c.size for c in f.chans))
        letters = [c.letter for c in f.chans]

        def sel(letter, default):
            return letters.index(letter) if letter in letters else default

        if 'Z' in letters or 'S' in letters:
            f.swizzle = [sel('Z', 6), sel('S', 6), 6, 6]
            f.colorspace = 3
        else:
            if 'I' in letters:
                f.swizzle = [letters.index('I')] * 4
            else:
                rgb = [sel('L', None)] * 3 if 'L' in letters else [sel('R', 4), sel('G', 4), sel('B', 4)]
                f.swizzle = rgb + [sel('A', 5)]
            f.colorspace = 1 if any(c.srgb for c in f.chans) else 0
    assert f.block[2] % 8 == 0, name
    plain = f.layout == 0
    nonvoid = [c for c in f.chans if c.kind != 0]
    first = nonvoid[0] if nonvoid else None
    f.is_array = plain and first is not None and all(c.size == f.chans[0].size for c in f.chans) \
        and f.chans[0].size % 8 == 0 and all(c.same_type(first) for c in nonvoid)
    f.is_bitmask = plain and f.block[2] in (8, 16, 32) and all(c.kind not in (3, 4) for c in f.chans)
    f.is_mixed = plain and first is not None and any(not c.same_type(first) for c in nonvoid)
    return f


def plain_conv(f, k, c):
    if c.kind == 0:
        return 'none'
    if c.pure:
        return 'uint' if c.kind == 1 else 'sint'
    if f.colorspace == 1 and c.kind == 1 and c.norm and k in f.swizzle[:3]:
        return 'srgb'
    if c.kind == 4:
        return 'flt'
    if c.kind == 3:
        return 'fixed'
    if c.norm:
        return 'unorm' if c.kind == 1 else 'snorm'
    return 'uscaled' if c.kind == 1 else 'sscaled'


def zs_layout(f):
    z = next((c for c in f.chans if c.letter == 'Z'), None)
    s = next((c for c in f.chans if c.letter == 'S'), None)
    if z is None:
        depth = 'none'
    elif z.kind == 4:
        depth = 'float32'
    else:
        depth = {16: 'unorm16', 32: 'unorm32', 24: 'unorm24'}[z.size]
    return '{%d, zs_depth::%s, %d, %s, %d}' % (
        f.block[2] // 8, depth, z.shift if z else 0, 'true' if s else 'false',
        s.shift // 8 if s else -1)


def slots_of(f):
    """Slot name -> C++ expression."""
    out = {}
    if f.colorspace == 3:
        t = 'util_zs_ops<zs_layout%s>' % zs_layout(f)
        if f.swizzle[0] < 4:
            for s in ('unpack_z_32unorm', 'pack_z_32unorm', 'unpack_z_float', 'pack_z_float'):
                out[s] = '&%s::%s' % (t, s)
        if f.swizzle[1] < 4:
            for s in ('unpack_s_8uint', 'pack_s_8uint'):
                out[s] = '&%s::%s' % (t, s)
        return out
    if f.impl:
        t = IMPLS[f.impl].format(srgb='true' if f.colorspace == 1 else 'false')
        names = COLOR_SLOTS + (['fetch_rgba_8unorm'] if f.fetch8 else [])
        return {s: '&%s::%s' % (t, s) for s in names}
    chans = []
    src = []
    for k in range(4):
        if k < len(f.chans):
            c = f.chans[k]
            chans.append('{plain_conv::%s, %d, %d}' % (plain_conv(f, k, c), c.size, c.shift))
            src.append(next((i for i in range(4) if f.swizzle[i] == k), 4))
        else:
            chans.append('{plain_conv::none, 0, 0}')
            src.append(4)
    lay = 'plain_layout{%d, %d, %s, {%s}, {%s}, {%s}}' % (
        f.block[2] // 8, len(f.chans), 'true' if f.ext else 'false', ', '.join(chans),
        ', '.join(map(str, f.swizzle)), ', '.join(map(str, src)))
    t = 'util_plain_ops<%s>' % lay
    pure = [c for c in f.chans if c.kind != 0 and c.pure]
    if pure:
        names = ['unpack_rgba_uint', 'pack_rgba_uint', 'unpack_rgba_sint', 'pack_rgba_sint',
                 'fetch_rgba_uint' if pure[0].kind == 1 else 'fetch_rgba_sint']
    else:
        names = COLOR_SLOTS
    return {s: '&%s::%s' % (t, s) for s in names}


def read_rows(path):
    formats = []
    for line in open(path):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        opts = {}
        for p in parts[2:]:
            k, _, v = p.partition('=')
            opts[k] = v
        formats.append(describe(int(parts[0]), parts[1], opts))
    values = [f.value for f in formats]
    assert len(set(values)) == len(values) and max(values) < FORMAT_COUNT
    return formats


def gen_enum(formats):
    lines = ['// Generated by tools/gen_formats.py from src/pipe/format/formats.txt. Do not edit.',
             '#pragma once', '#include <stdint.h>', '', 'enum pipe_format : uint32_t {']
    for f in formats:
        lines.append('    PIPE_FORMAT_%s = %d,' % (f.name, f.value))
    lines += ['    PIPE_FORMAT_COUNT = %d,' % FORMAT_COUNT, '};', '']
    return '\n'.join(lines)


def gen_table(formats):
    lines = ['// Generated by tools/gen_formats.py from src/pipe/format/formats.txt. Do not edit.',
             '#include "pipe/format/u_format.h"',
             '#include "pipe/format/u_format_plain.h"',
             '#include "pipe/format/u_format_special.h"',
             '#include "pipe/format/u_format_zs.h"', '',
             'namespace {', '']
    for f in formats:
        slots = slots_of(f)
        chan_words = []
        for k in range(4):
            if k < len(f.chans):
                c = f.chans[k]
                chan_words.append('{%d, %d, %d, %d, %d}' % (c.kind, c.norm, c.pure, c.size, c.shift))
            else:
                chan_words.append('{0, 0, 0, 0, 0}')
        lines.append('constexpr util_format_desc desc_%s = {' % f.short)
        lines.append('    PIPE_FORMAT_%s, "PIPE_FORMAT_%s", "%s", %d, %d, %d,' % (
            f.name, f.name, f.short, f.block[0], f.block[1], f.block[2]))
        lines.append('    util_format_layout_kind(%d), %d, %d, %d, %d,' % (
            f.layout, len(f.chans), f.is_array, f.is_bitmask, f.is_mixed))
        lines.append('    {%s},' % ', '.join(chan_words))
        lines.append('    {%s}, util_format_color_space(%d),' % (', '.join(map(str, f.swizzle)), f.colorspace))
        for s in SLOTS:
            lines.append('    %s,' % slots.get(s, 'nullptr'))
        lines.append('};')
    lines += ['', 'constexpr const util_format_desc *format_table[%d] = {' % FORMAT_COUNT]
    by_value = {f.value: f for f in formats}
    for v in range(FORMAT_COUNT):
        lines.append('    %s,' % ('&desc_' + by_value[v].short if v in by_value else 'nullptr'))
    lines += ['};', '', '}  // namespace', '',
              'const util_format_desc *util_format_get_desc(pipe_format format) {',
              '    const uint32_t v = static_cast<uint32_t>(format);',
              '    return v < %d ? format_table[v] : nullptr;' % FORMAT_COUNT, '}', '']
    return '\n'.join(lines)


def to_f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def srgb_encode(x):
    return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055


def srgb_decode(s):
    return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4


def gen_srgb():
    enc_u8 = [int(math.floor(255 * srgb_encode(i / 255) + 0.5)) for i in range(256)]
    dec_u8 = [int(math.floor(255 * srgb_decode(i / 255) + 0.5)) for i in range(256)]
    dec_f = [f32_bits(float('%.8g' % srgb_decode(i / 255))) for i in range(256)]
    enc_f = []
    for b in range(104):
        pts = []
        for t in range(256):
            bits = 0x39000000 + b * (1 << 20) + t * 4096 + 2048
            x = struct.unpack('<f', struct.pack('<I', bits))[0]
            pts.append((t, 255 * srgb_encode(x) + 0.5))
        n = len(pts)
        mt = sum(p[0] for p in pts) / n
        my = sum(p[1] for p in pts) / n
        s = sum((p[0] - mt) * (p[1] - my) for p in pts) / sum((p[0] - mt) ** 2 for p in pts)
        a = my - s * mt
        enc_f.append(int(math.floor(a * 128 + 0.5)) * 65536 + int(math.floor(s * 65536 + 0.5)))

    def rows(vals, fmt, per):
        return '\n'.join('    ' + ', '.join(fmt % v for v in vals[i:i + per]) + ','
                         for i in range(0, len(vals), per))

    return '\n'.join([
        '// Generated by tools/gen_formats.py. Do not edit.',
        '#include "pipe/format/u_format_conv.h"', '',
        '// One least-squares segment of the encoding curve per bucket: bias << 16 | scale.',
        'const uint32_t srgb_encode_float_table[104] = {', rows(enc_f, '0x%08Xu', 6), '};', '',
        '// Decoded values rounded to 8 significant digits, then to the nearest float.',
        'const float srgb_decode_float_table[256] = {',
        rows(['std::bit_cast<float>(0x%08Xu)' % v for v in dec_f], '%s', 3), '};', '',
        'const uint8_t srgb_encode_unorm8_table[256] = {', rows(enc_u8, '%d', 16), '};', '',
        'const uint8_t srgb_decode_unorm8_table[256] = {', rows(dec_u8, '%d', 16), '};', ''])


def write_if_changed(path, text):
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, 'w') as out:
        out.write(text)


def main():
    formats = read_rows(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write_if_changed(os.path.join(out, 'u_format_enum.h'), gen_enum(formats))
    write_if_changed(os.path.join(out, 'u_format_table.cpp'), gen_table(formats))
    write_if_changed(os.path.join(out, 'u_format_srgb_tables.cpp'), gen_srgb())


if __name__ == '__main__':
    main()
