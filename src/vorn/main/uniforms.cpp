// Uniform updates and queries. The setters run once per changed uniform per draw: they
// allocate nothing and take no lock.
#include "vorn/main/uniforms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glsl/glsl_types.h"
#include "util/pool_string.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/program_resource.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/stage_program.h"

namespace {

// Per-unit target masks a stage program keeps, and the texture units pipeline validation
// tracks.
constexpr uint32_t VORN_MAX_TEXTURE_UNIT_MASKS = VORN_MAX_SAMPLERS;
// Also bounds the arrays indexed by unit in the two conflict checks, so both skip higher units
// before indexing.
constexpr uint32_t VORN_PIPELINE_SAMPLER_UNITS = 192;

bool is_double(const glsl_type_desc *t) { return t->base_kind == GLSL_KIND_DOUBLE; }
// Storage is an array of 32-bit words; a double takes two of them. Offsets into storage are
// multiplied by this width.
uint32_t slot_width(const glsl_type_desc *t) { return is_double(t) ? 2 : 1; }
// Components of one element as stored: 1 for opaque types.
uint32_t vector_elements(const glsl_type_desc *t) {
    return t->base_kind == GLSL_KIND_SAMPLER || t->base_kind == GLSL_KIND_IMAGE ? 1 : (t->rows > 0 ? t->rows : 1);
}
// Scalars and vectors count as one column, so one size formula, rows times columns times width,
// serves matrices too.
uint32_t matrix_columns(const glsl_type_desc *t) { return t->columns > 0 ? t->columns : 1; }
bool is_matrix(const glsl_type_desc *t) {
    return t->columns > 1 && (t->base_kind == GLSL_KIND_FLOAT || t->base_kind == GLSL_KIND_DOUBLE);
}

// Must run before uniform storage is written: vertices already stored were issued with the old
// values and have to be flushed while those are still in place.
void mark_constants(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM_CONSTANTS;
}

// Targets not listed, the vertex program target among them, map to the vertex stage.
uint32_t stage_of_target(GLenum target) {
    switch (target) {
    case GL_TESS_CONTROL_PROGRAM_NV: return STAGE_TESS_CTRL;
    case GL_TESS_EVALUATION_PROGRAM_NV: return STAGE_TESS_EVAL;
    case GL_GEOMETRY_PROGRAM_NV: return STAGE_GEOMETRY;
    case GL_FRAGMENT_PROGRAM_ARB: return STAGE_FRAGMENT;
    case GL_COMPUTE_PROGRAM_NV: return STAGE_COMPUTE;
    default: return STAGE_VERTEX;
    }
}

// Prints the caller's raw array in the order given, before clamping, transposing or conversion.
// kind is therefore the type passed in by the caller, which for a bool uniform differs from the
// declared type.
void log_uniform_update(const void *values, uint32_t kind, uint32_t rows, uint32_t columns, uint32_t count,
                        bool transpose, const gl_glsl_program *prog, GLint location, const gl_uniform_storage_entry *u) {
    printf("Vorn: set program %u %s \"%s\" (loc %d, type \"%s\", transpose = %s) to: ", prog->name,
           columns == 1 ? "uniform" : "uniform matrix", u->name, location, u->type->name, transpose ? "true" : "false");
    const uint32_t n = rows * columns * count;
    for (uint32_t i = 0; i < n; ++i) {
        // Puts a comma between groups of rows values: between vectors for plain uniforms, between
        // columns for matrices that are not transposed.
        if (i != 0 && i % rows == 0) printf(", ");
        switch (kind) {
        case GLSL_KIND_UINT: printf("%u ", static_cast<const uint32_t *>(values)[i]); break;
        case GLSL_KIND_INT: printf("%d ", static_cast<const int32_t *>(values)[i]); break;
        case GLSL_KIND_FLOAT: printf("%g ", static_cast<double>(static_cast<const float *>(values)[i])); break;
        case GLSL_KIND_DOUBLE: printf("%g ", static_cast<const double *>(values)[i]); break;
        default: break;
        }
    }
    printf("\n");
    fflush(stdout);
}

}  // namespace

// The array order has to follow the numbering of the GLSL_KIND constants. Numbers past its 14
// entries give "other" instead of reading beyond the end.
const char *_vorn_base_kind_name(uint32_t kind) {
    static const char *const names[] = {"uint",   "int",       "float", "double", "bool", "sampler", "image",
                                        "atomic_uint", "struct", "interface", "array", "void", "other", "error"};
    return kind < 14 ? names[kind] : "other";
}

