// Generated fixed-function vertex programs translated to ZIRC, checked by the sanity checker
// and run on the interpreter against a double-precision reference of the fixed-function
// equations; and the translator's own cases (fog output, extended swizzle, branches).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pipe/p_defines.h"
#include "pipe/p_driver.h"
#include "pipe/zirc/zirc_check.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_print.h"
#include "pipe/zirc/zirc_ureg.h"
#include "vorn/main/ff_fixture.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_rewrite.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_vorn_translate.h"

namespace {

// The checker counts problems only with ZIRC_PRINT_SANITY set, read once per process.
const bool sanity_set = [] { return setenv("ZIRC_PRINT_SANITY", "1", 1) == 0; }();

using vec4 = std::array<double, 4>;

// Four vertices, one per interpreter lane.
const vec4 positions[4] = {{0.5, -0.25, -2, 1}, {-1, 0.75, -3, 1}, {0.2, 0.3, -1.5, 1}, {1.5, -1, -4, 1}};
// These are not all unit length: the third measures about 0.964. unit_normal() scales them before
// they reach either the program or the reference.
const vec4 raw_normals[4] = {{0, 0, 1, 0}, {0.3, 0.4, 0.866, 0}, {-0.5, 0.2, 0.8, 0}, {0.1, -0.9, 0.4, 0}};
const vec4 colors[4] = {{0.9, 0.2, 0.3, 0.8}, {0.1, 0.7, 0.4, 1}, {0.5, 0.5, 0.5, 0.5}, {1, 0, 0.25, 1}};
const vec4 texcoords[4] = {{0.1, 0.2, 0.3, 1}, {0.4, 0.5, 0.6, 1}, {0.7, 0.8, 0.9, 1}, {0.25, 0.5, 0.75, 1}};
// The negative second value matters: the fog coordinate case expects its absolute value, 1.5, so a
// missing absolute value would show up in lane 1.
const double fogcoords[4] = {2.5, -1.5, 0.75, 4};
// Bits 0, 2, 3, 5 and 8, the same attribute numbers the interpreter test passes to run.input(). An
// attribute added to one place has to be added to the other.
constexpr uint64_t PER_VERTEX = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 8);

