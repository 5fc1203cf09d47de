// frame_bench's texture scenes, included into frame_bench.cpp's own namespace (they use its
// window, context, shader and timing helpers): the texture-cost matrix (a full-window quad whose
// fragment shader takes 9 taps around the pixel, for each target, format, size, wrap and filter,
// with its ratio to the power-of-two GL_REPEAT case of the same target, format and filter) and
// glGenerateMipmap beside a memcpy of the bytes it reads. Each case checks one pixel against the
// value the GL sampling rules give for the texels it wrote.
#pragma once

// The entry points beyond gl_entries's.
struct texture_gl {
#define E(name, type) type name = proc<type>("gl" #name);
    E(TexImage3D, PFNGLTEXIMAGE3DPROC)
    E(TexParameterfv, PFNGLTEXPARAMETERFVPROC)
    E(GenerateMipmap, PFNGLGENERATEMIPMAPPROC)
    E(GetTexImage, PFNGLGETTEXIMAGEPROC)
    E(Uniform2f, PFNGLUNIFORM2FPROC)
    E(PixelStorei, PFNGLPIXELSTOREIPROC)
#undef E
};

enum class tc_target { tex2d, cube, array };
enum class tc_format { rgba8, rgb8, rgba16f, r8, depth };
enum class tc_wrap { repeat, edge, mirror, border };
enum class tc_filter { nearest_mag, nearest_min, linear_mag, linear_min, lmn_min, lml_min };

struct tc_case {
    tc_target target;
    tc_format format;
    int width, height;  // level 0 (a cube's faces are height x height)
    tc_wrap wrap;
    tc_filter filter;
};

constexpr const char *TC_TARGET_NAMES[] = {"2d", "cube", "array"};
constexpr const char *TC_FORMAT_NAMES[] = {"rgba8", "rgb8", "rgba16f", "r8", "depth"};
constexpr const char *TC_WRAP_NAMES[] = {"repeat", "edge", "mirror", "border"};
constexpr const char *TC_FILTER_NAMES[] = {"nearest mag", "nearest min", "linear mag", "linear min", "lmn min", "lml min"};
constexpr int TC_SIZES[3][2] = {{1024, 512}, {800, 600}, {500, 500}};
constexpr int TC_LAYER = 1;  // the array layer sampled (of 3)
constexpr float TC_BORDER[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr float TC_DEPTH_REF = 0.5f;

std::string tc_name(const tc_case &c) {
    char s[128];
    snprintf(s, sizeof(s), "texture cost, %s %s %dx%d %s %s", TC_TARGET_NAMES[int(c.target)], TC_FORMAT_NAMES[int(c.format)],
             c.width, c.height, TC_WRAP_NAMES[int(c.wrap)], TC_FILTER_NAMES[int(c.filter)]);
    return s;
}

int tc_face_size(const tc_case &c, int level, bool y) {
    const int base = c.target == tc_target::cube ? c.height : (y ? c.height : c.width);
    const int v = base >> level;
    return v > 0 ? v : 1;
}
int tc_levels(const tc_case &c) {
    int n = 1;
    while (tc_face_size(c, n - 1, false) > 1 || tc_face_size(c, n - 1, true) > 1) ++n;
    return n;
}

// The stored byte of channel ch of texel (x, y) of a level's layer (or cube face): a hash, so
// that every tap reads other values.
uint8_t tc_byte(int x, int y, int layer, int level, int ch) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(layer * 8 + level) * 0xC2B2AE3Du ^
                 uint32_t(ch) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint8_t(h >> 24);
}

// Four stored channels as the texture's base format gives them to the shader (before the
// compare of depth textures): texels and the border colour alike.
void tc_base_format(const tc_case &c, float out[4]) {
    switch (c.format) {
    case tc_format::rgb8: out[3] = 1.0f; break;
    case tc_format::r8: out[1] = out[2] = 0.0f, out[3] = 1.0f; break;
    case tc_format::depth: out[1] = out[2] = out[0], out[3] = 1.0f; break;
    default: break;
    }
}

