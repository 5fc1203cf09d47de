// Uniforms: the name walk, uniform blocks with their std140 layout, uniform storage and the
// location table, link-time initialisers and bindings, explicit locations and subroutines.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_resource_walk.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/context.h"
#include "vorn/main/extensions.h"

// ---- Name walk ----

void program_resource_visitor::walk_named_type(const glsl_type_desc *type, const char *name) {
    char *buf = pool_strdup(nullptr, name);
    if (!buf) return;
    walk_type(type, &buf, strlen(buf), false, nullptr, false);
    pool_free(buf);
}

void program_resource_visitor::walk_variable(const ir_variable *var) {
    const bool row_major = var->matrix_layout() == GLSL_MATRIX_LAYOUT_ROW_MAJOR;
    const glsl_type_desc *t = var->type;
    char *buf = nullptr;
    if (var->has_bit(ir_var_bits::from_named_ifc_array) && var->iface_type) {
        buf = pool_strdup(nullptr, var->iface_type->name);
        if (!buf) return;
        const uint64_t base = strlen(buf);
        const uint32_t n = t->is_array() ? t->length : 1;
        for (uint32_t i = 0; i < n; i++) {
            uint64_t length = base;
            if (!pool_printf_at(&buf, &length, "[%u].%s", i, var->name)) break;
            walk_type(t, &buf, length, row_major, nullptr, false);
        }
    } else if (var->has_bit(ir_var_bits::from_named_ifc_block) && var->iface_type) {
        buf = pool_asprintf(nullptr, "%s.%s", var->iface_type->name, var->name);
        if (buf) walk_type(t, &buf, strlen(buf), row_major, nullptr, false);
    } else if (t->without_array()->is_struct()) {
        buf = pool_strdup(nullptr, var->name);
        if (buf) walk_type(t, &buf, strlen(buf), row_major, nullptr, false);
    } else if (t->without_array()->is_interface()) {
        buf = pool_strdup(nullptr, t->without_array()->name);
        if (buf) walk_type(t->is_array() ? t->element : t, &buf, strlen(buf), row_major, nullptr, false);
    } else {
        visit_leaf_detailed(t, var->name, row_major, nullptr, false);
    }
    pool_free(buf);
}

void program_resource_visitor::walk_type(const glsl_type_desc *type, char **name, uint64_t length, bool row_major,
                                         const glsl_type_desc *record, bool last) {
    if (type->is_record()) {
        if (!record && type->is_struct()) record = type;
        if (type->is_struct()) enter_struct(type, *name, row_major);
        for (uint32_t i = 0; i < type->length; i++) {
            const glsl_struct_field &f = type->members[i];
            uint64_t at = length;
            if (!pool_printf_at(name, &at, length ? ".%s" : "%s", f.name)) return;
            bool field_row_major = row_major;
            if (f.matrix_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR)
                field_row_major = true;
            else if (f.matrix_layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR)
                field_row_major = false;
            walk_type(f.type, name, at, field_row_major, record, i + 1 == type->length);
            record = nullptr;
        }
        if (type->is_struct()) {
            (*name)[length] = '\0';
            leave_struct(type, *name, row_major);
        }
    } else if (type->is_array() && type->without_array()->is_record()) {
        if (!record && type->element->is_struct()) record = type->element;
        for (uint32_t i = 0; i < type->length; i++) {
            uint64_t at = length;
            if (!pool_printf_at(name, &at, "[%u]", i)) return;
            walk_type(type->element, name, at, row_major, record, i + 1 == type->length);
            record = nullptr;
        }
    } else {
        visit_leaf_detailed(type, *name, row_major, record, last);
    }
}

namespace {

uint32_t align_to(uint32_t v, uint32_t a) { return a == 0 || a == 0xFFFFFFFFu ? v : (v + a - 1) / a * a; }
uint32_t at_least_one(uint32_t n) { return n ? n : 1; }

bool is_matrix_leaf(const glsl_type_desc *t) { return t->without_array()->is_matrix(); }

// ---- Uniform blocks ----

struct link_block_usage {
    const glsl_type_desc *type;
    std::vector<uint32_t> used_elements;
    uint32_t binding;
    bool has_instance_name, has_binding, is_buffer_block;
    const char *name;
};

class link_uniform_block_active_visitor : public ir_hierarchical_visitor {
public:
    bool success = true;
    gl_glsl_program *prog;
    std::vector<link_block_usage> *blocks;
    link_uniform_block_active_visitor(gl_glsl_program *p, std::vector<link_block_usage> *b) : prog(p), blocks(b) {}