// Feeds both the program's normal input and the reference, so the two sides start from the same
// vector. The w component is 0, as for a direction.
vec4 unit_normal(int v) {
    vec4 n = raw_normals[v];
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / l, n[1] / l, n[2] / l, 0};
}
double dot3(const vec4 &a, const vec4 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Leaves w alone, and divides by the xyz length without a check, so the vector must not be zero.
vec4 normalize3(vec4 a) {
    const double l = std::sqrt(dot3(a, a));
    return {a[0] / l, a[1] / l, a[2] / l, a[3]};
}
// The matrix is column-major: row i of column j sits at m[4 * j + i], so a translation lives in
// m[12], m[13] and m[14] and takes effect through v[3].
vec4 mul(const float *m, const vec4 &v) {
    vec4 r{};
    for (int i = 0; i < 4; ++i) r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
    return r;
}
vec4 to_vec(const float *f) { return {f[0], f[1], f[2], f[3]}; }

// What the reference computes from the context for one vertex.
struct vertex_ref {
    // The normal is filled in after the position and keeps w at 0. Both are in the space reached
    // through the modelview matrix, before projection.
    vec4 eye, normal;  // eye-space position and normal
    int v;
};

// Output slots of generated programs and their semantics.
struct slot_semantic {
    uint32_t name, index;
};
// Slots 4 to 11 fall to the default and become generic 0 to 7, so slot 4, the texture coordinate
// checked below, is generic 0. Slots 0 to 3 have their own cases, so the subtraction cannot wrap.
slot_semantic semantic_of(uint32_t slot) {
    switch (slot) {
    case 0: return {ZIRC_SEMANTIC_POSITION, 0};
    case 1: return {ZIRC_SEMANTIC_COLOR, 0};
    case 2: return {ZIRC_SEMANTIC_COLOR, 1};
    case 3: return {ZIRC_SEMANTIC_FOG, 0};
    case 12: return {ZIRC_SEMANTIC_PSIZE, 0};
    case 13: return {ZIRC_SEMANTIC_BCOLOR, 0};
    case 14: return {ZIRC_SEMANTIC_BCOLOR, 1};
    default: return {ZIRC_SEMANTIC_GENERIC, slot - 4};
    }
}

// A vertex program translated and bound to an interpreter.
struct vertex_run {
    // Both maps go from the program's own slot numbers to the packed register numbers of the
    // translated program; ~0u marks a slot the program does not use.
    std::vector<uint32_t> in_map = std::vector<uint32_t>(64, ~0u), out_map = std::vector<uint32_t>(64, ~0u);
    zirc_token *tokens = nullptr;
    zirc_interp *m = zirc_interp_new();
    // The run owns the tokens and the interpreter bound to them, so the tokens must stay allocated
    // until the run is over.
    ~vertex_run() {
        ureg_free_tokens(tokens);
        zirc_interp_free(m);
    }
    bool translate(gl_context_record *ctx, gl_stage_program *vp) {
        // As the tracker prepares such programs: outputs that are read go through temporaries.
        EXPECT_TRUE(_vorn_replace_output_reads(vp));
        // Registers are numbered in order of the set bits, without gaps. If inputs 0, 3 and 8 are
        // read, in_map[0], in_map[3] and in_map[8] become 0, 1 and 2, and the counter ends as the
        // input count given to the translator.
        uint32_t n_in = 0, n_out = 0;
        std::vector<uint32_t> names, indices;
        for (uint32_t a = 0; a < 33; ++a)
            if (vp->inputs_read & (uint64_t{1} << a)) in_map[a] = n_in++;
        // The semantic arrays are indexed by packed number, not by slot, so they must grow in step
        // with n_out. With slots 0, 1 and 4 written, out_map gives 0, 1 and 2, and names holds
        // position, colour and generic.
        for (uint32_t s = 0; s < 64; ++s) {
            if (!(vp->outputs_written & (uint64_t{1} << s))) continue;
            out_map[s] = n_out++;
            names.push_back(semantic_of(s).name);
            indices.push_back(semantic_of(s).index);
        }
        // The builder is freed on success and on failure alike, before the early return.
        ureg_builder *u = ureg_builder_new_plain(ZIRC_PROCESSOR_VERTEX);
        const int rc = st_translate_vorn_program(ctx, ZIRC_PROCESSOR_VERTEX, u, vp, n_in, in_map.data(), nullptr,
                                                 nullptr, nullptr, n_out, out_map.data(), names.data(),
                                                 indices.data(), false, false);
        EXPECT_EQ(rc, 0);
        // The tokens are taken out of the builder because they have to outlive it: the interpreter
        // still runs them after the builder is freed.
        tokens = rc == 0 ? ureg_take_tokens(u) : nullptr;
        ureg_builder_free(u);
        if (tokens == nullptr) return false;
        EXPECT_TRUE(zirc_validate_tokens(tokens));
        zirc_interp_bind_program(m, tokens, nullptr);
        // Constant buffer 0 is the program's parameter list; the remaining entries are null with
        // size 0. A parameter is four floats, hence 16 bytes each: 5 parameters make 80 bytes.
        const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {vp->parameters->values};
        const uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {vp->parameters->count * 16};
        zirc_interp_set_constants(m, buffers, sizes);
        return true;
    }
    // An attribute the program does not read is skipped, so a caller can offer the full set of
    // vertex data to each program. Values are stored per component and then per lane, with the
    // lane number serving as the vertex number.
    void input(uint32_t attr, const std::function<vec4(int)> &value) {
        if (in_map[attr] == ~0u) return;
        for (int l = 0; l < 4; ++l) {
            const vec4 v = value(l);
            for (int c = 0; c < 4; ++c) m->inputs[in_map[attr]].c[c].f[l] = static_cast<float>(v[c]);
        }
    }
    // The slot must be one the program writes. Otherwise out_map holds ~0u and the index lands far
    // outside the outputs.
    float out(uint32_t slot, int c, int lane) { return m->outputs[out_map[slot]].c[c].f[lane]; }
};

struct light_ref {
    // w chooses the kind of light: 0 makes xyz a direction towards the light, and another value
    // makes it a point. The point form does not divide by w, so w should then be 1.
    vec4 position;  // eye space
    vec4 ambient, diffuse, specular;
    // With these defaults the attenuation is 1 / (1 + 0 + 0) = 1 at every distance.
    double constant = 1, linear = 0, quadratic = 0;
    vec4 spot_direction = {0, 0, -1, 0};
    // A cutoff of exactly 180 means no spot cone, and lit_color() then skips the spot factor.
    double spot_cutoff = 180, spot_exponent = 0;
};

// The lit colour of one face: emission + scene ambient + the lights' terms, alpha from diffuse.
vec4 lit_color(const gl_context_record *ctx, const vertex_ref &r, int face, const std::vector<light_ref> &lights,
               const vec4 &mat_ambient, const vec4 &mat_diffuse) {
    const gl_material &mat = ctx->light.material;
    // Adding the face number to a front attribute gives the back one, so front and back entries
    // must stay adjacent in the material array.
    const vec4 emission = to_vec(mat.attrib[MAT_ATTRIB_FRONT_EMISSION + face]);
    const vec4 mspec = to_vec(mat.attrib[MAT_ATTRIB_FRONT_SPECULAR + face]);
    const double shininess = mat.attrib[MAT_ATTRIB_FRONT_SHININESS + face][0];
    const vec4 lm = to_vec(ctx->light.model.ambient);
    vec4 n = r.normal;
    // The back face is lit with the reversed normal, so a light in front of the surface gives it
    // no diffuse or specular term.
    if (face == 1) n = {-n[0], -n[1], -n[2], 0};
    vec4 c{};
    // This part is added once, outside the loop over the lights, and it is the whole rgb result
    // when the list is empty.
    for (int k = 0; k < 3; ++k) c[k] = emission[k] + mat_ambient[k] * lm[k];
    for (const light_ref &l : lights) {
        vec4 vp;
        double att = 1;
        // A directional light has the same direction for every vertex and no distance, so att
        // stays 1.
        if (l.position[3] == 0) {
            vp = normalize3(l.position);
        } else {
            vp = {l.position[0] - r.eye[0], l.position[1] - r.eye[1], l.position[2] - r.eye[2], 0};
            // The distance has to be taken before vp is normalized; afterwards its length would be
            // 1. For d = 2 and a linear factor of 0.1, att is 1 / 1.2, about 0.833.
            const double d = std::sqrt(dot3(vp, vp));
            vp = normalize3(vp);
            att = 1.0 / (l.constant + l.linear * d + l.quadratic * d * d);
        }
        if (l.spot_cutoff != 180) {
            // vp runs from the vertex to the light while the spot direction runs away from the
            // light, hence the minus sign.
            const double spot = -dot3(vp, normalize3(l.spot_direction));
            // A cutoff of 20 degrees gives about 0.94, so a vertex counts as lit when spot is
            // above that. The floor of 0 also keeps the base of the power below positive.
            const double cos_cutoff = std::max(0.0, std::cos(l.spot_cutoff * M_PI / 180.0));
            att *= spot > cos_cutoff ? std::pow(spot, l.spot_exponent) : 0.0;
        }
        const double nl = dot3(n, vp);
        // The half vector uses the fixed viewing direction (0, 0, 1) rather than the direction to
        // the eye, which is the model for a viewer at infinity.
        const vec4 h = normalize3({vp[0], vp[1], vp[2] + 1, 0});
        // The test on nl is more than a shortcut. With a shininess of 0, pow(0, 0) is 1, and a
        // surface facing away from the light would get a full highlight.
        const double highlight = nl > 0 ? std::pow(std::max(dot3(n, h), 0.0), shininess) : 0;
        // att scales the light's ambient term as well, so outside a spot cone the light adds
        // nothing at all. The sum is not clamped to 1.
        for (int k = 0; k < 3; ++k)
            c[k] += att * (mat_ambient[k] * l.ambient[k] + std::max(nl, 0.0) * mat_diffuse[k] * l.diffuse[k] +
                           highlight * mspec[k] * l.specular[k]);
    }
    // Alpha plays no part in the sums above, which stop at k = 2. It is taken from the diffuse
    // material, or from the vertex colour when the caller passes that as mat_diffuse.
    c[3] = mat_diffuse[3];
    return c;
}

struct expected_output {
    uint32_t slot;
    std::function<vec4(const gl_context_record *, const vertex_ref &)> value;
    // How many leading components are compared. Point size sets this to 1, since x alone carries
    // its value.
    uint32_t components = 4;
};

// One row of the test table: setup changes the current context, and outputs lists the slots to
// compare with their reference values. Position is compared for each row without being listed.
struct ff_case {
    const char *name;
    std::function<void()> setup;
    std::vector<expected_output> outputs;
};

const float light_pos_dir[4] = {0.3f, 0.5f, 1.0f, 0.0f};
const float light_pos_point[4] = {1.0f, 2.0f, 3.0f, 1.0f};
const float light_diffuse[4] = {0.8f, 0.7f, 0.6f, 1.0f};
const float light_specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const float mat_specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
const float plane_s[4] = {0.5f, 0.25f, -0.5f, 0.1f};
const float plane_t[4] = {-0.25f, 1.0f, 0.5f, 0.0f};

// glMaterial belongs to the immediate-mode module: the material block is set directly.
void set_material(uint32_t front_attrib, const float *v, int n) {
    gl_context_record *ctx = vorn_current();
    // Both faces get the same value, so the reference may read either one. This writes to the
    // current context, so a context must exist before a setup function runs.
    for (uint32_t face = 0; face < 2; ++face)
        for (int k = 0; k < n; ++k) ctx->light.material.attrib[front_attrib + face][k] = v[k];
    // The direct write bypasses the API calls, so the change has to be flagged by hand for the
    // next state update.
    ctx->new_state |= DIRTY_LIGHT;
}
// The count of 1 limits the write to the first component, the one lit_color() reads.
void set_shininess(float s) { set_material(MAT_ATTRIB_FRONT_SHININESS, &s, 1); }

// Values are given by position, so they must follow the field order of light_ref; the spot fields
// keep their defaults. The setup has to use the same diffuse and specular constants for the
// comparison to hold.
light_ref light0(const float *pos, double linear = 0) {
    return {to_vec(pos), {0, 0, 0, 1}, to_vec(light_diffuse), to_vec(light_specular), 1, linear, 0};
}

// Attribute 4 is missing from PER_VERTEX, so it does not vary by vertex and the reference reads
// the context's current value for all lanes.
vec4 current_secondary(const gl_context_record *ctx, const vertex_ref &) { return to_vec(ctx->current_attribs[4]); }

std::vector<ff_case> cases() {
    auto color_in = [](const gl_context_record *, const vertex_ref &r) { return colors[r.v]; };
    // Serves two rows whose setup is empty, so it also pins down the fog distance used when no
    // mode has been chosen.
    auto fog_abs_z = [](const gl_context_record *, const vertex_ref &r) { return vec4{std::fabs(r.eye[2]), 0, 0, 1}; };
    auto tex_in = [](const gl_context_record *, const vertex_ref &r) { return texcoords[r.v]; };
    auto directional_light = [] {
        _vorn_Lightfv(GL_LIGHT0, GL_POSITION, light_pos_dir);
        _vorn_Lightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
        _vorn_Lightfv(GL_LIGHT0, GL_SPECULAR, light_specular);
        set_material(MAT_ATTRIB_FRONT_SPECULAR, mat_specular, 4);
        set_shininess(20.0f);
        _vorn_Enable(GL_LIGHTING);
        _vorn_Enable(GL_LIGHT0);
    };
    // The number that opens each output is a slot as numbered in semantic_of(): 1 front colour, 3
    // fog, 4 first texture coordinate, 12 point size and 13 back colour.
    return {
        {"no lighting", [] {},
         {{1, color_in}, {2, current_secondary}, {3, fog_abs_z}, {4, tex_in}}},
        {"one directional light", directional_light,
         {{1,
           [](const gl_context_record *ctx, const vertex_ref &r) {
               const gl_material &m = ctx->light.material;
               return lit_color(ctx, r, 0, {light0(light_pos_dir)}, to_vec(m.attrib[MAT_ATTRIB_FRONT_AMBIENT]),
                                to_vec(m.attrib[MAT_ATTRIB_FRONT_DIFFUSE]));
           }}}},
        {"lighting without lights", [] { _vorn_Enable(GL_LIGHTING); },
         {{1, [](const gl_context_record *ctx, const vertex_ref &r) {
               // With an empty light list the result is emission plus material ambient times scene
               // ambient, and the diffuse colour supplies just the alpha.
               const gl_material &m = ctx->light.material;
               return lit_color(ctx, r, 0, {}, to_vec(m.attrib[MAT_ATTRIB_FRONT_AMBIENT]),
                                to_vec(m.attrib[MAT_ATTRIB_FRONT_DIFFUSE]));
           }}}},
        {"spot light",
         [] {
             const float pos[4] = {0.0f, 0.0f, 1.0f, 1.0f}, dir[3] = {0.1f, 0.0f, -1.0f};
             _vorn_Lightfv(GL_LIGHT0, GL_POSITION, pos);
             _vorn_Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
             _vorn_Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
             _vorn_Lightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2.0f);
             _vorn_Lightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
             _vorn_Enable(GL_LIGHTING);
             _vorn_Enable(GL_LIGHT0);
         },
         {{1, [](const gl_context_record *ctx, const vertex_ref &r) {
               const gl_material &m = ctx->light.material;
               // Called for the diffuse colour it fills in; the directional position passed here
               // is replaced on the next line by the point the setup uses.
               light_ref l = light0(light_pos_dir);
               l.position = {0, 0, 1, 1};
               // The setup gives neither the light nor the material a specular colour, so the
               // constant that light0() put here must not count.
               l.specular = {0, 0, 0, 1};
               l.spot_direction = {0.1, 0, -1, 0};
               l.spot_cutoff = 20;
               l.spot_exponent = 2;
               return lit_color(ctx, r, 0, {l}, to_vec(m.attrib[MAT_ATTRIB_FRONT_AMBIENT]),
                                to_vec(m.attrib[MAT_ATTRIB_FRONT_DIFFUSE]));
           }}}},
        {"two-sided lighting with colour material",
         [] {
             _vorn_Lightfv(GL_LIGHT0, GL_POSITION, light_pos_point);
             _vorn_Lightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
             _vorn_Lightfv(GL_LIGHT0, GL_SPECULAR, light_specular);
             _vorn_Lightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.1f);
             set_material(MAT_ATTRIB_FRONT_SPECULAR, mat_specular, 4);
             set_shininess(10.0f);
             // Two-sided lighting is what makes the program write slot 13, the back colour checked
             // below.
             _vorn_LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
             _vorn_ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
             _vorn_Enable(GL_COLOR_MATERIAL);
             _vorn_Enable(GL_LIGHTING);
             _vorn_Enable(GL_LIGHT0);
         },
         {{1,
           [](const gl_context_record *ctx, const vertex_ref &r) {
               // Colour material makes the vertex colour stand in for both ambient and diffuse, so
               // the material's own values are not read for them. The 0.1 repeats the linear
               // attenuation from the setup.
               return lit_color(ctx, r, 0, {light0(light_pos_point, 0.1)}, colors[r.v], colors[r.v]);
           }},
          {13, [](const gl_context_record *ctx, const vertex_ref &r) {
               // Same light and colours as the front, with face 1 reversing the normal. Together
               // the two checks catch swapped front and back outputs.
               return lit_color(ctx, r, 1, {light0(light_pos_point, 0.1)}, colors[r.v], colors[r.v]);
           }}}},
        {"fog from the fog coordinate", [] { _vorn_Fogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE); },
         {{3, [](const gl_context_record *, const vertex_ref &r) { return vec4{std::fabs(fogcoords[r.v]), 0, 0, 1}; }}}},
        {"fog from the eye plane", [] { _vorn_Fogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE); },
         {{3, [](const gl_context_record *, const vertex_ref &r) { return vec4{r.eye[2], 0, 0, 1}; }}}},
        {"fog from the absolute eye plane", [] {}, {{3, fog_abs_z}}},
        {"radial fog", [] { _vorn_Fogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV); },
         {{3, [](const gl_context_record *, const vertex_ref &r) { return vec4{std::sqrt(dot3(r.eye, r.eye)), 0, 0, 1}; }}}},
        {"texgen sphere map",
         [] {
             _vorn_TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
             _vorn_TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
             _vorn_Enable(GL_TEXTURE_GEN_S);
             _vorn_Enable(GL_TEXTURE_GEN_T);
         },
         {{4,
           [](const gl_context_record *, const vertex_ref &r) {
               // u points from the eye to the vertex, and rf is u reflected about the normal, both
               // in eye space.
               const vec4 u = normalize3(r.eye);
               const double nu = dot3(r.normal, u);
               vec4 rf{};
               for (int k = 0; k < 3; ++k) rf[k] = u[k] - 2 * nu * r.normal[k];
               // Maps the reflection into the 0 to 1 range. For rf = (0.6, 0, 0.8), m is 2 *
               // sqrt(0.36 + 3.24), about 3.795, so s is about 0.658 and t is 0.5.
               const double m = 2 * std::sqrt(rf[0] * rf[0] + rf[1] * rf[1] + (rf[2] + 1) * (rf[2] + 1));
               // Generation is enabled for S and T alone, so the last two components must come
               // through from the input unchanged.
               return vec4{rf[0] / m + 0.5, rf[1] / m + 0.5, texcoords[r.v][2], texcoords[r.v][3]};
           }}}},
        {"texgen object and eye linear",
         [] {
             _vorn_TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
             _vorn_TexGenfv(GL_S, GL_OBJECT_PLANE, plane_s);
             _vorn_TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
             _vorn_TexGenfv(GL_T, GL_EYE_PLANE, plane_t);  // modelview is the identity here
             _vorn_Enable(GL_TEXTURE_GEN_S);
             _vorn_Enable(GL_TEXTURE_GEN_T);
         },
         {{4,
           [](const gl_context_record *, const vertex_ref &r) {
               const vec4 &p = positions[r.v];
               double s = 0, t = 0;
               // s uses the object-space position and t the eye-space one. The matrix applied
               // after the setup makes the two differ, so mixing them up would be noticed. For
               // vertex 0, s is 0.25 - 0.0625 + 1 + 0.1 = 1.2875.
               for (int k = 0; k < 4; ++k) {
                   s += plane_s[k] * p[k];
                   t += plane_t[k] * r.eye[k];
               }
               return vec4{s, t, texcoords[r.v][2], texcoords[r.v][3]};
           }}}},
        {"point size attenuation",
         [] {
             const float att[3] = {1.0f, 0.5f, 0.25f};
             _vorn_PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
             _vorn_PointSize(8.0f);
         },
         {{12,
           [](const gl_context_record *ctx, const vertex_ref &r) {
               // The distance from the eye to the vertex.
               const double d = std::sqrt(r.eye[0] * r.eye[0] + r.eye[1] * r.eye[1] + r.eye[2] * r.eye[2]);
               // The size is divided by the root of the attenuation polynomial. At d = 2 that is 8
               // / sqrt(1 + 1 + 1), about 4.62.
               double s = 8.0 / std::sqrt(1.0 + 0.5 * d + 0.25 * d * d);
               // The program's range and the implementation's range both apply: the larger minimum
               // first, then the smaller maximum, so the maximum wins if they cross.
               s = std::max(s, std::max<double>(ctx->point.point_size_min, ctx->limits.min_point_size));
               s = std::min(s, std::min<double>(ctx->point.point_size_max, ctx->limits.max_point_size));
               return vec4{s, 0, 0, 0};
           },
           1}}},
    };
}

