// ZIRC name tables, the opcode table and lookups, word constructors and operand utilities.
#include "pipe/zirc/zirc_token.h"

#include "pipe/zirc/zirc_parse.h"

// Holds the strings and per-opcode facts that describe ZIRC words, and packs and inspects those
// words. The tables are indexed straight by enum value, so their order has to follow the enums in
// zirc_token.h. A program is built from the header, then the processor word, then each item's
// first word followed by its other words. The constructors return the new word for the caller to
// store, and raise the counts in the item and header words passed by pointer. The remaining
// functions read or rewrite single operand words and work out which register channels an
// instruction reads.
const char *const zirc_processor_names[ZIRC_PROCESSOR_COUNT] = {
    "FRAG", "VERT", "GEOM", "TESS_CTRL", "TESS_EVAL", "COMP"};
const char *const zirc_file_names[ZIRC_FILE_COUNT] = {
    "NULL", "CONST", "IN", "OUT", "TEMP", "SAMP", "ADDR", "IMM", "PRED", "SV", "RES", "SVIEW"};
// The spelling can differ from the enumerator: ZIRC_SEMANTIC_PRIMID is PRIM_ID here. Leaving out a
// name would shift the ones after it and put a null pointer at the end without a compile error,
// because the array size comes from the enum count.
const char *const zirc_semantic_names[ZIRC_SEMANTIC_COUNT] = {
    "POSITION", "COLOR", "BCOLOR", "FOG", "PSIZE", "GENERIC", "NORMAL", "FACE", "EDGEFLAG",
    "PRIM_ID", "INSTANCEID", "VERTEXID", "STENCIL", "CLIPDIST", "CLIPVERTEX", "GRID_SIZE",
    "BLOCK_ID", "BLOCK_SIZE", "THREAD_ID", "TEXCOORD", "PCOORD", "VIEWPORT_INDEX", "LAYER",
    "CULLDIST", "SAMPLEID", "SAMPLEPOS", "SAMPLEMASK", "INVOCATIONID", "VERTEXID_NOBASE",
    "BASEVERTEX", "PATCH", "TESSCOORD", "TESSOUTER", "TESSINNER", "VERTICESIN"};
const char *const zirc_texture_names[ZIRC_TEXTURE_COUNT] = {
    "BUFFER", "1D", "2D", "3D", "CUBE", "RECT", "SHADOW1D", "SHADOW2D", "SHADOWRECT", "1D_ARRAY",
    "2D_ARRAY", "SHADOW1D_ARRAY", "SHADOW2D_ARRAY", "SHADOWCUBE", "2D_MSAA", "2D_ARRAY_MSAA",
    "CUBEARRAY", "SHADOWCUBEARRAY", "UNKNOWN"};
const char *const zirc_interpolation_names[ZIRC_INTERPOLATE_COUNT] = {
    "CONSTANT", "LINEAR", "PERSPECTIVE", "COLOR"};
const char *const zirc_interp_location_names[ZIRC_INTERP_LOC_COUNT] = {
    "CENTER", "CENTROID", "SAMPLE"};
const char *const zirc_imm_type_names[ZIRC_IMM_TYPE_COUNT] = {"FLT32", "UINT32", "INT32", "FLT64"};
const char *const zirc_return_type_names[ZIRC_RETURN_COUNT] = {
    "UNORM", "SNORM", "SINT", "UINT", "FLOAT"};
const char *const zirc_property_names[ZIRC_PROPERTY_COUNT] = {
    "GS_INPUT_PRIMITIVE", "GS_OUTPUT_PRIMITIVE", "GS_MAX_OUTPUT_VERTICES", "FS_COORD_ORIGIN",
    "FS_COORD_PIXEL_CENTER", "FS_COLOR0_WRITES_ALL_CBUFS", "FS_DEPTH_LAYOUT", "VS_PROHIBIT_UCPS",
    "GS_INVOCATIONS", "VS_WINDOW_SPACE_POSITION", "TCS_VERTICES_OUT", "TES_PRIM_MODE",
    "TES_SPACING", "TES_VERTEX_ORDER_CW", "TES_POINT_MODE"};
