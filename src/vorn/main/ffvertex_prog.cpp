// The fixed-function vertex program generator: key, operands, temporaries, the transform,
// lighting, fog, texture-coordinate and point-size code, and the cached entry point.
#include "vorn/main/ffvertex_prog.h"

#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/vbo/vbo_types.h"

namespace {

// Vertex attributes and output slots of generated programs.
enum : uint32_t { ATTR_POS = 0, ATTR_NORMAL = 2, ATTR_COLOR0 = 3, ATTR_COLOR1 = 4, ATTR_FOG = 5,
                  // The material attributes are numbered 2 * property + face from ATTR_MAT0 on, so
                  // back specular is 17 + 2 * 2 + 1 = 22. The eight texture coordinate sets fill 8
                  // to 15, just below the point size.
                  ATTR_TEX0 = 8, ATTR_POINT_SIZE = 16, ATTR_MAT0 = 17 };
// Texture outputs occupy slots 4 to 11, which is why the point size starts at 12.
enum : uint32_t { OUT_POS = 0, OUT_COL0 = 1, OUT_COL1 = 2, OUT_FOG = 3, OUT_TEX0 = 4, OUT_PSIZ = 12,
                  OUT_BFC0 = 13, OUT_BFC1 = 14 };
// Masks over fs_inputs of the key. Their bit positions equal the OUT_ slot numbers above, so
// texture unit i is bit 4 + i; the two numberings have to change together.
enum : uint32_t { FS_COL0 = 1u << 1, FS_COL1 = 1u << 2, FS_FOG = 1u << 3, FS_TEX_ALL = 0xFFu << 4 };
// Material properties as the generator numbers them.
enum : uint32_t { MAT_AMBIENT = 0, MAT_DIFFUSE = 1, MAT_SPECULAR = 2, MAT_EMISSION = 3, MAT_SHININESS = 4 };

// Temporaries are tracked as bits of uint32_t masks, so this cannot exceed 32 without widening
// those masks.
constexpr uint32_t MAX_GENERATOR_TEMPS = 32;

// The generator's register operand.
struct ffvp_operand {
    uint32_t file : 4;
    // Signed nine bits hold -256 to 255. An index of 256 would wrap to -256, hence the range
    // checks in state_ref and constant4.
    int32_t index : 9;
    uint32_t abs : 1;
    uint32_t negate : 1;
    // Four selectors of three bits each, x in the lowest position.
    uint32_t swizzle : 12;
    uint32_t : 5;
};
// The widths 4 + 9 + 1 + 1 + 12 and the 5 unnamed bits add up to 32, so an operand is cheap to
// pass by value.
static_assert(sizeof(ffvp_operand) == 4);

// The undefined operand has two uses: "not computed yet" in the builder's cached operands, and
// "absent" for optional values such as the attenuation of a light or the distance to it.
ffvp_operand undef() {
    ffvp_operand op{};
    op.file = PROGRAM_UNDEFINED;
    return op;
}
bool is_undef(ffvp_operand op) { return op.file == PROGRAM_UNDEFINED; }

// The swizzle has to be set explicitly: the zeroed field would select x four times instead of
// xyzw.
ffvp_operand make_operand(uint32_t file, int32_t index) {
    ffvp_operand op{};
    op.file = file;
    op.index = index;
    op.swizzle = SWIZZLE_NOOP;
    return op;
}
// Composes with the swizzle already on the operand instead of replacing it. For example, an
// operand reading .zzzz still reads z after swizzle1(op, 0), and (0, 0, 0, 1) under selectors 0,
// 1, 3, 2 becomes (0, 0, 1, 0).
ffvp_operand swizzle(ffvp_operand op, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    const uint32_t s = op.swizzle;
    op.swizzle = make_swizzle(swizzle_selector(s, x), swizzle_selector(s, y), swizzle_selector(s, z),
                              swizzle_selector(s, w));
    return op;
}
ffvp_operand swizzle1(ffvp_operand op, uint32_t c) { return swizzle(op, c, c, c, c); }
// Toggles the sign, so negating twice restores the operand. build_lighting relies on this when the
// back face negates an already negated shininess.
ffvp_operand negate(ffvp_operand op) {
    op.negate ^= 1;
    return op;
}
// Drops an earlier negation, since |-x| equals |x|; a negate applied afterwards gives -|x|.
ffvp_operand absolute(ffvp_operand op) {
    op.abs = 1;
    op.negate = 0;
    return op;
}

// State of one generation run. Helpers append straight-line code to the program and cache shared
// results here, so a value computed at its first use stays valid for later code as long as its
// register is reserved.
struct ffvp_builder {
    ffvp_state_key key;
    gl_stage_program *program;
    uint32_t instruction_capacity;
    // Chooses between four dot products with matrix rows and a multiply-add chain over columns;
    // see transform.
    bool mvp_with_dp4;
    // Bit n is set while temporary n is taken, which includes the reserved ones.
    uint32_t temps_in_use;
    // Registers that release_temp and release_temps leave taken: cached shared values, plus the
    // registers beyond the limit passed to ffvp_generate.
    uint32_t temps_reserved;
    // Filled on first use and undefined until then, which is why ffvp_generate sets them to
    // undef() before emitting code.
    ffvp_operand eye_position, eye_position_z, eye_position_normalized, transformed_normal, identity;
    // Bit 2 * property + face is set when that material value varies per vertex. color_materials
    // is the subset that follows the primary colour; both are set by build_lighting before it
    // reads a material.
    uint32_t materials, color_materials;
    bool failed;  // out of temporaries or memory: the program is incomplete
};

// Sets the failed flag and returns, so generation carries on with placeholder operands and
// ffvp_generate reports the failure at the end. The GL error is recorded only if a context is
// current.
void fail_out_of_memory(ffvp_builder *b) {
    if (gl_context_record *ctx = vorn_current()) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "vertex program build");
    b->failed = true;
}

// ---- operand sources ----

ffvp_operand state_ref(ffvp_builder *b, int32_t t0, int32_t t1 = 0, int32_t t2 = 0, int32_t t3 = 0,
                       int32_t t4 = 0) {
    // Unused trailing tokens are zero, so references to the same state produce identical token
    // arrays.
    const int32_t tokens[STATE_TOKEN_COUNT] = {t0, t1, t2, t3, t4};
    const int32_t index = _vorn_parameter_list_add_state(b->program->parameters, tokens);
    // The operand's index field holds nine bits; generated programs stay far below that.
    if (index < 0 || index > 255) {
        // Parameter 0 is returned merely to keep the callers going; the failed flag makes the
        // finished program unusable.
        fail_out_of_memory(b);
        return make_operand(PROGRAM_STATE, 0);
    }
    return make_operand(PROGRAM_STATE, index);
}

