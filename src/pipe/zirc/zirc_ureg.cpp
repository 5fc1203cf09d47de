// The ZIRC token builder: handles, declaration tables, instruction emission and finalizing.
#include "pipe/zirc/zirc_ureg.h"

#include <cstdlib>
#include <cstring>

#include "pipe/zirc/zirc_ureg_internal.h"

namespace {

// Stands for a word that was not stored. buffer_put stops growing at 2^30 words, so no real
// position equals this value, and buffer_word answers it with null.
constexpr uint32_t no_position = 0xFFFFFFFFu;

// Failure is permanent for a buffer: its words are gone, later puts are dropped, and ureg_finalize
// returns null. That lets the declare and put functions carry on without reporting errors one by
// one; the caller learns of them at the end.
void buffer_fail(ureg_token_buffer *buf) {
    if (!buf->failed) std::free(buf->words);
    buf->words = nullptr;
    buf->count = 0;
    buf->capacity = 0;
    buf->failed = true;
}

// Appends one word; returns its position, or no_position when the buffer has failed.
uint32_t buffer_put(ureg_token_buffer *buf, zirc_token word) {
    if (buf->failed) return no_position;
    if (buf->count + 1 > buf->capacity) {
        // Capacity is a power of two, and the order climbs until one more word fits. A buffer full
        // at 4 words (order 2) goes to order 3 and holds 8; an empty one starts at order 0 with a
        // single word.
        uint32_t order = buf->order;
        while ((1ull << order) < static_cast<uint64_t>(buf->count) + 1) ++order;
        if (order > 30) {
            buffer_fail(buf);
            return no_position;
        }
        // realloc may move the block, which is why the builder remembers words by position and not
        // by pointer. If it returns null the old block still belongs to buf->words, and
        // buffer_fail releases it.
        auto *words = static_cast<zirc_token *>(std::realloc(buf->words, (1u << order) * sizeof(zirc_token)));
        if (!words) {
            buffer_fail(buf);
            return no_position;
        }
        buf->words = words;
        buf->order = order;
        buf->capacity = 1u << order;
    }
    buf->words[buf->count] = word;
    return buf->count++;
}

// Gives null for a failed buffer and for any position past the end, no_position included, so a
// caller needs one test before patching. The pointer must be used before the next buffer_put on
// the same buffer.
zirc_token *buffer_word(ureg_token_buffer *buf, uint32_t position) {
    return (!buf->failed && position < buf->count) ? &buf->words[position] : nullptr;
}

// Without ranged_io, put_inputs and put_outputs declare each register on its own with no array id.
// An indirect operand on those files must then carry 0 as well, or it would name an array that has
// no declaration.
uint32_t indirect_array_id(const ureg_builder *b, uint32_t file, uint32_t array_id) {
    if (!b->ranged_io && (file == ZIRC_FILE_INPUT || file == ZIRC_FILE_OUTPUT)) return 0;
    return array_id;
}

zirc_token make_indirect(uint32_t file, int32_t index, uint32_t swizzle, uint32_t array_id) {
    zirc_token w = zirc_set(0, ZIRC_IND_FILE, file);
    w = zirc_set_s16(w, ZIRC_IND_INDEX, index);
    w = zirc_set(w, ZIRC_IND_SWIZZLE, swizzle);
    return zirc_set(w, ZIRC_IND_ARRAY_ID, array_id);
}

zirc_token make_dimension(bool indirect, int32_t index) {
    return zirc_set_s16(zirc_set(0, ZIRC_DIM_INDIRECT, indirect), ZIRC_DIM_INDEX, index);
}

}  // namespace

// ---- creation ----

ureg_builder *ureg_builder_create(uint32_t processor, bool ranged_io) {
    // The zeroed block is the starting state the other functions count on: empty tables, both
    // buffers unfailed at order 0, every slot of the immediate index free, and the room cursors at
    // entry 0.
    auto *b = static_cast<ureg_builder *>(std::calloc(1, sizeof(ureg_builder)));
    if (!b) return nullptr;
    b->processor = processor;
    b->ranged_io = ranged_io;
    // -1 means the property is not set, and ureg_finalize leaves such properties out. Zero is an
    // ordinary value, so calloc's zeroes would not do here, and -1 itself cannot be emitted.
    for (auto &p : b->properties) p = -1;
    b->free_temps = bit_pool_create();
    b->local_temps = bit_pool_create();
    b->decl_temps = bit_pool_create();
    // A builder lacking one of its pools is given up as a whole, so the temporary functions can
    // use all three pools without testing them.
    if (!b->free_temps || !b->local_temps || !b->decl_temps) {
        ureg_builder_free(b);
        return nullptr;
    }
    return b;
}

ureg_builder *ureg_builder_new_plain(uint32_t processor) { return ureg_builder_create(processor, false); }

void ureg_builder_free(ureg_builder *b) {
    if (!b) return;
    // A failed buffer has already released its words. Tokens handed out by ureg_take_tokens are no
    // longer reachable from decls, so they outlive the builder.
    if (!b->decls.failed) std::free(b->decls.words);
    if (!b->insns.failed) std::free(b->insns.words);
    bit_pool_destroy(b->free_temps);
    bit_pool_destroy(b->local_temps);
    bit_pool_destroy(b->decl_temps);
    std::free(b);
}

// Counts declared entries, not registers: an output array of 4 registers adds 1. A null builder
// counts as having none.
uint32_t ureg_output_count(const ureg_builder *b) { return b ? b->output_count : 0; }

uint32_t ureg_stage_of_processor(uint32_t processor) {
    switch (processor) {
    case ZIRC_PROCESSOR_FRAGMENT: return 1;
    case ZIRC_PROCESSOR_GEOMETRY: return 2;
    case ZIRC_PROCESSOR_TESS_CTRL: return 3;
    case ZIRC_PROCESSOR_TESS_EVAL: return 4;
    case ZIRC_PROCESSOR_COMPUTE: return 5;
    // Vertex has no case of its own and shares 0 with every unlisted value.
    default: return 0;
    }
}

// ---- handles ----

ureg_src_ref ureg_src_ref_make(uint32_t file, int32_t index, uint32_t array_id) {
    // Value initialisation leaves the modifiers, the indirect register and the dimension switched
    // off. The swizzle 0, 1, 2, 3 reads each channel from its own place.
    ureg_src_ref r{};
    r.file = file;
    r.swizzle_x = 0;
    r.swizzle_y = 1;
    r.swizzle_z = 2;
    r.swizzle_w = 3;
    r.index = index;
    r.array_id = array_id;
    return r;
}

// Starts with all four channels writable and no predicate. The predicate swizzle is already the
// identity, so it is right as soon as a caller turns the predicate on.
ureg_dst_ref ureg_dst_ref_make(uint32_t file, int32_t index, uint32_t array_id) {
    ureg_dst_ref r{};
    r.file = file;
    r.write_mask = 0xF;
    r.pred_swizzle_x = 0;
    r.pred_swizzle_y = 1;
    r.pred_swizzle_z = 2;
    r.pred_swizzle_w = 3;
    r.index = index;
    r.array_id = array_id;
    return r;
}

