// Qualifiers of declared variables: storage, precision, interpolation, location, binding, image.
#include "glsl/ast_to_ir_internal.h"

#include <stdio.h>
#include <string.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// The next atomic counter offset of a binding point, or null for a binding past the limit.
uint32_t *atomic_counter_offset(glsl_compile_state *st, int32_t binding) {
    const uint32_t n = st->limits.max_atomic_buffer_bindings;
    // With a limit of 8, bindings 0 to 7 are accepted. Callers test the returned pointer, so a
    // binding out of range simply has no offset to read or move.
    if (binding < 0 || uint32_t(binding) >= n) return nullptr;
    // The array is made on first use and zeroed, so every binding starts at offset 0. It lives in
    // the compile state, which lets later declarations continue where earlier ones ended. If
    // memory runs out, the result is null.
    if (!st->atomic_counter_offsets)
        st->atomic_counter_offsets = static_cast<uint32_t *>(pool_zalloc_array(st, sizeof(uint32_t), n));
    return st->atomic_counter_offsets ? &st->atomic_counter_offsets[binding] : nullptr;
}

// "%s explicit location requires %s" unless the test passes.
bool check_location_test(conversion *c, const glsl_source_location *loc, const ir_variable *v, bool attrib) {
    glsl_compile_state *st = c->st;
    // Vertex inputs and fragment outputs follow the attribute rule; locations between stages need
    // separate shader objects. The text below is chosen just for the failing case.
    if (attrib ? has_explicit_attrib_location(st) : glsl_state_has_separate_shader_objects(st)) return true;
    const char *requirement = attrib ? (st->es_shader ? "GLSL ES 3.00" : "GL_ARB_explicit_attrib_location extension or GLSL 3.30")
                                     : (st->es_shader ? "GL_EXT_separate_shader_objects extension or GLSL ES 3.10"
                                                      : "GL_ARB_separate_shader_objects extension or GLSL 4.20");
    glsl_report_error(loc, st, "%s explicit location requires %s", ir_variable_mode_string(v), requirement);
    return false;
}

// Memory qualifiers and the format of an image variable or parameter; an image variable
// itself cannot be assigned.
void glsl_apply_image_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v) {
    glsl_compile_state *st = c->st;
    // Arrays are stripped first, so an array of images follows the same rules as a single image.
    const glsl_type_desc *e = v->type->without_array();
    if (!e->is_image()) {
        if (q.has(AST_Q_EXPLICIT_IMAGE_FORMAT | AST_Q_MEMORY)) glsl_report_error(loc, st, "memory qualifiers may only be applied to images");
    } else {
        if (v->mode() != ir_var_uniform && v->mode() != ir_var_function_in)
            glsl_report_error(loc, st, "image variables may only be declared as function parameters or uniform-qualified global variables");
        const struct {
            uint64_t flag;
            uint32_t bit;
        } access[] = {{AST_Q_READ_ONLY, ir_var_bits::image_read_only}, {AST_Q_WRITE_ONLY, ir_var_bits::image_write_only},
                      {AST_Q_COHERENT, ir_var_bits::image_coherent}, {AST_Q_VOLATILE, ir_var_bits::image_volatile},
                      {AST_Q_RESTRICT, ir_var_bits::image_restrict}};
        // The memory qualifiers are independent bits and may be combined, such as coherent with
        // restrict.
        for (const auto &a : access)
            if (q.has(a.flag)) v->qualifiers2 |= a.bit;
        // This protects the variable, not the image's contents: it is set even for a writeonly
        // image, while access to the memory follows the bits set above.
        v->set_read_only(true);
        const bool read_only = q.has(AST_Q_READ_ONLY), write_only = q.has(AST_Q_WRITE_ONLY);
        // Stays 0 when no format is given, which the ES check at the end treats like any format
        // other than the three it names.
        uint32_t format = 0;
        if (q.has(AST_Q_EXPLICIT_IMAGE_FORMAT)) {
            if (v->mode() == ir_var_function_in)
                glsl_report_error(loc, st, "format qualifiers cannot be used on image function parameters");
            // The format's base type must equal the type the image yields, so a float format on an
            // integer image is reported.
            if (q.image_base_type != e->sampled_kind)
                glsl_report_error(loc, st, "format qualifier doesn't match the base data type of the image");
            format = q.image_format;
        } else if (v->mode() == ir_var_uniform) {
            // ES wants a format on every image uniform. Desktop GLSL lets writeonly ones go
            // without, because the format is needed to interpret loads.
            if (st->es_shader) glsl_report_error(loc, st, "all image uniforms must have a format layout qualifier");
            else if (!write_only)
                glsl_report_error(loc, st, "image uniforms not qualified with `writeonly' must have a format layout qualifier");
        }
        if (st->es_shader && format != GL_R32F && format != GL_R32I && format != GL_R32UI && !read_only && !write_only)
            glsl_report_error(loc, st, "image variables of format other than r32f, r32i or r32ui must be qualified `readonly' or `writeonly'");
    }
}

}  // namespace