    link_block_usage *find_or_add(ir_variable *v) {
        const bool instance = v->is_interface_instance();
        const glsl_type_desc *type = instance ? v->type : v->iface_type;
        const char *name = v->iface_type->name;
        for (link_block_usage &b : *blocks) {
            if (strcmp(b.name, name) != 0) continue;
            return b.type == type && b.has_instance_name == instance ? &b : nullptr;
        }
        const bool bound = v->has_bit(ir_var_bits::explicit_binding);
        blocks->push_back({type,
                           {},
                           bound ? static_cast<uint32_t>(v->binding) : 0u,
                           instance,
                           bound,
                           v->mode() == ir_var_buffer,
                           name});
        return &blocks->back();
    }
    ir_visitor_status mismatch(ir_variable *v) {
        link_report_error(prog, LM_BLOCK_MISMATCH_ACTIVE, v->iface_type->name);
        success = false;
        return walk_stop;
    }
    static bool in_block(ir_variable *v) {
        return v && v->iface_type && (v->mode() == ir_var_uniform || v->mode() == ir_var_buffer);
    }
    ir_visitor_status visit_variable(ir_variable *v) override {
        if (!in_block(v) || v->iface_type->block_packing == GLSL_PACKING_PACKED) return walk_continue;
        return find_or_add(v) ? walk_continue : mismatch(v);
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (!in_block(d->var)) return walk_continue;
        return find_or_add(d->var) ? walk_continue : mismatch(d->var);
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *base = d->array->as_dereference_variable();
        ir_variable *v = base ? base->var : nullptr;
        if (!in_block(v) || !v->is_interface_instance() || !v->type->is_array()) return walk_continue;
        link_block_usage *b = find_or_add(v);
        if (!b) return mismatch(v);
        if (ir_constant *k = d->index->evaluate_constant(nullptr)) {
            const uint32_t i = k->value.u[0];
            if (std::find(b->used_elements.begin(), b->used_elements.end(), i) == b->used_elements.end())
                b->used_elements.push_back(i);
        } else {
            b->used_elements.clear();
            for (uint32_t i = 0; i < v->type->length; i++) b->used_elements.push_back(i);
        }
        return walk_continue_with_parent;
    }
};

class count_block_size : public program_resource_visitor {
public:
    uint32_t leaves = 0;
    void visit_leaf(const glsl_type_desc *, const char *, bool) override { leaves++; }
};

class ubo_visitor : public program_resource_visitor {
public:
    uint32_t index = 0, offset = 0, size = 0;
    gl_uniform_block_member *members;
    void *mem;
    bool is_array_element;
    ubo_visitor(gl_uniform_block_member *m, void *mc, bool element) : members(m), mem(mc), is_array_element(element) {}

    void visit_leaf(const glsl_type_desc *, const char *, bool) override {}
    void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major, const glsl_type_desc *,
                             bool) override {
        gl_uniform_block_member &m = members[index++];
        m.name = pool_strdup(mem, name);
        m.type = type;
        m.row_major = is_matrix_leaf(type) && row_major;
        m.index_name = m.name;
        if (is_array_element && m.name) {
            const char *open = strchr(m.name, '[');
            const char *close = open ? strchr(open, ']') : nullptr;
            if (close) {
                m.index_name = pool_strndup(mem, m.name, static_cast<uint64_t>(open - m.name));
                pool_strcat(&m.index_name, close + 1);
            }
        }
        m.offset = align_to(offset, glsl_type_std140_alignment(type, m.row_major));
        offset = m.offset + glsl_type_std140_size(type, m.row_major);
        size = align_to(offset, 16);
    }
    void enter_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        offset = align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
    void leave_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        offset = align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
};

bool blocks_compatible(const gl_uniform_block_entry *a, const gl_uniform_block_entry *b) {
    if (a->member_count != b->member_count || a->packing != b->packing) return false;
    for (uint32_t i = 0; i < a->member_count; i++) {
        const gl_uniform_block_member &x = a->members[i], &y = b->members[i];
        if (strcmp(x.name, y.name) != 0 || x.type != y.type || x.row_major != y.row_major) return false;
    }
    return true;
}

// ---- Uniform storage ----

uint32_t values_of(const glsl_type_desc *t) {
    const glsl_type_desc *e = t->is_array() ? t->element : t;
    if (e->is_sampler() || e->is_subroutine()) return t->is_array() ? t->length : 1;
    return glsl_type_component_slots(t);
}

bool in_any_block(const ir_variable *v) { return v->iface_type != nullptr; }
bool is_uniform_like(const ir_variable *v) { return v->mode() == ir_var_uniform || v->mode() == ir_var_buffer; }

class count_uniform_size : public program_resource_visitor {
public:
    uint32_t num_active = 0, num_values = 0;
    uint32_t samplers = 0, images = 0, components = 0, subroutines = 0;
    bool in_block = false;
    name_index_map *map;
    explicit count_uniform_size(name_index_map *m) : map(m) {}
    void reset_stage() { samplers = images = components = subroutines = 0; }

