// Locations of vertex inputs and fragment outputs: declared, bound by the application, or the
// first free run of generic locations.
#include <string.h>

#include <algorithm>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_stage.h"

namespace {

// Gives vertex inputs and fragment outputs their locations in two rounds over a 64-bit mask of
// taken slots. The first round takes variables with a declared or bound location, checks range and
// overlap and marks their slots; variables still at -1 are set aside. The second round gives those
// the lowest free run that fits, largest first. The mask counts slots from zero, while a generic
// variable's location has the base added.
constexpr uint32_t max_pending = 16;

int popcount64(uint64_t v) { return __builtin_popcountll(v); }

// A shift by 64 is undefined, hence the separate case. low_bits(3) is 7.
uint64_t low_bits(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

}  // namespace

// Searches the first 32 slots from below. With used at binary 1011 and two slots needed, starts 0
// to 3 each hit a taken bit and the answer is 4. A request for 0 or more than 32 slots gives -1.
int64_t link_first_free_slot_run(uint64_t used, uint32_t needed) {
    if (needed == 0 || needed > 32) return -1;
    const uint64_t run = low_bits(needed);
    for (uint32_t at = 0; at + needed <= 32; at++)
        if ((used & (run << at)) == 0) return at;
    return -1;
}

bool link_place_inputs_or_outputs(gl_glsl_program *prog, const glsl_limits *limits, uint32_t target) {
    gl_shader *sh = prog->linked_shaders[target];
    if (!sh) return true;
    const bool vertex = target == STAGE_VERTEX;
    const int32_t base = vertex ? 17 : 4;
    const uint32_t max =
        vertex ? static_cast<uint32_t>(limits->program[STAGE_VERTEX].max_attribs)
               : static_cast<uint32_t>(std::max(limits->max_draw_buffers, limits->max_dual_source_draw_buffers));
    const char *what = vertex ? "vertex shader input" : "fragment shader output";
    const ir_variable_mode mode = vertex ? ir_var_shader_in : ir_var_shader_out;
    // Slots from max upwards count as taken from the start, so the search for free runs cannot go
    // past the limit: with max 16, bits 16 to 63 are set.
    uint64_t used = max >= 64 ? 0 : ~0ull << max;
    uint64_t doubles = 0;
    struct pending_entry {
        uint32_t slots;
        ir_variable *var;
    };
    pending_entry pending[max_pending];
    uint32_t num_pending = 0;

    for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
        ir_variable *v = ir->as_variable();
        // Built-in inputs and outputs keep their conventional slots below the generic ones.
        if (!v || v->mode() != mode || link_is_builtin_name(v->name)) continue;
        if (v->has_bit(ir_var_bits::explicit_location)) {
            if (v->location < 0 || v->location >= static_cast<int32_t>(max) + base) {
                link_report_error(prog, LM_INVALID_LOCATION, v->location < 0 ? v->location : v->location - base,
                                  v->name);
                return false;
            }
        } else {
            // The bindings hold locations in this numbering already (generic base included).
            uint32_t bound;
            name_index_map *map = vertex ? prog->attrib_bindings : prog->frag_data_bindings;
            if (map && map->get(bound, v->name)) {
                v->location = static_cast<int32_t>(bound);
                v->set_bit(ir_var_bits::unmatched, false);
                uint32_t index;
                if (!vertex && prog->frag_data_index_bindings && prog->frag_data_index_bindings->get(index, v->name))
                    v->set_bit(ir_var_bits::dual_source_index, index != 0);
            }
        }
        if (!vertex && v->location >= 0 && v->dual_source_index() == 1 &&
            v->location - base >= limits->max_dual_source_draw_buffers) {
            link_report_error(prog, LM_DUAL_SOURCE_LOCATION, v->location - base, v->dual_source_index(), v->name);
            return false;
        }
        const uint32_t slots = glsl_type_location_slots(v->type);
        if (v->location == -1) {
            if (num_pending == max_pending) {
                link_report_error(prog, LM_INSUFFICIENT, what, v->name);
                return false;
            }
            pending[num_pending++] = {slots, v};
        } else if (v->location >= base && v->dual_source_index() == 0) {
            // Outputs with dual source index 1 do not get here, so an index 0 and an index 1
            // output may share a location.
            const uint64_t mask = low_bits(slots);
            const int32_t attr = v->location - base;
            // Summed in 64 bits so that a large location cannot wrap round. Slot 15 with two slots
            // gives 17, past a max of 16.
            if (static_cast<uint64_t>(attr) + slots > max) {
                link_report_error(prog, LM_INSUFFICIENT_AT, what, v->name, attr);
                return false;
            }
            const uint64_t at = attr >= 64 ? 0 : mask << attr;
            if (at & used) {
                // Vertex inputs may share slots with a warning, except in ES from version 300 on;
                // fragment outputs may not.
                if (!vertex || (prog->is_es && prog->language_version >= 300)) {
                    link_report_error(prog, LM_OVERLAPPING, attr, what, v->name);
                    return false;
                }
                link_report_warning(prog, LM_OVERLAPPING, attr, what, v->name);
            }
            if (vertex && link_is_double_wide(v->type)) doubles |= at;
            used |= at;
        }
    }
    if (vertex) {
        // Slots of double-wide types count twice: 15 taken slots, two of them double-wide, make 17
        // and exceed a max of 16.
        const int count = popcount64(used & low_bits(max)) + popcount64(doubles);
        if (count > static_cast<int>(max)) {
            link_report_error(prog, LM_TOO_MANY_ATTRIBUTES, count, static_cast<int>(max));
            return false;
        }
    }
    if (num_pending == 0) return true;
    // Small variables placed first could break up the long runs: with slots 0 to 3 and 5 free, a
    // one-slot variable at 0 would leave no room for a four-slot one. Equal sizes keep declaration
    // order.
    std::stable_sort(pending, pending + num_pending,
                     [](const pending_entry &a, const pending_entry &b) { return a.slots > b.slots; });
    // gl_Vertex shares generic attribute 0, so that slot is withheld when the shader refers to it.
    if (vertex && link_list_refers_to(sh->ir, "gl_Vertex")) used |= 1;
    for (uint32_t i = 0; i < num_pending; i++) {
        const int64_t at = link_first_free_slot_run(used, pending[i].slots);
        if (at < 0) {
            link_report_error(prog, LM_INSUFFICIENT, what, pending[i].var->name);
            return false;
        }
        pending[i].var->location = base + static_cast<int32_t>(at);
        pending[i].var->set_bit(ir_var_bits::unmatched, false);
        used |= low_bits(pending[i].slots) << at;
    }
    return true;
}
