// The ZIRC token transform.
#include "pipe/zirc/zirc_transform.h"

namespace {

// An item that does not fit is not counted; the encoders keep every write inside capacity.
template <typename Record, uint32_t (*Encode)(const Record *, zirc_token *, zirc_header_token *, uint32_t)>
uint32_t write_item(zirc_transform_state *s, const Record *record) {
    // Clamped to 0, because an unsigned subtraction that went below zero would tell the encoder it
    // has a huge amount of room. With capacity 100 and 97 words written, room is 3.
    const uint32_t room = s->capacity > s->words_written ? s->capacity - s->words_written : 0;
    s->words_written += Encode(record, s->output + s->words_written, s->out_header, room);
    return s->words_written;
}

}  // namespace

// The caller fills in the hooks it wants before the call. An item whose hook is set reaches the
// output only when that hook calls the matching write function, so a hook can change an item, drop
// it or write more beside it.
int32_t zirc_transform_shader(const zirc_token *input, zirc_token *output, uint32_t capacity,
                              zirc_transform_state *state) {
    state->write_instruction = write_item<zirc_decoded_insn, zirc_encode_instruction>;
    state->write_declaration = write_item<zirc_decoded_decl, zirc_encode_declaration>;
    state->write_immediate = write_item<zirc_decoded_imm, zirc_encode_immediate>;
    state->write_property = write_item<zirc_decoded_prop, zirc_encode_property>;
    state->output = output;
    state->capacity = capacity;
    if (capacity < 2) return -1;  // no room for the two header words
    zirc_parser parser;
    if (!zirc_parse_init(&parser, input)) return -1;
    output[0] = zirc_set(ZIRC_DEFAULT_HEADER, ZIRC_HEADER_SIZE, 2);
    output[1] = zirc_set(0, ZIRC_PROCESSOR, zirc_get(parser.processor, ZIRC_PROCESSOR));
    // Every writer passes this pointer to its encoder, so it must be set before the first item is
    // written.
    state->out_header = &output[0];
    state->words_written = 2;
    bool first_instruction = true;
    while (!zirc_parse_end_of_tokens(&parser)) {
        const zirc_token first = input[parser.position];
        zirc_parse_next(&parser);
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_DECLARATION:
            if (state->on_declaration) state->on_declaration(state, &parser.item.decl);
            else state->write_declaration(state, &parser.item.decl);
            break;
        case ZIRC_TOKEN_IMMEDIATE:
            if (state->on_immediate) state->on_immediate(state, &parser.item.imm);
            else state->write_immediate(state, &parser.item.imm);
            break;
        case ZIRC_TOKEN_PROPERTY:
            if (state->on_property) state->on_property(state, &parser.item.prop);
            else state->write_property(state, &parser.item.prop);
            break;
        case ZIRC_TOKEN_INSTRUCTION:
            // Runs once, ahead of the first instruction even when that is END, so whatever the
            // hook writes lands before it.
            if (first_instruction && state->on_first_instruction) state->on_first_instruction(state);
            first_instruction = false;
            // With on_end_instruction set, END bypasses on_instruction and is written right after
            // the hook. Without it, END goes the same way as other instructions.
            if (zirc_insn_opcode(&parser.item.insn) == ZIRC_OPCODE_END && state->on_end_instruction) {
                state->on_end_instruction(state);
                state->write_instruction(state, &parser.item.insn);
            } else if (state->on_instruction) {
                state->on_instruction(state, &parser.item.insn);
            } else {
                state->write_instruction(state, &parser.item.insn);
            }
            break;
        default: break;
        }
    }
    return static_cast<int32_t>(state->words_written);
}