    void visit_leaf(const glsl_type_desc *type, const char *name, bool) override {
        const uint32_t v = values_of(type);
        if (glsl_type_has_subroutine(type))
            subroutines += v;
        else if (glsl_type_has_sampler(type))
            samplers += v;
        else if (glsl_type_has_image(type))
            images += v, components += v;
        else if (!in_block)
            components += v;
        uint32_t index;
        if (!map->get(index, name)) {
            map->put(num_active + 1, name);
            num_active++;
            num_values += v;
        }
    }
};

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
    uint32_t *next_value;
    const ir_variable *var = nullptr;
    uint32_t field_counter = 0;
    uint32_t used_samplers = 0, shadow_samplers = 0;

    parcel_out_uniform_storage(gl_glsl_program *p, name_index_map *m, gl_uniform_storage_entry *s, uint32_t *values)
        : map(m), storage(s), prog(p), next_value(values) {}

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
                const bool hit =
                    instance && v->type->is_array() ? strncmp(b, iface, n) == 0 && b[n] == '[' : strcmp(b, iface) == 0;
                if (hit) {
                    block_index = static_cast<int32_t>(i);
                    break;
                }
            }
            if (!instance && block_index >= 0 && v->location >= 0 &&
                static_cast<uint32_t>(v->location) < prog->uniform_blocks[block_index].member_count)
                offset = prog->uniform_blocks[block_index].members[v->location].offset;
            if (instance) {
                walk_named_type(v->iface_type, iface);
                return;
            }
        }
        walk_variable(v);
    }

    void visit_leaf(const glsl_type_desc *, const char *, bool) override {}
    void enter_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        if (block_index >= 0) offset = align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
    void leave_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        if (block_index >= 0) offset = align_to(offset, glsl_type_std140_alignment(t, row_major));
    }

    void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major, const glsl_type_desc *,
                             bool) override {
        uint32_t id;
        if (!map->get(id, name) || id == 0) return;
        gl_uniform_storage_entry &e = storage[id - 1];
        const uint32_t ae = type->is_array() ? type->length : 0;
        const glsl_type_desc *base = type->is_array() ? type->element : type;
        if (base->is_sampler()) {
            e.sampler_slot[stage] = {static_cast<uint8_t>(std::min(next_sampler, 255u)), 1};
            const uint32_t first = next_sampler;
            next_sampler += at_least_one(ae);
            for (uint32_t u = first; u < std::min(next_sampler, 32u); u++) {
                targets[u] = static_cast<uint32_t>(glsl_type_sampler_target_index(base));
                used_samplers |= 1u << u;
                if (base->is_shadow) shadow_samplers |= 1u << u;
            }
        }
        if (base->is_image()) {
            e.image_slot[stage] = {static_cast<uint8_t>(std::min(next_image, 255u)), 1};
            next_image += at_least_one(ae);
        }
        if (base->is_subroutine()) {
            e.subroutine_slot[stage] = {static_cast<uint8_t>(std::min(next_subroutine, 255u)), 1};
            next_subroutine += at_least_one(ae);
        }
        if (e.storage || e.builtin) return;

        if (var->has_bit(ir_var_bits::explicit_location)) {
            if (var->type->without_array()->is_struct()) {
                e.remap_location = var->location + static_cast<int32_t>(field_counter);
                field_counter += at_least_one(ae);
            } else {
                e.remap_location = var->location;
            }
        } else {
            e.remap_location = -1;
        }
        e.name = pool_strdup(storage, name);
        e.type = base;
        e.array_elements = ae;
        e.initialized = 0;
        e.atomic_buffer_index = -1;
        e.hidden = var->has_bit(ir_var_bits::hidden);
        e.builtin = strncmp(name, "gl_", 3) == 0;
        e.storage = e.builtin ? nullptr : next_value;
        if (block_index >= 0) {
            const bool matrix = is_matrix_leaf(type);
            e.block_index = block_index;
            e.offset = static_cast<int32_t>(align_to(offset, glsl_type_std140_alignment(type, row_major)));
            offset = static_cast<uint32_t>(e.offset) + glsl_type_std140_size(type, row_major);
            e.array_stride = ae ? static_cast<int32_t>(align_to(glsl_type_std140_size(base, row_major), 16)) : 0;
            if (matrix) {
                const glsl_type_desc *m = type->without_array();
                const uint32_t vec = (row_major ? m->columns : m->rows) * (m->is_double() ? 8u : 4u);
                e.matrix_stride = static_cast<int32_t>(align_to(vec, 16));
                e.row_major = row_major;
            } else {
                e.matrix_stride = 0;
                e.row_major = 0;
            }
        } else {
            e.block_index = -1;
            e.offset = e.matrix_stride = e.array_stride = -1;
            e.row_major = 0;
        }
        next_value += values_of(type);
    }
};

