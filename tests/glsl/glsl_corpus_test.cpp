// The oracle corpus: every shader of tests/glsl/corpus is accepted (ok_*) or rejected (bad_*)
// as glslangValidator does (tools/check_glsl_corpus.sh re-checks the oracle side). The faults
// of the bad_* shaders are ones the preprocessor, lexer, parser or conversion catch.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front_fixture.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_compile.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir_validate.h"
#include "util/pool.h"

namespace {

GLenum type_of(const std::string &name) {
    static const struct {
        const char *suffix;
        GLenum type;
    } kinds[] = {{".vert", GL_VERTEX_SHADER},          {".frag", GL_FRAGMENT_SHADER},
                 {".geom", GL_GEOMETRY_SHADER},        {".tesc", GL_TESS_CONTROL_SHADER},
                 {".tese", GL_TESS_EVALUATION_SHADER}, {".comp", GL_COMPUTE_SHADER}};
    for (const auto &k : kinds)
        if (name.size() > 5 && name.compare(name.size() - 5, 5, k.suffix) == 0) return k.type;
    return 0;
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    if (DIR *dir = opendir(VORN_GLSL_CORPUS_DIR)) {
        while (dirent *e = readdir(dir))
            if (type_of(e->d_name)) names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

TEST(GlslCorpus, AgreesWithOracle) {
    front_context fx(API_OPENGL_CORE, 450, 45);
    fx.flags()[EXT_ARB_ES2_compatibility] = 1;
    fx.flags()[EXT_ARB_ES3_compatibility] = 1;
    front_context es31(API_OPENGLES2, 310, 31);  // only an ES 3.1 context takes 3.10 ES shaders
    std::vector<std::string> names = corpus_files();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) {
        std::ifstream in(std::string(VORN_GLSL_CORPUS_DIR) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        auto *shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        shader->type = type_of(name);
        shader->stage = _vorn_shader_stage_from_type(shader->type);
        shader->source = source.data();
        const bool es310 = source.find("#version 310 es") != std::string::npos;
        glsl_compile_shader_source((es310 ? es31 : fx).ctx.get(), shader);
        const bool expect_ok = name.rfind("ok_", 0) == 0;
        EXPECT_EQ(shader->compile_status != 0, expect_ok) << name << "\n" << shader->info_log;
        // Whatever the conversion produced is well-formed IR (the validator aborts otherwise).
        if (shader->compile_status) ir_validate_tree(shader->ir);
        if (expect_ok) {
            EXPECT_FALSE(shader->ir->is_empty()) << name << ": the conversion is incomplete";
        }
        shader->source = nullptr;
        pool_free(shader);
    }
}

}  // namespace
