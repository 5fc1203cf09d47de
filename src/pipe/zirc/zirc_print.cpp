// The ZIRC text printer: one line per item, through a printf-like output hook.
#include "pipe/zirc/zirc_print.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/debug_log.h"

namespace {

// Prints decoded ZIRC items as text, one line each, through the print function stored in a
// context. The hooks on_start, on_declaration, on_immediate, on_property and on_instruction are
// installed by init_context and called either by zirc_walk_tokens for a whole program or directly
// for a single item. The context carries the running item numbers and the indentation from line to
// line, so items must arrive in program order. Output goes to the debug log or to a caller's
// buffer; in the second case the context is the first part of a larger one that tracks the
// remaining space. This array turns a two-bit component number into its letter.
constexpr char channel_letters[4] = {'x', 'y', 'z', 'w'};

void print_to_log(zirc_print_context *, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
// The context is not used: the log needs no state between calls.
void print_to_log(zirc_print_context *, const char *format, ...) {
    va_list args;
    va_start(args, format);
    debug_log_vprintf(format, args);
    va_end(args);
}

void print_to_string(zirc_print_context *ctx, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
// Appends at the cursor and silently drops text once the buffer is full, so a long program comes
// out cut short and not as an error.
void print_to_string(zirc_print_context *ctx, const char *format, ...) {
    // Valid only because init_string_context installs this function, and it does so on the base of
    // a string context. The cast needs that base to be at the very start of the object.
    auto *s = reinterpret_cast<zirc_print_string_context *>(ctx);
    // One byte holds nothing but the terminator, so at least two are needed to add a character.
    if (s->bytes_left < 2) return;
    va_list args;
    va_start(args, format);
    const int32_t n = util_bounded_vprintf(s->cursor, static_cast<size_t>(s->bytes_left), format, args);
    va_end(args);
    if (n > 0) {
        // The step is limited to the space left, so the cursor cannot pass the buffer's end even
        // if the formatter reports a length greater than what fitted. With 10 bytes left and a
        // result of 25, bytes_left becomes 0 and later calls return early.
        const int32_t step = n < s->bytes_left ? n : s->bytes_left;
        s->cursor += step;
        s->bytes_left -= step;
    }
}

// Fixed-point text of a value with '.' as the decimal point whatever the process locale is.
void format_fixed(char *out, size_t size, double value, int width, int precision) {
    // snprintf follows the process locale, so under one with a decimal comma this yields "0,5000",
    // and the separator has to be exchanged afterwards.
    std::snprintf(out, size, "%*.*f", width, precision, value);
    const char *point = std::localeconv()->decimal_point;
    if (!point || std::strcmp(point, ".") == 0 || point[0] == '\0') return;
    const size_t plen = std::strlen(point);
    if (char *at = std::strstr(out, point)) {
        // Replace the locale's separator by '.', keeping the field width for one-byte points.
        *at = '.';
        // Closes the gap left by a separator of several bytes: one of three bytes shortens the
        // text by two. The added 1 moves the terminator along; for a one-byte separator the move
        // changes nothing.
        std::memmove(at + 1, at + plen, std::strlen(at + plen) + 1);
    }
}

// A value outside the table is printed as its number, so a malformed token still gives readable
// output and never indexes past the names.
void print_table_name(zirc_print_context *ctx, const char *const *names, uint32_t count, uint32_t value) {
    if (value < count)
        ctx->print(ctx, "%s", names[value]);
    else
        ctx->print(ctx, "%u", value);
}

// The table length is deduced from the array type, so the bound follows when names are added to a
// table.
template <size_t N>
void print_name(zirc_print_context *ctx, const char *const (&names)[N], uint32_t value) {
    print_table_name(ctx, names, N, value);
}

void print_mask(zirc_print_context *ctx, uint32_t mask) {
    // A full mask is the usual case and is left out. Otherwise the set channels are listed in
    // order, so 0x5 prints ".xz", while an empty mask prints only the dot.
    if (mask == 0xF) return;
    ctx->print(ctx, ".");
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) ctx->print(ctx, "%c", channel_letters[c]);
}

// Values with these semantics exist once per patch and not per vertex, so on_declaration gives
// them no empty vertex bracket in the tessellation stages.
bool is_patch_semantic(uint32_t name) {
    return name == ZIRC_SEMANTIC_PRIMID || name == ZIRC_SEMANTIC_PATCH ||
           name == ZIRC_SEMANTIC_TESSOUTER || name == ZIRC_SEMANTIC_TESSINNER;
}

void print_relative(zirc_print_context *ctx, zirc_token indirect, int32_t offset) {
    ctx->print(ctx, "%s[%d].%c", zirc_file_name(zirc_get(indirect, ZIRC_IND_FILE)),
               zirc_get_s16(indirect, ZIRC_IND_INDEX), channel_letters[zirc_get(indirect, ZIRC_IND_SWIZZLE)]);
    // A negative offset brings its own sign through %d: 4 is appended as "+4", -2 as "-2", and 0
    // is left out.
    if (offset != 0) ctx->print(ctx, "%s%d", offset > 0 ? "+" : "", offset);
}

// With a relative index the number from the register or dimension word is no longer the index
// itself but the constant added to the address register. An array id of 0 means none and is not
// shown.
void print_bracket(zirc_print_context *ctx, bool relative, zirc_token indirect, int32_t index) {
    if (relative) {
        ctx->print(ctx, "[");
        print_relative(ctx, indirect, index);
        ctx->print(ctx, "]");
        const uint32_t array_id = zirc_get(indirect, ZIRC_IND_ARRAY_ID);
        if (array_id) ctx->print(ctx, "(%d)", static_cast<int32_t>(array_id));
    } else {
        ctx->print(ctx, "[%d]", index);
    }
}

// The dimension comes before the register index, so dimension 1 and index 3 print as "[1][3]".
// Either bracket can be relative on its own, each with its own indirect word. Masks, swizzles and
// modifiers are left to the caller.
void print_register(zirc_print_context *ctx, const zirc_decoded_operand *op, bool is_dst) {
    const zirc_token r = op->register_word;
    const uint32_t file = zirc_get(r, is_dst ? ZIRC_DST_FILE : ZIRC_SRC_FILE);
    ctx->print(ctx, "%s", zirc_file_name(file));
    if (zirc_get(r, is_dst ? ZIRC_DST_DIMENSION : ZIRC_SRC_DIMENSION))
        print_bracket(ctx, zirc_get(op->dimension_word, ZIRC_DIM_INDIRECT), op->dimension_indirect_word,
                      zirc_get_s16(op->dimension_word, ZIRC_DIM_INDEX));
    print_bracket(ctx, zirc_get(r, is_dst ? ZIRC_DST_INDIRECT : ZIRC_SRC_INDIRECT), op->indirect_word,
                  zirc_get_s16(r, is_dst ? ZIRC_DST_INDEX : ZIRC_SRC_INDEX));
}

bool on_start(zirc_walker *walker) {
    // The hooks receive the walker but need the context around it. This cast, repeated in each
    // hook, relies on the walker being the first member of the context.
    auto *ctx = reinterpret_cast<zirc_print_context *>(walker);
    print_name(ctx, zirc_processor_names, zirc_get(walker->processor, ZIRC_PROCESSOR));
    ctx->print(ctx, "\n");
    return true;
}

bool on_declaration(zirc_walker *walker, const zirc_decoded_decl *d) {
    auto *ctx = reinterpret_cast<zirc_print_context *>(walker);
    const uint32_t processor = zirc_get(walker->processor, ZIRC_PROCESSOR);
    const zirc_token w = d->decl_word;
    const uint32_t file = zirc_get(w, ZIRC_DECL_FILE);
    // Read before the semantic flag is tested, because the bracket decision below needs it. In a
    // parsed declaration without a semantic the word is 0.
    const uint32_t name = zirc_get(d->semantic_word, ZIRC_SEMANTIC_NAME);
    ctx->print(ctx, "DCL %s", zirc_file_name(file));
    const bool tess = processor == ZIRC_PROCESSOR_TESS_CTRL || processor == ZIRC_PROCESSOR_TESS_EVAL;
    // Marks registers that have one instance per vertex: all geometry inputs, and the inputs of
    // both tessellation stages and the outputs of the control stage unless they belong to the
    // patch.
    if ((file == ZIRC_FILE_INPUT &&
         (processor == ZIRC_PROCESSOR_GEOMETRY || (tess && !is_patch_semantic(name)))) ||
        (file == ZIRC_FILE_OUTPUT && processor == ZIRC_PROCESSOR_TESS_CTRL && !is_patch_semantic(name)))
        ctx->print(ctx, "[]");
    if (zirc_get(w, ZIRC_DECL_DIMENSION))
        ctx->print(ctx, "[%d]", static_cast<int32_t>(zirc_get(d->dimension_word, ZIRC_DECL_DIM_INDEX_2D)));
    const uint32_t first = zirc_get(d->range_word, ZIRC_RANGE_FIRST);
    const uint32_t last = zirc_get(d->range_word, ZIRC_RANGE_LAST);
    ctx->print(ctx, "[%d", static_cast<int32_t>(first));
    // The range is inclusive and shortened when it covers one register: 2 to 5 prints "[2..5]", 3
    // to 3 prints "[3]".
    if (last != first) ctx->print(ctx, "..%d", static_cast<int32_t>(last));
    ctx->print(ctx, "]");
    print_mask(ctx, zirc_get(w, ZIRC_DECL_USAGE_MASK));
    if (zirc_get(w, ZIRC_DECL_ARRAY))
        ctx->print(ctx, ", ARRAY(%d)", static_cast<int32_t>(zirc_get(d->array_word, ZIRC_ARRAY_ID)));
    if (zirc_get(w, ZIRC_DECL_LOCAL)) ctx->print(ctx, ", LOCAL");
    if (zirc_get(w, ZIRC_DECL_SEMANTIC)) {
        const uint32_t index = zirc_get(d->semantic_word, ZIRC_SEMANTIC_INDEX);
        ctx->print(ctx, ", ");
        print_name(ctx, zirc_semantic_names, name);
        // An index of 0 is left out, except for the two semantics that are numbered by nature,
        // where it is always shown.
        if (index != 0 || name == ZIRC_SEMANTIC_GENERIC || name == ZIRC_SEMANTIC_TEXCOORD)
            ctx->print(ctx, "[%u]", index);
    }
    if (file == ZIRC_FILE_RESOURCE) {
        ctx->print(ctx, ", ");
        print_name(ctx, zirc_texture_names, zirc_get(d->resource_word, ZIRC_RESOURCE_TARGET));
        if (zirc_get(d->resource_word, ZIRC_RESOURCE_WRITABLE)) ctx->print(ctx, ", WR");
        if (zirc_get(d->resource_word, ZIRC_RESOURCE_RAW)) ctx->print(ctx, ", RAW");
    }
    if (file == ZIRC_FILE_SAMPLER_VIEW) {
        const zirc_token sv = d->sampler_view_word;
        ctx->print(ctx, ", ");
        print_name(ctx, zirc_texture_names, zirc_get(sv, ZIRC_SVIEW_TARGET));
        ctx->print(ctx, ", ");
        const uint32_t rt[4] = {zirc_get(sv, ZIRC_SVIEW_RETURN_X), zirc_get(sv, ZIRC_SVIEW_RETURN_Y),
                                zirc_get(sv, ZIRC_SVIEW_RETURN_Z), zirc_get(sv, ZIRC_SVIEW_RETURN_W)};
        // Four equal return types are printed once; if one differs, all four are listed in x, y,
        // z, w order.
        if (rt[0] == rt[1] && rt[1] == rt[2] && rt[2] == rt[3]) {
            print_name(ctx, zirc_return_type_names, rt[0]);
        } else {
            for (uint32_t c = 0; c < 4; ++c) {
                if (c) ctx->print(ctx, ", ");
                print_name(ctx, zirc_return_type_names, rt[c]);
            }
        }
    }
    if (zirc_get(w, ZIRC_DECL_INTERPOLATE)) {
        // The mode is shown for fragment inputs only, whereas location and wrap below are printed
        // for any declaration that carries the interpolation word and has them non-zero.
        if (processor == ZIRC_PROCESSOR_FRAGMENT && file == ZIRC_FILE_INPUT) {
            ctx->print(ctx, ", ");
            print_name(ctx, zirc_interpolation_names, zirc_get(d->interp_word, ZIRC_INTERP_MODE));
        }
        const uint32_t location = zirc_get(d->interp_word, ZIRC_INTERP_LOCATION);
        if (location) {
            ctx->print(ctx, ", ");
            print_name(ctx, zirc_interp_location_names, location);
        }
        const uint32_t wrap = zirc_get(d->interp_word, ZIRC_INTERP_CYLWRAP);
        if (wrap) {
            ctx->print(ctx, ", CYLWRAP_");
            // One letter per set bit, so a wrap mask of 0x5 prints "CYLWRAP_XZ".
            for (uint32_t c = 0; c < 4; ++c)
                if (wrap & (1u << c)) ctx->print(ctx, "%c", "XYZW"[c]);
        }
    }
    if (zirc_get(w, ZIRC_DECL_INVARIANT)) ctx->print(ctx, ", INVARIANT");
    ctx->print(ctx, "\n");
    return true;
}

bool on_immediate(zirc_walker *walker, const zirc_decoded_imm *imm) {
    auto *ctx = reinterpret_cast<zirc_print_context *>(walker);
    const uint32_t type = zirc_get(imm->imm_word, ZIRC_IMM_DATA_TYPE);
    uint32_t count = zirc_get(imm->imm_word, ZIRC_IMM_NR_TOKENS);
    // The token count includes the first word. The test for 0 keeps the unsigned subtraction from
    // wrapping round to a huge count, and the limit below keeps the loop within the record's four
    // values.
    count = count ? count - 1 : 0;
    if (count > 4) count = 4;
    // Immediates carry no number of their own; it comes from their order in the program, so the
    // counter must advance exactly once per immediate.
    ctx->print(ctx, "IMM[%d] ", static_cast<int32_t>(ctx->immediate_number++));
    print_name(ctx, zirc_imm_type_names, type);
    ctx->print(ctx, " {");
    char text[352];  // the longest "%10.8f" of a double (-DBL_MAX) is 319 characters
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t last = i;
        switch (type) {
        case ZIRC_IMM_FLOAT32: {
            float f;
            // The token holds the bits of the float. memcpy reinterprets them without breaking the
            // aliasing rules.
            std::memcpy(&f, &imm->values[i], sizeof f);
            format_fixed(text, sizeof text, f, 10, 4);
            ctx->print(ctx, "%s", text);
            break;
        }
        case ZIRC_IMM_UINT32: ctx->print(ctx, "%u", imm->values[i]); break;
        case ZIRC_IMM_INT32: ctx->print(ctx, "%d", static_cast<int32_t>(imm->values[i])); break;
        case ZIRC_IMM_FLOAT64: {
            // A double needs two words, so an unpaired last word prints no number and is not
            // combined with whatever lies behind it.
            if (i + 1 >= count) break;
            // The low half comes first: for 1.0 the words are 0x00000000 and then 0x3FF00000.
            const uint64_t bits = (static_cast<uint64_t>(imm->values[i + 1]) << 32) | imm->values[i];
            double d;
            std::memcpy(&d, &bits, sizeof d);
            format_fixed(text, sizeof text, d, 10, 8);
            ctx->print(ctx, "%s", text);
            // Steps over the second word of the pair and moves last to it, so the comma test looks
            // behind the whole double. With four words, last is 1 after the first pair and a comma
            // follows; after the second it is 3 and none does.
            last = ++i;
            break;
        }
        default: break;
        }
        if (last + 1 < count) ctx->print(ctx, ", ");
    }
    ctx->print(ctx, "}\n");
    return true;
}

bool on_property(zirc_walker *walker, const zirc_decoded_prop *prop) {
    auto *ctx = reinterpret_cast<zirc_print_context *>(walker);
    const uint32_t name = zirc_get(prop->prop_word, ZIRC_PROP_NAME);
    uint32_t count = zirc_get(prop->prop_word, ZIRC_ITEM_NR_TOKENS);
    ctx->print(ctx, "PROPERTY ");
    print_name(ctx, zirc_property_names, name);
    if (count > 1) {
        // Takes off the first word and stops at the eight values the record has room for. The
        // count is known to exceed 1 here, so the subtraction cannot wrap.
        count = count - 1 > 8 ? 8 : count - 1;
        ctx->print(ctx, " ");
        for (uint32_t i = 0; i < count; ++i) {
            if (i) ctx->print(ctx, ", ");
            const uint32_t v = prop->values[i];
            // Some properties hold enumeration values and are shown by name; the rest print as
            // signed numbers.
            switch (name) {
            case ZIRC_PROPERTY_GS_INPUT_PRIM:
            case ZIRC_PROPERTY_GS_OUTPUT_PRIM: print_name(ctx, zirc_primitive_names, v); break;
            case ZIRC_PROPERTY_FS_COORD_ORIGIN: print_name(ctx, zirc_coord_origin_names, v); break;
            case ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER: print_name(ctx, zirc_pixel_center_names, v); break;
            default: ctx->print(ctx, "%d", static_cast<int32_t>(v)); break;
            }
        }
    }
    ctx->print(ctx, "\n");
    return true;
}

bool on_instruction(zirc_walker *walker, const zirc_decoded_insn *insn) {
    auto *ctx = reinterpret_cast<zirc_print_context *>(walker);
    const zirc_token w = insn->insn_word;
    const uint32_t opcode = zirc_get(w, ZIRC_INSN_OPCODE);
    const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
    ctx->print(ctx, "%3u: ", ctx->instruction_number++);
    // The dedent comes before the line's own indentation and the indent after it, so an opcode
    // that closes a block lines up with the one that opened it, and one that does both sits a
    // level further out than the code around it.
    if (info) ctx->indent -= info->pre_dedent;
    // If more blocks were closed than opened the level is negative; the loop then prints nothing,
    // and the line starts at the left edge.
    for (int32_t i = 0; i < ctx->indent; ++i) ctx->print(ctx, "  ");
    if (info) ctx->indent += info->post_indent;
    if (zirc_get(w, ZIRC_INSN_PREDICATE)) {
        const zirc_token p = insn->predicate_word;
        ctx->print(ctx, "(%sPRED[%d]", zirc_get(p, ZIRC_PRED_NEGATE) ? "!" : "", zirc_get_s16(p, ZIRC_PRED_INDEX));
        const uint32_t s[4] = {zirc_get(p, ZIRC_PRED_SWIZZLE_X), zirc_get(p, ZIRC_PRED_SWIZZLE_Y),
                               zirc_get(p, ZIRC_PRED_SWIZZLE_Z), zirc_get(p, ZIRC_PRED_SWIZZLE_W)};
        // The identity swizzle is left out here and for sources below, so a suffix appears only
        // where components are really rearranged.
        if (s[0] != 0 || s[1] != 1 || s[2] != 2 || s[3] != 3)
            ctx->print(ctx, ".%c%c%c%c", channel_letters[s[0]], channel_letters[s[1]], channel_letters[s[2]],
                       channel_letters[s[3]]);
        ctx->print(ctx, ") ");
    }
    // Numbers above the table print as their value, so the line still says what was there.
    if (info)
        ctx->print(ctx, "%s", info->mnemonic);
    else
        ctx->print(ctx, "%u", opcode);
    if (zirc_get(w, ZIRC_INSN_SATURATE)) ctx->print(ctx, "_SAT");
    // Shared by both operand loops, so that only the very first operand, destination or source,
    // goes without a leading comma.
    uint32_t operand = 0;
    const uint32_t nd = zirc_get(w, ZIRC_INSN_NUM_DST), ns = zirc_get(w, ZIRC_INSN_NUM_SRC);
    // The counts come from the instruction word and may exceed the slots of the record; the second
    // test keeps the loop inside them.
    for (uint32_t i = 0; i < nd && i < 2; ++i, ++operand) {
        ctx->print(ctx, "%s ", operand ? "," : "");
        print_register(ctx, &insn->dst[i], true);
        print_mask(ctx, zirc_get(insn->dst[i].register_word, ZIRC_DST_WRITE_MASK));
    }
    for (uint32_t i = 0; i < ns && i < 5; ++i, ++operand) {
        const zirc_token r = insn->src[i].register_word;
        ctx->print(ctx, "%s ", operand ? "," : "");
        if (zirc_get(r, ZIRC_SRC_NEGATE)) ctx->print(ctx, "-");
        if (zirc_get(r, ZIRC_SRC_ABSOLUTE)) ctx->print(ctx, "|");
        print_register(ctx, &insn->src[i], false);
        const uint32_t s[4] = {zirc_src_swizzle(r, 0), zirc_src_swizzle(r, 1), zirc_src_swizzle(r, 2),
                               zirc_src_swizzle(r, 3)};
        if (s[0] != 0 || s[1] != 1 || s[2] != 2 || s[3] != 3)
            ctx->print(ctx, ".%c%c%c%c", channel_letters[s[0]], channel_letters[s[1]], channel_letters[s[2]],
                       channel_letters[s[3]]);
        if (zirc_get(r, ZIRC_SRC_ABSOLUTE)) ctx->print(ctx, "|");
    }
    if (zirc_get(w, ZIRC_INSN_TEXTURE)) {
        // Opcodes from SAMPLE to GATHER4 print no texture target. The test depends on their
        // numbers forming one unbroken range. Texel offsets are printed for these too.
        if (opcode < ZIRC_OPCODE_SAMPLE || opcode > ZIRC_OPCODE_GATHER4) {
            ctx->print(ctx, ", ");
            print_name(ctx, zirc_texture_names, zirc_get(insn->texture_word, ZIRC_TEXTURE_TARGET));
        }
        uint32_t offsets = zirc_get(insn->texture_word, ZIRC_TEXTURE_NUM_OFFSETS);
        // The record holds four offsets, while the count field may ask for more.
        if (offsets > 4) offsets = 4;
        for (uint32_t i = 0; i < offsets; ++i) {
            const zirc_token t = insn->texel_offsets[i];
            ctx->print(ctx, ", %s[%d].%c%c%c", zirc_file_name(zirc_get(t, ZIRC_OFFSET_FILE)),
                       zirc_get_s16(t, ZIRC_OFFSET_INDEX), channel_letters[zirc_get(t, ZIRC_OFFSET_SWIZZLE_X)],
                       channel_letters[zirc_get(t, ZIRC_OFFSET_SWIZZLE_Y)],
                       channel_letters[zirc_get(t, ZIRC_OFFSET_SWIZZLE_Z)]);
        }
    }
    // The label is printed for these opcodes whatever the label flag says. A parsed instruction
    // without a label word has 0 there and ends in " :0".
    switch (opcode) {
    case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: case ZIRC_OPCODE_ELSE:
    case ZIRC_OPCODE_BGNLOOP: case ZIRC_OPCODE_BGNSUB: case ZIRC_OPCODE_ENDLOOP:
        ctx->print(ctx, " :%u", zirc_get(insn->label_word, ZIRC_LABEL));
        break;
    default: break;
    }
    ctx->print(ctx, "\n");
    return true;
}

// Clears the whole context first, so numbering and indentation begin anew and nothing is carried
// over from an earlier print. on_finish is not set, and zirc_walk_tokens treats a missing hook as
// success.
void init_context(zirc_print_context *ctx, void (*print)(zirc_print_context *, const char *, ...)) {
    *ctx = zirc_print_context{};
    ctx->walker.on_start = on_start;
    ctx->walker.on_instruction = on_instruction;
    ctx->walker.on_declaration = on_declaration;
    ctx->walker.on_immediate = on_immediate;
    ctx->walker.on_property = on_property;
    ctx->print = print;
}

void init_string_context(zirc_print_string_context *s, char *buffer, uint32_t size) {
    init_context(&s->base, print_to_string);
    s->buffer = buffer;
    s->cursor = buffer;
    // The remaining space is a signed 32-bit count, so larger sizes are cut to its maximum and
    // cannot turn negative.
    s->bytes_left = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
    // The buffer becomes an empty string at once, which is also the final result if nothing is
    // ever printed. With size 0 it is not touched.
    if (size) buffer[0] = '\0';
}

}  // namespace

