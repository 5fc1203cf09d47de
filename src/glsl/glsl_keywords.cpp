// Keywords and reserved words by version, API and extension; literals; word classification.
#include <string.h>

#include <algorithm>

#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_lexer.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_version.h"
#include "glsl_parser.h"

namespace {

// When a word is a keyword, or reserved: a version pair (0 = never on that side), an
// extension that also makes it one, or a special rule.
enum class rule : uint8_t { version, always, never, not_es300, packed, row_major, layout, external };

// One test on the compile state, evaluated by holds(). The two versions and the extension are read
// only for rule::version; the other kinds carry their whole test in the switch.
struct condition {
    rule kind;
    uint16_t desktop;
    uint16_t es;
    int16_t extension;  // glsl_extension_row, or -1
};

// Builds a version rule. V(130, 0) holds from desktop 130 and never in ES; V(420, 310, ext) holds
// from either version, or in any version once the extension is enabled.
constexpr condition V(uint16_t d, uint16_t e, int16_t ext = -1) { return {rule::version, d, e, ext}; }
constexpr condition ALWAYS{rule::always, 0, 0, -1};
// In the is_reserved column NEVER leaves the word free for identifiers wherever it is not a
// keyword. Beside an ALWAYS keyword it has no effect, since that column is never reached.
constexpr condition NEVER{rule::never, 0, 0, -1};

// A word and its two tests. is_keyword is asked first and is_reserved only when it fails; when
// both fail the word is an ordinary identifier. For "flat" this gives the FLAT token in desktop
// 130, an error in ES 100 and an identifier in desktop 120.
struct keyword {
    const char *word;
    int token;
    condition is_keyword;
    condition is_reserved;
};

// Names an extension row in the narrow type that condition stores, so row numbers must fit in 16
// signed bits. It is undefined again after the table.
#define X(e) static_cast<int16_t>(GLSL_EXT_##e)

// Rows may stand in any order, because find_keyword sorts its own index, but a word must appear
// once: with two equal words the search could return either row. Different words may share a
// token, as "mat2" and "mat2x2" do. As an example, "double" in desktop 330 fails V(400, 0, ...)
// and meets V(110, 100), so it is a reserved word; with ARB_gpu_shader_fp64 enabled the first test
// holds and it becomes DOUBLE_TOK.
const keyword keywords[] = {
    {"attribute", ATTRIBUTE, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"const", CONST_TOK, ALWAYS, NEVER},
    {"bool", BOOL_TOK, ALWAYS, NEVER},
    {"float", FLOAT_TOK, ALWAYS, NEVER},
    {"int", INT_TOK, ALWAYS, NEVER},
    {"uint", UINT_TOK, V(130, 300), V(130, 300)},
    {"break", BREAK, ALWAYS, NEVER},
    {"buffer", BUFFER, ALWAYS, NEVER},
    {"continue", CONTINUE, ALWAYS, NEVER},
    {"do", DO, ALWAYS, NEVER},
    {"while", WHILE, ALWAYS, NEVER},
    {"else", ELSE, ALWAYS, NEVER},
    {"for", FOR, ALWAYS, NEVER},
    {"if", IF, ALWAYS, NEVER},
    {"discard", DISCARD, ALWAYS, NEVER},
    {"return", RETURN, ALWAYS, NEVER},
    {"switch", SWITCH, V(130, 300), V(110, 100)},
    {"case", CASE, V(130, 300), V(130, 300)},
    {"default", DEFAULT, V(130, 300), V(110, 100)},
    {"bvec2", BVEC2, ALWAYS, NEVER}, {"bvec3", BVEC3, ALWAYS, NEVER}, {"bvec4", BVEC4, ALWAYS, NEVER},
    {"ivec2", IVEC2, ALWAYS, NEVER}, {"ivec3", IVEC3, ALWAYS, NEVER}, {"ivec4", IVEC4, ALWAYS, NEVER},
    {"uvec2", UVEC2, V(130, 300), V(130, 300)}, {"uvec3", UVEC3, V(130, 300), V(130, 300)},
    {"uvec4", UVEC4, V(130, 300), V(130, 300)},
    {"vec2", VEC2, ALWAYS, NEVER}, {"vec3", VEC3, ALWAYS, NEVER}, {"vec4", VEC4, ALWAYS, NEVER},
    {"mat2", MAT2X2, ALWAYS, NEVER}, {"mat3", MAT3X3, ALWAYS, NEVER}, {"mat4", MAT4X4, ALWAYS, NEVER},
    {"mat2x2", MAT2X2, V(120, 300), V(120, 300)}, {"mat2x3", MAT2X3, V(120, 300), V(120, 300)},
    {"mat2x4", MAT2X4, V(120, 300), V(120, 300)}, {"mat3x2", MAT3X2, V(120, 300), V(120, 300)},
    {"mat3x3", MAT3X3, V(120, 300), V(120, 300)}, {"mat3x4", MAT3X4, V(120, 300), V(120, 300)},
    {"mat4x2", MAT4X2, V(120, 300), V(120, 300)}, {"mat4x3", MAT4X3, V(120, 300), V(120, 300)},
    {"mat4x4", MAT4X4, V(120, 300), V(120, 300)},
    {"in", IN_TOK, ALWAYS, NEVER}, {"out", OUT_TOK, ALWAYS, NEVER}, {"inout", INOUT_TOK, ALWAYS, NEVER},
    {"uniform", UNIFORM, ALWAYS, NEVER},
    {"varying", VARYING, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"centroid", CENTROID, V(120, 300), V(120, 300)},
    {"invariant", INVARIANT, V(120, 100), V(120, 100)},
    {"flat", FLAT, V(130, 300), V(130, 100)},
    {"smooth", SMOOTH, V(130, 300), V(130, 300)},
    {"noperspective", NOPERSPECTIVE, V(130, 0), V(130, 300)},
    {"sampler1D", SAMPLER1D, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"sampler2D", SAMPLER2D, ALWAYS, NEVER},
    {"sampler3D", SAMPLER3D, ALWAYS, NEVER},
    {"samplerCube", SAMPLERCUBE, ALWAYS, NEVER},
    {"sampler1DArray", SAMPLER1DARRAY, V(130, 0), V(130, 300)},
    {"sampler2DArray", SAMPLER2DARRAY, V(130, 300), V(130, 300)},
    {"sampler1DShadow", SAMPLER1DSHADOW, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"sampler2DShadow", SAMPLER2DSHADOW, ALWAYS, NEVER},
    {"samplerCubeShadow", SAMPLERCUBESHADOW, V(130, 300), V(130, 300)},
    {"sampler1DArrayShadow", SAMPLER1DARRAYSHADOW, V(130, 0), V(130, 300)},
    {"sampler2DArrayShadow", SAMPLER2DARRAYSHADOW, V(130, 300), V(130, 300)},
    {"isampler1D", ISAMPLER1D, V(130, 0), V(130, 300)},
    {"isampler2D", ISAMPLER2D, V(130, 300), V(130, 300)},
    {"isampler3D", ISAMPLER3D, V(130, 300), V(130, 300)},
    {"isamplerCube", ISAMPLERCUBE, V(130, 300), V(130, 300)},
    {"isampler1DArray", ISAMPLER1DARRAY, V(130, 0), V(130, 300)},
    {"isampler2DArray", ISAMPLER2DARRAY, V(130, 300), V(130, 300)},
    {"usampler1D", USAMPLER1D, V(130, 0), V(130, 300)},
    {"usampler2D", USAMPLER2D, V(130, 300), V(130, 300)},
    {"usampler3D", USAMPLER3D, V(130, 300), V(130, 300)},
    {"usamplerCube", USAMPLERCUBE, V(130, 300), V(130, 300)},
    {"usampler1DArray", USAMPLER1DARRAY, V(130, 0), V(130, 300)},
    {"usampler2DArray", USAMPLER2DARRAY, V(130, 300), V(130, 300)},
    {"samplerCubeArray", SAMPLERCUBEARRAY, V(400, 0, X(ARB_texture_cube_map_array)), V(400, 0)},
    {"isamplerCubeArray", ISAMPLERCUBEARRAY, V(400, 0, X(ARB_texture_cube_map_array)), V(400, 0)},
    {"usamplerCubeArray", USAMPLERCUBEARRAY, V(400, 0, X(ARB_texture_cube_map_array)), V(400, 0)},
    {"samplerCubeArrayShadow", SAMPLERCUBEARRAYSHADOW, V(400, 0, X(ARB_texture_cube_map_array)),
     V(400, 0)},
    {"samplerExternalOES", SAMPLEREXTERNALOES, {rule::external, 0, 0, -1}, NEVER},
    {"sampler2DRect", SAMPLER2DRECT, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"sampler2DRectShadow", SAMPLER2DRECTSHADOW, {rule::not_es300, 0, 0, -1}, V(0, 300)},
    {"isampler2DRect", ISAMPLER2DRECT, V(140, 0), V(140, 300)},
    {"usampler2DRect", USAMPLER2DRECT, V(140, 0), V(140, 300)},
    {"samplerBuffer", SAMPLERBUFFER, V(140, 0), V(130, 300)},
    {"isamplerBuffer", ISAMPLERBUFFER, V(140, 0), V(140, 300)},
    {"usamplerBuffer", USAMPLERBUFFER, V(140, 0), V(140, 300)},
    {"sampler2DMS", SAMPLER2DMS, V(150, 310, X(ARB_texture_multisample)), V(150, 300)},
    {"isampler2DMS", ISAMPLER2DMS, V(150, 310, X(ARB_texture_multisample)), V(150, 300)},
    {"usampler2DMS", USAMPLER2DMS, V(150, 310, X(ARB_texture_multisample)), V(150, 300)},
    {"sampler2DMSArray", SAMPLER2DMSARRAY, V(150, 0, X(ARB_texture_multisample)), V(150, 300)},
    {"isampler2DMSArray", ISAMPLER2DMSARRAY, V(150, 0, X(ARB_texture_multisample)), V(150, 300)},
    {"usampler2DMSArray", USAMPLER2DMSARRAY, V(150, 0, X(ARB_texture_multisample)), V(150, 300)},
    {"lowp", LOWP, V(130, 100), V(120, 100)},
    {"mediump", MEDIUMP, V(130, 100), V(120, 100)},
    {"highp", HIGHP, V(130, 100), V(120, 100)},
    {"precision", PRECISION, V(130, 100), V(120, 100)},
    {"struct", STRUCT, ALWAYS, NEVER},
    {"void", VOID_TOK, ALWAYS, NEVER},
    {"layout", LAYOUT_TOK, {rule::layout, 0, 0, -1}, NEVER},
    {"packed", PACKED_TOK, {rule::packed, 0, 0, -1}, V(110, 100)},
    {"row_major", ROW_MAJOR, {rule::row_major, 0, 0, -1}, V(130, 0)},
    {"precise", PRECISE, V(400, 0, X(ARB_gpu_shader5)), V(400, 0)},
    {"sample", SAMPLE, V(400, 0, X(ARB_gpu_shader5)), V(400, 300)},
    {"subroutine", SUBROUTINE, V(400, 0, X(ARB_shader_subroutine)), V(400, 300)},
    {"patch", PATCH, V(400, 0, X(ARB_tessellation_shader)), V(0, 300)},
    {"double", DOUBLE_TOK, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dvec2", DVEC2, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dvec3", DVEC3, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dvec4", DVEC4, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat2", DMAT2X2, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat3", DMAT3X3, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat4", DMAT4X4, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat2x2", DMAT2X2, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat2x3", DMAT2X3, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat2x4", DMAT2X4, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat3x2", DMAT3X2, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat3x3", DMAT3X3, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat3x4", DMAT3X4, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat4x2", DMAT4X2, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat4x3", DMAT4X3, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"dmat4x4", DMAT4X4, V(400, 0, X(ARB_gpu_shader_fp64)), V(110, 100)},
    {"image2D", IMAGE2D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image3D", IMAGE3D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"imageCube", IMAGECUBE, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image2DArray", IMAGE2DARRAY, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage2D", IIMAGE2D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage3D", IIMAGE3D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimageCube", IIMAGECUBE, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage2DArray", IIMAGE2DARRAY, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage2D", UIMAGE2D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage3D", UIMAGE3D, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimageCube", UIMAGECUBE, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage2DArray", UIMAGE2DARRAY, V(420, 310, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image1D", IMAGE1D, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image2DRect", IMAGE2DRECT, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"imageBuffer", IMAGEBUFFER, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image1DArray", IMAGE1DARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"imageCubeArray", IMAGECUBEARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image2DMS", IMAGE2DMS, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"image2DMSArray", IMAGE2DMSARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage1D", IIMAGE1D, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage2DRect", IIMAGE2DRECT, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimageBuffer", IIMAGEBUFFER, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage1DArray", IIMAGE1DARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimageCubeArray", IIMAGECUBEARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage2DMS", IIMAGE2DMS, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"iimage2DMSArray", IIMAGE2DMSARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage1D", UIMAGE1D, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage2DRect", UIMAGE2DRECT, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimageBuffer", UIMAGEBUFFER, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage1DArray", UIMAGE1DARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimageCubeArray", UIMAGECUBEARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage2DMS", UIMAGE2DMS, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    {"uimage2DMSArray", UIMAGE2DMSARRAY, V(420, 0, X(ARB_shader_image_load_store)), V(130, 300)},
    // Reserved by the desktop languages only: GLSL ES keeps these names for identifiers.
    {"image1DShadow", IMAGE1DSHADOW, NEVER, V(130, 0)},
    {"image2DShadow", IMAGE2DSHADOW, NEVER, V(130, 0)},
    {"image1DArrayShadow", IMAGE1DARRAYSHADOW, NEVER, V(130, 0)},
    {"image2DArrayShadow", IMAGE2DARRAYSHADOW, NEVER, V(130, 0)},
    {"coherent", COHERENT, V(420, 310, X(ARB_shader_image_load_store)), V(420, 300)},
    {"volatile", VOLATILE, V(420, 310, X(ARB_shader_image_load_store)), V(110, 100)},
    {"restrict", RESTRICT, V(420, 310, X(ARB_shader_image_load_store)), V(420, 300)},
    {"readonly", READONLY, V(420, 310, X(ARB_shader_image_load_store)), V(420, 300)},
    {"writeonly", WRITEONLY, V(420, 310, X(ARB_shader_image_load_store)), V(420, 300)},
    {"atomic_uint", ATOMIC_UINT, V(420, 310, X(ARB_shader_atomic_counters)), V(420, 300)},
    {"common", COMMON, NEVER, V(130, 300)},
    {"partition", PARTITION, NEVER, V(130, 300)},
    {"active", ACTIVE, NEVER, V(130, 300)},
    {"filter", FILTER, NEVER, V(130, 300)},
    {"superp", SUPERP, NEVER, V(130, 100)},
    {"resource", RESOURCE, NEVER, V(0, 300)},
    {"asm", ASM, NEVER, ALWAYS}, {"class", CLASS, NEVER, ALWAYS}, {"union", UNION, NEVER, ALWAYS},
    {"enum", ENUM, NEVER, ALWAYS}, {"typedef", TYPEDEF, NEVER, ALWAYS},
    {"template", TEMPLATE, NEVER, ALWAYS}, {"this", THIS, NEVER, ALWAYS},
    {"goto", GOTO, NEVER, ALWAYS}, {"inline", INLINE_TOK, NEVER, ALWAYS},
    {"noinline", NOINLINE, NEVER, ALWAYS}, {"public", PUBLIC_TOK, NEVER, ALWAYS},
    {"static", STATIC, NEVER, ALWAYS}, {"extern", EXTERN, NEVER, ALWAYS},
    {"external", EXTERNAL, NEVER, ALWAYS}, {"interface", INTERFACE, NEVER, ALWAYS},
    {"long", LONG_TOK, NEVER, ALWAYS}, {"short", SHORT_TOK, NEVER, ALWAYS},
    {"half", HALF, NEVER, ALWAYS}, {"fixed", FIXED_TOK, NEVER, ALWAYS},
    {"unsigned", UNSIGNED, NEVER, ALWAYS}, {"input", INPUT_TOK, NEVER, ALWAYS},
    {"output", OUTPUT, NEVER, ALWAYS}, {"hvec2", HVEC2, NEVER, ALWAYS},
    {"hvec3", HVEC3, NEVER, ALWAYS}, {"hvec4", HVEC4, NEVER, ALWAYS},
    {"fvec2", FVEC2, NEVER, ALWAYS}, {"fvec3", FVEC3, NEVER, ALWAYS},
    {"fvec4", FVEC4, NEVER, ALWAYS}, {"sampler3DRect", SAMPLER3DRECT, NEVER, ALWAYS},
    {"sizeof", SIZEOF, NEVER, ALWAYS}, {"cast", CAST, NEVER, ALWAYS},
    {"namespace", NAMESPACE, NEVER, ALWAYS}, {"using", USING, NEVER, ALWAYS},
};

#undef X

// Asks the state afresh at each call and caches nothing, so the same word can change its class
// once the version or an extension switch in the state changes.
bool holds(const condition &c, const glsl_compile_state *s) {
    switch (c.kind) {
    case rule::always: return true;
    case rule::never: return false;
    // The zero keeps desktop versions out of the test, so this is true for every desktop version
    // and for ES below 300. Words such as "attribute" use it and pair it with V(0, 300), which
    // turns them into reserved words from ES 300 on.
    case rule::not_es300: return !glsl_state_is_version(s, 0, 300);
    case rule::version:
        // The extension counts whatever the version and on both the desktop and the ES side. The
        // check for -1 must come before the lookup, or a rule without an extension would read in
        // front of the array.
        return glsl_state_is_version(s, c.desktop, c.es) ||
               (c.extension >= 0 && s->extension_enable[c.extension]);
    // A block layout name, so it becomes a keyword where uniform blocks exist: desktop 140, ES
    // 300, or the uniform buffer extension. Elsewhere its V(110, 100) makes it reserved.
    case rule::packed:
        return glsl_state_is_version(s, 140, 300) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_uniform_buffer_object);
    // Never a keyword in ES, even with the extension enabled. Since its reserved test V(130, 0)
    // leaves ES out as well, an ES shader gets the word as an identifier. In desktop 130 without
    // the extension it is an error.
    case rule::row_major:
        return glsl_state_is_version(s, 140, 0) ||
               (glsl_ext_enabled(s, GLSL_EXT_ARB_uniform_buffer_object) && !s->es_shader);
    // Any one feature that brings layout qualifiers is enough. When none is on, the reserved
    // column is NEVER, so "layout" is free as a name, for example in desktop 120 with no
    // extensions. An extension that adds a layout qualifier to older versions needs its own line
    // here.
    case rule::layout:
        return glsl_state_is_version(s, 140, 300) ||
               glsl_ext_enabled(s, GLSL_EXT_AMD_conservative_depth) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_conservative_depth) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_explicit_attrib_location) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_explicit_uniform_location) ||
               glsl_state_has_separate_shader_objects(s) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_uniform_buffer_object) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_fragment_coord_conventions) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_shading_language_420pack) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_compute_shader) ||
               glsl_ext_enabled(s, GLSL_EXT_ARB_tessellation_shader);
    case rule::external: return glsl_ext_enabled(s, GLSL_EXT_OES_EGL_image_external);
    }
    // Reached only for a kind outside the enumerators. The switch has no default label, so
    // compilers that check for it can report a rule added without a case.
    return false;
}

