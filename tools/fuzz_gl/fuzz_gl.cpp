// fuzz_gl: calls every GL entry point with random and hostile arguments on live compatibility,
// core and ES contexts of the simulated window system, for a fixed time per context kind.
//
// Arguments come from pools per parameter kind: enums of the parameter's group and any enum,
// negative, zero and huge sizes, extreme floats, null pointers, invalid sync handles. Client
// memory the library reads or writes is always as large as the arguments declare (lengths
// given by another parameter are clamped to the buffers, computed image sizes keep their
// dimensions small, pixel-store state is reset first), pointers the library keeps for later
// (the array pointers) are offsets rather than addresses, and arrays kept in client memory are
// switched off before a draw: what would be undefined in any GL is never asked for.
//
// After each call the error is read: it must be one of the GL errors, and a call given a
// negative size must have recorded one (reported per function). A crash, hang, leak or
// sanitizer finding ends the run with a failure.
//
// Usage: fuzz_gl [--seconds N | --calls N per context kind] [--seed S] [--trace]
//        fuzz_gl --kinds: prints the number of context kinds a run covers (its time is that many
//        times --seconds) and exits
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "dispatch/dispatch_protos.h"
#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"
#include "os/os.h"
#include "os/os_testing.h"
#include "wgl/stw_ext.h"

#include "../typical_pixel_format.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);

namespace {

enum fuzz_kind : uint8_t {
    K_ENUM, K_BITFIELD, K_BOOL, K_SIZE, K_INT, K_FLOAT, K_SYNC,
    K_OPAQUE,    // handle types the library cannot check (EGL images, CL contexts): null
    K_CALLBACK,  // a debug-message callback
    K_PTR_PTR,   // an array of pointers (strings, index arrays) or a pointer written back
    K_STRING,    // a nul-terminated name
    K_IN,        // client memory the library reads
    K_OUT,       // client memory the library writes
};

union fuzz_value {
    int64_t i;
    double d;
    void *p;
};

struct fuzz_param {
    fuzz_kind kind;
    uint8_t element;      // bytes per array element
    int8_t length_param;  // the parameter giving the array length, or -1
    int32_t multiplier;   // elements per unit of that parameter (or a fixed length)
    uint8_t computed;     // the length depends on several arguments or on state
    int16_t group;        // index into the enum groups, or -1
    const char *name;
};

#include "fuzz_gl/fuzz_enums.inc"

struct fuzz_entry {
    const char *name;
    int count;
    fuzz_param params[FUZZ_MAX_PARAMS];
    uint64_t (*call)(PROC proc, const fuzz_value *v);
};

const fuzz_entry kEntries[] = {
#include "fuzz_gl/fuzz_calls.inc"
};

const uint32_t kEnumValues[] = {FUZZ_ENUM_VALUES};
const std::vector<uint32_t> kEnumGroups[] = {FUZZ_ENUM_GROUPS};

// ---- random numbers ----------------------------------------------------------------------

struct fuzz_rng {
    uint64_t state;
    uint64_t next() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n != 0 ? static_cast<uint32_t>(next() % n) : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <typename T, size_t N>
    T pick(const T (&pool)[N]) { return pool[below(N)]; }
};

// ---- client memory -----------------------------------------------------------------------

constexpr size_t kBufferBytes = 16u << 20;  // every computed image fits (64^3 texels of 16 bytes)
constexpr int kPointerSlots = 64;
constexpr int kSmallDimension = 64;
constexpr int64_t kMaxElements = 4096;

const char *const kStrings[] = {
    "", "a", "gl_Position", "u[2]", "u[", "u[-1]", "u[4294967296]", "block.member", "gl_FragData[0]",
    "main", "x.y.z", "\xff\xfe", "#version 330\nvoid main() { gl_Position = vec4(0); }\n",
    "#version 110\nuniform sampler2D s; void main() { gl_FragColor = texture2D(s, vec2(0)); }\n",
    "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n",
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n",
    "void main() { for (;;) {} }", "#define A A A\nA\n", "#if\n", "uniform float f[2147483647];",
};

struct fuzz_memory {
    uint8_t *random_bytes = nullptr;  // read-only input: arbitrary bytes, zero at the end
    uint8_t *small_ints = nullptr;    // read-only input: 32-bit values in [-1, 16]
    uint8_t *output = nullptr;        // written by the library
    char *strings = nullptr;          // each string in a zero-padded 4 KiB slot
    void *pointers[kPointerSlots] = {};