// Block members take the index of their member record as location.
void set_block_member_locations(gl_shader *sh) {
    link_each_variable(sh->ir, [&](ir_variable *v) {
        if (!is_uniform_like(v) || !v->iface_type) return;
        if (v->is_interface_instance()) {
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

bool grow_remap(gl_uniform_storage_entry ***table, uint32_t *count, uint32_t new_count, void *parent) {
    if (new_count <= *count) return true;
    auto *t = static_cast<gl_uniform_storage_entry **>(
        pool_realloc_array(parent, *table, sizeof(gl_uniform_storage_entry *), new_count));
    if (!t) return false;
    for (uint32_t i = *count; i < new_count; i++) t[i] = nullptr;
    *table = t;
    *count = new_count;
    return true;
}

// ---- Initialisers ----

gl_uniform_storage_entry *find_uniform_storage(gl_glsl_program *prog, const char *name) {
    uint32_t id;
    if (!prog->uniform_names || !prog->uniform_names->get(id, name) || id == 0 || id > prog->num_uniform_storage)
        return nullptr;
    return &prog->uniform_storage[id - 1];
}

void copy_constant_values(uint32_t *dst, const ir_constant *k, uint32_t kind, uint32_t n, uint32_t boolean_true) {
    for (uint32_t i = 0; i < n; i++) {
        switch (kind) {
        case GLSL_KIND_UINT:
        case GLSL_KIND_INT:
        case GLSL_KIND_FLOAT:
        case GLSL_KIND_SAMPLER: dst[i] = k->value.u[i]; break;
        case GLSL_KIND_DOUBLE: memcpy(&dst[2 * i], &k->value.d[i], sizeof(double)); break;
        case GLSL_KIND_BOOL: dst[i] = k->value.b[i] ? boolean_true : 0; break;
        default: break;
        }
    }
}

void set_opaque_binding(gl_glsl_program *prog, const char *name, int binding) {
    gl_uniform_storage_entry *e = find_uniform_storage(prog, name);
    if (!e || !e->storage) return;
    const uint32_t n = at_least_one(e->array_elements);
    for (uint32_t i = 0; i < n; i++) e->storage[i] = static_cast<uint32_t>(binding + static_cast<int>(i));
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const bool sampler = e->type->is_sampler() && e->sampler_slot[s].active;
        const bool image = e->type->is_image() && e->image_slot[s].active;
        if (!sampler && !image) continue;
        uint8_t *units = sampler ? sh->linked.sampler_units : sh->linked.image_units;
        const uint32_t first = sampler ? e->sampler_slot[s].index : e->image_slot[s].index;
        for (uint32_t i = 0; i < n && first + i < 32; i++) units[first + i] = static_cast<uint8_t>(e->storage[i]);
    }
    e->initialized = 1;
}

void set_block_binding(gl_glsl_program *prog, const char *name, int binding) {
    for (uint32_t b = 0; b < prog->num_uniform_blocks; b++) {
        if (strcmp(prog->uniform_blocks[b].name, name) != 0) continue;
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
            gl_shader *sh = prog->linked_shaders[s];
            const int32_t index = prog->stage_block_index[s] ? prog->stage_block_index[s][b] : -1;
            if (sh && index >= 0) sh->linked.uniform_blocks[index]->binding = static_cast<uint32_t>(binding);
        }
        return;
    }
}

void store_initializer(gl_glsl_program *prog, const char *name, const glsl_type_desc *type, const ir_constant *k,
                       uint32_t boolean_true) {
    if (!k) return;
    if (type->is_struct()) {
        const exec_node *m = k->members.head();
        for (uint32_t i = 0; i < type->length && !m->is_tail_sentinel(); i++, m = m->next) {
            char *field = pool_asprintf(nullptr, "%s.%s", name, type->members[i].name);
            if (!field) return;
            store_initializer(prog, field, type->members[i].type,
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
            store_initializer(prog, element, type->element, k->elements[i], boolean_true);
            pool_free(element);
        }
        return;
    }
    gl_uniform_storage_entry *e = find_uniform_storage(prog, name);
    if (!e || !e->storage) return;
    if (type->is_array() && k->elements) {
        // Arrays of arrays are copied element by element down to their numeric leaves.
        uint32_t at = 0;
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
        for (uint32_t i = 0; i < at_least_one(e->array_elements) && i < k->type->length; i++)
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
        if (i > v->max_access) v->max_access = i;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *base = d->array->as_dereference_variable();
        if (!base || base->var->mode() != ir_var_uniform || !base->var->type->is_array()) return walk_continue;
        ir_constant *k = d->index->evaluate_constant(nullptr);
        widen(base->var, k ? k->value.i[0] : static_cast<int32_t>(base->var->type->length) - 1);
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

uint32_t link_uniform_blocks(void *mem, gl_glsl_program *prog, gl_shader **shaders, uint32_t count,
                             gl_uniform_block_entry **out_blocks) {
    *out_blocks = nullptr;
    std::vector<link_block_usage> usage;
    for (uint32_t i = 0; i < count; i++) {
        link_uniform_block_active_visitor v(prog, &usage);
        v.run(shaders[i]->ir);
    }
    uint32_t num_blocks = 0, num_members = 0;
    for (const link_block_usage &b : usage) {
        count_block_size c;
        c.walk_named_type(b.type->without_array(), "");
        const uint32_t copies = b.used_elements.empty() ? 1 : static_cast<uint32_t>(b.used_elements.size());
        num_blocks += copies;
        num_members += copies * c.leaves;
    }
    if (num_blocks == 0) return 0;
    auto *blocks =
        static_cast<gl_uniform_block_entry *>(pool_zalloc_array(mem, sizeof(gl_uniform_block_entry), num_blocks));
    auto *members = blocks ? static_cast<gl_uniform_block_member *>(pool_zalloc_array(
                                 blocks, sizeof(gl_uniform_block_member), num_members ? num_members : 1))
                           : nullptr;
    if (!members) {
        pool_free(blocks);
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return 0;
    }
    uint32_t bi = 0, mi = 0;
    auto lay_out = [&](gl_uniform_block_entry &blk, const link_block_usage &b, const char *walk_name, bool element) {
        const glsl_type_desc *bare = b.type->without_array();
        blk.members = &members[mi];
        blk.packing = b.type->is_array() ? 0 : bare->block_packing;
        blk.is_buffer_block = b.is_buffer_block;
        ubo_visitor u(&members[mi], blocks, element);
        u.walk_named_type(bare, walk_name);
        blk.member_count = u.index;
        blk.data_size = u.size;
        mi += u.index;
    };
    for (const link_block_usage &b : usage) {
        const glsl_type_desc *bare = b.type->without_array();
        if (!b.used_elements.empty()) {
            for (uint32_t e : b.used_elements) {
                gl_uniform_block_entry &blk = blocks[bi++];
                blk.name = pool_asprintf(blocks, "%s[%u]", bare->name, e);
                blk.binding = b.has_binding ? b.binding + e : 0;
                lay_out(blk, b, blk.name ? blk.name : "", true);
            }
        } else {
            gl_uniform_block_entry &blk = blocks[bi++];
            blk.name = pool_strdup(blocks, bare->name);
            blk.binding = b.has_binding ? b.binding : 0;
            lay_out(blk, b, b.has_instance_name ? bare->name : "", false);
        }
    }
    *out_blocks = blocks;
    return num_blocks;
}

int link_merge_uniform_block(void *mem, gl_uniform_block_entry **blocks, uint32_t *count,
                             const gl_uniform_block_entry *block) {
    for (uint32_t i = 0; i < *count; i++) {
        if (strcmp((*blocks)[i].name, block->name) == 0)
            return blocks_compatible(&(*blocks)[i], block) ? static_cast<int>(i) : -1;
    }
    auto *grown = static_cast<gl_uniform_block_entry *>(
        pool_realloc_array(mem, *blocks, sizeof(gl_uniform_block_entry), *count + 1));
    if (!grown) return -1;
    *blocks = grown;
    gl_uniform_block_entry &b = grown[*count];
    b = *block;
    b.name = pool_strdup(grown, block->name);
    b.members = static_cast<gl_uniform_block_member *>(
        pool_zalloc_array(grown, sizeof(gl_uniform_block_member), block->member_count ? block->member_count : 1));
    if (!b.members || !b.name) return -1;
    for (uint32_t m = 0; m < block->member_count; m++) {
        b.members[m] = block->members[m];
        b.members[m].name = pool_strdup(b.members, block->members[m].name);
        b.members[m].index_name = block->members[m].index_name == block->members[m].name
                                      ? b.members[m].name
                                      : pool_strdup(b.members, block->members[m].index_name);
    }
    return static_cast<int>((*count)++);
}

bool link_assign_uniform_storage(gl_glsl_program *prog, uint32_t boolean_true) {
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

    count_uniform_size counter(prog->uniform_names);
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        memset(sh->linked.sampler_units, 0, sizeof sh->linked.sampler_units);
        memset(sh->linked.image_units, 0, sizeof sh->linked.image_units);
        set_block_member_locations(sh);
        counter.reset_stage();
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (!is_uniform_like(v)) return;
            counter.in_block = in_any_block(v);
            if (v->is_interface_instance())
                counter.walk_named_type(v->iface_type, v->iface_type->name);
            else
                counter.walk_variable(v);
        });
        sh->linked.num_samplers = counter.samplers;
        sh->linked.num_images = counter.images;
        sh->linked.num_uniform_components = counter.components;
        uint32_t combined = counter.components;
        for (uint32_t b = 0; b < sh->linked.num_uniform_blocks; b++)
            combined += sh->linked.uniform_blocks[b]->data_size / 4;
        sh->linked.num_combined_uniform_components = combined;
    }
    if (counter.num_active == 0) return true;

    auto *storage = static_cast<gl_uniform_storage_entry *>(
        pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), counter.num_active));
    auto *values =
        storage ? static_cast<uint32_t *>(pool_zalloc_array(storage, 4, at_least_one(counter.num_values))) : nullptr;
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
            if (is_uniform_like(v)) parcel.parcel_variable(v);
        });
        sh->linked.active_samplers = parcel.used_samplers;
        sh->linked.shadow_samplers = parcel.shadow_samplers;
        memcpy(sh->linked.sampler_targets, parcel.targets, sizeof parcel.targets);
    }

    // Hidden entries go last, each group in its order; the name map follows.
    std::stable_partition(storage, storage + counter.num_active,
                          [](const gl_uniform_storage_entry &e) { return !e.hidden; });
    prog->uniform_names->clear();
    uint32_t hidden = 0;
    for (uint32_t i = 0; i < counter.num_active; i++) {
        hidden += storage[i].hidden;
        prog->uniform_names->put(i + 1, storage[i].name);
    }

    auto is_subroutine = [](const gl_uniform_storage_entry &e) { return e.type->is_subroutine(); };
    for (uint32_t i = 0; i < counter.num_active; i++) {
        gl_uniform_storage_entry &e = storage[i];
        if (is_subroutine(e) || e.remap_location < 0) continue;
        const uint32_t end = static_cast<uint32_t>(e.remap_location) + at_least_one(e.array_elements);
        if (!grow_remap(&prog->uniform_remap, &prog->num_uniform_remap, end, prog)) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return false;
        }
        for (uint32_t l = static_cast<uint32_t>(e.remap_location); l < end; l++) prog->uniform_remap[l] = &e;
    }
    for (uint32_t i = 0; i < counter.num_active; i++) {
        gl_uniform_storage_entry &e = storage[i];
        if (is_subroutine(e) || e.builtin || e.remap_location >= 0) continue;
        const uint32_t first = prog->num_uniform_remap;
        if (!grow_remap(&prog->uniform_remap, &prog->num_uniform_remap, first + at_least_one(e.array_elements), prog)) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return false;
        }
        for (uint32_t l = first; l < prog->num_uniform_remap; l++) prog->uniform_remap[l] = &e;
        e.remap_location = static_cast<int32_t>(first);
    }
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
                if (!grow_remap(&d.subroutine_uniform_remap, &d.num_subroutine_uniform_locations,
                                first + at_least_one(e.array_elements), sh)) {
                    link_report_error(prog, LM_OUT_OF_MEMORY);
                    return false;
                }
                for (uint32_t l = first; l < first + at_least_one(e.array_elements); l++)
                    d.subroutine_uniform_remap[l] = &e;
                if (pass == 1) e.remap_location = static_cast<int32_t>(first);
            }
        }
    }

    prog->num_uniform_storage = counter.num_active;
    prog->num_hidden_uniforms = hidden;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (v->mode() != ir_var_uniform || !glsl_type_has_image(v->type)) return;
            gl_uniform_storage_entry *e = find_uniform_storage(prog, v->name);
            if (!e || !e->image_slot[s].active) return;
            const GLenum access = (v->qualifiers2 & ir_var_bits::image_read_only)    ? GL_READ_ONLY
                                  : (v->qualifiers2 & ir_var_bits::image_write_only) ? GL_WRITE_ONLY
                                                                                     : GL_READ_WRITE;
            for (uint32_t u = e->image_slot[s].index;
                 u < e->image_slot[s].index + at_least_one(e->array_elements) && u < 32; u++)
                sh->linked.image_access[u] = access;
        });
    }
    link_apply_uniform_initializers(prog, boolean_true);
    return true;
}

