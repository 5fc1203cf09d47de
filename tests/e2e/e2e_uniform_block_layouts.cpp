// Uniform block layouts: random blocks (std140 and shared, nested structures, arrays of
// structures, row- and column-major matrices, instance arrays) filled at the offsets and strides
// the program reports, read back by a vertex shader through transform feedback; std140 offsets
// against a model of the std140 rules; blocks matched between stages by block name.
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// xorshift64*: the same layouts on every run.
struct random_source {
    // Must start nonzero: shifts and xors of zero give zero, so a zero state would yield nothing
    // but zeros.
    uint64_t state;
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    // Gives 0 to n - 1; n must be positive, since it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// A basic type: base 'f' float, 'i' int, 'u' uint, 'b' bool; a matrix has columns > 1.
struct basic_type {
    char base;
    // Scalars and vectors have columns 1 and rows as their component count, so {'f', 1, 3} is vec3
    // and {'f', 3, 2} is mat3x2, three columns of two rows.
    int columns, rows;
    bool matrix() const { return columns > 1; }
};

// A member's type: a basic type or structure `record` (>= 0), an array when length > 0.
struct member_type {
    basic_type basic;
    // An index into layout_program::structs, or -1. When it is set, basic still holds a random
    // type, which has no meaning then.
    int record;
    int length;
};

// random_program casts 0 to 2 to this type, so the three values must stay contiguous from zero.
// inherited means that no qualifier is written and the enclosing level decides.
enum class matrix_layout { inherited, row, column };

struct member_decl {
    std::string name;
    member_type type;
    matrix_layout layout;  // block members only
};

struct struct_decl {
    std::string name;
    std::vector<member_decl> members;
};

struct block_decl {
    // random_program sets both names or neither, because the stages fail to link when just one of
    // them names its instance.
    std::string name, vs_instance, fs_instance;  // no instance name when empty
    int array;                                   // instance array length, 0 for none
    bool std140;
    matrix_layout layout;
    std::vector<member_decl> members;
};

struct layout_program {
    // A structure refers only to structures with a lower index. That lets declarations() print
    // them in order, and it makes the recursion in struct_size end.
    std::vector<struct_decl> structs;
    std::vector<block_decl> blocks;
    bool default_row_major;  // a `layout(row_major) uniform;` before the blocks
};

// Matrix names put columns first: {'f', 2, 3} gives "mat2x3", and {'f', 3, 3} gives "mat3". The
// base is ignored for a matrix, as random_basic makes only float ones.
std::string basic_name(const basic_type &b) {
    if (b.matrix()) {
        std::string s = "mat" + std::to_string(b.columns);
        if (b.rows != b.columns) s += "x" + std::to_string(b.rows);
        return s;
    }
    if (b.rows == 1) return b.base == 'f' ? "float" : b.base == 'i' ? "int" : b.base == 'u' ? "uint" : "bool";
    const char *prefix = b.base == 'f' ? "vec" : b.base == 'i' ? "ivec" : b.base == 'u' ? "uvec" : "bvec";
    return prefix + std::to_string(b.rows);
}

// The draws sit in braced lists, which C++ evaluates left to right, so the same seed gives the
// same type with any compiler. Reordering them changes all later layouts.
basic_type random_basic(random_source &rng) {
    if (rng.chance(35)) return {'f', 2 + rng.below(3), 2 + rng.below(3)};
    const char bases[] = {'f', 'f', 'i', 'u', 'b'};
    return {bases[rng.below(5)], 1, 1 + rng.below(4)};
}

// The basic type is drawn even if a structure then replaces it. With no structures available the
// chance is not drawn at all, because the && stops first.
member_type random_type(random_source &rng, int structs_available) {
    member_type t{random_basic(rng), -1, 0};
    if (structs_available > 0 && rng.chance(30)) t.record = rng.below(structs_available);
    if (rng.chance(30)) t.length = 1 + rng.below(3);
    return t;
}

layout_program random_program(random_source &rng) {
    layout_program p;
    const int nstructs = rng.below(4);
    for (int s = 0; s < nstructs; ++s) {
        struct_decl sd{"S" + std::to_string(s), {}};
        const int n = 1 + rng.below(3);
        // Passing s as the number of available structures limits the member to S0 up to S(s - 1),
        // so no structure can contain itself or a later one.
        for (int m = 0; m < n; ++m) sd.members.push_back({"s" + std::to_string(m), random_type(rng, s), matrix_layout::inherited});
        p.structs.push_back(sd);
    }
    p.default_row_major = rng.chance(20);
    const int nblocks = 1 + rng.below(3);
    for (int b = 0; b < nblocks; ++b) {
        block_decl bd;
        bd.name = "B" + std::to_string(b);
        bd.array = rng.chance(25) ? 2 : 0;
        // GLSL requires an instance name on a block array, so arrays get one without a draw.
        if (bd.array || rng.chance(50)) {
            bd.vs_instance = "v" + std::to_string(b);
            bd.fs_instance = "f" + std::to_string(b);
        }
        bd.std140 = rng.chance(60);
        bd.layout = static_cast<matrix_layout>(rng.below(3));
        const int n = 1 + rng.below(4);
        for (int m = 0; m < n; ++m) {
            // The block number is part of the member name because members of a block without an
            // instance name live in the global scope, where two blocks with an "m0" would collide.
            member_decl md{"b" + std::to_string(b) + "m" + std::to_string(m), random_type(rng, nstructs),
                           static_cast<matrix_layout>(rng.below(3))};
            // The qualifier is kept for matrices and for structures, where it governs the matrices
            // inside, and dropped for other basic types.
            if (md.type.record < 0 && !md.type.basic.matrix()) md.layout = matrix_layout::inherited;
            bd.members.push_back(md);
        }
        p.blocks.push_back(bd);
    }
    return p;
}

// Gives null for inherited; callers test for that and then print no qualifier.
const char *layout_word(matrix_layout l) {
    return l == matrix_layout::row ? "row_major" : l == matrix_layout::column ? "column_major" : nullptr;
}

std::string type_name(const layout_program &p, const member_type &t) {
    return t.record >= 0 ? p.structs[t.record].name : basic_name(t.basic);
}

// Both stages get the same text apart from the instance names. Members, types and qualifiers have
// to agree for the program to link, so anything added here must not depend on `vertex` unless GLSL
// lets it differ.
std::string declarations(const layout_program &p, bool vertex) {
    std::string s;
    for (const struct_decl &sd : p.structs) {
        s += "struct " + sd.name + " {";
        for (const member_decl &m : sd.members) {
            s += " " + type_name(p, m.type) + " " + m.name;
            if (m.type.length) s += "[" + std::to_string(m.type.length) + "]";
            s += ";";
        }
        s += " };\n";
    }
    if (p.default_row_major) s += "layout(row_major) uniform;\n";
    for (const block_decl &b : p.blocks) {
        s += std::string("layout(") + (b.std140 ? "std140" : "shared");
        if (const char *w = layout_word(b.layout)) s += std::string(", ") + w;
        s += ") uniform " + b.name + " {\n";
        for (const member_decl &m : b.members) {
            s += "    ";
            if (const char *w = layout_word(m.layout)) s += std::string("layout(") + w + ") ";
            s += type_name(p, m.type) + " " + m.name;
            if (m.type.length) s += "[" + std::to_string(m.type.length) + "]";
            s += ";\n";
        }
        s += "}";
        const std::string &instance = vertex ? b.vs_instance : b.fs_instance;
        if (!instance.empty()) s += " " + instance;
        if (b.array) s += "[" + std::to_string(b.array) + "]";
        s += ";\n";
    }
    return s;
}

// ---- the std140 model -----------------------------------------------------------------------
int basic_align(const basic_type &b) {
    // A matrix is laid out as an array of vectors, so it takes the array alignment of 16. A vec3
    // aligns like a vec4.
    if (b.matrix()) return 16;
    return b.rows == 1 ? 4 : b.rows == 2 ? 8 : 16;
}
// A matrix stores one 16-byte vector per column, or per row when row-major: mat2x3 takes 32 bytes
// by columns and 48 by rows. A vec3 has size 12 despite its alignment of 16, so a float may follow
// it directly at byte 12.
int basic_size(const basic_type &b, bool row_major) {
    if (b.matrix()) return 16 * (row_major ? b.rows : b.columns);
    return 4 * b.rows;
}
// Rounds v up to a multiple of a, for v not negative and a positive: round_up(20, 16) is 35 / 16 *
// 16 = 32, and round_up(32, 16) stays 32.
int round_up(int v, int a) { return (v + a - 1) / a * a; }
// Declared early because the size functions are mutually recursive: element_size calls
// struct_size, which calls type_size, which comes back to element_size for each member.
int struct_size(const layout_program &p, int record, bool row_major);
int element_size(const layout_program &p, const member_type &t, bool row_major) {
    return t.record >= 0 ? struct_size(p, t.record, row_major) : basic_size(t.basic, row_major);
}
// Every structure and every array is aligned to 16 (no double types here).
int type_align(const member_type &t) { return t.record >= 0 || t.length ? 16 : basic_align(t.basic); }
// Elements are padded to 16 bytes whatever their type, so a float array has a stride of 16 and not
// 4.
int array_stride(const layout_program &p, const member_type &t, bool row_major) {
    return round_up(element_size(p, t, row_major), 16);
}
// An array's size includes the padding after its last element: float[3] takes 48 bytes, and the
// next member starts no earlier than that.
int type_size(const layout_program &p, const member_type &t, bool row_major) {
    return t.length ? t.length * array_stride(p, t, row_major) : element_size(p, t, row_major);
}
// Places the members one after another, each at its own alignment. For { float; vec3; float } the
// offsets are 0, 16 and 28, the end is 32 and so is the size. The final rounding makes whatever
// follows the structure start on a new 16-byte boundary. leaf_walker::walk repeats this placement
// and must stay in step with it.
int struct_size(const layout_program &p, int record, bool row_major) {
    int offset = 0;
    for (const member_decl &m : p.structs[record].members)
        offset = round_up(offset, type_align(m.type)) + type_size(p, m.type, row_major);
    return round_up(offset, 16);
}

// ---- leaves ---------------------------------------------------------------------------------
// A basic-typed leaf of a block: its API name, the std140 expectations and how the shader
// reaches it.
struct block_leaf {
    // The name the GL query functions know the leaf by. It uses the block name, not the instance
    // name, and literal indices for arrays of structures.
    std::string api_name;
    std::string path;  // shader expression of the leaf (before the array index)
    basic_type basic;
    // 0 when the leaf is not an array. An array of a basic type is one leaf, as GL reports it as
    // one uniform.
    int length;
    // False for anything but a matrix, to agree with what GL reports for GL_UNIFORM_IS_ROW_MAJOR.
    bool row_major;
    // Computed for shared blocks too, but compared only for std140 ones. The stride is 0 for a
    // leaf that is not an array.
    int std140_offset, std140_array_stride;
};

// A shader expression that reads one scalar of a leaf, and the bits the shader writes for it.
struct scalar_read {
    // Already converted to uint, so it can be assigned to a component of the captured uvec4 as it
    // stands.
    std::string expression;
    char base;
    // Holds two things in turn. Until the layout is queried it packs element << 16 | column << 8 |
    // row, so element 1, column 2, row 3 is 0x10203; the query loop of run_layout_program then
    // replaces it with the real byte offset.
    int byte_offset;  // in the block's buffer range
    uint32_t value;   // what the buffer holds there
};

// Breaks block members down into leaves, carrying the API name, the shader expression and the
// std140 offset side by side through the recursion. One walker serves all blocks of a program: the
// caller clears leaves between blocks, while the counter for locals runs on so that their names
// stay unique in the shader.
class leaf_walker {
public:
    // Keeps references to the program and the random source and a pointer to the caller's string,
    // so all three must outlive the walker.
    leaf_walker(const layout_program &p, random_source &rng, std::string *locals) : p_(p), rng_(rng), locals_(locals) {}
    std::vector<block_leaf> leaves;