// What a texel reads as.
void tc_texel(const tc_case &c, int x, int y, int layer, int level, float out[4]) {
    for (int ch = 0; ch < 4; ++ch) out[ch] = tc_byte(x, y, layer, level, ch) / 255.0f;
    tc_base_format(c, out);
}

// The wrap of an integer texel coordinate (GL's wrap rules; -1 for the border).
int tc_wrap_index(tc_wrap w, int i, int size) {
    switch (w) {
    case tc_wrap::repeat: return ((i % size) + size) % size;
    case tc_wrap::edge: return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case tc_wrap::mirror: {
        const int period = 2 * size, m = ((i % period) + period) % period;
        return m < size ? m : period - 1 - m;
    }
    case tc_wrap::border: return i < 0 || i >= size ? -1 : i;
    }
    return 0;
}

// One level's filtered value at (s, t) by the GL rules for nearest and linear filtering; a depth
// texture's texels compared first (GL_LEQUAL) when compare_first, else its depths filtered.
void tc_filter_level(const tc_case &c, float s, float t, int layer, int level, bool linear, bool compare_first,
                     float out[4]) {
    const int w = tc_face_size(c, level, false), h = tc_face_size(c, level, true);
    const bool depth = c.format == tc_format::depth;
    auto fetch = [&](int i, int j, float v[4]) {
        const int x = tc_wrap_index(c.wrap, i, w), y = tc_wrap_index(c.wrap, j, h);
        if (x < 0 || y < 0) {
            for (int ch = 0; ch < 4; ++ch) v[ch] = TC_BORDER[ch];
            tc_base_format(c, v);
        } else {
            tc_texel(c, x, y, layer, level, v);
        }
        if (depth && compare_first) v[0] = v[1] = v[2] = TC_DEPTH_REF <= v[0] ? 1.0f : 0.0f;
    };

    const double u = double(s) * w, v = double(t) * h;
    if (!linear) {
        fetch(int(floor(u)), int(floor(v)), out);
        return;
    }
    const int i0 = int(floor(u - 0.5)), j0 = int(floor(v - 0.5));
    const double a = (u - 0.5) - i0, b = (v - 0.5) - j0;
    float t00[4], t10[4], t01[4], t11[4];
    fetch(i0, j0, t00), fetch(i0 + 1, j0, t10), fetch(i0, j0 + 1, t01), fetch(i0 + 1, j0 + 1, t11);
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = float((1 - a) * (1 - b) * t00[ch] + a * (1 - b) * t10[ch] + (1 - a) * b * t01[ch] + a * b * t11[ch]);
}

// Texels per pixel of the level-0 image: magnified at 0.5 (level of detail -1), minified at
// 1.6 (level of detail 0.678: nearest mipmap level 1, linear between levels 0 and 1).
float tc_texels_per_pixel(const tc_case &c) {
    return c.filter == tc_filter::nearest_mag || c.filter == tc_filter::linear_mag ? 0.5f : 1.6f;
}

// The sampled value of one tap at (s, t) on the target's image (a cube's +X face, where the
// checked pixel's taps lie), by the GL rules for the case's filters. A depth texture's compare
// is of each texel before the filters (compare_first) or of the filtered depth: with linear
// filtering the rules leave the choice to the implementation.
void tc_sample_filters(const tc_case &c, float s, float t, bool compare_first, float out[4]);
void tc_sample(const tc_case &c, float s, float t, bool compare_first, float out[4]) {
    tc_sample_filters(c, s, t, compare_first, out);
    if (c.format == tc_format::depth && !compare_first) out[0] = out[1] = out[2] = TC_DEPTH_REF <= out[0] ? 1.0f : 0.0f;
}
void tc_sample_filters(const tc_case &c, float s, float t, bool compare_first, float out[4]) {
    const int layer = c.target == tc_target::array ? TC_LAYER : 0;
    const double lambda = log2(double(tc_texels_per_pixel(c)));
    switch (c.filter) {
    case tc_filter::nearest_mag:
    case tc_filter::nearest_min: tc_filter_level(c, s, t, layer, 0, false, compare_first, out); return;
    case tc_filter::linear_mag:
    case tc_filter::linear_min: tc_filter_level(c, s, t, layer, 0, true, compare_first, out); return;
    case tc_filter::lmn_min: tc_filter_level(c, s, t, layer, lambda > 0.5 ? 1 : 0, true, compare_first, out); return;
    case tc_filter::lml_min: {
        float a[4], b[4];
        const float f = float(lambda - floor(lambda));
        tc_filter_level(c, s, t, layer, int(floor(lambda)), true, compare_first, a);
        tc_filter_level(c, s, t, layer, int(floor(lambda)) + 1, true, compare_first, b);
        for (int ch = 0; ch < 4; ++ch) out[ch] = (1 - f) * a[ch] + f * b[ch];
        return;
    }
    }
}