// Turns a location into a uniform and an array element. Null means the caller must stop, but not
// always that an error was recorded: location -1 in a linked program, inactive explicit locations
// and built-ins are ignored silently. *element is written only on success.
gl_uniform_storage_entry *_vorn_uniform_at_location(gl_context_record *ctx, gl_glsl_program *prog, GLint location,
                                                    GLsizei count, uint32_t *element, const char *caller) {
    if (prog == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program not linked)", caller);
        return nullptr;
    }
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(count < 0)", caller);
        return nullptr;
    }
    // The lower bound keeps negative locations out of this branch; they are dealt with below.
    if (location >= static_cast<GLint>(prog->num_uniform_remap) && location >= 0) {
        if (!prog->link_status)
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program not linked)", caller);
        else
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(location=%d)", caller, location);
        return nullptr;
    }
    // -1 is what glGetUniformLocation returns for a name it cannot find, so setting it is a silent
    // no-op in a linked program.
    if (location == -1) {
        if (!prog->link_status) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program not linked)", caller);
        return nullptr;
    }
    // Negative locations other than -1 turn into null here and so become errors, without being
    // used as an index.
    gl_uniform_storage_entry *u = location >= 0 ? prog->uniform_remap[location] : nullptr;
    if (u == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(location=%d)", caller, location);
        return nullptr;
    }
    // The marker for inactive explicit locations is not a real uniform, so it has to be compared
    // before any field is read.
    if (u == VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION || u->builtin) return nullptr;
    // array_elements is 0 for a uniform that is not an array. Such a uniform takes a count of 0 or
    // 1.
    if (u->array_elements == 0) {
        if (count > 1) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(count = %u for non-array \"%s\"@%d)", caller,
                               static_cast<unsigned>(count), u->name, location);
            return nullptr;
        }
        *element = 0;
        return u;
    }
    // Each array element has its own location. With remap_location 5 and 4 elements, location 7 is
    // element 2. A location below the first one would wrap to a huge unsigned value and fail the
    // range test.
    const uint32_t e = static_cast<uint32_t>(location) - static_cast<uint32_t>(u->remap_location);
    if (e >= u->array_elements) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(location=%d)", caller, location);
        return nullptr;
    }
    *element = e;
    return u;
}

// Copies count elements from the packed core storage into each attached driver copy, following
// that copy's own strides. The range must lie inside the uniform, since nothing is clamped here;
// the setters clamp before they call.
void _vorn_copy_uniform_to_driver_storage(gl_uniform_storage_entry *u, uint32_t element, uint32_t count) {
    const uint32_t c = vector_elements(u->type);
    const uint32_t v = matrix_columns(u->type);
    const uint32_t m = slot_width(u->type);
    const uint32_t column_bytes = c * 4 * m;
    for (uint32_t d = 0; d < u->driver_storage_count; ++d) {
        const gl_uniform_driver_slot &slot = u->driver_storage[d];
        // The source is tightly packed words. Element 2 of a float mat3 array starts at word 2 * 1
        // * 3 * 3 = 18.
        const auto *src = reinterpret_cast<const uint8_t *>(u->storage + element * m * c * v);
        auto *dst = static_cast<uint8_t *>(slot.data) + element * slot.element_stride;
        // The padding after the last column of an element. A mat3 with a vector stride of 16 uses
        // 48 bytes, so an element stride of 64 leaves 16 to skip. Kept signed because it is the
        // difference of two strides.
        const ptrdiff_t extra = static_cast<ptrdiff_t>(slot.element_stride) - static_cast<ptrdiff_t>(v * slot.vector_stride);
        if (slot.format == UNIFORM_STORE_NATIVE) {
            for (uint32_t i = 0; i < count; ++i) {
                for (uint32_t col = 0; col < v; ++col) {
                    // Only the column's own bytes are written, 12 for a mat3 column, and padding
                    // in the driver copy keeps its contents.
                    memcpy(dst, src, column_bytes);
                    src += column_bytes;
                    dst += slot.vector_stride;
                }
                dst += extra;
            }
        } else if (slot.format == UNIFORM_STORE_INT_TO_FLOAT) {
            for (uint32_t i = 0; i < count; ++i) {
                for (uint32_t col = 0; col < v; ++col) {
                    // Converts each word by value, so integer 3 is stored as 3.0f. memcpy moves
                    // the bits because the byte pointers promise neither type nor alignment.
                    for (uint32_t k = 0; k < c; ++k) {
                        int32_t iv;
                        memcpy(&iv, src + 4 * k, 4);
                        const float f = static_cast<float>(iv);
                        memcpy(dst + 4 * k, &f, 4);
                    }
                    src += column_bytes;
                    dst += slot.vector_stride;
                }
                dst += extra;
            }
        }
    }
}

