// The fixed-function fragment shader's state key: codes of the combine modes, sources,
// operands and fog modes as tables, the inputs the vertex side provides, and the key build.
#include "vorn/program/ff_fragment_shader.h"

#include <string.h>

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/matrix.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/texenv.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

template <typename Code>
struct code_row {
    GLenum value;
    Code code;
};

template <typename Code, size_t N>
Code lookup(const code_row<Code> (&rows)[N], GLenum value, Code fallback) {
    for (const auto &r : rows)
        if (r.value == value) return r.code;
    return fallback;
}

constexpr code_row<uint32_t> mode_rows[] = {
    {GL_REPLACE, FF_MODE_REPLACE},
    {GL_MODULATE, FF_MODE_MODULATE},
    {GL_ADD, FF_MODE_ADD},
    {GL_ADD_SIGNED, FF_MODE_ADD_SIGNED},
    {GL_INTERPOLATE, FF_MODE_INTERPOLATE},
    {GL_SUBTRACT, FF_MODE_SUBTRACT},
    {GL_DOT3_RGB, FF_MODE_DOT3_RGB},
    {GL_DOT3_RGB_EXT, FF_MODE_DOT3_RGB_EXT},
    {GL_DOT3_RGBA, FF_MODE_DOT3_RGBA},
    {GL_DOT3_RGBA_EXT, FF_MODE_DOT3_RGBA_EXT},
    {GL_MODULATE_ADD_ATI, FF_MODE_MODULATE_ADD_ATI},
    {GL_MODULATE_SIGNED_ADD_ATI, FF_MODE_MODULATE_SIGNED_ADD_ATI},
    {GL_MODULATE_SUBTRACT_ATI, FF_MODE_MODULATE_SUBTRACT_ATI},
};
// GL_COMBINE4_NV reads GL_ADD and GL_ADD_SIGNED as sums of two products.
constexpr code_row<uint32_t> combine4_mode_rows[] = {
    {GL_ADD, FF_MODE_ADD_PRODUCTS},
    {GL_ADD_SIGNED, FF_MODE_ADD_PRODUCTS_SIGNED},
};
constexpr code_row<uint8_t> source_rows[] = {
    {GL_TEXTURE, FF_SRC_TEXTURE},          {GL_TEXTURE0, 1},
    {GL_TEXTURE1, 2},                      {GL_TEXTURE2, 3},
    {GL_TEXTURE3, 4},                      {GL_TEXTURE4, 5},
    {GL_TEXTURE5, 6},                      {GL_TEXTURE6, 7},
    {GL_TEXTURE7, 8},                      {GL_CONSTANT, FF_SRC_CONSTANT},
    {GL_PRIMARY_COLOR, FF_SRC_PRIMARY_COLOR}, {GL_PREVIOUS, FF_SRC_PREVIOUS},
    {GL_ZERO, FF_SRC_ZERO},
};
constexpr code_row<uint8_t> operand_rows[] = {
    {GL_SRC_COLOR, FF_OPERAND_SRC_COLOR}, {GL_ONE_MINUS_SRC_COLOR, FF_OPERAND_ONE_MINUS_SRC_COLOR},
    {GL_SRC_ALPHA, FF_OPERAND_SRC_ALPHA}, {GL_ONE_MINUS_SRC_ALPHA, FF_OPERAND_ONE_MINUS_SRC_ALPHA},
    {GL_ZERO, FF_OPERAND_ZERO},           {GL_ONE, FF_OPERAND_ONE},
};
constexpr code_row<uint32_t> fog_rows[] = {{GL_LINEAR, 0}, {GL_EXP, 1}, {GL_EXP2, 2}};

// Mode codes whose combine result is clamped.
constexpr bool mode_clamps[17] = {false, false, true, true, false, true, true, true, true,
                                  true,  true,  true, true, true,  true, false, false};

const gl_sampler *sampler_in_effect(const gl_context_record *ctx, uint32_t unit, const gl_tex_object *tex) {
    const gl_sampler *bound = unit < VORN_MAX_SAMPLER_UNITS ? ctx->sampler_bindings.unit[unit] : nullptr;
    return bound != nullptr ? bound : &tex->sampler;
}

const gl_tex_image *base_image(const gl_tex_object *tex) {
    const int32_t level = tex->base_level;
    return level >= 0 && level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) ? tex->images[0][level] : nullptr;
}

}  // namespace