    bool init(fuzz_rng &rng) {
        random_bytes = static_cast<uint8_t *>(malloc(kBufferBytes));
        small_ints = static_cast<uint8_t *>(malloc(kBufferBytes));
        output = static_cast<uint8_t *>(malloc(kBufferBytes));
        constexpr size_t count = sizeof(kStrings) / sizeof(kStrings[0]);
        strings = static_cast<char *>(calloc(count, 4096));
        if (!random_bytes || !small_ints || !output || !strings) return false;
        for (size_t i = 0; i < kBufferBytes; i += 8) {
            const uint64_t r = rng.next();
            memcpy(random_bytes + i, &r, 8);
        }
        random_bytes[kBufferBytes - 1] = 0;
        for (size_t i = 0; i < kBufferBytes; i += 4) {
            const int32_t v = static_cast<int32_t>(rng.below(18)) - 1;
            memcpy(small_ints + i, &v, 4);
        }
        for (size_t i = 0; i < count; ++i) memcpy(strings + 4096 * i, kStrings[i], strlen(kStrings[i]));
        return true;
    }
    void release() {
        free(random_bytes);
        free(small_ints);
        free(output);
        free(strings);
    }
    const char *string(uint32_t i) const { return strings + 4096 * i; }
};

// ---- the GL calls the fuzzer itself makes -------------------------------------------------

struct gl_helpers {
    PFNGLGETERRORPROC get_error;
    PFNGLGETINTEGERVPROC get_integerv;
    PFNGLPIXELSTOREIPROC pixel_storei;
    PFNGLDISABLECLIENTSTATEPROC disable_client_state;
    PFNGLCLIENTACTIVETEXTUREPROC client_active_texture;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disable_attrib_array;
    PFNGLGETVERTEXATTRIBIVPROC get_attrib_iv;
    PFNGLENDPROC end;

