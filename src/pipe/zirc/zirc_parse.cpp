// ZIRC parse cursor, walker, token-array helpers and the item encoders.
#include "pipe/zirc/zirc_parse.h"

#include <cstdlib>
#include <cstring>

// Converts ZIRC programs between a flat array of words and decoded records, in both directions.
// zirc_parse_init places a cursor behind the header, and zirc_walk_tokens then decodes item after
// item with zirc_parse_next and hands the record to the hook for its kind. All kinds share the one
// record inside the parser, so a hook's pointer holds good only until the next item is decoded.
// The encoders go the other way through item_writer, which also raises the body size in the
// header. Flag bits decide which optional words exist, so the parser and the encoders must test
// the same flags in the same order.
zirc_decoded_decl zirc_default_decl() {
    zirc_decoded_decl d{};
    d.decl_word = ZIRC_DEFAULT_DECL;
    return d;
}

zirc_decoded_imm zirc_default_imm() {
    zirc_decoded_imm d{};
    d.imm_word = ZIRC_DEFAULT_IMM;
    return d;
}

// Only the words with a non-zero default are set after clearing. The label, the texel offsets and
// the operands' indirect and dimension words stay 0, and all seven operand slots are prepared
// whatever the counts in insn_word say.
zirc_decoded_insn zirc_default_insn() {
    zirc_decoded_insn d{};
    d.insn_word = ZIRC_DEFAULT_INSN;
    d.predicate_word = ZIRC_DEFAULT_PREDICATE;
    d.texture_word = ZIRC_DEFAULT_TEXTURE;
    for (auto &o : d.dst) o.register_word = ZIRC_DEFAULT_DST;
    for (auto &o : d.src) o.register_word = ZIRC_DEFAULT_SRC;
    return d;
}

zirc_decoded_prop zirc_default_prop() {
    zirc_decoded_prop d{};
    d.prop_word = ZIRC_DEFAULT_PROP;
    return d;
}

// ---- parser ----

namespace {

// Index one past the last word of the program, taken from the header copied at init. With a header
// size of 2 and a body size of 10 the words are 0 to 11 and this returns 12.
uint32_t program_end(const zirc_parser *p) {
    return zirc_get(p->header, ZIRC_HEADER_SIZE) + zirc_get(p->header, ZIRC_HEADER_BODY_SIZE);
}

// Items are walked flag by flag, so a malformed item may claim words past the body: those read
// as 0 and nothing outside the program is touched.
zirc_token next_word(zirc_parser *p) {
    const zirc_token w = p->position < program_end(p) ? p->tokens[p->position] : 0;
    // The cursor moves even when nothing was read, so a truncated item still leaves it at or
    // beyond the end and the walk stops.
    ++p->position;
    return w;
}

// Reads one to four words: the register word, then its indirect word, then the dimension word,
// then the dimension's own indirect word. The caller passes the flag fields because destinations
// and sources keep them in different places.
void parse_operand(zirc_parser *p, zirc_decoded_operand *op, zirc_field indirect,
                   zirc_field dimension) {
    // Starting from zero means that a word whose flag is off reads as 0 in the record and not as a
    // leftover of an earlier item.
    zirc_decoded_operand o{};
    o.register_word = next_word(p);
    if (zirc_get(o.register_word, indirect)) o.indirect_word = next_word(p);
    if (zirc_get(o.register_word, dimension)) {
        o.dimension_word = next_word(p);
        // This flag sits in the dimension word, not in the register word, so it can be tested only
        // after that word has been read.
        if (zirc_get(o.dimension_word, ZIRC_DIM_INDIRECT)) o.dimension_indirect_word = next_word(p);
    }
    if (op) *op = o;  // operands beyond the record's room are consumed and dropped
}

// The length of an instruction follows from its flags and counts alone; the item's own token count
// is not consulted. The order is predicate, label, texture with its offsets, destinations,
// sources.
void parse_instruction(zirc_parser *p, zirc_token w) {
    zirc_decoded_insn &insn = p->item.insn;
    insn = zirc_decoded_insn{};
    insn.insn_word = w;
    if (zirc_get(w, ZIRC_INSN_PREDICATE)) insn.predicate_word = next_word(p);
    if (zirc_get(w, ZIRC_INSN_LABEL)) insn.label_word = next_word(p);
    if (zirc_get(w, ZIRC_INSN_TEXTURE)) {
        insn.texture_word = next_word(p);
        const uint32_t n = zirc_get(insn.texture_word, ZIRC_TEXTURE_NUM_OFFSETS);
        for (uint32_t i = 0; i < n; ++i) {
            const zirc_token t = next_word(p);
            // Offsets after the fourth have no slot but must still be consumed, or the operands
            // behind them would be read from the wrong words.
            if (i < 4) insn.texel_offsets[i] = t;
        }
    }
    const uint32_t nd = zirc_get(w, ZIRC_INSN_NUM_DST), ns = zirc_get(w, ZIRC_INSN_NUM_SRC);
    for (uint32_t i = 0; i < nd; ++i)
        parse_operand(p, i < 2 ? &insn.dst[i] : nullptr, ZIRC_DST_INDIRECT, ZIRC_DST_DIMENSION);
    for (uint32_t i = 0; i < ns; ++i)
        parse_operand(p, i < 5 ? &insn.src[i] : nullptr, ZIRC_SRC_INDIRECT, ZIRC_SRC_DIMENSION);
}

}  // namespace

