// Uniform storage: one record per active uniform leaf, the shared value array, per-stage
// opaque slots, the location table, and the link-time initialisers and bindings.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_resource_walk.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Gives the number of 32-bit words a leaf takes in the shared value array. A sampler or subroutine
// takes one word per element, so an array of 4 samplers takes 4. The counting and the parcelling
// walk must both use this figure, or the value pointers would run past the allocation.
uint32_t values_of(const glsl_type_desc *t) {
    const glsl_type_desc *e = t->is_array() ? t->element : t;
    if (e->is_sampler() || e->is_subroutine()) return t->is_array() ? t->length : 1;
    return glsl_type_component_slots(t);
}

bool in_any_block(const ir_variable *v) { return v->iface_type != nullptr; }

// First of two walks over the uniforms. It gives each distinct name an id and adds up the storage
// needed. The totals for storage run across all stages, while the per-stage numbers are restarted
// by reset_stage.
class count_uniform_size : public program_resource_visitor {
public:
    uint32_t num_active = 0, num_values = 0;
    // Per stage; subroutine_uniforms counts uniforms (an array once), subroutines their values.
    uint32_t samplers = 0, images = 0, components = 0, subroutines = 0, subroutine_uniforms = 0;
    // Set by the caller before each variable is walked.
    bool in_block = false;
    name_index_map *map;
    explicit count_uniform_size(name_index_map *m) : map(m) {}
    void reset_stage() { samplers = images = components = subroutines = subroutine_uniforms = 0; }

    void visit_leaf(const glsl_type_desc *type, const char *name, bool) override {
        // These counters grow for every stage that declares the uniform, even when its name is
        // already known. An image counts both as an image and as components, and plain members of
        // a block are left out of the components.
        const uint32_t v = values_of(type);
        if (glsl_type_has_subroutine(type))
            subroutines += v, subroutine_uniforms++;
        else if (glsl_type_has_sampler(type))
            samplers += v;
        else if (glsl_type_has_image(type))
            images += v, components += v;
        else if (!in_block)
            components += v;
        uint32_t index;
        // Only a new name adds a record and value words, so a uniform shared by two stages is
        // stored once. Ids are the record index plus 1, which leaves 0 free to mean that there is
        // no record.
        if (!map->get(index, name)) {
            map->put(num_active + 1, name);
            num_active++;
            num_values += v;
        }
    }
};

// Second walk, in which the records are filled. It relies on the ids from count_uniform_size and
// therefore has to see the same variables under the same names.
class parcel_out_uniform_storage : public program_resource_visitor {
public:
    int32_t block_index = -1;
    uint32_t offset = 0;
    uint32_t stage = 0;
    name_index_map *map;
    gl_uniform_storage_entry *storage;
    gl_glsl_program *prog;
    uint32_t next_sampler = 0, next_image = 0, next_subroutine = 0;
    uint32_t targets[32] = {};
    // Next free word of the shared value array. It runs on through all stages and is not touched
    // by start_stage.
    uint32_t *next_value;
    const ir_variable *var = nullptr;
    // Number of locations already used up by the leaves of the current variable, for structs with
    // an explicit location.
    uint32_t field_counter = 0;
    uint32_t used_samplers = 0, shadow_samplers = 0;

    parcel_out_uniform_storage(gl_glsl_program *p, name_index_map *m, gl_uniform_storage_entry *s, uint32_t *values)
        : map(m), storage(s), prog(p), next_value(values) {}

    // Opaque slots are numbered from 0 in each stage, so their counters and masks restart here.
    void start_stage(uint32_t s) {
        stage = s;
        next_sampler = next_image = next_subroutine = 0;
        used_samplers = shadow_samplers = 0;
        memset(targets, 0, sizeof targets);
    }