GLenum tc_gl_target(tc_target t) {
    return t == tc_target::cube ? GL_TEXTURE_CUBE_MAP : (t == tc_target::array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D);
}

// Uploads every level of the case's texture, its texels tc_byte's (a cube's faces and an
// array's layers each their own).
void tc_upload(const gl_entries &gl, const texture_gl &tg, const tc_case &c) {
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    int comps = 4;
    switch (c.format) {
    case tc_format::rgba8: break;
    case tc_format::rgb8: internal = GL_RGB8, format = GL_RGB, comps = 3; break;  // as a JPEG's pixels are loaded
    case tc_format::rgba16f: internal = GL_RGBA16F, type = GL_FLOAT; break;
    case tc_format::r8: internal = GL_R8, format = GL_RED, comps = 1; break;
    case tc_format::depth: internal = GL_DEPTH_COMPONENT24, format = GL_DEPTH_COMPONENT, type = GL_FLOAT, comps = 1; break;
    }
    const bool floats = type == GL_FLOAT;
    const int layers = c.target == tc_target::tex2d ? 1 : (c.target == tc_target::cube ? 6 : 3);
    const GLenum target = tc_gl_target(c.target);
    tg.PixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the rows are packed
    for (int level = 0; level < tc_levels(c); ++level) {
        const int w = tc_face_size(c, level, false), h = tc_face_size(c, level, true);
        const size_t texels = size_t(w) * h;
        std::vector<uint8_t> bytes(floats ? 0 : texels * comps * layers);
        std::vector<float> values(floats ? texels * comps * layers : 0);
        for (int l = 0; l < layers; ++l)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < comps; ++ch) {
                        const size_t at = ((size_t(l) * h + y) * w + x) * comps + ch;
                        const uint8_t b = tc_byte(x, y, l, level, ch);
                        if (floats) values[at] = b / 255.0f;
                        else bytes[at] = b;
                    }
        const void *data = floats ? static_cast<const void *>(values.data()) : bytes.data();
        const size_t layer_elems = texels * comps;
        if (c.target == tc_target::array) {
            tg.TexImage3D(target, level, internal, w, h, layers, 0, format, type, data);
        } else if (c.target == tc_target::cube) {
            for (int f = 0; f < 6; ++f) {
                const void *face = floats ? static_cast<const void *>(values.data() + f * layer_elems)
                                          : bytes.data() + f * layer_elems;
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, internal, w, h, 0, format, type, face);
            }
        } else {
            gl.TexImage2D(target, level, internal, w, h, 0, format, type, data);
        }
    }
    static constexpr GLint WRAPS[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER};
    static constexpr GLint MINS[] = {GL_NEAREST, GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                     GL_LINEAR_MIPMAP_LINEAR};
    static constexpr GLint MAGS[] = {GL_NEAREST, GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_LINEAR, GL_LINEAR};
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, MINS[int(c.filter)]);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, MAGS[int(c.filter)]);
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) gl.TexParameteri(target, p, WRAPS[int(c.wrap)]);
    tg.TexParameterfv(target, GL_TEXTURE_BORDER_COLOR, TC_BORDER);
    if (c.format == tc_format::depth) {
        gl.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// The fragment shader of a case: 9 taps one level-0 texel apart around the pixel's coordinate
// (s, t) = gl_FragCoord.xy * scale + bias, averaged. A cube map is sampled by the direction whose
// +X face coordinates are (s, t); an array at layer TC_LAYER; depth against TC_DEPTH_REF.
std::string tc_fragment(const tc_case &c) {
    const bool depth = c.format == tc_format::depth;
    const char *sampler = c.target == tc_target::cube    ? (depth ? "samplerCubeShadow" : "samplerCube")
                          : c.target == tc_target::array ? (depth ? "sampler2DArrayShadow" : "sampler2DArray")
                                                         : (depth ? "sampler2DShadow" : "sampler2D");
    char ref[32];
    snprintf(ref, sizeof(ref), "%.1f", double(TC_DEPTH_REF));
    std::string coord = c.target == tc_target::cube    ? "vec3(1.0, 1.0 - 2.0 * q.y, 1.0 - 2.0 * q.x)"
                        : c.target == tc_target::array ? "vec3(q, " + std::to_string(TC_LAYER) + ".0)"
                                                       : "q";
    std::string tap;
    if (depth) {
        const std::string full = c.target == tc_target::tex2d ? "vec3(" + coord + ", " + ref + ")"
                                                              : "vec4(" + coord + ", " + ref + ")";
        tap = "vec4(vec3(texture(image, " + full + ")), 1.0)";
    } else {
        tap = "texture(image, " + coord + ")";
    }
    return "#version 330\nuniform " + std::string(sampler) +
           " image;\nuniform vec2 scale, bias, step;\nout vec4 colour;\n"
           "void main() {\n"
           "  vec2 p = gl_FragCoord.xy * scale + bias;\n"
           "  vec4 sum = vec4(0.0);\n"
           "  for (int j = -1; j <= 1; ++j)\n"
           "    for (int i = -1; i <= 1; ++i) {\n"
           "      vec2 q = p + vec2(i, j) * step;\n"
           "      sum += " + tap + ";\n"
           "    }\n"
           "  colour = sum / 9.0;\n"
           "}\n";
}

// The full-window quad as a strip of four vertices, corner (i & 1, i >> 1) of vertex i.
const char *const TC_VERTEX =
    "#version 330\nvoid main() { gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0, 0.0, 1.0); }\n";

struct tc_result {
    double seconds;
    bool checked;
    uint64_t checksum;
    slot_log slots;
};

// Draws the case's frames; two pixels checked against tc_sample's taps.
tc_result tc_run(const gl_entries &gl, const texture_gl &tg, const tc_case &c, double budget) {
    GLuint shaders[2];
    const std::string fragment = tc_fragment(c);
    const GLuint prog = link_program(gl, TC_VERTEX, fragment.c_str(), shaders);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "image"), 0);
    const int w = tc_face_size(c, 0, false), h = tc_face_size(c, 0, true);
    const float tpp = tc_texels_per_pixel(c);
    // The window's centre pixel (W/2, H/2) samples the image's centre, a fraction of a texel off.
    const float sx = tpp / w, sy = tpp / h;
    const float bx = 0.5f + 0.37f / w - (W / 2 + 0.5f) * sx, by = 0.5f + 0.21f / h - (H / 2 + 0.5f) * sy;
    tg.Uniform2f(gl.GetUniformLocation(prog, "scale"), sx, sy);
    tg.Uniform2f(gl.GetUniformLocation(prog, "bias"), bx, by);
    tg.Uniform2f(gl.GetUniformLocation(prog, "step"), 1.0f / w, 1.0f / h);
    GLuint tex = 0, vao = 0;
    gl.GenTextures(1, &tex);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(tc_gl_target(c.target), tex);
    tc_upload(gl, tg, c);
    // The quad's corners come from the vertex numbers (TC_VERTEX): no vertex buffer.
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.Viewport(0, 0, W, H);
    auto frame = [&] {
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Finish();
    };
    frame();
    tc_result out{0.0, false, frame_checksum(gl), {}};
    // The centre pixel, and one near the window's corner where minified coordinates lie
    // outside the image (so the wrap decides; not for a cube, whose other faces it reaches),
    // against the GL rules, in the frame's 8-bit steps (a step and a half for the rounding of
    // the filter weights and of the stored halves and depths).
    out.checked = true;
    const int pixels[2][2] = {{W / 2, H / 2}, {3, 5}};
    for (int n = 0; n < (c.target == tc_target::cube ? 1 : 2); ++n) {
        const int x = pixels[n][0], y = pixels[n][1];
        uint8_t got[4] = {};
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        const float px = (x + 0.5f) * sx + bx, py = (y + 0.5f) * sy + by;
        // Either order of a depth texture's compare and filter; one for the others.
        bool matched = false;
        float want[2][4] = {};
        for (int order = 0; order < (c.format == tc_format::depth ? 2 : 1); ++order) {
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    float tap[4] = {};
                    tc_sample(c, px + i * (1.0f / w), py + j * (1.0f / h), order == 0, tap);
                    for (int ch = 0; ch < 4; ++ch) want[order][ch] += tap[ch] / 9.0f;
                }
            bool all = true;
            for (int ch = 0; ch < 4; ++ch) all = all && fabs(got[ch] - want[order][ch] * 255.0) <= 1.5;
            matched = matched || all;
        }
        if (!matched) {
            out.checked = false;
            fprintf(stderr, "frame_bench: %s: pixel (%d, %d) is %d %d %d %d, the GL rules give %.2f %.2f %.2f %.2f\n",
                    tc_name(c).c_str(), x, y, got[0], got[1], got[2], got[3], want[0][0] * 255.0, want[0][1] * 255.0,
                    want[0][2] * 255.0, want[0][3] * 255.0);
        }
    }
    out.seconds = seconds_per_frame(frame, budget, &out.slots);
    gl.UseProgram(0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(prog);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    return out;
}

