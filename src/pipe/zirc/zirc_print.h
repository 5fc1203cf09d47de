// The ZIRC text printer: a program as text, to the developer log or into a caller's buffer.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_parse.h"
#include "util/bounded_printf.h"

struct zirc_print_context {
    zirc_walker walker;  // first: the hooks reach the context through the walker
    uint32_t instruction_number;
    uint32_t immediate_number;
    int32_t indent;
    void (*print)(zirc_print_context *ctx, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
};

struct zirc_print_string_context {
    zirc_print_context base;
    char *buffer;
    char *cursor;
    int32_t bytes_left;
};

void zirc_print_tokens(const zirc_token *tokens);
void zirc_print_tokens_to_string(const zirc_token *tokens, char *buffer, uint32_t size);
void zirc_print_instruction(const zirc_decoded_insn *insn, uint32_t n);
void zirc_print_instruction_to_string(const zirc_decoded_insn *insn, uint32_t n, char *buffer,
                                      uint32_t size);
// The single-item entries have no program: they print as for a fragment program.
void zirc_print_declaration(const zirc_decoded_decl *decl);
void zirc_print_immediate(const zirc_decoded_imm *imm);
void zirc_print_property(const zirc_decoded_prop *prop);