// Attaches one more driver copy. The current value is not written to it here; the copy is filled
// by the next update or by an explicit call to the copy function.
void _vorn_add_uniform_driver_storage(gl_uniform_storage_entry *u, uint32_t element_stride, uint32_t vector_stride,
                                      gl_uniform_store_format format, void *data) {
    void *grown = realloc(u->driver_storage, (u->driver_storage_count + 1) * sizeof(gl_uniform_driver_slot));
    // Callers expect the copy to be attached; without memory the uniform keeps its old copies.
    if (grown == nullptr) return;
    u->driver_storage = static_cast<gl_uniform_driver_slot *>(grown);
    gl_uniform_driver_slot &s = u->driver_storage[u->driver_storage_count++];
    // Strides are kept in 8 bits, so they must be below 256 bytes.
    s.element_stride = static_cast<uint8_t>(element_stride);
    s.vector_stride = static_cast<uint8_t>(vector_stride);
    s.format = format;
    // The pointer is borrowed: clearing the list frees the array of slots but not the data.
    s.data = data;
}

// Leaves the uniform ready for new copies, since realloc on a null pointer allocates afresh.
void _vorn_clear_uniform_driver_storage(gl_uniform_storage_entry *u) {
    free(u->driver_storage);
    u->driver_storage = nullptr;
    u->driver_storage_count = 0;
}

// Brings a stage program in line with the linked shader's sampler units and rebuilds what is
// derived from them: the target mask of each unit and the validity flag.
void _vorn_update_program_sampler_units(gl_glsl_program *prog, gl_stage_program *sp) {
    const gl_shader *linked = prog->linked_shaders[stage_of_target(sp->target)];
    if (linked == nullptr) return;
    memcpy(sp->sampler_units, linked->linked.sampler_units, sizeof sp->sampler_units);
    // Masks are built from zero, because a sampler that moved to another unit must also vanish
    // from its old one.
    memset(sp->textures_used, 0, sizeof sp->textures_used);
    prog->samplers_valid = 1;
    // The targets each unit is sampled with, over every unit a sampler may name: two targets
    // on one unit make the program invalid. The stage program keeps the masks of the first
    // units; sampling finds the target of the others through the linked shader.
    uint32_t unit_targets[VORN_PIPELINE_SAMPLER_UNITS] = {};
    for (uint32_t s = 0; s < VORN_MAX_SAMPLERS; ++s) {
        if (!(sp->samplers_used & (1u << s))) continue;
        const uint32_t unit = sp->sampler_units[s];
        // One bit per texture target; the mask with 31 keeps the shift within the word.
        const uint32_t bit = 1u << (linked->linked.sampler_targets[s] & 31u);
        if (unit >= VORN_PIPELINE_SAMPLER_UNITS) continue;
        // Any bit other than this sampler's own means a second kind of target on the unit. With
        // targets 1 and 2 on unit 5, the mask holds 2 when bit 4 arrives, and the program becomes
        // invalid. Two samplers with the same target may share a unit.
        if (unit_targets[unit] & ~bit) prog->samplers_valid = 0;
        unit_targets[unit] |= bit;
        if (unit < VORN_MAX_TEXTURE_UNIT_MASKS) sp->textures_used[unit] |= bit;
    }
}