// Taken from the table itself, so a new row needs no count changed; it also sizes the index below.
constexpr size_t keyword_count = sizeof(keywords) / sizeof(keywords[0]);

// The words sorted once (a thread-safe local static), searched by bisection.
const keyword *find_keyword(const char *word) {
    // Sorts pointers rather than the rows, so the table can stay const and grouped by subject.
    struct sorted_index {
        const keyword *rows[keyword_count];
        sorted_index() {
            for (size_t i = 0; i < keyword_count; i++) rows[i] = &keywords[i];
            // Plain byte order by strcmp. The search below compares the same way and must keep
            // doing so, or the bisection would miss words that are present.
            std::sort(rows, rows + keyword_count, [](const keyword *a, const keyword *b) {
                return strcmp(a->word, b->word) < 0;
            });
        }
    };
    // Built on the first lookup and only read afterwards, so later calls pay for the search alone.
    static const sorted_index index;
    // Finds the first row that is not less than the word, which need not be equal to it: "vec5"
    // lands on "void", and a word after "writeonly" lands on the end.
    const keyword *const *it = std::lower_bound(
        index.rows, index.rows + keyword_count, word,
        [](const keyword *k, const char *w) { return strcmp(k->word, w) < 0; });
    // The end test must come first, as there is no row to read there. The string comparison then
    // rejects a mere neighbour, so the result is an exact match or null.
    return it != index.rows + keyword_count && strcmp((*it)->word, word) == 0 ? *it : nullptr;
}

}  // namespace