// Whether the layout's binding may be given to a variable or block of type t; reports why not.
bool glsl_validate_binding(glsl_compile_state *st, const glsl_source_location *loc, const glsl_type_desc *t,
                           const ast_qualifier_set &q) {
    // This comes first because the limits below depend on what kind of object is bound; plain
    // inputs, outputs and locals have no binding point.
    if (!q.has(AST_Q_UNIFORM | AST_Q_BUFFER)) {
        glsl_report_error(loc, st, "the \"binding\" qualifier only applies to uniforms and shader storage buffer objects");
        return false;
    }
    // The arithmetic is done in 64 bits, so a binding near the top of the 32-bit range plus an
    // array length cannot wrap round and pass the limit checks.
    const int64_t b = q.binding;
    if (b < 0) {
        glsl_report_error(loc, st, "binding values must be >= 0");
        return false;
    }
    // An array takes consecutive binding points. Binding 14 on an array of 4 reaches 14 + 4 - 1 =
    // 17, which is refused under a limit of 16, although 14 alone would fit.
    const int64_t n = t->is_array() ? int64_t(t->length) : 1;
    const int64_t last = b + n - 1;
    const glsl_type_desc *e = t->without_array();
    const glsl_compile_limits &l = st->limits;
    // Uniform and buffer blocks have separate binding points, so each is held to its own limit.
    if (e->is_interface()) {
        if (q.has(AST_Q_UNIFORM) && last >= int64_t(l.max_uniform_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d UBOs exceeds the maximum number of UBO binding points (%d)",
                              int(b), int(n), int(l.max_uniform_buffer_bindings));
            return false;
        }
        if (q.has(AST_Q_BUFFER) && last >= int64_t(l.max_shader_storage_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d SSBOs exceeds the maximum number of SSBO binding points (%d)",
                              int(b), int(n), int(l.max_shader_storage_buffer_bindings));
            return false;
        }
        return true;
    }
    if (e->is_sampler()) {
        if (last >= int64_t(l.max_combined_texture_image_units)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d samplers exceeds the maximum number of texture image units (%d)",
                              int(b), int(n), int(l.max_combined_texture_image_units));
            return false;
        }
        return true;
    }
    if (glsl_type_holds_atomic_counters(e)) {
        // The first binding is compared here, not the last: the elements of a counter array share
        // one binding and differ by offset.
        if (b >= int64_t(l.max_atomic_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) exceeds the  maximum number of atomic counter buffer bindings(%d)",
                              int(b), int(l.max_atomic_buffer_bindings));
            return false;
        }
        return true;
    }
    // Image bindings need GLSL 4.20 or ES 3.10; in older versions an image falls through to the
    // report at the end.
    if (st->is_version(420, 310) && e->is_image()) {
        if (last >= int64_t(l.max_image_units)) {
            glsl_report_error(loc, st, "Image binding %d exceeds the  maximum number of image units (%d)", int(last),
                              int(l.max_image_units));
            return false;
        }
        return true;
    }
    glsl_report_error(loc, st, "the \"binding\" qualifier only applies to uniform blocks, opaque variables, or arrays thereof");
    return false;
}

