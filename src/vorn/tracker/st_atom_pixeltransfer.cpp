// The pixel-transfer atom: the fragment program that applies GL's scale, bias and colour map
// to the pixels glDrawPixels and glCopyPixels draw, generated once per key and cached, and the
// colour-map texture those programs look the maps up in.
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/shared.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_texture.h"

namespace {

constexpr uint32_t KEY_SCALE_BIAS = 0x1;
constexpr uint32_t KEY_MAP_COLOR = 0x2;
constexpr int32_t TEXCOORD0 = 4;       // fragment input slot of texture coordinate 0
constexpr uint32_t RESULT_COLOR = 2;   // fragment result slot of the colour

uint32_t make_key(const gl_context_record *ctx) {
    const gl_pixel_attrib &p = ctx->pixel;
    uint32_t key = 0;
    // Exact comparisons: any value other than the identity, NaN included, needs the MAD.
    if (!(p.red_bias == 0.0f && p.red_scale == 1.0f && p.green_bias == 0.0f && p.green_scale == 1.0f &&
          p.blue_bias == 0.0f && p.blue_scale == 1.0f && p.alpha_bias == 0.0f && p.alpha_scale == 1.0f))
        key |= KEY_SCALE_BIAS;
    if (p.map_color) key |= KEY_MAP_COLOR;
    return key;
}

void set_tex(gl_program_instruction *inst, uint32_t file, int32_t index, uint32_t swizzle, uint32_t unit) {
    inst->opcode = OPCODE_TEX;
    inst->src[0] = prog_src_reg(file, index, swizzle);
    inst->flags.tex_unit = unit;
    inst->flags.tex_target = TEXTURE_2D_INDEX;
}

bool make_colormap(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (px->colormap_texture == nullptr) px->colormap_texture = st_new_colormap_texture(st->ctx);
    if (px->colormap_texture == nullptr) return false;
    if (px->colormap_view == nullptr)
        px->colormap_view = st_view_for_resource(st->pipe, px->colormap_texture, px->colormap_texture->format);
    return px->colormap_view != nullptr;
}

// TEX, then MAD with the scale and bias, then the two colour-map lookups joined by a MOV; the
// last of these writes the colour result. Null when memory runs out.
gl_stage_program *generate_program(st_tracker_context *st, uint32_t key) {
    gl_context_record *ctx = st->ctx;
    gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    if (p == nullptr) return nullptr;
    p->parameters = _vorn_parameter_list_create(0);
    const bool scale_bias = (key & KEY_SCALE_BIAS) != 0, map = (key & KEY_MAP_COLOR) != 0;
    if (map) make_colormap(st);
    const uint32_t count = 2 + (scale_bias ? 1 : 0) + (map ? 3 : 0);
    int32_t scale = 0, bias = 0;
    if (scale_bias && p->parameters != nullptr) {
        const int32_t scale_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_PT_SCALE, 0, 0, 0};
        const int32_t bias_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_PT_BIAS, 0, 0, 0};
        scale = _vorn_parameter_list_add_state(p->parameters, scale_tokens);
        bias = _vorn_parameter_list_add_state(p->parameters, bias_tokens);
    }
    if (p->parameters == nullptr || scale < 0 || bias < 0 || !_vorn_insert_instructions(p, 0, count)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generating pixel transfer program");
        _vorn_release_program(ctx, p);
        return nullptr;
    }
    gl_program_instruction *inst = p->instructions;
    uint32_t n = 0;
    set_tex(&inst[n], PROGRAM_INPUT, TEXCOORD0, SWIZZLE_NOOP, 0);
    prog_set_dst(&inst[n++], PROGRAM_TEMP, 0);
    if (scale_bias) {
        inst[n].opcode = OPCODE_MAD;
        inst[n].src[0] = prog_src_reg(PROGRAM_TEMP, 0);
        inst[n].src[1] = prog_src_reg(PROGRAM_STATE, scale);
        inst[n].src[2] = prog_src_reg(PROGRAM_STATE, bias);
        prog_set_dst(&inst[n++], PROGRAM_TEMP, 0);
    }
    if (map) {
        // Red and green come from the texel at (r, g), blue and alpha from the one at (b, a).
        set_tex(&inst[n], PROGRAM_TEMP, 0, make_swizzle(SWIZZLE_X, SWIZZLE_Y, SWIZZLE_X, SWIZZLE_X), 1);
        prog_set_dst(&inst[n++], PROGRAM_TEMP, 1, WRITEMASK_X | WRITEMASK_Y);
        set_tex(&inst[n], PROGRAM_TEMP, 0, make_swizzle(SWIZZLE_Z, SWIZZLE_W, SWIZZLE_Z, SWIZZLE_W), 1);
        prog_set_dst(&inst[n++], PROGRAM_TEMP, 1, WRITEMASK_Z | WRITEMASK_W);
        inst[n].opcode = OPCODE_MOV;
        inst[n].src[0] = prog_src_reg(PROGRAM_TEMP, 1);
        prog_set_dst(&inst[n++], PROGRAM_TEMP, 0);
        p->samplers_used |= 2;
        p->textures_used[1] = 1u << TEXTURE_2D_INDEX;
        p->num_tex_instructions += 2;
    }
    // The last instruction before END writes the colour result.
    inst[n - 1].dst.file = PROGRAM_OUTPUT;
    inst[n - 1].dst.index = RESULT_COLOR;
    inst[n].opcode = OPCODE_END;
    p->inputs_read = uint64_t{1} << TEXCOORD0;
    p->outputs_written = uint64_t{1} << RESULT_COLOR;
    p->samplers_used |= 1;
    p->textures_used[0] = 1u << TEXTURE_2D_INDEX;
    p->num_tex_instructions += 1;
    p->num_temporaries = map ? 2 : 1;
    return p;
}