    void parcel_variable(const ir_variable *v) {
        var = v;
        field_counter = 0;
        block_index = -1;
        offset = 0;
        if (v->iface_type) {
            const bool instance = v->is_interface_instance();
            const char *iface = v->iface_type->name;
            const size_t n = strlen(iface);
            for (uint32_t i = 0; i < prog->num_uniform_blocks; i++) {
                const char *b = prog->uniform_blocks[i].name;
                // The elements of a block array are separate blocks named with an index, so the
                // array matches the first block whose name continues with a bracket. For the
                // interface Light, Light[0] matches and Lights[0] does not.
                const bool hit =
                    instance && v->type->is_array() ? strncmp(b, iface, n) == 0 && b[n] == '[' : strcmp(b, iface) == 0;
                if (hit) {
                    block_index = static_cast<int32_t>(i);
                    break;
                }
            }
            // For a member of a block without an instance name, the location is its index in the
            // member table, as set by set_block_member_locations. The walk then starts at the
            // offset laid out for that member.
            if (!instance && block_index >= 0 && v->location >= 0 &&
                static_cast<uint32_t>(v->location) < prog->uniform_blocks[block_index].member_count)
                offset = prog->uniform_blocks[block_index].members[v->location].offset;
            // The block type is walked under the block's name, not the name of the instance.
            // link_assign_uniform_storage counts it the same way, and the id lookup depends on
            // that.
            if (instance) {
                walk_named_type(v->iface_type, iface);
                return;
            }
        }
        walk_variable(v);
    }

    // Left empty because visit_leaf_detailed does the work and needs the matrix layout as well.
    void visit_leaf(const glsl_type_desc *, const char *, bool) override {}
    // A struct in a block starts at its own std140 alignment. leave_struct rounds up once more, so
    // that whatever follows the struct also starts on that boundary.
    void enter_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        if (block_index >= 0) offset = link_align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
    void leave_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        if (block_index >= 0) offset = link_align_to(offset, glsl_type_std140_alignment(t, row_major));
    }

    void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major, const glsl_type_desc *,
                             bool) override {
        uint32_t id;
        if (!map->get(id, name) || id == 0) return;
        gl_uniform_storage_entry &e = storage[id - 1];
        const uint32_t ae = type->is_array() ? type->length : 0;
        const glsl_type_desc *base = type->is_array() ? type->element : type;
        if (base->is_sampler()) {
            // The index has to fit in a byte, so it is capped at 255. The 1 marks the uniform as
            // active in this stage.
            e.sampler_slot[stage] = {static_cast<uint8_t>(std::min(next_sampler, 255u)), 1};
            const uint32_t first = next_sampler;
            next_sampler += link_at_least_one(ae);
            // The masks and targets cover the first 32 samplers; the cap also keeps the shift
            // below the width of the word. An array of 3 that follows two other samplers takes
            // slots 2, 3 and 4 and adds 0x1C to the mask.
            for (uint32_t u = first; u < std::min(next_sampler, 32u); u++) {
                targets[u] = static_cast<uint32_t>(glsl_type_sampler_target_index(base));
                used_samplers |= 1u << u;
                if (base->is_shadow) shadow_samplers |= 1u << u;
            }
        }
        if (base->is_image()) {
            e.image_slot[stage] = {static_cast<uint8_t>(std::min(next_image, 255u)), 1};
            next_image += link_at_least_one(ae);
        }
        if (base->is_subroutine()) {
            e.subroutine_slot[stage] = {static_cast<uint8_t>(std::min(next_subroutine, 255u)), 1};
            next_subroutine += link_at_least_one(ae);
        }
        // A record filled by an earlier stage is left alone from here on. The opaque slots have to
        // be handled before this test because each stage has its own. Built-ins have no storage
        // pointer, so their flag is tested as well.
        if (e.storage || e.builtin) return;

        if (var->has_bit(ir_var_bits::explicit_location)) {
            // The leaves of a struct take consecutive locations. With the struct at location 10
            // and the members vec4 a, float b[3] and vec4 c, a gets 10, b gets 11 and c gets 14.
            if (var->type->without_array()->is_struct()) {
                e.remap_location = var->location + static_cast<int32_t>(field_counter);
                field_counter += link_at_least_one(ae);
            } else {
                e.remap_location = var->location;
            }
        } else {
            // The value -1 asks link_assign_uniform_storage to choose a location later.
            e.remap_location = -1;
        }
        e.name = pool_strdup(storage, name);
        e.type = base;
        e.array_elements = ae;
        e.initialized = 0;
        e.atomic_buffer_index = -1;
        e.hidden = var->declaration_origin() == 3;
        e.builtin = strncmp(name, "gl_", 3) == 0;
        e.storage = e.builtin ? nullptr : next_value;
        if (block_index >= 0) {
            const bool matrix = link_is_matrix_leaf(type);
            e.block_index = block_index;
            // The offset is rounded up before the member is placed, then moved past it. With 4
            // bytes used, a vec3 goes to 16 and ends at 28, where a following float fits without
            // padding.
            e.offset = static_cast<int32_t>(link_align_to(offset, glsl_type_std140_alignment(type, row_major)));
            offset = static_cast<uint32_t>(e.offset) + glsl_type_std140_size(type, row_major);
            // In std140 the elements of an array lie at multiples of 16 bytes, so a float array
            // has a stride of 16.
            e.array_stride = ae ? static_cast<int32_t>(link_align_to(glsl_type_std140_size(base, row_major), 16)) : 0;
            if (matrix) {
                const glsl_type_desc *m = type->without_array();
                // The stored vectors are rows for a row-major matrix and columns otherwise. A
                // matrix with 3 rows of floats stored by column needs 12 bytes a vector, rounded
                // up to 16; with doubles it needs 24, rounded up to 32.
                const uint32_t vec = (row_major ? m->columns : m->rows) * (m->is_double() ? 8u : 4u);
                e.matrix_stride = static_cast<int32_t>(link_align_to(vec, 16));
                e.row_major = row_major;
            } else {
                e.matrix_stride = 0;
                e.row_major = 0;
            }
        } else {
            // Outside a block there is no memory layout, which -1 expresses for the index, the
            // offset and both strides.
            e.block_index = -1;
            e.offset = e.matrix_stride = e.array_stride = -1;
            e.row_major = 0;
        }
        // Moves on for built-ins too, although they get no pointer, because the counting walk
        // included their words.
        next_value += values_of(type);
    }
};