void link_apply_uniform_initializers(gl_glsl_program *prog, uint32_t boolean_true) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (!is_uniform_like(v)) return;
            if (v->has_bit(ir_var_bits::explicit_binding)) {
                const glsl_type_desc *bare = v->type->without_array();
                if (bare->is_sampler() || bare->is_image()) {
                    set_opaque_binding(prog, v->name, v->binding);
                } else if (v->iface_type) {
                    if (v->is_interface_instance() && v->type->is_array()) {
                        for (uint32_t i = 0; i < v->type->length; i++) {
                            char *name = pool_asprintf(nullptr, "%s[%u]", v->iface_type->name, i);
                            if (name) set_block_binding(prog, name, v->binding + static_cast<int>(i));
                            pool_free(name);
                        }
                    } else {
                        set_block_binding(prog, v->iface_type->name, v->binding);
                    }
                }
            } else if (v->constant_val) {
                store_initializer(prog, v->name, v->type, v->constant_val, boolean_true);
            }
        });
    }
}

void link_shrink_uniform_arrays(gl_glsl_program *prog) {
    uniform_access_visitor access;
    for (gl_shader *sh : prog->linked_shaders)
        if (sh) access.run(sh->ir);
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            if (v->mode() != ir_var_uniform || !v->type->is_array() || v->iface_type) return;
            if (v->type->element->base_kind == GLSL_KIND_ATOMIC_UINT || glsl_type_has_subroutine(v->type)) return;
            int32_t largest = v->max_access;
            for (gl_shader *other : prog->linked_shaders) {
                if (!other) continue;
                link_each_variable(other->ir, [&](ir_variable *o) {
                    if (o->mode() == ir_var_uniform && strcmp(o->name, v->name) == 0 && o->max_access > largest)
                        largest = o->max_access;
                });
            }
            const uint32_t length = static_cast<uint32_t>(largest) + 1;
            if (largest < 0 || length == v->type->length) return;
            if (v->state_slot_count)
                v->state_slot_count = static_cast<uint16_t>(v->state_slot_count / v->type->length * length);
            v->type = glsl_type_lookup_array(v->type->element, length);
        });
    }
}