// Texel (i, j) of the n x n map holds R[i], G[j], B[i], A[j], each map indexed in proportion.
void reload_colormap(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (!make_colormap(st)) return;
    pipe_resource *tex = px->colormap_texture;
    const util_format_desc *desc = util_format_get_desc(tex->format);
    if (desc == nullptr || desc->pack_rgba_float == nullptr) return;
    const uint32_t n = tex->width;
    pipe_region box{0, 0, 0, static_cast<int32_t>(n), static_cast<int32_t>(tex->height), 1};
    pipe_mapping *mapping = nullptr;
    auto *dst = static_cast<uint8_t *>(st->pipe->map_resource(st->pipe, tex, 0, PIPE_MAP_WRITE, &box, &mapping));
    if (dst == nullptr) return;  // nothing written into an unmapped texture
    const gl_pixel_map *maps = st->ctx->pixel_maps;
    auto entry = [n](const gl_pixel_map &m, uint32_t i) {
        const uint32_t size = m.size > 0 ? static_cast<uint32_t>(m.size) : 1;
        return m.entries[uint64_t{i} * size / n];
    };
    float row[256][4];
    for (uint32_t j = 0; j < tex->height && j < n; ++j) {
        for (uint32_t i = 0; i < n && i < 256; ++i) {
            row[i][0] = entry(maps[VORN_PIXEL_MAP_R_TO_R], i);
            row[i][1] = entry(maps[VORN_PIXEL_MAP_G_TO_G], j);
            row[i][2] = entry(maps[VORN_PIXEL_MAP_B_TO_B], i);
            row[i][3] = entry(maps[VORN_PIXEL_MAP_A_TO_A], j);
            for (float &c : row[i]) c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
        }
        desc->pack_rgba_float(dst + size_t{j} * mapping->stride, mapping->stride, &row[0][0], sizeof row, n < 256 ? n : 256, 1);
    }
    st->pipe->unmap_resource(st->pipe, mapping);
}

}  // namespace

void st_update_pixel_transfer(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (px == nullptr) return;
    gl_context_record *ctx = st->ctx;
    const uint32_t key = make_key(ctx);
    if (px->xfer_cache == nullptr) px->xfer_cache = _vorn_program_cache_create();
    if (px->xfer_cache == nullptr) return;
    gl_stage_program *p = _vorn_program_cache_find(px->xfer_cache, &key, sizeof key);
    if (p == nullptr) {
        p = generate_program(st, key);
        if (p != nullptr && !_vorn_program_cache_add(ctx, px->xfer_cache, &key, sizeof key, p)) {
            _vorn_release_program(ctx, p);
            p = nullptr;
        }
    }
    if (key & KEY_MAP_COLOR) reload_colormap(st);
    px->map_color = (key & KEY_MAP_COLOR) != 0;
    px->xfer_program = p;
}
