// Program instructions: the opcode table, blank records, copies and opcode names.
#include "vorn/program/prog_instruction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds the opcode table and the helpers that blank, copy, free and name instruction records. The
// list that numbers the opcodes also produces the rows, and since lookups index by opcode, it must
// stay in numeric order without gaps. Each array owns its comment strings.
const gl_program_opcode_desc gl_program_opcode_info[OPCODE_COUNT] = {
#define PROGRAM_OPCODE(value, name, nsrc, ndst, zirc) {value, #name, nsrc, ndst},
#include "vorn/program/program_opcodes.def"
#undef PROGRAM_OPCODE
};

void _vorn_instructions_init(gl_program_instruction *insts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        gl_program_instruction &inst = insts[i];
        std::memset(&inst, 0, sizeof inst);
        // Zero in the file field means PROGRAM_TEMP, so a merely zeroed operand would name
        // temporary 0.
        for (gl_program_src_reg &s : inst.src) {
            s.file = PROGRAM_UNDEFINED;
            s.swizzle = SWIZZLE_NOOP;
        }
        inst.dst.file = PROGRAM_UNDEFINED;
        inst.dst.write_mask = WRITEMASK_XYZW;
        inst.dst.cond_mask = COND_TR;
        inst.dst.cond_swizzle = SWIZZLE_NOOP;
        inst.flags.precision = 1;
    }
}

gl_program_instruction *_vorn_instructions_copy(gl_program_instruction *dst,
                                                const gl_program_instruction *src, uint32_t count) {
    if (count == 0) return dst;
    std::memcpy(dst, src, sizeof(gl_program_instruction) * count);
    // After the memcpy both arrays hold the same comment pointers; without a duplicate each,
    // freeing both arrays would free the strings twice.
    for (uint32_t i = 0; i < count; ++i)
        if (src[i].comment != nullptr) dst[i].comment = strdup(src[i].comment);
    return dst;
}

void _vorn_instructions_free(gl_program_instruction *insts, uint32_t count) {
    if (insts == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) free(insts[i].comment);
    free(insts);
}

const char *_vorn_opcode_name(uint32_t opcode) {
    if (opcode < OPCODE_COUNT) return gl_program_opcode_info[opcode].mnemonic;
    thread_local char text[20];  // listings on several threads do not share it
    snprintf(text, sizeof text, "OP%u", opcode);
    return text;
}
