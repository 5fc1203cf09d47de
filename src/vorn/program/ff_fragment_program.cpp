// The fixed-function fragment shader generator: shading-language IR for a texture-environment
// key (sampling, the combine of each unit, colour sum and fog), linked like an application's
// fragment shader.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "glsl/glsl_builtin_variables.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/ir.h"
#include "glsl/ir_builder.h"
#include "glsl/ir_list.h"
#include "glsl/ir_operations.h"
#include "glsl/ir_optimization.h"
#include "util/pool.h"
#include "vorn/main/compiler_context.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/program/ff_fragment_shader.h"

#include "glsl/linker/linker.h"
#include "vorn/program/link_services.h"
#include "vorn/program/prog_cache.h"

namespace {

struct ff_texenv_builder {
    exec_node_list *instructions;
    void *mem_ctx;
    gl_glsl_program *program;
    gl_shader *shader;
    exec_node_list *top_level;
    glsl_symbol_registry *symbols;
    const ff_texenv_key *key;
    ir_variable *unit_texture[FF_TEXENV_MAX_UNITS];
    ir_rvalue *previous;
    bool failed;
};

ir_variable *temp(ff_texenv_builder *b, const glsl_type_desc *type, const char *name) {
    ir_build_factory f{b->instructions, b->mem_ctx};
    return ir_build_temp(&f, type, name);
}
// Assigns to the components of the mask, by default the whole variable.
void assign(ff_texenv_builder *b, ir_variable *var, ir_rvalue *value, unsigned mask = 0) {
    ir_build_factory f{b->instructions, b->mem_ctx};
    if (mask == 0) mask = (1u << var->type->rows) - 1u;
    ir_build_emit(&f, ir_build_assign(ir_build_deref_from_variable(var), value, mask));
}
ir_rvalue *deref(ir_variable *var) { return ir_build_deref_from_variable(var); }
ir_rvalue *fconst(ff_texenv_builder *b, float v) { return ir_constant::from_float(b->mem_ctx, v); }
ir_rvalue *copy(ff_texenv_builder *b, const ir_rvalue *v) {
    return static_cast<ir_rvalue *>(v->clone(b->mem_ctx, nullptr));
}
ir_rvalue *add(ir_rvalue *a, ir_rvalue *c) { return ir_build_binop(ir_op_add, a, c); }
ir_rvalue *sub(ir_rvalue *a, ir_rvalue *c) { return ir_build_binop(ir_op_sub, a, c); }
ir_rvalue *mul(ir_rvalue *a, ir_rvalue *c) { return ir_build_binop(ir_op_mul, a, c); }
ir_rvalue *sat(ir_rvalue *a) { return ir_build_unop(ir_op_saturate, a); }

ir_variable *builtin(ff_texenv_builder *b, const char *name) {
    ir_variable *var = b->symbols->get_variable(name);
    if (var == nullptr) b->failed = true;
    return var;
}
// Element n of a built-in array, raising its highest used index.
ir_rvalue *builtin_element(ff_texenv_builder *b, const char *name, uint32_t n, bool unsigned_index) {
    ir_variable *var = builtin(b, name);
    if (var == nullptr) return fconst(b, 0.0f);
    if (var->max_access < static_cast<int32_t>(n)) var->max_access = static_cast<int32_t>(n);
    ir_rvalue *index = unsigned_index ? static_cast<ir_rvalue *>(ir_constant::from_uint(b->mem_ctx, n))
                                      : ir_constant::from_int(b->mem_ctx, static_cast<int32_t>(n));
    return ir_new<ir_dereference_array>(b->mem_ctx, var, index);
}

ir_rvalue *ff_texenv_current_attrib(ff_texenv_builder *b, uint32_t a) {
    return builtin_element(b, "gl_CurrentAttribFragVORN", a, true);
}
bool input_available(const ff_texenv_builder *b, uint32_t bit) {
    return (FF_KEY_INPUTS_AVAILABLE.get(b->key->header[0]) & bit) != 0;
}
ir_rvalue *ff_texenv_primary_color(ff_texenv_builder *b) {
    if (input_available(b, FF_INPUT_COLOR0)) {
        ir_variable *c = builtin(b, "gl_Color");
        return c != nullptr ? deref(c) : fconst(b, 0.0f);
    }
    return ff_texenv_current_attrib(b, 3);
}
ir_rvalue *ff_texenv_splat(ir_rvalue *v) {
    return v->type->is_scalar() ? ir_build_swizzle_xxxx(v) : v;
}

// Sampler types and coordinate counts by texture-target index (4-11).
struct sampler_row {
    const glsl_type_desc *plain, *shadow;
    unsigned coords;
};
const sampler_row sampler_rows[12] = {
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {&glsl_type_sampler2DArray, &glsl_type_sampler2DArrayShadow, 3},
    {&glsl_type_sampler1DArray, &glsl_type_sampler1DArrayShadow, 2},
    {&glsl_type_samplerExternalOES, &glsl_type_samplerExternalOES, 2},
    {&glsl_type_samplerCube, &glsl_type_samplerCubeShadow, 3},
    {&glsl_type_sampler3D, &glsl_type_sampler3D, 3},
    {&glsl_type_sampler2DRect, &glsl_type_sampler2DRectShadow, 2},
    {&glsl_type_sampler2D, &glsl_type_sampler2DShadow, 2},
    {&glsl_type_sampler1D, &glsl_type_sampler1DShadow, 1},
};

void ff_texenv_sample_unit(ff_texenv_builder *b, uint32_t n) {
    if (n >= FF_TEXENV_MAX_UNITS || b->unit_texture[n] != nullptr) return;
    const ff_texenv_unit_key &u = b->key->units[n];
    ir_rvalue *coord = n < 8 && input_available(b, FF_INPUT_TEX0 << n) ? builtin_element(b, "gl_TexCoord", n, false)
                                                                        : ff_texenv_current_attrib(b, 8 + n);
    const uint32_t target = FF_UNIT_TARGET_INDEX.get(u.word);
    if (!FF_UNIT_ENABLED.get(u.word) || target >= 12 || sampler_rows[target].plain == nullptr) {
        // One zero texture stands for every unit that is referred to but not enabled.
        for (uint32_t i = 0; i < FF_TEXENV_MAX_UNITS; ++i) {
            ir_variable *t = b->unit_texture[i];
            if (t != nullptr && strcmp(t->name, "dummy_tex") == 0) {
                b->unit_texture[n] = t;
                return;
            }
        }
        b->unit_texture[n] = temp(b, &glsl_type_vec4, "dummy_tex");
        assign(b, b->unit_texture[n], fconst(b, 0.0f));
        return;
    }
    const bool shadow = FF_UNIT_SHADOW_COMPARE.get(u.word) != 0;
    const sampler_row &row = sampler_rows[target];
    b->unit_texture[n] = temp(b, &glsl_type_vec4, "tex");
    char name[16];
    snprintf(name, sizeof name, "sampler_%u", n);
    auto *sampler = ir_new<ir_variable>(b->mem_ctx, shadow ? row.shadow : row.plain, name, ir_var_uniform);
    sampler->qualifiers |= ir_var_bits::explicit_binding;
    sampler->binding = static_cast<int16_t>(n);
    b->top_level->prepend_node(sampler);
    auto *tex = ir_new<ir_texture>(b->mem_ctx, ir_tex);
    tex->type = &glsl_type_vec4;
    tex->sampler = ir_new<ir_dereference_variable>(b->mem_ctx, sampler);
    tex->coordinate = ir_build_swizzle_first_n(coord, row.coords);
    if (shadow) tex->shadow_comparator = ir_build_swizzle(copy(b, coord), row.coords, 1);
    tex->projector = ir_build_swizzle_w(copy(b, coord));
    assign(b, b->unit_texture[n], tex);
}

void ff_texenv_sample_unit_sources(ff_texenv_builder *b, uint32_t u) {
    const ff_texenv_unit_key &k = b->key->units[u];
    auto sample = [&](uint8_t source) {
        if (source == FF_SRC_TEXTURE) ff_texenv_sample_unit(b, u);
        else if (source >= FF_SRC_TEXTURE0 && source <= FF_SRC_TEXTURE0 + 7) ff_texenv_sample_unit(b, source - 1u);
    };
    for (uint32_t i = 0; i < FF_UNIT_RGB_TERM_COUNT.get(k.word) && i < 4; ++i) sample(k.rgb_terms[i].source);
    for (uint32_t i = 0; i < FF_UNIT_ALPHA_TERM_COUNT.get(k.word) && i < 4; ++i) sample(k.alpha_terms[i].source);
}

ir_rvalue *ff_texenv_term_value(ff_texenv_builder *b, uint8_t source, uint32_t u) {
    auto texture = [&](uint32_t n) -> ir_rvalue * {
        if (b->unit_texture[n] == nullptr) ff_texenv_sample_unit(b, n);
        return deref(b->unit_texture[n]);
    };
    switch (source) {
    case FF_SRC_TEXTURE: return texture(u);
    case FF_SRC_CONSTANT: return builtin_element(b, "gl_TextureEnvColor", u, false);
    case FF_SRC_PRIMARY_COLOR: {
        ir_variable *c = builtin(b, "gl_Color");
        return c != nullptr ? deref(c) : fconst(b, 0.0f);
    }
    case FF_SRC_PREVIOUS: return b->previous != nullptr ? copy(b, b->previous) : ff_texenv_primary_color(b);
    case FF_SRC_ZERO: return fconst(b, 0.0f);
    default:
        if (source >= FF_SRC_TEXTURE0 && source <= FF_SRC_TEXTURE0 + 7) return texture(source - 1u);
        // A source the key has no code for (GL_ONE where the third combine extension allows
        // it): the zero of the constant sources.
        return fconst(b, 0.0f);
    }
}

ir_rvalue *ff_texenv_term_operand(ff_texenv_builder *b, uint32_t u, const ff_texenv_term &term) {
    ir_rvalue *s = ff_texenv_term_value(b, term.source, u);
    auto alpha = [&](ir_rvalue *v) -> ir_rvalue * { return v->type->is_scalar() ? v : ir_build_swizzle_w(v); };
    switch (term.operand) {
    case FF_OPERAND_SRC_COLOR: return s;
    case FF_OPERAND_ONE_MINUS_SRC_COLOR: return sub(fconst(b, 1.0f), s);
    case FF_OPERAND_SRC_ALPHA: return alpha(s);
    case FF_OPERAND_ONE_MINUS_SRC_ALPHA: return sub(fconst(b, 1.0f), alpha(s));
    case FF_OPERAND_ZERO: return fconst(b, 0.0f);
    case FF_OPERAND_ONE: return fconst(b, 1.0f);
    default: return s;
    }
}

ir_rvalue *ff_texenv_combine(ff_texenv_builder *b, uint32_t u, uint32_t count, uint32_t mode,
                             const ff_texenv_term *terms) {
    ir_rvalue *a[4] = {};
    for (uint32_t i = 0; i < count && i < 4; ++i) a[i] = ff_texenv_term_operand(b, u, terms[i]);
    for (ir_rvalue *&v : a)
        if (v == nullptr) v = fconst(b, 0.0f);
    switch (mode) {
    case FF_MODE_REPLACE: return a[0];
    case FF_MODE_MODULATE: return mul(a[0], a[1]);
    case FF_MODE_ADD: return add(a[0], a[1]);
    case FF_MODE_ADD_SIGNED: return add(add(a[0], a[1]), fconst(b, -0.5f));
    case FF_MODE_INTERPOLATE:
        return add(mul(a[0], a[2]), mul(a[1], sub(fconst(b, 1.0f), copy(b, a[2]))));
    case FF_MODE_SUBTRACT: return sub(a[0], a[1]);
    case FF_MODE_DOT3_RGB:
    case FF_MODE_DOT3_RGB_EXT:
    case FF_MODE_DOT3_RGBA:
    case FF_MODE_DOT3_RGBA_EXT: {
        ir_rvalue *t0 = ir_build_swizzle_xyz(ff_texenv_splat(add(mul(a[0], fconst(b, 2.0f)), fconst(b, -1.0f))));
        ir_rvalue *t1 = ir_build_swizzle_xyz(ff_texenv_splat(add(mul(a[1], fconst(b, 2.0f)), fconst(b, -1.0f))));
        return ir_build_binop(ir_op_dot, t0, t1);
    }
    case FF_MODE_MODULATE_ADD_ATI: return add(mul(a[0], a[2]), a[1]);
    case FF_MODE_MODULATE_SIGNED_ADD_ATI: return add(add(mul(a[0], a[2]), a[1]), fconst(b, -0.5f));
    case FF_MODE_MODULATE_SUBTRACT_ATI: return sub(mul(a[0], a[2]), a[1]);
    case FF_MODE_ADD_PRODUCTS: return add(mul(a[0], a[1]), mul(a[2], a[3]));
    case FF_MODE_ADD_PRODUCTS_SIGNED: return add(add(mul(a[0], a[1]), mul(a[2], a[3])), fconst(b, -0.5f));
    default: return a[0];
    }
}

ir_rvalue *ff_texenv_emit_unit(ff_texenv_builder *b, uint32_t u) {
    const ff_texenv_unit_key &k = b->key->units[u];
    const uint32_t rgb_mode = FF_UNIT_RGB_MODE.get(k.word), alpha_mode = FF_UNIT_ALPHA_MODE.get(k.word);
    uint32_t rgb_shift = FF_UNIT_RGB_SHIFT.get(k.word), alpha_shift = FF_UNIT_ALPHA_SHIFT.get(k.word);
    if (rgb_mode == FF_MODE_DOT3_RGB_EXT) rgb_shift = 0;
    if (rgb_mode == FF_MODE_DOT3_RGBA_EXT) rgb_shift = alpha_shift = 0;
    const bool rgb_clamp = rgb_shift == 0 && ff_texenv_mode_clamps(rgb_mode);
    const bool alpha_clamp = alpha_shift == 0 && ff_texenv_mode_clamps(alpha_mode);
    ir_variable *result = temp(b, &glsl_type_vec4, "texenv_combine");
    const uint32_t rgb_count = FF_UNIT_RGB_TERM_COUNT.get(k.word), alpha_count = FF_UNIT_ALPHA_TERM_COUNT.get(k.word);
    if ((rgb_mode == alpha_mode && ff_texenv_alpha_terms_match(k)) || rgb_mode == FF_MODE_DOT3_RGBA ||
        rgb_mode == FF_MODE_DOT3_RGBA_EXT) {
        ir_rvalue *v = ff_texenv_splat(ff_texenv_combine(b, u, rgb_count, rgb_mode, k.rgb_terms));
        assign(b, result, rgb_clamp ? sat(v) : v);
    } else {
        ir_rvalue *v = ir_build_swizzle_xyz(ff_texenv_splat(ff_texenv_combine(b, u, rgb_count, rgb_mode, k.rgb_terms)));
        assign(b, result, rgb_clamp ? sat(v) : v, 0x7);
        ir_rvalue *w =
            ir_build_swizzle_w(ff_texenv_splat(ff_texenv_combine(b, u, alpha_count, alpha_mode, k.alpha_terms)));
        assign(b, result, alpha_clamp ? sat(w) : w, 0x8);
    }
    if (rgb_shift == 0 && alpha_shift == 0) return deref(result);
    const float rgb_scale = static_cast<float>(1u << rgb_shift), alpha_scale = static_cast<float>(1u << alpha_shift);
    ir_rvalue *scale;
    if (rgb_shift == alpha_shift) {
        scale = fconst(b, rgb_scale);
    } else {
        ir_constant_data data{};
        data.f[0] = data.f[1] = data.f[2] = rgb_scale;
        data.f[3] = alpha_scale;
        scale = ir_new<ir_constant>(b->mem_ctx, &glsl_type_vec4, &data);
    }
    return sat(mul(deref(result), scale));
}

ir_rvalue *ff_texenv_emit_fog(ff_texenv_builder *b, ir_rvalue *color) {
    ir_variable *result = temp(b, &glsl_type_vec4, "fog_result");
    assign(b, result, color);
    ir_variable *params = builtin(b, "gl_FogParamsOptimizedVORN");
    ir_variable *z = builtin(b, "gl_FogFragCoord");
    ir_variable *fog = builtin(b, "gl_Fog");
    if (params == nullptr || z == nullptr || fog == nullptr) return deref(result);
    ir_variable *factor = temp(b, &glsl_type_float, "fog_factor");
    ir_rvalue *f;
    switch (FF_KEY_FOG_MODE.get(b->key->header[0])) {
    case 0: f = add(mul(deref(z), ir_build_swizzle_x(deref(params))), ir_build_swizzle_y(deref(params))); break;
    case 1: f = ir_build_unop(ir_op_exp2, ir_build_unop(ir_op_neg, mul(deref(z), ir_build_swizzle_z(deref(params))))); break;
    case 2: {
        ir_variable *t = temp(b, &glsl_type_float, "fog_temp");
        assign(b, t, mul(deref(z), ir_build_swizzle_w(deref(params))));
        f = ir_build_unop(ir_op_exp2, ir_build_unop(ir_op_neg, mul(deref(t), deref(t))));
        break;
    }
    default: f = deref(z); break;
    }
    assign(b, factor, sat(f));
    ir_rvalue *fog_color = ir_build_swizzle_xyz(ir_new<ir_dereference_record>(b->mem_ctx, fog, "color"));
    ir_rvalue *mixed = add(mul(fog_color, sub(fconst(b, 1.0f), deref(factor))),
                           mul(ir_build_swizzle_xyz(deref(result)), deref(factor)));
    assign(b, result, mixed, 0x7);
    return deref(result);
}

void ff_texenv_emit_body(ff_texenv_builder *b) {
    const uint32_t header = b->key->header[0];
    const uint32_t mask = FF_KEY_UNIT_MASK.get(header), count = FF_KEY_UNIT_COUNT.get(header);
    auto enabled = [&](uint32_t u) { return FF_UNIT_ENABLED.get(b->key->units[u].word) != 0; };
    if (mask != 0) {
        for (uint32_t u = 0; u < count && u < FF_TEXENV_MAX_UNITS; ++u)
            if (enabled(u)) ff_texenv_sample_unit_sources(b, u);
        for (uint32_t u = 0; u < count && u < FF_TEXENV_MAX_UNITS; ++u)
            if (enabled(u)) b->previous = ff_texenv_emit_unit(b, u);
    }
    ir_rvalue *color = b->previous != nullptr ? copy(b, b->previous) : ff_texenv_primary_color(b);
    if (FF_KEY_SEPARATE_SPECULAR.get(header)) {
        ir_variable *sum = temp(b, &glsl_type_vec4, "specular_add");
        assign(b, sum, color);
        ir_rvalue *secondary;
        if (input_available(b, FF_INPUT_COLOR1)) {
            ir_variable *s = builtin(b, "gl_SecondaryColor");
            secondary = s != nullptr ? deref(s) : fconst(b, 0.0f);
        } else {
            secondary = ff_texenv_current_attrib(b, 4);
        }
        assign(b, sum, add(ir_build_swizzle_xyz(deref(sum)), ir_build_swizzle_xyz(secondary)), 0x7);
        color = deref(sum);
    }
    if (FF_KEY_FOG_ENABLED.get(header)) color = ff_texenv_emit_fog(b, color);
    ir_variable *frag_color = builtin(b, "gl_FragColor");
    if (frag_color != nullptr) assign(b, frag_color, color);
}

}  // namespace