// Common body for scalar and vector setters. All checks run before the first write, so a refused
// call changes nothing. Afterwards the value goes to core storage, then to the driver copies, and
// for samplers and images also to the unit tables of the linked stages.
void _vorn_set_uniform_values(gl_context_record *ctx, gl_glsl_program *prog, GLint location, GLsizei count,
                              const void *values, uint32_t kind, uint32_t components) {
    uint32_t element;
    gl_uniform_storage_entry *u = _vorn_uniform_at_location(ctx, prog, location, count, &element, "glUniform");
    if (u == nullptr) return;
    const glsl_type_desc *t = u->type;
    if (is_matrix(t)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniform%u(uniform \"%s\"@%d is matrix)", components, u->name,
                           location);
        return;
    }
    // Opaque types count as one component, so samplers and images are accepted from the
    // one-component setters alone.
    const uint32_t c = vector_elements(t);
    if (c != components) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniform%u(\"%s\"@%u has %u components, not %u)", components,
                           u->name, static_cast<unsigned>(location), c, components);
        return;
    }
    const uint32_t base = t->base_kind;
    bool match;
    switch (base) {
    // Bools take float, int and uint data and are converted below. Samplers take int only, images
    // int only and just on desktop contexts; other types need an exact match.
    case GLSL_KIND_BOOL: match = kind != GLSL_KIND_DOUBLE; break;
    case GLSL_KIND_SAMPLER: match = kind == GLSL_KIND_INT; break;
    case GLSL_KIND_IMAGE: match = kind == GLSL_KIND_INT && vorn_is_desktop(ctx); break;
    default: match = base == kind; break;
    }
    if (!match) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniform%u(\"%s\"@%d is %s, not %s)", components, u->name,
                           location, _vorn_base_kind_name(base), _vorn_base_kind_name(kind));
        return;
    }
    if (ctx->pipeline.current != nullptr && (ctx->pipeline.current->flags & GLSL_UNIFORMS))
        log_uniform_update(values, kind, components, 1, static_cast<uint32_t>(count), false, prog, location, u);
    const auto *words = static_cast<const uint32_t *>(values);
    if (base == GLSL_KIND_SAMPLER) {
        const int32_t limit = ctx->limits.max_combined_texture_image_units;
        for (GLsizei i = 0; i < count; ++i) {
            // The values are read as unsigned, so a negative unit such as -1 becomes 4294967295
            // and fails the same test. The whole array is checked first, so one bad entry keeps
            // the valid ones from being stored.
            if (limit < 0 || words[i] >= static_cast<uint32_t>(limit)) {
                _vorn_record_error(ctx, GL_INVALID_VALUE, "glUniform1i(invalid sampler/tex unit index for uniform %d)",
                                   location);
                return;
            }
        }
    } else if (base == GLSL_KIND_IMAGE) {
        const auto *ints = static_cast<const int32_t *>(values);
        for (GLsizei i = 0; i < count; ++i) {
            // Same rule for image units, here with signed values and therefore an explicit test
            // for negatives.
            if (ints[i] < 0 || ints[i] >= ctx->limits.max_image_units) {
                _vorn_record_error(ctx, GL_INVALID_VALUE, "glUniform1i(invalid image unit index for uniform %d)",
                                   location);
                return;
            }
        }
    }
    uint32_t n = static_cast<uint32_t>(count);
    // Values past the end of the array are dropped without an error: 4 elements, starting at 3,
    // with a count of 5 stores one. The subtraction cannot wrap, since the lookup guarantees
    // element < array_elements.
    if (u->array_elements != 0 && n > u->array_elements - element) n = u->array_elements - element;
    mark_constants(ctx);
    const uint32_t m = slot_width(t);
    uint32_t *dst = u->storage + element * c * m;
    if (base == GLSL_KIND_BOOL) {
        // Bools are stored in the representation the context asks for, which need not be 1.
        // Queries therefore test for nonzero and do not return the word itself.
        const uint32_t true_value = ctx->limits.uniform_boolean_true;
        for (uint32_t i = 0; i < n * c; ++i) {
            bool b;
            if (kind == GLSL_KIND_FLOAT) {
                float f;
                // The array is viewed as 32-bit words, so the float is recovered by copying its
                // bits.
                memcpy(&f, &words[i], 4);
                b = !(f == 0.0f);  // NaN is true, -0.0 false
            } else {
                b = words[i] != 0;
            }
            dst[i] = b ? true_value : 0;
        }
    } else {
        // Uniform and caller data have the same layout here, so the words are copied unchanged.
        // The cast makes the product size_t instead of 32 bits wide.
        memcpy(dst, values, static_cast<size_t>(n) * c * m * 4);
    }
    u->initialized = 1;
    // Has to follow the write above, because the driver copies are made from core storage. n is
    // the clamped count.
    if (u->driver_storage_count != 0) _vorn_copy_uniform_to_driver_storage(u, element, n);

    // A sampler's value picks a texture unit, so each linked stage that uses it needs its unit
    // table updated. Stages where the uniform is inactive are skipped.
    if (base == GLSL_KIND_SAMPLER) {
        bool flushed = false;
        for (uint32_t stage = 0; stage < VORN_SHADER_STAGES; ++stage) {
            gl_shader *linked = prog->linked_shaders[stage];
            if (linked == nullptr || !u->sampler_slot[stage].active) continue;
            // The stage's slots for an array are consecutive: a first slot of 4 and element 2
            // start at slot 6. The loop stops at 32, the number of slots it may touch.
            const uint32_t first = u->sampler_slot[stage].index + element;
            for (uint32_t j = 0; j < n && first + j < 32; ++j)
                linked->linked.sampler_units[first + j] = static_cast<uint8_t>(words[j]);
            gl_stage_program *sp = linked->program;
            if (sp == nullptr) continue;
            bool changed = false;
            // Only active samplers are compared. Setting a sampler to the unit it already has ends
            // here and avoids the state change and the driver call.
            for (uint32_t s = 0; s < 32; ++s)
                if ((linked->linked.active_samplers & (1u << s)) && linked->linked.sampler_units[s] != sp->sampler_units[s])
                    changed = true;
            if (!changed) continue;
            // The flush and the dirty bits are needed once per call, however many stages changed.
            if (!flushed) {
                vorn_flush_stored_vertices(ctx);
                ctx->new_state |= DIRTY_PROGRAM | DIRTY_TEXTURE;
                flushed = true;
            }
            memcpy(sp->sampler_units, linked->linked.sampler_units, sizeof sp->sampler_units);
            _vorn_update_program_sampler_units(prog, sp);
            // Called last, so the driver sees the new units and target masks. The hook is
            // optional.
            if (ctx->driver.NotifySamplerUniform != nullptr) ctx->driver.NotifySamplerUniform(ctx, sp->target, sp);
        }
    } else if (base == GLSL_KIND_IMAGE) {
        for (uint32_t stage = 0; stage < VORN_SHADER_STAGES; ++stage) {
            gl_shader *linked = prog->linked_shaders[stage];
            // Image units go into the linked shader without a comparison with the old ones; there
            // is no mask to rebuild as there is for samplers.
            if (linked == nullptr || !u->image_slot[stage].active) continue;
            const uint32_t first = u->image_slot[stage].index + element;
            for (uint32_t j = 0; j < n && first + j < 32; ++j)
                linked->linked.image_units[first + j] = static_cast<uint8_t>(words[j]);
        }
        // Set for any accepted image update, even if the units stay the same. The driver supplies
        // the flag's bits in the context.
        ctx->driver_dirty_bits |= ctx->glsl.new_image_units_flag;
    }
}

