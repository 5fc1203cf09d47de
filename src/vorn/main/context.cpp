// The context lifecycle: one-time set-up, context set-up and teardown, the no-op and
// begin/end tables, make-current, copy, share switch, glFinish/glFlush and the draw check.
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/install_context.h"
#include "util/gl_error_hook.h"
#include "util/open_hash.h"
#include "util/scoped_lock.h"
#include "util/shader_budget_hook.h"
#include "vorn/main/context.h"

#include "glsl/glsl_compile.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/context_init.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/dlist.h"
#include "vorn/main/object_state.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/get_string.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/state_update.h"
#include "vorn/main/version.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/attrib_groups.h"
#include "vorn/vbo/eval.h"

float ubyte_to_float_table[256];

namespace {

os_static_lock one_time_lock = OS_STATIC_LOCK_INIT;
uint32_t one_time_api_mask = 0;

// Records util's GL errors (allocation failures of its tables) on the current context.
void util_error_hook(unsigned error, const char *format, const char *arg) {
    gl_context_record *ctx = vorn_current();
    if (ctx != nullptr) _vorn_record_error(ctx, error, format, arg);
}

// A shader of the current context's draw ran past its loop budget: debug output (an error
// message) and, with VORN_DEBUG, the log name the stage and its program (0: no program of the
// shading language).
void shader_budget_hook(util_shader_stage stage, uint32_t iterations) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    const gl_glsl_program *program = nullptr;
    const char *name = "fragment";
    switch (stage) {
    case util_shader_stage::vertex:
        name = "vertex";
        if (pipe != nullptr) program = pipe->current_program[STAGE_VERTEX];
        break;
    case util_shader_stage::geometry:
        name = "geometry";
        if (pipe != nullptr) program = pipe->current_program[STAGE_GEOMETRY];
        break;
    case util_shader_stage::fragment:
        if (pipe != nullptr) program = pipe->current_fragment_program;
        break;
    }
    const GLuint program_name = program != nullptr ? program->name : 0;
    char text[192];
    snprintf(text, sizeof text,
             "the %s shader of program %u ran past %u loop iterations in one invocation: its loops were ended", name,
             program_name, iterations);
    static uint32_t message_id;
    _vorn_log_debug_message(ctx, &message_id, DEBUG_SOURCE_API, DEBUG_TYPE_ERROR, DEBUG_SEVERITY_HIGH, "%s", text);
    _vorn_print_warning(ctx, "%s", text);
}

}  // namespace

void GLAPIENTRY _vorn_noop_flush(void) {}

void _vorn_invalid_call_handler(const char *name) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid call)", name);
}

namespace {

// Functions that keep their real entries between glBegin and glEnd.
constexpr const char *begin_end_functions[] = {
    "glGenLists", "glIsProgram", "glIsVertexArray", "glIsBuffer", "glIsEnabled", "glIsEnabledi",
    "glIsRenderbuffer", "glIsFramebuffer", "glCheckFramebufferStatus", "glRenderMode",
    "glGetString", "glGetStringi", "glGetPointerv", "glIsQuery", "glIsSampler", "glIsSync",
    "glIsTexture", "glIsTransformFeedback", "glDeleteQueries", "glAreTexturesResident",
    "glFenceSync", "glClientWaitSync", "glMapBuffer", "glUnmapBuffer", "glMapBufferRange",
    "glObjectPurgeableAPPLE", "glObjectUnpurgeableAPPLE",
};

void free_tables(gl_context_record *ctx) {
    // exec_table is the outside-begin/end table, a copy of it, or the begin/end table (a
    // context deleted between glBegin and glEnd); current_table is one of these.
    if (ctx->exec_table != ctx->outside_begin_end_table && ctx->exec_table != ctx->begin_end_table)
        free(ctx->exec_table);
    free(ctx->begin_end_table);
    free(ctx->outside_begin_end_table);
    free(ctx->save_table);
    ctx->exec_table = ctx->outside_begin_end_table = ctx->current_table = nullptr;
    ctx->begin_end_table = ctx->save_table = nullptr;
}

// Releases what the context's units hold, their dispatch tables, its reference to the shared
// objects and its strings: the one teardown of a failed set-up and of destruction. Each unit
// accepts state it never initialised, so a set-up that failed part-way releases the same way.
void free_unit_state(gl_context_record *ctx) {
    _vorn_free_glsl_state(ctx);
    _vorn_free_pipeline_state(ctx);
    _vorn_free_program_state(ctx);
    _vorn_free_matrix_state(ctx);
    _vorn_free_object_state(ctx);
    _vorn_array_state_free(ctx);
    _vorn_evaluator_state_free(ctx);
    _vorn_free_pixel_store_state(ctx);
    _vorn_buffer_objects_free(ctx);
    _vorn_texture_state_free(ctx);
    free_tables(ctx);
    _vorn_reference_shared_objects(ctx, &ctx->shared, nullptr);
    // After the shared objects: lists that die with them still find their extension opcodes.
    _vorn_free_display_list_state(ctx);
    _vorn_free_error_state(ctx);
    free(ctx->extension_string);
    ctx->extension_string = nullptr;
    free(ctx->version_string);
    ctx->version_string = nullptr;
}

void flush_vertices_both(gl_context_record *ctx) {
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_STORED_VERTICES)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_STORED_VERTICES);
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_UPDATE_CURRENT);
}

