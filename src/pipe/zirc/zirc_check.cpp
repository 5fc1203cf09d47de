// The ZIRC sanity checker: a walker over the program with tables of declared and used registers.
#include "pipe/zirc/zirc_check.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pipe/util/cso_hash.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_parse.h"
#include "util/debug_log.h"
#include "util/debug_options.h"

namespace {

struct zirc_check_register {
    uint32_t file : 28;
    uint32_t dimensions : 4;
    int32_t index;
    int32_t index_2d;
};

static_assert(ZIRC_FILE_COUNT <= 32, "declared_files holds one bit per register file");

struct zirc_check_context {
    zirc_walker walker;  // first: the hooks reach the context through the walker
    cso_chained_hash *declared;
    cso_chained_hash *used;
    cso_chained_hash *used_relative;
    uint32_t immediates_seen;
    uint32_t instructions_seen;
    int32_t end_position;
    uint32_t error_count;
    uint32_t warning_count;
    uint32_t input_vertex_count;
    uint32_t output_vertex_count;
    uint32_t declared_files;  // bit per register file with a record in `declared`
    bool printing;
};

uint32_t register_key(const zirc_check_register &r) {
    return ((static_cast<uint32_t>(r.index_2d) << 14 | static_cast<uint32_t>(r.index)) << 4) | r.file;
}

zirc_check_register make_register(uint32_t file, int32_t index, bool two_d, int32_t index_2d) {
    zirc_check_register r{};
    r.file = file;
    r.dimensions = two_d ? 2 : 1;
    r.index = index;
    r.index_2d = two_d ? index_2d : 0;
    return r;
}

void report(zirc_check_context *ctx, bool error, const char *format, ...) UTIL_PRINTF_FORMAT(3, 4);
void report(zirc_check_context *ctx, bool error, const char *format, ...) {
    if (!ctx->printing) return;
    va_list args;
    va_start(args, format);
    debug_log_vprintf(format, args);
    va_end(args);
    ++(error ? ctx->error_count : ctx->warning_count);
}

// Equal records have equal keys, and the nodes of one key lie together: the search ends at
// the first node of another key instead of walking the rest of the table, so a lookup costs
// the few records that share its key even when keys collide (indices from 16384 on).
bool table_has(cso_chained_hash *table, const zirc_check_register &r) {
    const uint32_t key = register_key(r);
    for (cso_chained_hash_iter it = cso_chained_hash_find(table, key);
         !cso_chained_hash_iter_at_end(it) && cso_chained_hash_iter_key(it) == key; it = cso_chained_hash_next(it)) {
        const void *value = cso_chained_hash_iter_value(it);
        if (value != nullptr && std::memcmp(value, &r, sizeof r) == 0) return true;
    }
    return false;
}

// Adds a copy of the record; a failed allocation only loses the entry.
void table_add(cso_chained_hash *table, const zirc_check_register &r) {
    auto *copy = static_cast<zirc_check_register *>(std::malloc(sizeof r));
    if (!copy) return;
    *copy = r;
    cso_chained_hash_iter it = cso_chained_hash_insert(table, register_key(r), copy);
    if (!it.node) std::free(copy);
}

void table_free(cso_chained_hash *table) {
    if (!table) return;
    for (cso_chained_hash_iter it = cso_chained_hash_first(table); !cso_chained_hash_iter_at_end(it);
         it = cso_chained_hash_next(it))
        std::free(cso_chained_hash_iter_value(it));
    cso_chained_hash_free(table);
}

bool file_valid(uint32_t file) { return file != 0 && file < ZIRC_FILE_COUNT; }

void add_declared(zirc_check_context *ctx, const zirc_check_register &r) {
    table_add(ctx->declared, r);
    ctx->declared_files |= 1u << r.file;
}

// The duplicate search only feeds a report, so it is skipped when nothing is printed.
void declare(zirc_check_context *ctx, const zirc_check_register &r) {
    if (ctx->printing && table_has(ctx->declared, r))
        report(ctx, true, "%s[%u]: The same register declared more than once", zirc_file_names[r.file],
               static_cast<uint32_t>(r.index));
    add_declared(ctx, r);
}

bool file_declared(const zirc_check_context *ctx, uint32_t file) { return (ctx->declared_files >> file) & 1u; }

void check_register(zirc_check_context *ctx, const zirc_check_register &r, const char *kind, bool relative) {
    if (!file_valid(r.file)) {
        report(ctx, true, "(%u): Invalid register file name", static_cast<uint32_t>(r.file));
        return;
    }
    if (relative) {
        if (!file_declared(ctx, r.file)) report(ctx, true, "%s: Undeclared %s register", zirc_file_names[r.file], kind);
        if (!cso_chained_hash_contains(ctx->used_relative, r.file)) {
            zirc_check_register file_only = make_register(r.file, 0, false, 0);
            table_add(ctx->used_relative, file_only);
        }
        return;
    }
    if (ctx->printing && !table_has(ctx->declared, r)) {
        if (r.dimensions == 2)
            report(ctx, true, "%s[%d][%d]: Undeclared %s register", zirc_file_names[r.file], r.index, r.index_2d, kind);
        else
            report(ctx, true, "%s[%d]: Undeclared %s register", zirc_file_names[r.file], r.index, kind);
    }
    if (!table_has(ctx->used, r)) table_add(ctx->used, r);
}

zirc_check_context *context_of(zirc_walker *walker) { return reinterpret_cast<zirc_check_context *>(walker); }

bool on_start(zirc_walker *walker) {
    const uint32_t p = zirc_get(walker->processor, ZIRC_PROCESSOR);
    if (p == ZIRC_PROCESSOR_TESS_CTRL || p == ZIRC_PROCESSOR_TESS_EVAL) context_of(walker)->input_vertex_count = 32;
    return true;
}

bool on_property(zirc_walker *walker, const zirc_decoded_prop *prop) {
    zirc_check_context *ctx = context_of(walker);
    const uint32_t p = zirc_get(walker->processor, ZIRC_PROCESSOR);
    const uint32_t name = zirc_get(prop->prop_word, ZIRC_PROP_NAME);
    if (p == ZIRC_PROCESSOR_GEOMETRY && name == ZIRC_PROPERTY_GS_INPUT_PRIM)
        ctx->input_vertex_count = pipe_prim_vertex_count(prop->values[0]);
    if (p == ZIRC_PROCESSOR_TESS_CTRL && name == ZIRC_PROPERTY_TCS_VERTICES_OUT)
        ctx->output_vertex_count = prop->values[0];
    return true;
}

bool is_patch(uint32_t name) {
    return name == ZIRC_SEMANTIC_PATCH || name == ZIRC_SEMANTIC_TESSOUTER || name == ZIRC_SEMANTIC_TESSINNER;
}

bool on_declaration(zirc_walker *walker, const zirc_decoded_decl *d) {
    zirc_check_context *ctx = context_of(walker);
    const uint32_t p = zirc_get(walker->processor, ZIRC_PROCESSOR);
    if (ctx->instructions_seen) report(ctx, true, "Instruction expected but declaration found");
    const uint32_t file = zirc_decl_file(d);
    if (!file_valid(file)) {
        report(ctx, true, "(%u): Invalid register file name", file);
        return true;
    }
    const bool patch = is_patch(zirc_get(d->semantic_word, ZIRC_SEMANTIC_NAME));
    const bool two_d = zirc_get(d->decl_word, ZIRC_DECL_DIMENSION);
    const int32_t index_2d = static_cast<int32_t>(zirc_get(d->dimension_word, ZIRC_DECL_DIM_INDEX_2D));
    for (uint32_t i = zirc_decl_first(d); i <= zirc_decl_last(d); ++i) {
        const int32_t index = static_cast<int32_t>(i);
        if (file == ZIRC_FILE_INPUT && !patch &&
            (p == ZIRC_PROCESSOR_GEOMETRY || p == ZIRC_PROCESSOR_TESS_CTRL || p == ZIRC_PROCESSOR_TESS_EVAL)) {
            for (uint32_t v = 0; v < ctx->input_vertex_count; ++v)
                declare(ctx, make_register(file, index, true, static_cast<int32_t>(v)));
        } else if (file == ZIRC_FILE_OUTPUT && !patch && p == ZIRC_PROCESSOR_TESS_CTRL) {
            for (uint32_t v = 0; v < ctx->output_vertex_count; ++v)
                declare(ctx, make_register(file, index, true, static_cast<int32_t>(v)));
        } else {
            declare(ctx, make_register(file, index, two_d, index_2d));
        }
    }
    return true;
}

bool on_immediate(zirc_walker *walker, const zirc_decoded_imm *imm) {
    zirc_check_context *ctx = context_of(walker);
    if (ctx->instructions_seen) report(ctx, true, "Instruction expected but immediate found");
    add_declared(ctx, make_register(ZIRC_FILE_IMMEDIATE, static_cast<int32_t>(ctx->immediates_seen), false, 0));
    ++ctx->immediates_seen;
    const uint32_t type = zirc_get(imm->imm_word, ZIRC_IMM_DATA_TYPE);
    if (type > ZIRC_IMM_FLOAT64) report(ctx, true, "(%u): Invalid immediate data type", type);
    return true;
}

zirc_check_register operand_register(const zirc_decoded_operand &op, bool is_dst) {
    const zirc_token r = op.register_word;
    const uint32_t file = zirc_get(r, is_dst ? ZIRC_DST_FILE : ZIRC_SRC_FILE);
    const int32_t index = zirc_get_s16(r, is_dst ? ZIRC_DST_INDEX : ZIRC_SRC_INDEX);
    const bool two_d = zirc_get(r, is_dst ? ZIRC_DST_DIMENSION : ZIRC_SRC_DIMENSION);
    return make_register(file, index, two_d, zirc_get_s16(op.dimension_word, ZIRC_DIM_INDEX));
}

bool on_instruction(zirc_walker *walker, const zirc_decoded_insn *insn) {
    zirc_check_context *ctx = context_of(walker);
    const uint32_t opcode = zirc_insn_opcode(insn);
    if (opcode == ZIRC_OPCODE_END) {
        if (ctx->end_position != -1) report(ctx, true, "Too many END instructions");
        ctx->end_position = static_cast<int32_t>(ctx->instructions_seen);
    }
    const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
    if (!info) {
        report(ctx, true, "(%u): Invalid instruction opcode", opcode);
        return true;
    }
    const uint32_t nd = zirc_get(insn->insn_word, ZIRC_INSN_NUM_DST);
    const uint32_t ns = zirc_get(insn->insn_word, ZIRC_INSN_NUM_SRC);
    if (nd != info->num_dst)
        report(ctx, true, "%s: Invalid number of destination operands, should be %u", info->mnemonic,
               static_cast<uint32_t>(info->num_dst));
    if (ns != info->num_src)
        report(ctx, true, "%s: Invalid number of source operands, should be %u", info->mnemonic,
               static_cast<uint32_t>(info->num_src));
    for (uint32_t i = 0; i < nd && i < 2; ++i) {
        check_register(ctx, operand_register(insn->dst[i], true), "destination", false);
        if (zirc_get(insn->dst[i].register_word, ZIRC_DST_WRITE_MASK) == 0)
            report(ctx, true, "Destination register has empty writemask");
    }
    for (uint32_t i = 0; i < ns && i < 5; ++i) {
        const bool relative = zirc_get(insn->src[i].register_word, ZIRC_SRC_INDIRECT);
        check_register(ctx, operand_register(insn->src[i], false), "source", relative);
        if (relative) {
            const zirc_token ind = insn->src[i].indirect_word;
            check_register(ctx, make_register(zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX), false, 0),
                           "indirect", false);
        }
    }
    ++ctx->instructions_seen;
    return true;
}

