// Fragment-shader variants: one program per shader and key (polygon stipple on or off).
#pragma once
#include <stdint.h>

#include "pipe/rastello/rastello_fs_texture.h"
#include "pipe/rastello/rastello_quad.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_scan.h"

struct rastello_shader;

// A program made only of MOVs of interpolated inputs, constants or immediates into colour
// outputs (and END) runs without the machine: each colour channel names where its value comes
// from, and the inputs it reads are interpolated as the machine would.
constexpr uint32_t RASTELLO_COPY_INPUTS = 8;
enum rastello_copy_kind : uint8_t { RASTELLO_COPY_INPUT, RASTELLO_COPY_IMMEDIATE, RASTELLO_COPY_CONSTANT };
struct rastello_copy_input {
    uint16_t reg;  // input register
    uint8_t mode;  // ZIRC_INTERPOLATE_CONSTANT, LINEAR, PERSPECTIVE or COLOR
};
struct rastello_copy_channel {
    uint8_t kind;      // rastello_copy_kind
    uint8_t slot;      // INPUT: the entry of inputs
    uint8_t channel;   // INPUT: the channel of the register; CONSTANT: the word of the register
    uint8_t saturate;  // the MOV clamps to [0, 1]
    uint32_t and_mask, xor_mask;  // the source's absolute and negate modifiers on the bits
    uint32_t bits;     // IMMEDIATE: the value
    uint32_t buffer;   // CONSTANT: buffer and register
    int32_t index;
};
struct rastello_fs_copy {
    uint8_t input_count;
    uint32_t input_end;   // one past the highest input register read
    rastello_copy_input inputs[RASTELLO_COPY_INPUTS];
    rastello_copy_channel color[PIPE_MAX_COLOR_BUFS][4];  // by colour index, for the bound ones
    // Colour k is input slot whole[k] channel for channel, unmodified; -1 otherwise.
    int8_t whole[PIPE_MAX_COLOR_BUFS];
};

struct rastello_fs_variant {
    zirc_token *program;  // owned
    uint8_t key_stipple;
    zirc_shader_summary summary;
    uint32_t stipple_sampler_unit;
    void (*prepare)(rastello_fs_variant *v, zirc_interp *m, zirc_sampler *sampler);
    bool (*run)(rastello_fs_variant *v, zirc_interp *m, rastello_quad *quad);
    // When set, shades a batch of quads of one primitive (they share their planes) at once:
    // the quads that go on are put in kept, the first quad always, and their count returned.
    uint32_t (*run_batch)(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                          rastello_quad **kept);
    // When set, may shade and blend a batch straight into the tiles (see rastello_fs_blend8_fn).
    rastello_fs_blend8_fn run_blend8;
    void (*destroy)(rastello_fs_variant *v, zirc_interp *m);
    rastello_fs_variant *next;
    // Output registers by role, found once: colour k, depth and stencil (-1 when absent).
    int8_t color_output[PIPE_MAX_COLOR_BUFS];
    uint8_t color_bound;  // one past the highest colour index with an output
    int8_t depth_output;
    int8_t stencil_output;
    uint8_t copies_only;  // the program is a copy program: run moves the values, copy says how
    rastello_fs_copy copy;
    rastello_fs_texture texture;  // the plan of a texture program (run is one of its runs)
};

// The general run: the machine runs the program on the quad and its outputs go to the quad.
bool rastello_fs_run_interpreted(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q);

// True when the variant's program is a fragment program that only writes colours and kills
// nothing, with p set to parse it from the start: the programs the variants' plans consider.
bool rastello_fs_colour_only(const rastello_fs_variant *v, zirc_parser *p);

// An input declaration as the machine decodes it for its runs: the registers it fills.
struct rastello_fs_input_decl {
    uint32_t first, end;  // end exclusive
    uint8_t mode, usage;
    bool face;
};

// Decodes an input declaration; false when the machine fills nothing from it (outside the
// input file, or a declaration its runs leave out). The variants' plans use it to see
// which declaration fills a register.
bool rastello_fs_input_decl_of(const zirc_decoded_decl &d, rastello_fs_input_decl *in);

// An input's interpolation in a copy run: COLOR is flat or perspective by the shade model.
uint32_t rastello_fs_copy_mode(const rastello_copy_input &in, bool flat);
// The input a copy program copies whole into its only colour (the fixed-function colour
// programs); null for every other program.
const rastello_copy_input *rastello_fs_copied_input(const rastello_fs_variant *v);

// Finds or makes the variant of the key; null when out of memory.
rastello_fs_variant *rastello_find_fs_variant(rastello_shader *shader, bool stipple);