ffvp_operand constant4(ffvp_builder *b, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    uint32_t swz;
    const int32_t index = _vorn_parameter_list_add_constant(b->program->parameters, v, 4, 0, &swz);
    if (index < 0 || index > 255) {
        fail_out_of_memory(b);
        return make_operand(PROGRAM_CONST, 0);
    }
    return make_operand(PROGRAM_CONST, index);
}

// The constant (0, 0, 0, 1), added to the parameter list once and shared. Swizzles of it also
// supply 0, 1 and the vector (0, 0, 1, 0).
ffvp_operand identity(ffvp_builder *b) {
    if (is_undef(b->identity)) b->identity = constant4(b, 0.0f, 0.0f, 0.0f, 1.0f);
    return b->identity;
}

// An attribute that does not vary per vertex is read from the current-attribute state instead of
// an input register. That choice is baked into the program, so vertex_inputs has to be part of the
// key.
ffvp_operand input(ffvp_builder *b, uint32_t attr) {
    if (b->key.vertex_inputs & (uint64_t{1} << attr)) {
        b->program->inputs_read |= uint64_t{1} << attr;
        return make_operand(PROGRAM_INPUT, static_cast<int32_t>(attr));
    }
    return state_ref(b, STATEVAR_INTERNAL, STATEVAR_CURRENT_ATTRIB, static_cast<int32_t>(attr));
}

// Marks the slot as written as a side effect, so call it only where an instruction really writes
// that output.
ffvp_operand output(ffvp_builder *b, uint32_t slot) {
    b->program->outputs_written |= uint64_t{1} << slot;
    return make_operand(PROGRAM_OUTPUT, static_cast<int32_t>(slot));
}

// Rows first..last of a matrix, one state parameter per row.
void matrix_rows(ffvp_builder *b, int32_t matrix, int32_t index, int32_t modifier, ffvp_operand rows[4]) {
    // First and last row are both r, so one reference yields one row. With the transpose modifier
    // the four results are the columns of the matrix.
    for (int32_t r = 0; r < 4; ++r) rows[r] = state_ref(b, matrix, index, r, r, modifier);
}

// ---- temporaries ----

ffvp_operand alloc_temp(ffvp_builder *b) {
    // Takes the lowest free register: with bits 0, 1 and 3 set, temporary 2 is returned.
    // num_temporaries records the highest register handed out plus one and does not shrink on
    // release.
    for (uint32_t n = 0; n < MAX_GENERATOR_TEMPS; ++n) {
        if (b->temps_in_use & (1u << n)) continue;
        b->temps_in_use |= 1u << n;
        if (b->program->num_temporaries < n + 1) b->program->num_temporaries = n + 1;
        return make_operand(PROGRAM_TEMP, static_cast<int32_t>(n));
    }
    // An internal fault: the generation fails and nothing is cached or drawn with.
    if (!b->failed) _vorn_report_implementation_error(vorn_current(), "%s: out of temporaries", "ffvertex_prog");
    // Register 0 may already hold another value, so code emitted from here on is meaningless; the
    // flag keeps it from being used.
    b->failed = true;
    return make_operand(PROGRAM_TEMP, 0);
}

// For values that must outlive release_temps, such as the eye position. No code gives a
// reservation back during the run.
ffvp_operand reserve_temp(ffvp_builder *b) {
    ffvp_operand t = alloc_temp(b);
    if (!b->failed) b->temps_reserved |= 1u << t.index;
    return t;
}

// Accepts an operand of another register file, including an undefined one, and does nothing, so
// callers can release optional values unconditionally.
void release_temp(ffvp_builder *b, ffvp_operand op) {
    if (op.file != PROGRAM_TEMP) return;
    b->temps_in_use &= ~(1u << op.index);
    // Puts the reserved bits back, which turns the release of a reserved register into a no-op.
    b->temps_in_use |= b->temps_reserved;
}

// Frees every unreserved temporary at once. Operands that refer to one must not be used
// afterwards.
void release_temps(ffvp_builder *b) { b->temps_in_use = b->temps_reserved; }

// ---- emission ----

void fill_src(gl_program_src_reg *src, ffvp_operand op) {
    src->file = op.file;
    src->index = op.index;
    src->swizzle = op.swizzle;
    src->abs = op.abs;
    // The operand has one sign for the whole vector, while the instruction holds a mask per
    // component.
    src->negate = op.negate ? NEGATE_XYZW : 0;
    src->rel_addr = 0;
}

// Appends one instruction; a mask of 0 means all four components. Arguments are evaluated before
// the call, so a lazily computed operand such as eye_position(b) places its own instructions ahead
// of the one that uses it.
void emit(ffvp_builder *b, uint32_t opcode, ffvp_operand dst, uint32_t mask, ffvp_operand s0 = undef(),
          ffvp_operand s1 = undef(), ffvp_operand s2 = undef()) {
    gl_stage_program *p = b->program;
    if (p->num_instructions == b->instruction_capacity) {
        // Doubling keeps the copying cheap: capacity goes 32, 64, 128. The old array is freed only
        // after its contents have been copied into the new one.
        const uint32_t capacity = b->instruction_capacity * 2;
        auto *grown = static_cast<gl_program_instruction *>(calloc(capacity, sizeof(gl_program_instruction)));
        if (grown == nullptr) {
            // The instruction is dropped, but the old array stays in place and intact, so it can
            // still be released with the program.
            fail_out_of_memory(b);
            return;
        }
        _vorn_instructions_copy(grown, p->instructions, p->num_instructions);
        _vorn_instructions_free(p->instructions, p->num_instructions);
        p->instructions = grown;
        b->instruction_capacity = capacity;
    }
    // Fetched after any growth, because growing replaces the array.
    gl_program_instruction *inst = &p->instructions[p->num_instructions++];
    std::memset(inst, 0, sizeof *inst);
    inst->opcode = opcode;
    fill_src(&inst->src[0], s0);
    fill_src(&inst->src[1], s1);
    fill_src(&inst->src[2], s2);
    inst->dst.file = dst.file;
    inst->dst.index = static_cast<uint32_t>(dst.index) & 0xFFF;
    inst->dst.write_mask = mask != 0 ? mask : WRITEMASK_XYZW;
    inst->dst.cond_mask = COND_TR;
    inst->dst.cond_swizzle = SWIZZLE_NOOP;
}

