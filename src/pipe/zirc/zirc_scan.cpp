// The ZIRC scanner and the pass-through test.
#include "pipe/zirc/zirc_scan.h"

#include "pipe/zirc/zirc_parse.h"

namespace {

// Walks a token program once and fills a zirc_shader_summary with what it declares, reads and
// writes, and separately tests a program's instructions for plain moves to like-numbered outputs.
// zirc_scan_shader resets the summary, then hands parsed declarations and instructions to two
// helpers that add to that same summary; immediates and properties are recorded in the loop
// itself. The instruction helper relies on facts the declaration helper left there, such as the
// input count, so declarations have to come before the instructions that use them. The kill flag
// and the geometry input count need the whole program and are worked out after the loop.
void raise(int32_t *value, int32_t to) {
    if (to > *value) *value = to;
}

// A register declared twice is counted twice but keeps one mask bit. The mask folds the index
// modulo 32, so register 33 sets bit 1 just as register 1 does, while highest_index keeps the true
// number. The file must be below ZIRC_FILE_COUNT, which scan_declaration checks first.
void count_register(zirc_shader_summary *s, uint32_t file, uint32_t index) {
    ++s->declared_count[file];
    s->declared_mask[file] |= 1u << (index % 32);
    raise(&s->highest_index[file], static_cast<int32_t>(index));
}

// Looks at the low four bits alone, one per channel: 0xB gives 1 + 1 + 0 + 1 = 3.
uint32_t popcount4(uint32_t m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }

// Stores array bounds first, then visits each register from first to last with both ends included,
// so a declaration of registers 2 to 4 adds three to the counts.
void scan_declaration(zirc_shader_summary *s, const zirc_decoded_decl *d) {
    const uint32_t file = zirc_decl_file(d);
    const uint32_t first = zirc_decl_first(d), last = zirc_decl_last(d);
    const uint32_t name = zirc_get(d->semantic_word, ZIRC_SEMANTIC_NAME);
    const uint32_t sem_index = zirc_get(d->semantic_word, ZIRC_SEMANTIC_INDEX);
    const uint32_t processor = s->processor;
    if (file >= ZIRC_FILE_COUNT) return;  // no file of that number: nothing to record it in
    if (zirc_get(d->decl_word, ZIRC_DECL_ARRAY)) {
        const uint32_t id = zirc_get(d->array_word, ZIRC_ARRAY_ID);
        // Bounds are filed by array ID, not by register. An ID past the table loses its bounds but
        // still counts towards highest_array_id below.
        if (id < ZIRC_SCAN_MAX_IO) {
            if (file == ZIRC_FILE_INPUT) {
                s->input_array_start[id] = static_cast<uint8_t>(first);
                s->input_array_end[id] = static_cast<uint8_t>(last);
            } else if (file == ZIRC_FILE_OUTPUT) {
                s->output_array_start[id] = static_cast<uint8_t>(first);
                s->output_array_end[id] = static_cast<uint8_t>(last);
            }
        }
        if (id > s->highest_array_id[file]) s->highest_array_id[file] = id;
    }
    if (first > last) return;
    for (uint32_t i = first; i <= last; ++i) {
        count_register(s, file, i);
        const bool fits = i < ZIRC_SCAN_MAX_IO;
        // A range takes consecutive semantic indices: registers 3 to 5 declared from GENERIC[2]
        // get 2, 3 and 4.
        const uint8_t index8 = static_cast<uint8_t>(sem_index + (i - first));
        switch (file) {
        case ZIRC_FILE_CONSTANT: {
            // The second dimension selects the constant buffer, and a declaration without one
            // belongs to buffer 0. Registers 0 to 7 of buffer 2 raise highest_const_index[2] to 7.
            const uint32_t b = zirc_get(d->decl_word, ZIRC_DECL_DIMENSION)
                                   ? zirc_get(d->dimension_word, ZIRC_DECL_DIM_INDEX_2D) : 0;
            if (b < ZIRC_SCAN_MAX_CONST_BUFFERS) raise(&s->highest_const_index[b], static_cast<int32_t>(i));
            break;
        }
        case ZIRC_FILE_INPUT:
            if (fits) {
                s->input_interp[i] = static_cast<uint8_t>(zirc_get(d->interp_word, ZIRC_INTERP_MODE));
                s->input_names[i] = static_cast<uint8_t>(name);
                s->input_interp_location[i] = static_cast<uint8_t>(zirc_get(d->interp_word, ZIRC_INTERP_LOCATION));
                s->input_name_indices[i] = index8;
                s->input_cyl_wrap[i] = static_cast<uint8_t>(zirc_get(d->interp_word, ZIRC_INTERP_CYLWRAP));
            }
            // Goes up even when the register did not fit the arrays, so a loop over input_count
            // needs its own ZIRC_SCAN_MAX_IO bound, as in scan_instruction.
            ++s->input_count;
            if (zirc_get(d->interp_word, ZIRC_INTERP_LOCATION) == ZIRC_INTERP_LOC_CENTROID) s->has_centroid_input = 1;
            if (name == ZIRC_SEMANTIC_PRIMID) {
                s->reads_primitive_id = 1;
            } else if (processor == ZIRC_PROCESSOR_FRAGMENT) {
                if (name == ZIRC_SEMANTIC_POSITION) s->fs_reads_position = 1;
                if (name == ZIRC_SEMANTIC_FACE) s->fs_reads_face = 1;
            }
            break;
        case ZIRC_FILE_SYSTEM_VALUE:
            if (first < ZIRC_SCAN_MAX_IO) s->system_value_names[first] = static_cast<uint8_t>(name);
            // One past the highest index, not a running total as for inputs: a lone declaration of
            // system value 2 makes the count 3.
            if (first + 1 > s->system_value_count) s->system_value_count = static_cast<uint8_t>(first + 1);
            switch (name) {
            case ZIRC_SEMANTIC_INSTANCEID: s->reads_instance_id = 1; break;
            case ZIRC_SEMANTIC_VERTEXID: s->reads_vertex_id = 1; break;
            case ZIRC_SEMANTIC_VERTEXID_NOBASE: s->reads_vertex_id_nobase = 1; break;
            case ZIRC_SEMANTIC_BASEVERTEX: s->reads_base_vertex = 1; break;
            case ZIRC_SEMANTIC_PRIMID: s->reads_primitive_id = 1; break;
            case ZIRC_SEMANTIC_INVOCATIONID: s->reads_invocation_id = 1; break;
            default: break;
            }
            break;
        case ZIRC_FILE_OUTPUT: {
            if (fits) {
                s->output_names[i] = static_cast<uint8_t>(name);
                s->output_name_indices[i] = index8;
            }
            ++s->output_count;
            const uint32_t usage = zirc_get(d->decl_word, ZIRC_DECL_USAGE_MASK);
            // A range test on processor numbers, so it depends on the order of the ZIRC_PROCESSOR
            // constants.
            if (processor >= ZIRC_PROCESSOR_VERTEX && processor <= ZIRC_PROCESSOR_TESS_EVAL) {
                // Each distance register owns four mask bits, one per channel: CLIPDIST[1] with
                // usage 0x3 shifts by 4, which adds 0x30 to the mask and 2 to the count. The
                // modulo keeps the shift below 32.
                const uint32_t shift = (4 * (sem_index + (i - first))) % 32;
                switch (name) {
                case ZIRC_SEMANTIC_CLIPDIST:
                    s->clip_distance_count += popcount4(usage);
                    s->clip_distance_mask |= usage << shift;
                    break;
                case ZIRC_SEMANTIC_CULLDIST:
                    s->cull_distance_count += popcount4(usage);
                    s->cull_distance_mask |= usage << shift;
                    break;
                case ZIRC_SEMANTIC_VIEWPORT_INDEX: s->writes_viewport_index = 1; break;
                case ZIRC_SEMANTIC_LAYER: s->writes_layer = 1; break;
                case ZIRC_SEMANTIC_PSIZE: s->writes_point_size = 1; break;
                case ZIRC_SEMANTIC_CLIPVERTEX: s->writes_clip_vertex = 1; break;
                default: break;
                }
            }
            if (processor == ZIRC_PROCESSOR_FRAGMENT) {
                if (name == ZIRC_SEMANTIC_POSITION) s->fs_writes_depth = 1;
                if (name == ZIRC_SEMANTIC_STENCIL) s->fs_writes_stencil = 1;
            } else if (processor == ZIRC_PROCESSOR_VERTEX && name == ZIRC_SEMANTIC_EDGEFLAG) {
                s->vs_writes_edge_flag = 1;
            }
            break;
        }
        default: break;
        }
    }
}

// Takes at most five sources and two destinations, whatever counts the instruction word holds. An
// opcode outside the table gets no per-opcode count but still adds to instruction_total.
void scan_instruction(zirc_shader_summary *s, const zirc_decoded_insn *insn) {
    const uint32_t opcode = zirc_insn_opcode(insn);
    if (opcode < ZIRC_OPCODE_COUNT) ++s->opcode_uses[opcode];
    const uint32_t ns = zirc_get(insn->insn_word, ZIRC_INSN_NUM_SRC);
    for (uint32_t i = 0; i < ns && i < 5; ++i) {
        const zirc_token r = insn->src[i].register_word;
        const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
        // The index is a signed 16-bit field and can be negative, hence the lower-bound tests
        // before it is used as a subscript.
        const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
        const bool indirect = zirc_get(r, ZIRC_SRC_INDIRECT);
        if (file == ZIRC_FILE_INPUT) {
            const uint32_t m = zirc_src_channels_read(insn, i);
            // The register reached through an indirect index is unknown until the program runs, so
            // the channels are marked as read on each input declared so far.
            if (indirect) {
                for (uint32_t k = 0; k < s->input_count && k < ZIRC_SCAN_MAX_IO; ++k) s->input_channels_read[k] |= m;
            } else if (index >= 0 && index < static_cast<int32_t>(ZIRC_SCAN_MAX_IO)) {
                s->input_channels_read[index] |= static_cast<uint8_t>(m);
            }
            if (s->processor == ZIRC_PROCESSOR_FRAGMENT && s->fs_reads_position && index == 0) {
                // Selector 2 is the z channel, so a swizzle such as .xyzz on input 0 sets the flag
                // once a position input has been declared.
                for (uint32_t c = 0; c < 4; ++c)
                    if (zirc_src_swizzle(r, c) == 2) s->fs_reads_depth = 1;
            }
        }
        if (indirect) {
            s->relative_files |= 1u << file;
            s->relative_files_read |= 1u << file;
        }
        if (file == ZIRC_FILE_SAMPLER && zirc_get(insn->insn_word, ZIRC_INSN_TEXTURE)) {
            // The target is a property of the texture instruction, not of the sampler declaration,
            // so multisampled units can only be found here, at their use.
            const uint32_t target = zirc_get(insn->texture_word, ZIRC_TEXTURE_TARGET);
            if ((target == ZIRC_TEXTURE_2D_MSAA || target == ZIRC_TEXTURE_2D_ARRAY_MSAA) && index >= 0 &&
                index < static_cast<int32_t>(ZIRC_SCAN_MAX_SAMPLERS))
                s->msaa_samplers[index] = 1;
        }
    }
    const uint32_t nd = zirc_get(insn->insn_word, ZIRC_INSN_NUM_DST);
    for (uint32_t i = 0; i < nd && i < 2; ++i) {
        const zirc_token r = insn->dst[i].register_word;
        if (zirc_get(r, ZIRC_DST_INDIRECT)) {
            const uint32_t file = zirc_get(r, ZIRC_DST_FILE);
            s->relative_files |= 1u << file;
            s->relative_files_written |= 1u << file;
        }
    }
    ++s->instruction_total;
}

}  // namespace