// ---- Explicit locations and subroutines ----

void link_claim_explicit_locations(gl_context_record *ctx, gl_glsl_program *prog) {
    if (!link_has_extension(ctx, EXT_ARB_explicit_uniform_location)) return;
    name_index_map map;
    if (!map.ht) return link_report_error(prog, LM_OUT_OF_MEMORY);
    const uint32_t limit = ctx->limits.max_user_assignable_uniform_locations > 0
                               ? static_cast<uint32_t>(ctx->limits.max_user_assignable_uniform_locations)
                               : 0xFFFFu;
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v || !is_uniform_like(v) || !v->has_bit(ir_var_bits::explicit_location)) continue;
            const bool subroutine = v->type->without_array()->is_subroutine();
            const uint64_t start = v->location < 0 ? 0 : static_cast<uint64_t>(v->location);
            const uint64_t end = start + glsl_type_uniform_location_count(v->type);
            // The end is checked before any table grows, in 64 bits.
            if (v->location < 0 || end > limit) {
                link_report_error(prog, LM_UNIFORM_LOCATION_LIMIT, v->name, v->location, static_cast<int>(limit));
                return;
            }
            gl_uniform_storage_entry ***table =
                subroutine ? &sh->linked.subroutine_uniform_remap : &prog->uniform_remap;
            uint32_t *count = subroutine ? &sh->linked.num_subroutine_uniform_locations : &prog->num_uniform_remap;
            if (!grow_remap(table, count, static_cast<uint32_t>(end), subroutine ? static_cast<void *>(sh) : prog))
                return link_report_error(prog, LM_OUT_OF_MEMORY);
            for (uint64_t l = start; l < end; l++) {
                gl_uniform_storage_entry *&slot = (*table)[l];
                if (slot != nullptr) {
                    uint32_t first;
                    const bool same = !subroutine && map.get(first, v->name) && first == start + 1;
                    if (!same) return link_report_error(prog, LM_UNIFORM_OVERLAP, v->name);
                }
                slot = VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION;
            }
            if (!subroutine) map.put(static_cast<uint32_t>(start + 1), v->name);
        }
    }
}