void zirc_print_tokens(const zirc_token *tokens) {
    zirc_print_context ctx;
    init_context(&ctx, print_to_log);
    zirc_parser parser;
    // A header that zirc_parse_init refuses produces no output at all.
    if (!zirc_parse_init(&parser, tokens)) return;
    zirc_walk_tokens(&ctx.walker, &parser);
}

void zirc_print_tokens_to_string(const zirc_token *tokens, char *buffer, uint32_t size) {
    zirc_print_string_context ctx;
    // Set up before the header is checked, so that the caller gets an empty string and not an
    // uninitialised buffer when the tokens are refused.
    init_string_context(&ctx, buffer, size);
    zirc_parser parser;
    if (!zirc_parse_init(&parser, tokens)) return;
    zirc_walk_tokens(&ctx.base.walker, &parser);
}

void zirc_print_instruction(const zirc_decoded_insn *insn, uint32_t n) {
    zirc_print_context ctx;
    init_context(&ctx, print_to_log);
    // The caller supplies the number shown before the instruction. Each call has a fresh context,
    // so the line is never indented by blocks opened in earlier calls.
    ctx.instruction_number = ctx.immediate_number = n;
    on_instruction(&ctx.walker, insn);
}

void zirc_print_instruction_to_string(const zirc_decoded_insn *insn, uint32_t n, char *buffer,
                                      uint32_t size) {
    zirc_print_string_context ctx;
    init_string_context(&ctx, buffer, size);
    // Must follow init_string_context, which clears the counters.
    ctx.base.instruction_number = ctx.base.immediate_number = n;
    on_instruction(&ctx.base.walker, insn);
}

void zirc_print_declaration(const zirc_decoded_decl *decl) {
    zirc_print_context ctx;
    init_context(&ctx, print_to_log);
    // No walk runs here to fill in the processor, yet on_declaration chooses its brackets and
    // interpolation text by it. As a fragment declaration an input shows its interpolation mode
    // and gets no vertex bracket.
    ctx.walker.processor = ZIRC_PROCESSOR_FRAGMENT;
    on_declaration(&ctx.walker, decl);
}

void zirc_print_immediate(const zirc_decoded_imm *imm) {
    zirc_print_context ctx;
    init_context(&ctx, print_to_log);
    // The counter of the fresh context is 0, so a lone immediate is labelled IMM[0].
    on_immediate(&ctx.walker, imm);
}

void zirc_print_property(const zirc_decoded_prop *prop) {
    zirc_print_context ctx;
    init_context(&ctx, print_to_log);
    on_property(&ctx.walker, prop);
}