// A temporary holding the operand's value: unreserved temporaries are used as they are.
ffvp_operand make_temp(ffvp_builder *b, ffvp_operand op) {
    // The operand itself comes back here, so a caller that writes to the result also overwrites
    // the original. Reserved temporaries, inputs and parameters are copied first and stay
    // untouched.
    if (op.file == PROGRAM_TEMP && !(b->temps_reserved & (1u << op.index))) return op;
    ffvp_operand t = alloc_temp(b);
    emit(b, OPCODE_MOV, t, 0, op);
    return t;
}

// ---- matrix forms ----

void matrix_dp4(ffvp_builder *b, ffvp_operand d, ffvp_operand v, const ffvp_operand rows[4]) {
    // Each dot product writes one component of d while v is still needed, so d and v must be
    // different registers.
    for (uint32_t r = 0; r < 4; ++r) emit(b, OPCODE_DP4, d, 1u << r, v, rows[r]);
}

// Expects columns in rows[] and forms v.x * c0 + v.y * c1 + v.z * c2 + v.w * c3. The partial sums
// live in a temporary when d is not one; when d is a temporary it takes the sums itself and must
// not be the register of v.
void matrix_madd(ffvp_builder *b, ffvp_operand d, ffvp_operand v, const ffvp_operand rows[4]) {
    const bool own = d.file != PROGRAM_TEMP;
    ffvp_operand t = own ? alloc_temp(b) : d;
    emit(b, OPCODE_MUL, t, 0, swizzle1(v, 0), rows[0]);
    emit(b, OPCODE_MAD, t, 0, swizzle1(v, 1), rows[1], t);
    emit(b, OPCODE_MAD, t, 0, swizzle1(v, 2), rows[2], t);
    emit(b, OPCODE_MAD, d, 0, swizzle1(v, 3), rows[3], t);
    if (own) release_temp(b, t);
}

// d = matrix x v, in the form the option chooses.
void transform(ffvp_builder *b, ffvp_operand d, ffvp_operand v, int32_t matrix, int32_t index) {
    ffvp_operand rows[4];
    if (b->mvp_with_dp4) {
        matrix_rows(b, matrix, index, 0, rows);
        matrix_dp4(b, d, v, rows);
    } else {
        // The multiply-add form needs columns, so it asks for the transposed matrix; the
        // dot-product form above takes the rows as they are.
        matrix_rows(b, matrix, index, STATEVAR_MATRIX_TRANSPOSE, rows);
        matrix_madd(b, d, v, rows);
    }
}

// Scales v by 1 / sqrt(v . v): for (3, 4, 0) the dot product is 25, its reciprocal root 0.2 and
// the result (0.6, 0.8, 0). d may be the same register as v, since v is read for the last time by
// the instruction that writes d. The w component is scaled as well.
void normalize3(ffvp_builder *b, ffvp_operand d, ffvp_operand v) {
    ffvp_operand t = alloc_temp(b);
    emit(b, OPCODE_DP3, t, WRITEMASK_X, v, v);
    emit(b, OPCODE_RSQ, t, WRITEMASK_X, t);
    emit(b, OPCODE_MUL, d, 0, v, swizzle1(t, 0));
    release_temp(b, t);
}

// ---- shared computations ----

ffvp_operand eye_position(ffvp_builder *b) {
    // The transform is emitted at the first request only. The register is reserved because
    // lighting, fog, texture generation and point size can share it.
    if (is_undef(b->eye_position)) {
        b->eye_position = reserve_temp(b);
        transform(b, b->eye_position, input(b, ATTR_POS), STATEVAR_MODELVIEW_MATRIX, 0);
    }
    return b->eye_position;
}

// Takes z from the full eye position if that already exists; otherwise a single dot product with
// the third matrix row is enough.
ffvp_operand eye_position_z(ffvp_builder *b) {
    if (!is_undef(b->eye_position)) return swizzle1(b->eye_position, 2);
    if (is_undef(b->eye_position_z)) {
        ffvp_operand rows[4];
        matrix_rows(b, STATEVAR_MODELVIEW_MATRIX, 0, 0, rows);
        b->eye_position_z = reserve_temp(b);
        emit(b, OPCODE_DP4, b->eye_position_z, 0, input(b, ATTR_POS), rows[2]);
    }
    return b->eye_position_z;
}

ffvp_operand eye_position_normalized(ffvp_builder *b) {
    if (is_undef(b->eye_position_normalized)) {
        ffvp_operand eye = eye_position(b);
        b->eye_position_normalized = reserve_temp(b);
        normalize3(b, b->eye_position_normalized, eye);
    }
    return b->eye_position_normalized;
}

// Three steps depend on the key: the inverse-transpose transform for eye coordinates, then either
// normalization or a multiply by the normal scale. The scale applies when rescale_normals equals
// eye_coords, both 0 or both 1. With eye_coords 0, normalize 0 and rescale_normals 1 nothing is
// left to do, and the input is used directly.
ffvp_operand transformed_normal(ffvp_builder *b) {
    if (!is_undef(b->transformed_normal)) return b->transformed_normal;
    const ffvp_state_key &k = b->key;
    if (!k.eye_coords && !k.normalize && k.rescale_normals != k.eye_coords) {
        b->transformed_normal = input(b, ATTR_NORMAL);
        return b->transformed_normal;
    }
    ffvp_operand t = reserve_temp(b);
    ffvp_operand normal = input(b, ATTR_NORMAL);
    if (k.eye_coords) {
        ffvp_operand rows[4];
        for (int32_t r = 0; r < 3; ++r)
            rows[r] = state_ref(b, STATEVAR_MODELVIEW_MATRIX, 0, r, r, STATEVAR_MATRIX_INVTRANS);
        for (uint32_t r = 0; r < 3; ++r) emit(b, OPCODE_DP3, t, 1u << r, normal, rows[r]);
        // Later steps continue from the transformed value and overwrite t in place.
        normal = t;
    }
    if (k.normalize)
        normalize3(b, t, normal);
    else if (k.rescale_normals == k.eye_coords)
        emit(b, OPCODE_MUL, t, 0, normal, state_ref(b, STATEVAR_INTERNAL, STATEVAR_NORMAL_SCALE));
    b->transformed_normal = t;
    return t;
}

// ---- lighting ----