uint32_t ff_texenv_mode_code(GLenum env_mode, GLenum combine_mode) {
    if (env_mode == GL_COMBINE4_NV) {
        const uint32_t code = lookup(combine4_mode_rows, combine_mode, uint32_t{FF_MODE_UNKNOWN});
        if (code != FF_MODE_UNKNOWN) return code;
    }
    return lookup(mode_rows, combine_mode, uint32_t{FF_MODE_UNKNOWN});
}

uint8_t ff_texenv_source_code(GLenum source) { return lookup(source_rows, source, FF_SRC_UNKNOWN); }
uint8_t ff_texenv_operand_code(GLenum operand) { return lookup(operand_rows, operand, FF_OPERAND_UNKNOWN); }
uint32_t ff_texenv_fog_mode_code(GLenum fog_mode) { return lookup(fog_rows, fog_mode, 3u); }
bool ff_texenv_mode_clamps(uint32_t mode) { return mode < 17 && mode_clamps[mode]; }

bool ff_texenv_alpha_terms_match(const ff_texenv_unit_key &unit) {
    const uint32_t n = FF_UNIT_RGB_TERM_COUNT.get(unit.word);
    for (uint32_t i = 0; i < n && i < 4; ++i) {
        const ff_texenv_term &rgb = unit.rgb_terms[i], &alpha = unit.alpha_terms[i];
        if (alpha.source != rgb.source) return false;
        const bool same = alpha.operand == FF_OPERAND_SRC_ALPHA &&
                          (rgb.operand == FF_OPERAND_SRC_COLOR || rgb.operand == FF_OPERAND_SRC_ALPHA);
        const bool inverted =
            alpha.operand == FF_OPERAND_ONE_MINUS_SRC_ALPHA &&
            (rgb.operand == FF_OPERAND_ONE_MINUS_SRC_COLOR || rgb.operand == FF_OPERAND_ONE_MINUS_SRC_ALPHA);
        if (!same && !inverted) return false;
    }
    return true;
}

uint32_t ff_texenv_available_inputs(gl_context_record *ctx) {
    if (ctx->vertex_program_overridden) return ~0u;
    if (ctx->feedback.render_mode == GL_FEEDBACK) return FF_INPUT_COLOR0 | FF_INPUT_TEX0;
    const uint32_t all_texcoords = 0xFFu << 4;
    // A linked GLSL vertex stage is the vertex side whether or not assembly programs are enabled.
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    const gl_glsl_program *glsl = pipe != nullptr ? pipe->current_program[STAGE_VERTEX] : nullptr;
    const gl_shader *linked = glsl != nullptr && glsl->link_status ? glsl->linked_shaders[STAGE_VERTEX] : nullptr;
    const gl_stage_program *vp = linked != nullptr ? linked->program : nullptr;
    if (vp == nullptr && ctx->program.vertex.enabled) vp = ctx->program.vertex.current;
    if (vp != nullptr) {
        uint32_t written = static_cast<uint32_t>(vp->outputs_written & 0xFFFF);
        if (ctx->point.point_sprite) written |= all_texcoords;
        return written & (FF_INPUT_COLOR0 | FF_INPUT_COLOR1 | all_texcoords);
    }
    uint64_t varying = ctx->varying_vertex_inputs;
    if (ctx->point.point_sprite) varying |= uint64_t{0xFF} << 8;
    uint32_t inputs = 0;
    if (ctx->light.enabled) {
        inputs |= FF_INPUT_COLOR0;
        if (ctx->light.model.color_control == GL_SEPARATE_SPECULAR_COLOR) inputs |= FF_INPUT_COLOR1;
    }
    if (ctx->fog.color_sum_enabled) inputs |= FF_INPUT_COLOR1;
    const uint32_t units = static_cast<uint32_t>(ctx->limits.max_texture_coord_units);
    for (uint32_t u = 0; u < 8 && u < units && u < VORN_TEXTURE_STACK_COUNT; ++u) {
        gl_matrix *tm = ctx->matrix.texture[u].top;
        if (tm != nullptr) _vorn_matrix_update(tm);
        if ((u < VORN_MAX_TEXTURE_ENV_UNITS && (ctx->texture_env[u].gen_enabled & 0xF) != 0) ||
            (tm != nullptr && tm->type != MATRIX_IDENTITY))
            inputs |= FF_INPUT_TEX0 << u;
    }
    if (varying & (uint64_t{1} << 3)) inputs |= FF_INPUT_COLOR0;
    if (varying & (uint64_t{1} << 4)) inputs |= FF_INPUT_COLOR1;
    for (uint32_t u = 0; u < 8; ++u)
        if (varying & (uint64_t{1} << (8 + u))) inputs |= FF_INPUT_TEX0 << u;
    return inputs;
}

