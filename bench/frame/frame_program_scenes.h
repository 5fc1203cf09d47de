// frame_bench's program-shaped scenes, included into frame_bench.cpp's own namespace after the
// texture scenes (they use its window, context, shader, timing and wrap helpers): five scenes at
// 800 x 600 shaped like the chapters of a GL 3.3 tutorial whose frames take seconds a frame,
// each beside a plain C loop doing the same arithmetic over the same pixels in the same run,
// its texture reads filtered in scalar C by the GL sampling rules from the same stored texels
// (bytes or half floats):
//   "program occlusion": a geometry pass of 300 cubes on a floor before a wall into three targets
//     (RGBA16F position, RGBA16F normal, RGBA8 colour), a 64-sample occlusion pass (a uniform
//     vec3[64] kernel turned by a 4 x 4 GL_REPEAT noise texture, each sample projected and the
//     position target read GL_NEAREST, GL_CLAMP_TO_EDGE with a range check), a 4 x 4 box blur and
//     a lighting pass; the C loop rasterizes the same triangles (top-left rule, perspective-
//     correct position) and runs the same passes;
//   "program many lights": a full-screen pass reading three such targets and looping over 32
//     lights from a uniform array of structs, Blinn-Phong with pow;
//   "program blur": a separable 5-tap Gaussian in ping-pong between two RGBA16F targets, 10
//     passes, weights from a uniform float[5] with an initializer, GL_LINEAR, GL_CLAMP_TO_EDGE;
//   "program textured lights": one directional, four point and one spot light as GLSL
//     functions, each reading 500 x 500 RGB8 diffuse and specular maps (LINEAR_MIPMAP_LINEAR,
//     GL_REPEAT, minified 1.6 times);
//   "program prefilter": the bake of the 5 levels of a 128 x 128 RGB16F cube map, 1024 GGX
//     importance samples per texel (a bit-reversal radical inverse in uint, sin, cos, sqrt), each
//     a textureLod of a 512 x 512 mipmapped RGB16F environment cube map; timed as one bake.
// Each prints ms a frame (s for the bake), the C loop's, the ratio of the rates and a checksum of
// the GL result, and checks a few pixels of the GL result against the C loop's (whose values
// are the GL rules'), within a tolerance the scene states. The first four run in the default
// run; the bake (seconds to minutes) only when --scene selects it.
#pragma once

constexpr int PG_W = 800, PG_H = 600;

// The entry points beyond gl_entries's and texture_gl's.
struct program_gl {
#define E(name, type) type name = proc<type>("gl" #name);
    E(DrawBuffers, PFNGLDRAWBUFFERSPROC)
    E(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)
    E(Uniform3f, PFNGLUNIFORM3FPROC)
#undef E
};

// Half floats as the targets store them (round to nearest even), and back.
inline float pg_half_to_float(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, e = (h >> 10) & 31u, m = h & 1023u;
    if (e == 0) {
        const float f = float(m) * (1.0f / 16777216.0f);  // m * 2^-24
        return sign ? -f : f;
    }
    const uint32_t bits = sign | (e == 31 ? 0x7F800000u | (m << 13) : ((e + 112u) << 23) | (m << 13));
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
inline uint16_t pg_float_to_half(float f) {
    uint32_t x;
    memcpy(&x, &f, 4);
    const uint16_t sign = uint16_t((x >> 16) & 0x8000u);
    x &= 0x7FFFFFFFu;
    if (x >= 0x7F800000u) return uint16_t(sign | 0x7C00u | (x > 0x7F800000u ? 0x200u : 0u));
    if (x >= 0x477FF000u) return uint16_t(sign | 0x7C00u);  // rounds to 65520 or more
    if (x < 0x33000000u) return sign;                       // under half the least subnormal
    uint32_t v, rem, half;
    if (x < 0x38800000u) {  // a subnormal: m * 2^(e - 150) in steps of 2^-24
        const uint32_t e = x >> 23, m = (x & 0x7FFFFFu) | 0x800000u, shift = 126u - e;
        v = m >> shift, rem = m & ((1u << shift) - 1u), half = 1u << (shift - 1u);
    } else {
        v = (x >> 13) - (112u << 10), rem = x & 0x1FFFu, half = 0x1000u;
    }
    if (rem > half || (rem == half && (v & 1u))) ++v;  // a carry moves into the exponent
    return uint16_t(sign | v);
}
// A value in steps of 1/256: exact as a half float below 8 in magnitude.
inline float pg_q(float v) { return roundf(v * 256.0f) / 256.0f; }

// An image as the texture or target stores it: w x h texels of comps channels, 8-bit unorm bytes
// or half floats. texel() gives the four channels the shader reads (missing ones 0, 0, 1).
struct pg_image {
    int w = 0, h = 0, comps = 4;
    bool half = false;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> halves;
    pg_image() = default;
    pg_image(int width, int height, int c, bool h16) : w(width), h(height), comps(c), half(h16) {
        if (half) halves.assign(size_t(w) * h * comps, 0);
        else bytes.assign(size_t(w) * h * comps, 0);
    }
    void texel(int x, int y, float out[4]) const {
        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
        const size_t at = (size_t(y) * w + x) * comps;
        for (int c = 0; c < comps; ++c) out[c] = half ? pg_half_to_float(halves[at + c]) : bytes[at + c] * (1.0f / 255.0f);
    }
    // Stores the first comps channels as the target's format does (8-bit: clamped and rounded).
    void store(int x, int y, const float v[4]) {
        const size_t at = (size_t(y) * w + x) * comps;
        for (int c = 0; c < comps; ++c) {
            if (half) halves[at + c] = pg_float_to_half(v[c]);
            else bytes[at + c] = uint8_t(fminf(fmaxf(v[c], 0.0f), 1.0f) * 255.0f + 0.5f);
        }
    }
    const void *data() const { return half ? static_cast<const void *>(halves.data()) : bytes.data(); }
};

// floor(v) as an integer, held within +-1e9 (a NaN to the low end): the wraps take it from there.
inline int pg_floor_int(float v) {
    const float f = floorf(v);
    return f >= 1e9f ? 1000000000 : (f > -1e9f ? int(f) : -1000000000);
}

// GL_NEAREST of one level: the texel holding (s, t), wrapped.
inline void pg_nearest(const pg_image &im, float s, float t, tc_wrap wrap, float out[4]) {
    const int i = tc_wrap_index(wrap, pg_floor_int(s * im.w), im.w), j = tc_wrap_index(wrap, pg_floor_int(t * im.h), im.h);
    im.texel(i, j, out);
}
// GL_LINEAR of one level: the four texels around (s, t) weighted by the fractions (no border
// colour: the scenes wrap by repeat or clamp to the edge).
inline void pg_linear(const pg_image &im, float s, float t, tc_wrap wrap, float out[4]) {
    const float u = s * im.w - 0.5f, v = t * im.h - 0.5f, fu = floorf(u), fv = floorf(v);
    const float a = u - fu, b = v - fv;
    const int iu = pg_floor_int(u), iv = pg_floor_int(v);
    const int i0 = tc_wrap_index(wrap, iu, im.w), i1 = tc_wrap_index(wrap, iu + 1, im.w);
    const int j0 = tc_wrap_index(wrap, iv, im.h), j1 = tc_wrap_index(wrap, iv + 1, im.h);
    float t00[4], t10[4], t01[4], t11[4];
    im.texel(i0, j0, t00), im.texel(i1, j0, t10), im.texel(i0, j1, t01), im.texel(i1, j1, t11);
    for (int c = 0; c < 4; ++c)
        out[c] = (1 - a) * (1 - b) * t00[c] + a * (1 - b) * t10[c] + (1 - a) * b * t01[c] + a * b * t11[c];
}
// GL_LINEAR_MIPMAP_LINEAR minifying and GL_LINEAR magnifying over a mipmap chain, at level of
// detail lambda: the base level at or below 0, the last level at or past it, otherwise levels
// floor(lambda) and the next mixed by the fraction.
inline void pg_trilinear(const std::vector<pg_image> &levels, float s, float t, float lambda, tc_wrap wrap, float out[4]) {
    const int q = int(levels.size()) - 1;
    if (!(lambda > 0.0f)) return pg_linear(levels[0], s, t, wrap, out);
    if (lambda >= float(q)) return pg_linear(levels[size_t(q)], s, t, wrap, out);
    const int d = pg_floor_int(lambda);  // 0 <= lambda < q here
    const float f = lambda - float(d);
    float a[4], b[4];
    pg_linear(levels[size_t(d)], s, t, wrap, a);
    pg_linear(levels[size_t(d) + 1], s, t, wrap, b);
    for (int c = 0; c < 4; ++c) out[c] = (1 - f) * a[c] + f * b[c];
}

// A texture of the image, its filters and wrap set; level 0 only unless more are given.
GLuint pg_texture(const gl_entries &gl, const texture_gl &tg, GLint internal, GLenum format, const pg_image *levels, int count,
                  int w, int h, GLint min_filter, GLint mag_filter, GLint wrap) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    tg.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int l = 0; l < (levels != nullptr ? count : 1); ++l) {
        const int lw = levels != nullptr ? levels[l].w : w, lh = levels != nullptr ? levels[l].h : h;
        const GLenum type = levels != nullptr && levels[l].half ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
        gl.TexImage2D(GL_TEXTURE_2D, l, internal, lw, lh, 0, format, type, levels != nullptr ? levels[l].data() : nullptr);
    }
    if (levels != nullptr) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return tex;
}

// A framebuffer object drawing into the textures' level 0 (attachments 0, 1, ...), with a depth
// renderbuffer when one is given.
GLuint pg_framebuffer(const gl_entries &gl, const program_gl &pg, std::initializer_list<GLuint> colour, GLuint depth = 0) {
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    GLenum buffers[4] = {};
    GLsizei n = 0;
    for (GLuint tex : colour) {
        buffers[n] = GL_COLOR_ATTACHMENT0 + GLenum(n);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, buffers[n], GL_TEXTURE_2D, tex, 0);
        ++n;
    }
    if (depth != 0) gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    pg.DrawBuffers(n, buffers);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fprintf(stderr, "frame_bench: incomplete framebuffer object in a program scene\n");
        exit(1);
    }
    return fbo;
}

// The full-screen pass: a strip of four vertices from the vertex numbers, uv 0..1 across it.
const char *const PG_QUAD_VERTEX =
    "#version 330\nout vec2 uv;\n"
    "void main() { vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1); uv = c; gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0); }\n";

