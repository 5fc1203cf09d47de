// The builder's meeting points with the pipe interface: driver capability at creation and
// handing the finished program to the context's shader constructors.
#include <cstring>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_state.h"
#include "pipe/zirc/zirc_ureg.h"
#include "pipe/zirc/zirc_ureg_internal.h"

// Connects the builder to a driver and a context. At creation a driver's non-zero capability
// answer turns ranged_io on, and a null driver or absent query leaves it off. Later the finalized
// tokens go to the context constructor that matches the builder's processor.
ureg_builder *ureg_builder_new(uint32_t processor, pipe_driver *driver) {
    bool ranged_io = false;
    if (driver && driver->query_shader_cap)
        ranged_io = driver->query_shader_cap(driver, static_cast<pipe_shader_stage>(ureg_stage_of_processor(processor)),
                                             PIPE_SHADER_CAP_SWITCH_26) != 0;
    return ureg_builder_create(processor, ranged_io);
}

void *ureg_make_shader(ureg_builder *b, pipe_context *pipe, const pipe_stream_output_info *so) {
    const zirc_token *tokens = ureg_finalize(b);
    if (!tokens) return nullptr;
    pipe_shader_desc desc;
    // Zeroing leaves stream_output empty when so is null.
    std::memset(&desc, 0, sizeof desc);
    desc.tokens = tokens;
    if (so) desc.stream_output = *so;
    switch (b->processor) {
    case ZIRC_PROCESSOR_FRAGMENT: return pipe->new_fragment_shader(pipe, &desc);
    case ZIRC_PROCESSOR_VERTEX: return pipe->new_vertex_shader(pipe, &desc);
    case ZIRC_PROCESSOR_GEOMETRY: return pipe->new_geometry_shader(pipe, &desc);
    case ZIRC_PROCESSOR_TESS_CTRL: return pipe->new_tess_control_shader(pipe, &desc);
    case ZIRC_PROCESSOR_TESS_EVAL: return pipe->new_tess_eval_shader(pipe, &desc);
    // An unmatched processor gives null, just as failed finalizing does.
    default: return nullptr;
    }
}

void *ureg_make_shader_and_free(ureg_builder *b, pipe_context *pipe, const pipe_stream_output_info *so) {
    void *shader = ureg_make_shader(b, pipe, so);
    // Freed only after the constructor returns, because the tokens come from b, and freed even
    // when shader is null.
    ureg_builder_free(b);
    return shader;
}