// The summary is reset before the tokens are looked at, so when the parser refuses them the caller
// still gets a defined, empty summary rather than old contents.
void zirc_scan_shader(const zirc_token *tokens, zirc_shader_summary *s) {
    *s = zirc_shader_summary{};
    // Zero is a real register index, so -1 has to stand for a file or buffer with nothing
    // declared.
    for (auto &h : s->highest_index) h = -1;
    for (auto &h : s->highest_const_index) h = -1;
    // Default for programs that do not state the property; a property token met in the loop
    // replaces it.
    s->property_values[ZIRC_PROPERTY_GS_INVOCATIONS] = 1;
    zirc_parser parser;
    if (!zirc_parse_init(&parser, tokens)) return;
    s->processor = static_cast<uint8_t>(zirc_get(parser.processor, ZIRC_PROCESSOR));
    while (!zirc_parse_end_of_tokens(&parser)) {
        // Taken before zirc_parse_next moves the parser on, because the item's type is read from
        // its first token.
        const zirc_token first = tokens[parser.position];
        ++s->item_count;
        zirc_parse_next(&parser);
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_IMMEDIATE: {
            // Immediates carry no index of their own here and are numbered by order of appearance:
            // the third one gets n = 2, mask bit 2 and highest index 2.
            const uint32_t n = s->immediate_total++;
            ++s->declared_count[ZIRC_FILE_IMMEDIATE];
            s->declared_mask[ZIRC_FILE_IMMEDIATE] |= 1u << (n % 32);
            raise(&s->highest_index[ZIRC_FILE_IMMEDIATE], static_cast<int32_t>(n));
            break;
        }
        case ZIRC_TOKEN_PROPERTY: {
            const uint32_t name = zirc_get(parser.item.prop.prop_word, ZIRC_PROP_NAME);
            // Only the first value is kept, and a repeated property overwrites the earlier one.
            if (name < ZIRC_PROPERTY_COUNT) s->property_values[name] = parser.item.prop.values[0];
            break;
        }
        case ZIRC_TOKEN_INSTRUCTION: scan_instruction(s, &parser.item.insn); break;
        case ZIRC_TOKEN_DECLARATION: scan_declaration(s, &parser.item.decl); break;
        default: break;
        }
    }
    s->has_kill = s->opcode_uses[ZIRC_OPCODE_KILL_IF] != 0 || s->opcode_uses[ZIRC_OPCODE_KILL] != 0;
    // Geometry inputs are counted per vertex of the input primitive, so the count gathered from
    // declarations is replaced. For a three-vertex primitive it becomes 3, the highest index is
    // raised to at least 2 and mask bits 0 to 2 are added. This must follow the loop, since the
    // primitive comes from a property token.
    if (s->processor == ZIRC_PROCESSOR_GEOMETRY) {
        const uint32_t n = pipe_prim_vertex_count(s->property_values[ZIRC_PROPERTY_GS_INPUT_PRIM]);
        s->declared_count[ZIRC_FILE_INPUT] = n;
        raise(&s->highest_index[ZIRC_FILE_INPUT], static_cast<int32_t>(n) - 1);
        for (uint32_t i = 0; i < n; ++i) s->declared_mask[ZIRC_FILE_INPUT] |= 1u << i;
    }
}