uint32_t ff_texenv_build_key(gl_context_record *ctx, ff_texenv_key *key) {
    const uint32_t available = ff_texenv_available_inputs(ctx);
    uint32_t referenced = FF_INPUT_COLOR0;
    memset(key, 0, sizeof *key);
    uint32_t &h = key->header[0];
    // Units above the highest one with a current texture cannot take part.
    int32_t last = ctx->limits.max_texture_units;
    if (last > ctx->texture.highest_enabled_unit + 1) last = ctx->texture.highest_enabled_unit + 1;
    const uint32_t limit = last <= 0 ? 0 : static_cast<uint32_t>(last) < FF_TEXENV_MAX_UNITS
                                               ? static_cast<uint32_t>(last)
                                               : FF_TEXENV_MAX_UNITS;
    for (uint32_t u = 0; u < limit && u < VORN_MAX_TEXTURE_ENV_UNITS; ++u) {
        const gl_tex_unit &unit = ctx->texture.units[u];
        const gl_tex_object *tex = unit.current;
        if (tex == nullptr || unit.enabled == 0) continue;
        // The unit update chose the combine in effect with the current object; a mode and
        // base format that define none leave the unit out.
        const gl_tex_env_combine *c = unit.current_combine;
        if (c == nullptr) continue;
        const gl_texture_unit_env &env = ctx->texture_env[u];
        const gl_tex_image *image = base_image(tex);
        ff_texenv_unit_key &k = key->units[u];
        FF_UNIT_ENABLED.set(&k.word, 1);
        FF_KEY_UNIT_MASK.set(&h, FF_KEY_UNIT_MASK.get(h) | ((1u << u) & 0xFF));
        FF_KEY_UNIT_COUNT.set(&h, u + 1);
        if (u < 8) referenced |= FF_INPUT_TEX0 << u;
        FF_UNIT_TARGET_INDEX.set(&k.word, static_cast<uint32_t>(_vorn_texture_target_index(ctx, tex->target)));
        const GLenum image_base = image != nullptr ? image->base_format : GL_NONE;
        const bool shadow = sampler_in_effect(ctx, u, tex)->compare_mode == GL_COMPARE_REF_TO_TEXTURE &&
                            (image_base == GL_DEPTH_COMPONENT || image_base == GL_DEPTH_STENCIL);
        FF_UNIT_SHADOW_COMPARE.set(&k.word, shadow);
        FF_UNIT_RGB_TERM_COUNT.set(&k.word, c->num_args_rgb);
        FF_UNIT_ALPHA_TERM_COUNT.set(&k.word, c->num_args_a);
        FF_UNIT_RGB_SHIFT.set(&k.word, c->scale_shift_rgb);
        FF_UNIT_ALPHA_SHIFT.set(&k.word, c->scale_shift_a);
        FF_UNIT_RGB_MODE.set(&k.word, ff_texenv_mode_code(env.env_mode, c->mode_rgb));
        FF_UNIT_ALPHA_MODE.set(&k.word, ff_texenv_mode_code(env.env_mode, c->mode_a));
        for (int i = 0; i < 4; ++i) {
            k.rgb_terms[i] = {ff_texenv_source_code(c->source_rgb[i]), ff_texenv_operand_code(c->operand_rgb[i])};
            k.alpha_terms[i] = {ff_texenv_source_code(c->source_a[i]), ff_texenv_operand_code(c->operand_a[i])};
        }
    }
    if ((ctx->light.enabled && ctx->light.model.color_control == GL_SEPARATE_SPECULAR_COLOR) ||
        ctx->fog.color_sum_enabled) {
        FF_KEY_SEPARATE_SPECULAR.set(&h, 1);
        referenced |= FF_INPUT_COLOR1;
    }
    if (ctx->fog.enabled) {
        FF_KEY_FOG_ENABLED.set(&h, 1);
        FF_KEY_FOG_MODE.set(&h, ff_texenv_fog_mode_code(ctx->fog.mode));
        referenced |= FF_INPUT_FOGC;
    }
    uint32_t draw_buffers = ctx->draw_buffer != nullptr ? ctx->draw_buffer->num_color_draw_buffers & 0xF : 0;
    if (ctx->color.alpha_enabled && draw_buffers == 0) draw_buffers = 1;
    FF_KEY_DRAW_BUFFER_COUNT.set(&key->header[1], draw_buffers);
    FF_KEY_INPUTS_AVAILABLE.set(&h, available & referenced);
    return key->size();
}