// A full-screen pass of the program in use into an RGBA8 800 x 600 target (its texture on unit
// 3, which the passes do not read) from an empty vertex array; a call draws a frame and finishes.
class pg_rgba8_pass {
  public:
    pg_rgba8_pass(const gl_entries &gl, const texture_gl &tg, const program_gl &pg) : gl_(gl) {
        gl.ActiveTexture(GL_TEXTURE3);
        const GLuint out = pg_texture(gl, tg, GL_RGBA8, GL_RGBA, nullptr, 0, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
        gl.ActiveTexture(GL_TEXTURE0);
        pg_framebuffer(gl, pg, {out});
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.Viewport(0, 0, PG_W, PG_H);
    }
    void operator()() const {
        gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl_.Finish();
    }

  private:
    const gl_entries &gl_;
};

// A pixel centre's uv on the full-screen pass.
inline float pg_u(int x) { return (float(x) + 0.5f) / float(PG_W); }
inline float pg_v(int y) { return (float(y) + 0.5f) / float(PG_H); }

// The read framebuffer's attachment as floats (four channels a pixel).
std::vector<float> pg_read(const gl_entries &gl, GLenum attachment, int w, int h) {
    std::vector<float> out(size_t(w) * h * 4);
    gl.ReadBuffer(attachment);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

// A checked pixel: where, and the C loop's channels there.
struct pg_pixel {
    int x, y;
};

// Compares the GL result (four floats a pixel, w wide) with the C loop's image at the pixels,
// channel by channel within tolerance (absolute) plus relative times the value; says which differ.
bool pg_compare(const char *scene, const std::vector<float> &got, int w, const pg_image &want, const pg_pixel *pixels, int n,
                float tolerance, float relative, int channels) {
    bool ok = true;
    for (int k = 0; k < n; ++k) {
        const pg_pixel &p = pixels[k];
        float c[4];
        want.texel(p.x, p.y, c);
        const float *g = &got[(size_t(p.y) * w + p.x) * 4];
        bool same = true;
        for (int ch = 0; ch < channels; ++ch) same = same && fabsf(g[ch] - c[ch]) <= tolerance + relative * fabsf(c[ch]);
        if (!same) {
            ok = false;
            fprintf(stderr, "frame_bench: %s: pixel (%d, %d) is %.5f %.5f %.5f %.5f, the C loop's (GL rules) %.5f %.5f %.5f %.5f\n",
                    scene, p.x, p.y, g[0], g[1], g[2], g[3], c[0], c[1], c[2], c[3]);
        }
    }
    return ok;
}

struct pg_figures {
    double seconds = 0.0, c_seconds = 0.0;
    bool checked = false;
    uint64_t checksum = 0;
    slot_log slots, c_slots;
};

// Draws a frame and runs the C loop once untimed (the first draw's set-up, the first touch of
// the C loop's images), times the GL frames and the C loop's (each at least two), then checks
// the GL result the last frame left (read back by result()) against the C loop's image at the
// pixels pick() gives.
template <typename Frame, typename CFrame, typename Result, typename Pick>
pg_figures pg_measure(const char *scene, Frame &&frame, CFrame &&c_frame, Result &&result, const pg_image &c_image, Pick &&pick,
                      float tolerance, float relative, int channels, double budget) {
    pg_figures f;
    frame();
    f.seconds = seconds_per_frame(frame, budget, &f.slots);
    const std::vector<float> got = result();
    f.checksum = fnv1a(0xcbf29ce484222325ull, got.data(), got.size() * sizeof(float));
    c_frame();
    f.c_seconds = seconds_per_frame(c_frame, budget, &f.c_slots);
    const std::vector<pg_pixel> pixels = pick();
    f.checked = pg_compare(scene, got, PG_W, c_image, pixels.data(), int(pixels.size()), tolerance, relative, channels);
    return f;
}

// Seconds of one call: a bake, which a program runs once (its first draw's set-up included),
// too long to repeat; not in --slots turns.
template <typename Work>
double pg_once(Work &&work) {
    const clock_type::time_point t0 = clock_type::now();
    work();
    return seconds_since(t0);
}

// ---------------------------------------------------------------------------------------------
// Many lights: a deferred lighting pass over a G-buffer of positions (RGBA16F), normals
// (RGBA16F) and colours with a specular intensity in alpha (RGBA8), 32 point lights.

constexpr int PG_LIGHTS = 32;
struct pg_light {
    float position[3], colour[3], linear, quadratic;
};
std::vector<pg_light> pg_many_lights() {
    std::vector<pg_light> lights(PG_LIGHTS);
    rng r{2024};
    for (int i = 0; i < PG_LIGHTS; ++i) {
        pg_light &l = lights[size_t(i)];
        l.position[0] = -4.0f + 8.0f * float(i % 8) / 7.0f + 0.3f * r.unit();
        l.position[1] = -3.0f + 6.0f * float(i / 8) / 3.0f + 0.3f * r.unit();
        l.position[2] = -4.0f - r.unit();
        for (float &c : l.colour) c = 0.1f + 0.3f * r.unit();  // the sum of 32 stays below 1
        l.linear = 0.35f, l.quadratic = 0.44f;
    }
    return lights;
}
const float PG_VIEW_POS[3] = {0.0f, 0.0f, 2.0f};

// The G-buffer of the many-lights pass: a wavy surface's view positions and normals in steps of
// 1/256 (exact in half floats), colours and specular intensities from a hash.
void pg_gbuffer(pg_image &position, pg_image &normal, pg_image &colour) {
    position = pg_image(PG_W, PG_H, 4, true), normal = pg_image(PG_W, PG_H, 4, true), colour = pg_image(PG_W, PG_H, 4, false);
    for (int y = 0; y < PG_H; ++y)
        for (int x = 0; x < PG_W; ++x) {
            const float u = pg_u(x), v = pg_v(y);
            const float p[4] = {pg_q((u - 0.5f) * 8.0f), pg_q((v - 0.5f) * 6.0f), pg_q(-6.0f + 1.5f * sinf(7.0f * u) * cosf(5.0f * v)), 1.0f};
            float n[3] = {0.5f * sinf(13.0f * u), 0.5f * cosf(11.0f * v), 1.0f};
            normalize3(n);
            const float nq[4] = {pg_q(n[0]), pg_q(n[1]), pg_q(n[2]), 0.0f};
            position.store(x, y, p);
            normal.store(x, y, nq);
            for (int c = 0; c < 4; ++c) colour.bytes[(size_t(y) * PG_W + x) * 4 + c] = tc_byte(x, y, 5, 0, c);
        }
}

const char *const PG_MANY_LIGHTS_FRAGMENT =
    "#version 330\nin vec2 uv;\nout vec4 colour;\n"
    "uniform sampler2D g_position;\nuniform sampler2D g_normal;\nuniform sampler2D g_albedo_spec;\n"
    "struct light { vec3 position; vec3 colour; float linear; float quadratic; };\n"
    "const int LIGHTS = 32;\nuniform light lights[LIGHTS];\nuniform vec3 view_pos;\n"
    "void main() {\n"
    "  vec3 frag_pos = texture(g_position, uv).rgb;\n"
    "  vec3 normal = texture(g_normal, uv).rgb;\n"
    "  vec3 diffuse_colour = texture(g_albedo_spec, uv).rgb;\n"
    "  float specular_strength = texture(g_albedo_spec, uv).a;\n"
    "  vec3 lighting = diffuse_colour * 0.1;\n"
    "  vec3 view_dir = normalize(view_pos - frag_pos);\n"
    "  for (int i = 0; i < LIGHTS; ++i) {\n"
    "    vec3 light_dir = normalize(lights[i].position - frag_pos);\n"
    "    vec3 diffuse = max(dot(normal, light_dir), 0.0) * diffuse_colour * lights[i].colour;\n"
    "    vec3 halfway = normalize(light_dir + view_dir);\n"
    "    float highlight = pow(max(dot(normal, halfway), 0.0), 16.0);\n"
    "    vec3 specular = lights[i].colour * highlight * specular_strength;\n"
    "    float distance = length(lights[i].position - frag_pos);\n"
    "    float attenuation = 1.0 / (1.0 + lights[i].linear * distance + lights[i].quadratic * distance * distance);\n"
    "    lighting += (diffuse + specular) * attenuation;\n"
    "  }\n"
    "  colour = vec4(lighting, 1.0);\n"
    "}\n";

// Sets the uniform fields of an array of structs lights[i].field from the records.
template <typename Record>
void pg_struct_uniforms(const gl_entries &gl, GLuint prog, const char *array, const std::vector<Record> &records,
                        std::initializer_list<std::pair<const char *, std::pair<size_t, int>>> fields) {
    for (size_t i = 0; i < records.size(); ++i)
        for (const auto &field : fields) {
            char name[96];
            snprintf(name, sizeof(name), "%s[%zu].%s", array, i, field.first);
            const float *v = reinterpret_cast<const float *>(reinterpret_cast<const char *>(&records[i]) + field.second.first);
            const GLint at = gl.GetUniformLocation(prog, name);
            if (field.second.second == 3) gl.Uniform3fv(at, 1, v);
            else gl.Uniform1f(at, *v);
        }
}

pg_figures pg_run_many_lights(const gl_entries &gl, const texture_gl &tg, const program_gl &pg, double budget) {
    pg_image position, normal, albedo;
    pg_gbuffer(position, normal, albedo);
    const std::vector<pg_light> lights = pg_many_lights();
    GLuint shaders[2];
    const GLuint prog = link_program(gl, PG_QUAD_VERTEX, PG_MANY_LIGHTS_FRAGMENT, shaders);
    gl.UseProgram(prog);
    pg_struct_uniforms(gl, prog, "lights", lights,
                       {{"position", {offsetof(pg_light, position), 3}}, {"colour", {offsetof(pg_light, colour), 3}},
                        {"linear", {offsetof(pg_light, linear), 1}}, {"quadratic", {offsetof(pg_light, quadratic), 1}}});
    gl.Uniform3fv(gl.GetUniformLocation(prog, "view_pos"), 1, PG_VIEW_POS);
    const char *samplers[3] = {"g_position", "g_normal", "g_albedo_spec"};
    const pg_image *images[3] = {&position, &normal, &albedo};
    for (int k = 0; k < 3; ++k) {
        gl.ActiveTexture(GL_TEXTURE0 + GLenum(k));
        pg_texture(gl, tg, k < 2 ? GL_RGBA16F : GL_RGBA8, GL_RGBA, images[k], 1, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
        gl.Uniform1i(gl.GetUniformLocation(prog, samplers[k]), k);
    }
    const pg_rgba8_pass frame(gl, tg, pg);
    pg_image c_out(PG_W, PG_H, 4, false);
    auto c_frame = [&] {
        for (int y = 0; y < PG_H; ++y)
            for (int x = 0; x < PG_W; ++x) {
                const float u = pg_u(x), v = pg_v(y);
                float p[4], n[4], a[4];
                pg_nearest(position, u, v, tc_wrap::edge, p);
                pg_nearest(normal, u, v, tc_wrap::edge, n);
                pg_nearest(albedo, u, v, tc_wrap::edge, a);
                float c[4] = {a[0] * 0.1f, a[1] * 0.1f, a[2] * 0.1f, 1.0f};
                float view[3] = {PG_VIEW_POS[0] - p[0], PG_VIEW_POS[1] - p[1], PG_VIEW_POS[2] - p[2]};
                normalize3(view);
                for (const pg_light &l : lights) {
                    const float d[3] = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
                    float dir[3] = {d[0], d[1], d[2]};
                    normalize3(dir);
                    const float diff = fmaxf(n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2], 0.0f);
                    float half_way[3] = {dir[0] + view[0], dir[1] + view[1], dir[2] + view[2]};
                    normalize3(half_way);
                    const float highlight = powf(fmaxf(n[0] * half_way[0] + n[1] * half_way[1] + n[2] * half_way[2], 0.0f), 16.0f);
                    const float distance = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    const float attenuation = 1.0f / (1.0f + l.linear * distance + l.quadratic * distance * distance);
                    for (int k = 0; k < 3; ++k) c[k] += (diff * a[k] * l.colour[k] + l.colour[k] * highlight * a[3]) * attenuation;
                }
                c_out.store(x, y, c);
            }
    };
    // Clear of any 8-bit rounding step; one step for a value the two round either side of.
    const std::vector<pg_pixel> pixels = {{400, 300}, {17, 583}, {781, 9}, {250, 420}, {633, 170}};
    return pg_measure("program many lights", frame, c_frame, [&] { return pg_read(gl, GL_COLOR_ATTACHMENT0, PG_W, PG_H); },
                      c_out, [&] { return pixels; }, 1.01f / 255.0f, 0.0f, 4, budget);
}

// ---------------------------------------------------------------------------------------------
// Blur: a bloom's separable Gaussian, ping-pong between two RGBA16F targets, horizontal and
// vertical in turn; the first pass reads the bright image.

constexpr int PG_BLUR_PASSES = 10;
const float PG_BLUR_WEIGHTS[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};

const char *const PG_BLUR_FRAGMENT =
    "#version 330\nin vec2 uv;\nout vec4 colour;\nuniform sampler2D image;\nuniform bool horizontal;\n"
    "uniform float weight[5] = float[] (0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);\n"
    "void main() {\n"
    "  vec2 tex_offset = 1.0 / textureSize(image, 0);\n"
    "  vec3 result = texture(image, uv).rgb * weight[0];\n"
    "  if (horizontal) {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      result += texture(image, uv + vec2(tex_offset.x * i, 0.0)).rgb * weight[i];\n"
    "      result += texture(image, uv - vec2(tex_offset.x * i, 0.0)).rgb * weight[i];\n"
    "    }\n"
    "  } else {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      result += texture(image, uv + vec2(0.0, tex_offset.y * i)).rgb * weight[i];\n"
    "      result += texture(image, uv - vec2(0.0, tex_offset.y * i)).rgb * weight[i];\n"
    "    }\n"
    "  }\n"
    "  colour = vec4(result, 1.0);\n"
    "}\n";

pg_figures pg_run_blur(const gl_entries &gl, const texture_gl &tg, const program_gl &pg, double budget) {
    // The bright image: bands and noise up to 2, in steps of 1/256.
    pg_image source(PG_W, PG_H, 4, true);
    for (int y = 0; y < PG_H; ++y)
        for (int x = 0; x < PG_W; ++x) {
            const float v[4] = {((x / 16) & 1) ? 1.75f : 0.125f, ((y / 24) & 1) ? 1.5f : 0.25f, tc_byte(x, y, 6, 0, 0) / 128.0f, 1.0f};
            source.store(x, y, v);
        }
    GLuint shaders[2];
    const GLuint prog = link_program(gl, PG_QUAD_VERTEX, PG_BLUR_FRAGMENT, shaders);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "image"), 0);
    const GLint horizontal = gl.GetUniformLocation(prog, "horizontal");
    GLuint tex[3], fbo[2];
    for (int k = 0; k < 3; ++k)
        tex[k] = pg_texture(gl, tg, GL_RGBA16F, GL_RGBA, k == 0 ? &source : nullptr, 1, PG_W, PG_H, GL_LINEAR, GL_LINEAR,
                            GL_CLAMP_TO_EDGE);
    for (int k = 0; k < 2; ++k) fbo[k] = pg_framebuffer(gl, pg, {tex[k + 1]});
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.Viewport(0, 0, PG_W, PG_H);
    // Pass k draws into target k % 2 from the source (k = 0) or the other target.
    auto frame = [&] {
        for (int pass = 0; pass < PG_BLUR_PASSES; ++pass) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[pass & 1]);
            gl.BindTexture(GL_TEXTURE_2D, pass == 0 ? tex[0] : tex[1 + ((pass + 1) & 1)]);
            gl.Uniform1i(horizontal, (pass & 1) == 0);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl.Finish();
    };
    pg_image target[2] = {pg_image(PG_W, PG_H, 4, true), pg_image(PG_W, PG_H, 4, true)};
    auto c_frame = [&] {
        for (int pass = 0; pass < PG_BLUR_PASSES; ++pass) {
            const pg_image &in = pass == 0 ? source : target[(pass + 1) & 1];
            pg_image &out = target[pass & 1];
            const bool across = (pass & 1) == 0;
            const float ds = 1.0f / float(in.w), dt = 1.0f / float(in.h);
            for (int y = 0; y < PG_H; ++y)
                for (int x = 0; x < PG_W; ++x) {
                    const float u = pg_u(x), v = pg_v(y);
                    float c[4], a[4], b[4];
                    pg_linear(in, u, v, tc_wrap::edge, c);
                    for (int k = 0; k < 3; ++k) c[k] *= PG_BLUR_WEIGHTS[0];
                    for (int i = 1; i < 5; ++i) {
                        const float os = across ? ds * float(i) : 0.0f, ot = across ? 0.0f : dt * float(i);
                        pg_linear(in, u + os, v + ot, tc_wrap::edge, a);
                        pg_linear(in, u - os, v - ot, tc_wrap::edge, b);
                        for (int k = 0; k < 3; ++k) c[k] += a[k] * PG_BLUR_WEIGHTS[i] + b[k] * PG_BLUR_WEIGHTS[i];
                    }
                    c[3] = 1.0f;
                    out.store(x, y, c);
                }
        }
    };
    // Values up to 2 in half floats (steps of 2^-10 from 1 up): four steps for each pass's
    // rounding of a sum the two loops add in other orders.
    const std::vector<pg_pixel> pixels = {{400, 300}, {0, 0}, {799, 599}, {15, 23}, {612, 47}};
    return pg_measure("program blur", frame, c_frame, [&] { return pg_read(gl, GL_COLOR_ATTACHMENT0, PG_W, PG_H); },
                      target[(PG_BLUR_PASSES - 1) & 1], [&] { return pixels; }, 4.0f / 1024.0f, 0.0f, 4, budget);
}