// Whether the set holds no named object of any kind and no sync object. Each table is read
// under its own lock: other contexts of the group may be adding objects meanwhile.
bool shared_objects_empty(gl_shared_objects *set) {
    for (gl_name_table *t : {set->display_lists, set->tex_objects, set->programs, set->ati_shaders, set->buffer_objects,
                             set->shader_objects, set->render_buffers, set->frame_buffers, set->sampler_objects}) {
        if (t == nullptr) continue;
        util_scoped_lock guard(&t->table_lock);
        if (_vorn_HashNumEntries(t) != 0) return false;
        // Names glGenLists reserved are empty lists, with no record until they are compiled.
        if (t == set->display_lists && set->list_names.count != 0) return false;
    }
    util_scoped_lock guard(&set->lock);
    return set->sync_objects == nullptr || set->sync_objects->entries == 0;
}

}  // namespace

gl_context_record *_vorn_get_current_context() { return vorn_current(); }

void _vorn_one_time_init(gl_context_record *ctx) {
    util_scoped_lock guard(&one_time_lock);
    if (one_time_api_mask == 0) {
        _vorn_parse_extension_override();
        for (int i = 0; i < 256; ++i) ubyte_to_float_table[i] = static_cast<float>(i) / 255.0f;
        util_set_gl_error_hook(util_error_hook);
        util_set_shader_budget_hook(shader_budget_hook);
        dispatch_set_message_hooks(_vorn_print_warning, _vorn_report_implementation_error);
        // The compiler's process-wide data (built-in function shader, type caches) goes at exit.
        atexit(glsl_release_compiler_globals);
    }
    if ((one_time_api_mask & (1u << ctx->api)) == 0 && !dispatch_remap_done) dispatch_remap_all();
    one_time_api_mask |= 1u << ctx->api;
}

dispatch_table *_vorn_new_noop_table() {
    dispatch_table *table = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    if (table != nullptr) dispatch_set_Flush(table, _vorn_noop_flush);
    dispatch_set_noop_handler(_vorn_invalid_call_handler);
    return table;
}

void _vorn_copy_beginend_entries(gl_context_record *ctx, dispatch_table *table) {
    for (const char *name : begin_end_functions) {
        const int32_t slot = dispatch_slot_by_name(name);
        if (slot < 0 || static_cast<uint32_t>(slot) >= DISPATCH_TABLE_SIZE) continue;
        table->entry[slot] = ctx->exec_table->entry[slot];
    }
}

dispatch_table *_vorn_new_beginend_table(gl_context_record *ctx) {
    dispatch_table *table = _vorn_new_noop_table();
    if (table == nullptr) return nullptr;
    _vorn_copy_beginend_entries(ctx, table);
    dispatch_install_loopback(ctx, table);
    return table;
}