// Block members take the index of their member record as location.
void set_block_member_locations(gl_shader *sh) {
    link_each_variable(sh->ir, [&](ir_variable *v) {
        if (!link_is_uniform_like(v) || !v->iface_type) return;
        if (v->is_interface_instance()) {
            // The whole block is walked for an instance, so there is no single member to point at.
            v->location = 0;
            return;
        }
        const bool record = v->type->is_struct();
        const bool record_array = v->type->is_array() && v->type->without_array()->is_struct();
        const size_t n = strlen(v->name);
        for (uint32_t b = 0; b < sh->linked.num_uniform_blocks; b++) {
            const gl_uniform_block_entry *blk = sh->linked.uniform_blocks[b];
            for (uint32_t m = 0; m < blk->member_count; m++) {
                const char *name = blk->members[m].name;
                // The member table lists leaves, so a struct is found by its first leaf: s matches
                // s.color, and an array of structs matches s[0].color. Testing the character after
                // the name keeps s from matching a member called size.
                const bool hit = record         ? strncmp(name, v->name, n) == 0 && name[n] == '.'
                                 : record_array ? strncmp(name, v->name, n) == 0 && name[n] == '['
                                                : strcmp(name, v->name) == 0;
                if (hit) {
                    v->location = static_cast<int32_t>(m);
                    return;
                }
            }
        }
    });
}

// ---- Initialisers ----