// ---------------------------------------------------------------------------------------------
// Textured lights: a material of diffuse and specular maps lit by one directional, four point
// and one spot light, each a function reading the maps, on a full-screen surface whose
// position, normal and texture coordinate are affine across it (so that the C loop has them at
// each pixel centre exactly as interpolated).

constexpr int PG_MAP_SIZE = 500;
constexpr float PG_UV_SCALE[2] = {1.28f, 0.96f};  // texture coordinate per unit of the quad: 1.6 texels a pixel
constexpr float PG_SHININESS = 32.0f;

struct pg_point_light {
    float position[3], constant, linear, quadratic, ambient[3], diffuse[3], specular[3];
};
struct pg_spot_light {
    float position[3], direction[3], cut_off, outer_cut_off, constant, linear, quadratic, ambient[3], diffuse[3], specular[3];
};
// Dim enough that the sum stays below 1: every light's term shows in the 8-bit result.
const float PG_DIR_LIGHT[4][3] = {{-0.2f, -1.0f, -0.3f}, {0.05f, 0.05f, 0.05f}, {0.25f, 0.25f, 0.25f}, {0.3f, 0.3f, 0.3f}};
const pg_point_light PG_POINTS[4] = {
    {{0.7f, 0.2f, 0.6f}, 1.0f, 0.09f, 0.032f, {0.02f, 0.02f, 0.02f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}},
    {{-0.8f, -0.5f, 0.4f}, 1.0f, 0.09f, 0.032f, {0.02f, 0.02f, 0.02f}, {0.3f, 0.22f, 0.15f}, {0.3f, 0.3f, 0.3f}},
    {{-0.3f, 0.6f, 0.8f}, 1.0f, 0.09f, 0.032f, {0.02f, 0.02f, 0.02f}, {0.15f, 0.22f, 0.3f}, {0.3f, 0.3f, 0.3f}},
    {{0.0f, 0.0f, 1.2f}, 1.0f, 0.09f, 0.032f, {0.02f, 0.02f, 0.02f}, {0.22f, 0.3f, 0.15f}, {0.3f, 0.3f, 0.3f}},
};
// The spot light at the eye looking down -z, cut off at 12.5 and 15 degrees.
const pg_spot_light PG_SPOT = {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -1.0f}, 0.97629601f, 0.96592583f, 1.0f, 0.09f, 0.032f,
                               {0.0f, 0.0f, 0.0f}, {0.8f, 0.8f, 0.8f}, {0.5f, 0.5f, 0.5f}};

const char *const PG_SURFACE_VERTEX =
    "#version 330\nout vec3 p;\nout vec3 n;\nout vec2 uv;\nuniform vec2 uv_scale;\n"
    "void main() {\n"
    "  vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0;\n"
    "  p = vec3(1.2 * c.x, 0.9 * c.y, -0.2 + 0.1 * c.x);\n"
    "  n = vec3(0.3 * c.x, 0.2 * c.y, 1.0);\n"
    "  uv = (c + 1.0) * uv_scale + vec2(0.13, 0.07);\n"
    "  gl_Position = vec4(c, 0.0, 1.0);\n"
    "}\n";
// The lines the shader's three light functions share, each function written out as the
// program writes it: the diffuse and specular factors, the attenuation, and the terms of the maps.
#define PG_GLSL_SPECULAR                                                                                               \
    "  float diff = max(dot(normal, light_dir), 0.0);\n"                                                              \
    "  vec3 reflect_dir = reflect(-light_dir, normal);\n"                                                             \
    "  float highlight = pow(max(dot(view_dir, reflect_dir), 0.0), material.shininess);\n"
#define PG_GLSL_ATTENUATION                                                                                            \
    "  float distance = length(light.position - frag_pos);\n"                                                         \
    "  float attenuation = 1.0 / (light.constant + light.linear * distance + light.quadratic * (distance * distance));\n"
#define PG_GLSL_MAP_TERMS                                                                                              \
    "  vec3 ambient = light.ambient * vec3(texture(material.diffuse, uv));\n"                                         \
    "  vec3 diffuse = light.diffuse * diff * vec3(texture(material.diffuse, uv));\n"                                  \
    "  vec3 specular = light.specular * highlight * vec3(texture(material.specular, uv));\n"
const char *const PG_TEXTURED_LIGHTS_FRAGMENT =
    "#version 330\nin vec3 p;\nin vec3 n;\nin vec2 uv;\nout vec4 colour;\n"
    "struct material_t { sampler2D diffuse; sampler2D specular; float shininess; };\n"
    "struct dir_light { vec3 direction; vec3 ambient; vec3 diffuse; vec3 specular; };\n"
    "struct point_light { vec3 position; float constant; float linear; float quadratic;\n"
    "  vec3 ambient; vec3 diffuse; vec3 specular; };\n"
    "struct spot_light { vec3 position; vec3 direction; float cut_off; float outer_cut_off;\n"
    "  float constant; float linear; float quadratic; vec3 ambient; vec3 diffuse; vec3 specular; };\n"
    "#define POINT_LIGHTS 4\n"
    "uniform material_t material;\nuniform dir_light dir;\nuniform point_light points[POINT_LIGHTS];\n"
    "uniform spot_light spot;\nuniform vec3 view_pos;\n"
    "vec3 calc_dir(dir_light light, vec3 normal, vec3 view_dir) {\n"
    "  vec3 light_dir = normalize(-light.direction);\n"
    PG_GLSL_SPECULAR
    PG_GLSL_MAP_TERMS
    "  return ambient + diffuse + specular;\n"
    "}\n"
    "vec3 calc_point(point_light light, vec3 normal, vec3 frag_pos, vec3 view_dir) {\n"
    "  vec3 light_dir = normalize(light.position - frag_pos);\n"
    PG_GLSL_SPECULAR
    PG_GLSL_ATTENUATION
    PG_GLSL_MAP_TERMS
    "  ambient *= attenuation;\n  diffuse *= attenuation;\n  specular *= attenuation;\n"
    "  return ambient + diffuse + specular;\n"
    "}\n"
    "vec3 calc_spot(spot_light light, vec3 normal, vec3 frag_pos, vec3 view_dir) {\n"
    "  vec3 light_dir = normalize(light.position - frag_pos);\n"
    PG_GLSL_SPECULAR
    PG_GLSL_ATTENUATION
    "  float theta = dot(light_dir, normalize(-light.direction));\n"
    "  float epsilon = light.cut_off - light.outer_cut_off;\n"
    "  float intensity = clamp((theta - light.outer_cut_off) / epsilon, 0.0, 1.0);\n"
    PG_GLSL_MAP_TERMS
    "  ambient *= attenuation * intensity;\n  diffuse *= attenuation * intensity;\n  specular *= attenuation * intensity;\n"
    "  return ambient + diffuse + specular;\n"
    "}\n"
    "void main() {\n"
    "  vec3 norm = normalize(n);\n"
    "  vec3 view_dir = normalize(view_pos - p);\n"
    "  vec3 result = calc_dir(dir, norm, view_dir);\n"
    "  for (int i = 0; i < POINT_LIGHTS; i++) result += calc_point(points[i], norm, p, view_dir);\n"
    "  result += calc_spot(spot, norm, p, view_dir);\n"
    "  colour = vec4(result, 1.0);\n"
    "}\n";

