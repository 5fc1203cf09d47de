#!/usr/bin/env python3
"""Generates the display-list opcode code from src/vorn/main/dlist_opcodes.txt.

Outputs (under <outdir>/vorn/main/):
  dlist_opcodes.h       the gl_list_opcode enumeration, the node-count table and the
                        declarations of the hand-written compile functions
  dlist_generated.cpp   the plain compile functions and the save-table install list
  dlist_replay.inc      the replay cases of execute_list
  dlist_destroy.inc     the cases that free an instruction's out-of-line block
  dlist_print.inc       the printer's cases
The file format is described at the top of the data file.
"""
import argparse
import os
import re
import shlex
import sys

SCALAR = {
    "u32": ("GLuint", "ui", 1),
    "i32": ("GLint", "i", 1),
    "f32": ("GLfloat", "f", 1),
    "d32": ("GLdouble", "f", 1),
    "b8": ("GLboolean", "ui", 1),
    "u16": ("GLushort", "ui", 1),
    "u64": ("GLuint64", None, 2),
    "ptr": (None, None, 2),
    "addr": (None, None, 2),
}
ARRAY_RE = re.compile(r"^arr([fiu])(\d+)$")
VECTOR_RE = re.compile(r"^(f32|i32|u32|d32)x(\d+)$")
ARRAY_CTYPE = {"f": "GLfloat", "i": "GLint", "u": "GLuint"}
VECTOR_CTYPE = {"f32": ("GLfloat", "f"), "i32": ("GLint", "i"), "u32": ("GLuint", "ui"),
                "d32": ("GLdouble", "f")}
OPCODE_LIMIT = 253


class Param:
    def __init__(self, text, where):
        name, sep, kind = text.partition(":")
        if not sep:
            sys.exit(f"{where}: argument '{text}' has no type")
        self.name, self.kind = name, kind
        self.array = ARRAY_RE.match(kind)
        self.vector = VECTOR_RE.match(kind)
        if self.array:
            self.nodes = 2
        elif self.vector:
            self.nodes = int(self.vector.group(2))
        elif kind in SCALAR:
            self.nodes = SCALAR[kind][2]
        else:
            sys.exit(f"{where}: unknown type '{kind}'")
        self.node = 0  # first node, set by the row

    def cpp_param(self):
        if self.array:
            return f"const {ARRAY_CTYPE[self.array.group(1)]} *{self.name}"
        return f"{SCALAR[self.kind][0]} {self.name}"

    def replay_arg(self, pre):
        k = self.node
        if self.vector:
            ctype, member = VECTOR_CTYPE[self.vector.group(1)]
            count = int(self.vector.group(2))
            var = f"v{k}"
            pre.append(f"{ctype} {var}[{count}];")
            pre.append(f"for (int i = 0; i < {count}; ++i) {var}[i] = {ctype}(n[{k} + i].{member});")
            return var
        if self.array or self.kind in ("addr", "ptr"):
            return f"list_node_ptr{{list_get_ptr(n + {k})}}"
        if self.kind == "u64":
            return f"list_get_u64(n + {k})"
        if self.kind == "d32":
            return f"GLdouble(n[{k}].f)"
        if self.kind == "b8":
            return f"GLboolean(n[{k}].ui & 0xffu)"
        if self.kind == "u16":
            return f"GLushort(n[{k}].ui & 0xffffu)"
        return f"n[{k}].{SCALAR[self.kind][1]}"


class Row:
    def __init__(self, line, where):
        head, _, printing = line.partition("|")
        left, sep, args = head.partition(":")
        if not sep:
            sys.exit(f"{where}: no ':' before the argument nodes")
        words = left.split()
        self.opcode = int(words[0])
        self.name = words[1]
        slot = words[2]
        self.slot, _, func = slot.partition("=")
        self.func = func or self.slot
        self.gen = "gen" in words[3:]
        self.nocheck = "nocheck" in words[3:]
        self.unpack = "unpack" in words[3:]
        self.special = "special" in words[3:]
        self.replay = None
        self.installs = []
        for w in words[3:]:
            if w.startswith("replay="):
                self.replay = w[len("replay="):]
            elif w.startswith("+"):
                s, _, f = w[1:].partition("=")
                self.installs.append((s, f or s))
            elif w not in ("gen", "nocheck", "unpack", "special"):
                sys.exit(f"{where}: unknown flag '{w}'")
        if self.gen:
            self.installs.insert(0, (self.slot, self.func))
        self.params = [Param(p, where) for p in args.split()]
        node = 1
        for p in self.params:
            p.node = node
            node += p.nodes
        self.node_count = node
        self.print_format = None
        self.print_args = []
        if printing.strip():
            parts = shlex.split(printing.strip(), posix=False)
            self.print_format = parts[0]
            self.print_args = parts[1:]
        if self.gen and any(p.kind in ("addr", "ptr") or p.vector for p in self.params):
            sys.exit(f"{where}: a generated compile function takes scalars and counted arrays only")
        if self.opcode < 0 or self.opcode > 252:
            sys.exit(f"{where}: opcode out of range")

    @property
    def enum(self):
        return f"LIST_OP_{self.name}"

    def owned_nodes(self):
        return [p.node for p in self.params if p.kind == "addr" or p.array]


