// Program parameter lists: appending, constant search and packing, state entries, copies.
#include "vorn/program/prog_parameter.h"

#include <cstdlib>
#include <cstring>

#include "util/aligned_memory.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Keeps program parameters in two parallel arrays, entry records and four-float slots, where one
// index names the same parameter in both. New entries are appended by _vorn_parameter_list_add,
// which also grows the arrays; the constant, state, clone and combine paths go through it and see
// its failure as -1. Constants are first looked up bit for bit and scalars are packed into
// part-filled slots, so a caller needs the returned swizzle as well as the index. State references
// are shared by comparing their tokens. Names are private copies owned by the entries and freed
// with the list.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Comparing bits rather than values keeps 0.0 and -0.0 apart and lets a NaN match an identical
// NaN, which == would get wrong in both cases.
bool same_bits(float a, float b) { return float_bits(a) == float_bits(b); }

}  // namespace

gl_param_list *_vorn_parameter_list_create(uint32_t n) {
    auto *list = static_cast<gl_param_list *>(calloc(1, sizeof(gl_param_list)));
    // With n of 0 both arrays stay null and capacity is 0; the first append then allocates them
    // through the growth path.
    if (list == nullptr || n == 0) return list;
    list->entries = static_cast<gl_param_entry *>(calloc(n, sizeof(gl_param_entry)));
    list->values = static_cast<float(*)[4]>(util_aligned_zalloc(size_t{n} * 16, 16));
    if (list->entries == nullptr || list->values == nullptr) {
        free(list->entries);
        util_aligned_free(list->values);
        free(list);
        return nullptr;
    }
    list->capacity = n;
    return list;
}

// Takes a non-null list. Names go first, because they are reachable only through the entries
// array.
void _vorn_parameter_list_free(gl_param_list *list) {
    for (uint32_t i = 0; i < list->count; ++i) free(list->entries[i].name);
    free(list->entries);
    util_aligned_free(list->values);
    free(list);
}

int32_t _vorn_parameter_list_add(gl_param_list *list, uint32_t file, const char *name, uint32_t size,
                                 uint32_t data_type, const float *values, const int32_t *state_tokens) {
    // Rounds up to whole slots: size 4 takes 1 entry, size 6 takes 2.
    const uint32_t n = (size + 3) / 4;
    const uint32_t old = list->count;
    if (old + n > list->capacity) {
        // Growing by four times the request leaves room for later appends: adding one entry to a
        // full list of 8 gives capacity 12.
        const uint32_t capacity = list->capacity + 4 * n;
        auto *entries = static_cast<gl_param_entry *>(realloc(list->entries, sizeof(gl_param_entry) * capacity));
        // Each array pointer is stored as soon as its own realloc succeeds, since the old block is
        // gone by then; if the other one fails, the list still holds two valid pointers to free
        // later.
        if (entries != nullptr) list->entries = entries;
        float(*slots)[4] = static_cast<float(*)[4]>(
            util_aligned_realloc(list->values, size_t{list->capacity} * 16, size_t{capacity} * 16));
        if (slots != nullptr) list->values = slots;
        if (entries == nullptr || slots == nullptr) {
            // The list is emptied; the names of the dropped entries go with them.
            for (uint32_t i = 0; i < list->count; ++i) free(list->entries[i].name);
            list->capacity = list->count = 0;
            return -1;
        }
        list->capacity = capacity;
    }
    list->count = old + n;
    // Memory gained from realloc is indeterminate, so the records are cleared first; state_tokens
    // and initialized rely on this when the caller passes no tokens or values.
    std::memset(&list->entries[old], 0, sizeof(gl_param_entry) * n);
    for (uint32_t k = 0; k < n; ++k) {
        gl_param_entry &e = list->entries[old + k];
        // Components left from this entry on. For size 6 the entries get sizes 6 and 2, and copy 4
        // and then 2 floats; the unfilled components stay 0.
        const uint32_t r = size - 4 * k;
        // Every entry of a run gets its own copy of the name, so the free loops can release them
        // one by one.
        e.name = name != nullptr ? strdup(name) : nullptr;
        e.file = file;
        e.data_type = data_type;
        e.size = r;
        float *slot = list->values[old + k];
        slot[0] = slot[1] = slot[2] = slot[3] = 0.0f;
        if (values != nullptr) {
            std::memcpy(slot, values, sizeof(float) * (r < 4 ? r : 4));
            e.initialized = 1;
            values += 4;
        }
    }
    // Tokens go to the first entry of a run only.
    if (state_tokens != nullptr)
        std::memcpy(list->entries[old].state_tokens, state_tokens, sizeof(int32_t) * STATE_TOKEN_COUNT);
    return static_cast<int32_t>(old);
}