// Matrix counterpart of the setter above, with the same order: check, clamp, flush, store, copy to
// the driver. Storage is column after column, whatever order the caller used.
void _vorn_set_uniform_matrix_values(gl_context_record *ctx, gl_glsl_program *prog, uint32_t columns, uint32_t rows,
                                     GLint location, GLsizei count, GLboolean transpose, const void *values,
                                     uint32_t kind) {
    uint32_t element;
    gl_uniform_storage_entry *u = _vorn_uniform_at_location(ctx, prog, location, count, &element, "glUniformMatrix");
    if (u == nullptr) return;
    const glsl_type_desc *t = u->type;
    if (!is_matrix(t)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniformMatrix(non-matrix uniform)");
        return;
    }
    // Columns and rows must both match, so a 2x3 matrix does not fit a 3x2 uniform although both
    // hold 6 values.
    if (t->columns != columns || t->rows != rows) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniformMatrix(matrix size mismatch)");
        return;
    }
    // ES contexts before 3.0 refuse a transposed upload; elsewhere the transposition is done
    // below.
    if (transpose && ctx->api == API_OPENGLES2 && ctx->version < 30) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glUniformMatrix(matrix transpose is not GL_FALSE)");
        return;
    }
    // No conversion between float and double takes place for matrices.
    if (t->base_kind != kind) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniformMatrix%ux%u(\"%s\"@%d is %s, not %s)", columns, rows,
                           u->name, location, _vorn_base_kind_name(t->base_kind), _vorn_base_kind_name(kind));
        return;
    }
    if (ctx->pipeline.current != nullptr && (ctx->pipeline.current->flags & GLSL_UNIFORMS))
        log_uniform_update(values, kind, rows, columns, static_cast<uint32_t>(count), transpose, prog, location, u);
    uint32_t n = static_cast<uint32_t>(count);
    // As for vectors, matrices beyond the end of the array are dropped silently.
    if (u->array_elements != 0 && n > u->array_elements - element) n = u->array_elements - element;
    mark_constants(ctx);
    // Values per matrix; multiplied by the width in words this gives the distance between array
    // elements in storage.
    const uint32_t e = rows * columns;
    const uint32_t m = slot_width(t);
    uint32_t *dst = u->storage + element * e * m;
    // Without transpose the caller's data is already in storage order and is copied in one go.
    if (!transpose) {
        memcpy(dst, values, static_cast<size_t>(n) * e * m * 4);
    } else {
        const auto *src = static_cast<const uint8_t *>(values);
        auto *out = reinterpret_cast<uint8_t *>(dst);
        // Size of one value in bytes, 4 for float and 8 for double, so one loop serves both.
        const size_t w = m * 4;
        for (uint32_t i = 0; i < n; ++i) {
            // Input is row after row. For 2 columns and 3 rows, the value at r = 1, c = 1 is read
            // from index 1 * 2 + 1 = 3 and written to index 1 * 3 + 1 = 4.
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = 0; c < columns; ++c) memcpy(out + (c * rows + r) * w, src + (r * columns + c) * w, w);
            src += e * w;
            out += e * w;
        }
    }
    u->initialized = 1;
    if (u->driver_storage_count != 0) _vorn_copy_uniform_to_driver_storage(u, element, n);
}