// The texture-cost matrix: the cases whose names --scene selects (only asked for: it has 1,080
// cases; "texture cost, 2d rgba8" runs one format's, "texture cost, 2d rgba8 800x600 edge"
// one size's and wrap's filters). Each case's figure is ms a frame; the summary gives its
// ratio to the power-of-two (1024 x 512) GL_REPEAT case of the same target, format and filter,
// run beside it when it is not selected itself.
template <typename Wanted>
void run_texture_cost(const Wanted &wanted, double budget) {
    std::vector<tc_case> cases;
    for (int t = 0; t < 3; ++t)
        for (int f = 0; f < 5; ++f)
            for (const auto &size : TC_SIZES)
                for (int wr = 0; wr < 4; ++wr)
                    for (int fi = 0; fi < 6; ++fi) {
                        const tc_case c{tc_target(t), tc_format(f), size[0], size[1], tc_wrap(wr), tc_filter(fi)};
                        if (wanted(tc_name(c).c_str())) cases.push_back(c);
                    }
    if (cases.empty()) return;
    bench_window window;
    make_core_context(window);
    const gl_entries gl;
    const texture_gl tg;
    with_depth = false;
    struct figure {
        std::string name;
        double ms;
    };
    std::vector<figure> figures;
    auto ms_of = [&](const tc_case &c) {
        const std::string name = tc_name(c);
        for (const figure &f : figures)
            if (f.name == name) return f.ms;
        const tc_result r = tc_run(gl, tg, c, budget);
        figures.push_back({name, 1e3 * r.seconds});
        printf("core   %-58s %9.2f ms a frame  %s  checksum %016llx\n", name.c_str(), 1e3 * r.seconds,
               r.checked ? "pixel ok" : "PIXEL WRONG", static_cast<unsigned long long>(r.checksum));
        report_slots("core", name.c_str(), r.slots);
        check_errors(gl, name.c_str());
        return 1e3 * r.seconds;
    };
    for (const tc_case &c : cases) ms_of(c);
    printf("texture cost: each case's ratio to the 1024x512 repeat case of its target, format and filter\n");
    for (const tc_case &c : cases) {
        tc_case ref = c;
        ref.width = TC_SIZES[0][0], ref.height = TC_SIZES[0][1], ref.wrap = tc_wrap::repeat;
        const double ms = ms_of(c), base = ms_of(ref);
        printf("ratio  %-58s %6.2f x\n", tc_name(c).c_str(), ms / base);
    }
}