// The default precision in scope for the type (float, int for both integer kinds, or the
// opaque type itself), 0 when it has none.
uint8_t default_precision(conversion *c, const glsl_type_desc *bare) {
    const bool is_float = bare->base_kind == GLSL_KIND_FLOAT, is_integer = bare->is_integer();
    const bool is_opaque = bare->is_sampler() || bare->is_image();
    // Types outside these groups, such as bool or a struct, have no default precision.
    if (!is_float && !is_integer && !is_opaque) return 0;
    char name[64];
    // A precision statement in scope is found as a marker variable. The # and the space keep its
    // name apart from any identifier a shader can declare, and the symbol table gives it normal
    // scoping.
    snprintf(name, sizeof name, "#default precision %s", is_float ? "float" : is_integer ? "int" : bare->name);
    if (ir_variable *marker = c->st->symbols->get_variable(name)) return marker->precision;
    // The languages' own defaults: highp numbers in the vertex stages, mediump int in the
    // fragment one, lowp sampler2D and samplerCube.
    if (is_opaque)
        return bare == &glsl_type_sampler2D || bare == &glsl_type_samplerCube || bare == &glsl_type_samplerExternalOES
                   ? ast_precision_low : 0;
    // Outside the fragment stage, float and int both default to highp. In a fragment shader int
    // gets mediump, while float has no default and gives 0.
    if (c->st->stage != STAGE_FRAGMENT) return ast_precision_high;
    return is_float ? 0 : ast_precision_medium;
}

// In ES, the precision a declaration takes: its own, else the default for its type.
uint8_t effective_precision(conversion *c, int32_t declared, const glsl_type_desc *t) {
    // Desktop GLSL gives precision qualifiers no meaning, so even a declared one comes back as 0.
    if (!c->st->es_shader) return 0;
    if (declared != ast_precision_none) return static_cast<uint8_t>(declared);
    // An array takes the default of its elements.
    return default_precision(c, t->without_array());
}

// In ES a declaration needs a precision, its own or a default one in scope: float in a
// fragment shader, and from ES 3.00 on every sampler and image type but the ones given a
// default (sampler2D, samplerCube and the external sampler). A default of one type covers
// only that type.
void check_precision(conversion *c, ast_fully_specified_type *ft, const glsl_type_desc *t) {
    // Nothing to check on desktop, or when the declaration names its own precision.
    if (!c->st->es_shader || ft->qualifier.precision != ast_precision_none) return;
    const glsl_type_desc *bare = t->without_array();
    glsl_source_location loc = loc_of(ft);
    if (bare->base_kind == GLSL_KIND_FLOAT) {
        // The other stages have a built-in highp default for float, so a missing statement matters
        // just in fragment shaders.
        if (c->st->stage == STAGE_FRAGMENT && !c->st->symbols->get_variable("#default precision float"))
            glsl_report_error(&loc, c->st, "no precision specified this scope for type `%s'", t->name);
        return;
    }
    if (!(bare->is_sampler() || bare->is_image()) || !c->st->is_version(0, 300) || bare == &glsl_type_sampler2D ||
        bare == &glsl_type_samplerCube || bare == &glsl_type_samplerExternalOES)
        return;
    char name[64];
    snprintf(name, sizeof name, "#default precision %s", bare->name);
    // The marker name carries the exact type name, so a default given for one sampler type does
    // not satisfy the check for another.
    if (!c->st->symbols->get_variable(name))
        glsl_report_error(&loc, c->st, "no precision specified this scope for type `%s'", bare->name);
}

// Chooses the mode of a declaration from its qualifiers. A varying is an output of the stage that
// writes it and an input of the fragment stage, so the stage decides its direction. Locals, and
// globals with none of the tested qualifiers, are ir_var_auto.
ir_variable_mode storage_mode(conversion *c, const ast_qualifier_set &q, bool global) {
    if (!global) return ir_var_auto;
    if (q.has(AST_Q_UNIFORM)) return ir_var_uniform;
    if (q.has(AST_Q_IN) || q.has(AST_Q_ATTRIBUTE) || (q.has(AST_Q_VARYING) && c->st->stage == STAGE_FRAGMENT))
        return ir_var_shader_in;
    if (q.has(AST_Q_OUT) || q.has(AST_Q_VARYING)) return ir_var_shader_out;
    return ir_var_auto;
}

