// ZIRC token words: field layouts, enumerations, name tables, the opcode table and word helpers.
#pragma once

#include <cstdint>

using zirc_token = uint32_t;
using zirc_header_token = zirc_token;
using zirc_processor_token = zirc_token;

// One bit field of a token word: its lowest bit and its width.
struct zirc_field {
    // Counted from the least significant bit. shift + width must not exceed 32, or the top of the
    // field is lost.
    uint8_t shift;
    uint8_t width;
};

// A width of 4 gives 0xF, not yet shifted into place. Full width has its own branch because
// shifting a 32-bit 1 by 32 is undefined in C++.
constexpr uint32_t zirc_field_mask(zirc_field f) {
    return f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u);
}
// Moves the field down before masking, so the result starts at bit 0: ZIRC_DST_INDEX of 0x834 is
// 2.
constexpr uint32_t zirc_get(zirc_token w, zirc_field f) { return (w >> f.shift) & zirc_field_mask(f); }
// Returns the changed word and leaves the argument alone, so dropping the result changes nothing.
// Bits of v that do not fit are cut without notice: 0x12 put into the 4-bit ZIRC_PROCESSOR is
// stored as 2.
constexpr zirc_token zirc_set(zirc_token w, zirc_field f, uint32_t v) {
    const uint32_t m = zirc_field_mask(f) << f.shift;
    return (w & ~m) | ((v << f.shift) & m);
}
// Signed 16-bit register indices are stored in their two's-complement low bits.
constexpr int32_t zirc_get_s16(zirc_token w, zirc_field f) {
    const uint32_t v = zirc_get(w, f) & 0xFFFFu;
    // Values from 0x8000 up are negative: 0xFFFF gives 65535 - 65536 = -1, while 0x7FFF stays
    // 32767.
    return v >= 0x8000u ? static_cast<int32_t>(v) - 0x10000 : static_cast<int32_t>(v);
}
// Stores -1 as 0xFFFF. Outside -32768 to 32767 the number does not survive: 40000 reads back as
// -25536.
constexpr zirc_token zirc_set_s16(zirc_token w, zirc_field f, int32_t v) {
    return zirc_set(w, f, static_cast<uint32_t>(v) & 0xFFFFu);
}