bool _vorn_setup_context(gl_context_record *ctx, uint32_t api, const gl_visual_config *visual,
                         gl_context_record *share, const gl_driver_hooks *hooks) {
    ctx->api = api;
    ctx->draw_buffer = ctx->read_buffer = nullptr;
    ctx->winsys_draw_buffer = ctx->winsys_read_buffer = nullptr;
    if (visual != nullptr) {
        ctx->visual = *visual;
        ctx->has_visual = 1;
    } else {
        ctx->visual = gl_visual_config{};
        ctx->has_visual = 0;
    }
    _vorn_apply_version_override(ctx);
    _vorn_one_time_init(ctx);
    ctx->driver = *hooks;

    gl_shared_objects *shared = share != nullptr ? share->shared : _vorn_new_shared_objects(ctx);
    if (shared == nullptr) {
        free(ctx->version_string);
        ctx->version_string = nullptr;
        return false;
    }
    _vorn_reference_shared_objects(ctx, &ctx->shared, shared);

    bool ok = _vorn_init_context_state(ctx);
    if (ok) {
        dispatch_table *table = _vorn_new_noop_table();
        ctx->outside_begin_end_table = ctx->exec_table = ctx->current_table = table;
        ok = table != nullptr;
    }
    if (ok) {
        ctx->maintain_texenv_program = getenv("VORN_TEX_PROG") != nullptr;
        ctx->maintain_tnl_program = getenv("VORN_TNL_PROG") != nullptr;
        if (ctx->maintain_tnl_program) ctx->maintain_texenv_program = 1;
        memset(ctx->format_supported, 1, sizeof ctx->format_supported);
        switch (ctx->api) {
        case API_OPENGL_COMPAT:
            ctx->begin_end_table = _vorn_new_beginend_table(ctx);
            ctx->save_table = _vorn_new_noop_table();
            ok = ctx->begin_end_table != nullptr && ctx->save_table != nullptr;
            break;
        case API_OPENGLES:
            for (gl_texture_unit_env &unit : ctx->texture_env) {
                for (int coord = 0; coord < 3; ++coord) {  // S, T and R
                    unit.gen[coord].mode = GL_REFLECTION_MAP;
                    unit.gen[coord].mode_bit = TEXGEN_REFLECTION_MAP;
                }
            }
            break;
        case API_OPENGLES2:
            ctx->maintain_texenv_program = 1;
            ctx->maintain_tnl_program = 1;
            break;
        default: break;
        }
    }
    if (!ok) {
        // The caller frees the record: release what it would otherwise leak. Every unit that
        // can fail runs after the error state was initialised.
        free_unit_state(ctx);
        return false;
    }
    ctx->first_time_current = 1;
    return true;
}

gl_context_record *_vorn_create_context(uint32_t api, const gl_visual_config *visual,
                                        gl_context_record *share, const gl_driver_hooks *hooks,
                                        gl_context_record *ctx) {
    if (ctx == nullptr) return nullptr;
    if (!_vorn_setup_context(ctx, api, visual, share, hooks)) {
        free(ctx);
        return nullptr;
    }
    return ctx;
}

void _vorn_teardown_context(gl_context_record *ctx) {
    // The deletions below run the hooks on behalf of a current context.
    if (vorn_current() == nullptr) _vorn_make_current(ctx, nullptr, nullptr);
    // Registered video surfaces give their textures back while the driver can still unmap.
    _vorn_vdpau_finish(ctx);

    _vorn_framebuffer_set_ref(&ctx->winsys_draw_buffer, nullptr);
    _vorn_framebuffer_set_ref(&ctx->winsys_read_buffer, nullptr);
    _vorn_framebuffer_set_ref(&ctx->draw_buffer, nullptr);
    _vorn_framebuffer_set_ref(&ctx->read_buffer, nullptr);
    _vorn_renderbuffer_set_ref(&ctx->bound_renderbuffer, nullptr);

    // Program references, vertex-array objects, attribute stacks, buffer bindings, evaluator
    // maps, texture state, matrix stacks, pipelines, program and GLSL state, queries,
    // transform feedback, monitors and pixel-store buffers are released here by their units.
    _vorn_attrib_stack_release(ctx);
    free_unit_state(ctx);

    if (vorn_current() == ctx) _vorn_make_current(nullptr, nullptr, nullptr);
}

void _vorn_destroy_context(gl_context_record *ctx) {
    if (ctx == nullptr) return;
    _vorn_teardown_context(ctx);
    free(ctx);
}