// Keeps the tokens pointer without copying, so the array must outlive the parser. A header shorter
// than two words has no processor word at index 1 and is refused; tokens and position are then
// left unset and the parser must not be used.
bool zirc_parse_init(zirc_parser *parser, const zirc_token *tokens) {
    parser->header = tokens[0];
    if (zirc_get(parser->header, ZIRC_HEADER_SIZE) < 2) return false;
    parser->processor = tokens[1];
    parser->tokens = tokens;
    // Items start behind the whole header, so a header size of 3 skips word 2 as well.
    parser->position = zirc_get(parser->header, ZIRC_HEADER_SIZE);
    // The instruction is the largest member of the union at 36 words, so clearing it clears the
    // whole item.
    parser->item.insn = zirc_decoded_insn{};
    return true;
}

bool zirc_parse_end_of_tokens(const zirc_parser *parser) {
    // The comparison is not an equality because an item that claims too many words leaves the
    // cursor beyond the end.
    return parser->position >= program_end(parser);
}

// Decodes the item at the cursor into parser->item. At least one word is consumed per call, even
// for an unknown type, which is what lets a loop over zirc_parse_end_of_tokens finish.
void zirc_parse_next(zirc_parser *parser) {
    const zirc_token w = next_word(parser);
    switch (zirc_get(w, ZIRC_ITEM_TYPE)) {
    case ZIRC_TOKEN_DECLARATION: {
        zirc_decoded_decl &d = parser->item.decl;
        d = zirc_decoded_decl{};
        d.decl_word = w;
        d.range_word = next_word(parser);
        if (zirc_get(w, ZIRC_DECL_DIMENSION)) d.dimension_word = next_word(parser);
        if (zirc_get(w, ZIRC_DECL_INTERPOLATE)) d.interp_word = next_word(parser);
        if (zirc_get(w, ZIRC_DECL_SEMANTIC)) d.semantic_word = next_word(parser);
        // The resource and sampler view words have no flag of their own; the register file alone
        // says that they are there.
        if (zirc_get(w, ZIRC_DECL_FILE) == ZIRC_FILE_RESOURCE) d.resource_word = next_word(parser);
        if (zirc_get(w, ZIRC_DECL_FILE) == ZIRC_FILE_SAMPLER_VIEW)
            d.sampler_view_word = next_word(parser);
        if (zirc_get(w, ZIRC_DECL_ARRAY)) d.array_word = next_word(parser);
        break;
    }
    case ZIRC_TOKEN_IMMEDIATE: {
        zirc_decoded_imm &d = parser->item.imm;
        d = zirc_decoded_imm{};
        d.imm_word = w;
        // For an unknown data type no value words are consumed, so the word after this one is
        // taken as the start of the next item.
        if (zirc_get(w, ZIRC_IMM_DATA_TYPE) < ZIRC_IMM_TYPE_COUNT) {
            const uint32_t n = zirc_get(w, ZIRC_IMM_NR_TOKENS);
            // The count includes the first word, hence the start at 1: a count of 5 gives four
            // values, while 0 or 1 gives none. Values after the fourth are consumed and dropped.
            for (uint32_t i = 1; i < n; ++i) {
                const zirc_token v = next_word(parser);
                if (i <= 4) d.values[i - 1] = v;
            }
        }
        break;
    }
    case ZIRC_TOKEN_INSTRUCTION:
        parse_instruction(parser, w);
        break;
    case ZIRC_TOKEN_PROPERTY: {
        zirc_decoded_prop &d = parser->item.prop;
        d = zirc_decoded_prop{};
        d.prop_word = w;
        const uint32_t n = zirc_get(w, ZIRC_ITEM_NR_TOKENS);
        // As with immediates the count includes the first word, so 9 fills all eight values and
        // anything longer is skipped over.
        for (uint32_t i = 1; i < n; ++i) {
            const zirc_token v = next_word(parser);
            if (i <= 8) d.values[i - 1] = v;
        }
        break;
    }
    default:
        break;  // starts no item: only this word is consumed
    }
}