// Header and processor words.
constexpr zirc_field ZIRC_HEADER_SIZE{0, 8};
// Number of words after the header and processor words, as kept up by the word constructors.
constexpr zirc_field ZIRC_HEADER_BODY_SIZE{8, 24};
constexpr zirc_field ZIRC_PROCESSOR{0, 4};
// First word of every item.
constexpr zirc_field ZIRC_ITEM_TYPE{0, 4};
// Used by declarations, instructions and properties. Immediates have a wider count, so read
// ZIRC_ITEM_TYPE first to know which of the two fields applies.
constexpr zirc_field ZIRC_ITEM_NR_TOKENS{4, 8};
// Reaches up to bit 17, where the other items keep their own fields, so it has a meaning only in
// an immediate.
constexpr zirc_field ZIRC_IMM_NR_TOKENS{4, 14};
// Declaration word and its optional words.
constexpr zirc_field ZIRC_DECL_FILE{12, 4};
constexpr zirc_field ZIRC_DECL_USAGE_MASK{16, 4};
constexpr zirc_field ZIRC_DECL_DIMENSION{20, 1};
constexpr zirc_field ZIRC_DECL_SEMANTIC{21, 1};
constexpr zirc_field ZIRC_DECL_INTERPOLATE{22, 1};
constexpr zirc_field ZIRC_DECL_INVARIANT{23, 1};
constexpr zirc_field ZIRC_DECL_LOCAL{24, 1};
constexpr zirc_field ZIRC_DECL_ARRAY{25, 1};
constexpr zirc_field ZIRC_RANGE_FIRST{0, 16};
constexpr zirc_field ZIRC_RANGE_LAST{16, 16};
constexpr zirc_field ZIRC_DECL_DIM_INDEX_2D{0, 16};
constexpr zirc_field ZIRC_INTERP_MODE{0, 4};
constexpr zirc_field ZIRC_INTERP_LOCATION{4, 2};
constexpr zirc_field ZIRC_INTERP_CYLWRAP{6, 4};
constexpr zirc_field ZIRC_SEMANTIC_NAME{0, 8};
// Packed with the plain zirc_set, so it is unsigned, unlike the register indices in operand words.
constexpr zirc_field ZIRC_SEMANTIC_INDEX{8, 16};
constexpr zirc_field ZIRC_RESOURCE_TARGET{0, 8};
constexpr zirc_field ZIRC_RESOURCE_RAW{8, 1};
constexpr zirc_field ZIRC_RESOURCE_WRITABLE{9, 1};
constexpr zirc_field ZIRC_SVIEW_TARGET{0, 8};
// Four 6-bit fields above the 8-bit target fill the word exactly, so none can grow without moving
// the others.
constexpr zirc_field ZIRC_SVIEW_RETURN_X{8, 6};
constexpr zirc_field ZIRC_SVIEW_RETURN_Y{14, 6};
constexpr zirc_field ZIRC_SVIEW_RETURN_Z{20, 6};
constexpr zirc_field ZIRC_SVIEW_RETURN_W{26, 6};
constexpr zirc_field ZIRC_ARRAY_ID{0, 10};
// Immediate word.
constexpr zirc_field ZIRC_IMM_DATA_TYPE{18, 4};
// Instruction word and its optional words.
constexpr zirc_field ZIRC_INSN_OPCODE{12, 8};
constexpr zirc_field ZIRC_INSN_SATURATE{20, 1};
// Two bits allow at most 3 destinations; the source count above it has four bits and allows 15.
constexpr zirc_field ZIRC_INSN_NUM_DST{21, 2};
constexpr zirc_field ZIRC_INSN_NUM_SRC{23, 4};
constexpr zirc_field ZIRC_INSN_PREDICATE{27, 1};
// This flag and the texture flag are set by the constructors of those words, not by
// zirc_make_insn.
constexpr zirc_field ZIRC_INSN_LABEL{28, 1};
constexpr zirc_field ZIRC_INSN_TEXTURE{29, 1};
constexpr zirc_field ZIRC_PRED_INDEX{0, 16};
constexpr zirc_field ZIRC_PRED_SWIZZLE_X{16, 2};
constexpr zirc_field ZIRC_PRED_SWIZZLE_Y{18, 2};
constexpr zirc_field ZIRC_PRED_SWIZZLE_Z{20, 2};
constexpr zirc_field ZIRC_PRED_SWIZZLE_W{22, 2};
constexpr zirc_field ZIRC_PRED_NEGATE{24, 1};
constexpr zirc_field ZIRC_LABEL{0, 24};
constexpr zirc_field ZIRC_TEXTURE_TARGET{0, 8};
constexpr zirc_field ZIRC_TEXTURE_NUM_OFFSETS{8, 4};
constexpr zirc_field ZIRC_OFFSET_INDEX{0, 16};
constexpr zirc_field ZIRC_OFFSET_FILE{16, 4};
// There are selectors for x, y and z only; an offset has no w.
constexpr zirc_field ZIRC_OFFSET_SWIZZLE_X{20, 2};
constexpr zirc_field ZIRC_OFFSET_SWIZZLE_Y{22, 2};
constexpr zirc_field ZIRC_OFFSET_SWIZZLE_Z{24, 2};
// Operand words.
constexpr zirc_field ZIRC_DST_FILE{0, 4};
// One bit per channel, x in bit 0 and w in bit 3, so xy is 0x3.
constexpr zirc_field ZIRC_DST_WRITE_MASK{4, 4};
constexpr zirc_field ZIRC_DST_INDIRECT{8, 1};
constexpr zirc_field ZIRC_DST_DIMENSION{9, 1};
// Signed, so read it with zirc_get_s16; a plain zirc_get turns -1 into 65535. The source index
// starts at bit 6 instead, so the two fields cannot be swapped.
constexpr zirc_field ZIRC_DST_INDEX{10, 16};
constexpr zirc_field ZIRC_SRC_FILE{0, 4};
constexpr zirc_field ZIRC_SRC_INDIRECT{4, 1};
constexpr zirc_field ZIRC_SRC_DIMENSION{5, 1};
constexpr zirc_field ZIRC_SRC_INDEX{6, 16};
// Each selector names a component, 0 for x to 3 for w. With the two sign bits above them the
// source word uses all 32 bits and has no room for another flag.
constexpr zirc_field ZIRC_SRC_SWIZZLE_X{22, 2};
constexpr zirc_field ZIRC_SRC_SWIZZLE_Y{24, 2};
constexpr zirc_field ZIRC_SRC_SWIZZLE_Z{26, 2};
constexpr zirc_field ZIRC_SRC_SWIZZLE_W{28, 2};
constexpr zirc_field ZIRC_SRC_ABSOLUTE{30, 1};
constexpr zirc_field ZIRC_SRC_NEGATE{31, 1};
constexpr zirc_field ZIRC_IND_FILE{0, 4};
constexpr zirc_field ZIRC_IND_INDEX{4, 16};
// A single selector, because the address is one component; zirc_src_from_indirect spreads it over
// four channels.
constexpr zirc_field ZIRC_IND_SWIZZLE{20, 2};
constexpr zirc_field ZIRC_IND_ARRAY_ID{22, 10};
constexpr zirc_field ZIRC_DIM_INDIRECT{0, 1};
constexpr zirc_field ZIRC_DIM_DIMENSION{1, 1};
constexpr zirc_field ZIRC_DIM_INDEX{16, 16};
// Property word.
constexpr zirc_field ZIRC_PROP_NAME{12, 8};

