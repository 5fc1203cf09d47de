// The GL name registry: name and slot lookups, procedure lookup, and the remap pass.
//
// Every name is a NUL-terminated byte string compared exactly (case included, "gl" prefix
// included). The constant tables are generated from the GL entry list.
#pragma once
#include "dispatch/dispatch_table.h"

// One row of dispatch_name_table: a name, the stub of its slot's first name, the slot.
struct dispatch_name_entry {
    int32_t name_offset;  // into dispatch_name_pool; -1 ends the table
    dispatch_proc stub;
    int32_t slot;
};

// Rows 0-1,318: the first name of slot k; rows 1,319-1,830: the aliases in slot order;
// then the terminator {-1, null, 0}.
extern const dispatch_name_entry dispatch_name_table[];
extern const char dispatch_name_pool[];

// A name registered at run time (none ever is: dispatch_add_entry_point refuses them all).
struct dispatch_dynamic_entry {
    char *name;
    char *signature;
    int32_t slot;  // -1 while none is assigned
    dispatch_proc stub;
};
constexpr uint32_t DISPATCH_MAX_DYNAMIC = 256;
extern dispatch_dynamic_entry dispatch_dynamic_entries[DISPATCH_MAX_DYNAMIC];
extern uint32_t dispatch_dynamic_count;
extern int32_t dispatch_next_dynamic_slot;

// Function descriptions: signature, NUL, each name with its NUL, then one more NUL.
extern const char dispatch_function_spec_pool[];
extern const uint32_t dispatch_function_spec_pool_size;

// {description offset, remap index} (remap list) or {description offset, expected slot} (static aliases),
// each list ended by {-1, -1}.
struct dispatch_remap_spec {
    int32_t spec_offset;
    int32_t index;
};
extern const dispatch_remap_spec dispatch_remap_list[];
extern const dispatch_remap_spec dispatch_static_alias_list[];

// Entry i: the slot of remap index i, or -1 when the function is absent. Zero until the
// remap pass has run; constant afterwards.
extern int32_t dispatch_remap_table[DISPATCH_REMAP_COUNT];
extern uint8_t dispatch_remap_done;

// The core's message services, through which the remap pass and the list checks report.
// Both take no context (null) and a printf-style format; the core installs
// _vorn_print_warning and _vorn_report_implementation_error. Unset: nothing is reported.
typedef void (*dispatch_message_fn)(gl_context_record *ctx, const char *format, ...);
void dispatch_set_message_hooks(dispatch_message_fn warning, dispatch_message_fn implementation_error);

// Procedure lookup: the stub of a "gl" name of the entry list (first name or alias gives the
// stub of the slot's first name); null for every other name.
dispatch_proc dispatch_get_proc_address(const char *name);

const dispatch_name_entry *dispatch_find_static_entry(const char *name);
int32_t dispatch_static_slot_by_name(const char *name);
dispatch_proc dispatch_static_stub_by_name(const char *name);
const char *dispatch_static_name_by_slot(int32_t slot);

dispatch_dynamic_entry *dispatch_find_dynamic_entry(const char *name);
int32_t dispatch_dynamic_slot_by_name(const char *name);
dispatch_proc dispatch_dynamic_stub_by_name(const char *name);
const char *dispatch_dynamic_name_by_slot(int32_t slot);
// Always null: no name is added at run time.
dispatch_dynamic_entry *dispatch_add_entry_point(const char *name);
dispatch_dynamic_entry *dispatch_set_entry_info(dispatch_dynamic_entry *entry, const char *signature,
                                                int32_t slot);

// names: one to eight names ended by null; signature null means "".
int32_t dispatch_slot_for_spec(const char *const *names, const char *signature);
int32_t dispatch_slot_by_name(const char *name);
const char *dispatch_name_by_slot(int32_t slot);
uint32_t dispatch_table_size();  // 1,575

const char *dispatch_function_spec(int32_t offset);
int32_t dispatch_map_function_spec(const char *desc);
void dispatch_map_function_list(const dispatch_remap_spec *list);
void dispatch_map_static_aliases();
// Fills dispatch_remap_table; sets dispatch_remap_done first, so it runs once whatever happens.
// The core calls it under its one-time-initialisation lock before building any table.
void dispatch_remap_all();
void dispatch_remap_once();