gl_uniform_storage_entry *find_uniform_storage(gl_glsl_program *prog, const char *name) {
    uint32_t id;
    // Ids are the record index plus 1. num_uniform_storage stays 0 until
    // link_assign_uniform_storage has finished its tables, so lookups before that point find
    // nothing.
    if (!prog->uniform_names || !prog->uniform_names->get(id, name) || id == 0 || id > prog->num_uniform_storage)
        return nullptr;
    return &prog->uniform_storage[id - 1];
}

// The destination is counted in 32-bit words. Int, uint and float values keep their bit pattern,
// and true is written as the value the caller passes in.
void copy_constant_values(uint32_t *dst, const ir_constant *k, uint32_t kind, uint32_t n, uint32_t boolean_true) {
    for (uint32_t i = 0; i < n; i++) {
        switch (kind) {
        case GLSL_KIND_UINT:
        case GLSL_KIND_INT:
        case GLSL_KIND_FLOAT:
        case GLSL_KIND_SAMPLER: dst[i] = k->value.u[i]; break;
        // A double takes two words, so component 1 lands in words 2 and 3. The bytes are copied
        // because the destination is only an array of 32-bit words.
        case GLSL_KIND_DOUBLE: memcpy(&dst[2 * i], &k->value.d[i], sizeof(double)); break;
        case GLSL_KIND_BOOL: dst[i] = k->value.b[i] ? boolean_true : 0; break;
        default: break;
        }
    }
}

void link_set_opaque_binding(gl_glsl_program *prog, const char *name, int binding) {
    gl_uniform_storage_entry *e = find_uniform_storage(prog, name);
    if (!e || !e->storage) return;
    const uint32_t n = link_at_least_one(e->array_elements);
    // The elements of an array take consecutive units: binding 3 on an array of 4 stores 3, 4, 5
    // and 6.
    for (uint32_t i = 0; i < n; i++) e->storage[i] = static_cast<uint32_t>(binding + static_cast<int>(i));
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const bool sampler = e->type->is_sampler() && e->sampler_slot[s].active;
        const bool image = e->type->is_image() && e->image_slot[s].active;
        if (!sampler && !image) continue;
        uint8_t *units = sampler ? sh->linked.sampler_units : sh->linked.image_units;
        const uint32_t first = sampler ? e->sampler_slot[s].index : e->image_slot[s].index;
        // Copies the units into the table of each stage that uses the uniform, starting at its
        // slot in that stage. With slot 5 and the units 3 and 4, entries 5 and 6 become 3 and 4.
        // Entries from 32 on are left out.
        for (uint32_t i = 0; i < n && first + i < 32; i++) units[first + i] = static_cast<uint8_t>(e->storage[i]);
    }
    e->initialized = 1;
}

void link_set_block_binding(gl_glsl_program *prog, const char *name, int binding) {
    for (uint32_t b = 0; b < prog->num_uniform_blocks; b++) {
        if (strcmp(prog->uniform_blocks[b].name, name) != 0) continue;
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
            gl_shader *sh = prog->linked_shaders[s];
            // The program and each stage number their blocks separately, so the program's index is
            // translated first.
            const int32_t index = prog->stage_block_index[s] ? prog->stage_block_index[s][b] : -1;
            if (sh && index >= 0) sh->linked.uniform_blocks[index]->binding = static_cast<uint32_t>(binding);
        }
        return;
    }
}