// Composes with the swizzle already there instead of replacing it, so swizzles can be chained. A
// source reading 3, 2, 1, 0 that is swizzled with 1, 1, 0, 0 ends up reading 2, 2, 3, 3. Selectors
// are cut to their low two bits, which keeps the lookup inside the four old channels.
ureg_src_ref ureg_src_swizzled(ureg_src_ref src, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    const uint32_t old[4] = {src.swizzle_x, src.swizzle_y, src.swizzle_z, src.swizzle_w};
    src.swizzle_x = old[x & 3];
    src.swizzle_y = old[y & 3];
    src.swizzle_z = old[z & 3];
    src.swizzle_w = old[w & 3];
    return src;
}

ureg_src_ref ureg_src_scalar(ureg_src_ref src, uint32_t c) { return ureg_src_swizzled(src, c, c, c, c); }

// A mask can only narrow: 0x7 followed by 0x5 leaves 0x5. If nothing is left, the instruction
// adders skip an instruction whose first destination is this one, unless its file is
// ZIRC_FILE_NULL.
ureg_dst_ref ureg_dst_masked(ureg_dst_ref dst, uint32_t mask) {
    dst.write_mask &= mask;
    return dst;
}

// Turns a written register into one that can be read, keeping its array id, indirect register and
// dimension. The write mask, saturate and predicate have no counterpart in a source and are
// dropped, and the swizzle goes back to the identity.
ureg_src_ref ureg_src_of_dst(ureg_dst_ref dst) {
    ureg_src_ref s = ureg_src_ref_make(dst.file, dst.index, dst.array_id);
    s.indirect = dst.indirect;
    s.indirect_file = dst.indirect_file;
    s.indirect_index = dst.indirect_index;
    s.indirect_swizzle = dst.indirect_swizzle;
    s.dimension = dst.dimension;
    s.dimension_index = dst.dimension_index;
    s.dim_indirect = dst.dim_indirect;
    s.dim_indirect_file = dst.dim_indirect_file;
    s.dim_indirect_index = dst.dim_indirect_index;
    s.dim_indirect_swizzle = dst.dim_indirect_swizzle;
    return s;
}

bool ureg_dst_mask_empty(ureg_dst_ref dst) { return dst.write_mask == 0; }

// Toggles the bit, so negating twice gives the original source back.
ureg_src_ref ureg_src_negated(ureg_src_ref src) {
    src.negate ^= 1;
    return src;
}

// Clears an earlier negate, since the sign under an absolute value has no effect. The order of
// calls therefore matters: negating after this call sets both bits, while negating before it
// leaves only the absolute one.
ureg_src_ref ureg_src_absolute(ureg_src_ref src) {
    src.absolute = 1;
    src.negate = 0;
    return src;
}

ureg_dst_ref ureg_dst_saturated(ureg_dst_ref dst) {
    dst.saturate = 1;
    return dst;
}

namespace {

// Source and destination references carry the same indirect fields.
template <class Ref>
Ref with_indirect(Ref ref, ureg_src_ref addr) {
    // One channel of the address register supplies the offset, so only the x selector of addr is
    // kept. Choose another channel with ureg_src_scalar first.
    ref.indirect = 1;
    ref.indirect_file = addr.file;
    ref.indirect_index = addr.index;
    ref.indirect_swizzle = addr.swizzle_x;
    return ref;
}

}  // namespace

ureg_src_ref ureg_src_indirect(ureg_src_ref src, ureg_src_ref addr) { return with_indirect(src, addr); }

ureg_dst_ref ureg_dst_indirect(ureg_dst_ref dst, ureg_src_ref addr) { return with_indirect(dst, addr); }

ureg_src_ref ureg_src_dimension(ureg_src_ref src, int32_t index) {
    src.dimension = 1;
    src.dimension_index = index;
    return src;
}

// ---- declarations ----

ureg_src_ref ureg_declare_fs_input(ureg_builder *b, uint32_t name, uint32_t index,
                                   uint32_t interpolate, uint32_t location, uint32_t array_id,
                                   uint32_t array_size) {
    // Name and index together identify an input. A repeated declaration returns the registers
    // handed out the first time; its interpolation, location and size are not looked at, but the
    // handle carries the array id of this call.
    for (uint32_t i = 0; i < b->input_count; ++i)
        if (b->inputs[i].semantic_name == name && b->inputs[i].semantic_index == index)
            return ureg_src_ref_make(ZIRC_FILE_INPUT, static_cast<int32_t>(b->inputs[i].first), array_id);
    // Failing the declaration buffer makes ureg_finalize return null later. The handle returned
    // here merely lets the caller go on emitting until then.
    if (b->input_count >= UREG_MAX_INPUTS) {
        buffer_fail(&b->decls);
        return ureg_src_ref_make(ZIRC_FILE_INPUT, 0, array_id);
    }
    if (array_size == 0) array_size = 1;
    ureg_input_entry &e = b->inputs[b->input_count++];
    // Registers are handed out consecutively and last is inclusive. With next_input at 3 and a
    // size of 4, the entry covers 3 to 6 and the next input starts at 7. This is also why a size
    // of 0 is raised to 1 above: last would otherwise fall below first.
    e = {name, index, interpolate, location, b->next_input, b->next_input + array_size - 1, array_id};
    b->next_input += array_size;
    return ureg_src_ref_make(ZIRC_FILE_INPUT, static_cast<int32_t>(e.first), array_id);
}

ureg_src_ref ureg_declare_fs_input_simple(ureg_builder *b, uint32_t name, uint32_t index,
                                          uint32_t interpolate) {
    return ureg_declare_fs_input(b, name, index, interpolate, 0, 0, 1);
}

ureg_src_ref ureg_declare_input(ureg_builder *b, uint32_t name, uint32_t index, uint32_t array_id,
                                uint32_t array_size) {
    return ureg_declare_fs_input(b, name, index, 0, 0, array_id, array_size);
}

ureg_src_ref ureg_declare_vs_input(ureg_builder *b, uint32_t index) {
    // Vertex inputs are kept as one bit per register and not in the inputs table, so declaring the
    // same one again changes nothing. put_inputs later writes one declaration for each set bit.
    b->vs_inputs |= 1u << (index & 31);
    return ureg_src_ref_make(ZIRC_FILE_INPUT, static_cast<int32_t>(index));
}

ureg_src_ref ureg_declare_system_value(ureg_builder *b, uint32_t index, uint32_t name) {
    // The caller chooses the register number, so nothing is allocated here, and each call takes a
    // table entry without searching for an earlier one.
    if (b->system_value_count < UREG_MAX_SYSTEM_VALUES)
        b->system_values[b->system_value_count++] = {index, name, 0};
    else
        buffer_fail(&b->decls);
    return ureg_src_ref_make(ZIRC_FILE_SYSTEM_VALUE, static_cast<int32_t>(index));
}

ureg_dst_ref ureg_declare_output(ureg_builder *b, uint32_t name, uint32_t index, uint32_t array_id,
                                 uint32_t array_size) {
    // Outputs follow the same rule as inputs: name and index are the key, and a second declaration
    // gets the first registers back whatever size it asks for.
    for (uint32_t i = 0; i < b->output_count; ++i)
        if (b->outputs[i].semantic_name == name && b->outputs[i].semantic_index == index)
            return ureg_dst_ref_make(ZIRC_FILE_OUTPUT, static_cast<int32_t>(b->outputs[i].first), array_id);
    if (b->output_count >= UREG_MAX_OUTPUTS) {
        buffer_fail(&b->decls);
        return ureg_dst_ref_make(ZIRC_FILE_OUTPUT, 0, array_id);
    }
    if (array_size == 0) array_size = 1;
    ureg_output_entry &e = b->outputs[b->output_count++];
    // All four channels are marked as used, and the registers follow on from the previous output.
    // With next_output at 2 and a size of 3, the entry covers 2 to 4.
    e = {name, index, 0xF, b->next_output, b->next_output + array_size - 1, array_id};
    b->next_output += array_size;
    return ureg_dst_ref_make(ZIRC_FILE_OUTPUT, static_cast<int32_t>(e.first), array_id);
}