void _vorn_copy_context_state(const gl_context_record *src, gl_context_record *dst, GLbitfield mask) {
    if (mask & GL_ACCUM_BUFFER_BIT) dst->accum = src->accum;
    if (mask & GL_COLOR_BUFFER_BIT) dst->color = src->color;
    if (mask & GL_CURRENT_BIT) {
        memcpy(dst->current_attribs, src->current_attribs, sizeof dst->current_attribs);
        dst->raster = src->raster;
    }
    if (mask & GL_DEPTH_BUFFER_BIT) dst->depth = src->depth;
    if (mask & GL_EVAL_BIT) vbo_eval_attrib_copy(src, dst);
    if (mask & GL_FOG_BIT) dst->fog = src->fog;
    if (mask & GL_HINT_BIT) dst->hint = src->hint;
    if (mask & GL_LIGHTING_BIT) {
        dst->light = src->light;
        // The copied links point into the source: rebuild the enabled list from the
        // destination's own lights, in light order.
        gl_light *head = &dst->light.enabled_list;
        head->next = head->prev = head;
        for (uint32_t i = 0; i < VORN_MAX_LIGHT_SLOTS; ++i) {
            gl_light *l = &dst->light.lights[i];
            l->next = l->prev = l;
            if (l->enabled) _vorn_light_list_enable(dst, i, true);
        }
    }
    if (mask & GL_LINE_BIT) dst->line = src->line;
    if (mask & GL_POINT_BIT) dst->point = src->point;
    if (mask & GL_POLYGON_BIT) {
        // The stipple rows belong to GL_POLYGON_STIPPLE_BIT.
        uint32_t rows[32];
        memcpy(rows, dst->polygon.polygon_stipple, sizeof rows);
        dst->polygon = src->polygon;
        memcpy(dst->polygon.polygon_stipple, rows, sizeof rows);
    }
    if (mask & GL_POLYGON_STIPPLE_BIT)
        memcpy(dst->polygon.polygon_stipple, src->polygon.polygon_stipple, sizeof dst->polygon.polygon_stipple);
    if (mask & GL_SCISSOR_BIT) dst->scissor = src->scissor;
    if (mask & GL_STENCIL_BUFFER_BIT) dst->stencil = src->stencil;
    // The texture units' environment and coordinate-generation blocks only: bindings, the
    // active unit and the objects' parameters stay the destination's. The copy serves the
    // tracker's copy_state, which no window-system entry calls (wglCopyContext and
    // DrvCopyContext refuse), so it copies no shared objects.
    if (mask & GL_TEXTURE_BIT)
        memcpy(dst->texture_env, src->texture_env, sizeof dst->texture_env);
    if (mask & GL_TRANSFORM_BIT) dst->transform = src->transform;
    if (mask & GL_VIEWPORT_BIT) {
        const int32_t n = dst->limits.max_viewports < int32_t(VORN_MAX_VIEWPORTS) ? dst->limits.max_viewports
                                                                                   : int32_t(VORN_MAX_VIEWPORTS);
        for (int32_t i = 0; i < n; ++i) dst->viewports[i] = src->viewports[i];
    }
    if (mask & GL_LIST_BIT) dst->list.list_base = src->list.list_base;
    if (mask & GL_PIXEL_MODE_BIT) {
        // The transfer state; the read buffer belongs to the destination's framebuffer.
        const GLenum read_buffer = dst->pixel.read_buffer;
        dst->pixel = src->pixel;
        dst->pixel.read_buffer = read_buffer;
    }
    // GL_ENABLE_BIT and GL_MULTISAMPLE_BIT are not copied.
    dst->new_state = DIRTY_ALL;
    dst->driver_dirty_bits = ~uint64_t{0};
}

bool _vorn_visuals_compatible(const gl_context_record *ctx, const gl_frame_buffer *fb) {
    if (fb == _vorn_incomplete_framebuffer) return true;
    const gl_visual_config &a = ctx->visual;
    const gl_visual_config &b = fb->visual;
    if (a.stereo && !b.stereo) return false;
    if (a.have_accum_buffer && !b.have_accum_buffer) return false;
    if (a.have_depth_buffer && !b.have_depth_buffer) return false;
    if (a.have_stencil_buffer && !b.have_stencil_buffer) return false;
    if (a.red_mask && a.red_mask != b.red_mask) return false;
    if (a.green_mask && a.green_mask != b.green_mask) return false;
    if (a.blue_mask && a.blue_mask != b.blue_mask) return false;
    if (a.stencil_bits && a.stencil_bits != b.stencil_bits) return false;
    return true;
}