// ---- pipeline sampler check ----

bool _vorn_pipeline_samplers_valid(gl_program_pipeline *pipe) {
    const glsl_type_desc *unit_type[VORN_PIPELINE_SAMPLER_UNITS] = {};
    uint32_t active = 0;
    for (const gl_glsl_program *prog : pipe->current_program) {
        if (prog == nullptr) continue;
        for (uint32_t i = 0; i < prog->num_uniform_storage; ++i) {
            const gl_uniform_storage_entry &u = prog->uniform_storage[i];
            if (u.type->base_kind != GLSL_KIND_SAMPLER || u.storage == nullptr) continue;
            // Counts uniforms, not elements: an array of samplers adds 1 here, although each of
            // its elements is checked for conflicts below.
            ++active;
            const uint32_t n = u.array_elements > 0 ? u.array_elements : 1;
            for (uint32_t j = 0; j < n; ++j) {
                // A sampler element is stored as one word that holds its unit, so element j is
                // simply word j.
                const uint32_t unit = u.storage[j];
                // Units at or above the array size must be skipped before indexing; samplers on
                // unit 0 take no part in the comparison.
                if (unit == 0 || unit >= VORN_PIPELINE_SAMPLER_UNITS) continue;
                if (unit_type[unit] == nullptr) {
                    unit_type[unit] = u.type;
                } else if (unit_type[unit] != u.type) {
                    pipe->info_log = pool_asprintf(pipe, "Texture unit %d is accessed both as %s and %s",
                                                   static_cast<int>(unit), unit_type[unit]->name, u.type->name);
                    return false;
                }
            }
        }
    }
    if (active > VORN_PIPELINE_SAMPLER_UNITS) {
        pipe->info_log = pool_asprintf(pipe, "the number of active samplers %d exceed the maximum %d",
                                       static_cast<int>(active), static_cast<int>(VORN_PIPELINE_SAMPLER_UNITS));
        return false;
    }
    return true;
}

// ---- value queries ----

