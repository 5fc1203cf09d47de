// The ZIRC sanity checker: declarations, operand counts, register use and the single END.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_token.h"

// True when the header initialises and no error was counted. Problems are reported to the
// developer log and counted only while ZIRC_PRINT_SANITY is true.
bool zirc_validate_tokens(const zirc_token *tokens);
// Assembles the checker's fixed test program into the array and checks it.
bool zirc_check_selftest(zirc_token *out, uint32_t capacity);
