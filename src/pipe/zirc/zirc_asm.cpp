// The ZIRC text assembler: one left-to-right pass building decoded items and encoding them.
#include "pipe/zirc/zirc_asm.h"

#include <cstring>

#include "pipe/zirc/zirc_check.h"
#include "pipe/zirc/zirc_parse.h"
#include "util/debug_log.h"
#include "util/numeric.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void skip_space(const char **cur) {
    while (is_space(**cur)) ++*cur;
}

// Matches an upper-case name against the text ignoring case, as a whole word.
bool match_word(const char **cur, const char *name) {
    const char *p = *cur;
    for (; *name; ++name, ++p)
        if (to_upper(*p) != *name) return false;
    if (is_word_char(*p)) return false;
    *cur = p;
    return true;
}

// Matches the name as a prefix, whatever follows it.
bool match_prefix(const char **cur, const char *name) {
    const char *p = *cur;
    for (; *name; ++name, ++p)
        if (to_upper(*p) != *name) return false;
    *cur = p;
    return true;
}

template <size_t N>
bool match_name(const char **cur, const char *const (&names)[N], uint32_t *value) {
    for (uint32_t i = 0; i < N; ++i)
        if (match_word(cur, names[i])) {
            *value = i;
            return true;
        }
    return false;
}

bool parse_uint(const char **cur, uint32_t *value) {
    const char *p = *cur;
    if (!is_digit(*p)) return false;
    uint32_t v = 0;
    while (is_digit(*p)) v = v * 10u + static_cast<uint32_t>(*p++ - '0');  // wraps: no overflow check
    *value = v;
    *cur = p;
    return true;
}

bool parse_int(const char **cur, int32_t *value) {
    const char *p = *cur;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v;
    if (!parse_uint(&p, &v)) return false;
    *value = static_cast<int32_t>(negative ? 0u - v : v);
    *cur = p;
    return true;
}

// Float syntax: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
bool scan_float(const char **cur, double *value) {
    const char *p = *cur;
    if (*p == '+' || *p == '-') ++p;
    uint32_t digits = 0;
    while (is_digit(*p)) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (!is_digit(*e)) return false;
        while (is_digit(*e)) ++e;
        p = e;
    }
    char text[512];  // room for every value the printer writes (at most 319 characters)
    const size_t n = static_cast<size_t>(p - *cur);
    if (n >= sizeof text) return false;
    std::memcpy(text, *cur, n);
    text[n] = '\0';
    *value = util_parse_double(text);
    *cur = p;
    return true;
}

struct assembler {
    zirc_asm_state *s;