namespace {

// Halves away from zero, computed in single precision; NaN gives 0 and the result stays in
// the 32-bit range.
int32_t float_to_int_away(float f) {
    // NaN is the one value not equal to itself. It has to be caught first, because converting it
    // to an integer is undefined.
    if (!(f == f)) return 0;
    // 2.5 becomes 3.0 and -2.5 becomes -3.0 before the cast cuts the fraction off.
    const float r = f >= 0.0f ? f + 0.5f : f - 0.5f;
    // As a float this constant is 2147483648, one past INT32_MAX, so every value that reaches the
    // cast fits.
    if (r >= 2147483647.0f) return INT32_MAX;
    if (r <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(r);
}
// Unlike the float version this cuts the fraction off: 2.9 gives 2 and -2.9 gives -2. NaN gives 0
// and values outside the 32-bit range stick to its ends.
int32_t double_to_int_trunc(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

}  // namespace

// Reads one element of a uniform and converts it to the type asked for. Nothing is written to out
// unless the location is valid and the whole result fits in buf_size bytes.
void _vorn_get_uniform_values(gl_context_record *ctx, GLuint program, GLint location, GLsizei buf_size, uint32_t kind,
                              void *out) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetUniformfv");
    uint32_t element;
    const gl_uniform_storage_entry *u = _vorn_uniform_at_location(ctx, prog, location, 1, &element, "glGetUniform");
    if (u == nullptr) {
        // The lookup lets -1 pass silently for the benefit of the setters; a query has no value to
        // return, so it is an error here.
        if (location == -1) _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetUniform(location=%d)", location);
        return;
    }
    const glsl_type_desc *t = u->type;
    // A whole matrix is returned, but of an array just the one element that the location names.
    const uint32_t elements = t->base_kind == GLSL_KIND_SAMPLER ? 1 : vector_elements(t) * matrix_columns(t);
    const uint32_t src_w = slot_width(t);
    const uint32_t *src = u->storage + element * elements * src_w;
    const uint32_t dst_w = kind == GLSL_KIND_DOUBLE ? 2 : 1;
    // Sized by the type asked for, not the stored one: a double mat3 has 9 values and needs 72
    // bytes as doubles or 36 as floats.
    const uint32_t required = 4 * elements * dst_w;
    // The negative test must come first, because the cast would turn a negative size into a huge
    // one that always passes.
    if (buf_size < 0 || required > static_cast<uint32_t>(buf_size)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glGetnUniform*vARB(out of bounds: bufSize is %d, but %u bytes are required)", buf_size,
                           required);
        return;
    }
    const uint32_t base = t->base_kind;
    // Types whose stored word already is the integer to return. Bool is left out, since its true
    // value depends on the context and has to become 1.
    const bool int_like = base == GLSL_KIND_INT || base == GLSL_KIND_UINT || base == GLSL_KIND_SAMPLER ||
                          base == GLSL_KIND_IMAGE;
    // In these cases source and result have the same width, so the required size is also the size
    // of the stored data.
    if (kind == base || ((kind == GLSL_KIND_INT || kind == GLSL_KIND_UINT) && int_like)) {
        memcpy(out, src, required);
        return;
    }
    auto *bytes = static_cast<uint8_t *>(out);
    for (uint32_t i = 0; i < elements; ++i) {
        const uint32_t *s = src + i * src_w;
        int32_t iv;
        uint32_t uv;
        float fv;
        double dv;
        // The same stored word is taken in each possible reading; the switches below use the one
        // that fits the declared type.
        memcpy(&iv, s, 4);
        memcpy(&uv, s, 4);
        memcpy(&fv, s, 4);
        // The second word belongs to this value only for doubles. For other types, reading 8 bytes
        // could run past the end of storage.
        if (src_w == 2) memcpy(&dv, s, 8);
        else dv = 0.0;
        if (kind == GLSL_KIND_FLOAT) {
            float r;
            switch (base) {
            case GLSL_KIND_UINT: r = static_cast<float>(uv); break;
            case GLSL_KIND_BOOL: r = uv != 0 ? 1.0f : 0.0f; break;
            case GLSL_KIND_DOUBLE: r = static_cast<float>(dv); break;
            // Int, sampler and image values land here; a float uniform was already copied as it
            // is.
            default: r = static_cast<float>(iv); break;
            }
            memcpy(bytes + i * 4, &r, 4);
        } else if (kind == GLSL_KIND_DOUBLE) {
            double r;
            switch (base) {
            case GLSL_KIND_UINT: r = uv; break;
            case GLSL_KIND_BOOL: r = uv != 0 ? 1.0 : 0.0; break;
            case GLSL_KIND_FLOAT: r = fv; break;
            default: r = iv; break;
            }
            memcpy(bytes + i * 8, &r, 8);
        } else {
            int32_t r;
            // Asking for int or uint. Integer and opaque types were copied above, so the default
            // case is left with bools, which become 1 or 0.
            switch (base) {
            case GLSL_KIND_FLOAT: r = float_to_int_away(fv); break;
            case GLSL_KIND_DOUBLE: r = double_to_int_trunc(dv); break;
            default: r = uv != 0 ? 1 : 0; break;
            }
            memcpy(bytes + i * 4, &r, 4);
        }
    }
}

// ---- names, locations and indices ----