void link_gather_subroutine_functions(gl_glsl_program *prog) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_function *f = ir->as_function();
            if (!f) continue;
            if (f->is_subroutine) sh->linked.num_subroutine_types++;
            if (f->subroutine_type_count <= 0) continue;
            gl_linked_shader_data &d = sh->linked;
            auto *list = static_cast<gl_subroutine_function *>(pool_realloc_array(
                sh, d.subroutine_functions, sizeof(gl_subroutine_function), d.num_subroutine_functions + 1));
            if (!list) return link_report_error(prog, LM_OUT_OF_MEMORY);
            d.subroutine_functions = list;
            gl_subroutine_function &r = list[d.num_subroutine_functions++];
            r.name = pool_strdup(sh, f->name);
            r.num_compat_types = f->subroutine_type_count;
            r.types = static_cast<const glsl_type_desc **>(
                pool_alloc_array(sh, sizeof(glsl_type_desc *), static_cast<uint32_t>(f->subroutine_type_count)));
            if (r.types)
                memcpy(r.types, f->subroutine_types,
                       sizeof(glsl_type_desc *) * static_cast<size_t>(f->subroutine_type_count));
        }
    }
}

void link_count_compatible_subroutines(gl_glsl_program *prog) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        const gl_linked_shader_data &d = sh->linked;
        for (uint32_t l = 0; l < d.num_subroutine_uniform_locations; l++) {
            gl_uniform_storage_entry *e = d.subroutine_uniform_remap[l];
            if (!e || e == VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION) continue;
            uint32_t n = 0;
            for (uint32_t f = 0; f < d.num_subroutine_functions; f++)
                for (int32_t t = 0; t < d.subroutine_functions[f].num_compat_types; t++)
                    if (d.subroutine_functions[f].types && d.subroutine_functions[f].types[t] == e->type) n++;
            e->compatible_subroutine_count = n;
        }
    }
}