// Runs the hooks in program order from the parser's current position; a null hook is skipped. The
// first hook to return false ends the walk with false, and on_finish is then not called.
bool zirc_walk_tokens(zirc_walker *walker, zirc_parser *parser) {
    walker->processor = parser->processor;
    if (walker->on_start && !walker->on_start(walker)) return false;
    while (!zirc_parse_end_of_tokens(parser)) {
        const uint32_t before = parser->position;
        zirc_parse_next(parser);
        // The kind is taken from the token array, not from parser->item, because an item of
        // unknown type leaves the previous record standing there.
        const zirc_token first = parser->tokens[before];  // below the program's end
        bool go_on = true;
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_DECLARATION:
            if (walker->on_declaration) go_on = walker->on_declaration(walker, &parser->item.decl);
            break;
        case ZIRC_TOKEN_IMMEDIATE:
            if (walker->on_immediate) go_on = walker->on_immediate(walker, &parser->item.imm);
            break;
        case ZIRC_TOKEN_INSTRUCTION:
            if (walker->on_instruction) go_on = walker->on_instruction(walker, &parser->item.insn);
            break;
        case ZIRC_TOKEN_PROPERTY:
            if (walker->on_property) go_on = walker->on_property(walker, &parser->item.prop);
            break;
        default: break;
        }
        if (!go_on) return false;
    }
    return walker->on_finish ? walker->on_finish(walker) : true;
}

// Length of header and body together, as program_end computes it, but from the array itself and so
// usable without a parser.
uint32_t zirc_token_count(const zirc_token *tokens) {
    return zirc_get(tokens[0], ZIRC_HEADER_SIZE) + zirc_get(tokens[0], ZIRC_HEADER_BODY_SIZE);
}

zirc_token *zirc_alloc_tokens(uint32_t count) {
    // A count of 0 still asks for one word, since malloc(0) may return null and would look like a
    // failed allocation.
    return static_cast<zirc_token *>(std::malloc((count ? count : 1) * sizeof(zirc_token)));
}

// The caller owns the copy and releases it with zirc_free_tokens. Null means that the allocation
// failed.
zirc_token *zirc_copy_tokens(const zirc_token *tokens) {
    const uint32_t n = zirc_token_count(tokens);
    zirc_token *copy = zirc_alloc_tokens(n);
    if (copy) std::memcpy(copy, tokens, n * sizeof(zirc_token));
    return copy;
}

void zirc_free_tokens(zirc_token *tokens) { std::free(tokens); }

int32_t zirc_get_processor_type(const zirc_token *tokens) {
    // Without a second header word there is no processor to read, and -1 lies outside the values
    // that the field can give.
    if (zirc_get(tokens[0], ZIRC_HEADER_SIZE) < 2) return -1;
    return static_cast<int32_t>(zirc_get(tokens[1], ZIRC_PROCESSOR));
}

// ---- item encoders ----

namespace {

// Appends words one at a time, counting them in the header and stopping at the room's end.
struct item_writer {
    zirc_token *out;
    zirc_header_token *header;
    // Words free at out for this one item, not the size of the whole program.
    uint32_t room;
    uint32_t written = 0;
    bool failed = false;