// Default words.
constexpr zirc_token ZIRC_DEFAULT_HEADER = 0x1;
// Type 0, a count of 1 for the word itself, and usage mask 0xF.
constexpr zirc_token ZIRC_DEFAULT_DECL = 0xF0010;
constexpr zirc_token ZIRC_DEFAULT_IMM = 0x11;
// Type 2, opcode 1, one destination and one source. The token count is 0, unlike the other item
// defaults, which start at 1 and so include themselves; code that steps over items by count has to
// allow for this.
constexpr zirc_token ZIRC_DEFAULT_INSN = 0xA01002;
// Bits 16 to 23 hold 0xE4, the selectors 0, 1, 2, 3, so the swizzle is xyzw, with index 0 and no
// negation.
constexpr zirc_token ZIRC_DEFAULT_PREDICATE = 0xE40000;
// 0x12 is 18, the value of ZIRC_TEXTURE_UNKNOWN, with no offsets. A target inserted ahead of that
// enumerator would shift it and leave this constant naming another target.
constexpr zirc_token ZIRC_DEFAULT_TEXTURE = 0x12;
// Swizzle xyzw: x is 0, and bits 24 to 29 hold 1, 2 and 3 for y, z and w. File and index are 0,
// and no sign modifier is set.
constexpr zirc_token ZIRC_DEFAULT_SRC = 0x39000000;
// File NULL with all four channels enabled for writing.
constexpr zirc_token ZIRC_DEFAULT_DST = 0xF0;
constexpr zirc_token ZIRC_DEFAULT_PROP = 0x13;

// The default words carry these values in their lowest hex digit, so a change here has to be made
// there as well.
enum zirc_token_type : uint32_t {
    ZIRC_TOKEN_DECLARATION = 0,
    ZIRC_TOKEN_IMMEDIATE = 1,
    ZIRC_TOKEN_INSTRUCTION = 2,
    ZIRC_TOKEN_PROPERTY = 3,
};

// Must fit the four bits of ZIRC_PROCESSOR; the last entry is only the size of the name table.
enum zirc_processor : uint32_t {
    ZIRC_PROCESSOR_FRAGMENT = 0,
    ZIRC_PROCESSOR_VERTEX = 1,
    ZIRC_PROCESSOR_GEOMETRY = 2,
    ZIRC_PROCESSOR_TESS_CTRL = 3,
    ZIRC_PROCESSOR_TESS_EVAL = 4,
    ZIRC_PROCESSOR_COMPUTE = 5,
    ZIRC_PROCESSOR_COUNT = 6,
};

// Declaration and operand words give the file four bits, so values up to 15 can be stored.
enum zirc_file : uint32_t {
    ZIRC_FILE_NULL = 0,
    ZIRC_FILE_CONSTANT = 1,
    ZIRC_FILE_INPUT = 2,
    ZIRC_FILE_OUTPUT = 3,
    ZIRC_FILE_TEMPORARY = 4,
    ZIRC_FILE_SAMPLER = 5,
    ZIRC_FILE_ADDRESS = 6,
    ZIRC_FILE_IMMEDIATE = 7,
    ZIRC_FILE_PREDICATE = 8,
    ZIRC_FILE_SYSTEM_VALUE = 9,
    ZIRC_FILE_RESOURCE = 10,
    ZIRC_FILE_SAMPLER_VIEW = 11,
    ZIRC_FILE_COUNT = 12,
};