ffvp_operand material_value(ffvp_builder *b, uint32_t property, uint32_t face) {
    // Front and back values alternate: front diffuse is bit 2, back diffuse bit 3, front shininess
    // bit 8.
    const uint32_t m = 2 * property + face;
    // Colour tracking is tested first because materials contains those bits too, and a tracked
    // property has to come from the primary colour rather than a material attribute.
    if (b->color_materials & (1u << m)) return input(b, ATTR_COLOR0);
    if (b->materials & (1u << m)) return input(b, ATTR_MAT0 + m);
    return state_ref(b, STATEVAR_MATERIAL, static_cast<int32_t>(face), STATEVAR_AMBIENT + static_cast<int32_t>(property));
}

ffvp_operand scene_color(ffvp_builder *b, uint32_t face) {
    // Ambient, diffuse and emission of this face. If none of them varies per vertex, the
    // precomputed scene colour parameter serves.
    const uint32_t bits = (1u << face) | (1u << (2 + face)) | (1u << (6 + face));
    if (!(b->materials & bits)) return state_ref(b, STATEVAR_LIGHTMODEL_SCENECOLOR, static_cast<int32_t>(face));
    // Starting from the diffuse value puts its alpha in w; the MAD then replaces xyz only, with
    // light-model ambient times material ambient plus emission.
    ffvp_operand c = make_temp(b, material_value(b, MAT_DIFFUSE, face));
    emit(b, OPCODE_MAD, c, WRITEMASK_XYZ, state_ref(b, STATEVAR_LIGHTMODEL_AMBIENT),
         material_value(b, MAT_AMBIENT, face), material_value(b, MAT_EMISSION, face));
    return c;
}

// Uses the precomputed light times material parameter while the material is constant; a varying
// one costs a multiply and a temporary, which the caller releases.
ffvp_operand light_product(ffvp_builder *b, uint32_t light, uint32_t face, uint32_t property) {
    const uint32_t m = 2 * property + face;
    const int32_t prop = STATEVAR_AMBIENT + static_cast<int32_t>(property);
    if (!(b->materials & (1u << m)))
        return state_ref(b, STATEVAR_LIGHTPROD, static_cast<int32_t>(light), static_cast<int32_t>(face), prop);
    ffvp_operand t = alloc_temp(b);
    emit(b, OPCODE_MUL, t, 0, state_ref(b, STATEVAR_LIGHT, static_cast<int32_t>(light), prop),
         material_value(b, property, face));
    return t;
}

// Returns the combined spot and distance factor, or undef() if neither applies, which lets
// light_face skip the multiply. On entry dist holds 1/d in every component, and its contents are
// overwritten here.
ffvp_operand attenuation(ffvp_builder *b, uint32_t i, ffvp_operand vp, ffvp_operand dist) {
    const ffvp_unit_key &u = b->key.unit[i];
    ffvp_operand att = undef();
    ffvp_operand coefs = state_ref(b, STATEVAR_LIGHT, static_cast<int32_t>(i), STATEVAR_ATTENUATION);
    if (!u.spot_off) {
        ffvp_operand spotdir =
            state_ref(b, STATEVAR_INTERNAL, STATEVAR_LIGHT_SPOT_DIR_NORMALIZED, static_cast<int32_t>(i));
        ffvp_operand spot = alloc_temp(b), slt = alloc_temp(b);
        att = alloc_temp(b);
        emit(b, OPCODE_DP3, spot, 0, negate(vp), spotdir);
        // Gives 1 where the cosine exceeds the limit in spotdir.w and 0 elsewhere, so the product
        // below cuts the light off outside the cone.
        emit(b, OPCODE_SLT, slt, 0, swizzle1(spotdir, 3), spot);
        // The absolute value keeps the base of the power non-negative; vertices behind the light
        // are zeroed by slt anyway when the limit is not negative.
        emit(b, OPCODE_POW, spot, 0, absolute(spot), swizzle1(coefs, 3));
        emit(b, OPCODE_MUL, att, 0, slt, spot);
        release_temp(b, spot);
        release_temp(b, slt);
    }
    // A directional light passes no distance, so its attenuation coefficients have no effect.
    if (u.light_attenuated && !is_undef(dist)) {
        if (is_undef(att)) att = alloc_temp(b);
        // These two steps turn dist into (1, d, d^2). For d = 2 it starts as 0.5; y and z become
        // 2, then x = 0.5 * 2 = 1 and z = 2 * 2 = 4. With coefficients (1, 0, 0.25) the dot
        // product is 2 and the factor 0.5.
        emit(b, OPCODE_RCP, dist, WRITEMASK_Y | WRITEMASK_Z, dist);
        emit(b, OPCODE_MUL, dist, WRITEMASK_X | WRITEMASK_Z, dist, swizzle1(dist, 1));
        emit(b, OPCODE_DP3, dist, 0, coefs, dist);
        if (u.spot_off) {
            emit(b, OPCODE_RCP, att, 0, dist);
        } else {
            emit(b, OPCODE_RCP, dist, 0, dist);
            emit(b, OPCODE_MUL, att, 0, dist, att);
        }
    }
    return att;
}

// The lit terms of one face: col0 += ambient, then res0 = col0 + diffuse, res1 = col1 + specular.
void light_face(ffvp_builder *b, uint32_t i, uint32_t face, ffvp_operand dots, ffvp_operand att,
                ffvp_operand lit, ffvp_operand col0, ffvp_operand col1, ffvp_operand res0, uint32_t mask0,
                ffvp_operand res1, uint32_t mask1) {
    ffvp_operand A = light_product(b, i, face, MAT_AMBIENT);
    ffvp_operand D = light_product(b, i, face, MAT_DIFFUSE);
    ffvp_operand S = light_product(b, i, face, MAT_SPECULAR);
    if (!is_undef(att)) {
        // LIT yields 1, the clamped diffuse term and the specular term in x, y and z. Multiplying
        // by att therefore attenuates the ambient factor as well, which is why col0 uses lit.x.
        emit(b, OPCODE_LIT, lit, 0, dots);
        emit(b, OPCODE_MUL, lit, 0, lit, att);
        emit(b, OPCODE_MAD, col0, 0, swizzle1(lit, 0), A, col0);
    } else if (!b->key.shininess_zero) {
        emit(b, OPCODE_LIT, lit, 0, dots);
        emit(b, OPCODE_ADD, col0, 0, A, col0);
    } else {
        // With no specular exponent, dots holds the diffuse dot product in all components, so no
        // power is needed: y becomes max(0, dot) and z becomes 1 or 0 depending on its sign.
        emit(b, OPCODE_MAX, lit, 0, identity(b), dots);
        emit(b, OPCODE_SLT, lit, WRITEMASK_Z, swizzle1(identity(b), 2), dots);
        emit(b, OPCODE_ADD, col0, 0, A, col0);
    }
    // res0 is written before col1 is read. Without separate specular col1 is the same register as
    // col0, and the specular term then adds onto the diffuse sum.
    emit(b, OPCODE_MAD, res0, mask0, swizzle1(lit, 1), D, col0);
    emit(b, OPCODE_MAD, res1, mask1, swizzle1(lit, 2), S, col1);
    release_temp(b, A);
    release_temp(b, D);
    release_temp(b, S);
}