class FixedFunctionOnInterpreter : public FFTest {};

TEST_F(FixedFunctionOnInterpreter, MatchesTheFixedFunctionEquations) {
    // Without the variable the checker would count nothing, and the validation inside translate()
    // would prove nothing.
    ASSERT_TRUE(sanity_set);
    for (const ff_case &fc : cases()) {
        SCOPED_TRACE(fc.name);
        // A fresh context per case keeps lights, fog and texgen state from leaking into the next
        // one.
        ff_context c;
        gl_context_record *ctx = c.ctx;
        ctx->maintain_tnl_program = 1;
        // Must come before the state update, since it tells which attributes change per vertex and
        // which are constant.
        _vorn_set_varying_vertex_inputs(ctx, PER_VERTEX);
        fc.setup();  // with identity matrices, so positions and planes are given in eye space
        _vorn_MatrixMode(GL_PROJECTION);
        _vorn_Frustum(-1, 1, -1, 1, 1, 10);
        _vorn_MatrixMode(GL_MODELVIEW);
        // Only rotations and translations belong here. The reference maps normals with the plain
        // 3x3 part, and a scale would make that wrong.
        _vorn_Translatef(0.3f, -0.2f, -0.5f);
        _vorn_Rotatef(30.0f, 0.2f, 1.0f, 0.1f);
        _vorn_update_state(ctx);
        ASSERT_EQ(ctx->error_value, GLenum(GL_NO_ERROR));
        gl_stage_program *vp = ctx->program.vertex.effective;
        ASSERT_NE(vp, nullptr);

        // Declared after the context, so it is destroyed before it.
        vertex_run run;
        ASSERT_TRUE(run.translate(ctx, vp));
        run.input(0, [](int v) { return positions[v]; });
        run.input(2, [](int v) { return unit_normal(v); });
        run.input(3, [](int v) { return colors[v]; });
        run.input(5, [](int v) { return vec4{fogcoords[v], 0, 0, 1}; });
        run.input(8, [](int v) { return texcoords[v]; });
        // One run handles the four vertices together, one in each lane, so the inputs must be
        // complete by now.
        zirc_interp_run(run.m);

        const float *mv = ctx->matrix.modelview.top->m;
        const float *pr = ctx->matrix.projection.top->m;
        for (int v = 0; v < 4; ++v) {
            vertex_ref r{mul(mv, positions[v]), {}, v};
            // The modelview is a rotation and a translation: its 3x3 part maps normals.
            const vec4 n = unit_normal(v);
            // Column 3 is left out because a translation must not move a direction.
            for (int k = 0; k < 3; ++k) r.normal[k] = mv[k] * n[0] + mv[4 + k] * n[1] + mv[8 + k] * n[2];
            vec4 clip{};
            for (int i = 0; i < 4; ++i)
                clip[i] = pr[i] * r.eye[0] + pr[4 + i] * r.eye[1] + pr[8 + i] * r.eye[2] + pr[12 + i] * r.eye[3];
            // The tolerance is absolute near zero and relative for large values, to allow for
            // single precision: 1e-4 for an expected 0 and 1.1e-3 for an expected 10.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(run.out(0, k, v), clip[k], 1e-4 * (1 + std::fabs(clip[k]))) << "position";
            for (const expected_output &e : fc.outputs) {
                // Has to stop the test rather than merely report, because out() would index with
                // ~0u on the next comparison.
                ASSERT_NE(run.out_map[e.slot], ~0u) << "slot " << e.slot << " not written";
                const vec4 want = e.value(ctx, r);
                for (uint32_t k = 0; k < e.components; ++k)
                    EXPECT_NEAR(run.out(e.slot, static_cast<int>(k), v), want[k], 1e-4 * (1 + std::fabs(want[k])))
                        << "slot " << e.slot << " component " << k << " vertex " << v;
            }
        }
    }
}

}  // namespace

