// Vertex translation: converting attributes from their buffers' layout into one packed
// output layout, and the per-user cache of converters keyed by their description.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"

constexpr uint32_t TRANSLATE_MAX_ELEMENTS = 33;
constexpr uint32_t TRANSLATE_DESC_SIZE = 800;

enum translate_element_kind : uint32_t {
    TRANSLATE_ELEMENT_ATTRIBUTE = 0,  // fetched from a vertex buffer
    TRANSLATE_ELEMENT_INSTANCE_ID = 1,  // receives the run's instance id
};

struct translate_element {
    uint32_t kind;
    pipe_format input_format;
    pipe_format output_format;
    uint32_t input_buffer : 8;
    uint32_t input_offset : 24;
    uint32_t instance_divisor;  // 0: per vertex; n: advances once every n instances
    uint32_t output_offset;
};
static_assert(sizeof(translate_element) == 24);

// The description and cache key: bytes past the used elements must be zero.
struct translate_desc {
    uint32_t output_stride;
    uint32_t nr_elements;
    translate_element element[TRANSLATE_MAX_ELEMENTS];
};
static_assert(sizeof(translate_desc) == TRANSLATE_DESC_SIZE);

constexpr uint32_t translate_desc_key_size(const translate_desc &desc) { return 8 + 24 * desc.nr_elements; }
uint32_t translate_desc_hash(const translate_desc &desc);
// Whether two descriptions have equal used bytes (the tails are the callers' to zero).
bool translate_desc_key_equal(const translate_desc &a, const translate_desc &b);

struct translate {
    translate_desc desc;
    void (*release)(translate *t);
    // Elements reading this buffer read at data + their offset. Per-vertex elements read the
    // element at max_index for larger vertex indices; per-instance elements, whose index
    // comes from the instance and not the vertex range, are held at max_instance_index.
    void (*set_buffer)(translate *t, uint32_t buffer, const void *data, uint32_t stride, uint32_t max_index,
                       uint32_t max_instance_index);
    void (*run_indexed32)(translate *t, const uint32_t *indices, uint32_t count, uint32_t start_instance,
                          uint32_t instance_id, void *output);
    void (*run_indexed16)(translate *t, const uint16_t *indices, uint32_t count, uint32_t start_instance,
                          uint32_t instance_id, void *output);
    void (*run_indexed8)(translate *t, const uint8_t *indices, uint32_t count, uint32_t start_instance,
                         uint32_t instance_id, void *output);
    void (*run_linear)(translate *t, uint32_t start, uint32_t count, uint32_t start_instance,
                       uint32_t instance_id, void *output);
};

// A converter for the description; null when it cannot be made. The generated-code form
// is tried first, the generic one when that refuses the description.
translate *translate_create(const translate_desc *desc);
// Null when SSE is off or missing, executable memory cannot be had, or an element's
// conversion is not one the generator reproduces exactly.
translate *translate_sse_create(const translate_desc *desc);
translate *translate_generic_create(const translate_desc *desc);
bool translate_generic_is_output_format_supported(pipe_format format);

struct cso_chained_hash;
struct translate_cache {
    cso_chained_hash *hash;
};
translate_cache *translate_cache_create();
// The cached converter for the description (created on first use); null when none can be made.
translate *translate_cache_find(translate_cache *cache, const translate_desc *desc);
void translate_cache_free(translate_cache *cache);

// The half-float conversion of the converter's outputs.
uint16_t translate_float_to_half16(float value);
