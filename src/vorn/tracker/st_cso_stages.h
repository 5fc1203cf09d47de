// The vertex side of the pipeline that the tracker's own draws (clears, pixel rectangles,
// draw-texture rectangles) replace and put back afterwards: stream outputs, the four
// vertex-processing shaders, the vertex elements and the auxiliary vertex buffer.
#pragma once
#include "pipe/util/cso_binder.h"

inline void st_save_vertex_stages(cso_binder *cso) {
    cso_save_stream_outputs(cso);
    cso_save_vertex_shader(cso);
    cso_save_tess_control_shader(cso);
    cso_save_tess_eval_shader(cso);
    cso_save_geometry_shader(cso);
    cso_save_vertex_elements(cso);
    cso_save_aux_vertex_buffer(cso);
}

inline void st_restore_vertex_stages(cso_binder *cso) {
    cso_restore_vertex_shader(cso);
    cso_restore_tess_control_shader(cso);
    cso_restore_tess_eval_shader(cso);
    cso_restore_geometry_shader(cso);
    cso_restore_vertex_elements(cso);
    cso_restore_aux_vertex_buffer(cso);
    cso_restore_stream_outputs(cso);
}