bool on_finish(zirc_walker *walker) {
    zirc_check_context *ctx = context_of(walker);
    if (ctx->end_position == -1) report(ctx, true, "Missing END instruction");
    for (cso_chained_hash_iter it = cso_chained_hash_first(ctx->declared); !cso_chained_hash_iter_at_end(it);
         it = cso_chained_hash_next(it)) {
        const auto *r = static_cast<const zirc_check_register *>(cso_chained_hash_iter_value(it));
        if (!table_has(ctx->used, *r) && !cso_chained_hash_contains(ctx->used_relative, r->file))
            report(ctx, false, "%s[%u]: Register never used", zirc_file_names[r->file], static_cast<uint32_t>(r->index));
    }
    return true;
}

}  // namespace

bool zirc_validate_tokens(const zirc_token *tokens) {
    zirc_check_context ctx{};
    ctx.walker.on_start = on_start;
    ctx.walker.on_instruction = on_instruction;
    ctx.walker.on_declaration = on_declaration;
    ctx.walker.on_immediate = on_immediate;
    ctx.walker.on_property = on_property;
    ctx.walker.on_finish = on_finish;
    ctx.end_position = -1;
    ctx.printing = debug_option_bool(debug_option::zirc_print_sanity);
    ctx.declared = cso_chained_hash_new();
    ctx.used = cso_chained_hash_new();
    ctx.used_relative = cso_chained_hash_new();
    zirc_parser parser;
    bool ok = ctx.declared && ctx.used && ctx.used_relative && zirc_parse_init(&parser, tokens);
    if (ok) {
        zirc_walk_tokens(&ctx.walker, &parser);
        ok = ctx.error_count == 0;
    }
    table_free(ctx.declared);
    table_free(ctx.used);
    table_free(ctx.used_relative);
    return ok;
}

bool zirc_check_selftest(zirc_token *out, uint32_t capacity) {
    static const char text[] =
        "FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL OUT[0], COLOR\n  0: MOV OUT[0], IN[0]\n  1: END";
    zirc_asm_state state;
    zirc_asm_init(&state, text, out, capacity);
    if (!zirc_asm_run(&state)) return false;
    return zirc_validate_tokens(out);
}