// Decides what a scanned word is in the current language. A keyword or a reserved word leaves both
// flags false. Any other word returns IDENTIFIER with is_identifier set; classify is set too when
// its kind still depends on the symbols, which is the question glsl_lexer_classify_word answers.
int glsl_lexer_keyword(glsl_compile_state *state, const char *word, const glsl_source_location *loc,
                       bool *is_identifier, bool *classify) {
    const keyword *k = find_keyword(word);
    *is_identifier = false;
    *classify = false;
    if (k) {
        // Must come before the reserved test, because many rows meet both: "uint" in desktop 130
        // passes V(130, 300) in each column and would otherwise be rejected as reserved.
        if (holds(k->is_keyword, state)) return k->token;
        // Leaves before the end of the function so that classify stays false, unlike for other
        // words that are not keywords.
        if (k->is_keyword.kind == rule::external) {
            // Without the extension the word is a plain, unclassified identifier.
            *is_identifier = true;
            return IDENTIFIER;
        }
        // The error is reported here, and ERROR_TOK hands the failure to the caller in place of a
        // usable word. If this test fails too, the word falls through and is treated like one that
        // is not in the table.
        if (holds(k->is_reserved, state)) {
            glsl_report_error(loc, state, "illegal use of reserved word `%s'", word);
            return ERROR_TOK;
        }
    }
    *is_identifier = true;
    *classify = true;
    return IDENTIFIER;
}