ureg_dst_ref ureg_declare_output_single(ureg_builder *b, uint32_t name, uint32_t index) {
    return ureg_declare_output(b, name, index, 0, 1);
}

ureg_dst_ref ureg_declare_output_array(ureg_builder *b, uint32_t name, uint32_t index,
                                       uint32_t array_id, uint32_t array_size) {
    return ureg_declare_output(b, name, index, array_id, array_size);
}

ureg_src_ref ureg_declare_constant(ureg_builder *b, uint32_t index) {
    const ureg_src_ref handle = ureg_src_ref_make(ZIRC_FILE_CONSTANT, static_cast<int32_t>(index));
    // This search has to finish before any range is extended. Otherwise index 4 could be appended
    // to a range 0 to 3 although a later range already holds it, and the ranges would overlap.
    for (uint32_t r = 0; r < b->const_range_count; ++r)
        if (b->const_ranges[r].first <= index && index <= b->const_ranges[r].last) return handle;
    // lo and hi gather the span of all ranges together with the new index. They are used only when
    // no neighbour can be extended and the table is full.
    uint32_t lo = index, hi = index;
    for (uint32_t r = 0; r < b->const_range_count; ++r) {
        ureg_const_range &range = b->const_ranges[r];
        // A direct neighbour grows by one instead of taking a new entry: with a range 0 to 3,
        // index 4 makes it 0 to 4. Two ranges may end up touching, but they stay separate entries.
        if (range.last + 1 == index) {
            range.last = index;
            return handle;
        }
        if (range.first == index + 1) {
            range.first = index;
            return handle;
        }
        if (range.first < lo) lo = range.first;
        if (range.last > hi) hi = range.last;
    }
    if (b->const_range_count < UREG_MAX_CONST_RANGES) {
        b->const_ranges[b->const_range_count++] = {index, index};
    } else {
        // A full table collapses into a single range that covers everything, so the declaration
        // may include constants nobody asked for. Ranges 0 to 1 and 10 to 12 with a new index 20
        // would become 0 to 20.
        b->const_ranges[0] = {lo, hi};
        b->const_range_count = 1;
    }
    return handle;
}

void ureg_declare_constant_2d(ureg_builder *b, uint32_t last, uint32_t buffer) {
    if (buffer >= UREG_MAX_CONST_BUFFERS) return;
    uint32_t &n = b->const_2d_range_count[buffer];
    // The range starts at register 0 whatever the caller uses, and ranges of the same buffer are
    // not merged. ureg_finalize writes one declaration with the buffer number for each.
    if (n < UREG_MAX_CONST_RANGES) b->const_2d_ranges[buffer][n++] = {0, last};
}

ureg_dst_ref ureg_declare_temp(ureg_builder *b, bool local) {
    int32_t i = -1;
    // Released registers are tried in ascending order, and only one with the same locality will
    // do. A whole declared range shares one local flag, so a register cannot change sides after it
    // has been allocated.
    for (int32_t c = bit_pool_next_set(b->free_temps, 0); c >= 0 && static_cast<uint32_t>(c) < b->temp_count;
         c = bit_pool_next_set(b->free_temps, c + 1)) {
        if (bit_pool_test(b->local_temps, c) == local) {
            i = c;
            break;
        }
    }
    if (i < 0) {
        i = static_cast<int32_t>(b->temp_count++);
        if (local) bit_pool_set(b->local_temps, i);
        // A bit in decl_temps marks where a new declaration begins. Neighbours with the same
        // locality share one: if temporaries 0 and 1 are not local and 2 is, the bits are set at 0
        // and 2 and the declarations cover 0 to 1 and 2 to 2.
        if (i == 0 || bit_pool_test(b->local_temps, i - 1) != local) bit_pool_set(b->decl_temps, i);
    }
    bit_pool_clear(b->free_temps, i);
    return ureg_dst_ref_make(ZIRC_FILE_TEMPORARY, i);
}

ureg_dst_ref ureg_declare_temporary(ureg_builder *b) { return ureg_declare_temp(b, false); }
ureg_dst_ref ureg_declare_local_temporary(ureg_builder *b) { return ureg_declare_temp(b, true); }

ureg_dst_ref ureg_declare_temp_array(ureg_builder *b, uint32_t size) {
    const uint32_t first = b->temp_count;
    // Only the first register gets the local bit, because put_temporaries reads the flag from the
    // first register of a range.
    bit_pool_set(b->local_temps, static_cast<int32_t>(first));
    bit_pool_set(b->decl_temps, static_cast<int32_t>(first));
    b->temp_count += size;
    // Also marks the register just past the array, so the next temporary cannot be merged into the
    // array's declaration. An array of 4 starting at 2 sets bits at 2 and 6.
    bit_pool_set(b->decl_temps, static_cast<int32_t>(b->temp_count));
    uint32_t array_id = 0;
    if (b->temp_array_count < UREG_MAX_TEMP_ARRAYS) {
        // Array ids count from 1, so the id is the count after the increment, and put_temporaries
        // has to derive the same number. Once the table is full the id stays 0 and the registers
        // are declared as a plain range.
        b->temp_arrays[b->temp_array_count++] = first;
        array_id = b->temp_array_count;
    }
    return ureg_dst_ref_make(ZIRC_FILE_TEMPORARY, static_cast<int32_t>(first), array_id);
}

void ureg_release_temp(ureg_builder *b, ureg_dst_ref tmp) {
    // The register keeps its number and its locality; it merely becomes a candidate for the next
    // ureg_declare_temp of the same kind. Handles to other files are ignored.
    if (tmp.file == ZIRC_FILE_TEMPORARY) bit_pool_set(b->free_temps, tmp.index);
}

ureg_src_ref ureg_declare_sampler(ureg_builder *b, uint32_t index) {
    // The table stores whole handles, so a repeated index returns the stored one and the sampler
    // is declared once.
    for (uint32_t i = 0; i < b->sampler_count; ++i)
        if (static_cast<uint32_t>(b->samplers[i].index) == index) return b->samplers[i];
    if (b->sampler_count < UREG_MAX_SAMPLERS) {
        b->samplers[b->sampler_count] = ureg_src_ref_make(ZIRC_FILE_SAMPLER, static_cast<int32_t>(index));
        return b->samplers[b->sampler_count++];
    }
    return b->samplers[0];
}

ureg_src_ref ureg_declare_sampler_view(ureg_builder *b, uint32_t index, uint32_t target,
                                       uint32_t rx, uint32_t ry, uint32_t rz, uint32_t rw) {
    // The first declaration of an index fixes its target and return types; a later one with
    // different values changes nothing and gets the same register.
    bool found = false;
    for (uint32_t i = 0; i < b->sampler_view_count; ++i)
        if (b->sampler_views[i].index == index) found = true;
    if (!found && b->sampler_view_count < UREG_MAX_SAMPLER_VIEWS)
        b->sampler_views[b->sampler_view_count++] = {index, target, {rx, ry, rz, rw}};
    return ureg_src_ref_make(ZIRC_FILE_SAMPLER_VIEW, static_cast<int32_t>(index));
}