namespace {

// A hand-written program: instruction helpers over blank records.
struct program_builder {
    std::vector<gl_program_instruction> insts;
    // The returned reference lasts until the next add(), which may move the vector's storage. The
    // tests therefore reach the newest instruction through insts.back() when they fill in its
    // operands.
    gl_program_instruction &add(uint32_t opcode) {
        insts.emplace_back();
        // Initialization comes first so that it cannot overwrite the opcode.
        _vorn_instructions_init(&insts.back(), 1);
        insts.back().opcode = opcode;
        return insts.back();
    }
};

// Translates a vertex program reading inputs 0 and 1 and writing output 0 (position) and
// output 3 (fog); the text of the tokens, or the failure code.
struct text_result {
    int rc;
    // Stays empty when rc is not 0.
    std::string text;
};
text_result translate_text(gl_context_record *ctx, program_builder &pb, uint32_t samplers_used = 0) {
    gl_stage_program *p = _vorn_new_program(ctx, GL_VERTEX_PROGRAM_ARB, 0);
    p->num_instructions = static_cast<uint32_t>(pb.insts.size());
    // The program gets its own copy of the instructions, so the builder can be altered or
    // translated again afterwards, as the branch and sampler test does.
    p->instructions = static_cast<gl_program_instruction *>(calloc(pb.insts.size(), sizeof(gl_program_instruction)));
    _vorn_instructions_copy(p->instructions, pb.insts.data(), p->num_instructions);
    p->parameters = _vorn_parameter_list_create(0);
    p->samplers_used = samplers_used;
    const uint32_t in_map[2] = {0, 1};
    // Output 0 goes to register 0 and output 3 to register 1. The 9s lie beyond the two declared
    // outputs, so programs passed in here must not write outputs 1 or 2.
    uint32_t out_map[4] = {0, 9, 9, 1};
    const uint32_t names[2] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_FOG};
    const uint32_t indices[2] = {0, 0};
    ureg_builder *u = ureg_builder_new_plain(ZIRC_PROCESSOR_VERTEX);
    text_result r{st_translate_vorn_program(ctx, ZIRC_PROCESSOR_VERTEX, u, p, 2, in_map, nullptr, nullptr, nullptr, 2,
                                            out_map, names, indices, false, false),
                  ""};
    if (r.rc == 0) {
        // Unlike vertex_run, this does not take the tokens out of the builder, so they are checked
        // and printed before the builder is freed.
        const zirc_token *tokens = ureg_finalize(u);
        EXPECT_NE(tokens, nullptr);
        if (tokens != nullptr) {
            EXPECT_TRUE(zirc_validate_tokens(tokens));
            char text[4096];
            zirc_print_tokens_to_string(tokens, text, sizeof text);
            r.text = text;
        }
    }
    ureg_builder_free(u);
    _vorn_free_stage_program(ctx, p);
    return r;
}

