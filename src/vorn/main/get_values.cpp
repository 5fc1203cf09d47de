// The state-query descriptor table and its six per-kind hash tables, built at compile time.
#include "vorn/main/get_values.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/shared.h"
#include "vorn/vbo/vbo_types.h"

namespace {

#include "vorn/main/get_values_table.inc"

constexpr uint32_t GET_HASH_SIZE = 1024;
constexpr uint32_t GET_HASH_MASK = GET_HASH_SIZE - 1;
// The step is odd and the table size a power of two, so a probe sequence visits each of the 1024
// slots before it repeats.
constexpr uint32_t GET_HASH_STEP = 281;

// The product may wrap; only its low ten bits pick the slot. For example, pname 0x0B00 gives 2816
// * 89 = 250624, slot 768, and the next probe lands on (768 + 281) & 1023 = 25.
constexpr uint32_t hash_start(GLenum pname) { return pname * 89u; }

using get_hash_table = std::array<uint16_t, GET_HASH_SIZE>;

// Each descriptor goes into the first empty slot of its pname's probe sequence. A pname
// described twice, or a table that overflows, stops the compilation.
constexpr std::array<get_hash_table, GET_TABLE_KINDS> build_tables() {
    std::array<get_hash_table, GET_TABLE_KINDS> tables{};
    for (uint32_t kind = 0; kind < GET_TABLE_KINDS; kind++) {
        uint32_t filled = 0;
        // Starts at 1 because index 0 marks an empty slot; descriptor 0 is the dummy and is never
        // entered.
        for (uint32_t i = 1; i < GET_VALUE_COUNT; i++) {
            if (!(get_value_tables[i] & (1u << kind))) continue;
            // Allows at most 1023 entries per kind. The slot left empty is what ends
            // _vorn_get_value_lookup for a pname the table lacks.
            if (++filled >= GET_HASH_SIZE) throw "state-query hash table overflow";
            uint32_t h = hash_start(get_value_descs[i].pname);
            while (tables[kind][h & GET_HASH_MASK] != 0) {
                if (get_value_descs[tables[kind][h & GET_HASH_MASK]].pname == get_value_descs[i].pname)
                    throw "pname described twice";
                h += GET_HASH_STEP;
            }
            tables[kind][h & GET_HASH_MASK] = static_cast<uint16_t>(i);
        }
    }
    return tables;
}

constexpr std::array<get_hash_table, GET_TABLE_KINDS> get_hash_tables = build_tables();

}  // namespace

const gl_get_value_desc *const _vorn_get_value_descs = get_value_descs;
const uint8_t *const _vorn_get_value_tables = get_value_tables;
const uint32_t _vorn_get_value_count = GET_VALUE_COUNT;

gl_get_table_kind _vorn_get_table_kind(const gl_context_record *ctx) {
    switch (ctx->api) {
    case API_OPENGL_COMPAT: return GET_TABLE_COMPAT;
    case API_OPENGLES: return GET_TABLE_ES1;
    case API_OPENGL_CORE: return GET_TABLE_CORE;
    default:
        // Tested from the highest version down: 32 and 31 share the ES31 table, 30 takes ES30, 20
        // takes ES2.
        if (ctx->version >= 31) return GET_TABLE_ES31;
        return ctx->version >= 30 ? GET_TABLE_ES30 : GET_TABLE_ES2;
    }
}

// Must probe with the same start and step as build_tables, or entries placed after a collision
// would not be found.
const gl_get_value_desc *_vorn_get_value_lookup(gl_get_table_kind kind, GLenum pname) {
    const get_hash_table &table = get_hash_tables[kind];
    uint32_t h = hash_start(pname);
    for (;;) {
        uint16_t index = table[h & GET_HASH_MASK];
        if (index == 0) return nullptr;
        if (get_value_descs[index].pname == pname) return &get_value_descs[index];
        h += GET_HASH_STEP;
    }
}