// Splits the constant along the type until it reaches a leaf that has a record. The names built on
// the way, such as s.color or s[1].color, must match those of the storage walk.
void link_store_initializer(gl_glsl_program *prog, const char *name, const glsl_type_desc *type, const ir_constant *k,
                            uint32_t boolean_true) {
    if (!k) return;
    if (type->is_struct()) {
        // Members of the constant are paired with members of the type by position, and the shorter
        // of the two ends the loop.
        const exec_node *m = k->members.head();
        for (uint32_t i = 0; i < type->length && !m->is_tail_sentinel(); i++, m = m->next) {
            char *field = pool_asprintf(nullptr, "%s.%s", name, type->members[i].name);
            if (!field) return;
            link_store_initializer(prog, field, type->members[i].type,
                                   static_cast<const ir_constant *>(ir_instruction::from_link(const_cast<exec_node *>(m))),
                                   boolean_true);
            pool_free(field);
        }
        return;
    }
    if (type->is_array() && type->element->is_struct()) {
        for (uint32_t i = 0; i < type->length && k->elements; i++) {
            char *element = pool_asprintf(nullptr, "%s[%u]", name, i);
            if (!element) return;
            link_store_initializer(prog, element, type->element, k->elements[i], boolean_true);
            pool_free(element);
        }
        return;
    }
    gl_uniform_storage_entry *e = find_uniform_storage(prog, name);
    // A uniform without a record, or a built-in without storage, is skipped silently.
    if (!e || !e->storage) return;
    if (type->is_array() && k->elements) {
        // Arrays of arrays are copied element by element down to their numeric leaves.
        uint32_t at = 0;
        // The lambda receives itself as an argument so that it can recurse. The write position is
        // shared by all levels, so the leaves are packed without gaps: an array of two vec3 fills
        // words 0 to 2 and then 3 to 5.
        auto copy = [&](auto &&self, const ir_constant *c) -> void {
            if (c->type->is_array()) {
                for (uint32_t i = 0; i < c->type->length && c->elements; i++)
                    if (c->elements[i]) self(self, c->elements[i]);
                return;
            }
            const uint32_t n = c->type->components();
            copy_constant_values(e->storage + at, c, c->type->base_kind, n, boolean_true);
            at += c->type->is_double() ? 2 * n : n;
        };
        // Bounded by both the record and the constant, so an array that is shorter in storage than
        // in its initializer is not overrun.
        for (uint32_t i = 0; i < link_at_least_one(e->array_elements) && i < k->type->length; i++)
            if (k->elements[i]) copy(copy, k->elements[i]);
    } else {
        copy_constant_values(e->storage, k, k->type->base_kind, k->type->components(), boolean_true);
        if (e->type->is_sampler()) {
            for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
                gl_shader *sh = prog->linked_shaders[s];
                if (sh && e->sampler_slot[s].active && e->sampler_slot[s].index < 32)
                    sh->linked.sampler_units[e->sampler_slot[s].index] = static_cast<uint8_t>(e->storage[0]);
            }
        }
    }
    e->initialized = 1;
}

// Largest constant index of every uniform array the code uses (the whole array for others).
class uniform_access_visitor : public ir_hierarchical_visitor {
public:
    static void widen(ir_variable *v, int32_t i) {
        // The value only grows, so the order in which the uses are visited does not matter.
        if (i > v->max_access) v->max_access = i;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *base = d->array->as_dereference_variable();
        if (!base || base->var->mode() != ir_var_uniform || !base->var->type->is_array()) return walk_continue;
        ir_constant *k = d->index->evaluate_constant(nullptr);
        // For an array of 10, the constant index 3 records 3. An index unknown at link time
        // records 9, which stands for the whole array.
        widen(base->var, k ? k->value.i[0] : static_cast<int32_t>(base->var->type->length) - 1);
        // The children are skipped below, because a visit to the base variable would count as a
        // use of the whole array. The index is therefore walked by hand, as it may contain other
        // uniform arrays.
        d->index->accept_hierarchical(this);
        return walk_continue_with_parent;
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (d->var->mode() == ir_var_uniform && d->var->type->is_array())
            widen(d->var, static_cast<int32_t>(d->var->type->length) - 1);
        return walk_continue;
    }
};

}  // namespace

// Grows the table but does not shrink it. After a failed allocation both the table pointer and the
// count are unchanged.
bool link_grow_remap(gl_uniform_storage_entry ***table, uint32_t *count, uint32_t new_count, void *parent) {
    if (new_count <= *count) return true;
    auto *t = static_cast<gl_uniform_storage_entry **>(
        pool_realloc_array(parent, *table, sizeof(gl_uniform_storage_entry *), new_count));
    if (!t) return false;
    // Null marks a location that nobody has claimed, which link_claim_explicit_locations tests
    // for.
    for (uint32_t i = *count; i < new_count; i++) t[i] = nullptr;
    *table = t;
    *count = new_count;
    return true;
}