ureg_dst_ref ureg_declare_address(ureg_builder *b) {
    // Addresses are numbered from 0 without gaps, which lets ureg_finalize declare them as one
    // range.
    if (b->address_count < UREG_MAX_ADDRESS)
        return ureg_dst_ref_make(ZIRC_FILE_ADDRESS, static_cast<int32_t>(b->address_count++));
    return ureg_dst_ref_make(ZIRC_FILE_ADDRESS, 0);
}

ureg_dst_ref ureg_declare_predicate(ureg_builder *b) {
    // There is a single predicate register, so the count is set rather than incremented and
    // repeated calls return the same register.
    b->predicate_count = 1;
    return ureg_dst_ref_make(ZIRC_FILE_PREDICATE, 0);
}

void ureg_set_property(ureg_builder *b, uint32_t property, int32_t value) {
    // A later call overwrites an earlier one, and a value of -1 unsets the property again.
    if (property < ZIRC_PROPERTY_COUNT) b->properties[property] = value;
}

// ---- immediates ----

namespace {

// Places the values into one immediate, reusing equal channels; sel receives the channel of
// each value (two per double). The entry's count of used channels changes only on success.
bool place_values(ureg_immediate_entry *e, const uint32_t *v, uint32_t n, uint32_t type, uint32_t *sel) {
    // Works on a local count so that values placed earlier in the same call can be reused too: {5,
    // 5} takes one channel, not two. With {1, 2} already in the entry, placing {2, 3} gives
    // selectors 1 and 2 and leaves {1, 2, 3}.
    uint32_t nr = e->nr;
    if (type == ZIRC_IMM_FLOAT64) {
        for (uint32_t j = 0; j + 1 < n; j += 2) {
            uint32_t k = 4;
            // A double must sit in channels 0 and 1 or 2 and 3, so the search goes in steps of two
            // and compares both halves. Matching halves in channels 1 and 2 do not count as a
            // double.
            for (uint32_t c = 0; c + 1 < nr && c <= 2; c += 2)
                if (e->value[c] == v[j] && e->value[c + 1] == v[j + 1]) {
                    k = c;
                    break;
                }
            if (k == 4) {
                // A new double needs two free channels. Entries of this type fill up in pairs, so
                // nr is 0, 2 or 4 here and the new pair begins on an even channel.
                if (nr > 2) return false;
                k = nr;
                e->value[nr++] = v[j];
                e->value[nr++] = v[j + 1];
            }
            sel[j] = k;
            sel[j + 1] = k + 1;
        }
    } else {
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t k = 4;
            for (uint32_t c = 0; c < nr; ++c)
                if (e->value[c] == v[j]) {
                    k = c;
                    break;
                }
            if (k == 4) {
                // Values placed before this point may already be in e->value when it fails, though
                // nr does not count them. A caller that cannot rule out failure therefore has to
                // work on a copy.
                if (nr >= 4) return false;
                k = nr;
                e->value[nr++] = v[j];
            }
            sel[j] = k;
        }
    }
    e->nr = nr;
    return true;
}

// The index's slot of a value of a type: the one that holds it, or the empty one where it goes.
ureg_immediate_slot *index_slot(ureg_builder *b, uint32_t type, uint32_t value) {
    // The type goes into the top three bits, so equal values of different types begin their search
    // in different parts of the table. The shift by 17 leaves 15 of the 32 bits and has to change
    // together with the table size.
    uint32_t at = ((value ^ (type << 29)) * 0x9E3779B1u) >> 17;  // 15 bits: UREG_IMMEDIATE_SLOTS
    static_assert(UREG_IMMEDIATE_SLOTS == 1u << 15, "the hash gives one bit a slot doubling");
    for (;; at = (at + 1) & (UREG_IMMEDIATE_SLOTS - 1)) {
        ureg_immediate_slot &slot = b->immediate_index[at];
        // Stopping at the first empty slot is valid because slots are never emptied: a value
        // stored earlier cannot lie beyond a gap in its probe sequence.
        if (slot.entry_plus_one == 0 || (slot.value == value && slot.type == type)) return &slot;
    }
}

// Records the channels from `from` on of entry i in the index (the table holds at most every
// channel of every entry, half its slots, so a probe always ends).
void index_channels(ureg_builder *b, uint32_t i, uint32_t from) {
    const ureg_immediate_entry &e = b->immediates[i];
    for (uint32_t c = from; c < e.nr && c < 4; ++c) {
        ureg_immediate_slot *slot = index_slot(b, e.type, e.value[c]);
        // The slot must name the lowest entry holding the value, and a lower entry can gain it
        // later. Say entry 0 holds {1} and entry 1 holds {2, 3, 4, 5}; declaring the scalar 2 puts
        // it in the free room of entry 0, and the slot moves from entry 1 to entry 0.
        if (slot->entry_plus_one != 0 && slot->entry_plus_one <= i + 1) continue;
        *slot = ureg_immediate_slot{e.value[c], e.type, i + 1};
    }
}

// The first entry of the type that one 32-bit value fits: one holding it, or one with a free
// channel, whichever comes first (the entry a walk of every entry in order finds); -1 for none.
int32_t scalar_entry(ureg_builder *b, uint32_t value, uint32_t type) {
    // The cursor is kept per type and only moves forward. That works because entries never give up
    // a channel, so one that was full or of another type stays unsuitable. All scalar declarations
    // of a type together walk the table once.
    uint32_t &room = b->immediate_room_from[type];
    while (room < b->immediate_count && (b->immediates[room].type != type || b->immediates[room].nr >= 4)) ++room;
    uint32_t best = room < b->immediate_count ? room : UINT32_MAX;
    // The index may know an entry that holds the value before the first one with room, and then
    // that entry wins and no channel is used up.
    if (const ureg_immediate_slot *slot = index_slot(b, type, value); slot->entry_plus_one != 0 && slot->entry_plus_one - 1 < best)
        best = slot->entry_plus_one - 1;
    return best == UINT32_MAX ? -1 : static_cast<int32_t>(best);
}

}  // namespace

