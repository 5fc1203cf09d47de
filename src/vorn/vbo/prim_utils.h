// Primitive-list utilities: index bounds, rebasing, merging, simplifying and counting.
#pragma once
#include "vorn/vbo/vbo_types.h"

// Lowest and highest index referenced by the indexed primitives, scanned in runs of
// contiguous primitives (0xFFFFFFFF and 0 when nothing is referenced).
void vbo_scan_index_bounds(gl_context_record *ctx, const vbo_draw_prim *prims, const vbo_index_info *ib,
                           uint32_t *lowest, uint32_t *highest, uint32_t nr_prims);
void vbo_scan_index_range(gl_context_record *ctx, const vbo_draw_prim *first, const vbo_index_info *ib,
                          uint32_t *lowest, uint32_t *highest, uint32_t count);
// Re-issues a draw through draw with every index (or start) lowered by lowest.
void vbo_rebase_prims(gl_context_record *ctx, const gl_client_array_view *const *inputs, const vbo_draw_prim *prims,
                      uint32_t nr_prims, const vbo_index_info *ib, uint32_t lowest, uint32_t highest,
                      vbo_draw_callback draw);
uint32_t *rebase_GLuint(const uint32_t *src, uint32_t count, uint32_t amount);
uint16_t *rebase_GLushort(const uint16_t *src, uint32_t count, uint32_t amount);
uint8_t *rebase_GLubyte(const uint8_t *src, uint32_t count, uint32_t amount);
bool vbo_prims_mergeable(const vbo_draw_prim &a, const vbo_draw_prim &b);
void vbo_merge_prim(vbo_draw_prim &a, const vbo_draw_prim &b);
void vbo_simplify_prim(vbo_draw_prim &p);
uint64_t vbo_count_feedback_prims(GLenum mode, uint32_t count, uint32_t instances);
// Bytes of one index of an index type (0 for any other type).
uint32_t vbo_index_size(GLenum type);
