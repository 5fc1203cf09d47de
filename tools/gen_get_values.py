#!/usr/bin/env python3
"""Generates the state-query value table from src/vorn/main/get_values.txt.

Output: one C++ include file holding compile-time checks that each field a row reads holds
the row's storage type, the requirement lists, the descriptor array (element 0 is the invalid
dummy) and the parallel array of per-kind table masks. The six hash tables are built from
these arrays at compile time (get_values.cpp), so the table is written once.

Row format (whitespace separated; '#' starts a comment):
    pname  tables  type  where  [requirements]
tables: a group name (see TABLE_GROUPS) or '+'-joined kinds C, E1, E2, K, E30, E31.
type:   a GETV_ type without the prefix (INT, FLOATN_4, CONST, ...).
where:  ctx:<field path>, fb:<field>, vao:<field>, unit:<field>, custom, custom:<param>,
        or the constant's value for CONST.
requirements: '+'-joined codes; an upper-case code names a REQ_ code (VERSION_30, ES31,
        FLUSH_CURRENT ...), anything else is an extension flag of gl_extensions.
"""
import argparse
import sys

KINDS = {"C": 0, "E1": 1, "E2": 2, "K": 3, "E30": 4, "E31": 5}
TABLE_GROUPS = {
    "ALL": "C+E1+E2+K+E30+E31",
    "CE1K": "C+E1+K",
    "CE2KE3": "C+E2+K+E30+E31",
    "CKE3": "C+K+E30+E31",
    "CKE31": "C+K+E31",
    "KE3": "K+E30+E31",
    "CE1KE3": "C+E1+K+E30+E31",
    "ES": "E1+E2+E30+E31",
    "E1": "E1",
    "CK": "C+K",
    "K": "K",
}
TYPES = ["INVALID", "INT", "INT_2", "INT_3", "INT_4", "INT_LIST", "INT64", "ENUM", "ENUM_2",
         "BOOLEAN", "BIT_0", "BIT_1", "BIT_2", "BIT_3", "BIT_4", "BIT_5", "BIT_6", "BIT_7",
         "FLOAT", "FLOAT_2", "FLOAT_3", "FLOAT_4", "FLOATN", "FLOATN_2", "FLOATN_3", "FLOATN_4",
         "DOUBLEN", "DOUBLEN_2", "MATRIX", "MATRIX_T", "CONST", "UINT"]
REQ_CODES = ["VERSION_30", "VERSION_31", "VERSION_32", "SAMPLE_SHADING_GATE", "DESKTOP", "CORE",
             "ES2", "ES3", "ES31", "UPDATE_BUFFERS", "UPDATE_FRAG_CLAMP", "DRAW_BUFFER_INDEX",
             "TEXTURE_UNIT", "CLIP_DISTANCE_INDEX", "FLUSH_CURRENT", "GLSL_130", "UBO_GEOMETRY",
             "ATOMICS_GEOMETRY", "IMAGES_GEOMETRY", "ATOMICS_TESS", "IMAGES_TESS"]
LOCATIONS = {"fb": "LOC_BUFFER", "ctx": "LOC_CONTEXT", "vao": "LOC_ARRAY", "unit": "LOC_TEXUNIT",
             "custom": "LOC_CUSTOM"}
RECORDS = {"fb": "gl_frame_buffer", "ctx": "gl_context_record", "vao": "gl_array_object",
           "unit": "gl_texture_unit_env"}


# The element type of the field a stored type reads (a field may be an array whose first
# elements are read, or the first of adjacent fields), checked at compile time: a row naming
# a field of another type fails to build instead of reading the wrong bytes.
FIELD_TRAITS = {
    "get_field_bool": "sizeof(get_field_element<F>) == 1 && std::is_integral_v<get_field_element<F>>",
    "get_field_int32": "sizeof(get_field_element<F>) == 4 && std::is_integral_v<get_field_element<F>>",
    "get_field_int64": "sizeof(get_field_element<F>) == 8 && std::is_integral_v<get_field_element<F>>",
    "get_field_float": "std::is_same_v<get_field_element<F>, float>",
    "get_field_double": "std::is_same_v<get_field_element<F>, double>",
    "get_field_pointer": "std::is_pointer_v<get_field_element<F>>",
}