// glGenerateMipmap of a level-0 image each frame (finished), beside a memcpy of the bytes it
// reads (every level but the last) in the same run. Level 1 is checked against the 2 x 2 box
// average of level 0.
struct mipgen_case {
    const char *name;
    int width, height;
    bool half;
};
constexpr mipgen_case MIPGEN_CASES[] = {{"mipmap generation, RGBA8 800x600", 800, 600, false},
                                        {"mipmap generation, RGBA8 1600x1200", 1600, 1200, false},
                                        {"mipmap generation, RGBA16F 800x600", 800, 600, true}};

template <typename Wanted>
void run_mipmap_generation(const Wanted &wanted, double budget) {
    bool any = false;
    for (const mipgen_case &m : MIPGEN_CASES) any = any || wanted(m.name);
    if (!any) return;
    bench_window window;
    make_core_context(window);
    const gl_entries gl;
    const texture_gl tg;
    for (const mipgen_case &m : MIPGEN_CASES) {
        if (!wanted(m.name)) continue;
        const size_t texels = size_t(m.width) * m.height;
        std::vector<float> values(texels * 4);
        std::vector<uint8_t> bytes(texels * 4);
        for (size_t i = 0; i < texels * 4; ++i) {
            bytes[i] = tc_byte(int(i / 4 % m.width), int(i / 4 / m.width), 0, 0, int(i % 4));
            values[i] = bytes[i] / 255.0f;
        }
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        if (m.half) gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, m.width, m.height, 0, GL_RGBA, GL_FLOAT, values.data());
        else gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m.width, m.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        auto frame = [&] {
            tg.GenerateMipmap(GL_TEXTURE_2D);
            gl.Finish();
        };
        frame();
        // Level 1 against the box rule: each texel the mean of the 2 x 2 texels above it.
        const int w1 = m.width / 2, h1 = m.height / 2;
        std::vector<float> level1(size_t(w1) * h1 * 4);
        tg.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_FLOAT, level1.data());
        uint64_t checksum = fnv1a(0xcbf29ce484222325ull, level1.data(), level1.size() * sizeof(float));
        int wrong = 0;
        for (int y = 0; y < h1; ++y)
            for (int x = 0; x < w1; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const auto at = [&](int dx, int dy) { return values[(size_t(2 * y + dy) * m.width + 2 * x + dx) * 4 + ch]; };
                    const double want = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4.0;
                    const double tolerance = m.half ? 1.0 / 512.0 : 0.6 / 255.0;
                    if (fabs(level1[(size_t(y) * w1 + x) * 4 + ch] - want) > tolerance) ++wrong;
                }
        if (wrong) fprintf(stderr, "frame_bench: %s: %d channels of level 1 differ from the box rule\n", m.name, wrong);
        slot_log slots, copy_slots;
        const double seconds = seconds_per_frame(frame, budget, &slots);
        // The bytes read: every level but the last, in the stored texel size.
        size_t read = 0;
        for (int w = m.width, h = m.height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            read += size_t(w) * h * (m.half ? 8 : 4);
        std::vector<uint8_t> from(read, 1), to(read);
        volatile uint8_t sink = 0;
        const double copy_seconds = seconds_per_frame(
            [&] {
                memcpy(to.data(), from.data(), read);
                sink = sink + to[read / 3];
                ++from[read / 2];
            },
            budget, &copy_slots);
        printf("core   %-34s %9.3f ms  %6.1f%% of memcpy's rate over the %.2f MB read (%.3f ms)  %s  checksum %016llx\n",
               m.name, 1e3 * seconds, 100.0 * copy_seconds / seconds, read / 1e6, 1e3 * copy_seconds,
               wrong ? "LEVEL WRONG" : "level ok", static_cast<unsigned long long>(checksum));
        report_slots("core", m.name, slots);
        report_slots("core", (std::string(m.name) + ", memcpy").c_str(), copy_slots);
        check_errors(gl, m.name);
        gl.DeleteTextures(1, &tex);
    }
}