// Converts the digits of an integer literal in the given base and returns the token for its
// signedness. For base 16 the text must start just after the 0x, with those two characters still
// in front of it. The length bounds the digits, but the messages print the text as a string, so it
// must also end in a null. An out-of-range literal still yields a value and a constant token.
int glsl_lexer_convert_integer(const char *text, uint32_t length, glsl_compile_state *state,
                               int32_t *value, const glsl_source_location *loc, uint32_t base) {
    // The length test keeps an empty text from being read at index -1. The suffix is not cut off:
    // u is no digit in any base up to 16, so the loop stops there by itself.
    const bool is_uint = length && (text[length - 1] == 'u' || text[length - 1] == 'U');
    // Held in 64 bits so that a value beyond 32 bits can be seen and reported instead of wrapping
    // unnoticed.
    uint64_t v = 0;
    bool saturated = false;
    for (uint32_t i = 0; i < length; i++) {
        char ch = text[i];
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            break;
        // A digit too large for the base ends the number without a message: "078" in base 8 stops
        // at the 8 and gives 7.
        if (d >= base) break;
        // Checks before multiplying, since v * base + d could wrap. In base 10 with v at
        // 1844674407370955161, a 5 still fits and gives exactly UINT64_MAX, while a 6 lowers the
        // quotient to 1844674407370955160 and saturates.
        if (v > (UINT64_MAX - d) / base) {
            saturated = true;
            // Once at the maximum the value stays there, so further digits cannot wrap it back
            // into the valid range and hide the overflow.
            v = UINT64_MAX;
        } else if (!saturated) {
            v = v * base + d;
        }
    }
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    // The message quotes the literal as written, with its 0x when it had one.
    const char *literal = base == 16 ? text - 2 : text;
    // Beyond 32 bits the stored value is just the low half: 4294967296 gives 0, and a saturated
    // literal gives -1. From desktop 130 and ES 300 this is an error; older versions get a warning
    // and go on with that value.
    if (v > 4294967295ull) {
        if (glsl_state_is_version(state, 130, 300))
            glsl_report_error(loc, state, "literal value `%s' out of range", literal);
        else
            glsl_report_warning(loc, state, "literal value `%s' out of range", literal);
    } else if (base == 10 && !is_uint && v > 2147483648ull) {
        // Only decimal literals without a suffix get here; hexadecimal and octal ones may fill all
        // 32 bits, so 0xFFFFFFFF is -1 with no warning. 3000000000 is reported as -1294967296.
        // 2147483648 itself passes silently, because -2147483648 is written as a minus sign
        // followed by that literal.
        glsl_report_warning(loc, state, "signed literal value `%s' is interpreted as %d", literal,
                            *value);
    }
    return is_uint ? UINTCONSTANT : INTCONSTANT;
}

// Picks the identifier token the grammar needs, from what is declared so far. The answer depends
// on when it is asked: the parser must have entered a declaration in the registry before a later
// use of the name is scanned, or that use still counts as new.
int glsl_lexer_classify_word(glsl_compile_state *state, const char *name) {
    // A word after a period is a field name whatever else carries that name, so this comes before
    // any symbol lookup. The mark is cleared at once because it covers one word; left set, it
    // would turn the next identifier into a field too.
    if (state->field_selection) {
        state->field_selection = 0;
        return FIELD_SELECTION;
    }
    glsl_symbol_registry *symbols = state->symbols;
    // Variables and functions are asked before types, so a name known as both a variable and a
    // type comes back as IDENTIFIER.
    if (symbols && (symbols->get_variable(name) || symbols->get_function(name))) return IDENTIFIER;
    if (symbols && symbols->get_type(name)) return TYPE_IDENTIFIER;
    // A name not declared yet, which is also the answer for every non-field word when the state
    // has no registry.
    return NEW_IDENTIFIER;
}