// layout(binding = B, offset = O) on an atomic counter declaration moves the binding's next
// offset to O.
void set_atomic_counter_offset(conversion *c, const glsl_type_desc *t, const ast_qualifier_set &q) {
    // Both binding and offset must be given; a declaration without an offset continues from the
    // binding's current one.
    if (!t || !glsl_type_holds_atomic_counters(t) || !q.has(AST_Q_EXPLICIT_BINDING) || !q.has(AST_Q_EXPLICIT_OFFSET)) return;
    // This writes the same entry that glsl_apply_qualifiers_to_variable reads, so it has to run
    // before that function for the offset to affect the declaration itself.
    if (uint32_t *next = atomic_counter_offset(c->st, q.binding)) *next = uint32_t(q.offset);
}

// A variable that passes values between shader stages.
bool is_stage_interface(const glsl_compile_state *st, const ir_variable *v) {
    const ir_variable_mode m = v->mode();
    // Vertex inputs come from the application and fragment outputs go to the framebuffer, so
    // neither passes between stages. For the remaining stages both directions count, including
    // compute, where the caller reports them.
    if (st->stage == STAGE_VERTEX) return m == ir_var_shader_out;
    if (st->stage == STAGE_FRAGMENT) return m == ir_var_shader_in;
    return m == ir_var_shader_in || m == ir_var_shader_out;
}

// True with the extension enabled, or from GLSL 3.30 and ES 3.00 on.
bool has_explicit_attrib_location(const glsl_compile_state *st) {
    return glsl_ext_enabled(st, GLSL_EXT_ARB_explicit_attrib_location) || st->is_version(330, 300);
}

// An explicit location becomes the variable's slot: the location plus the base of its kind.
void glsl_apply_explicit_location(conversion *c, const glsl_source_location *loc, ir_variable *v, const ast_qualifier_set &q) {
    glsl_compile_state *st = c->st;
    const int32_t l = q.location;
    // Uniforms are handled apart and return early: their locations have their own limit and are
    // stored without an added base.
    if (q.has(AST_Q_UNIFORM)) {
        const bool ok = has_explicit_attrib_location(st) &&
                        (glsl_ext_enabled(st, GLSL_EXT_ARB_explicit_uniform_location) || st->is_version(430, 310));
        if (!ok) {
            glsl_report_error(loc, st, "uniform explicit location requires %s",
                              st->es_shader ? "GLSL ES 3.10"
                                            : "GL_ARB_explicit_uniform_location and either GL_ARB_explicit_attrib_location or GLSL 3.30.");
            return;
        }
        if (l < 0) {
            glsl_report_error(loc, st, "explicit location < 0 for uniform %s", v->name);
            return;
        }
        // The last location used must lie below the limit. With a limit of 1024, a uniform taking
        // 4 locations fits at 1020 (1020 + 4 - 1 = 1023) but not at 1021. The sum is 64-bit so
        // that a huge location cannot wrap.
        if (int64_t(l) + glsl_type_uniform_location_count(v->type) - 1 < int64_t(st->limits.max_uniform_locations)) {
            v->set_bit(ir_var_bits::explicit_location, true);
            v->location = l;
        } else {
            glsl_report_error(loc, st, "location(s) consumed by uniform %s >= MAX_UNIFORM_LOCATIONS (%u)", v->name,
                              st->limits.max_uniform_locations);
        }
        return;
    }
    const ir_variable_mode m = v->mode();
    const bool in = m == ir_var_shader_in, out = m == ir_var_shader_out;
    if (st->stage == STAGE_COMPUTE) {
        glsl_report_error(loc, st, "compute shader variables cannot be given explicit locations");
        return;
    }
    // After uniforms and the compute stage are dealt with, just stage inputs and outputs can have
    // a location.
    if (!in && !out) {
        glsl_report_error(loc, st, "%s cannot be given an explicit location in %s shader", ir_variable_mode_string(v),
                          glsl_stage_display_name(st->stage));
        return;
    }
    // These two ends of the pipeline were allowed explicit locations earlier than the variables
    // between stages, so they have their own requirement.
    const bool attrib = (st->stage == STAGE_VERTEX && in) || (st->stage == STAGE_FRAGMENT && out);
    if (!check_location_test(c, loc, v, attrib)) return;
    // Each kind of variable has its own range of slots, and this base applies unless a case below
    // changes it. Location 2 becomes slot 19 on a vertex input, 6 on a fragment output, 60 on a
    // patch variable and 28 on other stage variables.
    int32_t base = 26;
    if (st->stage == STAGE_VERTEX && in) base = 17;  // the core's slot of generic attribute 0
    else if (st->stage == STAGE_FRAGMENT && out) base = 4;
    else if (q.has(AST_Q_PATCH)) base = 58;
    v->set_bit(ir_var_bits::explicit_location, true);
    v->location = l < 0 ? l : l + base;
    // The index picks the blend source, so 0 and 1 are the accepted values and one bit is enough
    // to keep it.
    if (q.has(AST_Q_EXPLICIT_INDEX)) {
        if (q.index == 0 || q.index == 1) v->set_bit(ir_var_bits::dual_source_index, q.index == 1);
        else glsl_report_error(loc, st, "explicit index may only be 0 or 1");
    }
}