    void put(zirc_token w) {
        // Failure is sticky: once a word did not fit, later ones are refused too. The encoders can
        // therefore call put without checking and ask for the outcome once at the end.
        if (failed || written >= room) {
            failed = true;
            return;
        }
        out[written++] = w;
        *header = zirc_set(*header, ZIRC_HEADER_BODY_SIZE, zirc_get(*header, ZIRC_HEADER_BODY_SIZE) + 1);
    }
    // An item counts as a whole or not at all: with room 3 and four words to write the result is
    // 0, although three words were stored and counted in the header.
    uint32_t result() const { return failed ? 0 : written; }
};

// Mirror of parse_operand: the same words in the same order under the same flags.
void put_operand(item_writer &w, const zirc_decoded_operand &op, bool is_dst) {
    zirc_token reg = op.register_word;
    const zirc_field indirect = is_dst ? ZIRC_DST_INDIRECT : ZIRC_SRC_INDIRECT;
    const zirc_field dimension = is_dst ? ZIRC_DST_DIMENSION : ZIRC_SRC_DIMENSION;
    if (is_dst) reg &= (1u << 26) - 1;  // padding cleared
    w.put(reg);
    // The flags are tested in the word just stored, not in the record, so what a reader will
    // expect to follow is exactly what gets written.
    if (zirc_get(reg, indirect)) w.put(op.indirect_word);
    if (zirc_get(reg, dimension)) {
        // Only the indirect flag and the 16 index bits survive; the other bits of the dimension
        // word are written as 0.
        const zirc_token dim = op.dimension_word & (zirc_field_mask(ZIRC_DIM_INDIRECT) |
                                                    (0xFFFFu << ZIRC_DIM_INDEX.shift));
        w.put(dim);
        if (zirc_get(dim, ZIRC_DIM_INDIRECT)) w.put(op.dimension_indirect_word);
    }
}

}  // namespace

uint32_t zirc_encode_declaration(const zirc_decoded_decl *decl, zirc_token *out,
                                 zirc_header_token *header, uint32_t room) {
    const zirc_token d = decl->decl_word;
    const uint32_t file = zirc_get(d, ZIRC_DECL_FILE);
    // The count goes into the first word and so must be known before anything is written. Two
    // words are always there; a declaration with only the semantic flag has 3, and a sampler view
    // with an array word has 4.
    uint32_t n = 2 + zirc_get(d, ZIRC_DECL_DIMENSION) + zirc_get(d, ZIRC_DECL_INTERPOLATE) +
                 zirc_get(d, ZIRC_DECL_SEMANTIC) + (file == ZIRC_FILE_RESOURCE) +
                 (file == ZIRC_FILE_SAMPLER_VIEW) + zirc_get(d, ZIRC_DECL_ARRAY);
    // Bits 12 to 25 are taken from the record. The count is placed from bit 4 up, replacing
    // whatever count the record carried.
    const zirc_token first = (d & (((1u << 14) - 1) << 12)) | (n << 4);  // file..array kept
    item_writer w{out, header, room};
    w.put(first);
    w.put(decl->range_word);
    if (zirc_get(d, ZIRC_DECL_DIMENSION)) w.put(decl->dimension_word & 0xFFFFu);
    if (zirc_get(d, ZIRC_DECL_INTERPOLATE)) w.put(decl->interp_word & 0x3FFu);
    if (zirc_get(d, ZIRC_DECL_SEMANTIC)) w.put(decl->semantic_word & 0xFFFFFFu);
    if (file == ZIRC_FILE_RESOURCE) w.put(decl->resource_word & 0x3FFu);
    if (file == ZIRC_FILE_SAMPLER_VIEW) w.put(decl->sampler_view_word);
    if (zirc_get(d, ZIRC_DECL_ARRAY)) w.put(decl->array_word & 0x3FFu);
    return w.result();
}

uint32_t zirc_encode_immediate(const zirc_decoded_imm *imm, zirc_token *out,
                               zirc_header_token *header, uint32_t room) {
    uint32_t n = zirc_get(imm->imm_word, ZIRC_IMM_NR_TOKENS);
    // The count includes the first word, so its range is 1 to 5: a record saying 0 is written as a
    // bare first word, one saying 7 as the first word and four values.
    if (n < 1) n = 1;
    if (n > 5) n = 5;  // the record holds four values
    zirc_token first = zirc_set(ZIRC_DEFAULT_IMM, ZIRC_IMM_NR_TOKENS, n);
    first = zirc_set(first, ZIRC_IMM_DATA_TYPE, zirc_get(imm->imm_word, ZIRC_IMM_DATA_TYPE));
    item_writer w{out, header, room};
    w.put(first);
    for (uint32_t i = 1; i < n; ++i) w.put(imm->values[i - 1]);
    return w.result();
}