    bool fail(const char *reason) {
        int32_t line = 1, column = 1;
        for (const char *p = s->text; p < s->cursor && *p; ++p) {
            if (*p == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        debug_trace("\nZIRC asm error: %s [%d : %d] \n", reason, line, column);
        return false;
    }

    bool expect(char c, const char *reason) {
        if (*s->cursor != c) return fail(reason);
        ++s->cursor;
        return true;
    }

    bool put(zirc_token w) {
        if (s->out_cursor >= s->out_end) return false;
        *s->out_cursor++ = w;
        return true;
    }

    uint32_t room() const { return static_cast<uint32_t>(s->out_end - s->out_cursor); }

    void skip() { skip_space(&s->cursor); }

    // ", " with white space on both sides; the cursor moves only when a comma is there.
    bool try_comma() {
        const char *p = s->cursor;
        skip_space(&p);
        if (*p != ',') return false;
        ++p;
        skip_space(&p);
        s->cursor = p;
        return true;
    }

    bool parse_file(uint32_t *file) {
        if (match_name(&s->cursor, zirc_file_names, file)) return true;
        return fail("Unknown register file");
    }

    // A mask of x y z w letters after '.', in order; none means all four channels.
    bool parse_mask(uint32_t *mask) {
        const char *p = s->cursor;
        skip_space(&p);
        if (*p != '.') {
            *mask = 0xF;
            return true;
        }
        ++p;
        skip_space(&p);
        uint32_t m = 0;
        const char letters[4] = {'X', 'Y', 'Z', 'W'};
        for (uint32_t c = 0; c < 4; ++c)
            if (to_upper(*p) == letters[c]) m |= 1u << c, ++p;
        s->cursor = p;
        if (m == 0) return fail("Writemask expected");
        *mask = m;
        return true;
    }

    static bool selector(char c, uint32_t *sel) {
        switch (to_upper(c)) {
        case 'X': *sel = 0; return true;
        case 'Y': *sel = 1; return true;
        case 'Z': *sel = 2; return true;
        case 'W': *sel = 3; return true;
        default: return false;
        }
    }

    // Optional ". xyzw" of exactly n letters; with fewer the '.' stays unread.
    void parse_selectors(uint32_t n, uint32_t *sel) {
        const char *p = s->cursor;
        skip_space(&p);
        if (*p != '.') return;
        ++p;
        skip_space(&p);
        uint32_t tmp[4];
        for (uint32_t i = 0; i < n; ++i)
            if (!selector(p[i], &tmp[i])) return;
        for (uint32_t i = 0; i < n; ++i) sel[i] = tmp[i];
        s->cursor = p + n;
    }

    // "[ number ]" after a file name, white space allowed inside and before.
    bool parse_plain_index(uint32_t *index) {
        skip();
        if (!expect('[', "Expected `['")) return false;
        skip();
        if (!parse_uint(&s->cursor, index)) return fail("Expected literal unsigned integer");
        skip();
        return expect(']', "Expected `]'");
    }

    // ---- register brackets ----

    struct bracket {
        bool relative;
        zirc_token indirect;  // the indirect word when relative
        int32_t index;
    };

    bool parse_bracket(bracket *b) {
        *b = bracket{};
        skip();
        uint32_t file;
        const char *p = s->cursor;
        if (match_name(&p, zirc_file_names, &file)) {
            s->cursor = p;
            uint32_t index;
            if (!parse_plain_index(&index)) return false;
            uint32_t swizzle = 0;
            const char *q = s->cursor;
            skip_space(&q);
            if (*q == '.') {
                ++q;
                skip_space(&q);
                s->cursor = q;
                if (!selector(*q, &swizzle))
                    return fail("Expected indirect register swizzle component `x', `y', `z' or `w'");
                ++s->cursor;
            }
            skip();
            int32_t offset = 0;
            if ((*s->cursor == '+' || *s->cursor == '-') && is_digit(s->cursor[1])) parse_int(&s->cursor, &offset);
            b->relative = file != ZIRC_FILE_NULL;
            b->index = offset;
            if (b->relative) {
                zirc_token w = zirc_set(0, ZIRC_IND_FILE, file);
                w = zirc_set(w, ZIRC_IND_INDEX, index & 0xFFFFu);
                b->indirect = zirc_set(w, ZIRC_IND_SWIZZLE, swizzle);
            }
        } else {
            uint32_t index;
            if (!parse_uint(&s->cursor, &index)) return fail("Expected literal unsigned integer");
            b->index = static_cast<int32_t>(index);
        }
        skip();
        if (!expect(']', "Expected `]'")) return false;
        if (*s->cursor == '(') {
            ++s->cursor;
            skip();
            uint32_t array_id;
            if (!parse_uint(&s->cursor, &array_id)) return fail("Expected literal unsigned integer");
            skip();
            if (!expect(')', "Expected `)'")) return false;
            if (b->relative) b->indirect = zirc_set(b->indirect, ZIRC_IND_ARRAY_ID, array_id);
        }
        return true;
    }

    // File, "[" bracket, optionally a second "[" bracket; fills the operand's words.
    bool parse_register(zirc_decoded_operand *op, bool is_dst) {
        uint32_t file;
        if (!parse_file(&file)) return false;
        skip();
        if (!expect('[', "Expected `['")) return false;
        bracket first, second;
        if (!parse_bracket(&first)) return false;
        const char *p = s->cursor;
        skip_space(&p);
        bool two = false;
        if (*p == '[') {
            s->cursor = p + 1;
            if (!parse_bracket(&second)) return false;
            two = true;
        }
        const bracket &reg = two ? second : first;
        zirc_token &w = op->register_word;
        w = zirc_set(w, is_dst ? ZIRC_DST_FILE : ZIRC_SRC_FILE, file);
        w = zirc_set_s16(w, is_dst ? ZIRC_DST_INDEX : ZIRC_SRC_INDEX, reg.index);
        w = zirc_set(w, is_dst ? ZIRC_DST_INDIRECT : ZIRC_SRC_INDIRECT, reg.relative);
        if (reg.relative) op->indirect_word = reg.indirect;
        if (two) {
            w = zirc_set(w, is_dst ? ZIRC_DST_DIMENSION : ZIRC_SRC_DIMENSION, 1);
            op->dimension_word = zirc_set_s16(zirc_set(0, ZIRC_DIM_INDIRECT, first.relative), ZIRC_DIM_INDEX, first.index);
            if (first.relative) op->dimension_indirect_word = first.indirect;
        }
        return true;
    }

    bool parse_dst(zirc_decoded_operand *op) {
        op->register_word = ZIRC_DEFAULT_DST;
        if (!parse_register(op, true)) return false;
        uint32_t mask;
        if (!parse_mask(&mask)) return false;
        op->register_word = zirc_set(op->register_word, ZIRC_DST_WRITE_MASK, mask);
        return true;
    }

    bool parse_src(zirc_decoded_operand *op) {
        op->register_word = ZIRC_DEFAULT_SRC;
        bool negate = false, absolute = false;
        if (*s->cursor == '-') {
            negate = true;
            ++s->cursor;
            skip();
        }
        if (*s->cursor == '|') {
            absolute = true;
            ++s->cursor;
            skip();
        }
        if (!parse_register(op, false)) return false;
        uint32_t sel[4] = {0, 1, 2, 3};
        parse_selectors(4, sel);
        zirc_token &w = op->register_word;
        for (uint32_t c = 0; c < 4; ++c) w = zirc_set_src_swizzle(w, sel[c], c);
        w = zirc_set(w, ZIRC_SRC_NEGATE, negate);
        w = zirc_set(w, ZIRC_SRC_ABSOLUTE, absolute);
        if (absolute) {
            skip();
            if (!expect('|', "Expected `|'")) return false;
        }
        return true;
    }

    // ---- items ----

    bool parse_range(uint32_t *first, uint32_t *last) {
        skip();
        if (is_digit(*s->cursor)) {
            parse_uint(&s->cursor, first);
            *last = *first;
            skip();
            if (s->cursor[0] == '.' && s->cursor[1] == '.') {
                s->cursor += 2;
                skip();
                if (!parse_uint(&s->cursor, last)) return fail("Expected literal unsigned integer");
                skip();
            }
        } else if (s->implied_vertex_count != 0) {
            *first = 0;
            *last = s->implied_vertex_count - 1u;
        } else {
            return fail("Expected literal unsigned integer");
        }
        if (*s->cursor != ']') return fail("Expected `]' or `..'");
        ++s->cursor;
        return true;
    }

    bool parse_declaration() {
        if (!is_space(*s->cursor)) return fail("Syntax error");
        skip();
        zirc_decoded_decl d = zirc_default_decl();
        uint32_t file;
        if (!parse_file(&file)) return false;
        skip();
        if (!expect('[', "Expected `['")) return false;
        uint32_t first, last, first2 = 0, last2 = 0;
        if (!parse_range(&first, &last)) return false;
        bool two = false;
        const char *p = s->cursor;
        skip_space(&p);
        if (*p == '[') {
            s->cursor = p + 1;
            if (!parse_range(&first2, &last2)) return false;
            two = true;
        }
        if (two) {
            const bool per_vertex =
                (file == ZIRC_FILE_INPUT &&
                 (s->processor == ZIRC_PROCESSOR_GEOMETRY || s->processor == ZIRC_PROCESSOR_TESS_EVAL)) ||
                ((file == ZIRC_FILE_INPUT || file == ZIRC_FILE_OUTPUT) && s->processor == ZIRC_PROCESSOR_TESS_CTRL);
            if (!per_vertex) {
                d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_DIMENSION, 1);
                d.dimension_word = zirc_set(0, ZIRC_DECL_DIM_INDEX_2D, first);
            }
            first = first2;
            last = last2;
        }
        d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_FILE, file);
        d.range_word = zirc_set(zirc_set(0, ZIRC_RANGE_FIRST, first), ZIRC_RANGE_LAST, last);
        uint32_t mask;
        if (!parse_mask(&mask)) return false;
        d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_USAGE_MASK, mask);