// Numbered by position, so an entry added in the middle renumbers the rest and needs a name at the
// same place in zirc_semantic_names.
enum zirc_semantic : uint32_t {
    ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_COLOR, ZIRC_SEMANTIC_BCOLOR, ZIRC_SEMANTIC_FOG,
    ZIRC_SEMANTIC_PSIZE, ZIRC_SEMANTIC_GENERIC, ZIRC_SEMANTIC_NORMAL, ZIRC_SEMANTIC_FACE,
    ZIRC_SEMANTIC_EDGEFLAG, ZIRC_SEMANTIC_PRIMID, ZIRC_SEMANTIC_INSTANCEID,
    ZIRC_SEMANTIC_VERTEXID, ZIRC_SEMANTIC_STENCIL, ZIRC_SEMANTIC_CLIPDIST,
    ZIRC_SEMANTIC_CLIPVERTEX, ZIRC_SEMANTIC_GRID_SIZE, ZIRC_SEMANTIC_BLOCK_ID,
    ZIRC_SEMANTIC_BLOCK_SIZE, ZIRC_SEMANTIC_THREAD_ID, ZIRC_SEMANTIC_TEXCOORD,
    ZIRC_SEMANTIC_PCOORD, ZIRC_SEMANTIC_VIEWPORT_INDEX, ZIRC_SEMANTIC_LAYER,
    ZIRC_SEMANTIC_CULLDIST, ZIRC_SEMANTIC_SAMPLEID, ZIRC_SEMANTIC_SAMPLEPOS,
    ZIRC_SEMANTIC_SAMPLEMASK, ZIRC_SEMANTIC_INVOCATIONID, ZIRC_SEMANTIC_VERTEXID_NOBASE,
    ZIRC_SEMANTIC_BASEVERTEX, ZIRC_SEMANTIC_PATCH, ZIRC_SEMANTIC_TESSCOORD,
    ZIRC_SEMANTIC_TESSOUTER, ZIRC_SEMANTIC_TESSINNER, ZIRC_SEMANTIC_VERTICESIN,
    ZIRC_SEMANTIC_COUNT,
};

// Shadow targets sit at 6 to 8, 11 to 13 and 17, so a single range test cannot pick them out.
enum zirc_texture_target : uint32_t {
    ZIRC_TEXTURE_BUFFER, ZIRC_TEXTURE_1D, ZIRC_TEXTURE_2D, ZIRC_TEXTURE_3D, ZIRC_TEXTURE_CUBE,
    ZIRC_TEXTURE_RECT, ZIRC_TEXTURE_SHADOW1D, ZIRC_TEXTURE_SHADOW2D, ZIRC_TEXTURE_SHADOWRECT,
    ZIRC_TEXTURE_1D_ARRAY, ZIRC_TEXTURE_2D_ARRAY, ZIRC_TEXTURE_SHADOW1D_ARRAY,
    ZIRC_TEXTURE_SHADOW2D_ARRAY, ZIRC_TEXTURE_SHADOWCUBE, ZIRC_TEXTURE_2D_MSAA,
    ZIRC_TEXTURE_2D_ARRAY_MSAA, ZIRC_TEXTURE_CUBE_ARRAY, ZIRC_TEXTURE_SHADOWCUBE_ARRAY,
    ZIRC_TEXTURE_UNKNOWN, ZIRC_TEXTURE_COUNT,
};