ureg_src_ref ureg_declare_immediate_typed(ureg_builder *b, const uint32_t *values, uint32_t count,
                                          uint32_t type) {
    // At least one value is read even when count is 0, so the values pointer has to be valid in
    // any case.
    if (count < 1) count = 1;
    if (count > 4) count = 4;
    uint32_t sel[4] = {0, 0, 0, 0};
    int32_t found = -1;
    uint32_t placed_from = 0;  // the channels the entry found had before
    // The index answers for one 32-bit value, so vectors and doubles take the walk below, where
    // all their values must fit in the same entry. The type test also keeps the lookup in
    // immediate_room_from inside its array.
    if (count == 1 && type < ZIRC_IMM_TYPE_COUNT && type != ZIRC_IMM_FLOAT64) {
        // A scalar: the first entry it fits in, through the index.
        if (const int32_t i = scalar_entry(b, values[0], type); i >= 0) {
            // scalar_entry returns an entry that holds the value or has a free channel, so placing
            // cannot fail and may work on the entry itself.
            placed_from = b->immediates[i].nr;
            place_values(&b->immediates[i], values, count, type, sel);
            found = i;
        }
    } else {
        for (uint32_t i = 0; i < b->immediate_count && found < 0; ++i) {
            if (b->immediates[i].type != type) continue;
            // Tried on a copy because a failed attempt can leave values behind. With {1, 2} in the
            // entry, {2, 3, 4, 5} places 3 and 4 before 5 finds no room; dropping the copy leaves
            // the entry as it was, with zeroes in its free channels.
            ureg_immediate_entry trial = b->immediates[i];
            if (place_values(&trial, values, count, type, sel)) {
                placed_from = b->immediates[i].nr;
                b->immediates[i] = trial;
                found = static_cast<int32_t>(i);
            }
        }
    }
    if (found < 0) {
        if (b->immediate_count >= UREG_MAX_IMMEDIATES) {
            buffer_fail(&b->decls);
            return ureg_src_ref_make(ZIRC_FILE_IMMEDIATE, 0);
        }
        ureg_immediate_entry &e = b->immediates[b->immediate_count];
        e = ureg_immediate_entry{};
        e.type = type;
        // An empty entry has room for four 32-bit values or two doubles, and count is at most 4,
        // so the result needs no check.
        place_values(&e, values, count, type, sel);
        found = static_cast<int32_t>(b->immediate_count++);
        placed_from = 0;
    }
    // Only channels added by this call are recorded. If every value was reused, placed_from equals
    // nr and nothing is written to the index.
    index_channels(b, static_cast<uint32_t>(found), placed_from);
    if (type == ZIRC_IMM_FLOAT64) {
        // A single double is repeated as a pair, so selectors 0, 1 become 0, 1, 0, 1 and each half
        // of the register still reads a complete value.
        if (count < 4) {
            sel[2] = sel[0];
            sel[3] = sel[1];
        }
    } else {
        // Missing channels repeat the first value: a scalar is spread over all four, while two
        // values with selectors 0, 1 become 0, 1, 0, 0.
        for (uint32_t j = count; j < 4; ++j) sel[j] = sel[0];
    }
    ureg_src_ref r = ureg_src_ref_make(ZIRC_FILE_IMMEDIATE, found);
    return ureg_src_swizzled(r, sel[0], sel[1], sel[2], sel[3]);
}

ureg_src_ref ureg_declare_immediate_f32(ureg_builder *b, const float *values, uint32_t count) {
    // Values are compared as bit patterns from here on, so 0.0 and -0.0 take separate channels and
    // a NaN matches itself. The copy is limited to four floats to stay inside bits, and a count of
    // 0 declares the zero already there.
    uint32_t bits[4] = {};
    std::memcpy(bits, values, (count > 4 ? 4 : count) * sizeof(float));
    return ureg_declare_immediate_typed(b, bits, count, ZIRC_IMM_FLOAT32);
}

// Hands the caller's array straight on, without a zeroed copy, so values must hold at least one
// element.
ureg_src_ref ureg_declare_immediate_u32(ureg_builder *b, const uint32_t *values, uint32_t count) {
    return ureg_declare_immediate_typed(b, values, count, ZIRC_IMM_UINT32);
}

ureg_src_ref ureg_declare_immediate_i32(ureg_builder *b, const int32_t *values, uint32_t count) {
    uint32_t bits[4] = {};
    std::memcpy(bits, values, (count > 4 ? 4 : count) * sizeof(int32_t));
    return ureg_declare_immediate_typed(b, bits, count, ZIRC_IMM_INT32);
}

ureg_src_ref ureg_declare_immediate_f64(ureg_builder *b, const double *values, uint32_t count) {
    uint32_t bits[4] = {};
    // count is in 32-bit halves, not doubles: 4 or more reads two doubles, anything less reads
    // one.
    count = count >= 4 ? 4 : 2;
    std::memcpy(bits, values, count * sizeof(uint32_t));  // low half first on this machine
    return ureg_declare_immediate_typed(b, bits, count, ZIRC_IMM_FLOAT64);
}

ureg_src_ref ureg_declare_immediate_block(ureg_builder *b, const uint32_t *values, uint32_t count) {
    // Rounded up to whole entries, so 5 values take 2. The space is checked for the whole block
    // first, because the values must lie in consecutive registers and a block cut short would be
    // of no use.
    const uint32_t blocks = (count + 3) / 4;
    if (b->immediate_count + blocks > UREG_MAX_IMMEDIATES) {
        buffer_fail(&b->decls);
        return ureg_src_ref_make(ZIRC_FILE_IMMEDIATE, 0);
    }
    const uint32_t first = b->immediate_count;
    for (uint32_t i = 0; i < blocks; ++i) {
        // No search for equal values here: value n has to stay in register first + n / 4, channel
        // n % 4, for indexed access to work. A last entry that is not full can still take scalars
        // declared later.
        ureg_immediate_entry &e = b->immediates[b->immediate_count++];
        e = ureg_immediate_entry{};
        e.type = ZIRC_IMM_UINT32;
        for (uint32_t c = 0; c < 4 && i * 4 + c < count; ++c) e.value[e.nr++] = values[i * 4 + c];
        index_channels(b, b->immediate_count - 1, 0);
    }
    return ureg_src_ref_make(ZIRC_FILE_IMMEDIATE, static_cast<int32_t>(first));
}

ureg_src_ref ureg_imm1f(ureg_builder *b, float v) { return ureg_declare_immediate_f32(b, &v, 1); }

ureg_src_ref ureg_imm4f(ureg_builder *b, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    return ureg_declare_immediate_f32(b, v, 4);
}

ureg_src_ref ureg_imm1u(ureg_builder *b, uint32_t v) { return ureg_declare_immediate_u32(b, &v, 1); }

ureg_src_ref ureg_imm2u(ureg_builder *b, uint32_t x, uint32_t y) {
    // Passes four values so that z and w read as 0. With a count of 2 they would repeat x.
    const uint32_t v[4] = {x, y, 0, 0};
    return ureg_declare_immediate_u32(b, v, 4);
}

// ---- instructions ----

uint32_t ureg_put_insn_header(ureg_builder *b, uint32_t opcode, bool saturate, bool predicate,
                              bool pred_negate, uint32_t px, uint32_t py, uint32_t pz, uint32_t pw,
                              uint32_t nr_dst, uint32_t nr_src) {
    // The size is not known yet; ureg_fix_insn_size fills it in once the operands are written. For
    // that the caller needs the position returned here, since the header will no longer be the
    // last word.
    zirc_token w = zirc_make_insn(opcode, saturate, nr_dst, nr_src, nullptr);
    w = zirc_set(w, ZIRC_INSN_PREDICATE, predicate);
    const uint32_t position = buffer_put(&b->insns, w);
    // The predicate word comes directly after the header, ahead of any label, texture or operand
    // words.
    if (predicate) {
        zirc_token p = zirc_set(0, ZIRC_PRED_SWIZZLE_X, px);
        p = zirc_set(p, ZIRC_PRED_SWIZZLE_Y, py);
        p = zirc_set(p, ZIRC_PRED_SWIZZLE_Z, pz);
        p = zirc_set(p, ZIRC_PRED_SWIZZLE_W, pw);
        p = zirc_set(p, ZIRC_PRED_NEGATE, pred_negate);
        buffer_put(&b->insns, p);
    }
    // Labels refer to this running number and not to a word position, so it rises by one per
    // instruction however many words follow.
    ++b->instruction_count;
    return position;
}