        const char *before_comma = s->cursor;
        bool comma = try_comma();
        if (comma) {
            const char *q = s->cursor;
            if (match_prefix(&q, "ARRAY") && *q == '(') {
                s->cursor = q + 1;
                skip();
                int32_t id;
                if (!parse_int(&s->cursor, &id)) return fail("Expected literal integer");
                skip();
                if (!expect(')', "Expected `)'")) return false;
                d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_ARRAY, 1);
                d.array_word = zirc_set(0, ZIRC_ARRAY_ID, static_cast<uint32_t>(id));
                before_comma = s->cursor;
                comma = try_comma();
            }
        }
        const bool vs_input = file == ZIRC_FILE_INPUT && s->processor == ZIRC_PROCESSOR_VERTEX;
        if (vs_input) {
            if (comma) s->cursor = before_comma;  // left for the next item
        } else if (file == ZIRC_FILE_RESOURCE) {
            if (!comma) return fail("Expected `,'");
            uint32_t target;
            if (!match_name(&s->cursor, zirc_texture_names, &target)) return fail("Expected texture target");
            d.resource_word = zirc_set(0, ZIRC_RESOURCE_TARGET, target);
            // Any number of ", RAW" and ", WR"; a comma before another word goes on to the
            // interpolation attributes below.
            for (;;) {
                before_comma = s->cursor;
                comma = try_comma();
                if (!comma) break;
                if (match_word(&s->cursor, "RAW")) {
                    d.resource_word = zirc_set(d.resource_word, ZIRC_RESOURCE_RAW, 1);
                } else if (match_word(&s->cursor, "WR")) {
                    d.resource_word = zirc_set(d.resource_word, ZIRC_RESOURCE_WRITABLE, 1);
                } else {
                    break;
                }
            }
        } else if (file == ZIRC_FILE_SAMPLER_VIEW) {
            if (!comma) return fail("Expected `,'");
            uint32_t target;
            if (!match_name(&s->cursor, zirc_texture_names, &target)) return fail("Expected texture target");
            if (!try_comma()) return fail("Expected `,'");
            uint32_t types[4];
            uint32_t n = 0;
            for (;;) {
                if (!match_name(&s->cursor, zirc_return_type_names, &types[n])) return fail("Expected type name");
                ++n;
                if (n == 4) break;
                if (!try_comma()) break;
            }
            if (n < 4) types[1] = types[2] = types[3] = types[0];
            zirc_token w = zirc_set(0, ZIRC_SVIEW_TARGET, target);
            w = zirc_set(w, ZIRC_SVIEW_RETURN_X, types[0]);
            w = zirc_set(w, ZIRC_SVIEW_RETURN_Y, types[1]);
            w = zirc_set(w, ZIRC_SVIEW_RETURN_Z, types[2]);
            d.sampler_view_word = zirc_set(w, ZIRC_SVIEW_RETURN_W, types[3]);
            before_comma = s->cursor;
            comma = n == 4 && try_comma();  // after fewer names the list ended without a comma
        } else {
            if (comma && match_word(&s->cursor, "LOCAL")) {
                d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_LOCAL, 1);
                before_comma = s->cursor;
                comma = try_comma();
            }
            uint32_t name;
            if (comma && match_name(&s->cursor, zirc_semantic_names, &name)) {
                uint32_t index = 0;
                const char *q = s->cursor;
                skip_space(&q);
                if (*q == '[') {
                    s->cursor = q + 1;
                    skip();
                    if (!parse_uint(&s->cursor, &index)) return fail("Expected literal unsigned integer");
                    skip();
                    if (!expect(']', "Expected `]'")) return false;
                }
                d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_SEMANTIC, 1);
                d.semantic_word = zirc_set(zirc_set(0, ZIRC_SEMANTIC_NAME, name), ZIRC_SEMANTIC_INDEX, index);
                before_comma = s->cursor;
                comma = try_comma();
            }
        }
        // Every file but vertex-program inputs: an interpolation mode, then a location.
        uint32_t mode;
        if (!vs_input && comma) {
            if (!match_name(&s->cursor, zirc_interpolation_names, &mode))
                return fail("Expected semantic or interpolate attribute");
            d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_INTERPOLATE, 1);
            d.interp_word = zirc_set(0, ZIRC_INTERP_MODE, mode);
            before_comma = s->cursor;
            if (try_comma()) {
                uint32_t location;
                if (match_name(&s->cursor, zirc_interp_location_names, &location))
                    d.interp_word = zirc_set(d.interp_word, ZIRC_INTERP_LOCATION, location);
                else
                    s->cursor = before_comma;
            }
        }
        const uint32_t n = zirc_encode_declaration(&d, s->out_cursor, s->header_word, room());
        if (!n) return false;
        s->out_cursor += n;
        return true;
    }

    bool parse_immediate() {
        if (*s->cursor == '[') {
            ++s->cursor;
            skip();
            uint32_t n;
            if (!parse_uint(&s->cursor, &n)) return fail("Expected literal unsigned integer");
            if (n != s->immediates_seen) return fail("Immediates must be sorted");
            skip();
            if (!expect(']', "Expected `]'")) return false;
        }
        if (!is_space(*s->cursor)) return fail("Syntax error");
        skip();
        uint32_t type;
        if (!match_name(&s->cursor, zirc_imm_type_names, &type)) return fail("Expected immediate type");
        skip();
        if (!expect('{', "Expected `{'")) return false;
        zirc_decoded_imm imm = zirc_default_imm();
        imm.imm_word = zirc_set(zirc_set(imm.imm_word, ZIRC_IMM_DATA_TYPE, type), ZIRC_IMM_NR_TOKENS, 5);
        const uint32_t values = type == ZIRC_IMM_FLOAT64 ? 2 : 4;
        for (uint32_t i = 0; i < values; ++i) {
            skip();
            if (i > 0) {
                if (!expect(',', "Expected `,'")) return false;
                skip();
            }
            switch (type) {
            case ZIRC_IMM_FLOAT32: {
                double v;
                if (!scan_float(&s->cursor, &v)) return fail("Expected immediate constant");
                const float f = static_cast<float>(v);
                std::memcpy(&imm.values[i], &f, sizeof f);
                break;
            }
            case ZIRC_IMM_UINT32:
                if (!parse_uint(&s->cursor, &imm.values[i])) return fail("Expected immediate constant");
                break;
            case ZIRC_IMM_INT32: {
                int32_t v;
                if (!parse_int(&s->cursor, &v)) return fail("Expected immediate constant");
                imm.values[i] = static_cast<uint32_t>(v);
                break;
            }
            default: {
                double v;
                if (!scan_double(&v)) return fail("Expected immediate constant");
                uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                imm.values[2 * i] = static_cast<uint32_t>(bits);
                imm.values[2 * i + 1] = static_cast<uint32_t>(bits >> 32);
                break;
            }
            }
        }
        skip();
        if (!expect('}', "Expected `}'")) return false;
        const uint32_t n = zirc_encode_immediate(&imm, s->out_cursor, s->header_word, room());
        if (!n) return false;
        s->out_cursor += n;
        ++s->immediates_seen;
        return true;
    }

    // Decimal doubles, and the infinity and NaN words the string-to-double conversion knows.
    bool scan_double(double *v) {
        const char *p = s->cursor;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (match_word(&p, "INF") || match_word(&p, "INFINITY")) {
            *v = negative ? -__builtin_inf() : __builtin_inf();
        } else if (match_word(&p, "NAN")) {
            *v = negative ? -__builtin_nan("") : __builtin_nan("");
        } else {
            return scan_float(&s->cursor, v);
        }
        s->cursor = p;
        return true;
    }

    bool parse_property() {
        if (!is_space(*s->cursor)) return fail("Syntax error");
        skip();
        char ident[64];
        uint32_t len = 0;
        const char *p = s->cursor;
        if (is_alpha(*p) || *p == '_') {
            while (is_word_char(*p)) {
                if (len + 1 < sizeof ident) ident[len++] = to_upper(*p);
                ++p;
            }
        }
        ident[len] = '\0';
        uint32_t property = ZIRC_PROPERTY_COUNT;
        for (uint32_t i = 0; i < ZIRC_PROPERTY_COUNT; ++i)
            if (std::strcmp(ident, zirc_property_names[i]) == 0) property = i;
        if (property == ZIRC_PROPERTY_COUNT) {
            char reason[96];
            util_bounded_printf(reason, sizeof reason, "\nError: Unknown property : '%s'", ident);
            return fail(reason);
        }
        s->cursor = p;
        skip();
        uint32_t value = 0;
        switch (property) {
        case ZIRC_PROPERTY_GS_INPUT_PRIM:
        case ZIRC_PROPERTY_GS_OUTPUT_PRIM:
            if (!match_name(&s->cursor, zirc_primitive_names, &value))
                return fail("Unknown primitive name as property!");
            if (property == ZIRC_PROPERTY_GS_INPUT_PRIM && s->processor == ZIRC_PROCESSOR_GEOMETRY)
                s->implied_vertex_count = pipe_prim_vertex_count(value) & 0x3F;
            break;
        case ZIRC_PROPERTY_FS_COORD_ORIGIN:
            if (!match_name(&s->cursor, zirc_coord_origin_names, &value))
                return fail("Unknown coord origin as property: must be UPPER_LEFT or LOWER_LEFT!");
            break;
        case ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER:
            if (!match_name(&s->cursor, zirc_pixel_center_names, &value))
                return fail("Unknown coord pixel center as property: must be HALF_INTEGER or INTEGER!");
            break;
        default:
            if (!parse_uint(&s->cursor, &value)) return fail("Expected unsigned integer as property!");
            break;
        }
        zirc_decoded_prop prop = zirc_default_prop();
        prop.prop_word = zirc_set(zirc_set(prop.prop_word, ZIRC_PROP_NAME, property), ZIRC_ITEM_NR_TOKENS, 2);
        prop.values[0] = value;
        const uint32_t n = zirc_encode_property(&prop, s->out_cursor, s->header_word, room());
        if (!n) return false;
        s->out_cursor += n;
        return true;
    }

    bool parse_opcode(zirc_decoded_insn *insn, const zirc_opcode_info **found) {
        for (uint32_t op = 0; op < ZIRC_OPCODE_COUNT; ++op) {
            const zirc_opcode_info *info = zirc_opcode_info_lookup(op);
            if (!info->mnemonic[0]) continue;
            const char *p = s->cursor;
            uint32_t saturate = 0;
            if (!match_word(&p, info->mnemonic)) {
                p = s->cursor;
                if (!match_prefix(&p, info->mnemonic) || !match_word(&p, "_SAT")) continue;
                saturate = 1;
            }
            if (info->num_dst + info->num_src + info->is_tex != 0 && *p != '\0' && !is_space(*p)) continue;
            s->cursor = p;
            insn->insn_word = zirc_make_insn(op, saturate, info->num_dst, info->num_src, nullptr);
            *found = info;
            return true;
        }
        return fail("Unknown opcode");
    }

    bool parse_instruction() {
        skip();
        zirc_decoded_insn insn = zirc_default_insn();
        bool predicate = false;
        zirc_token predicate_word = ZIRC_DEFAULT_PREDICATE;
        if (*s->cursor == '(') {
            ++s->cursor;
            if (*s->cursor == '!') {
                predicate_word = zirc_set(predicate_word, ZIRC_PRED_NEGATE, 1);
                ++s->cursor;
            }
            uint32_t file, index;
            if (!parse_file(&file) || !parse_plain_index(&index)) return false;
            uint32_t sel[4] = {0, 1, 2, 3};
            parse_selectors(4, sel);
            if (!expect(')', "Expected `)'")) return false;
            predicate_word = zirc_set(predicate_word, ZIRC_PRED_INDEX, index & 0xFFFFu);
            predicate_word = zirc_set(predicate_word, ZIRC_PRED_SWIZZLE_X, sel[0]);
            predicate_word = zirc_set(predicate_word, ZIRC_PRED_SWIZZLE_Y, sel[1]);
            predicate_word = zirc_set(predicate_word, ZIRC_PRED_SWIZZLE_Z, sel[2]);
            predicate_word = zirc_set(predicate_word, ZIRC_PRED_SWIZZLE_W, sel[3]);
            predicate = true;
        }
        skip();
        const zirc_opcode_info *info = nullptr;
        if (!parse_opcode(&insn, &info)) return false;
        const uint32_t opcode = info->opcode;
        if (predicate) {
            insn.insn_word = zirc_set(insn.insn_word, ZIRC_INSN_PREDICATE, 1);
            insn.predicate_word = predicate_word;
        }
        bool has_texture = info->is_tex != 0;
        if (opcode >= ZIRC_OPCODE_SAMPLE && opcode <= ZIRC_OPCODE_GATHER4) has_texture = true;
        if (has_texture) {
            insn.insn_word = zirc_set(insn.insn_word, ZIRC_INSN_TEXTURE, 1);
            insn.texture_word = zirc_set(0, ZIRC_TEXTURE_TARGET, ZIRC_TEXTURE_UNKNOWN);
        }
        uint32_t operand = 0;
        auto separator = [&]() -> bool {
            if (operand++ == 0) {
                skip();
                return true;
            }
            skip();
            if (!expect(',', "Expected `,'")) return false;
            skip();
            return true;
        };
        for (uint32_t i = 0; i < info->num_dst; ++i)
            if (!separator() || !parse_dst(&insn.dst[i])) return false;
        for (uint32_t i = 0; i < info->num_src; ++i)
            if (!separator() || !parse_src(&insn.src[i])) return false;
        if (info->is_tex) {
            if (!separator()) return false;
            uint32_t target;
            if (!match_name(&s->cursor, zirc_texture_names, &target)) return fail("Expected texture target");
            insn.texture_word = zirc_set(insn.texture_word, ZIRC_TEXTURE_TARGET, target);
        }
        if (has_texture) {
            uint32_t offsets = 0;
            while (try_comma()) {
                if (offsets == 4) return fail("Syntax error");  // an instruction holds four
                uint32_t file;
                if (!parse_file(&file)) return false;
                skip();
                if (!expect('[', "Expected `['")) return false;
                bracket b;
                if (!parse_bracket(&b)) return false;
                uint32_t sel[3] = {0, 0, 0};
                parse_selectors(3, sel);
                zirc_token t = zirc_set(0, ZIRC_OFFSET_FILE, file);
                t = zirc_set_s16(t, ZIRC_OFFSET_INDEX, b.index);
                t = zirc_set(t, ZIRC_OFFSET_SWIZZLE_X, sel[0]);
                t = zirc_set(t, ZIRC_OFFSET_SWIZZLE_Y, sel[1]);
                insn.texel_offsets[offsets++] = zirc_set(t, ZIRC_OFFSET_SWIZZLE_Z, sel[2]);
            }
            insn.texture_word = zirc_set(insn.texture_word, ZIRC_TEXTURE_NUM_OFFSETS, offsets);
        }
        if (info->is_branch) {
            const char *p = s->cursor;
            skip_space(&p);
            if (*p == ':') {
                s->cursor = p + 1;
                skip();
                uint32_t label;
                if (!parse_uint(&s->cursor, &label)) return fail("Expected a label");
                insn.insn_word = zirc_set(insn.insn_word, ZIRC_INSN_LABEL, 1);
                insn.label_word = zirc_set(0, ZIRC_LABEL, label);
            }
        }
        const uint32_t n = zirc_encode_instruction(&insn, s->out_cursor, s->header_word, room());
        if (!n) return false;
        s->out_cursor += n;
        return true;
    }

    bool run() {
        skip();
        uint32_t processor;
        if (!match_name(&s->cursor, zirc_processor_names, &processor)) return fail("Unknown header");
        if (room() < 2) return false;
        s->header_word = s->out_cursor;
        put(zirc_set(ZIRC_DEFAULT_HEADER, ZIRC_HEADER_SIZE, 2));
        put(zirc_set(0, ZIRC_PROCESSOR, processor));
        s->processor = processor;
        if (processor == ZIRC_PROCESSOR_TESS_CTRL || processor == ZIRC_PROCESSOR_TESS_EVAL)
            s->implied_vertex_count = 32;
        while (*s->cursor) {
            if (!is_space(*s->cursor)) return fail("Syntax error");
            skip();
            if (!*s->cursor) return true;
            const char *p = s->cursor;
            if (is_digit(*p)) {
                while (is_digit(*p)) ++p;
                skip_space(&p);
                if (*p == ':') {
                    s->cursor = p + 1;
                    if (!parse_instruction()) return false;
                    continue;
                }
            }
            p = s->cursor;
            bool ok;
            if (match_word(&p, "DCL")) {
                s->cursor = p;
                ok = parse_declaration();
            } else if (match_word(&p, "IMM")) {
                s->cursor = p;
                ok = parse_immediate();
            } else if (match_word(&p, "PROPERTY")) {
                s->cursor = p;
                ok = parse_property();
            } else {
                ok = parse_instruction();
            }
            if (!ok) return false;
        }
        return true;
    }
};

}  // namespace

void zirc_asm_init(zirc_asm_state *state, const char *text, zirc_token *out, uint32_t capacity) {
    *state = zirc_asm_state{};
    state->text = text;
    state->cursor = text;
    state->out_start = out;
    state->out_cursor = out;
    state->out_end = out + capacity;
}

bool zirc_asm_run(zirc_asm_state *state) {
    assembler a{state};
    return a.run();
}

bool zirc_text_to_tokens(const char *text, zirc_token *out, uint32_t capacity) {
    zirc_asm_state state;
    zirc_asm_init(&state, text, out, capacity);
    if (!zirc_asm_run(&state)) return false;
    return zirc_validate_tokens(out);
}