// Counts the uniforms of all stages, allocates the records and values in one go, fills them in a
// second walk, and then assigns locations. Image access and initial values come last, since they
// look records up by name. The blocks of each stage have to be laid out before this runs. It
// returns false after reporting a lack of memory.
bool link_assign_uniform_storage(gl_glsl_program *prog, uint32_t boolean_true) {
    // Results of an earlier run are dropped first. The location table is kept, since explicit
    // locations may already be reserved in it.
    pool_free(prog->uniform_storage);
    prog->uniform_storage = nullptr;
    prog->num_uniform_storage = prog->num_hidden_uniforms = 0;
    if (prog->uniform_names)
        prog->uniform_names->clear();
    else
        prog->uniform_names = name_index_map_new();
    if (!prog->uniform_names || !prog->uniform_names->ht) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }

    // One counter serves all stages, so that a name seen in two of them gets a single record.
    count_uniform_size counter(prog->uniform_names);
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        memset(sh->linked.sampler_units, 0, sizeof sh->linked.sampler_units);
        memset(sh->linked.image_units, 0, sizeof sh->linked.image_units);
        set_block_member_locations(sh);
        counter.reset_stage();
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (!link_is_uniform_like(v)) return;
            counter.in_block = in_any_block(v);
            if (v->is_interface_instance())
                counter.walk_named_type(v->iface_type, v->iface_type->name);
            else
                counter.walk_variable(v);
        });
        sh->linked.num_samplers = counter.samplers;
        sh->linked.num_images = counter.images;
        sh->linked.num_subroutine_uniforms = counter.subroutine_uniforms;
        sh->linked.num_uniform_components = counter.components;
        uint32_t combined = counter.components;
        // Block sizes are in bytes and a component has 4, so a block of 256 bytes adds 64.
        for (uint32_t b = 0; b < sh->linked.num_uniform_blocks; b++)
            combined += sh->linked.uniform_blocks[b]->data_size / 4;
        sh->linked.num_combined_uniform_components = combined;
    }
    // Without uniforms the link succeeds with no records, and the location and initializer steps
    // are skipped.
    if (counter.num_active == 0) return true;

    // The records must start zeroed, because visit_leaf_detailed takes a null storage pointer to
    // mean that a record has not been filled yet.
    auto *storage = static_cast<gl_uniform_storage_entry *>(
        pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), counter.num_active));
    auto *values = storage
                       ? static_cast<uint32_t *>(pool_zalloc_array(storage, 4, link_at_least_one(counter.num_values)))
                       : nullptr;
    if (!values) {
        pool_free(storage);
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    prog->uniform_storage = storage;  // visible to the block lookups of the walk
    // A stage that never declares a uniform leaves it without a slot there.
    for (uint32_t i = 0; i < counter.num_active; i++)
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++)
            storage[i].sampler_slot[s] = storage[i].image_slot[s] = storage[i].subroutine_slot[s] =
                gl_opaque_slot{255, 0};
    parcel_out_uniform_storage parcel(prog, prog->uniform_names, storage, values);
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        parcel.start_stage(s);
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (link_is_uniform_like(v)) parcel.parcel_variable(v);
        });
        sh->linked.active_samplers = parcel.used_samplers;
        sh->linked.shadow_samplers = parcel.shadow_samplers;
        memcpy(sh->linked.sampler_targets, parcel.targets, sizeof parcel.targets);
    }

    // Hidden entries go last, each group in its order; the name map follows.
    std::stable_partition(storage, storage + counter.num_active,
                          [](const gl_uniform_storage_entry &e) { return !e.hidden; });
    // The partition moved records, so the old ids no longer fit. For a, h, b with h hidden, the
    // order becomes a, b, h and the id of b changes from 3 to 2. The location tables below store
    // pointers to records and so have to be filled after the move.
    prog->uniform_names->clear();
    uint32_t hidden = 0;
    for (uint32_t i = 0; i < counter.num_active; i++) {
        hidden += storage[i].hidden;
        prog->uniform_names->put(i + 1, storage[i].name);
    }

    auto is_subroutine = [](const gl_uniform_storage_entry &e) { return e.type->is_subroutine(); };
    for (uint32_t i = 0; i < counter.num_active; i++) {
        gl_uniform_storage_entry &e = storage[i];
        // Explicit locations are filled in first, so that the table already covers them when the
        // other uniforms are placed.
        if (is_subroutine(e) || e.remap_location < 0) continue;
        const uint32_t end = static_cast<uint32_t>(e.remap_location) + link_at_least_one(e.array_elements);
        if (!link_grow_remap(&prog->uniform_remap, &prog->num_uniform_remap, end, prog)) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return false;
        }
        // An array takes one location per element, all pointing at the same record: location 7
        // with 3 elements fills 7, 8 and 9. The reserved markers of uniforms that turned out
        // active are overwritten here.
        for (uint32_t l = static_cast<uint32_t>(e.remap_location); l < end; l++) prog->uniform_remap[l] = &e;
    }
    for (uint32_t i = 0; i < counter.num_active; i++) {
        gl_uniform_storage_entry &e = storage[i];
        if (is_subroutine(e) || e.builtin || e.remap_location >= 0) continue;
        // The remaining uniforms are appended at the end, so they cannot land on a reserved
        // location; gaps below are not reused. With a table of 10, an array of 2 gets locations 10
        // and 11.
        const uint32_t first = prog->num_uniform_remap;
        if (!link_grow_remap(&prog->uniform_remap, &prog->num_uniform_remap,
                             first + link_at_least_one(e.array_elements), prog)) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return false;
        }
        for (uint32_t l = first; l < prog->num_uniform_remap; l++) prog->uniform_remap[l] = &e;
        e.remap_location = static_cast<int32_t>(first);
    }
    // Subroutine uniforms follow the same order in the table of each stage: pass 0 places the
    // explicit locations, and pass 1 appends the rest behind them.
    for (uint32_t pass = 0; pass < 2; pass++) {
        for (uint32_t i = 0; i < counter.num_active; i++) {
            gl_uniform_storage_entry &e = storage[i];
            if (!is_subroutine(e) || (pass == 0) != (e.remap_location >= 0)) continue;
            const int32_t explicit_location = e.remap_location;
            for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
                gl_shader *sh = prog->linked_shaders[s];
                if (!sh || !e.subroutine_slot[s].active) continue;
                gl_linked_shader_data &d = sh->linked;
                const uint32_t first =
                    pass == 0 ? static_cast<uint32_t>(explicit_location) : d.num_subroutine_uniform_locations;
                if (!link_grow_remap(&d.subroutine_uniform_remap, &d.num_subroutine_uniform_locations,
                                     first + link_at_least_one(e.array_elements), sh)) {
                    link_report_error(prog, LM_OUT_OF_MEMORY);
                    return false;
                }
                for (uint32_t l = first; l < first + link_at_least_one(e.array_elements); l++)
                    d.subroutine_uniform_remap[l] = &e;
                if (pass == 1) e.remap_location = static_cast<int32_t>(first);
            }
        }
    }

    // From here on find_uniform_storage accepts the ids, which the image loop and the initializers
    // below depend on.
    prog->num_uniform_storage = counter.num_active;
    prog->num_hidden_uniforms = hidden;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (v->mode() != ir_var_uniform || !glsl_type_has_image(v->type)) return;
            gl_uniform_storage_entry *e = find_uniform_storage(prog, v->name);
            if (!e || !e->image_slot[s].active) return;
            // Access is recorded for each stage separately, as the qualifiers are read from that
            // stage's own declaration.
            const GLenum access = (v->qualifiers2 & ir_var_bits::image_read_only)    ? GL_READ_ONLY
                                  : (v->qualifiers2 & ir_var_bits::image_write_only) ? GL_WRITE_ONLY
                                                                                     : GL_READ_WRITE;
            for (uint32_t u = e->image_slot[s].index;
                 u < e->image_slot[s].index + link_at_least_one(e->array_elements) && u < 32; u++)
                sh->linked.image_access[u] = access;
        });
    }
    // Runs last because it writes through the storage pointers and opaque slots that were set up
    // above.
    link_apply_uniform_initializers(prog, boolean_true);
    return true;
}