namespace {

// The words after an operand's first one: its indirect register, then its dimension with
// that dimension's own indirect register. Destinations and sources carry them alike.
template <typename Ref>
void put_operand_extras(ureg_builder *b, const Ref &r) {
    // The same id goes into both indirect words, and it is 0 for inputs and outputs when ranged_io
    // is off.
    const uint32_t array_id = indirect_array_id(b, r.file, r.array_id);
    if (r.indirect)
        buffer_put(&b->insns, make_indirect(r.indirect_file, r.indirect_index, r.indirect_swizzle, array_id));
    if (r.dimension) {
        buffer_put(&b->insns, make_dimension(r.dim_indirect, r.dimension_index));
        if (r.dim_indirect)
            buffer_put(&b->insns, make_indirect(r.dim_indirect_file, r.dim_indirect_index,
                                                r.dim_indirect_swizzle, array_id));
    }
}

}  // namespace

void ureg_put_dst_operand(ureg_builder *b, ureg_dst_ref dst) {
    zirc_token w = zirc_set(0, ZIRC_DST_FILE, dst.file);
    w = zirc_set(w, ZIRC_DST_WRITE_MASK, dst.write_mask);
    w = zirc_set(w, ZIRC_DST_INDIRECT, dst.indirect);
    w = zirc_set(w, ZIRC_DST_DIMENSION, dst.dimension);
    w = zirc_set_s16(w, ZIRC_DST_INDEX, dst.index);
    buffer_put(&b->insns, w);
    put_operand_extras(b, dst);
}

void ureg_put_src_operand(ureg_builder *b, ureg_src_ref src) {
    zirc_token w = zirc_make_src(src.file, src.index, src.swizzle_x, src.swizzle_y, src.swizzle_z,
                                 src.swizzle_w, nullptr, nullptr);
    w = zirc_set(w, ZIRC_SRC_ABSOLUTE, src.absolute);
    w = zirc_set(w, ZIRC_SRC_NEGATE, src.negate);
    w = zirc_set(w, ZIRC_SRC_INDIRECT, src.indirect);
    w = zirc_set(w, ZIRC_SRC_DIMENSION, src.dimension);
    buffer_put(&b->insns, w);
    put_operand_extras(b, src);
}

void ureg_put_label(ureg_builder *b, uint32_t insn_position, uint32_t *label_position) {
    // The header is patched before the label word is added, because adding it may move the buffer
    // and leave the pointer dangling.
    if (zirc_token *insn = buffer_word(&b->insns, insn_position)) *insn = zirc_set(*insn, ZIRC_INSN_LABEL, 1);
    // Written as 0 for now, since a forward branch does not know its target yet. The position
    // handed back is meant for ureg_patch_label; after a failure it is no_position, which that
    // function ignores.
    const uint32_t position = buffer_put(&b->insns, 0);
    if (label_position) *label_position = position;
}

void ureg_put_texture(ureg_builder *b, uint32_t insn_position, uint32_t target, uint32_t nr_offsets) {
    if (zirc_token *insn = buffer_word(&b->insns, insn_position)) *insn = zirc_set(*insn, ZIRC_INSN_TEXTURE, 1);
    buffer_put(&b->insns, zirc_make_insn_texture(target, nr_offsets, nullptr, nullptr));
}

void ureg_put_texel_offset(ureg_builder *b, zirc_token offset) { buffer_put(&b->insns, offset); }

void ureg_fix_insn_size(ureg_builder *b, uint32_t insn_position) {
    // Counts the words after the header, unlike declarations, whose size includes their first
    // word. A MOV with two plain operands and its header at 10 ends with count 13 and gets size 2.
    if (zirc_token *insn = buffer_word(&b->insns, insn_position))
        *insn = zirc_set(*insn, ZIRC_ITEM_NR_TOKENS, b->insns.count - insn_position - 1);
}

// The builder does not add END by itself, neither here nor in ureg_finalize, so the caller has to
// emit it after the last instruction.
void ureg_put_end(ureg_builder *b) {
    const uint32_t position = ureg_put_insn_header(b, ZIRC_OPCODE_END, false, false, false, 0, 1, 2, 3, 0, 0);
    ureg_fix_insn_size(b, position);
}

// The number the next instruction will get, so reading it just before emitting a branch target
// gives the value for ureg_patch_label.
uint32_t ureg_instruction_number(const ureg_builder *b) { return b->instruction_count; }

void ureg_patch_label(ureg_builder *b, uint32_t label_position, uint32_t instruction_number) {
    if (zirc_token *label = buffer_word(&b->insns, label_position))
        *label = zirc_set(*label, ZIRC_LABEL, instruction_number);
}

namespace {

uint32_t put_header_for(ureg_builder *b, uint32_t opcode, const ureg_dst_ref *dst, uint32_t nr_dst,
                        uint32_t nr_src) {
    // Saturate and predicate belong to the whole instruction, and they are taken from the first
    // destination. The same settings on further destinations have no effect.
    if (nr_dst > 0)
        return ureg_put_insn_header(b, opcode, dst[0].saturate, dst[0].predicate, dst[0].pred_negate,
                                    dst[0].pred_swizzle_x, dst[0].pred_swizzle_y, dst[0].pred_swizzle_z,
                                    dst[0].pred_swizzle_w, nr_dst, nr_src);
    return ureg_put_insn_header(b, opcode, false, false, false, 0, 0, 0, 0, nr_dst, nr_src);
}

// An instruction whose first destination writes no channel is left out completely and does not
// advance the instruction number. ZIRC_FILE_NULL is exempt, so an instruction can still be emitted
// when its result is not wanted.
bool skipped(const ureg_dst_ref *dst, uint32_t nr_dst) {
    return nr_dst > 0 && dst[0].file != ZIRC_FILE_NULL && dst[0].write_mask == 0;
}

}  // namespace

// Destinations go before sources, and the size is fixed last because only then is the number of
// words known: operands with an indirect register or a dimension take more than one.
void ureg_add_instruction(ureg_builder *b, uint32_t opcode, const ureg_dst_ref *dst,
                          uint32_t nr_dst, const ureg_src_ref *src, uint32_t nr_src) {
    if (skipped(dst, nr_dst)) return;
    const uint32_t position = put_header_for(b, opcode, dst, nr_dst, nr_src);
    for (uint32_t i = 0; i < nr_dst; ++i) ureg_put_dst_operand(b, dst[i]);
    for (uint32_t i = 0; i < nr_src; ++i) ureg_put_src_operand(b, src[i]);
    ureg_fix_insn_size(b, position);
}

void ureg_add_tex_instruction(ureg_builder *b, uint32_t opcode, const ureg_dst_ref *dst,
                              uint32_t nr_dst, uint32_t target, const zirc_token *offsets,
                              uint32_t nr_offsets, const ureg_src_ref *src, uint32_t nr_src) {
    if (skipped(dst, nr_dst)) return;
    const uint32_t position = put_header_for(b, opcode, dst, nr_dst, nr_src);
    // The texture word and its offsets must come before the operands. The header records that they
    // exist, and the offset count in the texture word tells how many words to expect.
    ureg_put_texture(b, position, target, nr_offsets);
    for (uint32_t i = 0; i < nr_offsets; ++i) ureg_put_texel_offset(b, offsets[i]);
    for (uint32_t i = 0; i < nr_dst; ++i) ureg_put_dst_operand(b, dst[i]);
    for (uint32_t i = 0; i < nr_src; ++i) ureg_put_src_operand(b, src[i]);
    ureg_fix_insn_size(b, position);
}