void _vorn_init_viewport_once(gl_context_record *ctx, GLsizei width, GLsizei height) {
    if (ctx->viewport_initialized || width == 0 || height == 0) return;
    ctx->viewport_initialized = 1;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (uint32_t i = 0; i < VORN_MAX_VIEWPORTS; ++i) {
        _vorn_set_viewport(ctx, i, 0.0f, 0.0f, w, h);
        _vorn_set_scissor(ctx, i, 0, 0, width, height);
    }
}

namespace {

// VORN_INFO: the strings glGetString gives (the context is current here), and the context's
// extension string, which a core context does not offer through glGetString.
void show_context_info(gl_context_record *ctx) {
    const struct {
        const char *label;
        GLenum name;
    } lines[] = {{"GL_VERSION", GL_VERSION}, {"GL_RENDERER", GL_RENDERER}, {"GL_VENDOR", GL_VENDOR}};
    char text[VORN_MAX_MESSAGE];
    for (const auto &line : lines) {
        const GLubyte *value = _vorn_GetString(line.name);
        snprintf(text, sizeof text, "Vorn %s = %s\n", line.label, value ? reinterpret_cast<const char *>(value) : "");
        _vorn_write_info(text);
    }
    // The extension string is long: written in pieces so that no part of it is cut.
    _vorn_write_info("Vorn GL_EXTENSIONS = ");
    if (ctx->extension_string != nullptr) _vorn_write_info(ctx->extension_string);
    _vorn_write_info("\n");
}

}  // namespace

void _vorn_first_make_current(gl_context_record *ctx) {
    if (ctx->version == 0) return;
    if (ctx->extension_string == nullptr) ctx->extension_string = _vorn_make_extension_string(ctx);
    if (!ctx->has_visual && vorn_is_desktop(ctx)) {
        gl_frame_buffer *draw = ctx->draw_buffer, *read = ctx->read_buffer;
        if (draw != nullptr && draw != _vorn_incomplete_framebuffer) {
            const GLenum b = draw->visual.double_buffer ? GL_BACK : GL_FRONT;
            _vorn_set_framebuffer_draw_buffers(ctx, draw, 1, &b, nullptr);
            ctx->color.draw_buffer[0] = b;
        }
        if (read != nullptr && read != _vorn_incomplete_framebuffer)
            _vorn_set_framebuffer_read_buffer(ctx, read, read->visual.double_buffer ? GL_BACK : GL_FRONT);
        ctx->new_state |= DIRTY_BUFFERS;
    }
    if (getenv("VORN_INFO") != nullptr) show_context_info(ctx);
}

bool _vorn_make_current(gl_context_record *ctx, gl_frame_buffer *draw, gl_frame_buffer *read) {
    gl_context_record *previous = vorn_current();
    if (ctx != nullptr) {
        if (draw != nullptr && draw != ctx->winsys_draw_buffer && !_vorn_visuals_compatible(ctx, draw)) {
            _vorn_print_warning(ctx, "MakeCurrent: incompatible visuals for context and drawbuffer");
            return false;
        }
        if (read != nullptr && read != ctx->winsys_read_buffer && !_vorn_visuals_compatible(ctx, read)) {
            _vorn_print_warning(ctx, "MakeCurrent: incompatible visuals for context and readbuffer");
            return false;
        }
    }
    if (previous != nullptr && previous != ctx &&
        (previous->winsys_draw_buffer != nullptr || previous->winsys_read_buffer != nullptr) &&
        previous->limits.context_release_behavior == GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH)
        _vorn_flush_context(previous);

    dispatch_check_multithread();
    dispatch_set_current_context(ctx);
    if (ctx == nullptr) {
        dispatch_set_current_table(nullptr);
        return true;
    }
    dispatch_set_current_table(ctx->current_table);

    if (draw != nullptr && read != nullptr) {
        _vorn_framebuffer_set_ref(&ctx->winsys_draw_buffer, draw);
        _vorn_framebuffer_set_ref(&ctx->winsys_read_buffer, read);
        // A bound user framebuffer (non-zero name) stays bound.
        if (ctx->draw_buffer == nullptr || ctx->draw_buffer->name == 0) {
            _vorn_framebuffer_set_ref(&ctx->draw_buffer, draw);
            // The colour-buffer state's draw buffers apply to the newly bound window buffer.
            if (draw != _vorn_incomplete_framebuffer && ctx->color.draw_buffer[0] != GL_NONE)
                _vorn_set_framebuffer_draw_buffers(ctx, draw, static_cast<uint32_t>(ctx->limits.max_draw_buffers),
                                                   ctx->color.draw_buffer, nullptr);
        }
        if (ctx->read_buffer == nullptr || ctx->read_buffer->name == 0)
            _vorn_framebuffer_set_ref(&ctx->read_buffer, read);
        // OpenGL ES reads a window through GL_BACK, whatever its buffering; GL_FRONT, which an
        // ES program cannot select, is only a new window framebuffer's default.
        if (vorn_is_gles(ctx) && read != _vorn_incomplete_framebuffer && read->color_read_buffer == GL_FRONT)
            _vorn_set_framebuffer_read_buffer(ctx, read, GL_BACK);
        ctx->new_state |= DIRTY_BUFFERS;
        _vorn_init_viewport_once(ctx, ctx->draw_buffer->width, ctx->draw_buffer->height);
    }
    if (ctx->first_time_current) {
        _vorn_first_make_current(ctx);
        ctx->first_time_current = 0;
    }
    return true;
}