def parse(path):
    rows, installs = [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            if line.startswith("install "):
                for w in line.split()[1:]:
                    if not w.startswith("+"):
                        sys.exit(f"{where}: install takes +Slot[=Func] words")
                    s, _, fn = w[1:].partition("=")
                    installs.append((s, fn or s))
                continue
            rows.append(Row(line, where))
    seen = {}
    for r in rows:
        if r.opcode in seen:
            sys.exit(f"{path}: opcode {r.opcode} appears twice")
        seen[r.opcode] = r
    return rows, installs


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


BANNER = "// Generated by tools/gen_dlist.py from src/vorn/main/dlist_opcodes.txt. Do not edit.\n"


def gen_header(rows, installs):
    out = [BANNER, "// The display-list opcodes, their node counts and the compile functions.\n",
           "#pragma once\n#include <stdint.h>\n\n#include <type_traits>\n\n",
           '#include "dispatch/dispatch_protos.h"\n\n',
           "enum gl_list_opcode : int32_t {\n"]
    for r in sorted(rows, key=lambda r: r.opcode):
        out.append(f"    {r.enum} = {r.opcode},\n")
    out.append("    LIST_OP_EXT_FIRST = 253,\n};\n\n")
    counts = [0] * OPCODE_LIMIT
    for r in rows:
        counts[r.opcode] = r.node_count
    out.append("// Nodes of each regular instruction, its opcode node included; 0: not an opcode.\n")
    out.append(f"constexpr uint8_t list_node_counts[{OPCODE_LIMIT}] = {{\n")
    for i in range(0, OPCODE_LIMIT, 16):
        out.append("    " + ", ".join(str(c) for c in counts[i:i + 16]) + ",\n")
    out.append("};\n\n")
    out.append("// The compile functions, typed by the slot they are installed at.\n")
    declared = set()
    for slot, func in [i for r in rows for i in r.installs] + installs:
        if func in declared:
            continue
        declared.add(func)
        out.append(f"std::remove_pointer_t<dispatch_fn_{slot}> save_{func};\n")
    out.append("\n// Stores every compile function of the list above into a save table.\n")
    out.append("struct dispatch_table;\nvoid list_install_save_entries(dispatch_table *save);\n")
    return "".join(out)


def gen_save(rows, installs):
    out = [BANNER, "// The plain compile functions and the save-table install list.\n",
           '#include "vorn/main/dlist_save.h"\n\n']
    for r in rows:
        if not r.gen:
            continue
        params = ", ".join(p.cpp_param() for p in r.params) or "void"
        call = ", ".join(p.name for p in r.params)
        out.append(f"void GLAPIENTRY save_{r.func}({params}) {{\n")
        out.append("    gl_context_record *ctx = vorn_current();\n")
        if not r.nocheck:
            out.append("    if (!list_save_prologue(ctx)) return;\n")
        arrays = [p for p in r.params if p.array]
        for p in arrays:
            out.append(f"    void *copy{p.node} = nullptr;\n")
            out.append(f"    const bool copied{p.node} = list_copy_values(ctx, {p.name}, count, "
                       f"{p.array.group(2)}, &copy{p.node});\n")
        cond = " && ".join(f"copied{p.node}" for p in arrays)
        alloc = (f"_vorn_list_alloc_instruction(ctx, {r.enum}, {4 * (r.node_count - 1)}, false)")
        if arrays:
            out.append(f"    gl_list_node *n = {cond} ? {alloc} : nullptr;\n")
            out.append("    if (n != nullptr) {\n")
        elif not r.params:
            out.append(f"    {alloc};\n")
        else:
            out.append(f"    if (gl_list_node *n = {alloc}) {{\n")
        for p in r.params:
            k = p.node
            if p.array:
                out.append(f"        list_set_ptr(n + {k}, copy{k});\n")
            elif p.kind == "u64":
                out.append(f"        list_set_u64(n + {k}, {p.name});\n")
            elif p.kind == "d32":
                out.append(f"        n[{k}].f = static_cast<GLfloat>({p.name});\n")
            else:
                member = SCALAR[p.kind][1]
                out.append(f"        n[{k}].{member} = {p.name};\n")
        if r.params:
            out.append("    }\n")
        for p in arrays:
            out.append(f"    else free(copy{p.node});\n")
        out.append(f"    if (ctx->list.execute_flag) dispatch_get_{r.slot}(ctx->exec_table)({call});\n")
        out.append("}\n\n")
    out.append("void list_install_save_entries(dispatch_table *save) {\n")
    for slot, func in [i for r in rows for i in r.installs] + installs:
        out.append(f"    dispatch_set_{slot}(save, save_{func});\n")
    out.append("}\n")
    return "".join(out)


def gen_replay(rows):
    out = [BANNER]
    for r in sorted(rows, key=lambda r: r.opcode):
        if r.special:
            continue
        if r.replay:
            out.append(f"case {r.enum}: {r.replay}(ctx, n); break;\n")
            continue
        pre = []
        args = ", ".join(p.replay_arg(pre) for p in r.params)
        body = " ".join(pre)
        call = f"dispatch_get_{r.slot}(ctx->exec_table)({args});"
        if r.unpack:
            call = f"list_unpack_scope unpack(ctx); {call}"
        if body or r.unpack:
            out.append(f"case {r.enum}: {{ {body} {call} }} break;\n".replace("{  ", "{ "))
        else:
            out.append(f"case {r.enum}: {call} break;\n")
    return "".join(out)


def gen_destroy(rows):
    out = [BANNER]
    for r in sorted(rows, key=lambda r: r.opcode):
        owned = r.owned_nodes()
        if owned:
            frees = " ".join(f"free(list_get_ptr(n + {k}));" for k in owned)
            out.append(f"case {r.enum}: {frees} break;\n")
    return "".join(out)


def print_arg(token, where):
    m = re.match(r"^([efiuxhp]|sum)(\d+)$", token)
    if token == "base":
        return "ctx->list.list_base"
    if not m:
        sys.exit(f"{where}: unknown print argument '{token}'")
    kind, k = m.group(1), int(m.group(2))
    return {
        "e": f"list_enum_name(n[{k}].ui)",
        "f": f"double(n[{k}].f)",
        "i": f"n[{k}].i",
        "u": f"n[{k}].ui",
        "x": f"n[{k}].ui",
        "h": f"n[{k}].ui & 0xffffu",
        "p": f"list_get_ptr(n + {k})",
        "sum": f"n[{k}].ui + ctx->list.list_base",
    }[kind]


def gen_print(rows):
    out = [BANNER]
    for r in sorted(rows, key=lambda r: r.opcode):
        if r.print_format is None:
            continue
        where = f"opcode {r.opcode}"
        matrix = [t for t in r.print_args if t.startswith("m")]
        args = [print_arg(t, where) for t in r.print_args if not t.startswith("m")]
        call = ", ".join([f"f, {r.print_format}"] + args)
        tail = f" list_print_matrix(f, n + {matrix[0][1:]});" if matrix else ""
        out.append(f"case {r.enum}: fprintf({call});{tail} break;\n")
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--input", required=True)
    ap.add_argument("--outdir", required=True)
    a = ap.parse_args()
    rows, installs = parse(a.input)
    d = os.path.join(a.outdir, "vorn", "main")
    write(os.path.join(d, "dlist_opcodes.h"), gen_header(rows, installs))
    write(os.path.join(d, "dlist_generated.cpp"), gen_save(rows, installs))
    write(os.path.join(d, "dlist_replay.inc"), gen_replay(rows))
    write(os.path.join(d, "dlist_destroy.inc"), gen_destroy(rows))
    write(os.path.join(d, "dlist_print.inc"), gen_print(rows))


if __name__ == "__main__":
    main()
