#!/usr/bin/env python3
"""Compares the built-in functions this compiler accepts with glslangValidator's answers.

Usage: compare_glsl_builtins.py <glsl_builtin_sweep_test> [glslangValidator]

Runs the built-in sweep test with VORN_BUILTIN_SWEEP_DUMP, which writes every shader it
compiles (one built-in call per line of main) with the lines this front end reported errors
on. Each shader without #extension directives goes through glslangValidator, and every call is
compared: accepted by both, or rejected by both. Only the functions of the language itself
take part: those this compiler accepts somewhere without a directive.

Differences that are known and deliberate are listed in DELIBERATE below with their reasons;
the others are printed, and the exit status is 1 when there are any. Not part of CI (about a
minute: glslangValidator over every shader, then call by call over the shaders it rejects);
run by hand after changing the built-in tables or their availability tests.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# (call pattern, version pattern, stage pattern, accepted here, reason). The call pattern
# matches the call's signature text, "texture(sampler2DRect, vec2)"; the version pattern
# "330", "300 es", ...; the stage pattern the file suffix.
LEGACY = r'(texture[123]D|textureCube|shadow[12]D|texture2DRect|shadow2DRect)(Proj)?'
RECT_FORMS = (r'(texture2DRect|texture2DRectProj|shadow2DRect|shadow2DRectProj|texture|textureProj|textureSize|'
              r'texelFetch|texelFetchOffset|textureOffset|textureProjOffset|textureGrad|textureGradOffset|'
              r'textureProjGrad|textureProjGradOffset)')
DELIBERATE = [
    (r'(abs|sign|min|max|clamp)\(int.*|(abs|sign|min|max|clamp)\(ivec.*', r'(100|1[12]0)', r'.*', True,
     'the integer overloads of abs, sign, min, max and clamp exist in every version in the built-in table'),
    (r'(trunc|round|roundEven|modf)\(.*', r'(100|1[12]0)', r'.*', True,
     'trunc, round, roundEven and modf exist in every version in the built-in table'),
    (r'(lessThan|lessThanEqual|greaterThan|greaterThanEqual|equal|notEqual)\((float|int|uint|bool|double),.*', r'.*',
     r'.*', True, 'the vector relational functions take scalar operands as well'),
    (r'(determinant|inverse)\(mat.*', r'1[234]0', r'.*', True, 'determinant and inverse exist from 1.20'),
    (r'mix\(([iu]vec[234]|int|uint), .*', r'(1[3-5]0|330|4[0-4]0)', r'.*', True,
     'an integer select of mix converts to the float select where it is not available (matching converts '
     'int and uint to float)'),
    (LEGACY + r'(Lod)?\(.*', r'(4[2-5]0|3[01]0 es)', r'.*', True,
     'the legacy texture functions stay in every version (no core-profile or ES 3.00 removal)'),
    (LEGACY + r'Lod\(.*', r'1[12]0', r'vert', True,
     'the explicit-level legacy forms exist in vertex shaders without GL_ARB_shader_texture_lod'),
    (RECT_FORMS + r'\([iu]?sampler2DRect.*', r'1[1-3]0', r'.*', True,
     'rectangle samplers are on by default in desktop shaders (GL_ARB_texture_rectangle)'),
    (r'ftransform\(\)', r'140', r'vert', False, 'ftransform exists up to 1.30 (the declared version)'),
    (r'(packDouble2x32|unpackDouble2x32)\(.*', r'(1[3-5]0|330)', r'.*', False,
     'the double functions need GL_ARB_gpu_shader_fp64 before 4.00'),
    (r'(texture|textureProj|textureOffset|textureProjOffset)\(.*, float\)', r'310 es', r'comp', False,
     'the bias forms exist in fragment shaders only'),
    (r'textureQueryLod\(.*', r'(150|330)', r'frag', False,
     'textureQueryLod needs 4.00 (before, GL_ARB_texture_query_lod and the name textureQueryLOD)'),
    (r'(EmitStreamVertex|EndStreamPrimitive)\(uint\)', r'4[0-5]0', r'geom', True,
     'the stream functions take a uint stream as well'),
]

CALL = re.compile(r'^  ([A-Za-z_][A-Za-z0-9_]*)\((.*)\);$')
VARIABLE = re.compile(r'\ba(\d+)_\d+\b')


def split_arguments(args):
    out, depth, start = [], 0, 0
    for i, ch in enumerate(args):
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        elif ch == ',' and depth == 0:
            out.append(args[start:i].strip())
            start = i + 1
    if args.strip():
        out.append(args[start:].strip())
    return out


class Shader:
    """A dumped shader: its shared header, and per call its declarations and its call line."""

    def __init__(self, path):
        self.path = path
        self.stage = path.rsplit('.', 1)[1]
        with open(path) as f:
            lines = f.read().split('\n')
        self.version = lines[0].split(None, 1)[1].strip()
        self.header = []
        self.calls = []  # (line number, name, arguments, call text)
        decls = []       # (line number, variable serial, text)
        in_main = False
        for number, text in enumerate(lines, 1):
            if text.startswith('void main()'):
                in_main = True
            elif in_main:
                m = CALL.match(text)
                if m:
                    self.calls.append((number, m.group(1), m.group(2), text))
            else:
                m = VARIABLE.search(text)
                if m:
                    decls.append((number, int(m.group(1)), text))
                elif text:
                    self.header.append(text)
        by_variable = {}
        for key, (_, _, args, _) in enumerate(self.calls):
            for m in VARIABLE.finditer(args):
                by_variable[int(m.group(1))] = key
        declared = {}  # variable -> type name
        for _, _, text in decls:
            m = re.search(r'(\w+) (a\d+_\d+)(\[\d+\])?;$', text)
            if m:
                declared[m.group(2)] = m.group(1) + (m.group(3) or '')
        self.signatures = []  # per call: "name(type, ...)"
        for _, name, args, _ in self.calls:
            types = []
            for arg in split_arguments(args):
                m = re.match(r'([\w]+(\[\d+\])?)\(', arg)
                types.append(declared.get(arg, m.group(1) if m else arg))
            self.signatures.append('%s(%s)' % (name, ', '.join(types)))
        self.decls = collections.defaultdict(list)  # call key -> declaration lines
        self.owner = {}  # line number -> call key
        for key, (number, _, _, _) in enumerate(self.calls):
            self.owner[number] = key
        for number, serial, text in decls:
            key = by_variable.get(serial)
            self.owner[number] = key
            self.decls[key].append(text)

    def rejected(self, error_lines):
        """The calls with an error on their lines; None when a shared line has one."""
        out = set()
        for line in error_lines:
            who = self.owner.get(line)
            if who is None:
                return None
            out.add(who)
        return out

    def text(self, keys):
        out = list(self.header)
        for k in keys:
            out += self.decls[k]
        out.append('void main() {')
        out += [self.calls[k][3] for k in keys]
        out.append('}')
        return '\n'.join(out) + '\n'


def glslang_failures(validator, paths):
    """The paths glslangValidator reports errors for; it prints each file's name before its
    messages."""
    r = subprocess.run([validator] + paths, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    failed, current = set(), None
    names = set(paths)
    for line in r.stdout.split('\n'):
        if line in names:
            current = line
        elif line.startswith('ERROR:') and current is not None:
            failed.add(current)
    return failed


def in_chunks(validator, paths, size=200):
    chunks = [paths[i:i + size] for i in range(0, len(paths), size)]
    workers = max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return set().union(*pool.map(lambda c: glslang_failures(validator, c), chunks)) if chunks else set()


def glslang_rejected(validator, directory, shaders, language):
    """Per shader the calls glslangValidator rejects. It stops at the first call without a
    match, so a shader it reports errors for is asked again call by call."""
    failed = in_chunks(validator, [shader.path for shader, _ in shaders], 50)
    singles = {}  # path -> (shader index, call key)
    for index, (shader, _) in enumerate(shaders):
        if shader.path not in failed:
            continue
        for key, call in enumerate(shader.calls):
            if call[1] not in language:
                continue
            path = os.path.join(directory, 'call%d_%d.%s' % (index, key, shader.stage))
            with open(path, 'w') as f:
                f.write(shader.text([key]))
            singles[path] = (index, key)
    rejected = [set() for _ in shaders]
    for path in in_chunks(validator, sorted(singles)):
        index, key = singles[path]
        rejected[index].add(key)
    return rejected


def deliberate(signature, version, stage, ours):
    for pattern, vpattern, spattern, accepts, reason in DELIBERATE:
        if (re.fullmatch(pattern, signature) and re.fullmatch(vpattern, version) and re.fullmatch(spattern, stage)
                and accepts == ours):
            return reason
    return None


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    sweep = sys.argv[1]
    validator = sys.argv[2] if len(sys.argv) == 3 else 'glslangValidator'
    with tempfile.TemporaryDirectory() as dump:
        env = dict(os.environ, VORN_BUILTIN_SWEEP_DUMP=dump)
        subprocess.run([sweep, '--gtest_filter=BuiltinSweep.*'], env=env, stdout=subprocess.DEVNULL, check=False)
        shaders = []  # (shader, the calls this compiler rejects or None)
        with open(os.path.join(dump, 'verdicts.txt')) as f:
            for text in f:
                words = text.split()
                if words[1] != '0':
                    continue  # directives: extensions are not compared
                shader = Shader(os.path.join(dump, words[0]))
                errors = {int(x) for x in words[3].split(',')} if len(words) > 3 else set()
                # A shader this compiler gave up on (no instructions, no report) rejects every call.
                ours = set(range(len(shader.calls))) if words[2] == '0' and not errors else shader.rejected(errors)
                shaders.append((shader, ours))

        # The functions of the language: accepted somewhere without a directive.
        language = set()
        for shader, ours in shaders:
            if ours is not None:
                language |= {c[1] for k, c in enumerate(shader.calls) if k not in ours}

        answers = glslang_rejected(validator, dump, shaders, language)

    compared = 0
    known = collections.Counter()
    differences = collections.defaultdict(list)
    unusable = []
    for (shader, ours), theirs in zip(shaders, answers):
        if ours is None:
            unusable.append('%s (%s %s): an error on a shared line' % (os.path.basename(shader.path), shader.version,
                                                                       shader.stage))
            continue
        for key, (_, name, args, _) in enumerate(shader.calls):
            if name not in language:
                continue
            compared += 1
            accepts_ours, accepts_theirs = key not in ours, key not in theirs
            if accepts_ours == accepts_theirs:
                continue
            signature = shader.signatures[key]
            reason = deliberate(signature, shader.version, shader.stage, accepts_ours)
            if reason is not None:
                known[reason] += 1
                continue
            differences[(name, accepts_ours)].append('%s at %s %s' % (signature, shader.version, shader.stage))

    print('%d calls of %d functions compared in %d shaders' % (compared, len(language), len(shaders)))
    for reason, count in sorted(known.items()):
        print('deliberate (%d calls): %s' % (count, reason))
    for line in unusable:
        print('not compared: ' + line)
    for (name, accepts_ours), where in sorted(differences.items()):
        print('%s: %s here, %s by glslangValidator, %d calls, e.g. %s' % (
            name, 'accepted' if accepts_ours else 'rejected', 'rejected' if accepts_ours else 'accepted',
            len(where), '; '.join(where[:3])))
    return 1 if differences or unusable else 0


if __name__ == '__main__':
    sys.exit(main())