void link_apply_uniform_initializers(gl_glsl_program *prog, uint32_t boolean_true) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (!link_is_uniform_like(v)) return;
            // An explicit binding takes precedence: a variable that has one does not get its
            // initializer stored.
            if (v->has_bit(ir_var_bits::explicit_binding)) {
                const glsl_type_desc *bare = v->type->without_array();
                if (bare->is_sampler() || bare->is_image()) {
                    link_set_opaque_binding(prog, v->name, v->binding);
                } else if (v->iface_type) {
                    if (v->is_interface_instance() && v->type->is_array()) {
                        // Each element of a block array is a block of its own. Binding 2 on Light
                        // with 3 elements gives 2 to Light[0], 3 to Light[1] and 4 to Light[2].
                        for (uint32_t i = 0; i < v->type->length; i++) {
                            char *name = pool_asprintf(nullptr, "%s[%u]", v->iface_type->name, i);
                            if (name) link_set_block_binding(prog, name, v->binding + static_cast<int>(i));
                            pool_free(name);
                        }
                    } else {
                        link_set_block_binding(prog, v->iface_type->name, v->binding);
                    }
                }
            } else if (v->constant_init) {
                // A uniform's initializer is its constant initial value (its constant value
                // is that of a const variable, which a uniform never is).
                link_store_initializer(prog, v->name, v->type, v->constant_init, boolean_true);
            }
        });
    }
}