void build_lighting(ffvp_builder *b) {
    const ffvp_state_key &k = b->key;
    const bool sep = k.separate_specular;
    ffvp_operand normal = transformed_normal(b);
    ffvp_operand lit = alloc_temp(b);
    ffvp_operand dots = alloc_temp(b);
    uint32_t n = 0;
    for (const ffvp_unit_key &u : k.unit) n += u.light_on;
    // Colour tracking counts only if the primary colour varies per vertex; otherwise the material
    // parameters are read.
    b->color_materials = b->materials = (k.vertex_inputs & (uint64_t{1} << ATTR_COLOR0)) ? k.color_material_mask : 0;
    b->materials |= static_cast<uint32_t>(k.vertex_inputs >> ATTR_MAT0);

    if (!k.shininess_zero) {
        ffvp_operand s = material_value(b, MAT_SHININESS, 0);
        // LIT takes its exponent from w. The dot products below write x and y only in this case,
        // so the value survives from light to light.
        emit(b, OPCODE_MOV, dots, WRITEMASK_W, swizzle1(s, 0));
        release_temp(b, s);
    }
    ffvp_operand col0 = make_temp(b, scene_color(b, 0));
    // Separate specular accumulates in its own register starting at zero; otherwise both names
    // refer to one register and the terms are summed there.
    ffvp_operand col1 = sep ? make_temp(b, identity(b)) : col0;
    ffvp_operand bfc0 = undef(), bfc1 = undef();
    if (k.two_side) {
        if (!k.shininess_zero) {
            ffvp_operand s = material_value(b, MAT_SHININESS, 1);
            // Stored negated in z because the back face reads dots with z and w swapped and
            // negated, which restores the positive exponent.
            emit(b, OPCODE_MOV, dots, WRITEMASK_Z, negate(swizzle1(s, 0)));
            release_temp(b, s);
        }
        bfc0 = make_temp(b, scene_color(b, 1));
        bfc1 = sep ? make_temp(b, identity(b)) : bfc0;
    }
    // Writes all four components before the lights are added. The last light overwrites xyz only,
    // so the alpha of the outputs is the one from the scene colour, whatever the accumulation
    // leaves in w.
    emit(b, OPCODE_MOV, output(b, OUT_COL0), 0, col0);
    if (sep) emit(b, OPCODE_MOV, output(b, OUT_COL1), 0, col1);
    if (k.two_side) emit(b, OPCODE_MOV, output(b, OUT_BFC0), 0, bfc0);
    if (k.two_side && sep) emit(b, OPCODE_MOV, output(b, OUT_BFC1), 0, bfc1);
    if (n == 0) {
        release_temps(b);
        return;
    }

    uint32_t count = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const ffvp_unit_key &u = k.unit[i];
        if (!u.light_on) continue;
        const bool last = ++count == n;
        const int32_t li = static_cast<int32_t>(i);
        ffvp_operand vp, dist = undef();
        if (u.light_directional) {
            vp = state_ref(b, STATEVAR_INTERNAL, STATEVAR_LIGHT_POSITION_NORMALIZED, li);
        } else {
            vp = alloc_temp(b);
            dist = alloc_temp(b);
            // Vector from the vertex to the light, then normalized by hand instead of with
            // normalize3 because the attenuation needs 1/d, which stays in dist.
            emit(b, OPCODE_SUB, vp, 0, state_ref(b, STATEVAR_INTERNAL, STATEVAR_LIGHT_POSITION, li), eye_position(b));
            emit(b, OPCODE_DP3, dist, 0, vp, vp);
            emit(b, OPCODE_RSQ, dist, 0, dist);
            emit(b, OPCODE_MUL, vp, 0, vp, dist);
        }
        ffvp_operand att = attenuation(b, i, vp, dist);
        // dist is finished with at this point, so the half vector below can reuse its register.
        // For a directional light this does nothing.
        release_temp(b, dist);

        ffvp_operand half = undef();
        if (!k.shininess_zero) {
            if (k.local_viewer) {
                half = alloc_temp(b);
                // The normalized eye position points from the eye to the vertex, so subtracting it
                // adds the direction towards the viewer.
                emit(b, OPCODE_SUB, half, 0, vp, eye_position_normalized(b));
                normalize3(b, half, half);
            } else if (u.light_directional) {
                half = state_ref(b, STATEVAR_INTERNAL, STATEVAR_LIGHT_HALF_VECTOR, li);
            } else {
                half = alloc_temp(b);
                // Without a local viewer the direction to the viewer is the constant (0, 0, 1),
                // obtained by swapping z and w of the identity.
                emit(b, OPCODE_ADD, half, 0, vp, swizzle(identity(b), 0, 1, 3, 2));
                normalize3(b, half, half);
            }
        }
        if (k.shininess_zero) {
            // Fills all four components, as the exponent-free path in light_face reads y and z of
            // dots.
            emit(b, OPCODE_DP3, dots, 0, normal, vp);
        } else {
            emit(b, OPCODE_DP3, dots, WRITEMASK_X, normal, vp);
            emit(b, OPCODE_DP3, dots, WRITEMASK_Y, normal, half);
        }

        // Front face; only the last light writes the colour outputs.
        if (last && sep)
            light_face(b, i, 0, dots, att, lit, col0, col1, output(b, OUT_COL0), WRITEMASK_XYZ,
                       output(b, OUT_COL1), WRITEMASK_XYZ);
        else if (last)
            light_face(b, i, 0, dots, att, lit, col0, col1, col0, 0, output(b, OUT_COL0), WRITEMASK_XYZ);
        else
            light_face(b, i, 0, dots, att, lit, col0, col1, col0, 0, col1, 0);

        if (k.two_side) {
            // The back face sees the negated dot products; w carries the back shininess.
            ffvp_operand nd = negate(swizzle(dots, 0, 1, 3, 2));
            if (last && sep)
                light_face(b, i, 1, nd, att, lit, bfc0, bfc1, output(b, OUT_BFC0), WRITEMASK_XYZ,
                           output(b, OUT_BFC1), WRITEMASK_XYZ);
            else if (last)
                light_face(b, i, 1, nd, att, lit, bfc0, bfc1, bfc0, 0, output(b, OUT_BFC0), WRITEMASK_XYZ);
            else
                light_face(b, i, 1, nd, att, lit, bfc0, bfc1, bfc0, 0, bfc1, 0);
        }
        release_temp(b, half);
        release_temp(b, vp);
        release_temp(b, att);
    }
    release_temps(b);
}