    // offset is where t starts by the std140 rules, already aligned by the caller. api and path
    // drift apart on purpose: path may go through a local copy or a run-time index, while api must
    // remain the name GL reports. top is true only for direct block members, which limits the
    // copies to one per member.
    void walk(const member_type &t, const std::string &api, std::string path, int offset, bool row_major, bool top) {
        // Now and then the shader copies an aggregate into a local and reads the copy.
        if (top && (t.record >= 0 || t.length || t.basic.matrix()) && rng_.chance(20)) {
            // The copy changes just the path. The API name and the offset still describe the
            // block, so the expected value is the same whether the shader reads the block or the
            // local.
            const std::string local = "t" + std::to_string(local_count_++);
            *locals_ += "    " + type_name(p_, t) + " " + local + (t.length ? "[" + std::to_string(t.length) + "]" : "") +
                        " = " + path + ";\n";
            path = local;
        }
        // GL reports each element of an array of structures under its own name, such as
        // "B0.b0m1[2].s0", so the array is expanded here into one walk per element.
        if (t.record >= 0 && t.length) {
            const int stride = array_stride(p_, t, row_major);
            for (int e = 0; e < t.length; ++e) {
                // Clearing the length sends the recursive call to the plain structure branch;
                // otherwise it would expand the same array again without end.
                member_type element = t;
                element.length = 0;
                walk(element, api + "[" + std::to_string(e) + "]", path + "[" + index(e) + "]", offset + e * stride,
                     row_major, false);
            }
        } else if (t.record >= 0) {
            int at = offset;
            for (const member_decl &m : p_.structs[t.record].members) {
                // Align, visit, then advance by the full size, exactly as struct_size does.
                at = round_up(at, type_align(m.type));
                walk(m.type, api + "." + m.name, path + "." + m.name, at, row_major, false);
                at += type_size(p_, m.type, row_major);
            }
        } else {
            leaves.push_back({api, path, t.basic, t.length, row_major && t.basic.matrix(), offset,
                              t.length ? array_stride(p_, t, row_major) : 0});
        }
    }
    // A constant index, or now and then one the compiler cannot fold.
    std::string index(int i) { return rng_.chance(30) ? "(u_zero + " + std::to_string(i) + ")" : std::to_string(i); }

private:
    const layout_program &p_;
    random_source &rng_;
    // Not owned. Receives the declarations of the local copies, which run_layout_program puts at
    // the top of main().
    std::string *locals_;
    int local_count_ = 0;
};

// The innermost qualifier wins: member, then block, then the default for the whole shader. A
// column_major member in a row_major block is therefore column-major. For a structure member the
// result applies to the matrices inside it.
bool effective_row_major(const layout_program &p, const block_decl &b, const member_decl &m) {
    if (m.layout != matrix_layout::inherited) return m.layout == matrix_layout::row;
    if (b.layout != matrix_layout::inherited) return b.layout == matrix_layout::row;
    return p.default_row_major;
}

// Picks between two spellings of the same component, "v.y" or "v[1]", where the index may also be
// a run-time one. It is for vectors of up to four components; the caller passes scalars through
// unchanged, as they have none to select.
std::string component(const std::string &vector, int i, random_source &rng, leaf_walker &w) {
    if (rng.chance(50)) return vector + "." + "xyzw"[i];
    return vector + "[" + w.index(i) + "]";
}

// Floats and ints keep their bits, so they can be compared exactly with what was stored. A bool
// becomes 0 or 1 whatever nonzero word the buffer holds.
std::string as_uint(char base, const std::string &e) {
    return base == 'f' ? "floatBitsToUint(" + e + ")" : base == 'u' ? e : "uint(" + e + ")";
}

// One block as the API sees it: an instance array of two gives two of these, each with its own
// block index, buffer range and values.
struct physical_block {
    std::string api_name;  // "B0" or "B0[1]"
    std::string prefix;    // shader prefix of its members
    // Points into the layout_program, which must not change while this is in use.
    const block_decl *decl;
};

// The reads of one physical block, with the queried layout and the values written there.
struct block_fill {
    GLuint index;
    GLint data_size;
    // The full content of the block's buffer range, padding included.
    std::vector<uint8_t> bytes;
    // Ordered by leaf, then element, column and row. The query loop consumes them in that order,
    // and read_order holds pointers to them, so the vector must not grow once the shader text is
    // built.
    std::vector<scalar_read> reads;
};

struct layout_failure_report {
    // Goes on counting after the limit of report_layout, so it can exceed the number of failures
    // recorded.
    int reported = 0;
};

void report_layout(const std::string &where, const std::string &what, layout_failure_report &r) {
    if (r.reported++ < 12) e2e::record_failure(__FILE__, __LINE__, where + ": " + what);
}

// Draws `vertices` points with prog (uniform buffers bound) and gives the uvec4 each vertex
// wrote to its transform-feedback varying (16 bytes a vertex); empty when the buffer could not
// be read.
std::vector<uint32_t> capture_points(const e2e::gl_api &gl, GLuint prog, int vertices) {
    GLuint vao = 0, out = 0;
    gl.GenVertexArrays(1, &vao);
    // The vertex shader uses no attributes, only gl_VertexID, but a core profile still refuses to
    // draw without a vertex array object bound.
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &out);
    gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, out);
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, vertices * 16, nullptr, GL_STATIC_READ);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out);
    gl.UseProgram(prog);
    // Only the captured vertices matter, so nothing is rasterized. It has to be disabled again
    // because it is context state that would swallow later draws.
    gl.Enable(GL_RASTERIZER_DISCARD);
    // Points are captured one vertex each and in draw order, so word 4k + j of the result is
    // component j of vertex k.
    gl.BeginTransformFeedback(GL_POINTS);
    gl.DrawArrays(GL_POINTS, 0, vertices);
    gl.EndTransformFeedback();
    gl.Disable(GL_RASTERIZER_DISCARD);
    std::vector<uint32_t> got;
    // On a failed mapping the vector stays empty, which callers detect by comparing its size.
    if (const void *mapped = gl.MapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, vertices * 16, GL_MAP_READ_BIT)) {
        got.resize(static_cast<size_t>(vertices) * 4);
        memcpy(got.data(), mapped, got.size() * 4);
        gl.UnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    }
    gl.UseProgram(0);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    gl.DeleteBuffers(1, &out);
    gl.DeleteVertexArrays(1, &vao);
    return got;
}

