// Pieces shared by the overlay's own files.
#pragma once
#include "pipe/hud/hud_context.h"

// The largest pane extent: the driver's largest 2-D texture (16,384 before one is known).
uint32_t hud_max_extent(const hud_overlay *hud);
// Creates the uploader, font, shaders and state descriptions; false frees what was made.
bool hud_init_draw_state(hud_overlay *hud);
// Releases what hud_init_draw_state made.
void hud_fini_draw_state(hud_overlay *hud);