// The maps' levels down to 1 x 1, each texel's bytes a hash of its place and level.
std::vector<pg_image> pg_map_levels(int layer) {
    std::vector<pg_image> levels;
    for (int size = PG_MAP_SIZE, l = 0;; size = size > 1 ? size / 2 : 1, ++l) {
        pg_image im(size, size, 3, false);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c = 0; c < 3; ++c) im.bytes[(size_t(y) * size + x) * 3 + c] = tc_byte(x, y, layer, l, c);
        levels.push_back(std::move(im));
        if (size == 1) break;
    }
    return levels;
}

// The C loop's lights: the shader's functions, each reading the maps as the shader does.
struct pg_surface {
    float p[3], n[3], view[3];
    float diffuse_map[3], specular_map[3];
};
inline float pg_dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// What the light's terms add before the attenuation: ambient, diffuse and specular of the maps.
inline void pg_light_terms(const float *light_dir, const float *ambient, const float *diffuse, const float *specular,
                           const pg_surface &s, const float *dm, const float *dm2, const float *sm, float factor, float out[3]) {
    const float diff = fmaxf(pg_dot(s.n, light_dir), 0.0f);
    const float nl = pg_dot(s.n, light_dir);
    float r[3];
    for (int k = 0; k < 3; ++k) r[k] = -light_dir[k] - 2.0f * -nl * s.n[k];  // reflect(-L, N)
    const float highlight = powf(fmaxf(pg_dot(s.view, r), 0.0f), PG_SHININESS);
    for (int k = 0; k < 3; ++k)
        out[k] += (ambient[k] * dm[k]) * factor + (diffuse[k] * diff * dm2[k]) * factor + (specular[k] * highlight * sm[k]) * factor;
}

pg_figures pg_run_textured_lights(const gl_entries &gl, const texture_gl &tg, const program_gl &pg, double budget) {
    const std::vector<pg_image> maps[2] = {pg_map_levels(7), pg_map_levels(8)};
    GLuint shaders[2];
    const GLuint prog = link_program(gl, PG_SURFACE_VERTEX, PG_TEXTURED_LIGHTS_FRAGMENT, shaders);
    gl.UseProgram(prog);
    auto u3 = [&](const std::string &name, const float *v) { gl.Uniform3fv(gl.GetUniformLocation(prog, name.c_str()), 1, v); };
    auto u1 = [&](const std::string &name, float v) { gl.Uniform1f(gl.GetUniformLocation(prog, name.c_str()), v); };
    tg.Uniform2f(gl.GetUniformLocation(prog, "uv_scale"), PG_UV_SCALE[0], PG_UV_SCALE[1]);
    gl.Uniform1i(gl.GetUniformLocation(prog, "material.diffuse"), 0);
    gl.Uniform1i(gl.GetUniformLocation(prog, "material.specular"), 1);
    u1("material.shininess", PG_SHININESS);
    u3("dir.direction", PG_DIR_LIGHT[0]), u3("dir.ambient", PG_DIR_LIGHT[1]), u3("dir.diffuse", PG_DIR_LIGHT[2]);
    u3("dir.specular", PG_DIR_LIGHT[3]);
    for (int i = 0; i < 4; ++i) {
        const std::string at = "points[" + std::to_string(i) + "].";
        const pg_point_light &l = PG_POINTS[i];
        u3(at + "position", l.position), u1(at + "constant", l.constant), u1(at + "linear", l.linear);
        u1(at + "quadratic", l.quadratic), u3(at + "ambient", l.ambient), u3(at + "diffuse", l.diffuse);
        u3(at + "specular", l.specular);
    }
    u3("spot.position", PG_SPOT.position), u3("spot.direction", PG_SPOT.direction), u1("spot.cut_off", PG_SPOT.cut_off);
    u1("spot.outer_cut_off", PG_SPOT.outer_cut_off), u1("spot.constant", PG_SPOT.constant), u1("spot.linear", PG_SPOT.linear);
    u1("spot.quadratic", PG_SPOT.quadratic), u3("spot.ambient", PG_SPOT.ambient), u3("spot.diffuse", PG_SPOT.diffuse);
    u3("spot.specular", PG_SPOT.specular);
    u3("view_pos", PG_VIEW_POS);
    for (int k = 0; k < 2; ++k) {
        gl.ActiveTexture(GL_TEXTURE0 + GLenum(k));
        pg_texture(gl, tg, GL_RGB8, GL_RGB, maps[k].data(), int(maps[k].size()), 0, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
                   GL_REPEAT);
    }
    const pg_rgba8_pass frame(gl, tg, pg);
    pg_image c_out(PG_W, PG_H, 4, false);
    // The texture coordinate's change a pixel in texels of level 0, along x and along y.
    const float dudx = 2.0f * PG_UV_SCALE[0] / PG_W * PG_MAP_SIZE, dvdy = 2.0f * PG_UV_SCALE[1] / PG_H * PG_MAP_SIZE;
    auto c_frame = [&] {
        for (int y = 0; y < PG_H; ++y)
            for (int x = 0; x < PG_W; ++x) {
                const float cx = 2.0f * pg_u(x) - 1.0f, cy = 2.0f * pg_v(y) - 1.0f;
                pg_surface s{{1.2f * cx, 0.9f * cy, -0.2f + 0.1f * cx}, {0.3f * cx, 0.2f * cy, 1.0f}, {}, {}, {}};
                normalize3(s.n);
                for (int k = 0; k < 3; ++k) s.view[k] = PG_VIEW_POS[k] - s.p[k];
                normalize3(s.view);
                const float s_tc = (cx + 1.0f) * PG_UV_SCALE[0] + 0.13f, t_tc = (cy + 1.0f) * PG_UV_SCALE[1] + 0.07f;
                const float lambda = log2f(fmaxf(sqrtf(dudx * dudx), sqrtf(dvdy * dvdy)));
                // Each term reads its map, as each of the shader's texture calls does.
                auto read = [&](int map, float v[4]) { pg_trilinear(maps[map], s_tc, t_tc, lambda, tc_wrap::repeat, v); };
                float c[4] = {0.0f, 0.0f, 0.0f, 1.0f}, dm[4], dm2[4], sm[4];
                float dir[3] = {-PG_DIR_LIGHT[0][0], -PG_DIR_LIGHT[0][1], -PG_DIR_LIGHT[0][2]};
                normalize3(dir);
                read(0, dm), read(0, dm2), read(1, sm);
                pg_light_terms(dir, PG_DIR_LIGHT[1], PG_DIR_LIGHT[2], PG_DIR_LIGHT[3], s, dm, dm2, sm, 1.0f, c);
                for (const pg_point_light &l : PG_POINTS) {
                    const float d[3] = {l.position[0] - s.p[0], l.position[1] - s.p[1], l.position[2] - s.p[2]};
                    float ld[3] = {d[0], d[1], d[2]};
                    normalize3(ld);
                    const float distance = sqrtf(pg_dot(d, d));
                    const float attenuation = 1.0f / (l.constant + l.linear * distance + l.quadratic * (distance * distance));
                    read(0, dm), read(0, dm2), read(1, sm);
                    pg_light_terms(ld, l.ambient, l.diffuse, l.specular, s, dm, dm2, sm, attenuation, c);
                }
                const pg_spot_light &l = PG_SPOT;
                const float d[3] = {l.position[0] - s.p[0], l.position[1] - s.p[1], l.position[2] - s.p[2]};
                float ld[3] = {d[0], d[1], d[2]}, axis[3] = {-l.direction[0], -l.direction[1], -l.direction[2]};
                normalize3(ld);
                normalize3(axis);
                const float distance = sqrtf(pg_dot(d, d));
                const float attenuation = 1.0f / (l.constant + l.linear * distance + l.quadratic * (distance * distance));
                const float theta = pg_dot(ld, axis);
                const float intensity = std::clamp((theta - l.outer_cut_off) / (l.cut_off - l.outer_cut_off), 0.0f, 1.0f);
                read(0, dm), read(0, dm2), read(1, sm);
                pg_light_terms(ld, l.ambient, l.diffuse, l.specular, s, dm, dm2, sm, attenuation * intensity, c);
                c_out.store(x, y, c);
            }
    };
    // Inside, at the edge of and outside the spot light's cone, and near the corners: one
    // 8-bit step for a value the two round either side of, another for the filter weights'
    // rounding (the sampler keeps them to 1/256 or finer).
    const std::vector<pg_pixel> pixels = {{400, 300}, {566, 300}, {580, 300}, {650, 300}, {5, 594}, {790, 8}, {120, 200}};
    return pg_measure("program textured lights", frame, c_frame, [&] { return pg_read(gl, GL_COLOR_ATTACHMENT0, PG_W, PG_H); },
                      c_out, [&] { return pixels; }, 2.01f / 255.0f, 0.0f, 4, budget);
}

// ---------------------------------------------------------------------------------------------
// Prefilter: an image-based lighting program's bake of its prefiltered environment map, each
// level of a cube map the environment's GGX-weighted average over 1024 importance samples at
// that level's roughness. Each face of each level is a full-screen pass whose direction comes
// from the face's axes, as the GL rule picks a face and its (s, t) from a direction; the
// environment is read without seamless filtering, each face clamped to its edge.

constexpr int PG_ENV_SIZE = 512, PG_PREFILTER_SIZE = 128, PG_PREFILTER_LEVELS = 5;
// Each face's major axis and the directions of s and t on it (the GL cube map table inverted).
constexpr float PG_FACES[6][3][3] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};
inline void pg_face_direction(int face, float s, float t, float d[3]) {
    for (int k = 0; k < 3; ++k)
        d[k] = PG_FACES[face][0][k] + (2.0f * s - 1.0f) * PG_FACES[face][1][k] + (2.0f * t - 1.0f) * PG_FACES[face][2][k];
}