// Builds, fills and reads one random program; false when something failed.
bool run_layout_program(e2e::context &c, const layout_program &p, random_source &rng, bool shared_buffer,
                        const std::string &label, layout_failure_report &report) {
    const e2e::gl_api &gl = c.gl;
    const bool es = c.options().kind == e2e::kind::es30;
    const std::string head = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";

    std::vector<physical_block> physical;
    for (const block_decl &b : p.blocks) {
        for (int e = 0; e < (b.array ? b.array : 1); ++e) {
            // For element 1 of an array block B0 this gives "B0[1]" for the API and "v0[1]." for
            // the shader. Without an instance name the prefix is empty and members are reached by
            // their bare names.
            std::string api = b.name, prefix;
            if (b.array) api += "[" + std::to_string(e) + "]";
            if (!b.vs_instance.empty())
                prefix = b.vs_instance + (b.array ? "[" + std::to_string(e) + "]" : "") + ".";
            physical.push_back({api, prefix, &b});
        }
    }

    // The leaves of each block, with their std140 expectations, and the shader's reads.
    std::string locals;
    leaf_walker walker(p, rng, &locals);
    std::vector<std::vector<block_leaf>> block_leaves;
    for (const physical_block &pb : physical) {
        walker.leaves.clear();
        int at = 0;
        for (const member_decl &m : pb.decl->members) {
            at = round_up(at, type_align(m.type));
            // With an instance name, GL reports members as block name, dot, member. The array
            // index is not part of it, so both elements of an instance array share the same
            // uniform names.
            const std::string api = (pb.decl->vs_instance.empty() ? "" : pb.decl->name + ".") + m.name;
            walker.walk(m.type, api, pb.prefix + m.name, at, effective_row_major(p, *pb.decl, m), true);
            at += type_size(p, m.type, effective_row_major(p, *pb.decl, m));
        }
        // Copied, because the walker's list is cleared for the next block.
        block_leaves.push_back(walker.leaves);
    }

    // The fragment stage declares the same blocks under other instance names and reads one
    // member of each, so that each block is matched between the stages by its block name.
    std::string fs_reads;
    for (const block_decl &b : p.blocks) {
        const member_decl &m = b.members[0];
        // Just a scalar or vector first member is read here. A block that starts with a structure,
        // an array or a matrix is declared in this stage but adds nothing to the sum.
        if (m.type.record >= 0 || m.type.length || m.type.basic.matrix()) continue;
        const std::string at = b.fs_instance.empty() ? "" : b.fs_instance + (b.array ? "[0]." : ".");
        fs_reads += " + float(" + at + m.name + (m.type.basic.rows > 1 ? ".x" : "") + ")";
    }
    const std::string fs = head + declarations(p, false) + "out vec4 o;\nvoid main() { o = vec4(0.0" + fs_reads + "); }\n";

    // The program is linked once for its layout; the vertex shader's reads are written after the
    // queries, so the shader is built in two steps: the reads depend on the values, not on the
    // layout, and the layout does not depend on which members are read (std140 and shared
    // blocks are active whole).
    std::vector<block_fill> fills(physical.size());
    // Runs over all blocks and not per block, so two floats, ints or uints of one program never
    // hold the same value, and a read from the wrong place or block shows up.
    uint32_t next_value = 1;
    std::vector<std::string> reads;
    std::vector<const scalar_read *> read_order;
    for (size_t bi = 0; bi < physical.size(); ++bi) {
        for (const block_leaf &leaf : block_leaves[bi]) {
            for (int e = 0; e < (leaf.length ? leaf.length : 1); ++e) {
                // The index may come out as "(u_zero + 1)". u_zero is never set, and GL
                // initializes uniforms to zero at link, so it selects the same element without
                // being a constant expression.
                const std::string element = leaf.length ? leaf.path + "[" + walker.index(e) + "]" : leaf.path;
                for (int col = 0; col < leaf.basic.columns; ++col) {
                    const std::string vector =
                        leaf.basic.matrix() ? element + "[" + walker.index(col) + "]" : element;
                    for (int row = 0; row < leaf.basic.rows; ++row) {
                        const std::string scalar = leaf.basic.rows == 1 ? vector : component(vector, row, rng, walker);
                        uint32_t value;
                        const uint32_t k = next_value++;
                        switch (leaf.basic.base) {
                        case 'f': {
                            // The half makes the value differ from any integer conversion of it,
                            // and it is exact in a float for counts this small.
                            const float f = static_cast<float>(k) + 0.5f;
                            memcpy(&value, &f, 4);
                            break;
                        }
                        // Negative, to use the upper bits too: k = 1 gives -7, stored as
                        // 0xFFFFFFF9.
                        case 'i': value = static_cast<uint32_t>(-static_cast<int32_t>(k) * 7); break;
                        // The top bit is set, so a conversion through a signed or float value
                        // would not go unnoticed.
                        case 'u': value = 0x80000000u + k; break;
                        // True is stored as any word from 1 to 0x10000, since a bool in a block is
                        // true for every nonzero value and not just for 1.
                        default: value = rng.chance(50) ? 0u : 1u + (rng.next() & 0xFFFF); break;
                        }
                        // The byte position is filled in after the queries: element, column, row.
                        fills[bi].reads.push_back({as_uint(leaf.basic.base, scalar), leaf.basic.base,
                                                   (e << 16) | (col << 8) | row, value});
                    }
                }
            }
        }
    }
    // Vertex k writes scalars 4k to 4k + 3 (one flat if per vertex keeps every value's life
    // short, where a switch would be one loop of the whole program).
    std::string vs = head + declarations(p, true) + "uniform int u_zero;\nflat out uvec4 r;\nvoid main() {\n" + locals +
                     "    r = uvec4(0u);\n";
    // Numbers the reads across all blocks. With 6 scalars, vertex 0 writes 0 to 3 and vertex 1
    // writes 4 and 5.
    int scalars = 0;
    for (const block_fill &f : fills) {
        for (const scalar_read &s : f.reads) {
            if (scalars % 4 == 0) vs += "    if (gl_VertexID == " + std::to_string(scalars / 4) + ") {\n";
            vs += "        r[" + std::to_string(scalars % 4) + "] = " + s.expression + ";\n";
            if (scalars % 4 == 3) vs += "    }\n";
            // Pointers stay valid because neither fills nor its reads grow from here on. Through
            // them the final comparison sees the byte offsets filled in later.
            read_order.push_back(&s);
            ++scalars;
        }
    }
    // Closes the last branch when its vertex writes fewer than four scalars. Its other components
    // keep the 0 from the start of main() and are not compared.
    if (scalars % 4 != 0) vs += "    }\n";
    vs += "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
    const int vertices = (scalars + 3) / 4;

    // The captured varyings take effect when a program is linked, so they are passed in as a
    // callback; setting them on the returned program would come too late.
    const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint program) {
        const char *varyings[] = {"r"};
        gl.TransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    });
    if (!prog) {
        report_layout(label, "link failed:\n" + vs + fs, report);
        return false;
    }

    // Mismatches clear this and go on, so one run can report several. A missing uniform or an
    // element outside the block returns at once, since nothing sensible could be stored for it.
    bool ok = true;
    GLint alignment = 1;
    gl.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    for (size_t bi = 0; bi < physical.size(); ++bi) {
        block_fill &f = fills[bi];
        f.index = gl.GetUniformBlockIndex(prog, physical[bi].api_name.c_str());
        if (f.index == GL_INVALID_INDEX) {
            report_layout(label, "no block " + physical[bi].api_name, report);
            ok = false;
            continue;
        }
        gl.GetActiveUniformBlockiv(prog, f.index, GL_UNIFORM_BLOCK_DATA_SIZE, &f.data_size);
        // Padding gets a fixed pattern instead of zeros, so that a read that lands in it does not
        // look like an unset value.
        f.bytes.assign(static_cast<size_t>(f.data_size), 0xA5);
        std::vector<bool> used(static_cast<size_t>(f.data_size), false);
        // Position in f.reads. It advances over all leaves of the block and relies on both loops
        // visiting scalars in the same order.
        size_t read = 0;
        for (const block_leaf &leaf : block_leaves[bi]) {
            const char *name = leaf.api_name.c_str();
            GLuint u = GL_INVALID_INDEX;
            // An array leaf is asked for by its plain name; GL accepts that for a uniform it
            // reports with "[0]" at the end.
            gl.GetUniformIndices(prog, 1, &name, &u);
            if (u == GL_INVALID_INDEX) {
                report_layout(label, "no uniform " + leaf.api_name, report);
                return false;
            }
            GLint offset = -1, astride = -1, mstride = -1, row_major = -1, block = -1;
            gl.GetActiveUniformsiv(prog, 1, &u, GL_UNIFORM_OFFSET, &offset);
            gl.GetActiveUniformsiv(prog, 1, &u, GL_UNIFORM_ARRAY_STRIDE, &astride);
            gl.GetActiveUniformsiv(prog, 1, &u, GL_UNIFORM_MATRIX_STRIDE, &mstride);
            gl.GetActiveUniformsiv(prog, 1, &u, GL_UNIFORM_IS_ROW_MAJOR, &row_major);
            gl.GetActiveUniformsiv(prog, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
            const std::string where = label + " " + leaf.api_name;
            // Left out for instance arrays: their elements share one set of uniforms, which can
            // name only one block index.
            if (block != static_cast<GLint>(f.index) && !physical[bi].decl->array) {
                report_layout(where, "block index " + std::to_string(block), report);
                ok = false;
            }
            if (row_major != (leaf.row_major ? 1 : 0)) {
                report_layout(where, "row major " + std::to_string(row_major), report);
                ok = false;
            }
            // Offsets and strides of a shared block are the implementation's choice, so they are
            // used as reported and checked only for bounds and overlap.
            if (physical[bi].decl->std140) {
                const int want_mstride = leaf.basic.matrix() ? 16 : 0;
                if (offset != leaf.std140_offset || astride != leaf.std140_array_stride || mstride != want_mstride) {
                    report_layout(where, "std140 offset/array stride/matrix stride " + std::to_string(offset) + "/" +
                                             std::to_string(astride) + "/" + std::to_string(mstride) + ", expected " +
                                             std::to_string(leaf.std140_offset) + "/" +
                                             std::to_string(leaf.std140_array_stride) + "/" +
                                             std::to_string(want_mstride),
                                  report);
                    ok = false;
                }
            }
            // Must equal the number of reads pushed for this leaf: a mat2x3[2] has 2 * 2 * 3 = 12.
            const int count = (leaf.length ? leaf.length : 1) * leaf.basic.columns * leaf.basic.rows;
            for (int k = 0; k < count; ++k) {
                scalar_read &s = f.reads[read++];
                const int e = s.byte_offset >> 16, col = (s.byte_offset >> 8) & 0xFF, row = s.byte_offset & 0xFF;
                // For a leaf that is not an array e is 0, so the reported stride does not matter.
                int at = offset + e * astride;
                // With a matrix stride of 16, column 2 and row 1 lie at 2 * 16 + 4 = 36 when
                // column-major and at 16 + 2 * 4 = 24 when row-major.
                if (leaf.basic.matrix()) at += row_major ? row * mstride + col * 4 : col * mstride + row * 4;
                else at += row * 4;
                s.byte_offset = at;
                // Has to come before the accesses to used and f.bytes below, which are sized by
                // the block and indexed with an offset the driver reported.
                if (at < 0 || at + 4 > f.data_size) {
                    report_layout(where, "element outside the block: " + std::to_string(at) + " of " +
                                             std::to_string(f.data_size),
                                  report);
                    return false;
                }
                // No byte may belong to two scalars, whatever the layout; otherwise a later value
                // would overwrite an earlier one and the comparison would blame the wrong thing.
                for (int b = 0; b < 4; ++b) {
                    if (used[static_cast<size_t>(at + b)]) {
                        report_layout(where, "overlapping bytes at " + std::to_string(at), report);
                        ok = false;
                    }
                    used[static_cast<size_t>(at + b)] = true;
                }
                memcpy(&f.bytes[static_cast<size_t>(at)], &s.value, 4);
            }
        }
    }
    // With a wrong layout the values read back would say nothing more, so the draw is skipped.
    if (!ok) {
        gl.DeleteProgram(prog);
        return false;
    }

    // One buffer per block, or one buffer holding every block at aligned offsets.
    std::vector<GLuint> buffers(physical.size() + 1);
    // buffers[0] is for the shared case and buffers[bi + 1] for block bi. All names are generated
    // and deleted in either mode, even those that get no storage.
    gl.GenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    if (shared_buffer) {
        std::vector<uint8_t> all;
        std::vector<size_t> starts;
        for (const block_fill &f : fills) {
            // Range offsets must be multiples of the queried alignment. With 256 and a first block
            // of 80 bytes, the second starts at 256 and the gap holds 0x5A, unlike the padding
            // inside blocks.
            all.resize(static_cast<size_t>(round_up(static_cast<int>(all.size()), alignment)), 0x5A);
            starts.push_back(all.size());
            all.insert(all.end(), f.bytes.begin(), f.bytes.end());
        }
        gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
        gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(all.size()), all.data(), GL_STATIC_DRAW);
        for (size_t bi = 0; bi < fills.size(); ++bi) {
            gl.UniformBlockBinding(prog, fills[bi].index, static_cast<GLuint>(bi));
            // The range covers exactly the size the program reports, the smallest a draw may be
            // given.
            gl.BindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(bi), buffers[0], static_cast<GLintptr>(starts[bi]),
                               fills[bi].data_size);
        }
    } else {
        for (size_t bi = 0; bi < fills.size(); ++bi) {
            // Bindings in reverse order, so that a block read through another's binding shows.
            const GLuint binding = static_cast<GLuint>(fills.size() - 1 - bi);
            gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[bi + 1]);
            gl.BufferData(GL_UNIFORM_BUFFER, fills[bi].data_size, fills[bi].bytes.data(), GL_STATIC_DRAW);
            gl.UniformBlockBinding(prog, fills[bi].index, binding);
            gl.BindBufferBase(GL_UNIFORM_BUFFER, binding, buffers[bi + 1]);
        }
    }

    const std::vector<uint32_t> got = capture_points(gl, prog, vertices);
    if (got.size() != static_cast<size_t>(vertices) * 4) {
        report_layout(label, "transform feedback buffer not mapped", report);
        ok = false;
    }
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        report_layout(label, "GL error " + e2e::hex(error), report);
        ok = false;
    }
    // Stops at the first wrong value. Testing ok first also keeps got from being indexed when the
    // capture failed.
    for (size_t i = 0; ok && i < read_order.size(); ++i) {
        const scalar_read &s = *read_order[i];
        // Bools are compared as 0 or 1, the rest bit for bit.
        const uint32_t want = s.base == 'b' ? (s.value != 0 ? 1u : 0u) : s.value;
        if (got[i] != want) {
            report_layout(label, s.expression + " at byte " + std::to_string(s.byte_offset) + " read " +
                                     e2e::hex(got[i]) + ", expected " + e2e::hex(want),
                          report);
            ok = false;
        }
    }
    // The shader text is long, so it is added only while the failure count is within the limit of
    // report_layout.
    if (!ok && report.reported <= 12) e2e::record_failure(__FILE__, __LINE__, label + " shaders:\n" + vs);
    gl.DeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    gl.DeleteProgram(prog);
    return ok;
}

}  // namespace