// ---- Limits ----

void link_check_uniform_limits(gl_context_record *ctx, gl_glsl_program *prog) {
    const gl_limits &lim = ctx->limits;
    const bool lenient = lim.glsl_skip_strict_max_uniform_limit_check;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const gl_program_limits &pl = lim.program[s];
        const char *stage = link_stage_name(s);
        if (sh->linked.num_samplers > static_cast<uint32_t>(pl.max_texture_image_units))
            link_report_error(prog, LM_TOO_MANY_SAMPLERS, stage);
        if (sh->linked.num_uniform_components > static_cast<uint32_t>(pl.max_uniform_components)) {
            if (lenient)
                link_report_warning(prog, LM_TOO_MANY_DEFAULT_WARN, stage);
            else
                link_report_error(prog, LM_TOO_MANY_DEFAULT, stage);
        }
        if (sh->linked.num_combined_uniform_components > static_cast<uint32_t>(pl.max_combined_uniform_components)) {
            if (lenient)
                link_report_warning(prog, LM_TOO_MANY_COMPONENTS_WARN, stage);
            else
                link_report_error(prog, LM_TOO_MANY_COMPONENTS, stage);
        }
    }
    uint32_t per_stage[VORN_SHADER_STAGES] = {}, total = 0;
    for (uint32_t b = 0; b < prog->num_uniform_blocks; b++) {
        const gl_uniform_block_entry &blk = prog->uniform_blocks[b];
        if (blk.data_size > static_cast<uint32_t>(lim.max_uniform_block_size))
            link_report_error(prog, LM_BLOCK_TOO_BIG, blk.name, static_cast<int>(blk.data_size),
                              lim.max_uniform_block_size);
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
            if (prog->stage_block_index[s] && prog->stage_block_index[s][b] != -1) {
                per_stage[s]++;
                total++;
            }
        }
    }
    if (total > static_cast<uint32_t>(lim.max_combined_uniform_blocks)) {
        link_report_error(prog, LM_TOO_MANY_COMBINED_BLOCKS, static_cast<int>(prog->num_uniform_blocks),
                          lim.max_combined_uniform_blocks);
        return;
    }
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (per_stage[s] > static_cast<uint32_t>(lim.program[s].max_uniform_blocks)) {
            link_report_error(prog, LM_TOO_MANY_BLOCKS, link_stage_name(s), static_cast<int>(per_stage[s]),
                              lim.program[s].max_uniform_blocks);
            return;
        }
    }
}

void link_check_subroutine_limits(gl_glsl_program *prog) {
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (sh && sh->linked.num_subroutine_uniform_locations > 1024)
            link_report_error(prog, LM_TOO_MANY_SUBROUTINES, link_stage_name(s));
    }
}

void link_check_image_limits(gl_context_record *ctx, gl_glsl_program *prog) {
    if (!link_has_extension(ctx, EXT_ARB_shader_image_load_store)) return;
    uint32_t total = 0, outputs = 0;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const uint32_t max = static_cast<uint32_t>(ctx->limits.program[s].max_image_uniforms);
        if (sh->linked.num_images > max)
            link_report_error(prog, LM_TOO_MANY_IMAGES, link_stage_name(s), sh->linked.num_images, max);
        total += sh->linked.num_images;
        if (s == STAGE_FRAGMENT) {
            link_each_variable(sh->ir, [&](ir_variable *v) {
                if (v->mode() == ir_var_shader_out) outputs += glsl_type_location_slots(v->type);
            });
        }
    }
    if (total > static_cast<uint32_t>(ctx->limits.max_combined_image_uniforms))
        link_report_error(prog, LM_TOO_MANY_COMBINED_IMAGES);
    if (total + outputs > static_cast<uint32_t>(ctx->limits.max_combined_image_units_and_fragment_outputs))
        link_report_error(prog, LM_TOO_MANY_IMAGES_OUTPUTS);
}