def field_trait(vtype):
    """The trait of FIELD_TRAITS that a field read as vtype must meet; None: never a field."""
    if vtype == "BOOLEAN":
        return "get_field_bool"
    if vtype == "INT64":
        return "get_field_int64"
    if vtype in ("INT", "INT_2", "INT_3", "INT_4", "ENUM", "ENUM_2", "UINT") or vtype.startswith("BIT_"):
        return "get_field_int32"
    if vtype.startswith("FLOAT"):
        return "get_field_float"
    if vtype.startswith("DOUBLEN"):
        return "get_field_double"
    if vtype.startswith("MATRIX"):
        return "get_field_pointer"
    return None


def fail(path, lineno, message):
    sys.exit(f"{path}:{lineno}: {message}")


def parse(path):
    rows = []
    checks = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            cols = line.split()
            if len(cols) not in (4, 5):
                fail(path, lineno, "expected: pname tables type where [requirements]")
            pname, tables, vtype, where = cols[:4]
            reqs = cols[4].split("+") if len(cols) == 5 else []
            if pname in seen:
                fail(path, lineno, f"{pname} described twice")
            seen.add(pname)
            kinds = TABLE_GROUPS.get(tables, tables).split("+")
            mask = 0
            for k in kinds:
                if k not in KINDS:
                    fail(path, lineno, f"unknown table kind {k}")
                mask |= 1 << KINDS[k]
            if vtype not in TYPES:
                fail(path, lineno, f"unknown type {vtype}")
            if vtype == "CONST":
                location, offset = "LOC_CONTEXT", where
            else:
                loc, _, field = where.partition(":")
                if loc not in LOCATIONS:
                    fail(path, lineno, f"unknown location {loc}")
                location = LOCATIONS[loc]
                if loc == "custom":
                    offset = field or "0"
                else:
                    if not field:
                        fail(path, lineno, "a field is required")
                    offset = f"static_cast<int32_t>(offsetof({RECORDS[loc]}, {field}))"
                    trait = field_trait(vtype)
                    if trait is None:
                        fail(path, lineno, f"type {vtype} cannot be read from a field")
                    checks.append((pname, RECORDS[loc], field, trait))
            codes = []
            for r in reqs:
                if r in REQ_CODES:
                    codes.append("REQ_" + r)
                elif r.isupper():
                    fail(path, lineno, f"unknown requirement code {r}")
                else:
                    codes.append(f"static_cast<uint32_t>(offsetof(gl_extensions, {r}))")
            rows.append((pname, mask, "GETV_" + vtype, location, offset, codes))
    return rows, checks


def emit(rows, checks, out, source):
    lists = {}
    lines = [f"// Generated by tools/gen_get_values.py from {source}. Do not edit.", ""]
    lines.append("template <typename F>")
    lines.append("using get_field_element = std::remove_all_extents_t<std::remove_reference_t<F>>;")
    for name, test in FIELD_TRAITS.items():
        lines.append(f"template <typename F> constexpr bool {name} = {test};")
    for pname, record, field, trait in checks:
        lines.append(f"static_assert({trait}<decltype(std::declval<{record} &>().{field})>, "
                     f"\"{pname}: the field does not hold the row's type\");")
    lines.append("")
    for row in rows:
        codes = tuple(row[5])
        if codes and codes not in lists:
            name = f"get_req_{len(lists)}"
            lists[codes] = name
            lines.append(f"constexpr uint32_t {name}[] = {{{', '.join(codes + ('REQ_END',))}}};")
    lines.append("")
    lines.append(f"constexpr uint32_t GET_VALUE_COUNT = {len(rows) + 1};")
    lines.append("constexpr gl_get_value_desc get_value_descs[GET_VALUE_COUNT] = {")
    lines.append("    {0, LOC_CONTEXT, GETV_INVALID, 0, nullptr},")
    for pname, _mask, vtype, location, offset, codes in rows:
        req = lists[tuple(codes)] if codes else "nullptr"
        lines.append(f"    {{{pname}, {location}, {vtype}, {offset}, {req}}},")
    lines.append("};")
    lines.append("")
    lines.append("// Bit k: the descriptor is in the table of context kind k.")
    lines.append("constexpr uint8_t get_value_tables[GET_VALUE_COUNT] = {")
    lines.append("    0,")
    for row in rows:
        lines.append(f"    0x{row[1]:02x},  // {row[0]}")
    lines.append("};")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--input", required=True)
    ap.add_argument("--output", required=True)
    args = ap.parse_args()
    rows, checks = parse(args.input)
    emit(rows, checks, args.output, "src/vorn/main/get_values.txt")


if __name__ == "__main__":
    main()