// The environment: a sky with a sun, in steps of 1/256 at level 0 (exact as half floats), each
// further level the 2 x 2 mean of the one above it, stored as half floats.
std::vector<pg_image> pg_environment_face(int face) {
    std::vector<pg_image> levels;
    levels.emplace_back(PG_ENV_SIZE, PG_ENV_SIZE, 3, true);
    float sun[3] = {0.3f, 0.8f, 0.5f};
    normalize3(sun);
    for (int y = 0; y < PG_ENV_SIZE; ++y)
        for (int x = 0; x < PG_ENV_SIZE; ++x) {
            float d[3];
            pg_face_direction(face, (x + 0.5f) / PG_ENV_SIZE, (y + 0.5f) / PG_ENV_SIZE, d);
            normalize3(d);
            const float glow = pg_dot(d, sun) > 0.98f ? 6.0f : 0.0f;
            const float v[4] = {pg_q(0.4f + 0.3f * d[1] + 0.2f * sinf(5.0f * d[0]) + glow),
                                pg_q(0.5f + 0.3f * d[1] + glow), pg_q(0.8f + 0.2f * cosf(4.0f * d[2]) + 0.5f * glow), 1.0f};
            levels[0].store(x, y, v);
        }
    for (int size = PG_ENV_SIZE / 2; size >= 1; size /= 2) {
        const pg_image &up = levels.back();
        pg_image im(size, size, 3, true);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float a[4], b[4], c[4], d[4], v[4];
                up.texel(2 * x, 2 * y, a), up.texel(2 * x + 1, 2 * y, b), up.texel(2 * x, 2 * y + 1, c);
                up.texel(2 * x + 1, 2 * y + 1, d);
                for (int k = 0; k < 4; ++k) v[k] = 0.25f * (a[k] + b[k] + c[k] + d[k]);
                im.store(x, y, v);
            }
        levels.push_back(std::move(im));
    }
    return levels;
}

const char *const PG_PREFILTER_FRAGMENT =
    "#version 330\nin vec2 uv;\nout vec4 colour;\n"
    "uniform samplerCube environment_map;\nuniform float roughness;\nuniform vec3 face_axis, face_s, face_t;\n"
    "const float PI = 3.14159265359;\n"
    "float distribution_ggx(vec3 N, vec3 H, float roughness) {\n"
    "  float a = roughness * roughness;\n  float a2 = a * a;\n"
    "  float NdotH = max(dot(N, H), 0.0);\n  float NdotH2 = NdotH * NdotH;\n"
    "  float denom = (NdotH2 * (a2 - 1.0) + 1.0);\n  denom = PI * denom * denom;\n"
    "  return a2 / denom;\n"
    "}\n"
    "float radical_inverse_vdc(uint bits) {\n"
    "  bits = (bits << 16u) | (bits >> 16u);\n"
    "  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);\n"
    "  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);\n"
    "  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);\n"
    "  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);\n"
    "  return float(bits) * 2.3283064365386963e-10;\n"
    "}\n"
    "vec2 hammersley(uint i, uint N) { return vec2(float(i) / float(N), radical_inverse_vdc(i)); }\n"
    "vec3 importance_sample_ggx(vec2 Xi, vec3 N, float roughness) {\n"
    "  float a = roughness * roughness;\n"
    "  float phi = 2.0 * PI * Xi.x;\n"
    "  float cos_theta = sqrt((1.0 - Xi.y) / (1.0 + (a * a - 1.0) * Xi.y));\n"
    "  float sin_theta = sqrt(1.0 - cos_theta * cos_theta);\n"
    "  vec3 H;\n  H.x = cos(phi) * sin_theta;\n  H.y = sin(phi) * sin_theta;\n  H.z = cos_theta;\n"
    "  vec3 up = abs(N.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);\n"
    "  vec3 tangent = normalize(cross(up, N));\n"
    "  vec3 bitangent = cross(N, tangent);\n"
    "  vec3 sample_vec = tangent * H.x + bitangent * H.y + N * H.z;\n"
    "  return normalize(sample_vec);\n"
    "}\n"
    "void main() {\n"
    "  vec3 N = normalize(face_axis + (2.0 * uv.x - 1.0) * face_s + (2.0 * uv.y - 1.0) * face_t);\n"
    "  vec3 R = N;\n  vec3 V = R;\n"
    "  const uint SAMPLE_COUNT = 1024u;\n"
    "  vec3 prefiltered = vec3(0.0);\n  float total_weight = 0.0;\n"
    "  for (uint i = 0u; i < SAMPLE_COUNT; ++i) {\n"
    "    vec2 Xi = hammersley(i, SAMPLE_COUNT);\n"
    "    vec3 H = importance_sample_ggx(Xi, N, roughness);\n"
    "    vec3 L = normalize(2.0 * dot(V, H) * H - V);\n"
    "    float NdotL = max(dot(N, L), 0.0);\n"
    "    if (NdotL > 0.0) {\n"
    "      float D = distribution_ggx(N, H, roughness);\n"
    "      float NdotH = max(dot(N, H), 0.0);\n"
    "      float HdotV = max(dot(H, V), 0.0);\n"
    "      float pdf = D * NdotH / (4.0 * HdotV) + 0.0001;\n"
    "      float resolution = 512.0;\n"
    "      float sa_texel = 4.0 * PI / (6.0 * resolution * resolution);\n"
    "      float sa_sample = 1.0 / (float(SAMPLE_COUNT) * pdf + 0.0001);\n"
    "      float mip_level = roughness == 0.0 ? 0.0 : 0.5 * log2(sa_sample / sa_texel);\n"
    "      prefiltered += textureLod(environment_map, L, mip_level).rgb * NdotL;\n"
    "      total_weight += NdotL;\n"
    "    }\n"
    "  }\n"
    "  colour = vec4(prefiltered / total_weight, 1.0);\n"
    "}\n";

// The GL rule's face and (s, t) of a direction (ties to x, then y), then the face's filter.
inline void pg_cube_lod(const std::vector<pg_image> *faces, const float r[3], float lod, float out[4]) {
    const float ax = fabsf(r[0]), ay = fabsf(r[1]), az = fabsf(r[2]);
    int face;
    float sc, tc, ma;
    if (ax >= ay && ax >= az) face = r[0] >= 0 ? 0 : 1, sc = r[0] >= 0 ? -r[2] : r[2], tc = -r[1], ma = ax;
    else if (ay >= az) face = r[1] >= 0 ? 2 : 3, sc = r[0], tc = r[1] >= 0 ? r[2] : -r[2], ma = ay;
    else face = r[2] >= 0 ? 4 : 5, sc = r[2] >= 0 ? r[0] : -r[0], tc = -r[1], ma = az;
    pg_trilinear(faces[face], 0.5f * (sc / ma + 1.0f), 0.5f * (tc / ma + 1.0f), lod, tc_wrap::edge, out);
}

inline float pg_radical_inverse(uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(bits) * 2.3283064365386963e-10f;
}

// One texel of the bake in C: the shader's loop over the same samples.
inline void pg_prefilter_texel(const std::vector<pg_image> *env, int face, float s, float t, float roughness, float out[4]) {
    constexpr float K_PI = 3.14159265359f;
    constexpr uint32_t SAMPLES = 1024;
    float N[3];
    pg_face_direction(face, s, t, N);
    normalize3(N);
    const float *V = N;
    float sum[3] = {0.0f, 0.0f, 0.0f}, total = 0.0f;
    const float a = roughness * roughness;
    for (uint32_t i = 0; i < SAMPLES; ++i) {
        const float xi_x = float(i) / float(SAMPLES), xi_y = pg_radical_inverse(i);
        const float phi = 2.0f * K_PI * xi_x;
        const float cos_theta = sqrtf((1.0f - xi_y) / (1.0f + (a * a - 1.0f) * xi_y));
        const float sin_theta = sqrtf(1.0f - cos_theta * cos_theta);
        const float h[3] = {cosf(phi) * sin_theta, sinf(phi) * sin_theta, cos_theta};
        const float up[3] = {fabsf(N[2]) < 0.999f ? 0.0f : 1.0f, 0.0f, fabsf(N[2]) < 0.999f ? 1.0f : 0.0f};
        float tangent[3] = {up[1] * N[2] - up[2] * N[1], up[2] * N[0] - up[0] * N[2], up[0] * N[1] - up[1] * N[0]};
        normalize3(tangent);
        const float bitangent[3] = {N[1] * tangent[2] - N[2] * tangent[1], N[2] * tangent[0] - N[0] * tangent[2],
                                    N[0] * tangent[1] - N[1] * tangent[0]};
        float H[3];
        for (int k = 0; k < 3; ++k) H[k] = tangent[k] * h[0] + bitangent[k] * h[1] + N[k] * h[2];
        normalize3(H);
        const float vh = pg_dot(V, H);
        float L[3];
        for (int k = 0; k < 3; ++k) L[k] = 2.0f * vh * H[k] - V[k];
        normalize3(L);
        const float n_dot_l = fmaxf(pg_dot(N, L), 0.0f);
        if (n_dot_l > 0.0f) {
            const float a2 = a * a, n_dot_h = fmaxf(pg_dot(N, H), 0.0f);
            float denom = n_dot_h * n_dot_h * (a2 - 1.0f) + 1.0f;
            denom = K_PI * denom * denom;
            const float D = a2 / denom;
            const float h_dot_v = fmaxf(pg_dot(H, V), 0.0f);
            const float pdf = D * n_dot_h / (4.0f * h_dot_v) + 0.0001f;
            const float sa_texel = 4.0f * K_PI / (6.0f * 512.0f * 512.0f);
            const float sa_sample = 1.0f / (float(SAMPLES) * pdf + 0.0001f);
            const float mip = roughness == 0.0f ? 0.0f : 0.5f * log2f(sa_sample / sa_texel);
            float c[4];
            pg_cube_lod(env, L, mip, c);
            for (int k = 0; k < 3; ++k) sum[k] += c[k] * n_dot_l;
            total += n_dot_l;
        }
    }
    for (int k = 0; k < 3; ++k) out[k] = sum[k] / total;
    out[3] = 1.0f;
}