class TranslateProgram : public FFTest {};

TEST_F(TranslateProgram, FogOutputAndOperandForms) {
    ff_context c;
    program_builder pb;
    prog_set_dst(&pb.add(OPCODE_MOV), PROGRAM_OUTPUT, 0);
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 0);
    prog_set_dst(&pb.add(OPCODE_MOV), PROGRAM_OUTPUT, 3);
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 1);
    // SWZ r0, i1, -1, 0, x, -y
    prog_set_dst(&pb.add(OPCODE_SWZ), PROGRAM_TEMP, 0);
    // Swizzle and negate mask combine per component: the selectors are 1, 0, x, y, and 0x9 sets
    // bits 0 and 3, which negates the first and last to give -1, 0, x, -y.
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 1, make_swizzle(SWIZZLE_ONE, SWIZZLE_ZERO, 0, 1), 0x9);
    // SWZ r1, i1, -x, -y, -z, -w: a plain negated move.
    prog_set_dst(&pb.add(OPCODE_SWZ), PROGRAM_TEMP, 1);
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 1, SWIZZLE_NOOP, NEGATE_XYZW);
    // A partial negate mask outside SWZ is dropped.
    prog_set_dst(&pb.add(OPCODE_ADD), PROGRAM_TEMP, 2);
    // The mask 0x1 asks to negate x alone. The expected ADD below shows TEMP[0] with no sign.
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_TEMP, 0, SWIZZLE_NOOP, 0x1);
    pb.insts.back().src[1] = prog_src_reg(PROGRAM_TEMP, 1);
    prog_set_dst(&pb.add(OPCODE_RSQ), PROGRAM_TEMP, 3);
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_TEMP, 2, swizzle_replicate(0));
    pb.add(OPCODE_END);
    const text_result r = translate_text(c.ctx, pb);
    ASSERT_EQ(r.rc, 0);
    SCOPED_TRACE(r.text);
    // Fog is a scalar: x comes from the program and the other components are filled in.
    // IMM[0].xxxy puts 0, 0, 1 into y, z and w.
    EXPECT_NE(r.text.find("MOV OUT[1].yzw, IMM[0].xxxy"), std::string::npos);
    EXPECT_NE(r.text.find("MOV OUT[1].x, IN[1]"), std::string::npos);
    // The extended swizzle becomes one multiply-add, with IMM[0] starting 0, 1, -1. Per component
    // that is x * 0 - 1, x * 0 + 0, x * 1 + 0 and y * -1 + 0, which is -1, 0, x, -y.
    EXPECT_NE(r.text.find("MAD TEMP[0], IN[1].xxxy, IMM[0].xxyz, IMM[0].zxxx"), std::string::npos);
    EXPECT_NE(r.text.find("MOV TEMP[1], -IN[1]"), std::string::npos);
    EXPECT_NE(r.text.find("ADD TEMP[2], TEMP[0], TEMP[1]"), std::string::npos);
    // The bars are the absolute value, so a negative operand yields the reciprocal root of its
    // magnitude.
    EXPECT_NE(r.text.find("RSQ TEMP[3], |TEMP[2].xxxx|"), std::string::npos);
}

