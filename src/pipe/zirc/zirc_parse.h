// ZIRC decoded item records, the parse cursor, the walker, item encoders and token-array helpers.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_token.h"

struct zirc_decoded_decl {
    zirc_token decl_word;
    zirc_token range_word;
    zirc_token dimension_word;
    zirc_token interp_word;
    zirc_token semantic_word;
    zirc_token resource_word;
    zirc_token sampler_view_word;
    zirc_token array_word;
};

struct zirc_decoded_imm {
    zirc_token imm_word;
    zirc_token values[4];
};

struct zirc_decoded_operand {
    zirc_token register_word;
    zirc_token indirect_word;
    zirc_token dimension_word;
    zirc_token dimension_indirect_word;
};

struct zirc_decoded_insn {
    zirc_token insn_word;
    zirc_token predicate_word;
    zirc_token label_word;
    zirc_token texture_word;
    zirc_decoded_operand dst[2];
    zirc_decoded_operand src[5];
    zirc_token texel_offsets[4];
};

struct zirc_decoded_prop {
    zirc_token prop_word;
    zirc_token values[8];
};

static_assert(sizeof(zirc_decoded_decl) == 8 * 4);
static_assert(sizeof(zirc_decoded_imm) == 5 * 4);
static_assert(sizeof(zirc_decoded_insn) == 36 * 4);
static_assert(sizeof(zirc_decoded_prop) == 9 * 4);

union zirc_decoded_item {
    zirc_token first_word;
    zirc_decoded_decl decl;
    zirc_decoded_imm imm;
    zirc_decoded_insn insn;
    zirc_decoded_prop prop;
};

// Records whose words are the defaults of each word kind.
zirc_decoded_decl zirc_default_decl();
zirc_decoded_imm zirc_default_imm();
zirc_decoded_insn zirc_default_insn();
zirc_decoded_prop zirc_default_prop();

struct zirc_parser {
    const zirc_token *tokens;
    uint32_t position;
    zirc_header_token header;
    zirc_processor_token processor;
    zirc_decoded_item item;
};

bool zirc_parse_init(zirc_parser *parser, const zirc_token *tokens);
bool zirc_parse_end_of_tokens(const zirc_parser *parser);
void zirc_parse_next(zirc_parser *parser);

struct zirc_walker {
    bool (*on_start)(zirc_walker *walker);
    bool (*on_instruction)(zirc_walker *walker, const zirc_decoded_insn *insn);
    bool (*on_declaration)(zirc_walker *walker, const zirc_decoded_decl *decl);
    bool (*on_immediate)(zirc_walker *walker, const zirc_decoded_imm *imm);
    bool (*on_property)(zirc_walker *walker, const zirc_decoded_prop *prop);
    bool (*on_finish)(zirc_walker *walker);
    uint32_t processor;
};

bool zirc_walk_tokens(zirc_walker *walker, zirc_parser *parser);

uint32_t zirc_token_count(const zirc_token *tokens);
zirc_token *zirc_copy_tokens(const zirc_token *tokens);
zirc_token *zirc_alloc_tokens(uint32_t count);
void zirc_free_tokens(zirc_token *tokens);
int32_t zirc_get_processor_type(const zirc_token *tokens);

// Item encoders: write at out with `room` words free, counting into *header; return the words
// written, or 0 when the room ran out.
uint32_t zirc_encode_declaration(const zirc_decoded_decl *decl, zirc_token *out,
                                 zirc_header_token *header, uint32_t room);
uint32_t zirc_encode_immediate(const zirc_decoded_imm *imm, zirc_token *out,
                               zirc_header_token *header, uint32_t room);
uint32_t zirc_encode_instruction(const zirc_decoded_insn *insn, zirc_token *out,
                                 zirc_header_token *header, uint32_t room);
uint32_t zirc_encode_property(const zirc_decoded_prop *prop, zirc_token *out,
                              zirc_header_token *header, uint32_t room);

// Records for code that writes instructions through a transform: one register of a file
// declared, a source operand word reading a register .xyzw, an instruction with its counts.
zirc_decoded_decl zirc_decl_register(uint32_t file, uint32_t index);
zirc_token zirc_src_register(uint32_t file, uint32_t index);
zirc_decoded_insn zirc_insn_of(uint32_t opcode, uint32_t num_dst, uint32_t num_src);

// Channel mask of the register read through source `src` of an instruction.
uint32_t zirc_src_channels_read(const zirc_decoded_insn *insn, uint32_t src);

// Vertices of one input primitive of a pipe primitive type.
uint32_t pipe_prim_vertex_count(uint32_t prim);

// Accessors used by every reader.
inline uint32_t zirc_insn_opcode(const zirc_decoded_insn *insn) {
    return zirc_get(insn->insn_word, ZIRC_INSN_OPCODE);
}
inline uint32_t zirc_decl_file(const zirc_decoded_decl *decl) {
    return zirc_get(decl->decl_word, ZIRC_DECL_FILE);
}
inline uint32_t zirc_decl_first(const zirc_decoded_decl *decl) {
    return zirc_get(decl->range_word, ZIRC_RANGE_FIRST);
}
inline uint32_t zirc_decl_last(const zirc_decoded_decl *decl) {
    return zirc_get(decl->range_word, ZIRC_RANGE_LAST);
}
