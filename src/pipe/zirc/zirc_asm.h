// The ZIRC text assembler: ZIRC text to a token program in a caller's array.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_token.h"

struct zirc_asm_state {
    const char *text;  // zero-terminated; used to place failure reports
    const char *cursor;
    zirc_token *out_start;
    zirc_token *out_cursor;
    zirc_token *out_end;
    zirc_token *header_word;
    uint32_t processor;
    uint32_t implied_vertex_count : 6;
    uint32_t immediates_seen;
};

void zirc_asm_init(zirc_asm_state *state, const char *text, zirc_token *out, uint32_t capacity);
bool zirc_asm_run(zirc_asm_state *state);
// Assembles, then returns the checker's verdict on the result; false when assembly failed.
bool zirc_text_to_tokens(const char *text, zirc_token *out, uint32_t capacity);