gl_glsl_program *ff_texenv_build_program(gl_context_record *ctx, const ff_texenv_key *key) {
    if (ctx->driver.NewShaderObject == nullptr || ctx->driver.NewProgramObject == nullptr) return nullptr;
    pool_owner temp_pool{pool_new_context()};
    gl_shader *shader = ctx->driver.NewShaderObject(ctx, 0, GL_FRAGMENT_SHADER);
    gl_glsl_program *program = ctx->driver.NewProgramObject(ctx, 0);
    glsl_compile_state *state = temp_pool.get() != nullptr ? glsl_compile_state_alloc(temp_pool.get()) : nullptr;
    void *attached = malloc(sizeof(gl_shader *));
    if (shader != nullptr) shader->ir = exec_node_list_alloc(shader);
    glsl_compiler_context compiler;
    _vorn_fill_compiler_context(ctx, &compiler);
    if (state != nullptr) glsl_compile_state_init(state, &compiler, STAGE_FRAGMENT, temp_pool.get());
    if (shader == nullptr || program == nullptr || state == nullptr || attached == nullptr || shader->ir == nullptr ||
        state->symbols == nullptr) {
        free(attached);
        if (shader != nullptr) pool_free(shader);
        if (program != nullptr && ctx->driver.DeleteProgramObject != nullptr)
            ctx->driver.DeleteProgramObject(ctx, program);
        return nullptr;
    }
    program->separable = 1;
    state->language_version = 130;
    state->es_shader = false;
    if ((ctx->api == API_OPENGLES || ctx->api == API_OPENGLES2) && ctx->extensions.OES_EGL_image_external)
        state->OES_EGL_image_external_enable = true;
    exec_node_list *top = exec_node_list_alloc(temp_pool.get());
    glsl_state_add_builtin_types(state);
    glsl_declare_builtin_variables(top, state);

    ff_texenv_builder b{};
    b.instructions = top;
    b.mem_ctx = temp_pool.get();
    b.program = program;
    b.shader = shader;
    b.top_level = top;
    b.symbols = state->symbols;
    b.key = key;
    auto *main_fn = ir_new<ir_function>(b.mem_ctx, "main");
    auto *sig = ir_new<ir_function_signature>(b.mem_ctx, &glsl_type_void);
    sig->defined = true;
    main_fn->add_signature(sig);
    top->append_node(main_fn);
    state->symbols->add_function(main_fn);
    b.instructions = &sig->body;
    if (FF_KEY_DRAW_BUFFER_COUNT.get(key->header[1]) != 0) ff_texenv_emit_body(&b);
    glsl_passes_memo memo;
    while (glsl_common_passes_round(top, false, false, &ctx->limits.compiler_options[STAGE_FRAGMENT],
                                    ctx->limits.native_integers, &memo)) {
    }
    ir_list_move_to_context(top, shader->ir);
    shader->ir->append_list(top);
    shader->symbols = glsl_symbol_registry::create(shader->ir);
    if (shader->symbols) link_declare_toplevel_symbols(shader->symbols, shader->ir);  // the linker finds main here
    shader->compile_status = !b.failed;
    shader->version = 130;
    shader->uses_builtin_functions = state->uses_builtin_functions;
    program->attached = static_cast<gl_shader **>(attached);
    program->attached[0] = shader;
    program->num_attached = 1;
    _vorn_link_glsl_program(ctx, program);
    if (!program->link_status)
        _vorn_report_implementation_error(ctx, "Failed to link fixed function fragment shader: %s\n",
                                          program->info_log != nullptr ? program->info_log : "");
    return program;
}

gl_glsl_program *_vorn_ff_fragment_shader_for_state(gl_context_record *ctx) {
    ff_texenv_key key;
    const uint32_t size = ff_texenv_build_key(ctx, &key);
    gl_program_lookup_cache *cache = ctx->program.fragment.cache;
    if (cache != nullptr) {
        if (gl_glsl_program *hit = _vorn_shader_program_cache_find(cache, &key, size)) return hit;
    }
    gl_glsl_program *program = ff_texenv_build_program(ctx, &key);
    if (program == nullptr) return nullptr;
    if (cache == nullptr || !_vorn_shader_program_cache_add(ctx, cache, &key, size, program)) {
        // Nothing can own the program: it goes, and the next validation tries again.
        if (ctx->driver.DeleteProgramObject != nullptr) ctx->driver.DeleteProgramObject(ctx, program);
        return nullptr;
    }
    return program;
}
