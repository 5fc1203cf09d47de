/*
 * Builds by hand the program record the linker works on, compiles shaders into it, links it and
 * frees what a link left behind. The fixture owns both the shaders and the record, and the
 * record's attached array mirrors the shaders vector. link() starts by clearing the previous
 * results, so one fixture can be linked repeatedly, with the attached IR edited in between. After
 * a successful link, uniform() and location() answer from the record's storage, while find()
 * searches the IR of one stage.
 */
#include "link_fixture.h"

#include <string.h>

#include "glsl/glsl_compile.h"
#include "glsl/ir_validate.h"
#include "glsl/linker/linker.h"
#include "util/name_index_map.h"
#include "util/pool.h"
#include "util/pool_string.h"

link_fixture::link_fixture(uint32_t api, uint32_t glsl_version, uint32_t version) : fx(api, glsl_version, version) {
    uint8_t *flags = fx.flags();
    flags[EXT_ARB_explicit_uniform_location] = 1;
    flags[EXT_ARB_transform_feedback3] = 1;
    // Zeroed, so the result pointers and counts start as null and 0 before the first link.
    prog = static_cast<gl_glsl_program *>(pool_zalloc(nullptr, sizeof(gl_glsl_program)));
    prog->tag = VORN_GLSL_PROGRAM_TAG;
    prog->ref_count = 1;
    prog->xfb_buffer_mode = GL_INTERLEAVED_ATTRIBS;
    prog->info_log = pool_strdup(prog, "");
    prog->attrib_bindings = name_index_map_new();
    prog->frag_data_bindings = name_index_map_new();
    prog->frag_data_index_bindings = name_index_map_new();
}

link_fixture::~link_fixture() {
    // Must come first, because it reaches every result through prog.
    clear_results();
    for (gl_shader *s : shaders) pool_free(s);
    name_index_map_delete(prog->attrib_bindings);
    name_index_map_delete(prog->frag_data_bindings);
    name_index_map_delete(prog->frag_data_index_bindings);
    // Allocated with a null parent, unlike the log and the transform-feedback names, which are
    // allocated on prog.
    pool_free(prog->attached);
    pool_free(prog);
}

namespace {
template <typename T>
void drop(T *&array, uint32_t &count) {
    pool_free(array);
    array = nullptr;
    count = 0;
}
}  // namespace

void link_fixture::clear_results() {
    for (gl_shader *&s : prog->linked_shaders) {
        // Gives up the program's reference: a count of 1 drops to 0 and the shader is freed, a
        // count of 2 drops to 1 and it lives on. The slot is nulled either way.
        if (s && --s->ref_count <= 0) pool_free(s);
        s = nullptr;
    }
    drop(prog->uniform_storage, prog->num_uniform_storage);
    drop(prog->uniform_remap, prog->num_uniform_remap);
    drop(prog->uniform_blocks, prog->num_uniform_blocks);
    for (int32_t *&t : prog->stage_block_index) {
        pool_free(t);
        t = nullptr;
    }
    drop(prog->atomic_buffers, prog->num_atomic_buffers);
    drop(prog->resources, prog->num_resources);
    pool_free(prog->linked_xfb.outputs);
    pool_free(prog->linked_xfb.varyings);
    prog->linked_xfb = gl_linked_xfb_info{};
    name_index_map_delete(prog->uniform_names);
    prog->uniform_names = nullptr;
}

gl_shader *link_fixture::attach(GLenum type, const char *source) {
    auto *s = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    s->type = type;
    s->stage = _vorn_shader_stage_from_type(type);
    s->ref_count = 1;
    s->source = const_cast<char *>(source);
    glsl_compile_shader_source(ctx(), s);
    // The source is borrowed for the compile only; callers may pass the buffer of a local string
    // that dies before the shader does.
    s->source = nullptr;
    EXPECT_TRUE(s->compile_status) << s->info_log;
    EXPECT_FALSE(s->ir->is_empty()) << "the conversion left no IR for:\n" << source;
    shaders.push_back(s);
    prog->attached = static_cast<gl_shader **>(
        pool_realloc_array(nullptr, prog->attached, sizeof(gl_shader *), static_cast<uint32_t>(shaders.size())));
    prog->attached[shaders.size() - 1] = s;
    prog->num_attached = static_cast<uint32_t>(shaders.size());
    return s;
}

void link_fixture::set_xfb(const std::vector<const char *> &names, GLenum mode) {
    prog->xfb_varying_names =
        static_cast<char **>(pool_zalloc_array(prog, sizeof(char *), static_cast<uint32_t>(names.size())));
    for (size_t i = 0; i < names.size(); i++) prog->xfb_varying_names[i] = pool_strdup(prog, names[i]);
    prog->xfb_varying_count = static_cast<uint32_t>(names.size());
    prog->xfb_buffer_mode = mode;
}

bool link_fixture::link() {
    clear_results();
    // Emptied in place, so that log() shows the messages of this link alone.
    prog->info_log[0] = '\0';
    link_program_shaders(ctx(), prog);
    if (!prog->link_status) return false;
    // Linked code must be well-formed IR: the validator ends the process at the first fault.
    for (gl_shader *s : prog->linked_shaders)
        if (s) ir_validate_tree(s->ir);
    // Reached after success only; a failed link leaves the list empty, since clear_results() has
    // dropped the old one.
    link_build_resource_list(ctx(), prog);
    return true;
}

ir_variable *link_fixture::find(gl_shader *sh, const char *name) {
    if (!sh || !sh->ir) return nullptr;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
        ir_variable *v = ir->as_variable();
        if (v && strcmp(v->name, name) == 0) return v;
    }
    return nullptr;
}

const gl_uniform_storage_entry *link_fixture::uniform(const char *name) const {
    uint32_t id;
    // Ids are one-based: id 1 is uniform_storage[0], and 0 counts as not found.
    if (!prog->uniform_names || !prog->uniform_names->get(id, name) || id == 0) return nullptr;
    return &prog->uniform_storage[id - 1];
}

int link_fixture::location(const char *name) const {
    uint32_t at = 0;
    const uint32_t index = link_parse_subscript_suffix(name, &at, static_cast<uint32_t>(strlen(name)));
    const bool subscripted = index != LINK_NO_SUBSCRIPT;
    std::string base = subscripted ? std::string(name, at) : std::string(name);
    const gl_uniform_storage_entry *u = uniform(base.c_str());
    if (!u || u->remap_location < 0) return -1;
    const uint32_t i = subscripted ? index : 0;
    // Index 0 passes even when array_elements is 0, so a subscript of [0] on a plain uniform gives
    // its own location. For arr[4] at location 5, "arr[2]" gives 5 + 2 = 7 and "arr[4]" gives -1.
    if (i > 0 && i >= u->array_elements) return -1;
    return u->remap_location + static_cast<int>(i);
}