int64_t _vorn_parse_subscript_suffix(const char *name, const char **end) {
    // Reads a trailing subscript backwards from the closing bracket: "color[12]" returns 12 and
    // sets *end to the opening bracket, so the base name is the part before it. -1 means there is
    // no valid subscript, and *end is then left unwritten.
    const size_t len = strlen(name);
    if (len < 2 || name[len - 1] != ']') return -1;
    size_t open = len - 1;
    while (open > 0 && name[open - 1] >= '0' && name[open - 1] <= '9') --open;
    // The digits must directly follow an opening bracket, so "a12]" and "a[x1]" are rejected. In
    // "a[1][2]" only the last subscript is read.
    if (open == 0 || name[open - 1] != '[') return -1;
    const size_t digits = len - 1 - open;
    // "a[0]" is valid, "a[01]" is not, so an element cannot be named in two ways.
    if (digits > 1 && name[open] == '0') return -1;  // leading zero
    // At most 9 digits keeps the value at or below 999999999, which fits in 32 bits.
    if (digits > 9) return -1;
    int64_t v = 0;
    for (size_t i = open; i < len - 1; ++i) v = v * 10 + (name[i] - '0');
    *end = name + open - 1;
    return v;
}

// ---- entry points other than the generated setters ----

void GLAPIENTRY _vorn_GetUniformfv(GLuint program, GLint location, GLfloat *params) {
    // Plain queries carry no buffer size. INT32_MAX lets the shared size check pass, so the caller
    // has to supply enough room for the uniform's type.
    _vorn_get_uniform_values(vorn_current(), program, location, INT32_MAX, GLSL_KIND_FLOAT, params);
}
void GLAPIENTRY _vorn_GetUniformiv(GLuint program, GLint location, GLint *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, INT32_MAX, GLSL_KIND_INT, params);
}
void GLAPIENTRY _vorn_GetUniformuiv(GLuint program, GLint location, GLuint *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, INT32_MAX, GLSL_KIND_UINT, params);
}
void GLAPIENTRY _vorn_GetUniformdv(GLuint program, GLint location, GLdouble *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, INT32_MAX, GLSL_KIND_DOUBLE, params);
}
void GLAPIENTRY _vorn_GetnUniformfvARB(GLuint program, GLint location, GLsizei bufSize, GLfloat *params) {
    // The sized variants hand on the caller's bufSize in bytes, and a result that does not fit is
    // refused as a whole.
    _vorn_get_uniform_values(vorn_current(), program, location, bufSize, GLSL_KIND_FLOAT, params);
}
void GLAPIENTRY _vorn_GetnUniformivARB(GLuint program, GLint location, GLsizei bufSize, GLint *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, bufSize, GLSL_KIND_INT, params);
}
void GLAPIENTRY _vorn_GetnUniformuivARB(GLuint program, GLint location, GLsizei bufSize, GLuint *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, bufSize, GLSL_KIND_UINT, params);
}
void GLAPIENTRY _vorn_GetnUniformdvARB(GLuint program, GLint location, GLsizei bufSize, GLdouble *params) {
    _vorn_get_uniform_values(vorn_current(), program, location, bufSize, GLSL_KIND_DOUBLE, params);
}

GLint GLAPIENTRY _vorn_GetUniformLocation(GLuint program, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetUniformLocation");
    if (prog == nullptr) return -1;
    // An unlinked program is an error, whereas a null name below just gives -1.
    if (!prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetUniformLocation(program not linked)");
        return -1;
    }
    if (name == nullptr) return -1;
    return _vorn_resource_location_by_name(prog, GL_UNIFORM, name);
}

// Writes one index per name, in the same order. Errors for the extension, the program and the
// count are raised before the first write, so indices stays unchanged in those cases.
void GLAPIENTRY _vorn_GetUniformIndices(GLuint program, GLsizei count, const GLchar *const *names, GLuint *indices) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetUniformIndices");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetUniformIndices");
    if (prog == nullptr) return;
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetUniformIndices(uniformCount < 0)");
        return;
    }
    for (GLsizei i = 0; i < count; ++i) {
        // A null entry in names gets GL_INVALID_INDEX and does not stop the entries after it.
        indices[i] = names[i] != nullptr
                         ? _vorn_resource_index(prog, _vorn_find_resource_by_name(prog, GL_UNIFORM, names[i], nullptr))
                         : GL_INVALID_INDEX;
    }
}