void ureg_add_label_instruction(ureg_builder *b, uint32_t opcode, const ureg_src_ref *src,
                                uint32_t nr_src, uint32_t *label_position) {
    const uint32_t position = ureg_put_insn_header(b, opcode, false, false, false, 0, 0, 0, 0, 0, nr_src);
    // Without a place to store the position, no label word is written and the header's label flag
    // stays clear.
    if (label_position) ureg_put_label(b, position, label_position);
    for (uint32_t i = 0; i < nr_src; ++i) ureg_put_src_operand(b, src[i]);
    ureg_fix_insn_size(b, position);
}

void ureg_MOV(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_MOV, &d, 1, &a, 1); }
void ureg_FRC(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_FRC, &d, 1, &a, 1); }
void ureg_I2F(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_I2F, &d, 1, &a, 1); }
void ureg_F2I(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_F2I, &d, 1, &a, 1); }
void ureg_F2U(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_F2U, &d, 1, &a, 1); }
void ureg_U2F(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a) { ureg_add_instruction(b, ZIRC_OPCODE_U2F, &d, 1, &a, 1); }

void ureg_MUL(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c) {
    const ureg_src_ref s[2] = {a, c};
    ureg_add_instruction(b, ZIRC_OPCODE_MUL, &d, 1, s, 2);
}
void ureg_ADD(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c) {
    const ureg_src_ref s[2] = {a, c};
    ureg_add_instruction(b, ZIRC_OPCODE_ADD, &d, 1, s, 2);
}
void ureg_UADD(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c) {
    const ureg_src_ref s[2] = {a, c};
    ureg_add_instruction(b, ZIRC_OPCODE_UADD, &d, 1, s, 2);
}
void ureg_LRP(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c, ureg_src_ref e) {
    const ureg_src_ref s[3] = {a, c, e};
    ureg_add_instruction(b, ZIRC_OPCODE_LRP, &d, 1, s, 3);
}
void ureg_TEX(ureg_builder *b, ureg_dst_ref d, uint32_t target, ureg_src_ref coord, ureg_src_ref sampler) {
    const ureg_src_ref s[2] = {coord, sampler};
    ureg_add_tex_instruction(b, ZIRC_OPCODE_TEX, &d, 1, target, nullptr, 0, s, 2);
}
void ureg_TXF(ureg_builder *b, ureg_dst_ref d, uint32_t target, ureg_src_ref coord, ureg_src_ref sampler) {
    const ureg_src_ref s[2] = {coord, sampler};
    ureg_add_tex_instruction(b, ZIRC_OPCODE_TXF, &d, 1, target, nullptr, 0, s, 2);
}

// ---- finalizing ----

namespace {

void put_decl(ureg_builder *b, const zirc_token *words, uint32_t n) {
    // The size includes this first word, so a plain register declaration of two words says 2.
    zirc_token first = zirc_set(words[0], ZIRC_ITEM_NR_TOKENS, n);
    buffer_put(&b->decls, first);
    for (uint32_t i = 1; i < n; ++i) buffer_put(&b->decls, words[i]);
}

zirc_token decl_word(uint32_t file, uint32_t usage, bool dimension, bool semantic, bool interpolate,
                     bool local, bool array) {
    return zirc_make_decl(file, usage, dimension, semantic, interpolate, 0, local, array, nullptr);
}

zirc_token range_word(uint32_t first, uint32_t last) { return zirc_make_decl_range(first, last, nullptr, nullptr); }

// One declaration of registers first..last with an optional interpolation word, a semantic
// word and an optional array word.
void put_io_decl(ureg_builder *b, uint32_t file, uint32_t first, uint32_t last, bool with_interp,
                 uint32_t interpolate, uint32_t location, uint32_t name, uint32_t index,
                 uint32_t array_id, uint32_t usage) {
    // Five words are the most this can need: declaration, range, interpolation, semantic and array
    // id. They must follow in that order, and the flags in the first word say which optional ones
    // are present.
    zirc_token w[5];
    uint32_t n = 0;
    w[n++] = decl_word(file, usage, false, true, with_interp, false, array_id != 0);
    w[n++] = range_word(first, last);
    if (with_interp) w[n++] = zirc_make_decl_interp(interpolate, location, 0, nullptr, nullptr);
    w[n++] = zirc_make_decl_semantic(name, index, nullptr, nullptr);
    if (array_id) w[n++] = zirc_set(0, ZIRC_ARRAY_ID, array_id);
    put_decl(b, w, n);
}

void put_inputs(ureg_builder *b) {
    // Vertex shaders are declared from the vs_inputs bits alone and carry no semantic word; the
    // inputs table is not used for them.
    if (b->processor == ZIRC_PROCESSOR_VERTEX) {
        for (uint32_t i = 0; i < 32; ++i) {
            if (!(b->vs_inputs & (1u << i))) continue;
            const zirc_token w[2] = {decl_word(ZIRC_FILE_INPUT, 0xF, false, false, false, false, false),
                                     range_word(i, i)};
            put_decl(b, w, 2);
        }
        return;
    }
    // Interpolation is written for fragment shaders only, whatever the entries of other stages
    // hold.
    const bool interp = b->processor == ZIRC_PROCESSOR_FRAGMENT;
    for (uint32_t e = 0; e < b->input_count; ++e) {
        const ureg_input_entry &in = b->inputs[e];
        if (b->ranged_io) {
            put_io_decl(b, ZIRC_FILE_INPUT, in.first, in.last, interp, in.interpolate, in.location,
                        in.semantic_name, in.semantic_index, in.array_id, 0xF);
        } else {
            // Without ranged_io a range is split into one declaration per register, and the
            // semantic index rises along with it. An input covering 3 to 6 with semantic index 0
            // gives register 5 the index 2. The array id is 0, matching indirect_array_id.
            for (uint32_t r = in.first; r <= in.last; ++r)
                put_io_decl(b, ZIRC_FILE_INPUT, r, r, interp, in.interpolate, in.location,
                            in.semantic_name, in.semantic_index + r - in.first, 0, 0xF);
        }
    }
}

void put_outputs(ureg_builder *b) {
    for (uint32_t e = 0; e < b->output_count; ++e) {
        const ureg_output_entry &out = b->outputs[e];
        if (b->ranged_io) {
            put_io_decl(b, ZIRC_FILE_OUTPUT, out.first, out.last, false, 0, 0, out.semantic_name,
                        out.semantic_index, out.array_id, out.usage_mask);
        } else {
            // Split in the same way as inputs, with each register keeping the usage mask of its
            // entry.
            for (uint32_t r = out.first; r <= out.last; ++r)
                put_io_decl(b, ZIRC_FILE_OUTPUT, r, r, false, 0, 0, out.semantic_name,
                            out.semantic_index + r - out.first, 0, out.usage_mask);
        }
    }
}

void put_temporaries(ureg_builder *b) {
    uint32_t next_array = 0;
    for (uint32_t c = 0; c < b->temp_count;) {
        // The range runs up to the next start mark, or to the last temporary if there is none.
        // With two plain temporaries, an array of 4 and one more plain one, the marks at 0, 2 and
        // 6 give 0 to 1, 2 to 5 and 6 to 6.
        int32_t e = bit_pool_next_set(b->decl_temps, static_cast<int32_t>(c + 1));
        const uint32_t end = (e < 0 || static_cast<uint32_t>(e) > b->temp_count) ? b->temp_count
                                                                                : static_cast<uint32_t>(e);
        const bool local = bit_pool_test(b->local_temps, static_cast<int32_t>(c));
        // One cursor is enough, because arrays are recorded in ascending register order and this
        // walk goes the same way. next_array + 1 is the id ureg_declare_temp_array handed out.
        if (next_array < b->temp_array_count && b->temp_arrays[next_array] == c) {
            const zirc_token w[3] = {decl_word(ZIRC_FILE_TEMPORARY, 0xF, false, false, false, local, true),
                                     range_word(c, end - 1), zirc_set(0, ZIRC_ARRAY_ID, next_array + 1)};
            put_decl(b, w, 3);
            ++next_array;
        } else {
            const zirc_token w[2] = {decl_word(ZIRC_FILE_TEMPORARY, 0xF, false, false, false, local, false),
                                     range_word(c, end - 1)};
            put_decl(b, w, 2);
        }
        c = end;
    }
}

}  // namespace

