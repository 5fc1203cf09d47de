// State validation: the dirty words, the named atoms in validation order and the pass that
// brings the pipe context up to date before a draw, clear or pixel operation.
#pragma once
#include <stdint.h>

struct gl_context_record;
struct st_tracker_context;

struct st_state_atom {
    const char *name;
    uint32_t core_mask;
    uint64_t tracker_mask;
    void (*update)(st_tracker_context *st);
};

extern const st_state_atom st_atom_list[];

// Index of the named atom in st_atom_list, or -1.
int32_t st_atom_index(const char *name);

void st_sync_pipe_state(st_tracker_context *st);
// Called by st_sync_pipe_state once the core's derived state is up to date and before the
// atoms run: the edge-flag keys of the vertex program (flags from an array) and of the
// rasterizer (a current flag of 0 culls unfilled polygons), from the polygon modes, the draw's
// edge-flag input and the current edge flag.
void st_update_edgeflag_keys(st_tracker_context *st);
// gl_driver_hooks.NotifyStateChange.
void st_note_dirty_state(gl_context_record *ctx, uint32_t bits);