// Cuts each uniform array to the highest element that any stage uses. link_assign_uniform_storage
// takes its sizes from the variable types, so the cut saves storage only if it comes first.
void link_shrink_uniform_arrays(gl_glsl_program *prog) {
    uniform_access_visitor access;
    // All stages are measured before the first array is resized, since the new length depends on
    // the uses in every stage.
    for (gl_shader *sh : prog->linked_shaders)
        if (sh) access.run(sh->ir);
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            // Arrays in blocks keep their length because it is part of the block's memory layout.
            if (v->mode() != ir_var_uniform || !v->type->is_array() || v->iface_type) return;
            if (v->type->element->base_kind == GLSL_KIND_ATOMIC_UINT || glsl_type_has_subroutine(v->type)) return;
            int32_t largest = v->max_access;
            for (gl_shader *other : prog->linked_shaders) {
                if (!other) continue;
                link_each_variable(other->ir, [&](ir_variable *o) {
                    // Stages have separate variables for one uniform, so they are matched by name.
                    // All of them arrive at the same maximum and keep equal types.
                    if (o->mode() == ir_var_uniform && strcmp(o->name, v->name) == 0 && o->max_access > largest)
                        largest = o->max_access;
                });
            }
            // For an array of 8 whose highest index is 2 in one stage and 4 in another, the new
            // length is 5.
            const uint32_t length = static_cast<uint32_t>(largest) + 1;
            // A negative maximum means that no use was recorded, and the array then keeps its
            // declared length.
            if (largest < 0 || length == v->type->length) return;
            if (v->state_slot_count)
                v->state_slot_count = static_cast<uint16_t>(v->state_slot_count / v->type->length * length);
            v->type = glsl_type_lookup_array(v->type->element, length);
        });
    }
}