    template <typename F>
    static void load(F *out, const char *name) { *out = reinterpret_cast<F>(wglGetProcAddress(name)); }
    void init() {
        load(&get_error, "glGetError");
        load(&get_integerv, "glGetIntegerv");
        load(&pixel_storei, "glPixelStorei");
        load(&disable_client_state, "glDisableClientState");
        load(&client_active_texture, "glClientActiveTexture");
        load(&disable_attrib_array, "glDisableVertexAttribArray");
        load(&get_attrib_iv, "glGetVertexAttribiv");
        load(&end, "glEnd");
    }
    GLint integer(GLenum name) const {
        GLint v[16] = {};
        get_integerv(name, v);
        return v[0];
    }
};

void GLAPIENTRY debug_callback(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar *message, const void *) {
    volatile size_t n = strlen(message);  // the message must be a readable string
    (void)n;
}

// ---- the run -----------------------------------------------------------------------------

struct finding_counts {
    std::map<std::string, uint64_t> negative_size_accepted;
    std::map<uint32_t, uint64_t> bad_errors;
};

struct fuzz_state {
    fuzz_rng rng;
    fuzz_memory memory;
    gl_helpers gl;
    bool trace = false;
    std::vector<PROC> procs;  // per entry, or null where the library has none
    std::vector<void *> syncs;
    finding_counts findings;
    uint64_t calls = 0;
    bool compiling_list = false;
    bool list_calls_list = false;  // the list being compiled already calls a list
};

uint64_t now_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool name_has(const char *name, const char *part) { return strstr(name, part) != nullptr; }

bool keeps_pointer(const char *name) {
    return name_has(name, "Pointer") && strncmp(name, "glGet", 5) != 0;
}

bool draws(const char *name) {
    static const char *const prefixes[] = {"glDraw",    "glMultiDraw", "glMultiModeDraw", "glArrayElement",
                                           "glEvalMesh", "glEvalPoint"};
    for (const char *p : prefixes)
        if (strncmp(name, p, strlen(p)) == 0) return true;
    return false;
}

// Calls where a null pointer means "no data" (storage without contents, zero clears).
bool null_data_allowed(const char *name) {
    static const char *const parts[] = {"TexImage", "TextureImage", "BufferData", "BufferStorage", "ClearTexImage",
                                        "ClearTexSubImage", "BufferSubData"};
    for (const char *p : parts)
        if (name_has(name, p) && (!name_has(name, "SubImage") || name_has(name, "ClearTex")) &&
            strncmp(name, "glGet", 5) != 0 && !name_has(name, "Compressed"))
            return true;
    return false;
}

// Calls whose client memory is an image laid out by the pixel-store state (or an offset into a
// pixel buffer when one is bound).
bool transfers_pixels(const char *name) {
    static const char *const parts[] = {"Tex",        "Texture",   "Pixels",           "Bitmap",    "Stipple",
                                        "ColorTable", "ColorSubTable", "ConvolutionFilter", "SeparableFilter",
                                        "Histogram",  "Minmax",    "PixelMap",         "Image"};
    for (const char *p : parts)
        if (name_has(name, p) && !name_has(name, "Parameter") && !name_has(name, "Env") && !name_has(name, "Gen") &&
            !name_has(name, "Coord") && !name_has(name, "Handle"))
            return true;
    return false;
}

// Integer parameters that size client memory with a computed length.
bool dimension_like(const char *name) {
    static const char *const names[] = {"width", "height", "depth", "count", "n", "size", "bufSize", "length",
                                        "imageSize", "order", "uorder", "vorder", "stride", "ustride", "vstride",
                                        "primcount", "instancecount", "drawcount", "num", "range", "levels",
                                        "numAttribs", "maxCount", "samples", "mapsize", "len", "modestride",
                                        "ptrstride"};
    for (const char *n : names)
        if (strcmp(name, n) == 0) return true;
    return false;
}

int64_t pick_size(fuzz_rng &rng, bool wide) {
    static const int64_t pool[] = {-1, -2, 0, 1, 2, 3, 4, 7, 8, 16, 33, 64, 1 << 20, INT32_MAX, INT32_MIN};
    static const int64_t wide_pool[] = {int64_t{1} << 40, INT64_MAX, INT64_MIN, 4096, 65536};
    if (wide && rng.chance(15)) return rng.pick(wide_pool);
    if (rng.chance(40)) return rng.below(kSmallDimension + 1);
    return rng.pick(pool);
}

int64_t pick_int(fuzz_rng &rng) {
    static const int64_t pool[] = {0, 1, -1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 64, 255, 256, 1000, 65535, 65536,
                                   INT32_MAX, INT32_MIN, UINT32_MAX, int64_t{1} << 40, INT64_MIN};
    if (rng.chance(50)) return rng.below(17);
    return rng.pick(pool);
}

double pick_float(fuzz_rng &rng) {
    static const double pool[] = {0.0, 1.0, -1.0, 0.5, 2.0, -0.0, 1e30, -1e30, 1e300, NAN, INFINITY, -INFINITY,
                                  1e-40, 65536.0, 4294967296.0};
    if (rng.chance(40)) return (static_cast<double>(rng.below(8001)) - 4000.0) / 1000.0;
    return rng.pick(pool);
}

uint32_t pick_enum(fuzz_rng &rng, int group) {
    if (group >= 0 && !kEnumGroups[group].empty() && rng.chance(75))
        return kEnumGroups[group][rng.below(static_cast<uint32_t>(kEnumGroups[group].size()))];
    if (rng.chance(80)) return kEnumValues[rng.below(sizeof(kEnumValues) / sizeof(kEnumValues[0]))];
    return rng.chance(50) ? 0u : static_cast<uint32_t>(rng.next());
}

void fill_pointer_slots(fuzz_state &s, bool strings, bool offsets) {
    for (int i = 0; i < kPointerSlots; ++i) {
        if (offsets)
            s.memory.pointers[i] = reinterpret_cast<void *>(static_cast<uintptr_t>(s.rng.below(64) * 4));
        else if (strings)
            s.memory.pointers[i] =
                const_cast<char *>(s.memory.string(s.rng.below(sizeof(kStrings) / sizeof(kStrings[0]))));
        else
            s.memory.pointers[i] = s.memory.small_ints;
    }
}

// Negative sizes that are no error (functions matched by prefix, so that the suffixed forms
// match too): a negative length names a nul-terminated string; the performance-monitor queries
// write nothing for any size too small for one value; the attribute arrays of
// GL_NV_vertex_program, which no context exposes, do nothing; a range of buffer 0 has no size.
struct negative_size_rule {
    const char *function;
    const char *param;
    const char *when_zero;  // allowed only when this parameter is 0, or null
};
const negative_size_rule kNegativeAllowed[] = {
    {"glDebugMessageInsert", "length", nullptr},
    {"glObjectLabel", "length", nullptr},
    {"glObjectPtrLabel", "length", nullptr},
    {"glPushDebugGroup", "length", nullptr},
    {"glGetPerfMonitorCounterDataAMD", "dataSize", nullptr},
    {"glGetPerfMonitorGroupsAMD", "groupsSize", nullptr},
    {"glGetPerfQueryDataINTEL", "dataSize", nullptr},
    {"glVertexAttribs", "count", nullptr},
    {"glBindBufferRange", "size", "buffer"},
    {"glTexBufferRange", "size", "buffer"},
    {"glTextureBufferRange", "size", "buffer"},
};

bool negative_allowed(const fuzz_entry &e, const fuzz_value *v, const char *param) {
    for (const negative_size_rule &r : kNegativeAllowed) {
        if (strncmp(e.name, r.function, strlen(r.function)) != 0 || strcmp(param, r.param) != 0) continue;
        if (r.when_zero == nullptr) return true;
        for (int i = 0; i < e.count; ++i)
            if (strcmp(e.params[i].name, r.when_zero) == 0) return static_cast<uint32_t>(v[i].i) == 0;
    }
    return false;
}

// Chooses arguments for one call of entry e; returns whether any size argument is negative.
bool choose_arguments(fuzz_state &s, const fuzz_entry &e, fuzz_value *v) {
    fuzz_rng &rng = s.rng;
    const bool keeps = keeps_pointer(e.name);
    const bool is_draw = draws(e.name);
    bool computed_pointer = false;
    for (int i = 0; i < e.count; ++i) {
        const fuzz_param &p = e.params[i];
        v[i].i = 0;
        switch (p.kind) {
        case K_ENUM: v[i].i = pick_enum(rng, p.group); break;
        case K_BITFIELD:
            if (rng.chance(20)) v[i].i = rng.chance(50) ? 0 : 0xFFFFFFFFu;
            else v[i].i = pick_enum(rng, p.group) | (rng.chance(30) ? pick_enum(rng, p.group) : 0);
            break;
        case K_BOOL: v[i].i = rng.pick((const int64_t[]){0, 1, 1, 2, 255}); break;
        case K_SIZE: v[i].i = pick_size(rng, p.element == 8); break;
        case K_INT: v[i].i = (p.group >= 0 && rng.chance(60)) ? pick_enum(rng, p.group) : pick_int(rng); break;
        case K_FLOAT: v[i].d = pick_float(rng); break;
        case K_SYNC:
            if (!s.syncs.empty() && rng.chance(60)) v[i].p = s.syncs[rng.below(static_cast<uint32_t>(s.syncs.size()))];
            else v[i].p = rng.chance(50) ? nullptr : reinterpret_cast<void *>(uintptr_t{0xdeadbeef});
            break;
        case K_OPAQUE: v[i].p = nullptr; break;
        case K_CALLBACK: v[i].p = rng.chance(60) ? reinterpret_cast<void *>(&debug_callback) : nullptr; break;
        case K_PTR_PTR:
            if (keeps) break;
            fill_pointer_slots(s, p.element == 1 && name_has(p.name, "ing") ? true : rng.chance(30) && !is_draw,
                               false);
            v[i].p = s.memory.pointers;
            if (p.computed) computed_pointer = true;
            break;
        case K_STRING:
            v[i].p = const_cast<char *>(s.memory.string(rng.below(sizeof(kStrings) / sizeof(kStrings[0]))));
            break;
        case K_IN:
            if (keeps) {
                v[i].i = rng.pick((const int64_t[]){0, 4, 16, int64_t{1} << 40});
                break;
            }
            if (p.computed && null_data_allowed(e.name) && rng.chance(20)) break;
            v[i].p = (is_draw || p.element != 1 || rng.chance(50)) ? s.memory.small_ints : s.memory.random_bytes;
            if (p.computed) computed_pointer = true;
            break;
        case K_OUT:
            if (strcmp(p.name, "length") == 0 && rng.chance(30)) break;
            v[i].p = s.memory.output;
            if (p.computed) computed_pointer = true;
            break;
        }
    }
    // Lengths given by another parameter stay inside the client memory handed over.
    for (int i = 0; i < e.count; ++i) {
        const fuzz_param &p = e.params[i];
        if (p.length_param < 0 || keeps) continue;
        if (p.kind != K_IN && p.kind != K_OUT && p.kind != K_PTR_PTR && p.kind != K_STRING) continue;
        int64_t &length = v[p.length_param].i;
        if (v[i].p == nullptr) {  // no memory: only a zero or negative length
            if (length > 0) length = 0;
            continue;
        }
        const int64_t unit = p.kind == K_PTR_PTR ? 1 : int64_t{p.element} * (p.multiplier > 0 ? p.multiplier : 1);
        // Counts of objects stay modest too: a million names is a legitimate request, but one
        // that only measures the allocator.
        const int64_t limit = p.kind == K_PTR_PTR ? kPointerSlots
                                                  : std::min<int64_t>(kMaxElements, int64_t{kBufferBytes} / unit);
        if (length > limit) length = rng.chance(50) ? limit : rng.below(kSmallDimension + 1);
    }
    // Blocks of names asked for without client memory (glGenLists, glGenFragmentShadersATI)
    // stay modest for the same reason: 2^31 names fill the name table until memory runs out.
    if (strncmp(e.name, "glGen", 5) == 0)
        for (int i = 0; i < e.count; ++i)
            if (strcmp(e.params[i].name, "range") == 0 &&
                (e.params[i].kind == K_SIZE ? v[i].i : int64_t{static_cast<uint32_t>(v[i].i)}) > kMaxElements)
                v[i].i = rng.below(kMaxElements + 1);
    // Evaluator meshes of 2^31 steps are defined, but only take time: the steps stay small.
    if (strncmp(e.name, "glEvalMesh", 10) == 0)
        for (int i = 0; i < e.count; ++i)
            if (e.params[i].kind == K_INT && (v[i].i > kSmallDimension || v[i].i < -kSmallDimension))
                v[i].i = static_cast<int64_t>(rng.below(2 * kSmallDimension + 1)) - kSmallDimension;
    // Instanced draws of 2^31 instances are defined too, and only take time (2^31 runs of the
    // vertex stage): the instance counts stay small; a negative one is still tried.
    if (strncmp(e.name, "glDraw", 6) == 0 && strstr(e.name, "Instanced") != nullptr)
        for (int i = 0; i < e.count; ++i)
            if ((strcmp(e.params[i].name, "instancecount") == 0 || strcmp(e.params[i].name, "primcount") == 0) &&
                v[i].i > kSmallDimension)
                v[i].i = rng.below(kSmallDimension + 1);
    // Computed lengths (images, maps, index lists): the dimensions stay small.
    if (computed_pointer) {
        for (int i = 0; i < e.count; ++i) {
            const fuzz_param &p = e.params[i];
            if (p.kind != K_SIZE && (p.kind != K_INT || !dimension_like(p.name))) continue;
            // A negative size must be refused; a negative stride or order of a GLint is the
            // caller's own memory layout, so it stays inside the memory handed over.
            if (v[i].i > kSmallDimension || (p.kind == K_INT && v[i].i < 0)) v[i].i = rng.below(kSmallDimension + 1);
        }
    }
    bool negative = false;
    for (int i = 0; i < e.count; ++i)
        if (e.params[i].kind == K_SIZE && e.params[i].element >= 4 && !negative_allowed(e, v, e.params[i].name) &&
            (e.params[i].element == 8 ? v[i].i < 0 : static_cast<int32_t>(v[i].i) < 0))
            negative = true;
    return negative;
}

// Arrays whose data would come from client memory are switched off before a draw.
void disable_client_arrays(fuzz_state &s) {
    const gl_helpers &gl = s.gl;
    static const GLenum arrays[][2] = {
        {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_BUFFER_BINDING},
        {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_BUFFER_BINDING},
        {GL_COLOR_ARRAY, GL_COLOR_ARRAY_BUFFER_BINDING},
        {GL_INDEX_ARRAY, GL_INDEX_ARRAY_BUFFER_BINDING},
        {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_BUFFER_BINDING},
        {GL_FOG_COORD_ARRAY, GL_FOG_COORD_ARRAY_BUFFER_BINDING},
        {GL_SECONDARY_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING},
    };
    for (const auto &a : arrays)
        if (gl.integer(a[1]) == 0) gl.disable_client_state(a[0]);
    const GLint active = gl.integer(GL_CLIENT_ACTIVE_TEXTURE);
    for (GLenum unit = 0; unit < 8; ++unit) {
        gl.client_active_texture(GL_TEXTURE0 + unit);
        if (gl.integer(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING) == 0) gl.disable_client_state(GL_TEXTURE_COORD_ARRAY);
    }
    gl.client_active_texture(static_cast<GLenum>(active));
    for (GLuint i = 0; i < 16; ++i) {
        GLint buffer = 0;
        gl.get_attrib_iv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0) gl.disable_attrib_array(i);
    }
    while (gl.get_error() != GL_NO_ERROR) {
    }
}

