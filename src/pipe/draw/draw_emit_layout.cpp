// The back end's vertex layout: its size from the attribute formats.
#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_private.h"

void draw_emit_layout_size(draw_emit_layout *layout) {
    uint32_t bytes = 0;
    const uint32_t count = layout->count < DRAW_EMIT_MAX_ATTRIBS ? layout->count : DRAW_EMIT_MAX_ATTRIBS;
    for (uint32_t i = 0; i < count; ++i) bytes += draw_emit_format_bytes(draw_emit_attrib_format(layout->attrib[i]));
    layout->size = bytes / 4;
}
