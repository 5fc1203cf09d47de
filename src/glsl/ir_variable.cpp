// Variables: construction with the naming rule of temporaries, interface instances, the
// extension-warning names and the qualifier texts.
#include <string.h>

#include "glsl/ir.h"
#include "util/pool.h"
#include "util/pool_string.h"

// Builds IR variables and answers questions about their block, interpolation and printed
// qualifiers. The constructor settles the name, stores the mode in the qualifier bits and attaches
// any interface block found beneath the array levels, which the later block queries compare
// against. This flag is shared by the whole process and read at construction, so changing it
// leaves existing variables' names alone.
std::atomic<int> ir_temporaries_keep_names{0};
// Recognised by address, not by text, and shared by all variables that carry it.
const char ir_compiler_temp_name[] = "compiler_temp";

void ir_set_temporaries_keep_names() {
    int expected = 0;
    // Goes from 0 to 1 only; repeated or concurrent calls find it set and change nothing.
    ir_temporaries_keep_names.compare_exchange_strong(expected, 1);
}

namespace {
// warn_extension stores an index into this table, with 0 meaning none. The bound 3 is repeated in
// the two functions that use it.
const char *const extension_names[3] = {"", "GL_ARB_shader_stencil_export",
                                        "GL_AMD_shader_stencil_export"};
}  // namespace

ir_variable::ir_variable(const glsl_type_desc *t, const char *variable_name, ir_variable_mode m)
    : ir_instruction(ir_kind_variable), type(t), member_max_access(nullptr) {
    const bool keep = ir_temporaries_keep_names.load(std::memory_order_relaxed) != 0 &&
                      variable_name != nullptr && variable_name != ir_compiler_temp_name;
    // A temporary named "t" gets the shared name while the flag is 0 and its own copy once it is
    // 1; other modes copy whatever name they are given.
    if (m == ir_var_temporary && !keep) {
        name = ir_compiler_temp_name;
    } else {
        name = variable_name != nullptr ? pool_strdup(this, variable_name) : nullptr;
    }
    // Assigns the whole word, so flags kept in it must be set afterwards.
    qualifiers = uint32_t(m) << ir_var_bits::mode_shift;
    if (t->is_sampler()) set_read_only(true);
    const glsl_type_desc *base = t->without_array();
    if (base->is_interface()) attach_interface_type(base);
}

void ir_variable::attach_interface_type(const glsl_type_desc *block) {
    iface_type = block;
    // Only an instance of the block, or an array of instances, gets per-member maxima, starting at
    // zero. A lone float that belongs to a block records iface_type but no array.
    if (type->without_array() == block && block->length != 0) {
        member_max_access = static_cast<int32_t *>(pool_zalloc_array(this, sizeof(int32_t), block->length));
    }
}

bool ir_variable::is_interface_instance() const {
    return iface_type != nullptr && type->without_array() == iface_type;
}

bool ir_variable::is_in_buffer_block() const {
    return (mode() == ir_var_uniform || mode() == ir_var_buffer) && iface_type != nullptr;
}

void ir_variable::set_warn_extension(const char *extension_name) {
    // Cleared first, so a null or unknown name also removes an earlier setting.
    warn_extension = 0;
    for (uint8_t i = 1; i < 3; ++i) {
        if (extension_name != nullptr && strcmp(extension_names[i], extension_name) == 0) warn_extension = i;
    }
}

const char *ir_variable::warn_extension_name() const {
    return warn_extension == 0 || warn_extension >= 3 ? nullptr : extension_names[warn_extension];
}

ir_interp_mode ir_variable::interpolation_for_shading(bool flat_shade) const {
    // An explicit qualifier wins over the shade model. Without one, location 1 under flat shading
    // gives flat and location 3 gives smooth, so ir_interp_none is never returned.
    if (interpolation() != ir_interp_none) return interpolation();
    // Locations 1 and 2 are the two colour inputs, which follow the shade model.
    if (flat_shade && (location == 1 || location == 2)) return ir_interp_flat;
    return ir_interp_smooth;
}

const char *ir_variable_mode_string(const ir_variable *v) {
    switch (v->mode()) {
    case ir_var_auto: return v->read_only() ? "global constant" : "global variable";
    case ir_var_uniform: return "uniform";
    case ir_var_buffer: return "buffer";
    case ir_var_shader_in:
    case ir_var_system_value: return "shader input";
    case ir_var_shader_out: return "shader output";
    case ir_var_function_in:
    case ir_var_const_in: return "function input";
    case ir_var_function_out: return "function output";
    case ir_var_function_inout: return "function inout";
    case ir_var_temporary: return "compiler temporary";
    default: return "invalid variable";
    }
}

const char *glsl_interp_qualifier_string(unsigned interpolation) {
    switch (interpolation) {
    case ir_interp_smooth: return "smooth";
    case ir_interp_flat: return "flat";
    case ir_interp_noperspective: return "noperspective";
    default: return "";
    }
}

const char *ir_depth_layout_string(int layout) {
    static const char *const names[5] = {"", "depth_any", "depth_greater", "depth_less", "depth_unchanged"};
    // Layout 2 gives "depth_greater"; 0 and values outside the table give an empty string, not
    // null.
    return layout >= 1 && layout <= 4 ? names[layout] : "";
}
