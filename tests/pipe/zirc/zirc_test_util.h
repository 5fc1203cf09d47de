// Helpers shared by the ZIRC tests: assembling, printing and a shader-capturing pipe context.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pipe/p_context.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"

inline std::vector<zirc_token> zirc_test_assemble(const char *text, bool *ok = nullptr) {
    // No instruction takes more tokens than characters of text: room for long programs too.
    const size_t length = std::strlen(text);
    std::vector<zirc_token> out(length > 4096 ? length : 4096);
    zirc_asm_state state;
    zirc_asm_init(&state, text, out.data(), static_cast<uint32_t>(out.size()));
    const bool done = zirc_asm_run(&state);
    if (ok) *ok = done;
    if (!done) return {};
    out.resize(zirc_token_count(out.data()));
    return out;
}

inline std::string zirc_test_print(const zirc_token *tokens) {
    std::vector<char> buffer(1 << 16);
    zirc_print_tokens_to_string(tokens, buffer.data(), static_cast<uint32_t>(buffer.size()));
    return buffer.data();
}

// A pipe context whose shader constructors keep a copy of the program they are given.
struct zirc_test_pipe {
    pipe_context ctx{};
    std::vector<zirc_token> last;
    int calls = 0;

    static zirc_test_pipe *&active() {
        static zirc_test_pipe *p = nullptr;
        return p;
    }
    static void *keep(pipe_context *, const pipe_shader_desc *desc) {
        zirc_test_pipe *p = active();
        ++p->calls;
        p->last.assign(desc->tokens, desc->tokens + zirc_token_count(desc->tokens));
        return p;
    }
    zirc_test_pipe() {
        active() = this;
        ctx.new_fragment_shader = keep;
        ctx.new_vertex_shader = keep;
        ctx.new_geometry_shader = keep;
        ctx.new_tess_control_shader = keep;
        ctx.new_tess_eval_shader = keep;
    }
};