bool _vorn_switch_shared_state(gl_context_record *ctx, gl_context_record *other) {
    if (ctx == nullptr || other == nullptr || ctx->shared == nullptr || other->shared == nullptr)
        return false;
    if (ctx->shared == other->shared) return true;
    // The old set and its objects would be gone from this context: a context that has made
    // objects of its own does not take another's in their place.
    if (!shared_objects_empty(ctx->shared)) return false;
    // Keep the old set alive until the context's bindings have moved to the new one.
    gl_shared_objects *old = nullptr;
    _vorn_reference_shared_objects(ctx, &old, ctx->shared);
    _vorn_reference_shared_objects(ctx, &ctx->shared, other->shared);
    _vorn_array_switch_null_buffer(ctx, old->null_buffer_obj, ctx->shared->null_buffer_obj);
    _vorn_texture_state_rebind_defaults(ctx);
    _vorn_unbind_all_buffer_targets(ctx);
    _vorn_update_default_program_refs(ctx);
    _vorn_reference_shared_objects(ctx, &old, nullptr);
    return true;
}

void _vorn_flush_context(gl_context_record *ctx) {
    flush_vertices_both(ctx);
    if (ctx->driver.Flush != nullptr) ctx->driver.Flush(ctx);
}

void GLAPIENTRY _vorn_Finish(void) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr || vorn_check_inside_begin_end(ctx)) return;
    flush_vertices_both(ctx);
    if (ctx->driver.Finish != nullptr) ctx->driver.Finish(ctx);
}

void GLAPIENTRY _vorn_Flush(void) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr || vorn_check_inside_begin_end(ctx)) return;
    _vorn_flush_context(ctx);
}

bool _vorn_validate_draw_state(gl_context_record *ctx, const char *where) {
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    if (!_vorn_validate_program_draw_state(ctx, where)) return false;
    // A generated vertex program that could not be made (reported then) refuses the draw.
    if (ctx->maintain_tnl_program && ctx->program.vertex.effective == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s(no vertex program)", where);
        return false;
    }
    if (ctx->draw_buffer == nullptr || ctx->draw_buffer->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "%s(incomplete framebuffer)", where);
        return false;
    }
    return _vorn_check_dual_source_blend(ctx);
}

bool _vorn_check_dual_source_blend(gl_context_record *ctx) {
    if (ctx->draw_buffer == nullptr) return true;
    GLuint count = ctx->draw_buffer->num_color_draw_buffers;
    if (count > VORN_MAX_DRAW_BUFFER_SLOTS) count = VORN_MAX_DRAW_BUFFER_SLOTS;
    for (GLuint i = static_cast<GLuint>(ctx->limits.max_dual_source_draw_buffers); i < count; ++i) {
        if (ctx->color.blend[i].uses_dual_src) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "dual source blend on illegal attachment");
            return false;
        }
    }
    return true;
}