TEST_F(TranslateProgram, BranchesAndSamplers) {
    ff_context c;
    program_builder pb;
    pb.add(OPCODE_IF).src[0] = prog_src_reg(PROGRAM_INPUT, 0, swizzle_replicate(0));
    // Targets are instruction numbers. The list is IF 0, MOV 1, ELSE 2, ENDIF 3, END 4, so IF
    // points just past the ELSE, and ELSE just past the ENDIF.
    pb.insts.back().branch_target = 3;
    prog_set_dst(&pb.add(OPCODE_MOV), PROGRAM_OUTPUT, 0);
    pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 1);
    pb.add(OPCODE_ELSE).branch_target = 4;
    pb.add(OPCODE_ENDIF);
    pb.add(OPCODE_END);
    // With native integers the condition is tested as an integer, so the translator must emit UIF.
    c.ctx->limits.native_integers = 1;
    text_result r = translate_text(c.ctx, pb);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.text.find("UIF IN[0].xxxx :"), std::string::npos) << r.text;
    c.ctx->limits.native_integers = 0;
    r = translate_text(c.ctx, pb);
    EXPECT_NE(r.text.find("IF IN[0].xxxx :"), std::string::npos) << r.text;

    // A texture unit beyond the translator's 18 sampler slots fails the translation.
    program_builder tex;
    prog_set_dst(&tex.add(OPCODE_TEX), PROGRAM_OUTPUT, 0);
    tex.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 0);
    tex.insts.back().flags.tex_unit = 20;
    tex.insts.back().flags.tex_target = TEXTURE_2D_INDEX;
    tex.add(OPCODE_END);
    // The sampler mask has to name the same unit as the instruction, here bit 20 for unit 20.
    EXPECT_EQ(translate_text(c.ctx, tex, 1u << 20).rc, ST_TRANSLATE_OUT_OF_MEMORY);
    tex.insts[0].flags.tex_unit = 2;
    r = translate_text(c.ctx, tex, 1u << 2);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.text.find("TEX OUT[0], IN[0], SAMP[2], 2D"), std::string::npos) << r.text;
}

}  // namespace