pg_figures pg_run_prefilter(const gl_entries &gl, const texture_gl &, const program_gl &pg, double) {
    std::vector<pg_image> env[6];
    for (int f = 0; f < 6; ++f) env[f] = pg_environment_face(f);
    GLuint shaders[2];
    const GLuint prog = link_program(gl, PG_QUAD_VERTEX, PG_PREFILTER_FRAGMENT, shaders);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "environment_map"), 0);
    const GLint roughness_at = gl.GetUniformLocation(prog, "roughness");
    const GLint axes_at[3] = {gl.GetUniformLocation(prog, "face_axis"), gl.GetUniformLocation(prog, "face_s"),
                              gl.GetUniformLocation(prog, "face_t")};
    GLuint tex[2];
    gl.GenTextures(2, tex);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex[0]);
    for (int f = 0; f < 6; ++f)
        for (size_t l = 0; l < env[f].size(); ++l)
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), GLint(l), GL_RGB16F, env[f][l].w, env[f][l].h, 0, GL_RGB,
                          GL_HALF_FLOAT, env[f][l].data());
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) gl.TexParameteri(GL_TEXTURE_CUBE_MAP, p, GL_CLAMP_TO_EDGE);
    // The prefiltered map on unit 1, which the bake does not read.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex[1]);
    for (int l = 0; l < PG_PREFILTER_LEVELS; ++l)
        for (int f = 0; f < 6; ++f)
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), l, GL_RGB16F, PG_PREFILTER_SIZE >> l, PG_PREFILTER_SIZE >> l, 0,
                          GL_RGB, GL_HALF_FLOAT, nullptr);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, PG_PREFILTER_LEVELS - 1);
    gl.ActiveTexture(GL_TEXTURE0);
    GLuint fbo = 0, vao = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    pg.DrawBuffers(1, &buffer);
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    auto attach = [&](int level, int face) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), tex[1], level);
    };
    attach(0, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fprintf(stderr, "frame_bench: the RGB16F cube map face is not a complete framebuffer\n");
        exit(1);
    }
    auto bake = [&] {
        for (int l = 0; l < PG_PREFILTER_LEVELS; ++l) {
            const int size = PG_PREFILTER_SIZE >> l;
            gl.Viewport(0, 0, size, size);
            gl.Uniform1f(roughness_at, float(l) / float(PG_PREFILTER_LEVELS - 1));
            for (int f = 0; f < 6; ++f) {
                attach(l, f);
                for (int k = 0; k < 3; ++k) gl.Uniform3fv(axes_at[k], 1, PG_FACES[f][k]);
                gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
        }
        gl.Finish();
    };
    std::vector<pg_image> c_out;
    for (int l = 0; l < PG_PREFILTER_LEVELS; ++l)
        for (int f = 0; f < 6; ++f) c_out.emplace_back(PG_PREFILTER_SIZE >> l, PG_PREFILTER_SIZE >> l, 3, true);
    auto c_bake = [&] {
        for (int l = 0; l < PG_PREFILTER_LEVELS; ++l) {
            const int size = PG_PREFILTER_SIZE >> l;
            const float roughness = float(l) / float(PG_PREFILTER_LEVELS - 1);
            for (int f = 0; f < 6; ++f)
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        float c[4];
                        pg_prefilter_texel(env, f, (x + 0.5f) / size, (y + 0.5f) / size, roughness, c);
                        c_out[size_t(l) * 6 + size_t(f)].store(x, y, c);
                    }
        }
    };
    pg_figures fig;
    fig.seconds = pg_once(bake);
    fig.c_seconds = pg_once(c_bake);
    // Every level's faces read back (the checksum), three texels of each checked: the sums of
    // 1024 filtered samples differ by the filter weights' rounding and by the face a sample on
    // a face's edge reads, and each is stored as a half float: 1% and 2^-9.
    fig.checked = true;
    uint64_t h = 0xcbf29ce484222325ull;
    for (int l = 0; l < PG_PREFILTER_LEVELS; ++l)
        for (int f = 0; f < 6; ++f) {
            const int size = PG_PREFILTER_SIZE >> l;
            attach(l, f);
            const std::vector<float> got = pg_read(gl, GL_COLOR_ATTACHMENT0, size, size);
            h = fnv1a(h, got.data(), got.size() * sizeof(float));
            const pg_pixel pixels[3] = {{size / 2, size / 2}, {0, size - 1}, {size / 3, size / 5}};
            char scene[64];
            snprintf(scene, sizeof(scene), "program prefilter, level %d face %d", l, f);
            fig.checked = pg_compare(scene, got, size, c_out[size_t(l) * 6 + size_t(f)], pixels, 3, 1.0f / 512.0f, 0.01f, 3) &&
                          fig.checked;
        }
    fig.checksum = h;
    return fig;
}

// ---------------------------------------------------------------------------------------------
// Occlusion: a screen-space ambient occlusion program's frame. Its geometry pass draws 300
// cubes standing on a floor before a wall (all in front of the eye: no triangle needs clipping)
// into the three targets, one draw a cube; then the occlusion pass into an R8 target (GL_RED),
// its 4 x 4 box blur into another, and the lighting pass into RGBA8. The C loop rasterizes the
// same triangles by the GL rules (pixel centres, the top-left rule, depth GL_LESS, perspective-
// correct position) and runs the same passes over the same pixels.

constexpr int PG_CUBES_X = 20, PG_CUBES_Z = 15, PG_KERNEL = 64;

// 4 x 4 matrices in GL's column order.
struct pg_mat4 {
    float m[16];
};
inline pg_mat4 pg_mul(const pg_mat4 &a, const pg_mat4 &b) {
    pg_mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k) v += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = v;
        }
    return r;
}
inline void pg_transform(const pg_mat4 &a, const float v[4], float out[4]) {
    for (int row = 0; row < 4; ++row) out[row] = a.m[row] * v[0] + a.m[4 + row] * v[1] + a.m[8 + row] * v[2] + a.m[12 + row] * v[3];
}
// A cube's placement: translated, turned about y by angle, scaled by size.
inline pg_mat4 pg_model(float x, float y, float z, float angle, float size) {
    const float c = cosf(angle) * size, s = sinf(angle) * size;
    return {{c, 0, -s, 0, 0, size, 0, 0, s, 0, c, 0, x, y, z, 1}};
}
inline pg_mat4 pg_look_at(const float eye[3], const float at[3]) {
    float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normalize3(f);
    float side[3] = {f[1] * 0.0f - f[2] * 1.0f, f[2] * 0.0f - f[0] * 0.0f, f[0] * 1.0f - f[1] * 0.0f};  // f x up(0, 1, 0)
    normalize3(side);
    const float up[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2], side[0] * f[1] - side[1] * f[0]};
    return {{side[0], up[0], -f[0], 0, side[1], up[1], -f[1], 0, side[2], up[2], -f[2], 0, -pg_dot(side, eye), -pg_dot(up, eye),
             pg_dot(f, eye), 1}};
}
inline pg_mat4 pg_perspective(float fovy, float aspect, float near_z, float far_z) {
    const float f = 1.0f / tanf(0.5f * fovy);
    return {{f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far_z + near_z) / (near_z - far_z), -1, 0, 0,
             2.0f * far_z * near_z / (near_z - far_z), 0}};
}

