// Environment option readers, their read-once caches and the table of the system's options.
//
// The readers consult the environment on every call. A caller that keeps a value for the
// life of the process uses a read-once cache; there is one cache per option name. When
// "TARSINE_PRINT_OPTIONS" is true, each reader echoes what it read to debug_trace.
#pragma once
#include <stdint.h>

#include <atomic>

// One row of a flag table (and of the dump name tables); a null name ends the table.
struct debug_flag_entry {
    const char *name;
    uint64_t value;
    const char *desc;  // may be null
};

// The variable's value (the environment's own string) when set, else default_value.
const char *debug_get_option(const char *name, const char *default_value);
// False when unset or exactly "n", "no", "0", "f", "F", "false" or "FALSE"; true otherwise,
// the empty text included.
bool debug_get_bool_option(const char *name);
// The number spelled by the value's leading characters; default_value when unset.
int32_t debug_get_num_option(const char *name, int32_t default_value);
// The OR of the rows whose names occur in the value as whole words ("all": every row);
// default_value when unset or "help" (which lists the table to the developer log).
uint64_t debug_get_flags_option(const char *name, const debug_flag_entry *flags,
                                uint64_t default_value);
// The whole-word test of the flag reader.
bool debug_option_has_word(const char *value, const char *word);
// The read-once value of "TARSINE_PRINT_OPTIONS".
bool debug_print_options_enabled();

// A read-once cache: statically initialised, no lock (concurrent first readers read the
// same variable and store the same value).
struct debug_once_bool {
    std::atomic<bool> first_use{true};
    std::atomic<bool> value{false};
};
// The flag is cleared before the reader runs.
bool debug_get_bool_option_once(debug_once_bool *cache, const char *name);

// The options read through these readers.
enum class debug_option : uint8_t {
    tarsine_print_options,
    tarsine_driver,
    tarsine_hud,
    vorn_mvp_dp4,
    rastello_use_llvm,
    rastello_dump_fs,
    rastello_dump_gs,
    rastello_no_rast,
    tarsine_dump_vs,
    draw_fse,
    draw_no_fse,
    zirc_print_sanity,
    tarsine_nosse,
    count
};

enum class debug_option_reader : uint8_t { text, boolean };

struct debug_option_desc {
    debug_option id;
    const char *name;
    debug_option_reader reader;
    const char *default_text;  // text options only; may be null
    bool read_once;            // kept for the life of the process after the first read
};

inline constexpr debug_option_desc debug_option_table[] = {
    {debug_option::tarsine_print_options, "TARSINE_PRINT_OPTIONS", debug_option_reader::boolean,
     nullptr, true},
    {debug_option::tarsine_driver, "TARSINE_DRIVER", debug_option_reader::text, "rastello", false},
    {debug_option::tarsine_hud, "TARSINE_HUD", debug_option_reader::text, nullptr, false},
    {debug_option::vorn_mvp_dp4, "VORN_MVP_DP4", debug_option_reader::boolean, nullptr, true},
    {debug_option::rastello_use_llvm, "RASTELLO_USE_LLVM", debug_option_reader::boolean, nullptr,
     true},
    {debug_option::rastello_dump_fs, "RASTELLO_DUMP_FS", debug_option_reader::boolean, nullptr,
     false},
    {debug_option::rastello_dump_gs, "RASTELLO_DUMP_GS", debug_option_reader::boolean, nullptr,
     false},
    {debug_option::rastello_no_rast, "RASTELLO_NO_RAST", debug_option_reader::boolean, nullptr,
     false},
    {debug_option::tarsine_dump_vs, "TARSINE_DUMP_VS", debug_option_reader::boolean, nullptr,
     true},
    {debug_option::draw_fse, "DRAW_FSE", debug_option_reader::boolean, nullptr, true},
    {debug_option::draw_no_fse, "DRAW_NO_FSE", debug_option_reader::boolean, nullptr, true},
    {debug_option::zirc_print_sanity, "ZIRC_PRINT_SANITY", debug_option_reader::boolean, nullptr,
     true},
    {debug_option::tarsine_nosse, "TARSINE_NOSSE", debug_option_reader::boolean, nullptr, true},
};
static_assert(sizeof(debug_option_table) / sizeof(debug_option_table[0]) ==
              static_cast<size_t>(debug_option::count));

constexpr const debug_option_desc &debug_option_info(debug_option id) {
    return debug_option_table[static_cast<size_t>(id)];
}

// A text option through debug_get_option with its default (read at each use).
const char *debug_option_text(debug_option id);
// A boolean option through debug_get_bool_option: read once or at each use, as its row says.
bool debug_option_bool(debug_option id);
