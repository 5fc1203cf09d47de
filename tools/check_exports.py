#!/usr/bin/env python3
"""Checks that a built library exports exactly the names of the generated export list.

  check_exports.py --list exports.txt --so libopengl32.so [--nm nm]
  check_exports.py --list exports.txt --dll opengl32.dll --objdump x86_64-w64-mingw32-objdump
The DLL must also be a 64-bit (PE32+, x86-64) image whose ordinals follow the byte order of
the names.
"""
import argparse
import re
import subprocess
import sys


def so_exports(path, nm):
    out = subprocess.run([nm, '-D', '--defined-only', path], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in 'TtWwDdBbRrVvi':
            names.add(parts[2].split('@')[0])
    # The toolchain may add its own markers; they are not ours.
    return {n for n in names if not n.startswith('_') and n not in ('_init', '_fini')}


def dll_exports(path, objdump):
    out = subprocess.run([objdump, '-p', path], check=True,
                         capture_output=True, text=True).stdout
    if not re.search(r'file format pei-x86-64', out) or 'Magic\t\t\t020b' not in out:
        sys.exit('%s is not a 64-bit DLL' % path)
    names = set()
    ordinals = {}
    in_table = False
    for line in out.splitlines():
        if line.startswith('[Ordinal/Name Pointer] Table'):
            in_table = True
            continue
        if in_table:
            m = re.match(r'\s+\[\s*(\d+)\]\s+(\S+)', line)
            if m:
                names.add(m.group(2))
                ordinals[m.group(2)] = int(m.group(1))
            elif line.strip() == '' and names:
                break
    return names, ordinals


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--list', required=True)
    ap.add_argument('--so')
    ap.add_argument('--dll')
    ap.add_argument('--nm', default='nm')
    ap.add_argument('--objdump', default='x86_64-w64-mingw32-objdump')
    args = ap.parse_args()
    with open(args.list, encoding='utf-8') as f:
        expected = {l.strip() for l in f if l.strip()}
    if args.so:
        actual, what = so_exports(args.so, args.nm), args.so
    elif args.dll:
        (actual, ordinals), what = dll_exports(args.dll, args.objdump), args.dll
        # Ordinals follow the byte order of the names (Drv, then gl, then wgl).
        order = sorted(expected)
        wrong = [n for i, n in enumerate(order) if n in ordinals and ordinals[n] != i]
        for n in wrong[:10]:
            print('export %s has ordinal index %d, expected %d' % (n, ordinals[n], order.index(n)))
        if wrong:
            return 1
    else:
        sys.exit('give --so or --dll')
    missing = sorted(expected - actual)
    extra = sorted(actual - expected)
    for n in missing:
        print('missing export: %s' % n)
    for n in extra:
        print('unexpected export: %s' % n)
    if missing or extra:
        print('%s: %d missing, %d unexpected exports' % (what, len(missing), len(extra)))
        return 1
    print('%s: exports match the list (%d names)' % (what, len(expected)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