// Random layouts on core 3.3 (GLSL 3.30) and ES 3.0 (GLSL ES 3.00), each with a buffer per
// block and with one buffer for all.
E2E_CASE(uniform_block_random_layouts_read_what_the_program_reports) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        // Seeded anew for each kind of context. Only random_program draws from it, so both
        // contexts go through the same 48 programs.
        random_source rng{0x9E3779B97F4A7C15ull};
        layout_failure_report report;
        int failed = 0;
        const int programs = 48;
        for (int i = 0; i < programs; ++i) {
            const layout_program p = random_program(rng);
            for (bool shared_buffer : {false, true}) {
                const std::string label = std::string(e2e::kind_name(k)) + " layout " + std::to_string(i) +
                                          (shared_buffer ? " shared buffer" : " buffer per block");
                // A separate source, started from the current state, keeps the draws made for the
                // reads from shifting the layouts that follow. Adding 0 or 1 gives the two buffer
                // modes different read expressions for the same program.
                random_source reads{rng.state + static_cast<uint64_t>(shared_buffer)};
                failed += !run_layout_program(c, p, reads, shared_buffer, label, report);
            }
        }
        // Each program runs once per buffer mode, so 96 runs are counted.
        E2E_CHECK_EQ(failed, 0) << e2e::kind_name(k) << ": layouts that failed of " << programs * 2;
    }
}