// The interpolation the qualifiers give, with the reports of where it may not appear.
ir_interp_mode glsl_interpolation_from_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q,
                                                  ir_variable_mode mode) {
    // No qualifier gives ir_interp_none, which is kept distinct from an explicit smooth.
    if (!q.has_interpolation_qualifier()) return ir_interp_none;
    // Flat is tested first, then noperspective; what remains must be smooth, since the test above
    // ensured that some interpolation qualifier is present.
    const ir_interp_mode m = q.has(AST_Q_FLAT) ? ir_interp_flat : q.has(AST_Q_NOPERSPECTIVE) ? ir_interp_noperspective : ir_interp_smooth;
    const char *word = q.interpolation_keyword();
    if (mode != ir_var_shader_in && mode != ir_var_shader_out)
        glsl_report_error(loc, c->st, "interpolation qualifier `%s' can only be applied to shader inputs or outputs.", word);
    // Vertex inputs and fragment outputs are not interpolated. The mode is returned even after a
    // report, so the caller can set it and carry on.
    if ((c->st->stage == STAGE_VERTEX && mode == ir_var_shader_in) || (c->st->stage == STAGE_FRAGMENT && mode == ir_var_shader_out))
        glsl_report_error(loc, c->st, "interpolation qualifier `%s' cannot be applied to vertex shader inputs or fragment shader outputs",
                          word);
    return m;
}