// ---- fog, texture coordinates, point size ----

void build_fog(ffvp_builder *b) {
    const ffvp_state_key &k = b->key;
    ffvp_operand out = output(b, OUT_FOG);
    if (k.fog_from_depth) {
        // Distance 0 is the radial length, 1 the signed eye z and 2 its absolute value. For the
        // eye position (0, 3, 4) the radial steps give 25, 0.2 and 5.
        if (k.fog_distance == 0) {
            ffvp_operand eye = eye_position(b);
            emit(b, OPCODE_DP3, out, WRITEMASK_X, eye, eye);
            emit(b, OPCODE_RSQ, out, WRITEMASK_X, out);
            emit(b, OPCODE_RCP, out, WRITEMASK_X, out);
        } else {
            emit(b, k.fog_distance == 1 ? OPCODE_MOV : OPCODE_ABS, out, WRITEMASK_X, eye_position_z(b));
        }
    } else {
        emit(b, OPCODE_ABS, out, WRITEMASK_X, swizzle1(input(b, ATTR_FOG), 0));
    }
    // Completes the output to (f, 0, 0, 1).
    emit(b, OPCODE_MOV, out, WRITEMASK_Y | WRITEMASK_Z | WRITEMASK_W, identity(b));
}

// Computes r = u - 2 (n . u) n and scales it by 0.5 / |r + (0, 0, 1)| before adding 0.5. With n =
// (0, 0, 1) and u = (0, 0, -1), r is (0, 0, 1), the length 2 and the scale 0.25, so s and t are
// both 0.5. Only the components in mask are written.
void build_sphere_map(ffvp_builder *b, ffvp_operand d, uint32_t mask) {
    ffvp_operand normal = transformed_normal(b);
    ffvp_operand u = eye_position_normalized(b);
    ffvp_operand tmp = alloc_temp(b);
    ffvp_operand half = constant4(b, 0.5f, 0.5f, 0.5f, 0.5f);
    ffvp_operand r = alloc_temp(b);
    ffvp_operand inv_m = alloc_temp(b);
    emit(b, OPCODE_DP3, tmp, 0, normal, u);
    emit(b, OPCODE_ADD, tmp, 0, tmp, tmp);
    emit(b, OPCODE_MAD, r, 0, negate(tmp), normal, u);
    emit(b, OPCODE_ADD, tmp, 0, r, swizzle(identity(b), 0, 1, 3, 2));
    emit(b, OPCODE_DP3, tmp, 0, tmp, tmp);
    emit(b, OPCODE_RSQ, tmp, 0, tmp);
    emit(b, OPCODE_MUL, inv_m, 0, tmp, half);
    emit(b, OPCODE_MAD, d, mask, r, inv_m, half);
    release_temp(b, tmp);
    release_temp(b, r);
    release_temp(b, inv_m);
}

// The same reflection vector as in build_sphere_map, written to d without the mapping.
void build_reflect(ffvp_builder *b, ffvp_operand d, uint32_t mask) {
    ffvp_operand normal = transformed_normal(b);
    ffvp_operand u = eye_position_normalized(b);
    ffvp_operand tmp = alloc_temp(b);
    emit(b, OPCODE_DP3, tmp, 0, normal, u);
    emit(b, OPCODE_ADD, tmp, 0, tmp, tmp);
    emit(b, OPCODE_MAD, d, mask, negate(tmp), normal, u);
    release_temp(b, tmp);
}

uint32_t texgen_mode(const ffvp_unit_key &u, uint32_t j) {
    switch (j) {
    case 0: return u.texgen_mode_s;
    case 1: return u.texgen_mode_t;
    case 2: return u.texgen_mode_r;
    default: return u.texgen_mode_q;
    }
}

void build_texture_coords(ffvp_builder *b) {
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(b->key.fs_inputs & (1u << (4 + i)))) continue;
        const ffvp_unit_key &u = b->key.unit[i];
        if (u.point_coord_replace) continue;  // the rasterizer replaces the coordinates
        ffvp_operand out = output(b, OUT_TEX0 + i);
        // Neither generation nor a matrix: the attribute is copied and no temporary is taken, so
        // skipping release_temps is fine.
        if (!u.texgen_on && !u.texture_matrix) {
            emit(b, OPCODE_MOV, out, 0, input(b, ATTR_TEX0 + i));
            continue;
        }
        const int32_t unit = static_cast<int32_t>(i);
        ffvp_operand g = undef();
        if (u.texgen_on) {
            // With a texture matrix the generated coordinates need a register of their own,
            // because transform reads its source while it writes the output.
            g = u.texture_matrix ? alloc_temp(b) : out;
            // Components that share a mode are collected into masks, so the reflection or normal
            // is emitted once and written to several components together. The linear modes use one
            // plane per component and are emitted directly.
            uint32_t copy = 0, sphere = 0, reflect = 0, normal = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t bit = 1u << j;
                const int32_t plane = static_cast<int32_t>(j);
                switch (texgen_mode(u, j)) {
                case 0: copy |= bit; break;
                case 1:
                    emit(b, OPCODE_DP4, g, bit, input(b, ATTR_POS),
                         state_ref(b, STATEVAR_TEXGEN, unit, STATEVAR_TEXGEN_OBJECT_S + plane));
                    break;
                case 2:
                    emit(b, OPCODE_DP4, g, bit, eye_position(b),
                         state_ref(b, STATEVAR_TEXGEN, unit, STATEVAR_TEXGEN_EYE_S + plane));
                    break;
                case 3: sphere |= bit; break;
                case 4: reflect |= bit; break;
                case 5: normal |= bit; break;
                default: break;
                }
            }
            if (sphere) build_sphere_map(b, g, sphere);
            if (reflect) build_reflect(b, g, reflect);
            if (normal) emit(b, OPCODE_MOV, g, normal, transformed_normal(b));
            if (copy) emit(b, OPCODE_MOV, g, copy, input(b, ATTR_TEX0 + i));
        }
        if (u.texture_matrix)
            transform(b, out, u.texgen_on ? g : input(b, ATTR_TEX0 + i), STATEVAR_TEXTURE_MATRIX, unit);
        // Lets the next unit reuse these registers; the eye position and normal are reserved and
        // remain available.
        release_temps(b);
    }
}