// The vertices (position, normal): a unit cube's 36, then the floor's 6 and the wall's 6.
std::vector<float> pg_scene_vertices() {
    std::vector<float> v;
    auto quad = [&](const float a[3], const float b[3], const float c[3], const float d[3], const float n[3]) {
        for (const float *p : {a, b, c, a, c, d}) v.insert(v.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            float n[3] = {0, 0, 0}, corner[4][3];
            n[axis] = float(side);
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const float uv[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int k = 0; k < 4; ++k) {
                corner[k][axis] = 0.5f * float(side);
                corner[k][u] = uv[k][0];
                corner[k][w] = uv[k][1];
            }
            quad(corner[0], corner[1], corner[2], corner[3], n);
        }
    const float up[3] = {0, 1, 0}, back[3] = {0, 0, 1};
    const float f0[3] = {-30, -1, -1}, f1[3] = {30, -1, -1}, f2[3] = {30, -1, -30}, f3[3] = {-30, -1, -30};
    quad(f0, f1, f2, f3, up);
    const float w0[3] = {-40, -1, -30}, w1[3] = {40, -1, -30}, w2[3] = {40, 30, -30}, w3[3] = {-40, 30, -30};
    quad(w0, w1, w2, w3, back);
    return v;
}

struct pg_object {
    pg_mat4 model_view;
    float albedo[3];
    int first, count;
};

const char *const PG_GEOMETRY_VERTEX =
    "#version 330\nlayout(location = 0) in vec3 pos;\nlayout(location = 1) in vec3 nrm;\n"
    "uniform mat4 model_view;\nuniform mat4 projection;\nout vec3 frag_pos;\nout vec3 normal;\n"
    "void main() {\n"
    "  vec4 view_pos = model_view * vec4(pos, 1.0);\n"
    "  frag_pos = view_pos.xyz;\n"
    "  normal = mat3(model_view) * nrm;\n"
    "  gl_Position = projection * view_pos;\n"
    "}\n";
const char *const PG_GEOMETRY_FRAGMENT =
    "#version 330\nlayout(location = 0) out vec4 g_position;\nlayout(location = 1) out vec4 g_normal;\n"
    "layout(location = 2) out vec4 g_albedo;\nin vec3 frag_pos;\nin vec3 normal;\nuniform vec3 albedo;\n"
    "void main() {\n"
    "  g_position = vec4(frag_pos, 1.0);\n"
    "  g_normal = vec4(normalize(normal), 1.0);\n"
    "  g_albedo = vec4(albedo, 1.0);\n"
    "}\n";
const char *const PG_SSAO_FRAGMENT =
    "#version 330\nin vec2 uv;\nout float occlusion_out;\n"
    "uniform sampler2D g_position;\nuniform sampler2D g_normal;\nuniform sampler2D noise;\n"
    "uniform vec3 samples[64];\nuniform mat4 projection;\n"
    "const vec2 noise_scale = vec2(800.0 / 4.0, 600.0 / 4.0);\n"
    "int kernel_size = 64;\nfloat radius = 0.5;\nfloat bias = 0.025;\n"
    "void main() {\n"
    "  vec3 frag_pos = texture(g_position, uv).xyz;\n"
    "  vec3 normal = normalize(texture(g_normal, uv).rgb);\n"
    "  vec3 random_vec = normalize(texture(noise, uv * noise_scale).xyz);\n"
    "  vec3 tangent = normalize(random_vec - normal * dot(random_vec, normal));\n"
    "  vec3 bitangent = cross(normal, tangent);\n"
    "  mat3 TBN = mat3(tangent, bitangent, normal);\n"
    "  float occlusion = 0.0;\n"
    "  for (int i = 0; i < kernel_size; ++i) {\n"
    "    vec3 sample_pos = TBN * samples[i];\n"
    "    sample_pos = frag_pos + sample_pos * radius;\n"
    "    vec4 offset = vec4(sample_pos, 1.0);\n"
    "    offset = projection * offset;\n"
    "    offset.xyz /= offset.w;\n"
    "    offset.xyz = offset.xyz * 0.5 + 0.5;\n"
    "    float sample_depth = texture(g_position, offset.xy).z;\n"
    "    float range_check = smoothstep(0.0, 1.0, radius / abs(frag_pos.z - sample_depth));\n"
    "    occlusion += (sample_depth >= sample_pos.z + bias ? 1.0 : 0.0) * range_check;\n"
    "  }\n"
    "  occlusion_out = 1.0 - (occlusion / kernel_size);\n"
    "}\n";
const char *const PG_SSAO_BLUR_FRAGMENT =
    "#version 330\nin vec2 uv;\nout float blurred;\nuniform sampler2D ssao_input;\n"
    "void main() {\n"
    "  vec2 texel_size = 1.0 / vec2(textureSize(ssao_input, 0));\n"
    "  float result = 0.0;\n"
    "  for (int x = -2; x < 2; ++x) {\n"
    "    for (int y = -2; y < 2; ++y) {\n"
    "      vec2 offset = vec2(float(x), float(y)) * texel_size;\n"
    "      result += texture(ssao_input, uv + offset).r;\n"
    "    }\n"
    "  }\n"
    "  blurred = result / (4.0 * 4.0);\n"
    "}\n";
const char *const PG_SSAO_LIGHTING_FRAGMENT =
    "#version 330\nin vec2 uv;\nout vec4 colour;\n"
    "uniform sampler2D g_position;\nuniform sampler2D g_normal;\nuniform sampler2D g_albedo;\nuniform sampler2D ssao;\n"
    "struct light_t { vec3 position; vec3 colour; float linear; float quadratic; };\nuniform light_t light;\n"
    "void main() {\n"
    "  vec3 frag_pos = texture(g_position, uv).rgb;\n"
    "  vec3 normal = texture(g_normal, uv).rgb;\n"
    "  vec3 diffuse_colour = texture(g_albedo, uv).rgb;\n"
    "  float ambient_occlusion = texture(ssao, uv).r;\n"
    "  vec3 ambient = vec3(0.3 * diffuse_colour * ambient_occlusion);\n"
    "  vec3 lighting = ambient;\n"
    "  vec3 view_dir = normalize(-frag_pos);\n"
    "  vec3 light_dir = normalize(light.position - frag_pos);\n"
    "  vec3 diffuse = max(dot(normal, light_dir), 0.0) * diffuse_colour * light.colour;\n"
    "  vec3 halfway = normalize(light_dir + view_dir);\n"
    "  float highlight = pow(max(dot(normal, halfway), 0.0), 8.0);\n"
    "  vec3 specular = light.colour * highlight;\n"
    "  float distance = length(light.position - frag_pos);\n"
    "  float attenuation = 1.0 / (1.0 + light.linear * distance + light.quadratic * distance * distance);\n"
    "  diffuse *= attenuation;\n  specular *= attenuation;\n"
    "  lighting += diffuse + specular;\n"
    "  colour = vec4(lighting, 1.0);\n"
    "}\n";

const float PG_SSAO_LIGHT[2][3] = {{1.0f, 2.5f, -4.0f}, {0.6f, 0.6f, 0.9f}};  // view-space position, colour
constexpr float PG_SSAO_LINEAR = 0.09f, PG_SSAO_QUADRATIC = 0.032f;

// The C loop's rasterizer: one triangle of window positions (x, y, z, 1/w) and view positions
// into the targets, where it covers a pixel centre (an edge through it counts for the top and
// left edges only) and is nearer than the depth there.
struct pg_gbuffer_c {
    pg_image position{PG_W, PG_H, 4, true}, normal{PG_W, PG_H, 4, true}, albedo{PG_W, PG_H, 4, false};
    std::vector<float> depth = std::vector<float>(size_t(PG_W) * PG_H, 1.0f);
};
inline void pg_raster(pg_gbuffer_c &g, const float win[3][4], const float view[3][3], const float nrm[3], const float albedo[3]) {
    const float area = (win[1][0] - win[0][0]) * (win[2][1] - win[0][1]) - (win[2][0] - win[0][0]) * (win[1][1] - win[0][1]);
    if (area == 0.0f) return;
    const float sign = area > 0 ? 1.0f : -1.0f;
    // Edge k runs from vertex k + 1 to k + 2; its function is positive inside (counter-clockwise
    // after the sign). Top-left: a horizontal edge running left, or an edge running down.
    float ea[3], eb[3], ec[3];
    bool top_left[3];
    for (int k = 0; k < 3; ++k) {
        const float *p = win[(k + 1) % 3], *q = win[(k + 2) % 3];
        ea[k] = sign * (p[1] - q[1]), eb[k] = sign * (q[0] - p[0]), ec[k] = sign * (p[0] * q[1] - p[1] * q[0]);
        top_left[k] = (ea[k] == 0.0f && eb[k] < 0.0f) || ea[k] > 0.0f;
    }
    const float inv_area = 1.0f / fabsf(area);
    const int x0 = std::max(0, pg_floor_int(std::min({win[0][0], win[1][0], win[2][0]}))),
              x1 = std::min(PG_W - 1, pg_floor_int(std::max({win[0][0], win[1][0], win[2][0]})) + 1),
              y0 = std::max(0, pg_floor_int(std::min({win[0][1], win[1][1], win[2][1]}))),
              y1 = std::min(PG_H - 1, pg_floor_int(std::max({win[0][1], win[1][1], win[2][1]})) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float b[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const float e = ea[k] * px + eb[k] * py + ec[k];
                inside = inside && (e > 0.0f || (e == 0.0f && top_left[k]));
                b[k] = e * inv_area;
            }
            if (!inside) continue;
            const float z = b[0] * win[0][2] + b[1] * win[1][2] + b[2] * win[2][2];
            float &d = g.depth[size_t(y) * PG_W + x];
            if (!(z < d)) continue;
            d = z;
            // Perspective-correct weights: each over its vertex's w.
            const float pw[3] = {b[0] * win[0][3], b[1] * win[1][3], b[2] * win[2][3]}, sum = pw[0] + pw[1] + pw[2];
            float pos[4] = {0, 0, 0, 1}, n[4] = {nrm[0], nrm[1], nrm[2], 1}, a[4] = {albedo[0], albedo[1], albedo[2], 1};
            for (int c = 0; c < 3; ++c) pos[c] = (pw[0] * view[0][c] + pw[1] * view[1][c] + pw[2] * view[2][c]) / sum;
            normalize3(n);
            g.position.store(x, y, pos), g.normal.store(x, y, n), g.albedo.store(x, y, a);
        }
}

pg_figures pg_run_occlusion(const gl_entries &gl, const texture_gl &tg, const program_gl &pg, double budget) {
    const std::vector<float> vertices = pg_scene_vertices();
    const float eye[3] = {0.0f, 2.0f, 2.0f}, at[3] = {0.0f, 0.0f, -6.0f};
    const pg_mat4 view = pg_look_at(eye, at), projection = pg_perspective(float(PI) / 4.0f, float(PG_W) / PG_H, 0.1f, 50.0f);
    std::vector<pg_object> objects;
    rng r{555};
    for (int j = 0; j < PG_CUBES_Z; ++j)
        for (int i = 0; i < PG_CUBES_X; ++i) {
            const float size = 0.3f + 0.1f * r.unit(), angle = 6.2831853f * r.unit();
            const pg_mat4 model = pg_model(-4.75f + 0.5f * float(i), -1.0f + 0.5f * size + 0.01f, -2.0f - 0.7f * float(j), angle, size);
            objects.push_back({pg_mul(view, model), {0.5f + 0.5f * r.unit(), 0.5f + 0.5f * r.unit(), 0.5f + 0.5f * r.unit()}, 0, 36});
        }
    objects.push_back({view, {0.95f, 0.95f, 0.95f}, 36, 6});  // the floor
    objects.push_back({view, {0.8f, 0.85f, 0.9f}, 42, 6});    // the wall
    // The kernel: points in the hemisphere about +z, more of them near the centre.
    float kernel[PG_KERNEL][3];
    rng kr{808};
    for (int i = 0; i < PG_KERNEL; ++i) {
        float v[3] = {kr.unit() * 2.0f - 1.0f, kr.unit() * 2.0f - 1.0f, kr.unit()};
        normalize3(v);
        const float f = float(i) / PG_KERNEL, scale = (0.1f + 0.9f * f * f) * kr.unit();
        for (int k = 0; k < 3; ++k) kernel[i][k] = v[k] * scale;
    }
    pg_image noise(4, 4, 4, true);
    for (int i = 0; i < 16; ++i) {
        const float v[4] = {pg_q(kr.unit() * 2.0f - 1.0f), pg_q(kr.unit() * 2.0f - 1.0f), 0.0f, 1.0f};
        noise.store(i % 4, i / 4, v);
    }

    GLuint geometry_shaders[2], ssao_shaders[2], blur_shaders[2], lighting_shaders[2];
    const GLuint geometry = link_program(gl, PG_GEOMETRY_VERTEX, PG_GEOMETRY_FRAGMENT, geometry_shaders);
    const GLuint ssao = link_program(gl, PG_QUAD_VERTEX, PG_SSAO_FRAGMENT, ssao_shaders);
    const GLuint blur = link_program(gl, PG_QUAD_VERTEX, PG_SSAO_BLUR_FRAGMENT, blur_shaders);
    const GLuint lighting = link_program(gl, PG_QUAD_VERTEX, PG_SSAO_LIGHTING_FRAGMENT, lighting_shaders);
    gl.UseProgram(geometry);
    pg.UniformMatrix4fv(gl.GetUniformLocation(geometry, "projection"), 1, GL_FALSE, projection.m);
    const GLint model_view_at = gl.GetUniformLocation(geometry, "model_view"), albedo_at = gl.GetUniformLocation(geometry, "albedo");
    gl.UseProgram(ssao);
    pg.UniformMatrix4fv(gl.GetUniformLocation(ssao, "projection"), 1, GL_FALSE, projection.m);
    gl.Uniform3fv(gl.GetUniformLocation(ssao, "samples"), PG_KERNEL, &kernel[0][0]);
    gl.Uniform1i(gl.GetUniformLocation(ssao, "g_position"), 0);
    gl.Uniform1i(gl.GetUniformLocation(ssao, "g_normal"), 1);
    gl.Uniform1i(gl.GetUniformLocation(ssao, "noise"), 3);
    gl.UseProgram(blur);
    gl.Uniform1i(gl.GetUniformLocation(blur, "ssao_input"), 4);
    gl.UseProgram(lighting);
    const char *lighting_samplers[4] = {"g_position", "g_normal", "g_albedo", "ssao"};
    for (int k = 0; k < 4; ++k) gl.Uniform1i(gl.GetUniformLocation(lighting, lighting_samplers[k]), k < 3 ? k : 5);
    gl.Uniform3fv(gl.GetUniformLocation(lighting, "light.position"), 1, PG_SSAO_LIGHT[0]);
    gl.Uniform3fv(gl.GetUniformLocation(lighting, "light.colour"), 1, PG_SSAO_LIGHT[1]);
    gl.Uniform1f(gl.GetUniformLocation(lighting, "light.linear"), PG_SSAO_LINEAR);
    gl.Uniform1f(gl.GetUniformLocation(lighting, "light.quadratic"), PG_SSAO_QUADRATIC);

    // Units: 0-2 the G-buffer, 3 the noise, 4 the occlusion, 5 its blur; 6 holds the final target.
    GLuint g_tex[3];
    const GLint g_formats[3] = {GL_RGBA16F, GL_RGBA16F, GL_RGBA8};
    for (int k = 0; k < 3; ++k) {
        gl.ActiveTexture(GL_TEXTURE0 + GLenum(k));
        g_tex[k] = pg_texture(gl, tg, g_formats[k], GL_RGBA, nullptr, 0, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    }
    gl.ActiveTexture(GL_TEXTURE3);
    pg_texture(gl, tg, GL_RGBA16F, GL_RGBA, &noise, 1, 4, 4, GL_NEAREST, GL_NEAREST, GL_REPEAT);
    gl.ActiveTexture(GL_TEXTURE4);
    const GLuint ssao_tex = pg_texture(gl, tg, GL_RED, GL_RED, nullptr, 0, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_REPEAT);
    gl.ActiveTexture(GL_TEXTURE5);
    const GLuint blur_tex = pg_texture(gl, tg, GL_RED, GL_RED, nullptr, 0, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_REPEAT);
    gl.ActiveTexture(GL_TEXTURE6);
    const GLuint final_tex = pg_texture(gl, tg, GL_RGBA8, GL_RGBA, nullptr, 0, PG_W, PG_H, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
    GLuint depth = 0;
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, PG_W, PG_H);
    const GLuint g_fbo = pg_framebuffer(gl, pg, {g_tex[0], g_tex[1], g_tex[2]}, depth);
    const GLuint ssao_fbo = pg_framebuffer(gl, pg, {ssao_tex}), blur_fbo = pg_framebuffer(gl, pg, {blur_tex});
    const GLuint final_fbo = pg_framebuffer(gl, pg, {final_tex});
    GLuint vao[2] = {}, buffer = 0;
    gl.GenVertexArrays(2, vao);
    gl.BindVertexArray(vao[0]);
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 2; ++a) {
        gl.VertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                               reinterpret_cast<const void *>(static_cast<uintptr_t>(a * 3 * sizeof(float))));
        gl.EnableVertexAttribArray(a);
    }
    gl.Viewport(0, 0, PG_W, PG_H);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    auto frame = [&] {
        gl.BindFramebuffer(GL_FRAMEBUFFER, g_fbo);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.UseProgram(geometry);
        gl.BindVertexArray(vao[0]);
        for (const pg_object &o : objects) {
            pg.UniformMatrix4fv(model_view_at, 1, GL_FALSE, o.model_view.m);
            gl.Uniform3fv(albedo_at, 1, o.albedo);
            gl.DrawArrays(GL_TRIANGLES, o.first, o.count);
        }
        gl.Disable(GL_DEPTH_TEST);
        gl.BindVertexArray(vao[1]);
        gl.BindFramebuffer(GL_FRAMEBUFFER, ssao_fbo);
        gl.UseProgram(ssao);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.BindFramebuffer(GL_FRAMEBUFFER, blur_fbo);
        gl.UseProgram(blur);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.BindFramebuffer(GL_FRAMEBUFFER, final_fbo);
        gl.UseProgram(lighting);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Finish();
    };

    pg_gbuffer_c g;
    pg_image c_ssao(PG_W, PG_H, 1, false), c_blur(PG_W, PG_H, 1, false), c_out(PG_W, PG_H, 4, false);
    auto c_frame = [&] {
        // The clear, then the geometry pass: each object's vertices through its matrices.
        std::fill(g.position.halves.begin(), g.position.halves.end(), uint16_t(0));
        std::fill(g.normal.halves.begin(), g.normal.halves.end(), uint16_t(0));
        std::fill(g.albedo.bytes.begin(), g.albedo.bytes.end(), uint8_t(0));
        std::fill(g.depth.begin(), g.depth.end(), 1.0f);
        for (const pg_object &o : objects) {
            float normal_view[3];
            for (int t = 0; t < o.count; t += 3) {
                float win[3][4], view_pos[3][3];
                for (int k = 0; k < 3; ++k) {
                    const float *v = &vertices[size_t(o.first + t + k) * 6];
                    const float p[4] = {v[0], v[1], v[2], 1.0f};
                    float e[4], c[4];
                    pg_transform(o.model_view, p, e);
                    pg_transform(projection, e, c);
                    const float inv_w = 1.0f / c[3];
                    win[k][0] = (c[0] * inv_w + 1.0f) * 0.5f * PG_W, win[k][1] = (c[1] * inv_w + 1.0f) * 0.5f * PG_H;
                    win[k][2] = (c[2] * inv_w + 1.0f) * 0.5f, win[k][3] = inv_w;
                    for (int c3 = 0; c3 < 3; ++c3) view_pos[k][c3] = e[c3];
                    const float n[4] = {v[3], v[4], v[5], 0.0f};
                    float nv[4];
                    pg_transform(o.model_view, n, nv);
                    for (int c3 = 0; c3 < 3; ++c3) normal_view[c3] = nv[c3];
                }
                pg_raster(g, win, view_pos, normal_view, o.albedo);
            }
        }
        // The occlusion pass.
        for (int y = 0; y < PG_H; ++y)
            for (int x = 0; x < PG_W; ++x) {
                const float u = pg_u(x), v = pg_v(y);
                float frag[4], n[4], rnd[4];
                pg_nearest(g.position, u, v, tc_wrap::edge, frag);
                pg_nearest(g.normal, u, v, tc_wrap::edge, n);
                pg_nearest(noise, u * 200.0f, v * 150.0f, tc_wrap::repeat, rnd);
                normalize3(n);
                normalize3(rnd);
                const float rn = pg_dot(rnd, n);
                float tangent[3] = {rnd[0] - n[0] * rn, rnd[1] - n[1] * rn, rnd[2] - n[2] * rn};
                normalize3(tangent);
                const float bitangent[3] = {n[1] * tangent[2] - n[2] * tangent[1], n[2] * tangent[0] - n[0] * tangent[2],
                                            n[0] * tangent[1] - n[1] * tangent[0]};
                float occlusion = 0.0f;
                for (int i = 0; i < PG_KERNEL; ++i) {
                    float sp[4];
                    for (int k = 0; k < 3; ++k)
                        sp[k] = frag[k] + (tangent[k] * kernel[i][0] + bitangent[k] * kernel[i][1] + n[k] * kernel[i][2]) * 0.5f;
                    sp[3] = 1.0f;
                    float off[4], depth_at[4];
                    pg_transform(projection, sp, off);
                    const float ox = off[0] / off[3] * 0.5f + 0.5f, oy = off[1] / off[3] * 0.5f + 0.5f;
                    pg_nearest(g.position, ox, oy, tc_wrap::edge, depth_at);
                    const float sample_depth = depth_at[2];
                    const float rc = std::clamp(0.5f / fabsf(frag[2] - sample_depth), 0.0f, 1.0f);
                    const float range_check = rc * rc * (3.0f - 2.0f * rc);  // smoothstep(0, 1, .)
                    occlusion += (sample_depth >= sp[2] + 0.025f ? 1.0f : 0.0f) * range_check;
                }
                const float value[4] = {1.0f - occlusion / PG_KERNEL, 0, 0, 1};
                c_ssao.store(x, y, value);
            }
        // The box blur.
        for (int y = 0; y < PG_H; ++y)
            for (int x = 0; x < PG_W; ++x) {
                float sum = 0.0f, t[4];
                for (int dx = -2; dx < 2; ++dx)
                    for (int dy = -2; dy < 2; ++dy) {
                        pg_nearest(c_ssao, pg_u(x) + float(dx) / PG_W, pg_v(y) + float(dy) / PG_H, tc_wrap::repeat, t);
                        sum += t[0];
                    }
                const float value[4] = {sum / 16.0f, 0, 0, 1};
                c_blur.store(x, y, value);
            }
        // The lighting pass.
        for (int y = 0; y < PG_H; ++y)
            for (int x = 0; x < PG_W; ++x) {
                const float u = pg_u(x), v = pg_v(y);
                float p[4], n[4], a[4], ao[4];
                pg_nearest(g.position, u, v, tc_wrap::edge, p);
                pg_nearest(g.normal, u, v, tc_wrap::edge, n);
                pg_nearest(g.albedo, u, v, tc_wrap::edge, a);
                pg_nearest(c_blur, u, v, tc_wrap::edge, ao);
                float c[4] = {0.3f * a[0] * ao[0], 0.3f * a[1] * ao[0], 0.3f * a[2] * ao[0], 1.0f};
                float view_dir[3] = {-p[0], -p[1], -p[2]};
                normalize3(view_dir);
                const float d[3] = {PG_SSAO_LIGHT[0][0] - p[0], PG_SSAO_LIGHT[0][1] - p[1], PG_SSAO_LIGHT[0][2] - p[2]};
                float light_dir[3] = {d[0], d[1], d[2]};
                normalize3(light_dir);
                const float diff = fmaxf(pg_dot(n, light_dir), 0.0f);
                float halfway[3] = {light_dir[0] + view_dir[0], light_dir[1] + view_dir[1], light_dir[2] + view_dir[2]};
                normalize3(halfway);
                const float highlight = powf(fmaxf(pg_dot(n, halfway), 0.0f), 8.0f);
                const float distance = sqrtf(pg_dot(d, d));
                const float attenuation = 1.0f / (1.0f + PG_SSAO_LINEAR * distance + PG_SSAO_QUADRATIC * distance * distance);
                for (int k = 0; k < 3; ++k)
                    c[k] += diff * a[k] * PG_SSAO_LIGHT[1][k] * attenuation + PG_SSAO_LIGHT[1][k] * highlight * attenuation;
                c_out.store(x, y, c);
            }
    };
    // Which surface covers a pixel at a triangle's edge the rules leave to the rasterizer's
    // precision, and the passes spread such a pixel over its neighbours: each checked pixel is
    // the nearest to a chosen place whose blur footprint (and a pixel more) lies on one face
    // (the same normal and colour in the C loop's targets). The occlusion samples farther out
    // may still read an edge pixel the two cover otherwise: each such test moves the blurred
    // occlusion by 1/1024, and two 8-bit steps (one for rounding) leave room for a dozen.
    auto interior = [&](int x, int y) {
        if (x < 3 || y < 3 || x + 2 >= PG_W || y + 2 >= PG_H) return false;
        const size_t at = (size_t(y) * PG_W + x) * 4;
        for (int j = y - 3; j <= y + 2; ++j)
            for (int i = x - 3; i <= x + 2; ++i) {
                const size_t k = (size_t(j) * PG_W + i) * 4;
                for (int c = 0; c < 3; ++c)
                    if (g.normal.halves[k + c] != g.normal.halves[at + c] || g.albedo.bytes[k + c] != g.albedo.bytes[at + c]) return false;
            }
        return true;
    };
    auto pick = [&] {
        const pg_pixel places[] = {{400, 300}, {100, 60}, {700, 500}, {230, 410}, {560, 200}, {20, 580}, {400, 560}};
        std::vector<pg_pixel> pixels;
        for (const pg_pixel &p : places) {
            bool found = false;
            for (int ring = 0; ring < 40 && !found; ++ring)
                for (int j = p.y - ring; j <= p.y + ring && !found; ++j)
                    for (int i = p.x - ring; i <= p.x + ring && !found; ++i)
                        if ((abs(i - p.x) == ring || abs(j - p.y) == ring) && interior(i, j)) pixels.push_back({i, j}), found = true;
            if (!found) pixels.push_back(p);  // checked all the same: a scene without faces there is wrong
        }
        return pixels;
    };
    pg_figures f = pg_measure("program occlusion", frame, c_frame, [&] { return pg_read(gl, GL_COLOR_ATTACHMENT0, PG_W, PG_H); },
                              c_out, pick, 2.01f / 255.0f, 0.0f, 4, budget);
    // The blurred occlusion itself at the same pixels, where the lighting scales it by 0.3 of
    // the colour: a step for rounding and two for a dozen tests the two take otherwise.
    gl.BindFramebuffer(GL_FRAMEBUFFER, blur_fbo);
    const std::vector<float> occlusion = pg_read(gl, GL_COLOR_ATTACHMENT0, PG_W, PG_H);
    const std::vector<pg_pixel> pixels = pick();
    f.checked = pg_compare("program occlusion, blurred occlusion", occlusion, PG_W, c_blur, pixels.data(), int(pixels.size()),
                           3.01f / 255.0f, 0.0f, 1) &&
                f.checked;
    return f;
}