// Blocks of one name in the vertex and fragment stage are one block of the program: instance
// names may differ, but both stages give one or neither gives one; members, their types and
// layouts and an instance array's size must agree.
E2E_CASE(uniform_blocks_match_between_stages_by_block_name) {
    struct matching_case {
        const char *vertex_block, *fragment_block;
        const char *vertex_read, *fragment_read;
        bool links;
    };
    // The cases that link differ in instance names or in where row_major is written, on the block
    // or on the member. Each of the others breaks one rule: an instance name in one stage only,
    // array sizes 2 and 3, a member's name, its type, or its matrix layout.
    const matching_case cases[] = {
        {"uniform B { vec4 a; mat2 m; } vb;", "uniform B { vec4 a; mat2 m; } fb;", "vb.a", "fb.a + fb.m[1].xyxy", true},
        {"uniform B { vec4 a; } vb[2];", "uniform B { vec4 a; } fb[2];", "vb[1].a", "fb[0].a + fb[1].a", true},
        {"layout(row_major) uniform B { mat2 m; } vb;", "uniform B { layout(row_major) mat2 m; } fb;", "vb.m[0].xyxy",
         "fb.m[1].xyxy", true},
        {"uniform B { vec4 a; } vb;", "uniform B { vec4 a; };", "vb.a", "a", false},
        {"uniform B { vec4 a; } vb[2];", "uniform B { vec4 a; } fb[3];", "vb[1].a", "fb[2].a", false},
        {"uniform B { vec4 a; } vb;", "uniform B { vec4 b; } fb;", "vb.a", "fb.b", false},
        {"uniform B { vec4 a; } vb;", "uniform B { ivec4 a; } fb;", "vb.a", "vec4(fb.a)", false},
        {"layout(row_major) uniform B { mat2 m; } vb;", "layout(column_major) uniform B { mat2 m; } fb;",
         "vb.m[0].xyxy", "fb.m[1].xyxy", false},
    };
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string head =
            k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
        for (const matching_case &m : cases) {
            const std::string vs = head + m.vertex_block + "\nvoid main() { gl_Position = " + m.vertex_read + "; }\n";
            const std::string fs = head + m.fragment_block + "\nout vec4 o;\nvoid main() { o = " + m.fragment_read + "; }\n";
            const GLuint shaders[2] = {c.shader(GL_VERTEX_SHADER, vs.c_str()), c.shader(GL_FRAGMENT_SHADER, fs.c_str())};
            // Each shader is valid by itself; the disagreement appears only between the two, so
            // compilation must succeed even for pairs that should not link.
            E2E_REQUIRE(shaders[0] != 0 && shaders[1] != 0);
            const GLuint prog = gl.CreateProgram();
            gl.AttachShader(prog, shaders[0]);
            gl.AttachShader(prog, shaders[1]);
            gl.LinkProgram(prog);
            GLint linked = 0, blocks = 0;
            gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
            E2E_CHECK_EQ(linked != 0, m.links) << e2e::kind_name(k) << ": " << m.vertex_block << " / " << m.fragment_block;
            if (linked) {
                // One program block per block name (per element of an instance array).
                gl.GetProgramiv(prog, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
                // Searches the declaration and not the read expression, so an index such as m[1]
                // plays no part. Among the linking cases only the instance array has "[2]".
                E2E_CHECK_EQ(blocks, strstr(m.vertex_block, "[2]") ? 2 : 1) << m.vertex_block;
                GLint referenced = 0;
                // Looking at block 0 is enough: the fragment shader reads the single block, or in
                // the array case both elements.
                gl.GetActiveUniformBlockiv(prog, 0, GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER, &referenced);
                E2E_CHECK_EQ(referenced, 1) << m.vertex_block;
            }
            gl.DeleteProgram(prog);
            gl.DeleteShader(shaders[0]);
            gl.DeleteShader(shaders[1]);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// A program larger than the driver's registers either links and reads what it should or fails
// to link with a log; it never runs with registers it does not have. A switch of many cases,
// each reading a block through a run-time index, is such a program.
E2E_CASE(a_shader_beyond_the_driver_registers_fails_to_link_or_reads_right) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Four more than the array has vectors, so cases 256 to 259 wrap around and read v[0] to v[3]
    // again.
    const int cases = 260;
    std::string vs = "#version 330 core\nlayout(std140) uniform B { vec4 v[256]; };\nuniform int u_zero;\n"
                     "flat out uvec4 r;\nvoid main() {\n    r = uvec4(0u);\n    switch (gl_VertexID) {\n";
    // Each case reads four scalars through u_zero, which stays at its initial 0, so the value is
    // known here but not a constant in the shader.
    for (int i = 0; i < cases; ++i) {
        vs += "    case " + std::to_string(i) + ":\n";
        for (int k = 0; k < 4; ++k)
            vs += "        r[" + std::to_string(k) + "] = floatBitsToUint(v[u_zero + " + std::to_string(i % 256) + "][" +
                  std::to_string(k) + "]);\n";
        vs += "        break;\n";
    }
    vs += "    }\n    gl_Position = vec4(0.0);\n}\n";
    const GLuint shaders[2] = {c.shader(GL_VERTEX_SHADER, vs.c_str()),
                               c.shader(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0.0); }\n")};
    E2E_REQUIRE(shaders[0] != 0 && shaders[1] != 0);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, shaders[0]);
    gl.AttachShader(prog, shaders[1]);
    const char *varyings[] = {"r"};
    // Must precede the link, which fixes the captured varyings.
    gl.TransformFeedbackVaryings(prog, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(prog);
    GLint linked = 0, log_length = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    gl.GetProgramiv(prog, GL_INFO_LOG_LENGTH, &log_length);
    if (!linked) {
        // The length counts the terminating null, so more than 1 means at least one character of
        // text.
        E2E_CHECK(log_length > 1) << "a failed link says why";
    } else {
        // 256 vectors of four floats, the whole of v, each holding its own index plus a half.
        std::vector<float> data(1024);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i) + 0.5f;
        GLuint buffer = 0;
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_UNIFORM_BUFFER, buffer);
        gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
        // No binding is assigned to the block, so it uses the initial binding point 0.
        gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, buffer);
        const std::vector<uint32_t> got = capture_points(gl, prog, cases);
        E2E_REQUIRE(got.size() == static_cast<size_t>(cases) * 4);
        int wrong = 0;
        for (int i = 0; i < cases * 4; ++i) {
            float f;
            memcpy(&f, &got[static_cast<size_t>(i)], 4);
            // Word i belongs to vertex i / 4, component i % 4. For i = 1030 that is vertex 257,
            // component 2, which wraps to v[1][2], so data[6] = 6.5 is expected.
            wrong += f != data[static_cast<size_t>((i / 4 % 256) * 4 + i % 4)];
        }
        E2E_CHECK_EQ(wrong, 0);
        gl.DeleteBuffers(1, &buffer);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteProgram(prog);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
}