enum zirc_interpolation : uint32_t {
    ZIRC_INTERPOLATE_CONSTANT, ZIRC_INTERPOLATE_LINEAR, ZIRC_INTERPOLATE_PERSPECTIVE,
    ZIRC_INTERPOLATE_COLOR, ZIRC_INTERPOLATE_COUNT,
};
enum zirc_interp_location : uint32_t {
    ZIRC_INTERP_LOC_CENTER, ZIRC_INTERP_LOC_CENTROID, ZIRC_INTERP_LOC_SAMPLE, ZIRC_INTERP_LOC_COUNT,
};
enum zirc_imm_type : uint32_t {
    ZIRC_IMM_FLOAT32, ZIRC_IMM_UINT32, ZIRC_IMM_INT32, ZIRC_IMM_FLOAT64, ZIRC_IMM_TYPE_COUNT,
};
enum zirc_return_type : uint32_t {
    ZIRC_RETURN_UNORM, ZIRC_RETURN_SNORM, ZIRC_RETURN_SINT, ZIRC_RETURN_UINT, ZIRC_RETURN_FLOAT,
    ZIRC_RETURN_COUNT,
};
enum zirc_property : uint32_t {
    ZIRC_PROPERTY_GS_INPUT_PRIM, ZIRC_PROPERTY_GS_OUTPUT_PRIM, ZIRC_PROPERTY_GS_MAX_OUTPUT_VERTICES,
    ZIRC_PROPERTY_FS_COORD_ORIGIN, ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER,
    ZIRC_PROPERTY_FS_COLOR0_WRITES_ALL_CBUFS, ZIRC_PROPERTY_FS_DEPTH_LAYOUT,
    ZIRC_PROPERTY_VS_PROHIBIT_UCPS, ZIRC_PROPERTY_GS_INVOCATIONS,
    ZIRC_PROPERTY_VS_WINDOW_SPACE_POSITION, ZIRC_PROPERTY_TCS_VERTICES_OUT,
    ZIRC_PROPERTY_TES_PRIM_MODE, ZIRC_PROPERTY_TES_SPACING, ZIRC_PROPERTY_TES_VERTEX_ORDER_CW,
    ZIRC_PROPERTY_TES_POINT_MODE, ZIRC_PROPERTY_COUNT,
};
constexpr uint32_t ZIRC_PRIMITIVE_COUNT = 15;  // "POINTS" .. "PATCHES"

// Kept as a uint8_t in zirc_opcode_info, so values must stay below 256.
enum zirc_output_mode : uint32_t {
    ZIRC_OUTPUT_NONE, ZIRC_OUTPUT_PER_CHANNEL, ZIRC_OUTPUT_REPLICATE, ZIRC_OUTPUT_CHANNEL_DEPENDENT,
    ZIRC_OUTPUT_OTHER,
};

// No enumerator has the value 1, so do not loop over these or count them by the highest value.
enum zirc_value_type : uint32_t {
    ZIRC_TYPE_UNTYPED = 0, ZIRC_TYPE_UNSIGNED = 2, ZIRC_TYPE_SIGNED = 3, ZIRC_TYPE_FLOAT = 4,
    ZIRC_TYPE_DOUBLE = 5,
};

// Absolute is 0, so a zero-initialised mode asks for the absolute value. An operand without
// modifiers is ZIRC_SIGN_KEEP, 3.
enum zirc_sign_mode : uint32_t {
    ZIRC_SIGN_ABSOLUTE = 0, ZIRC_SIGN_NEGATED_ABSOLUTE = 1, ZIRC_SIGN_NEGATE = 2, ZIRC_SIGN_KEEP = 3,
};

// zirc_opcodes.def is included twice here, first to make one enumerator per row and then to add 1
// per row: three rows give 0 + 1 + 1 + 1 = 3. The macro is undefined after each use because the
// next include needs another expansion. Opcodes must also fit the eight bits of ZIRC_INSN_OPCODE.
enum zirc_opcode : uint32_t {
#define ZIRC_OPCODE(value, ident, mnemonic, nd, ns, tex, br, pre, post, om, rt, st) \
    ZIRC_OPCODE_##ident = value,
#include "pipe/zirc/zirc_opcodes.def"
#undef ZIRC_OPCODE
    // One past the last: the table numbers the opcodes from 0 without gaps (zirc_token.cpp checks).
    ZIRC_OPCODE_COUNT = 0
#define ZIRC_OPCODE(value, ident, mnemonic, nd, ns, tex, br, pre, post, om, rt, st) +1
#include "pipe/zirc/zirc_opcodes.def"
#undef ZIRC_OPCODE
};

// One row of the opcode table. The rows are initialised by position, so moving, adding or removing
// a member means changing the macro in zirc_token.cpp too.
struct zirc_opcode_info {
    uint8_t num_dst;
    uint8_t num_src;
    uint8_t is_tex;
    uint8_t is_branch;
    int8_t pre_dedent;
    int8_t post_indent;
    uint8_t output_mode;  // zirc_output_mode
    const char *mnemonic;
    uint32_t opcode;
};