// Stops with false at the first instruction that fails one of the tests; other items are skipped.
// Tokens the parser refuses also give false.
bool zirc_is_passthrough_shader(const zirc_token *tokens) {
    zirc_parser parser;
    if (!zirc_parse_init(&parser, tokens)) return false;
    while (!zirc_parse_end_of_tokens(&parser)) {
        const zirc_token first = tokens[parser.position];
        zirc_parse_next(&parser);
        if (zirc_get(first, ZIRC_ITEM_TYPE) != ZIRC_TOKEN_INSTRUCTION) continue;
        const zirc_decoded_insn &insn = parser.item.insn;
        const zirc_token src = insn.src[0].register_word, dst = insn.dst[0].register_word;
        const uint32_t sf = zirc_get(src, ZIRC_SRC_FILE);
        if (zirc_insn_opcode(&insn) != ZIRC_OPCODE_MOV) return false;
        if (sf != ZIRC_FILE_INPUT && sf != ZIRC_FILE_SYSTEM_VALUE) return false;
        if (zirc_get(dst, ZIRC_DST_FILE) != ZIRC_FILE_OUTPUT) return false;
        // Input 1 moved to output 1 passes, input 1 moved to output 2 does not.
        if (zirc_get_s16(src, ZIRC_SRC_INDEX) != zirc_get_s16(dst, ZIRC_DST_INDEX)) return false;
        if (zirc_get(src, ZIRC_SRC_NEGATE) || zirc_get(src, ZIRC_SRC_ABSOLUTE)) return false;
        // Each channel must select itself, the .xyzw order; together with the full write mask
        // below, this rules out reordered and partial copies.
        for (uint32_t c = 0; c < 4; ++c)
            if (zirc_src_swizzle(src, c) != c) return false;
        if (zirc_get(dst, ZIRC_DST_WRITE_MASK) != 0xF) return false;
    }
    return true;
}