bool _vorn_parameter_list_find_constant(const gl_param_list *list, const float *v, uint32_t size,
                                        int32_t *index, uint32_t *swizzle) {
    *index = -1;
    if (list == nullptr || size == 0 || size > 4) return false;
    for (uint32_t i = 0; i < list->count; ++i) {
        const gl_param_entry &e = list->entries[i];
        if (e.file != PROGRAM_CONST) continue;
        const float *slot = list->values[i];
        // Without a swizzle the caller can't reorder components, so the values must sit in order
        // from the first component.
        if (swizzle == nullptr) {
            if (std::memcmp(slot, v, sizeof(float) * size) == 0) {
                *index = static_cast<int32_t>(i);
                return true;
            }
        } else if (size == 1) {
            for (uint32_t k = 0; k < e.size && k < 4; ++k) {
                if (same_bits(slot[k], v[0])) {
                    *index = static_cast<int32_t>(i);
                    *swizzle = swizzle_replicate(k);
                    return true;
                }
            }
        } else if (e.size >= size) {
            // Matches components in any order. With slot {1, 2, 3, 4} and v {3, 1}, sel becomes 2,
            // 0 and the result reads zxxx.
            uint32_t sel[4] = {0, 0, 0, 0};
            bool placed = true;
            for (uint32_t j = 0; j < size && placed; ++j) {
                // The component's own position is tried first, so repeated values such as {5, 5}
                // give xy and not xx.
                if (same_bits(slot[j], v[j])) {
                    sel[j] = j;
                    continue;
                }
                placed = false;
                for (uint32_t k = 0; k < e.size && k < 4; ++k) {
                    if (same_bits(slot[k], v[j])) {
                        sel[j] = k;
                        placed = true;
                        break;
                    }
                }
            }
            if (!placed) continue;
            // Unused selectors repeat the last used one, so they too point at a component that was
            // matched.
            for (uint32_t j = size; j < 4; ++j) sel[j] = sel[size - 1];
            *index = static_cast<int32_t>(i);
            *swizzle = make_swizzle(sel[0], sel[1], sel[2], sel[3]);
            return true;
        }
    }
    return false;
}

int32_t _vorn_parameter_list_add_constant(gl_param_list *list, const float *values, uint32_t size,
                                          uint32_t data_type, uint32_t *swizzle) {
    int32_t index;
    // The search runs only when the caller can take a swizzle; otherwise a new entry is appended
    // even for a known constant.
    if (swizzle != nullptr && _vorn_parameter_list_find_constant(list, values, size, &index, swizzle))
        return index;
    if (size == 1 && swizzle != nullptr) {
        // Scalars pack four to an entry.
        for (uint32_t i = 0; i < list->count; ++i) {
            // The first constant entry with a free component takes the scalar. An entry {7} of
            // size 1 given 9 becomes {7, 9}, returns yyyy and has size 2. The size must be raised
            // after the slot and swizzle have used it.
            gl_param_entry &e = list->entries[i];
            if (e.file != PROGRAM_CONST || e.size >= 4) continue;
            list->values[i][e.size] = values[0];
            *swizzle = swizzle_replicate(e.size);
            e.size++;
            return static_cast<int32_t>(i);
        }
    }
    index = _vorn_parameter_list_add(list, PROGRAM_CONST, nullptr, size, data_type, values, nullptr);
    if (index >= 0 && swizzle != nullptr) *swizzle = size == 1 ? swizzle_replicate(SWIZZLE_X) : SWIZZLE_NOOP;
    return index;
}

int32_t _vorn_parameter_list_add_state(gl_param_list *list, const int32_t tokens[STATE_TOKEN_COUNT]) {
    // An equal token set returns the existing entry, so repeated references share one slot.
    for (uint32_t i = 0; i < list->count; ++i)
        if (std::memcmp(list->entries[i].state_tokens, tokens, sizeof(int32_t) * STATE_TOKEN_COUNT) == 0)
            return static_cast<int32_t>(i);
    char *name = _vorn_program_state_string(tokens);
    // No values are passed, so the slot starts as zeros and stays unmarked as initialized until
    // the state is fetched into it. The list copies the name, so the local string is freed right
    // after.
    const int32_t index = _vorn_parameter_list_add(list, PROGRAM_STATE, name, 4, 0, nullptr, tokens);
    free(name);
    if (index >= 0) list->state_flags |= make_state_flags(tokens);
    return index;
}

gl_param_list *_vorn_parameter_list_clone(const gl_param_list *list) {
    gl_param_list *copy = _vorn_parameter_list_create(0);
    if (copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < list->count; ++i) {
        const gl_param_entry &e = list->entries[i];
        // Capping the size at 4 makes one source entry append exactly one copy, which keeps
        // indices equal in both lists. A size above 4 is put back below.
        const int32_t j = _vorn_parameter_list_add(copy, e.file, e.name, e.size < 4 ? e.size : 4,
                                                   e.data_type, list->values[i], nullptr);
        if (j < 0) {
            _vorn_parameter_list_free(copy);
            return nullptr;
        }
        gl_param_entry &c = copy->entries[j];
        if (e.file == PROGRAM_STATE)
            std::memcpy(c.state_tokens, e.state_tokens, sizeof c.state_tokens);
        else
            c.size = e.size;
    }
    copy->state_flags = list->state_flags;
    return copy;
}

gl_param_list *_vorn_parameter_list_combine(const gl_param_list *a, const gl_param_list *b) {
    if (a == nullptr && b == nullptr) return nullptr;
    if (a == nullptr) return _vorn_parameter_list_clone(b);
    gl_param_list *list = _vorn_parameter_list_clone(a);
    // Covers two cases: a failed clone returns null, and a missing B returns the plain copy of A.
    // The inputs are left untouched and the caller owns the result.
    if (list == nullptr || b == nullptr) return list;
    for (uint32_t i = 0; i < b->count; ++i) {
        const gl_param_entry &e = b->entries[i];
        // A run's size never reaches past the end of B's value array.
        const uint32_t room = 4 * (b->count - i);
        if (_vorn_parameter_list_add(list, e.file, e.name, e.size < room ? e.size : room, e.data_type,
                                     b->values[i],
                                     e.state_tokens) < 0) {
            _vorn_parameter_list_free(list);
            return nullptr;
        }
    }
    // Both programs' state entries are in the list: both lists' dependencies hold.
    list->state_flags |= b->state_flags;
    return list;
}

int32_t _vorn_parameter_list_find_name(const gl_param_list *list, const char *name) {
    // Entries without a name, such as those made by _vorn_parameter_list_add_constant, are passed
    // over.
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->entries[i].name != nullptr && std::strcmp(list->entries[i].name, name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