uint32_t zirc_encode_instruction(const zirc_decoded_insn *insn, zirc_token *out,
                                 zirc_header_token *header, uint32_t room) {
    const zirc_token iw = insn->insn_word;
    uint32_t nd = zirc_get(iw, ZIRC_INSN_NUM_DST), ns = zirc_get(iw, ZIRC_INSN_NUM_SRC);
    // The counts are limited to the record's slots before the first word is built, so the word
    // never announces more operands than the loops below write.
    if (nd > 2) nd = 2;
    if (ns > 5) ns = 5;
    zirc_token first = zirc_make_insn(zirc_get(iw, ZIRC_INSN_OPCODE), zirc_get(iw, ZIRC_INSN_SATURATE),
                                      nd, ns, nullptr);
    first = zirc_set(first, ZIRC_INSN_PREDICATE, zirc_get(iw, ZIRC_INSN_PREDICATE));
    first = zirc_set(first, ZIRC_INSN_LABEL, zirc_get(iw, ZIRC_INSN_LABEL));
    first = zirc_set(first, ZIRC_INSN_TEXTURE, zirc_get(iw, ZIRC_INSN_TEXTURE));
    item_writer w{out, header, room};
    w.put(first);
    if (zirc_get(iw, ZIRC_INSN_PREDICATE)) w.put(insn->predicate_word & 0x1FFFFFFu);
    if (zirc_get(iw, ZIRC_INSN_LABEL)) w.put(insn->label_word & 0xFFFFFFu);
    if (zirc_get(iw, ZIRC_INSN_TEXTURE)) {
        uint32_t offsets = zirc_get(insn->texture_word, ZIRC_TEXTURE_NUM_OFFSETS);
        if (offsets > 4) offsets = 4;
        // The limited offset count is written back, keeping the texture word in step with the
        // number of offset words behind it.
        w.put(zirc_set(insn->texture_word & 0xFFu, ZIRC_TEXTURE_NUM_OFFSETS, offsets));
        for (uint32_t i = 0; i < offsets; ++i) w.put(insn->texel_offsets[i] & 0x3FFFFFFu);
    }
    for (uint32_t i = 0; i < nd; ++i) put_operand(w, insn->dst[i], true);
    for (uint32_t i = 0; i < ns; ++i) put_operand(w, insn->src[i], false);
    // Must come before the count is patched, since with no room at all out[0] was never written.
    if (w.failed) return 0;
    // For instructions the count leaves out the first word, unlike the other three item kinds. One
    // destination and two sources without extra words make 4 words and a stored count of 3.
    out[0] = zirc_set(out[0], ZIRC_ITEM_NR_TOKENS, w.written - 1);
    return w.written;
}

uint32_t zirc_encode_property(const zirc_decoded_prop *prop, zirc_token *out,
                              zirc_header_token *header, uint32_t room) {
    uint32_t n = zirc_get(prop->prop_word, ZIRC_ITEM_NR_TOKENS);
    if (n < 1) n = 1;
    // One word for the name and at most eight values, which is all the record holds.
    if (n > 9) n = 9;
    zirc_token first = zirc_set(ZIRC_DEFAULT_PROP, ZIRC_ITEM_NR_TOKENS, n);
    first = zirc_set(first, ZIRC_PROP_NAME, zirc_get(prop->prop_word, ZIRC_PROP_NAME));
    item_writer w{out, header, room};
    w.put(first);
    for (uint32_t i = 1; i < n; ++i) w.put(prop->values[i - 1]);
    return w.result();
}

zirc_decoded_decl zirc_decl_register(uint32_t file, uint32_t index) {
    zirc_decoded_decl d = zirc_default_decl();
    d.decl_word = zirc_set(d.decl_word, ZIRC_DECL_FILE, file);
    // First and last are both inclusive, so equal values declare exactly one register.
    d.range_word = zirc_set(zirc_set(0, ZIRC_RANGE_FIRST, index), ZIRC_RANGE_LAST, index);
    return d;
}

zirc_token zirc_src_register(uint32_t file, uint32_t index) {
    return zirc_set(zirc_set(ZIRC_DEFAULT_SRC, ZIRC_SRC_FILE, file), ZIRC_SRC_INDEX, index);
}

// The operands hold default register words; the caller fills the first num_dst and num_src of them
// before encoding. Counts above 2 and 5 are cut down by zirc_encode_instruction.
zirc_decoded_insn zirc_insn_of(uint32_t opcode, uint32_t num_dst, uint32_t num_src) {
    zirc_decoded_insn insn = zirc_default_insn();
    insn.insn_word = zirc_make_insn(opcode, 0, num_dst, num_src, nullptr);
    return insn;
}
