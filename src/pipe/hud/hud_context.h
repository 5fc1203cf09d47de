// The heads-up display: graphs of frame rate, processor load and pipe queries in panes drawn
// over the back buffer at every swap, laid out as TARSINE_HUD says.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_state.h"

struct cso_binder;
struct util_uploader;
struct hud_pane;
struct hud_graph;

constexpr uint32_t HUD_GLYPH_WIDTH = 8;
constexpr uint32_t HUD_GLYPH_HEIGHT = 14;
constexpr uint32_t HUD_MAX_BACKGROUND = 512;
constexpr uint32_t HUD_MAX_LINES = 1024;
constexpr uint32_t HUD_MAX_TEXT = 2048;
constexpr uint32_t HUD_ALL_CPUS = 0xffffffffu;

struct hud_font {
    pipe_resource *texture;
    uint32_t glyph_width, glyph_height;
};

// One per-frame vertex batch taken from the uploader.
struct hud_batch {
    float *map;
    pipe_vertex_buffer_binding binding;
    uint32_t capacity;  // vertices
    uint32_t count;
};

struct hud_overlay {
    pipe_context *pipe;
    cso_binder *binder;
    util_uploader *uploader;
    hud_pane *first_pane, *last_pane;  // display order
    pipe_blend_desc blend;
    pipe_depth_stencil_alpha_desc dsa;
    void *fs_color, *fs_text, *vs;
    pipe_raster_desc raster;
    pipe_vertex_attribute attribs[2];
    // For 8-byte vertices: the unused texture coordinate reads the position, never past a vertex.
    pipe_vertex_attribute solid_attribs[2];
    hud_font font;
    pipe_sampler_view *font_view;
    pipe_sampler_desc font_sampler;
    float constants[12];  // colour; 2/w, 2/h, translate x, y; scale x, y, unused
    pipe_constant_binding constbuf;
    uint32_t frame_width, frame_height;
    hud_batch bg, lines, text;
    uint32_t max_extent;  // largest 2-D texture the driver makes: limits pane rectangles
};

struct hud_pane {
    hud_pane *prev, *next;
    uint32_t left, top, right, bottom;
    uint32_t inner_left, inner_top, inner_right, inner_bottom;
    uint32_t inner_width, inner_height;
    float y_scale;
    uint32_t ring_length;
    uint64_t max_value, initial_max, ceiling;
    uint32_t refit_marker;
    bool dynamic;
    uint32_t number_kind;
    uint64_t period;  // microseconds
    hud_graph *first_graph, *last_graph;
    uint32_t graph_count;
};

struct hud_graph {
    hud_graph *prev, *next;
    hud_pane *pane;
    float color[3];
    float *points;  // ring_length (x, value) pairs
    char name[128];
    void *source;
    void (*sample)(hud_graph *graph);
    void (*release)(void *source);
    uint32_t point_count, next_pos;
    uint64_t current_value;
};

hud_overlay *hud_overlay_create(pipe_context *pipe, cso_binder *binder);
void hud_overlay_draw(hud_overlay *hud, pipe_resource *texture);
void hud_overlay_destroy(hud_overlay *hud);

// Builds panes and graphs from the text; messages go to stderr.
void hud_parse_config(hud_overlay *hud, const char *text);
// Sampling period from TARSINE_HUD_PERIOD (seconds, locale-free), in microseconds.
uint64_t hud_parse_period(const char *text);
void hud_print_help(pipe_driver *driver);

hud_pane *hud_new_pane(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint64_t period,
                       uint64_t ceiling, bool dynamic);
void hud_free_pane(hud_pane *pane);
void hud_attach_graph(hud_pane *pane, hud_graph *graph);
void hud_push_value(hud_graph *graph, uint64_t value);
void hud_set_pane_max(hud_pane *pane, uint64_t value);

// Tokenizer steps: a token is cut at 255 characters (the rest is skipped).
size_t hud_read_token(const char *text, char buffer[256]);
const char *hud_read_modifiers(const char *text, uint32_t *x, uint32_t *y, uint32_t *width,
                               uint32_t *height, uint64_t *ceiling, bool *dynamic);

// Data sources.
uint64_t hud_now_us();
// Counter ticks at a frequency to microseconds, without overflow for any 63-bit count.
uint64_t hud_ticks_to_us(uint64_t count, uint64_t frequency);
// Tests replace the clock; null restores the performance counter.
void hud_set_clock(uint64_t (*clock)());
// Tests point the processor statistics at another text file; null restores the default.
void hud_set_cpu_stats_path(const char *path);
void hud_add_fps_graph(hud_pane *pane);
void hud_add_cpu_graph(hud_pane *pane, uint32_t index);
void hud_add_query_graph(hud_pane *pane, pipe_context *pipe, const char *name, uint32_t query_type,
                         uint32_t result_index, uint64_t max_value, uint32_t number_kind,
                         uint32_t result_kind);
bool hud_add_driver_query_graph(hud_pane *pane, pipe_context *pipe, const char *name);
bool hud_read_cpu_stats(uint32_t index, uint64_t *busy, uint64_t *total);
uint32_t hud_count_cpus();
void hud_sample_fps(hud_graph *graph);
void hud_sample_cpu(hud_graph *graph);
void hud_sample_query(hud_graph *graph);
void hud_free_query_data(void *data);

// Drawing.
size_t hud_format_number(uint64_t value, uint64_t max, uint32_t kind, char out[128]);
bool hud_make_font(pipe_context *pipe, hud_font *font);
void hud_put_glyph(uint8_t *dst, uint32_t stride, uint32_t code);