// size * sqrt(1 / (a + b d + c d^2)), clamped, with d the distance from the eye to the vertex.
void build_attenuated_point_size(ffvp_builder *b) {
    ffvp_operand e = eye_position(b);
    ffvp_operand size = state_ref(b, STATEVAR_INTERNAL, STATEVAR_POINT_SIZE_CLAMPED);
    ffvp_operand att = state_ref(b, STATEVAR_POINT_ATTENUATION);
    ffvp_operand out = output(b, OUT_PSIZ);
    ffvp_operand t = alloc_temp(b);
    // t.y = d^2, t.z = d as 1 / rsq(d^2), which is 0 at the eye (rcp of infinity).
    emit(b, OPCODE_DP3, t, WRITEMASK_Y, e, e);
    emit(b, OPCODE_RSQ, t, WRITEMASK_Z, swizzle1(t, 1));
    emit(b, OPCODE_RCP, t, WRITEMASK_Z, swizzle1(t, 2));
    // Adds a + b d, then c d^2 in the next step. With a = b = 0, c = 1 and d = 2 the sum is 4, its
    // reciprocal root 0.5, and a size of 10 becomes 5.
    emit(b, OPCODE_MAD, t, WRITEMASK_X, swizzle1(t, 2), swizzle1(att, 1), att);
    emit(b, OPCODE_MAD, t, WRITEMASK_X, swizzle1(t, 1), swizzle1(att, 2), t);
    emit(b, OPCODE_RSQ, t, WRITEMASK_X, t);
    emit(b, OPCODE_MUL, t, WRITEMASK_X, t, size);
    // The lower bound is in size.y and the upper in size.z. The upper one is applied last and wins
    // if the two conflict.
    emit(b, OPCODE_MAX, t, WRITEMASK_X, t, swizzle1(size, 1));
    emit(b, OPCODE_MIN, out, WRITEMASK_X, t, swizzle1(size, 2));
    release_temp(b, t);
}

// These numbers are the cases of build_texture_coords; 0 passes the incoming coordinate through
// and also covers unlisted modes.
uint32_t texgen_key_mode(GLenum mode) {
    switch (mode) {
    case GL_OBJECT_LINEAR: return 1;
    case GL_EYE_LINEAR: return 2;
    case GL_SPHERE_MAP: return 3;
    case GL_REFLECTION_MAP: return 4;
    case GL_NORMAL_MAP: return 5;
    default: return 0;
    }
}

// A face has an active specular exponent when it may be non-zero at some vertex.
bool face_has_shininess(const gl_context_record *ctx, const ffvp_state_key *key, uint32_t face) {
    // A shininess that varies per vertex counts as active, since its values are not known when the
    // key is built.
    if ((key->vertex_inputs & (uint64_t{1} << ATTR_COLOR0)) && (key->color_material_mask & (1u << (8 + face))))
        return true;
    if (key->vertex_inputs & (uint64_t{1} << (ATTR_MAT0 + 8 + face))) return true;
    return ctx->light.material.attrib[MAT_ATTRIB_FRONT_SHININESS + face][0] != 0.0f;
}

}  // namespace

void ffvp_key_from_state(gl_context_record *ctx, ffvp_state_key *key) {
    // The key is looked up as sizeof key raw bytes, so padding and unset fields must be zero or
    // equal states would miss each other.
    std::memset(static_cast<void *>(key), 0, sizeof *key);
    const gl_light_state &ls = ctx->light;
    key->vertex_inputs = ctx->varying_vertex_inputs;
    // With lighting off the light and material fields stay zero, so changes to them do not lead to
    // new programs.
    if (ls.enabled) {
        key->lighting = 1;
        if (ls.color_material_enabled) key->color_material_mask = ls.color_material_bitmask & 0xFFF;
        key->local_viewer = ls.model.local_viewer ? 1 : 0;
        key->two_side = ls.model.two_side ? 1 : 0;
        for (uint32_t i = 0; i < VORN_MAX_LIGHT_SLOTS; ++i) {
            const gl_light &l = ls.lights[i];
            if (!l.enabled) continue;
            ffvp_unit_key &u = key->unit[i];
            u.light_on = 1;
            u.light_directional = l.eye_position[3] == 0.0f;
            u.spot_off = l.spot_cutoff == 180.0f;
            u.light_attenuated = l.constant_attenuation != 1.0f || l.linear_attenuation != 0.0f ||
                                 l.quadratic_attenuation != 0.0f;
        }
        // The back face matters only with two-sided lighting; otherwise its exponent must not
        // disable the cheaper path.
        const bool active = face_has_shininess(ctx, key, 0) || (key->two_side && face_has_shininess(ctx, key, 1));
        key->shininess_zero = active ? 0 : 1;
    }
    key->eye_coords = ctx->lighting.need_eye_coords ? 1 : 0;
    key->normalize = ctx->transform.normalize ? 1 : 0;
    key->rescale_normals = ctx->transform.rescale_normals ? 1 : 0;
    if (ctx->fog.coordinate_source == GL_FRAGMENT_DEPTH) {
        key->fog_from_depth = 1;
        key->fog_distance = ctx->fog.distance_mode == GL_EYE_RADIAL_NV ? 0 : ctx->fog.distance_mode == GL_EYE_PLANE ? 1 : 2;
    }
    key->separate_specular = ls.model.color_control == GL_SEPARATE_SPECULAR_COLOR;
    key->point_attenuated = ctx->point.point_attenuated ? 1 : 0;
    const gl_array_object *vao = ctx->array.vao;
    key->point_size_array = vao != nullptr && (vao->enabled_mask & VBO_ATTRIB_BIT(VBO_ATTRIB_POINT_SIZE)) ? 1 : 0;

    // The fragment stage's inputs: the effective fragment program's, or without one every slot
    // the fixed-function fragment stage can read.
    const gl_stage_program *fp = ctx->program.fragment.effective;
    // The low twelve bits cover slots 0 to 11, which ends with the eighth texture coordinate.
    uint32_t fs = fp != nullptr ? static_cast<uint32_t>(fp->inputs_read) & 0xFFF : (FS_COL0 | FS_COL1 | FS_FOG | FS_TEX_ALL);
    // Feedback needs the primary colour and the coordinates of unit 0 even if the fragment program
    // reads neither.
    if (ctx->feedback.render_mode == GL_FEEDBACK) fs |= FS_COL0 | (1u << 4);
    if (ctx->raster.computing) fs |= FS_COL0 | FS_COL1 | FS_TEX_ALL;
    key->fs_inputs = fs;

    bool texturing = ctx->texture.highest_enabled_unit != -1;
    for (uint32_t i = 0; i < 8; ++i) {
        ffvp_unit_key &u = key->unit[i];
        u.unit_enabled = ctx->texture.units[i].current != nullptr ? 1 : 0;
        gl_matrix *tm = ctx->matrix.texture[i].top;
        // Must come before the type is read, because the type decides whether a transform is
        // generated.
        _vorn_matrix_update(tm);
        u.texture_matrix = tm->type != MATRIX_IDENTITY;
        u.point_coord_replace = ctx->point.point_sprite && ctx->point.point_coord_replace[i];
        const gl_texture_unit_env &env = ctx->texture_env[i];
        if (env.gen_enabled & 0xF) {
            u.texgen_on = 1;
            // A disabled coordinate gets mode 0, so it is copied from the input while its
            // neighbours are generated.
            const uint32_t modes[4] = {
                env.gen_enabled & 1 ? texgen_key_mode(env.gen[0].mode) : 0,
                env.gen_enabled & 2 ? texgen_key_mode(env.gen[1].mode) : 0,
                env.gen_enabled & 4 ? texgen_key_mode(env.gen[2].mode) : 0,
                env.gen_enabled & 8 ? texgen_key_mode(env.gen[3].mode) : 0,
            };
            u.texgen_mode_s = modes[0];
            u.texgen_mode_t = modes[1];
            u.texgen_mode_r = modes[2];
            u.texgen_mode_q = modes[3];
        }
        texturing = texturing || u.texgen_on || u.texture_matrix;
    }
    key->any_texturing = texturing;
}