// The qualifiers of a global or local declaration applied to its new variable, each misuse
// reported; the variable keeps what could be applied.
void glsl_apply_qualifiers_to_variable(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v) {
    glsl_compile_state *st = c->st;
    const int32_t stage = st->stage;
    const char *name = v->name ? v->name : "";  // prototype parameters may be unnamed
    if (q.has(AST_Q_INVARIANT)) v->set_bit(ir_var_bits::invariant, true);  // a new variable is unused
    if (q.has(AST_Q_PRECISE)) v->set_bit(ir_var_bits::precise, true);
    // An attribute is read-only, and so is a varying in the fragment stage, where it is an input.
    // In other stages a varying is an output and must stay writable.
    if (q.has(AST_Q_CONST | AST_Q_ATTRIBUTE | AST_Q_UNIFORM) || (q.has(AST_Q_VARYING) && stage == STAGE_FRAGMENT))
        v->set_read_only(true);
    if (q.has(AST_Q_CENTROID)) v->set_bit(ir_var_bits::centroid, true);
    if (q.has(AST_Q_SAMPLE)) v->set_bit(ir_var_bits::sample, true);
    if (q.has(AST_Q_PATCH)) v->set_bit(ir_var_bits::patch, true);
    // Streams exist for geometry shader outputs alone, so elsewhere the qualifier leaves the
    // variable unchanged.
    if (stage == STAGE_GEOMETRY && q.has(AST_Q_OUT) && q.has(AST_Q_STREAM)) v->stream = q.stream;
    if (q.has(AST_Q_ATTRIBUTE) && stage != STAGE_VERTEX) {
        // The error type replaces the declared one, so the type checks that follow see the error
        // type and not the type written in the shader.
        v->type = &glsl_type_error;
        glsl_report_error(loc, st, "`attribute' variables may not be declared in the %s shader", glsl_stage_display_name(stage));
    }
    if (q.has(AST_Q_PRIM_TYPE))
        glsl_report_error(loc, st, "Primitive type may only be specified on GS input or output layout declaration, not on variables.");
    const bool interface = is_stage_interface(st, v);
    if (interface) {
        if (stage == STAGE_COMPUTE) glsl_report_error(loc, st, "user-defined input and output variables are not permitted in compute shaders");
        // The kind is taken from the scalar type of the elements, so an array of ivec3 is judged
        // as int. A type without a scalar kind counts as an error type and is reported below as
        // illegal.
        const glsl_type_desc *e = glsl_type_element_scalar_type(v->type);
        const uint32_t kind = e ? e->base_kind : GLSL_KIND_ERROR;
        if (kind == GLSL_KIND_INT || kind == GLSL_KIND_UINT) {
            // Integer varyings need GLSL 1.30 or ES 3.00; struct varyings, below, need GLSL 1.50
            // or ES 3.00.
            if (!st->is_version(130, 300))
                glsl_report_error(loc, st, "varying variables must be of base type float in %s", glsl_state_version_text(st));
        } else if (kind == GLSL_KIND_STRUCT) {
            if (!st->is_version(150, 300)) glsl_report_error(loc, st, "varying variables may not be of type struct");
        } else if (kind != GLSL_KIND_FLOAT && kind != GLSL_KIND_DOUBLE) {
            glsl_report_error(loc, st, "illegal type for a varying variable");
        }
        // A shader-wide invariant setting reaches the global stage variables here, besides those
        // marked invariant one by one. Variables declared inside a function are left out.
        if (st->all_invariant && !st->current_function && stage != STAGE_COMPUTE) v->set_bit(ir_var_bits::invariant, true);
    }
    // The variable's mode must already be final, because the allowed interpolation depends on it.
    v->set_interpolation(glsl_interpolation_from_qualifiers(c, loc, q, v->mode()));
    if (q.has(AST_Q_ORIGIN_UPPER_LEFT | AST_Q_PIXEL_CENTER_INTEGER) && strcmp(name, "gl_FragCoord") != 0)
        glsl_report_error(loc, st, "layout qualifier `%s' can only be applied to fragment shader input `gl_FragCoord'",
                          q.has(AST_Q_ORIGIN_UPPER_LEFT) ? "origin_upper_left" : "pixel_center_integer");
    if (strcmp(name, "gl_FragCoord") == 0) record_frag_coord_layout(c, loc, q);
    // An index has a meaning just together with a location, so on its own it is reported.
    if (q.has(AST_Q_EXPLICIT_LOCATION)) glsl_apply_explicit_location(c, loc, v, q);
    else if (q.has(AST_Q_EXPLICIT_INDEX)) glsl_report_error(loc, st, "explicit index requires explicit location");
    // This must run before the atomic counter step below, which reads the explicit_binding bit and
    // the stored binding. When validation fails, neither is set.
    if (q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, loc, v->type, q)) {
        v->set_bit(ir_var_bits::explicit_binding, true);
        v->binding = int16_t(q.binding);
    }
    if (glsl_type_holds_atomic_counters(v->type)) {
        if (v->mode() == ir_var_uniform) {
            // A counter whose binding was missing or refused ends here, so a refused one gets this
            // report in addition to the one from the validation.
            if (!v->has_bit(ir_var_bits::explicit_binding)) {
                glsl_report_error(loc, st, "atomic counters require explicit binding point");
            } else if (uint32_t *next = atomic_counter_offset(st, v->binding)) {
                // Counters are 4 bytes wide, so offsets such as 0, 4 and 8 are aligned and 6 is
                // not.
                if (*next % 4 != 0) glsl_report_error(loc, st, "misaligned atomic counter offset");
                // The variable takes the current offset, then the offset moves past it. With the
                // next offset at 8, a variable that occupies 12 bytes gets 8 and the following one
                // on this binding starts at 20, so the order of declarations decides the layout.
                v->counter_offset = int32_t(*next);
                *next += glsl_type_atomic_counter_bytes(v->type);
            }
        } else if (v->mode() != ir_var_function_in) {
            glsl_report_error(loc, st, "atomic counters may only be declared as function parameters or uniform-qualified global variables");
        }
    }
    // The old attribute and varying keywords are refused with sample even where the variable does
    // pass between stages.
    if (q.has(AST_Q_SAMPLE) && (!interface || q.has(AST_Q_ATTRIBUTE | AST_Q_VARYING)))
        glsl_report_error(loc, st, "sample qualifier may only be used on `in` or `out` variables between shader stages");
    // Unlike sample, centroid may be combined with varying, so just the stage test applies.
    if (q.has(AST_Q_CENTROID) && !interface)
        glsl_report_error(loc, st, "centroid qualifier may only be used with `in', `out' or `varying' variables between shader stages");
    if (q.has(AST_Q_LAYOUT) && q.has(AST_Q_ATTRIBUTE | AST_Q_VARYING)) {
        // With the fragment coordinate extension enabled, the combination is tolerated and draws a
        // warning instead of an error.
        if (glsl_ext_enabled(st, GLSL_EXT_ARB_fragment_coord_conventions))
            glsl_report_warning(loc, st, "`layout' qualifier may not be used with `attribute' or `varying'");
        else
            glsl_report_error(loc, st, "`layout' qualifier may not be used with `attribute' or `varying'");
    }
    const uint64_t depth = AST_Q_DEPTH_ANY | AST_Q_DEPTH_GREATER | AST_Q_DEPTH_LESS | AST_Q_DEPTH_UNCHANGED;
    if (q.has(depth)) {
        // Counts the depth qualifiers given, since the flags are separate bits and several can be
        // set at once. The checks form a chain, so one declaration gets at most one of these
        // reports.
        const unsigned n = __builtin_popcountll(q.flags & depth);
        if (!glsl_ext_enabled(st, GLSL_EXT_AMD_conservative_depth) && !glsl_ext_enabled(st, GLSL_EXT_ARB_conservative_depth))
            glsl_report_error(loc, st, "extension GL_AMD_conservative_depth or GL_ARB_conservative_depth must be enabled to use depth layout qualifiers");
        else if (strcmp(name, "gl_FragDepth") != 0)
            glsl_report_error(loc, st, "depth layout qualifiers can be applied only to gl_FragDepth");
        else if (n > 1)
            glsl_report_error(loc, st, "at most one depth layout qualifier can be applied to gl_FragDepth");
        // The layout is recorded even after a report: 1 for any, 2 for greater, 3 for less and 4
        // for unchanged. If several are given, the first in this order is kept.
        v->set_depth_layout(q.has(AST_Q_DEPTH_ANY) ? 1 : q.has(AST_Q_DEPTH_GREATER) ? 2 : q.has(AST_Q_DEPTH_LESS) ? 3 : 4);
    }
    // These layouts describe how a block is stored, so they have no effect to give a variable
    // declared on its own and are reported.
    if (q.has(AST_Q_STD140 | AST_Q_SHARED | AST_Q_PACKED))
        glsl_report_error(loc, st, "uniform block layout qualifiers std140, packed, and shared can only be applied to uniform blocks, not members");
    if (q.has(AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR))
        glsl_report_error(loc, st, "uniform block layout qualifiers row_major and column_major may not be applied to variables outside of uniform blocks");
    // Runs for every variable, not just images, because it also reports memory qualifiers and
    // formats placed on other types.
    glsl_apply_image_qualifiers(c, loc, q, v);
    if (q.has(AST_Q_EARLY_FRAGMENT_TESTS))
        glsl_report_error(loc, st, "early_fragment_tests layout qualifier only valid in fragment shader input layout declaration.");
}

}  // namespace ast_conversion
