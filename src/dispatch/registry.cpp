// The name registry's lookups, resolution of function descriptions and the once-per-process remap pass.
#include "dispatch/registry.h"

#include <stdlib.h>
#include <string.h>
#include <type_traits>

dispatch_dynamic_entry dispatch_dynamic_entries[DISPATCH_MAX_DYNAMIC];
uint32_t dispatch_dynamic_count = 0;
int32_t dispatch_next_dynamic_slot = static_cast<int32_t>(DISPATCH_NAMED_SLOTS);
int32_t dispatch_remap_table[DISPATCH_REMAP_COUNT];
uint8_t dispatch_remap_done = 0;

namespace {

dispatch_message_fn warning_hook = nullptr;
dispatch_message_fn implementation_error_hook = nullptr;

// The most names one description resolves together; a longer list is refused.
constexpr int kMaxSpecNames = 8;
// Splitting a description keeps at most this many names; later ones are ignored.
constexpr int kMaxSplitNames = 16;

// A field of a found record, or the answer for "not found".
template <class Entry, class Field>
Field field_or(const Entry *entry, Field Entry::*field, std::type_identity_t<Field> missing) {
    return entry != nullptr ? entry->*field : missing;
}

bool starts_with_gl(const char *name) {
    return name[0] == 'g' && name[1] == 'l';
}

char *copy_string(const char *text) {
    const size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

// A description split into its signature and up to kMaxSplitNames names (null-terminated list).
struct split_desc {
    const char *signature;
    const char *names[kMaxSplitNames + 1];
    int count;
};

split_desc split(const char *desc) {
    split_desc s{};
    s.signature = desc;
    const char *p = desc + strlen(desc) + 1;
    while (*p != '\0') {
        if (s.count < kMaxSplitNames) s.names[s.count++] = p;
        p += strlen(p) + 1;
    }
    s.names[s.count] = nullptr;
    return s;
}

}  // namespace

void dispatch_set_message_hooks(dispatch_message_fn warning, dispatch_message_fn implementation_error) {
    warning_hook = warning;
    implementation_error_hook = implementation_error;
}

// ---- static lookups ----

const dispatch_name_entry *dispatch_find_static_entry(const char *name) {
    for (const dispatch_name_entry *e = dispatch_name_table; e->name_offset >= 0; ++e)
        if (strcmp(dispatch_name_pool + e->name_offset, name) == 0) return e;
    return nullptr;
}

int32_t dispatch_static_slot_by_name(const char *name) {
    return field_or(dispatch_find_static_entry(name), &dispatch_name_entry::slot, -1);
}

dispatch_proc dispatch_static_stub_by_name(const char *name) {
    return field_or(dispatch_find_static_entry(name), &dispatch_name_entry::stub, nullptr);
}

const char *dispatch_static_name_by_slot(int32_t slot) {
    for (const dispatch_name_entry *e = dispatch_name_table; e->name_offset >= 0; ++e)
        if (e->slot == slot) return dispatch_name_pool + e->name_offset;
    return nullptr;
}

// ---- dynamic lookups (the set stays empty: registration always fails) ----

dispatch_dynamic_entry *dispatch_find_dynamic_entry(const char *name) {
    for (uint32_t i = 0; i < dispatch_dynamic_count; ++i)
        if (strcmp(dispatch_dynamic_entries[i].name, name) == 0) return &dispatch_dynamic_entries[i];
    return nullptr;
}

int32_t dispatch_dynamic_slot_by_name(const char *name) {
    return field_or(dispatch_find_dynamic_entry(name), &dispatch_dynamic_entry::slot, -1);
}

dispatch_proc dispatch_dynamic_stub_by_name(const char *name) {
    return field_or(dispatch_find_dynamic_entry(name), &dispatch_dynamic_entry::stub, nullptr);
}

const char *dispatch_dynamic_name_by_slot(int32_t slot) {
    for (uint32_t i = 0; i < dispatch_dynamic_count; ++i)
        if (dispatch_dynamic_entries[i].slot == slot) return dispatch_dynamic_entries[i].name;
    return nullptr;
}

dispatch_dynamic_entry *dispatch_add_entry_point(const char *name) {
    (void)name;
    return nullptr;
}

dispatch_dynamic_entry *dispatch_set_entry_info(dispatch_dynamic_entry *entry, const char *signature,
                                                int32_t slot) {
    if (signature == nullptr) return nullptr;
    char *copy = copy_string(signature);
    if (copy == nullptr) return nullptr;
    free(entry->signature);
    entry->signature = copy;
    entry->slot = slot;
    return entry;
}

// ---- procedure lookup ----

dispatch_proc dispatch_get_proc_address(const char *name) {
    if (!starts_with_gl(name)) return nullptr;
    if (const dispatch_dynamic_entry *d = dispatch_find_dynamic_entry(name); d != nullptr && d->stub != nullptr)
        return d->stub;
    if (const dispatch_name_entry *e = dispatch_find_static_entry(name); e != nullptr && e->stub != nullptr)
        return e->stub;
    const dispatch_dynamic_entry *added = dispatch_add_entry_point(name);
    return added != nullptr ? added->stub : nullptr;
}

int32_t dispatch_slot_by_name(const char *name) {
    if (const dispatch_dynamic_entry *d = dispatch_find_dynamic_entry(name); d != nullptr && d->slot >= 0)
        return d->slot;
    return dispatch_static_slot_by_name(name);
}

const char *dispatch_name_by_slot(int32_t slot) {
    if (const char *name = dispatch_static_name_by_slot(slot)) return name;
    return dispatch_dynamic_name_by_slot(slot);
}

uint32_t dispatch_table_size() {
    return DISPATCH_TABLE_SIZE;
}

// ---- function descriptions and remap ----

int32_t dispatch_slot_for_spec(const char *const *names, const char *signature) {
    if (signature == nullptr) signature = "";
    bool is_static[kMaxSpecNames] = {};
    dispatch_dynamic_entry *found[kMaxSpecNames] = {};
    int32_t chosen = -1;
    int count = 0;
    for (; names[count] != nullptr; ++count) {
        if (count == kMaxSpecNames) return -1;  // more names than one slot ever has
        const char *name = names[count];
        if (!starts_with_gl(name)) return -1;
        if (const dispatch_name_entry *e = dispatch_find_static_entry(name)) {
            is_static[count] = true;
            if (chosen >= 0 && chosen != e->slot) return -1;
            chosen = e->slot;
            continue;
        }
        dispatch_dynamic_entry *d = dispatch_find_dynamic_entry(name);
        found[count] = d;
        if (d != nullptr && d->slot != -1) {
            if (strcmp(d->signature, signature) != 0 || (chosen >= 0 && chosen != d->slot)) return -1;
            chosen = d->slot;
        }
    }
    if (chosen < 0) chosen = dispatch_next_dynamic_slot++;
    for (int i = 0; i < count; ++i) {
        if (is_static[i]) continue;
        dispatch_dynamic_entry *d = found[i];
        if (d == nullptr) {
            d = dispatch_add_entry_point(names[i]);
            if (d == nullptr) return -1;  // the slot number taken above is not given back
        }
        if (d->slot == -1) dispatch_set_entry_info(d, signature, chosen);
    }
    return chosen;
}

const char *dispatch_function_spec(int32_t offset) {
    const uint32_t u = static_cast<uint32_t>(offset);
    return u < dispatch_function_spec_pool_size ? dispatch_function_spec_pool + u : nullptr;
}

int32_t dispatch_map_function_spec(const char *desc) {
    if (desc == nullptr) return -1;
    const split_desc s = split(desc);
    if (s.count == 0) return -1;
    return dispatch_slot_for_spec(s.names, s.signature);
}

void dispatch_remap_all() {
    dispatch_remap_done = 1;
    for (uint32_t i = 0; i < DISPATCH_REMAP_COUNT; ++i) {
        const char *desc = dispatch_function_spec(dispatch_remap_list[i].spec_offset);
        int32_t slot = -1;
        const char *first = "";
        if (desc != nullptr) {
            const split_desc s = split(desc);
            if (s.count > 0) {
                first = s.names[0];
                slot = dispatch_slot_for_spec(s.names, s.signature);
            }
        }
        dispatch_remap_table[i] = slot;
        if (slot < 0 && warning_hook != nullptr) warning_hook(nullptr, "failed to remap %s", first);
    }
}

void dispatch_remap_once() {
    if (dispatch_remap_done == 0) dispatch_remap_all();
}

void dispatch_map_function_list(const dispatch_remap_spec *list) {
    for (; list->spec_offset != -1; ++list) {
        const char *desc = dispatch_function_spec(list->spec_offset);
        if (desc == nullptr) {
            if (implementation_error_hook != nullptr)
                implementation_error_hook(nullptr, "invalid function index %d", list->spec_offset);
            continue;
        }
        const int32_t slot = dispatch_map_function_spec(desc);
        const split_desc s = split(desc);
        const char *first = s.count > 0 ? s.names[0] : "";
        if (slot < 0) {
            if (warning_hook != nullptr) warning_hook(nullptr, "failed to remap %s", first);
        } else if (list->index >= 0 && list->index != slot) {
            if (implementation_error_hook != nullptr)
                implementation_error_hook(nullptr, "%s should be mapped to %d, not %d", first, list->index, slot);
        }
    }
}

void dispatch_map_static_aliases() {
    dispatch_map_function_list(dispatch_static_alias_list);
}