// Fills prog from the key alone and returns false if a step failed. prog then holds a partial
// program, which stays the caller's to release.
bool ffvp_generate(const ffvp_state_key *key, gl_stage_program *prog, bool mvp_with_dp4, uint32_t max_temps) {
    ffvp_builder b{};
    b.key = *key;
    b.program = prog;
    b.mvp_with_dp4 = mvp_with_dp4;
    b.eye_position = b.eye_position_z = b.eye_position_normalized = b.transformed_normal = b.identity = undef();
    // Marks registers beyond the limit as permanently taken: max_temps = 12 gives 0xFFFFF000. From
    // 32 on the mask is 0, which also avoids an undefined shift by the full width.
    b.temps_reserved = max_temps < MAX_GENERATOR_TEMPS ? ~((1u << max_temps) - 1) : 0;
    b.temps_in_use = b.temps_reserved;
    // Must match the size of the allocation below, since emit compares against it.
    b.instruction_capacity = 32;

    prog->instructions = static_cast<gl_program_instruction *>(calloc(32, sizeof(gl_program_instruction)));
    prog->num_instructions = prog->num_temporaries = prog->num_parameters = 0;
    prog->num_attributes = prog->num_address_regs = 0;
    prog->inputs_read = prog->outputs_written = 0;
    prog->parameters = _vorn_parameter_list_create(0);
    if (prog->instructions == nullptr || prog->parameters == nullptr) {
        fail_out_of_memory(&b);
        return false;
    }

    ffvp_operand pos = output(&b, OUT_POS);
    transform(&b, pos, input(&b, ATTR_POS), STATEVAR_MVP_MATRIX, 0);
    const uint32_t fs = key->fs_inputs;
    if (fs & (FS_COL0 | FS_COL1)) {
        if (key->lighting) {
            build_lighting(&b);
        } else {
            if (fs & FS_COL0) emit(&b, OPCODE_MOV, output(&b, OUT_COL0), 0, input(&b, ATTR_COLOR0));
            if (fs & FS_COL1) emit(&b, OPCODE_MOV, output(&b, OUT_COL1), 0, input(&b, ATTR_COLOR1));
        }
    }
    if (fs & FS_FOG) build_fog(&b);
    if (fs & FS_TEX_ALL) build_texture_coords(&b);
    if (key->point_attenuated)
        build_attenuated_point_size(&b);
    else if (key->point_size_array)
        emit(&b, OPCODE_MOV, output(&b, OUT_PSIZ), WRITEMASK_X, input(&b, ATTR_POINT_SIZE));
    emit(&b, OPCODE_END, undef(), 0);
    // Taken last, because parameters are added throughout generation.
    prog->num_parameters = prog->parameters->count;
    return !b.failed;
}

// Returns the cached program for the current state or builds and caches one. A null result means
// that no program is available, so callers have to check for it.
gl_stage_program *_vorn_ff_vertex_program_for_state(gl_context_record *ctx) {
    gl_program_lookup_cache *cache = ctx->program.vertex.cache;
    if (cache == nullptr) return nullptr;
    ffvp_state_key key;
    ffvp_key_from_state(ctx, &key);
    if (gl_stage_program *hit = _vorn_program_cache_find(cache, &key, sizeof key)) return hit;
    gl_stage_program *prog = ctx->driver.NewProgram(ctx, GL_VERTEX_PROGRAM_ARB, 0);
    if (prog == nullptr) return nullptr;
    // Neither of these two values is in the key, so a cached program keeps the form it was built
    // with.
    const bool dp4 = ctx->limits.compiler_options[STAGE_VERTEX].mvp_with_dp4 != 0;
    const uint32_t max_temps = static_cast<uint32_t>(ctx->limits.program[STAGE_VERTEX].max_temps);
    // A program that could not be completed is never cached nor drawn with.
    if (!ffvp_generate(&key, prog, dp4, max_temps)) {
        _vorn_release_program(ctx, prog);
        return nullptr;
    }
    // If caching fails the program is released here and not returned, so a returned program is
    // always one held by the cache.
    if (!_vorn_program_cache_add(ctx, cache, &key, sizeof key, prog)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "vertex program build");
        _vorn_release_program(ctx, prog);
        return nullptr;
    }
    return prog;
}