// Builds the complete program in the declaration buffer: header, properties, declarations,
// immediates, then a copy of the instructions. The builder keeps ownership of the result, and a
// later finalize overwrites or moves it. Null means that a table or buffer failed at some point.
const zirc_token *ureg_finalize(ureg_builder *b) {
    if (b->decls.failed || b->insns.failed) return nullptr;
    // The tables are the source and the words are rebuilt from them, so finalizing again after
    // further declarations or instructions gives a complete new program, not one appended to the
    // last.
    b->decls.count = 0;
    buffer_put(&b->decls, zirc_set(ZIRC_DEFAULT_HEADER, ZIRC_HEADER_SIZE, 2));
    buffer_put(&b->decls, zirc_set(0, ZIRC_PROCESSOR, b->processor));

    for (uint32_t p = 0; p < ZIRC_PROPERTY_COUNT; ++p) {
        if (b->properties[p] == -1) continue;
        buffer_put(&b->decls, zirc_set(zirc_set(ZIRC_DEFAULT_PROP, ZIRC_PROP_NAME, p), ZIRC_ITEM_NR_TOKENS, 2));
        buffer_put(&b->decls, static_cast<uint32_t>(b->properties[p]));
    }
    put_inputs(b);
    for (uint32_t i = 0; i < b->system_value_count; ++i) {
        const ureg_system_value_entry &sv = b->system_values[i];
        const zirc_token w[3] = {decl_word(ZIRC_FILE_SYSTEM_VALUE, 0xF, false, true, false, false, false),
                                 range_word(sv.index, sv.index),
                                 zirc_make_decl_semantic(sv.semantic_name, 0, nullptr, nullptr)};
        put_decl(b, w, 3);
    }
    put_outputs(b);
    for (uint32_t i = 0; i < b->sampler_count; ++i) {
        const uint32_t s = static_cast<uint32_t>(b->samplers[i].index);
        const zirc_token w[2] = {decl_word(ZIRC_FILE_SAMPLER, 0xF, false, false, false, false, false),
                                 range_word(s, s)};
        put_decl(b, w, 2);
    }
    for (uint32_t i = 0; i < b->sampler_view_count; ++i) {
        const ureg_sampler_view_entry &v = b->sampler_views[i];
        zirc_token sv = zirc_set(0, ZIRC_SVIEW_TARGET, v.target);
        sv = zirc_set(sv, ZIRC_SVIEW_RETURN_X, v.return_type[0]);
        sv = zirc_set(sv, ZIRC_SVIEW_RETURN_Y, v.return_type[1]);
        sv = zirc_set(sv, ZIRC_SVIEW_RETURN_Z, v.return_type[2]);
        sv = zirc_set(sv, ZIRC_SVIEW_RETURN_W, v.return_type[3]);
        const zirc_token w[3] = {decl_word(ZIRC_FILE_SAMPLER_VIEW, 0xF, false, false, false, false, false),
                                 range_word(v.index, v.index), sv};
        put_decl(b, w, 3);
    }
    for (uint32_t i = 0; i < b->const_range_count; ++i) {
        const zirc_token w[2] = {decl_word(ZIRC_FILE_CONSTANT, 0xF, false, false, false, false, false),
                                 range_word(b->const_ranges[i].first, b->const_ranges[i].last)};
        put_decl(b, w, 2);
    }
    for (uint32_t buf = 0; buf < UREG_MAX_CONST_BUFFERS; ++buf) {
        for (uint32_t i = 0; i < b->const_2d_range_count[buf]; ++i) {
            const zirc_token w[3] = {decl_word(ZIRC_FILE_CONSTANT, 0xF, true, false, false, false, false),
                                     range_word(b->const_2d_ranges[buf][i].first, b->const_2d_ranges[buf][i].last),
                                     zirc_set(0, ZIRC_DECL_DIM_INDEX_2D, buf)};
            put_decl(b, w, 3);
        }
    }
    put_temporaries(b);
    // The range below ends at the count minus 1, which would wrap around if no address register
    // had been declared.
    if (b->address_count) {
        const zirc_token w[2] = {decl_word(ZIRC_FILE_ADDRESS, 0xF, false, false, false, false, false),
                                 range_word(0, b->address_count - 1)};
        put_decl(b, w, 2);
    }
    if (b->predicate_count) {
        const zirc_token w[2] = {decl_word(ZIRC_FILE_PREDICATE, 0xF, false, false, false, false, false),
                                 range_word(0, b->predicate_count - 1)};
        put_decl(b, w, 2);
    }
    for (uint32_t i = 0; i < b->immediate_count; ++i) {
        const ureg_immediate_entry &imm = b->immediates[i];
        buffer_put(&b->decls, zirc_set(zirc_set(ZIRC_DEFAULT_IMM, ZIRC_IMM_NR_TOKENS, 5), ZIRC_IMM_DATA_TYPE, imm.type));
        // All four channels are written even if fewer are used, so every immediate is 5 words
        // long. Unused channels are 0 from when the entry was created.
        for (uint32_t c = 0; c < 4; ++c) buffer_put(&b->decls, imm.value[c]);
    }
    // Checked on every step so that the copy stops as soon as the declaration buffer fails to
    // grow.
    for (uint32_t i = 0; i < b->insns.count && !b->decls.failed; ++i) buffer_put(&b->decls, b->insns.words[i]);
    if (b->decls.failed) return nullptr;
    // Filled in last, when the length is known, and without the two header words: 12 words in
    // total give a body size of 10. The header is reached through the buffer again because growth
    // may have moved it.
    b->decls.words[0] = zirc_set(b->decls.words[0], ZIRC_HEADER_BODY_SIZE, b->decls.count - 2);
    return b->decls.words;
}

// The caller owns the returned tokens and releases them with ureg_free_tokens. The tables and
// instructions stay in the builder, so it can be finalized again.
zirc_token *ureg_take_tokens(ureg_builder *b) {
    if (!ureg_finalize(b)) return nullptr;
    zirc_token *tokens = b->decls.words;
    // Dropping the pointer keeps ureg_builder_free from freeing the caller's tokens. The capacity
    // has to go with it, or the next put would write through a null pointer instead of allocating.
    b->decls.words = nullptr;
    b->decls.count = 0;
    b->decls.capacity = 0;
    b->decls.order = 0;
    return tokens;
}

void ureg_free_tokens(zirc_token *tokens) { std::free(tokens); }