// ---------------------------------------------------------------------------------------------

// The scenes --scene selects (the bake only when named), each in a core context of its own:
// its figures beside the C loop's, the ratio of the rates and the pixel check.
template <typename Wanted, typename Asked>
void run_program_scenes(const Wanted &wanted, const Asked &asked, double budget) {
    struct scene {
        const char *name;
        bool by_default;
        pg_figures (*run)(const gl_entries &, const texture_gl &, const program_gl &, double);
    };
    const scene scenes[] = {
        {"program occlusion, 300 cubes 64 samples", true, pg_run_occlusion},
        {"program many lights, 32 lights deferred", true, pg_run_many_lights},
        {"program blur, 10 Gaussian passes RGBA16F", true, pg_run_blur},
        {"program textured lights, 6 lights 2 maps", true, pg_run_textured_lights},
        {"program prefilter, cube map bake", false, pg_run_prefilter},
    };
    for (const scene &s : scenes) {
        if (!(s.by_default ? wanted(s.name) : asked(s.name))) continue;
        bench_window window;
        make_core_context(window);
        const gl_entries gl;
        const texture_gl tg;
        const program_gl pg;
        const pg_figures f = s.run(gl, tg, pg, budget);
        // The bake's figure is in seconds, the frames' in ms.
        const double scale = s.by_default ? 1e3 : 1.0;
        const char *unit = s.by_default ? "ms a frame" : "s the bake";
        printf("core   %-44s %10.2f %s; C loop %9.2f; %5.2f x the C loop's rate  %s  checksum %016llx\n", s.name,
               scale * f.seconds, unit, scale * f.c_seconds, f.c_seconds / f.seconds, f.checked ? "pixel ok" : "PIXEL WRONG",
               static_cast<unsigned long long>(f.checksum));
        report_slots("core", s.name, f.slots);
        report_slots("core", (std::string(s.name) + ", C loop").c_str(), f.c_slots);
        check_errors(gl, s.name);
    }
}