void reset_pixel_store(const gl_helpers &gl) {
    static const GLenum names[] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,  GL_UNPACK_ROW_LENGTH,
                                   GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT,
                                   GL_UNPACK_SKIP_IMAGES, GL_PACK_SWAP_BYTES,   GL_PACK_LSB_FIRST,
                                   GL_PACK_ROW_LENGTH,  GL_PACK_SKIP_ROWS,     GL_PACK_SKIP_PIXELS,
                                   GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,  GL_UNPACK_COMPRESSED_BLOCK_WIDTH,
                                   GL_UNPACK_COMPRESSED_BLOCK_HEIGHT, GL_UNPACK_COMPRESSED_BLOCK_DEPTH,
                                   GL_UNPACK_COMPRESSED_BLOCK_SIZE, GL_PACK_COMPRESSED_BLOCK_WIDTH,
                                   GL_PACK_COMPRESSED_BLOCK_HEIGHT, GL_PACK_COMPRESSED_BLOCK_DEPTH,
                                   GL_PACK_COMPRESSED_BLOCK_SIZE};
    for (GLenum n : names) gl.pixel_storei(n, 0);
    gl.pixel_storei(GL_UNPACK_ALIGNMENT, 4);
    gl.pixel_storei(GL_PACK_ALIGNMENT, 4);
    while (gl.get_error() != GL_NO_ERROR) {
    }
}