// Name tables, indexed by value.
extern const char *const zirc_processor_names[ZIRC_PROCESSOR_COUNT];
// Const arrays at namespace scope have internal linkage by default; these extern declarations,
// seen by zirc_token.cpp, are what let other sources link to them. Indexing them directly has no
// range check.
extern const char *const zirc_file_names[ZIRC_FILE_COUNT];
extern const char *const zirc_semantic_names[ZIRC_SEMANTIC_COUNT];
extern const char *const zirc_texture_names[ZIRC_TEXTURE_COUNT];
extern const char *const zirc_interpolation_names[ZIRC_INTERPOLATE_COUNT];
extern const char *const zirc_interp_location_names[ZIRC_INTERP_LOC_COUNT];
extern const char *const zirc_imm_type_names[ZIRC_IMM_TYPE_COUNT];
extern const char *const zirc_return_type_names[ZIRC_RETURN_COUNT];
extern const char *const zirc_property_names[ZIRC_PROPERTY_COUNT];
extern const char *const zirc_primitive_names[ZIRC_PRIMITIVE_COUNT];
extern const char *const zirc_coord_origin_names[2];
extern const char *const zirc_pixel_center_names[2];

const zirc_opcode_info *zirc_opcode_info_lookup(uint32_t opcode);
const char *zirc_opcode_mnemonic(uint32_t opcode);
// Checks the range, so it suits a file number taken from an undecoded word better than
// zirc_file_names does.
const char *zirc_file_name(uint32_t file);
const char *zirc_processor_display_name(uint32_t processor);
zirc_value_type zirc_opcode_result_type(uint32_t opcode);
zirc_value_type zirc_opcode_source_type(uint32_t opcode);

// Word constructors. The first word of an item counts one body word in the header; later words
// of an item count one word in the item's nr_tokens and one in the header.
zirc_header_token zirc_make_header();
// Call it once per program with the word from zirc_make_header, since every call adds 1 to the
// header size.
zirc_processor_token zirc_make_processor(uint32_t processor, zirc_header_token *header);
zirc_token zirc_make_decl(uint32_t file, uint32_t usage_mask, uint32_t dimension, uint32_t semantic,
                          uint32_t interpolate, uint32_t invariant, uint32_t local, uint32_t array,
                          zirc_header_token *header);
// Here and in the constructors below, the item pointer must name the first word of the item being
// built; passing that of an earlier item would count the word there.
zirc_token zirc_make_decl_range(uint32_t first, uint32_t last, zirc_token *decl,
                                zirc_header_token *header);
zirc_token zirc_make_decl_semantic(uint32_t name, uint32_t index, zirc_token *decl,
                                   zirc_header_token *header);
zirc_token zirc_make_decl_interp(uint32_t interpolate, uint32_t location, uint32_t cyl_wrap,
                                 zirc_token *decl, zirc_header_token *header);
zirc_token zirc_make_imm(uint32_t data_type, zirc_header_token *header);
// Call once for each 32-bit word of data, in stream order.
zirc_token zirc_make_imm_value(uint32_t value, zirc_token *imm, zirc_header_token *header);
zirc_token zirc_make_insn(uint32_t opcode, uint32_t saturate, uint32_t num_dst, uint32_t num_src,
                          zirc_header_token *header);
zirc_token zirc_make_insn_label(uint32_t label, zirc_token *insn, zirc_header_token *header);
zirc_token zirc_make_insn_texture(uint32_t target, uint32_t num_offsets, zirc_token *insn,
                                  zirc_header_token *header);
zirc_token zirc_make_dst(uint32_t file, uint32_t write_mask, int32_t index, zirc_token *insn,
                         zirc_header_token *header);
zirc_token zirc_make_src(uint32_t file, int32_t index, uint32_t swizzle_x, uint32_t swizzle_y,
                         uint32_t swizzle_z, uint32_t swizzle_w, zirc_token *insn,
                         zirc_header_token *header);
zirc_token zirc_make_prop(uint32_t property_name, zirc_header_token *header);
zirc_token zirc_make_prop_value(uint32_t value, zirc_token *prop, zirc_header_token *header);

// Operand and texture utilities.
uint32_t zirc_src_swizzle(zirc_token src, uint32_t channel);
// The selector comes before the channel, and both are uint32_t, so swapping them still compiles.
// channel picks the field to change and selector is the component stored in it; a channel past 3
// returns src unchanged.
zirc_token zirc_set_src_swizzle(zirc_token src, uint32_t selector, uint32_t channel);
zirc_sign_mode zirc_src_sign_mode(zirc_token src);
zirc_token zirc_set_src_sign_mode(zirc_token src, uint32_t mode);
zirc_token zirc_src_from_indirect(zirc_token indirect);
uint32_t zirc_texture_coord_count(uint32_t target, int32_t *extra);