namespace {

// A driver answering only the four window-position capabilities.
struct wpos_driver {
    // Must stay the first member: the query callback receives a pointer to base and casts it back
    // to the whole struct.
    pipe_driver base{};
    bool caps[4];  // upper-left, lower-left, half-integer, integer
};
int32_t wpos_query_cap(pipe_driver *d, pipe_cap cap) {
    const auto *w = reinterpret_cast<const wpos_driver *>(d);
    // Relies on the four capability values being consecutive and in the order of caps. Anything
    // outside that range is answered with 0.
    const int32_t i = static_cast<int32_t>(cap) - PIPE_CAP_FRAG_COORD_ORIGIN_UPPER_LEFT;
    return i >= 0 && i < 4 ? w->caps[i] : 0;
}

TEST_F(TranslateProgram, WindowPositionFollowsTheDriversConventions) {
    struct {
        bool caps[4];
        bool want_upper_left, want_integer;
        // Pieces of the printed program that must each occur somewhere in it; their order is not
        // checked.
        std::vector<const char *> expected;
    } const rows[] = {
        // Lower-left wanted, only upper-left offered: flip y, no centre adjustment.
        {{true, false, true, false}, false, false,
         {"MOV TEMP[0], IN[0]", "MAD TEMP[0].y, IN[0], CONST[0].xxxx, CONST[0].yyyy", "MOV OUT[0], TEMP[0]"}},
        // Upper-left integer wanted, lower-left integer offered: flip, and a centre chosen by CMP.
        {{false, true, false, true}, true, true,
         {"PROPERTY FS_COORD_ORIGIN LOWER_LEFT", "PROPERTY FS_COORD_PIXEL_CENTER INTEGER",
          "CMP TEMP[1], CONST[0].zzzz", "ADD TEMP[0], IN[0], TEMP[1]",
          "MAD TEMP[0].y, TEMP[0], CONST[0].xxxx, CONST[0].yyyy"}},
    };
    ff_context c;
    for (const auto &r : rows) {
        wpos_driver driver;
        driver.base.query_cap = wpos_query_cap;
        std::copy(std::begin(r.caps), std::end(r.caps), driver.caps);
        gl_stage_program *p = _vorn_new_program(c.ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
        auto *fp = static_cast<gl_fragment_stage_program *>(p);
        // The wanted conventions are set before translation, which weighs them against what the
        // driver reports.
        fp->origin_upper_left = r.want_upper_left;
        fp->pixel_center_integer = r.want_integer;
        p->inputs_read = 1;
        program_builder pb;
        prog_set_dst(&pb.add(OPCODE_MOV), PROGRAM_OUTPUT, 2);
        pb.insts.back().src[0] = prog_src_reg(PROGRAM_INPUT, 0);
        pb.add(OPCODE_END);
        // MOV and END make two instructions; this count, the allocation and the copy must agree.
        p->num_instructions = 2;
        p->instructions = static_cast<gl_program_instruction *>(calloc(2, sizeof(gl_program_instruction)));
        _vorn_instructions_copy(p->instructions, pb.insts.data(), 2);
        p->parameters = _vorn_parameter_list_create(0);
        const uint32_t in_map[1] = {0}, in_names[1] = {ZIRC_SEMANTIC_POSITION}, in_index[1] = {0};
        const uint32_t interp[1] = {ZIRC_INTERPOLATE_LINEAR};
        // Colour is output 2 and goes to register 0; the 9s mark outputs this program does not
        // write.
        uint32_t out_map[3] = {9, 9, 0};
        const uint32_t out_names[1] = {ZIRC_SEMANTIC_COLOR}, out_index[1] = {0};
        ureg_builder *u = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
        ASSERT_EQ(st_translate_vorn_program(c.ctx, ZIRC_PROCESSOR_FRAGMENT, u, p, 1, in_map, in_names, in_index, interp,
                                            1, out_map, out_names, out_index, false, false, &driver.base),
                  0);
        // The tokens are used before the builder is freed at the end of the row.
        const zirc_token *tokens = ureg_finalize(u);
        ASSERT_NE(tokens, nullptr);
        EXPECT_TRUE(zirc_validate_tokens(tokens));
        char text[4096];
        zirc_print_tokens_to_string(tokens, text, sizeof text);
        for (const char *e : r.expected) EXPECT_NE(std::string(text).find(e), std::string::npos) << e << "\n" << text;
        // The y transform joined the program's own parameters.
        ASSERT_EQ(p->parameters->count, 1u);
        EXPECT_EQ(p->parameters->entries[0].state_tokens[1], STATEVAR_FB_WPOS_Y_TRANSFORM);
        ureg_builder_free(u);
        _vorn_free_stage_program(c.ctx, p);
    }
}

}  // namespace