bool valid_error(GLenum e) {
    return e == GL_NO_ERROR || (e >= GL_INVALID_ENUM && e <= GL_OUT_OF_MEMORY) ||
           e == GL_INVALID_FRAMEBUFFER_OPERATION || e == GL_CONTEXT_LOST;
}

// Prints one call; the fuzzer's own memory is named, not given by address, so that two traces
// of one seed compare equal whatever the address-space layout.
void print_call(const fuzz_state &s, uint64_t number, const fuzz_entry &e, const fuzz_value *v) {
    const struct {
        const void *base;
        size_t size;
        const char *name;
    } regions[] = {
        {s.memory.random_bytes, kBufferBytes, "random"},
        {s.memory.small_ints, kBufferBytes, "ints"},
        {s.memory.output, kBufferBytes, "output"},
        {s.memory.strings, 4096 * (sizeof(kStrings) / sizeof(kStrings[0])), "strings"},
        {s.memory.pointers, sizeof s.memory.pointers, "pointers"},
        {reinterpret_cast<const void *>(&debug_callback), 1, "callback"},
    };
    fprintf(stderr, "%" PRIu64 " %s(", number, e.name);
    for (int i = 0; i < e.count; ++i) {
        const fuzz_param &p = e.params[i];
        const char *sep = i ? ", " : "";
        if (p.kind == K_FLOAT) {
            fprintf(stderr, "%s%g", sep, v[i].d);
            continue;
        }
        const uintptr_t value = static_cast<uintptr_t>(v[i].i);
        const char *region = nullptr;
        uintptr_t offset = 0;
        for (const auto &r : regions) {
            const uintptr_t base = reinterpret_cast<uintptr_t>(r.base);
            if (base != 0 && value >= base && value - base < r.size) {
                region = r.name;
                offset = value - base;
            }
        }
        for (size_t k = 0; p.kind == K_SYNC && k < s.syncs.size(); ++k)
            if (reinterpret_cast<uintptr_t>(s.syncs[k]) == value && value != 0) {
                region = "sync";
                offset = k;
            }
        if (region != nullptr) fprintf(stderr, "%s%s+0x%" PRIxPTR, sep, region, offset);
        else fprintf(stderr, "%s0x%" PRIx64, sep, static_cast<uint64_t>(v[i].i));
    }
    fprintf(stderr, ")\n");
}