// The header has a count but no enum for these, so the position is the value: 0 for POINTS up to
// 14 for PATCHES. The bare case numbers in pipe_prim_vertex_count line up with these positions.
const char *const zirc_primitive_names[ZIRC_PRIMITIVE_COUNT] = {
    "POINTS", "LINES", "LINE_LOOP", "LINE_STRIP", "TRIANGLES", "TRIANGLE_STRIP", "TRIANGLE_FAN",
    "QUADS", "QUAD_STRIP", "POLYGON", "LINES_ADJACENCY", "LINE_STRIP_ADJACENCY",
    "TRIANGLES_ADJACENCY", "TRIANGLE_STRIP_ADJACENCY", "PATCHES"};
const char *const zirc_coord_origin_names[2] = {"UPPER_LEFT", "LOWER_LEFT"};
const char *const zirc_pixel_center_names[2] = {"HALF_INTEGER", "INTEGER"};

namespace {

// The part after type_ is the spelling used in the rt and st columns of zirc_opcodes.def, so
// type_##rt pastes to one of these names. The prefix is needed because unsigned, signed, float and
// double are keywords and cannot name a constant.
constexpr zirc_value_type type_untyped = ZIRC_TYPE_UNTYPED;
constexpr zirc_value_type type_unsigned = ZIRC_TYPE_UNSIGNED;
constexpr zirc_value_type type_signed = ZIRC_TYPE_SIGNED;
constexpr zirc_value_type type_float = ZIRC_TYPE_FLOAT;
constexpr zirc_value_type type_double = ZIRC_TYPE_DOUBLE;

// Rows are filled by position, so the order inside the macro must follow the members of
// zirc_opcode_info. The rt and st columns go to type_table, and ident is used only by the enum.
constexpr zirc_opcode_info opcode_table[ZIRC_OPCODE_COUNT] = {
#define ZIRC_OPCODE(value, ident, mnemonic, nd, ns, tex, br, pre, post, om, rt, st) \
    {nd, ns, tex, br, pre, post, om, mnemonic, value},
#include "pipe/zirc/zirc_opcodes.def"
#undef ZIRC_OPCODE
};

// Value types of one opcode's result and sources, read through zirc_opcode_result_type and
// zirc_opcode_source_type.
struct opcode_types {
    zirc_value_type result;
    zirc_value_type source;
};

// Expands the same rows in the same order as opcode_table, so the order check below holds for this
// table too.
constexpr opcode_types type_table[ZIRC_OPCODE_COUNT] = {
#define ZIRC_OPCODE(value, ident, mnemonic, nd, ns, tex, br, pre, post, om, rt, st) \
    {type_##rt, type_##st},
#include "pipe/zirc/zirc_opcodes.def"
#undef ZIRC_OPCODE
};

// Evaluated at compile time. The lookups index by opcode, so each row's position must equal its
// value: rows valued 0, 1, 3 fail at i = 2 because 3 != 2, which stops the build.
constexpr bool table_in_value_order() {
    for (uint32_t i = 0; i < ZIRC_OPCODE_COUNT; ++i)
        if (opcode_table[i].opcode != i) return false;
    return true;
}
static_assert(table_in_value_order(), "opcode rows must be listed in value order");

}  // namespace

// The row belongs to a constant table and stays valid for the whole run; do not free it. An opcode
// at or past ZIRC_OPCODE_COUNT gives null, which callers must handle.
const zirc_opcode_info *zirc_opcode_info_lookup(uint32_t opcode) {
    return opcode < ZIRC_OPCODE_COUNT ? &opcode_table[opcode] : nullptr;
}

// An out-of-range opcode yields a string here, not null as in zirc_opcode_info_lookup.
const char *zirc_opcode_mnemonic(uint32_t opcode) {
    return opcode < ZIRC_OPCODE_COUNT ? opcode_table[opcode].mnemonic : "";
}

const char *zirc_file_name(uint32_t file) {
    return file < ZIRC_FILE_COUNT ? zirc_file_names[file] : "invalid file";
}

const char *zirc_processor_display_name(uint32_t processor) {
    switch (processor) {
    case ZIRC_PROCESSOR_FRAGMENT: return "fragment shader";
    case ZIRC_PROCESSOR_VERTEX: return "vertex shader";
    case ZIRC_PROCESSOR_GEOMETRY: return "geometry shader";
    case ZIRC_PROCESSOR_TESS_CTRL: return "tessellation control shader";
    case ZIRC_PROCESSOR_TESS_EVAL: return "tessellation evaluation shader";
    default: return "unknown shader type!";
    }
}

// An unknown opcode is reported as float, not untyped, so the result cannot be used to detect a
// bad opcode.
zirc_value_type zirc_opcode_result_type(uint32_t opcode) {
    return opcode < ZIRC_OPCODE_COUNT ? type_table[opcode].result : ZIRC_TYPE_FLOAT;
}

zirc_value_type zirc_opcode_source_type(uint32_t opcode) {
    return opcode < ZIRC_OPCODE_COUNT ? type_table[opcode].source : ZIRC_TYPE_FLOAT;
}

// ---- word constructors ----

namespace {

// Updates the caller's header in place. A null header skips the count, which lets a word be built
// on its own.
void count_body_word(zirc_header_token *header) {
    if (header)
        *header = zirc_set(*header, ZIRC_HEADER_BODY_SIZE,
                           zirc_get(*header, ZIRC_HEADER_BODY_SIZE) + 1);
}

// The count field is a parameter because immediates keep it in 14 bits and the other items in 8.
// zirc_set masks what it stores, so an 8-bit count of 255 goes to 0 on the next word instead of
// spilling into the field above. With a null item the word is still counted in the header.
void count_item_word(zirc_token *item, zirc_field nr_tokens, zirc_header_token *header) {
    if (item) *item = zirc_set(*item, nr_tokens, zirc_get(*item, nr_tokens) + 1);
    count_body_word(header);
}

}  // namespace

zirc_header_token zirc_make_header() { return ZIRC_DEFAULT_HEADER; }

// The processor word counts as part of the header, not the body: it raises the header size from
// its default 1 to 2.
zirc_processor_token zirc_make_processor(uint32_t processor, zirc_header_token *header) {
    if (header) *header = zirc_set(*header, ZIRC_HEADER_SIZE, zirc_get(*header, ZIRC_HEADER_SIZE) + 1);
    return zirc_set(0, ZIRC_PROCESSOR, processor);
}

// Builds only the first word. The semantic and interpolate flags merely announce a further word;
// the caller must append it with zirc_make_decl_semantic or zirc_make_decl_interp, and those two
// do not set the flag themselves.
zirc_token zirc_make_decl(uint32_t file, uint32_t usage_mask, uint32_t dimension, uint32_t semantic,
                          uint32_t interpolate, uint32_t invariant, uint32_t local, uint32_t array,
                          zirc_header_token *header) {
    zirc_token w = ZIRC_DEFAULT_DECL;
    w = zirc_set(w, ZIRC_DECL_FILE, file);
    w = zirc_set(w, ZIRC_DECL_USAGE_MASK, usage_mask);
    w = zirc_set(w, ZIRC_DECL_DIMENSION, dimension);
    w = zirc_set(w, ZIRC_DECL_SEMANTIC, semantic);
    w = zirc_set(w, ZIRC_DECL_INTERPOLATE, interpolate);
    w = zirc_set(w, ZIRC_DECL_INVARIANT, invariant);
    w = zirc_set(w, ZIRC_DECL_LOCAL, local);
    w = zirc_set(w, ZIRC_DECL_ARRAY, array);
    count_body_word(header);
    return w;
}

// Each end keeps 16 bits, so 0 to 3 packs as 0x00030000. decl has to point at the declaration word
// in its final place, or the stored copy keeps the old count.
zirc_token zirc_make_decl_range(uint32_t first, uint32_t last, zirc_token *decl,
                                zirc_header_token *header) {
    count_item_word(decl, ZIRC_ITEM_NR_TOKENS, header);
    return zirc_set(zirc_set(0, ZIRC_RANGE_FIRST, first), ZIRC_RANGE_LAST, last);
}

// GENERIC (5) with index 2 packs as 0x205.
zirc_token zirc_make_decl_semantic(uint32_t name, uint32_t index, zirc_token *decl,
                                   zirc_header_token *header) {
    count_item_word(decl, ZIRC_ITEM_NR_TOKENS, header);
    return zirc_set(zirc_set(0, ZIRC_SEMANTIC_NAME, name), ZIRC_SEMANTIC_INDEX, index);
}

// PERSPECTIVE (2) at CENTROID (1) with cyl_wrap 0 packs as 0x12.
zirc_token zirc_make_decl_interp(uint32_t interpolate, uint32_t location, uint32_t cyl_wrap,
                                 zirc_token *decl, zirc_header_token *header) {
    count_item_word(decl, ZIRC_ITEM_NR_TOKENS, header);
    zirc_token w = zirc_set(0, ZIRC_INTERP_MODE, interpolate);
    w = zirc_set(w, ZIRC_INTERP_LOCATION, location);
    return zirc_set(w, ZIRC_INTERP_CYLWRAP, cyl_wrap);
}

// The count starts at 1 for this word itself. A FLOAT32 immediate begins as 0x11 and reads 0x51
// once four values have been appended.
zirc_token zirc_make_imm(uint32_t data_type, zirc_header_token *header) {
    count_body_word(header);
    return zirc_set(ZIRC_DEFAULT_IMM, ZIRC_IMM_DATA_TYPE, data_type);
}

// The bits go into the stream unchanged, so a float must be passed as its bit pattern: 1.0f is
// 0x3F800000, while an ordinary conversion to uint32_t would store 1.
zirc_token zirc_make_imm_value(uint32_t value, zirc_token *imm, zirc_header_token *header) {
    count_item_word(imm, ZIRC_IMM_NR_TOKENS, header);
    return value;
}

// Opcode, saturate and both operand counts of the default word are overwritten; its token count of
// 0 stays, so an instruction counts only the words after this one. num_dst and num_src are
// promises: the caller has to append that many operands. One destination and one source end with a
// count of 2 for three stored words.
zirc_token zirc_make_insn(uint32_t opcode, uint32_t saturate, uint32_t num_dst, uint32_t num_src,
                          zirc_header_token *header) {
    zirc_token w = ZIRC_DEFAULT_INSN;
    w = zirc_set(w, ZIRC_INSN_OPCODE, opcode);
    w = zirc_set(w, ZIRC_INSN_SATURATE, saturate);
    w = zirc_set(w, ZIRC_INSN_NUM_DST, num_dst);
    w = zirc_set(w, ZIRC_INSN_NUM_SRC, num_src);
    count_body_word(header);
    return w;
}

// Sets the label flag together with counting the word, so the two agree; a null insn skips both.
// The label keeps its low 24 bits.
zirc_token zirc_make_insn_label(uint32_t label, zirc_token *insn, zirc_header_token *header) {
    count_item_word(insn, ZIRC_ITEM_NR_TOKENS, header);
    if (insn) *insn = zirc_set(*insn, ZIRC_INSN_LABEL, 1);
    return zirc_set(0, ZIRC_LABEL, label);
}

// num_offsets only records how many offsets go with the instruction; it does not build or count
// their words.
zirc_token zirc_make_insn_texture(uint32_t target, uint32_t num_offsets, zirc_token *insn,
                                  zirc_header_token *header) {
    count_item_word(insn, ZIRC_ITEM_NR_TOKENS, header);
    if (insn) *insn = zirc_set(*insn, ZIRC_INSN_TEXTURE, 1);
    return zirc_set(zirc_set(0, ZIRC_TEXTURE_TARGET, target), ZIRC_TEXTURE_NUM_OFFSETS, num_offsets);
}

// The indirect and dimension bits stay 0. Temporary 2 with write mask xy is file 4, mask 0x3 and
// index 2 shifted by 10, which gives 0x834.
zirc_token zirc_make_dst(uint32_t file, uint32_t write_mask, int32_t index, zirc_token *insn,
                         zirc_header_token *header) {
    count_item_word(insn, ZIRC_ITEM_NR_TOKENS, header);
    zirc_token w = zirc_set(ZIRC_DEFAULT_DST, ZIRC_DST_FILE, file);
    w = zirc_set(w, ZIRC_DST_WRITE_MASK, write_mask);
    return zirc_set_s16(w, ZIRC_DST_INDEX, index);
}

// All four default selectors are replaced, while the absolute and negate bits stay clear; apply
// zirc_set_src_sign_mode to the result for modifiers. Immediate 0 read as xxxx leaves just the
// file number, 0x7.
zirc_token zirc_make_src(uint32_t file, int32_t index, uint32_t swizzle_x, uint32_t swizzle_y,
                         uint32_t swizzle_z, uint32_t swizzle_w, zirc_token *insn,
                         zirc_header_token *header) {
    count_item_word(insn, ZIRC_ITEM_NR_TOKENS, header);
    zirc_token w = zirc_set(ZIRC_DEFAULT_SRC, ZIRC_SRC_FILE, file);
    w = zirc_set_s16(w, ZIRC_SRC_INDEX, index);
    w = zirc_set(w, ZIRC_SRC_SWIZZLE_X, swizzle_x);
    w = zirc_set(w, ZIRC_SRC_SWIZZLE_Y, swizzle_y);
    w = zirc_set(w, ZIRC_SRC_SWIZZLE_Z, swizzle_z);
    return zirc_set(w, ZIRC_SRC_SWIZZLE_W, swizzle_w);
}

// The count starts at 1 for this word, and each zirc_make_prop_value call given its address adds
// one.
zirc_token zirc_make_prop(uint32_t property_name, zirc_header_token *header) {
    count_body_word(header);
    return zirc_set(ZIRC_DEFAULT_PROP, ZIRC_PROP_NAME, property_name);
}

zirc_token zirc_make_prop_value(uint32_t value, zirc_token *prop, zirc_header_token *header) {
    count_item_word(prop, ZIRC_ITEM_NR_TOKENS, header);
    return value;
}

// ---- operand and texture utilities ----

namespace {
// Maps channel 0 to 3 to the field holding its selector, so the channel can be a run-time number.
constexpr zirc_field src_swizzle_fields[4] = {ZIRC_SRC_SWIZZLE_X, ZIRC_SRC_SWIZZLE_Y,
                                              ZIRC_SRC_SWIZZLE_Z, ZIRC_SRC_SWIZZLE_W};
}

// A channel past 3 gives 0, which is also the selector for x, so the caller cannot tell the two
// apart.
uint32_t zirc_src_swizzle(zirc_token src, uint32_t channel) {
    return channel < 4 ? zirc_get(src, src_swizzle_fields[channel]) : 0;
}

zirc_token zirc_set_src_swizzle(zirc_token src, uint32_t selector, uint32_t channel) {
    return channel < 4 ? zirc_set(src, src_swizzle_fields[channel], selector) : src;
}

// With both bits set the absolute value is taken first and then negated, giving -|v|.
zirc_sign_mode zirc_src_sign_mode(zirc_token src) {
    const bool abs = zirc_get(src, ZIRC_SRC_ABSOLUTE), neg = zirc_get(src, ZIRC_SRC_NEGATE);
    if (abs) return neg ? ZIRC_SIGN_NEGATED_ABSOLUTE : ZIRC_SIGN_ABSOLUTE;
    return neg ? ZIRC_SIGN_NEGATE : ZIRC_SIGN_KEEP;
}

// ZIRC_SIGN_KEEP clears both bits, so it removes modifiers that src already had. Only an unknown
// mode returns src untouched.
zirc_token zirc_set_src_sign_mode(zirc_token src, uint32_t mode) {
    switch (mode) {
    case ZIRC_SIGN_ABSOLUTE: return zirc_set(zirc_set(src, ZIRC_SRC_ABSOLUTE, 1), ZIRC_SRC_NEGATE, 0);
    case ZIRC_SIGN_NEGATED_ABSOLUTE:
        return zirc_set(zirc_set(src, ZIRC_SRC_ABSOLUTE, 1), ZIRC_SRC_NEGATE, 1);
    case ZIRC_SIGN_NEGATE: return zirc_set(zirc_set(src, ZIRC_SRC_ABSOLUTE, 0), ZIRC_SRC_NEGATE, 1);
    case ZIRC_SIGN_KEEP: return zirc_set(zirc_set(src, ZIRC_SRC_ABSOLUTE, 0), ZIRC_SRC_NEGATE, 0);
    default: return src;
    }
}

// Rewrites the register behind an indirect access as an ordinary source word, so the source
// helpers work on it. The index moves as raw 16 bits, which keeps a negative value intact. The
// single selector is copied to all four channels, so whichever channel is asked for names the same
// component. The array id is not carried over.
zirc_token zirc_src_from_indirect(zirc_token indirect) {
    const uint32_t s = zirc_get(indirect, ZIRC_IND_SWIZZLE);
    zirc_token w = zirc_set(0, ZIRC_SRC_FILE, zirc_get(indirect, ZIRC_IND_FILE));
    w = zirc_set(w, ZIRC_SRC_INDEX, zirc_get(indirect, ZIRC_IND_INDEX));
    for (uint32_t c = 0; c < 4; ++c) w = zirc_set(w, src_swizzle_fields[c], s);
    return w;
}

// The count includes the array layer, so 2D_ARRAY gives 3. extra receives the zero-based channel
// of the shadow comparison value or the sample index, or -1 when the target has neither; pass null
// if it is not wanted. SHADOW1D gives 1 and 2: x is the coordinate, y is skipped and z holds the
// comparison value. An unknown target gives 0 and -1.
uint32_t zirc_texture_coord_count(uint32_t target, int32_t *extra) {
    uint32_t n = 0;
    int32_t e = -1;
    switch (target) {
    case ZIRC_TEXTURE_BUFFER: case ZIRC_TEXTURE_1D: n = 1; break;
    case ZIRC_TEXTURE_SHADOW1D: n = 1; e = 2; break;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: case ZIRC_TEXTURE_1D_ARRAY: n = 2; break;
    case ZIRC_TEXTURE_SHADOW2D: case ZIRC_TEXTURE_SHADOWRECT: case ZIRC_TEXTURE_SHADOW1D_ARRAY:
        n = 2; e = 2; break;
    case ZIRC_TEXTURE_2D_MSAA: n = 2; e = 3; break;
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_CUBE: case ZIRC_TEXTURE_2D_ARRAY: n = 3; break;
    case ZIRC_TEXTURE_SHADOW2D_ARRAY: case ZIRC_TEXTURE_SHADOWCUBE: n = 3; e = 3; break;
    case ZIRC_TEXTURE_2D_ARRAY_MSAA: n = 3; e = 3; break;
    case ZIRC_TEXTURE_CUBE_ARRAY: n = 4; break;
    // The coordinates already fill x to w, so channel 4 lies past the end of one source and the
    // comparison value has to come from another.
    case ZIRC_TEXTURE_SHADOWCUBE_ARRAY: n = 4; e = 4; break;
    default: n = 0; break;
    }
    if (extra) *extra = e;
    return n;
}

// Counts the vertices of one element, so LINE_STRIP (3) gives 2. Adjacency forms include the
// neighbours: 4 for lines (10, 11) and 6 for triangles (12, 13). Every number not listed gives 3.
uint32_t pipe_prim_vertex_count(uint32_t prim) {
    switch (prim) {
    case 0: return 1;
    case 1: case 2: case 3: return 2;
    case 10: case 11: return 4;
    case 12: case 13: return 6;
    default: return 3;
    }
}

// ---- channels read through a source ----

namespace {

// True for opcodes treated as working channel by channel, where a source channel is needed only if
// the same destination channel is written. The caller can then use the write mask directly.
bool reads_by_write_mask(uint32_t op) {
    switch (op) {
    case ZIRC_OPCODE_ARL: case ZIRC_OPCODE_MOV: case ZIRC_OPCODE_RCP: case ZIRC_OPCODE_MUL:
    case ZIRC_OPCODE_ADD: case ZIRC_OPCODE_MIN: case ZIRC_OPCODE_MAX: case ZIRC_OPCODE_SLT:
    case ZIRC_OPCODE_SGE: case ZIRC_OPCODE_MAD: case ZIRC_OPCODE_SUB: case ZIRC_OPCODE_LRP:
    case ZIRC_OPCODE_FMA: case ZIRC_OPCODE_FRC: case ZIRC_OPCODE_CLAMP: case ZIRC_OPCODE_FLR:
    case ZIRC_OPCODE_ROUND: case ZIRC_OPCODE_POW: case ZIRC_OPCODE_ABS: case ZIRC_OPCODE_COS:
    case ZIRC_OPCODE_DDX: case ZIRC_OPCODE_DDY: case ZIRC_OPCODE_SEQ: case ZIRC_OPCODE_SGT:
    case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_SLE: case ZIRC_OPCODE_SNE: case ZIRC_OPCODE_ARR:
    case ZIRC_OPCODE_SSG: case ZIRC_OPCODE_CMP: case ZIRC_OPCODE_DIV: case ZIRC_OPCODE_DDX_FINE:
    case ZIRC_OPCODE_DDY_FINE: case ZIRC_OPCODE_CEIL: case ZIRC_OPCODE_NOT: case ZIRC_OPCODE_TRUNC:
    case ZIRC_OPCODE_AND: case ZIRC_OPCODE_OR: case ZIRC_OPCODE_XOR: case ZIRC_OPCODE_SAD:
    case ZIRC_OPCODE_FSEQ: case ZIRC_OPCODE_FSGE: case ZIRC_OPCODE_FSLT: case ZIRC_OPCODE_FSNE:
    case ZIRC_OPCODE_IMUL_HI: case ZIRC_OPCODE_UMUL_HI:
        return true;
    default:
        // This range rests on the opcode numbering: a row placed between F2I and USNE in
        // zirc_opcodes.def counts as channel by channel without being named here.
        return op >= ZIRC_OPCODE_F2I && op <= ZIRC_OPCODE_USNE;
    }
}

// Bit 0 stands for x and bit 3 for w. Array layers and shadow comparison values are included,
// hence 0x5 (x and z) for SHADOW1D and 0x7 for SHADOW2D.
uint32_t tex_coord_channels(uint32_t target) {
    switch (target) {
    case ZIRC_TEXTURE_1D: return 0x1;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: case ZIRC_TEXTURE_1D_ARRAY: return 0x3;
    case ZIRC_TEXTURE_SHADOW1D: return 0x5;
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_CUBE: case ZIRC_TEXTURE_SHADOW2D:
    case ZIRC_TEXTURE_SHADOWRECT: case ZIRC_TEXTURE_2D_ARRAY: case ZIRC_TEXTURE_SHADOW1D_ARRAY:
    case ZIRC_TEXTURE_2D_MSAA:
        return 0x7;
    case ZIRC_TEXTURE_SHADOW2D_ARRAY: case ZIRC_TEXTURE_SHADOWCUBE: case ZIRC_TEXTURE_2D_ARRAY_MSAA:
    case ZIRC_TEXTURE_CUBE_ARRAY: case ZIRC_TEXTURE_SHADOWCUBE_ARRAY:
        return 0xF;
    default: return 0;
    }
}

}  // namespace

// Works in two steps: first find the operand channels the opcode consumes, then follow the swizzle
// to the register channels behind them. An ADD that writes xy consumes 0x3; with the swizzle zwxy
// those two select z and w, so the result is 0xC. The mask of dst[0] is read for every opcode, so
// that word must be initialised even when the instruction has no destination.
uint32_t zirc_src_channels_read(const zirc_decoded_insn *insn, uint32_t src) {
    const uint32_t op = zirc_insn_opcode(insn);
    const uint32_t m = zirc_get(insn->dst[0].register_word, ZIRC_DST_WRITE_MASK);
    // Starting from all four channels means that an opcode with no rule below is reported as
    // reading everything, which cannot hide a channel that is needed.
    uint32_t channels = 0xF;
    if (reads_by_write_mask(op)) {
        channels = m;
    } else {
        switch (op) {
        // Only x is read, and only if a result channel that depends on it is written: for EXP and
        // LOG a write to w alone reads nothing, and for SCS neither z nor w counts.
        case ZIRC_OPCODE_EXP: case ZIRC_OPCODE_LOG: channels = (m & 0x7) ? 0x1 : 0; break;
        case ZIRC_OPCODE_SCS: channels = (m & 0x3) ? 0x1 : 0; break;
        case ZIRC_OPCODE_DP3: channels = 0x7; break;
        case ZIRC_OPCODE_DP2: channels = 0x3; break;
        // The third source is a scalar added to a two-component dot product.
        case ZIRC_OPCODE_DP2A: channels = src == 2 ? 0x1 : 0x3; break;
        // The first source's w is taken as 1 in a homogeneous dot product, so it is not read.
        case ZIRC_OPCODE_DPH: channels = src == 0 ? 0x7 : 0xF; break;
        case ZIRC_OPCODE_EX2: case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_ASIN: case ZIRC_OPCODE_ACOS:
        case ZIRC_OPCODE_ATAN: case ZIRC_OPCODE_ATAN2: case ZIRC_OPCODE_TAN: channels = 0x1; break;
        case ZIRC_OPCODE_TEX: case ZIRC_OPCODE_TXD: case ZIRC_OPCODE_TXP: case ZIRC_OPCODE_TXB:
        case ZIRC_OPCODE_TXL:
            // Only the coordinate source depends on the target; the others keep 0xF.
            if (src == 0) {
                channels = tex_coord_channels(zirc_get(insn->texture_word, ZIRC_TEXTURE_TARGET));
                // For a 2D target TEX gives 0x3, and the other four opcodes give 0xB because w is
                // added.
                if (op != ZIRC_OPCODE_TEX) channels |= 0x8;
            }
            break;
        default: break;
        }
    }
    // The bound keeps the index within the first five slots. A zero word selects x in every
    // channel, so a higher src reports 0x1, or 0 if no channel is consumed.
    const zirc_token word = src < 5 ? insn->src[src].register_word : 0;
    uint32_t result = 0;
    // Several channels may select the same component, so the bits are ORed: 0xF through xxxx gives
    // 0x1.
    for (uint32_t c = 0; c < 4; ++c)
        if (channels & (1u << c)) result |= 1u << zirc_src_swizzle(word, c);
    return result;
}
