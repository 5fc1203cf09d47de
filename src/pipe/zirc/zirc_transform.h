// The ZIRC token transform: copies a program item by item through the caller's hooks.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_parse.h"

struct zirc_transform_state {
    void (*on_instruction)(zirc_transform_state *state, zirc_decoded_insn *insn);
    void (*on_declaration)(zirc_transform_state *state, zirc_decoded_decl *decl);
    void (*on_immediate)(zirc_transform_state *state, zirc_decoded_imm *imm);
    void (*on_property)(zirc_transform_state *state, zirc_decoded_prop *prop);
    void (*on_first_instruction)(zirc_transform_state *state);
    void (*on_end_instruction)(zirc_transform_state *state);
    uint32_t (*write_instruction)(zirc_transform_state *state, const zirc_decoded_insn *insn);
    uint32_t (*write_declaration)(zirc_transform_state *state, const zirc_decoded_decl *decl);
    uint32_t (*write_immediate)(zirc_transform_state *state, const zirc_decoded_imm *imm);
    uint32_t (*write_property)(zirc_transform_state *state, const zirc_decoded_prop *prop);
    zirc_header_token *out_header;
    uint32_t capacity;
    zirc_token *output;
    uint32_t words_written;
};

// Words written (header included), or -1 (nothing written) when the capacity has no room for
// the two header words or the input's header fails to initialise.
int32_t zirc_transform_shader(const zirc_token *input, zirc_token *output, uint32_t capacity,
                              zirc_transform_state *state);