bool allowed_inside_begin(const char *name) {
    static const char *const prefixes[] = {"glVertex",        "glColor",      "glNormal",    "glTexCoord",
                                           "glMultiTexCoord", "glIndex",      "glEdgeFlag",  "glMaterial",
                                           "glArrayElement",  "glEvalCoord",  "glEvalPoint", "glCallList",
                                           "glFogCoord",      "glSecondaryColor"};
    for (const char *p : prefixes)
        if (strncmp(name, p, strlen(p)) == 0) return !keeps_pointer(name);
    return false;
}

// Reads the errors a call recorded and checks them.
void check_errors(fuzz_state &s, const char *name, bool negative) {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = s.gl.get_error();
        if (e == GL_NO_ERROR) break;
        if (!valid_error(e)) ++s.findings.bad_errors[e];
        if (i == 0) first = e;
    }
    if (negative && first == GL_NO_ERROR && !s.compiling_list) ++s.findings.negative_size_accepted[name];
}

// Calls entry `index` once; between glBegin and glEnd no error is read (reading it is an error).
void call_once(fuzz_state &s, size_t index, bool inside_begin) {
    const fuzz_entry &e = kEntries[index];
    fuzz_value v[FUZZ_MAX_PARAMS];
    const bool negative = choose_arguments(s, e, v);
    // A list may call one list once: lists that call a cycle of lists twice or more run
    // exponentially often up to the nesting limit, which only measures time.
    const bool calls_list = strncmp(e.name, "glCallList", 10) == 0;
    if (calls_list && s.compiling_list) {
        if (s.list_calls_list) return;
        s.list_calls_list = true;
        if (strcmp(e.name, "glCallLists") == 0 && v[0].i > 1) v[0].i = 1;
    }
    // A draw compiled into a list is captured element by element: 2^31 elements only take time.
    if (s.compiling_list && draws(e.name))
        for (int i = 0; i < e.count; ++i)
            if (e.params[i].kind == K_SIZE && v[i].i > kMaxElements) v[i].i = s.rng.below(kMaxElements + 1);
    // While a list is compiled glBegin is only recorded, so the calls after it that change the
    // arrays (deleting their buffer leaves an offset as a client address) take effect:
    // glArrayElement there reads the arrays at once, and arrays in client memory go first.
    if (inside_begin && s.compiling_list && draws(e.name)) disable_client_arrays(s);
    if (!inside_begin) {
        const bool is_draw = draws(e.name);
        const bool image = transfers_pixels(e.name);
        if (is_draw) disable_client_arrays(s);
        if (image) reset_pixel_store(s.gl);
        // With a buffer bound, pointers are offsets into it: small ones as well as the huge
        // "offsets" client addresses make.
        // Images read come from the unpack buffer, images written go to the pack buffer.
        const bool draw_buffer = is_draw && (s.gl.integer(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0 ||
                                             s.gl.integer(GL_DRAW_INDIRECT_BUFFER_BINDING) != 0);
        const bool unpack_buffer = image && s.gl.integer(GL_PIXEL_UNPACK_BUFFER_BINDING) != 0;
        const bool pack_buffer = image && s.gl.integer(GL_PIXEL_PACK_BUFFER_BINDING) != 0;
        if ((draw_buffer || unpack_buffer || pack_buffer) && s.rng.chance(60)) {
            for (int i = 0; i < e.count; ++i) {
                const fuzz_param &p = e.params[i];
                if (v[i].p == nullptr) continue;
                const bool offset = is_draw ? draw_buffer && (strcmp(p.name, "indices") == 0 ||
                                                              strcmp(p.name, "indirect") == 0)
                                            : p.computed && ((p.kind == K_IN && unpack_buffer) ||
                                                             (p.kind == K_OUT && pack_buffer));
                if (!offset) continue;
                if (p.kind == K_PTR_PTR) fill_pointer_slots(s, false, true);
                else v[i].i = static_cast<int64_t>(s.rng.below(64) * 4);
            }
        }
        while (s.gl.get_error() != GL_NO_ERROR) {
        }
    }
    if (s.trace) print_call(s, s.calls, e, v);
    const uint64_t result = e.call(s.procs[index], v);
    ++s.calls;
    if (strcmp(e.name, "glFenceSync") == 0 && result != 0 && s.syncs.size() < 64)
        s.syncs.push_back(reinterpret_cast<void *>(result));
    if (inside_begin) return;
    if (strcmp(e.name, "glNewList") == 0) {
        // A glNewList refused while a list is compiled leaves that list (and its call) open.
        if (!s.compiling_list) s.list_calls_list = false;
        s.compiling_list = s.gl.integer(GL_LIST_INDEX) != 0;
    }
    if (strcmp(e.name, "glEndList") == 0) s.compiling_list = false;
    check_errors(s, e.name, negative);
}

// Random calls until `until_calls` calls are made or the deadline passes; glBegin opens a run
// of calls allowed inside it (and a few that are not), closed by glEnd. The GL may refuse the
// glBegin, and then the run's calls are ordinary ones.
void run_calls(fuzz_state &s, uint64_t until_calls, uint64_t deadline_ms) {
    const uint32_t count = static_cast<uint32_t>(sizeof(kEntries) / sizeof(kEntries[0]));
    std::vector<size_t> inside;
    size_t begin_index = count;
    for (size_t i = 0; i < count; ++i) {
        if (s.procs[i] == nullptr) continue;
        if (allowed_inside_begin(kEntries[i].name)) inside.push_back(i);
        if (strcmp(kEntries[i].name, "glBegin") == 0) begin_index = i;
    }
    while (s.calls < until_calls && now_ms() < deadline_ms) {
        for (int round = 0; round < 64; ++round) {
            const size_t i = s.rng.below(count);
            if (s.procs[i] == nullptr) continue;
            if (i != begin_index || inside.empty()) {
                call_once(s, i, false);
                continue;
            }
            disable_client_arrays(s);  // glArrayElement inside reads the enabled arrays
            call_once(s, i, true);
            const uint32_t n = s.rng.below(24);
            for (uint32_t k = 0; k < n; ++k)
                call_once(s, s.rng.chance(95) ? inside[s.rng.below(static_cast<uint32_t>(inside.size()))]
                                              : s.rng.below(count),
                          true);
            s.gl.end();
            check_errors(s, "glBegin", false);
            // A glBegin the GL refused (an incomplete framebuffer, say) opens no run, so a
            // glNewList or glEndList among the calls after it took effect: the list state is
            // read back, or the calls compiled into a list would count as accepted.
            const bool compiling = s.gl.integer(GL_LIST_INDEX) != 0;
            if (compiling && !s.compiling_list) s.list_calls_list = false;
            s.compiling_list = compiling;
        }
    }
}

// ---- contexts ----------------------------------------------------------------------------

struct context_kind {
    const char *name;
    int attribs[9];  // for wglCreateContextAttribsARB; empty: wglCreateContext
};

const context_kind kContextKinds[] = {
    {"compatibility", {0}},
    {"core 3.3", {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0}},
    {"ES 1.1", {WGL_CONTEXT_MAJOR_VERSION_ARB, 1, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_PROFILE_MASK_ARB,
                WGL_CONTEXT_ES_PROFILE_BIT_EXT, 0}},
    {"ES 2.0", {WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 0, WGL_CONTEXT_PROFILE_MASK_ARB,
                WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0}},
    {"ES 3.0", {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, WGL_CONTEXT_PROFILE_MASK_ARB,
                WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0}},
};

HGLRC create_context(HDC hdc, const context_kind &kind) {
    if (kind.attribs[0] == 0) return wglCreateContext(hdc);
    return wglCreateContextAttribsARB(hdc, nullptr, kind.attribs);
}

bool set_pixel_format(HDC hdc) {
    const PIXELFORMATDESCRIPTOR want = typical_pixel_format();
    const int format = wglChoosePixelFormat(hdc, &want);
    return format != 0 && wglSetPixelFormat(hdc, format, &want);
}

// One context kind for `seconds`, or for `calls` calls when that is not 0: a fresh context
// (sharing with a second one) every 4,000 calls, a swap every 500. Swaps and contexts follow
// the call count alone, so a run repeats exactly (--trace) whatever the machine's speed.
bool run_kind(fuzz_state &s, HDC hdc, const context_kind &kind, double seconds, uint64_t calls) {
    const uint64_t deadline = calls != 0 ? UINT64_MAX : now_ms() + static_cast<uint64_t>(seconds * 1000.0);
    const uint64_t first_call = s.calls;
    const uint64_t last_call = calls != 0 ? first_call + calls : UINT64_MAX;
    int contexts = 0;
    while (s.calls < last_call && now_ms() < deadline) {
        HGLRC ctx = create_context(hdc, kind);
        HGLRC other = ctx != nullptr ? create_context(hdc, kind) : nullptr;
        if (ctx == nullptr || !wglMakeCurrent(hdc, ctx)) {
            fprintf(stderr, "fuzz_gl: cannot create a %s context\n", kind.name);
            if (ctx != nullptr) wglDeleteContext(ctx);
            if (other != nullptr) wglDeleteContext(other);
            return false;
        }
        if (other != nullptr) wglShareLists(ctx, other);
        ++contexts;
        s.gl.init();
        s.procs.assign(sizeof(kEntries) / sizeof(kEntries[0]), nullptr);
        for (size_t i = 0; i < s.procs.size(); ++i) s.procs[i] = wglGetProcAddress(kEntries[i].name);
        s.syncs.clear();
        s.compiling_list = false;
        const uint64_t until = std::min(s.calls + 4000, last_call);
        while (s.calls < until && now_ms() < deadline) {
            run_calls(s, std::min(s.calls + 500, until), deadline);
            wglSwapBuffers(hdc);
        }
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(ctx);
        if (other != nullptr) wglDeleteContext(other);
    }
    printf("%s: %" PRIu64 " calls on %d contexts\n", kind.name, s.calls - first_call, contexts);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 20.0;
    uint64_t calls = 0;
    uint64_t seed = 1;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--calls") == 0 && i + 1 < argc) calls = strtoull(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = strtoull(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--trace") == 0) trace = true;
        else if (strcmp(argv[i], "--kinds") == 0) {
            printf("%zu\n", sizeof(kContextKinds) / sizeof(kContextKinds[0]));
            return 0;
        } else {
            fprintf(stderr, "usage: fuzz_gl [--seconds N | --calls N] [--seed S] [--trace] | --kinds\n");
            return 2;
        }
    }
    if (calls != 0)
        printf("fuzz_gl: seed %" PRIu64 ", %" PRIu64 " calls per context kind, %zu entry points\n", seed, calls,
               sizeof(kEntries) / sizeof(kEntries[0]));
    else
        printf("fuzz_gl: seed %" PRIu64 ", %g s per context kind, %zu entry points\n", seed, seconds,
               sizeof(kEntries) / sizeof(kEntries[0]));
    static fuzz_state s;
    s.rng.state = seed;
    s.trace = trace;
    if (!s.memory.init(s.rng)) return 1;
    DllMain(nullptr, 1, nullptr);
    HWND hwnd = os_test_create_window(64, 64);
    HDC hdc = hwnd != nullptr ? GetDC(hwnd) : nullptr;
    bool ok = hdc != nullptr && set_pixel_format(hdc);
    for (const context_kind &kind : kContextKinds)
        if (ok) ok = run_kind(s, hdc, kind, seconds, calls);
    if (hdc != nullptr) ReleaseDC(hwnd, hdc);
    if (hwnd != nullptr) DestroyWindow(hwnd);
    DllMain(nullptr, 0, nullptr);
    s.memory.release();
    int findings = 0;
    for (const auto &[name, n] : s.findings.negative_size_accepted) {
        printf("negative size accepted without an error: %s (%" PRIu64 " times)\n", name.c_str(), n);
        ++findings;
    }
    for (const auto &[e, n] : s.findings.bad_errors) {
        printf("glGetError returned 0x%x, not a GL error (%" PRIu64 " times)\n", e, n);
        ++findings;
    }
    printf("fuzz_gl: %" PRIu64 " calls, %d findings\n", s.calls, findings);
    return ok ? 0 : 1;
}
