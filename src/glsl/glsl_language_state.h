// What types, symbols and signature matching read of a compilation's state.
//
// The front end's compile state derives from this record and fills it once the version
// directive and the extension directives are known. Everything in the IR core that depends on
// the language version or on enabled extensions reads only these fields.
#pragma once
#include <stdint.h>

struct glsl_builtin_reference;
struct glsl_symbol_registry;
struct glsl_type_desc;
class ir_function;

struct glsl_language_state {
    bool es_shader = false;
    unsigned language_version = 110;  // declared version, 110 for 1.10, 300 for ES 3.00
    unsigned forced_language_version = 0;  // replaces the declared one in availability tests

    glsl_symbol_registry *symbols = nullptr;

    // Enable bytes of the extensions the IR core tests.
    bool ARB_gpu_shader5_enable = false;
    bool ARB_gpu_shader_fp64_enable = false;
    bool ARB_shader_atomic_counters_enable = false;
    bool ARB_shader_image_load_store_enable = false;
    bool ARB_texture_cube_map_array_enable = false;
    bool ARB_texture_multisample_enable = false;
    bool ARB_texture_rectangle_enable = false;  // on by default for desktop shaders
    bool OES_EGL_image_external_enable = false;
    bool OES_texture_3D_enable = false;
    bool EXT_texture_array_enable = false;
    // The further enable bytes that the built-in functions' availability tests read.
    bool AMD_shader_trinary_minmax_enable = false;
    bool ARB_derivative_control_enable = false;
    bool ARB_shader_bit_encoding_enable = false;
    bool ARB_shader_image_size_enable = false;
    bool ARB_shader_texture_lod_enable = false;
    bool ARB_shading_language_packing_enable = false;
    bool ARB_texture_gather_enable = false;
    bool ARB_texture_query_levels_enable = false;
    bool ARB_texture_query_lod_enable = false;
    bool EXT_shader_integer_mix_enable = false;
    bool OES_standard_derivatives_enable = false;

    // Shader stage: 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry,
    // 4 fragment, 5 compute.
    int32_t stage = 0;
    // Set by every built-in function match: the linker then links the built-in shader in.
    uint8_t uses_builtin_functions = 0;
    // The pool block under which the compilation's reference to its built-in shader is taken
    // (null: none is taken), and that reference once the first built-in lookup has made it.
    void *builtin_owner = nullptr;
    glsl_builtin_reference *builtin_reference = nullptr;

    // User-declared structure types, printed by ir_print_with_types.
    unsigned num_user_structures = 0;
    const glsl_type_desc **user_structures = nullptr;

    // Subroutine functions, indexed by subroutine index.
    int num_subroutines = 0;
    ir_function **subroutines = nullptr;

    // The forced version when one is set, else the declared version.
    unsigned effective_version() const {
        return forced_language_version != 0 ? forced_language_version : language_version;
    }
    // Desktop at least `desktop`, or ES at least `es` (0 means never for that profile).
    bool is_version(unsigned desktop, unsigned es) const {
        const unsigned required = es_shader ? es : desktop;
        return required != 0 && effective_version() >= required;
    }
};

// Whether a built-in signature exists for a compilation; null for user functions.
typedef bool (*glsl_builtin_avail_check)(const glsl_language_state *state);
