// A sweep over every public built-in signature: a call of each is compiled through the front
// end at every supported version and stage, without and with the extensions its availability
// test reads. A call compiles exactly where an overload takes it: its own signature where that
// is available (or another by implicit conversion); elsewhere the log says "no matching
// function for call to". The shader texts are made here from the registry.
//
// Calls are batched, one per line, so that the log's line numbers tell them apart: per
// version, stage and set of extensions one shader of the calls expected to compile and one of
// those expected to fail.
//
// With VORN_BUILTIN_SWEEP_DUMP naming a directory, every shader compiled is written there
// with the lines this front end reported errors on (tools/compare_glsl_builtins.py reads them).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "front_fixture.h"
#include "glsl/glsl_builtin_avail.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/ir.h"

namespace {

using S = glsl_language_state;

// The enable bytes the availability tests read, with their directive names.
struct extension {
    bool S::*flag;
    const char *name;
};
constexpr extension extensions[] = {
    {&S::ARB_gpu_shader5_enable, "GL_ARB_gpu_shader5"},
    {&S::ARB_gpu_shader_fp64_enable, "GL_ARB_gpu_shader_fp64"},
    {&S::ARB_shader_atomic_counters_enable, "GL_ARB_shader_atomic_counters"},
    {&S::ARB_shader_image_load_store_enable, "GL_ARB_shader_image_load_store"},
    {&S::ARB_texture_cube_map_array_enable, "GL_ARB_texture_cube_map_array"},
    {&S::ARB_texture_multisample_enable, "GL_ARB_texture_multisample"},
    {&S::ARB_texture_rectangle_enable, "GL_ARB_texture_rectangle"},
    {&S::OES_EGL_image_external_enable, "GL_OES_EGL_image_external"},
    {&S::OES_texture_3D_enable, "GL_OES_texture_3D"},
    {&S::EXT_texture_array_enable, "GL_EXT_texture_array"},
    {&S::AMD_shader_trinary_minmax_enable, "GL_AMD_shader_trinary_minmax"},
    {&S::ARB_derivative_control_enable, "GL_ARB_derivative_control"},
    {&S::ARB_shader_bit_encoding_enable, "GL_ARB_shader_bit_encoding"},
    {&S::ARB_shader_image_size_enable, "GL_ARB_shader_image_size"},
    {&S::ARB_shader_texture_lod_enable, "GL_ARB_shader_texture_lod"},
    {&S::ARB_shading_language_packing_enable, "GL_ARB_shading_language_packing"},
    {&S::ARB_texture_gather_enable, "GL_ARB_texture_gather"},
    {&S::ARB_texture_query_levels_enable, "GL_ARB_texture_query_levels"},
    {&S::ARB_texture_query_lod_enable, "GL_ARB_texture_query_lod"},
    {&S::EXT_shader_integer_mix_enable, "GL_EXT_shader_integer_mix"},
    {&S::OES_standard_derivatives_enable, "GL_OES_standard_derivatives"},
};
constexpr unsigned extension_count = sizeof extensions / sizeof extensions[0];
using extension_set = uint32_t;  // bit i: extensions[i]

constexpr const char *stage_suffix[STAGE_COUNT] = {"vert", "tesc", "tese", "geom", "frag", "comp"};

// The stages a version has: vertex and fragment always; geometry from 1.50, tessellation
// from 4.00, compute from 4.30 (ES 3.10).
bool stage_exists(bool es, unsigned version, int stage) {
    switch (stage) {
    case STAGE_VERTEX:
    case STAGE_FRAGMENT: return true;
    case STAGE_GEOMETRY: return !es && version >= 150;
    case STAGE_TESS_CTRL:
    case STAGE_TESS_EVAL: return !es && version >= 400;
    default: return es ? version >= 310 : version >= 430;
    }
}

// The extensions an availability test reads: those whose enable byte changes its answer in
// some version and stage, with every other extension off or every other one on.
extension_set extensions_read(glsl_builtin_avail_check avail) {
    static constexpr unsigned desktop[] = {110, 120, 130, 140, 150, 330, 400, 410, 420, 430, 440, 450};
    static constexpr unsigned es[] = {100, 300, 310};
    extension_set read = 0;
    auto probe = [&](bool is_es, unsigned version) {
        for (int stage = 0; stage < int(STAGE_COUNT); ++stage) {
            for (bool others : {false, true}) {
                S base;
                base.es_shader = is_es;
                base.language_version = version;
                base.stage = stage;
                for (const extension &e : extensions) base.*e.flag = others;
                for (unsigned e = 0; e < extension_count; ++e) {
                    S with = base, without = base;
                    with.*extensions[e].flag = true;
                    without.*extensions[e].flag = false;
                    if (avail(&with) != avail(&without)) read |= 1u << e;
                }
            }
        }
    };
    for (unsigned v : desktop) probe(false, v);
    for (unsigned v : es) probe(true, v);
    return read;
}

// One public signature of the sweep.
struct signature_case {
    const char *name;
    ir_function *function;
    ir_function_signature *sig;
    exec_node_list *actuals;  // a dereference of a variable of each parameter's type
    bool ever_compiled = false;
};

// What the sweep saw of one availability test.
struct predicate_seen {
    bool available = false;     // true for some call of the sweep
    bool unavailable = false;   // false for some call that can be written
    bool type_missing = false;  // false where a parameter type does not exist either
};

const glsl_type_desc *scalar_of(const glsl_type_desc *t) { return t->is_array() ? t->element : t; }

// A constant of the type: a constructor of zeros.
std::string constant_of(const glsl_type_desc *t) {
    if (!t->is_array()) return std::string(t->name) + "(0)";
    std::string s = std::string(t->element->name) + "[" + std::to_string(t->length) + "](";
    for (unsigned i = 0; i < t->length; ++i) {
        if (i != 0) s += ", ";
        s += constant_of(t->element);
    }
    return s + ")";
}

// A version, stage and set of enabled extensions.
struct point {
    front_context *fx;
    bool es;
    unsigned version;
    int stage;
    extension_set enabled;
};

// Desktop 1.10 and ES convert no argument implicitly.
bool implicit_conversions(const point &p) { return !p.es && p.version >= 120; }

bool opaque_extension_enabled(const point &p) {
    for (unsigned e = 0; e < extension_count; ++e)
        if ((p.enabled & (1u << e)) && (strcmp(extensions[e].name, "GL_ARB_shader_atomic_counters") == 0 ||
                                        strcmp(extensions[e].name, "GL_ARB_shader_image_load_store") == 0))
            return true;
    return false;
}

bool needs_layout_extension(const point &p) { return !p.es && p.version < 140 && opaque_extension_enabled(p); }

std::string header_of(const point &p) {
    std::string h = "#version ";
    h += std::to_string(p.version);
    h += p.es && p.version >= 300 ? " es\n" : "\n";
    for (unsigned e = 0; e < extension_count; ++e)
        if (p.enabled & (1u << e)) h += std::string("#extension ") + extensions[e].name + " : enable\n";
    // Below 1.40 the layout qualifiers images and atomic counters need come with an extension
    // that makes "layout" a keyword.
    if (needs_layout_extension(p)) h += "#extension GL_ARB_shading_language_420pack : enable\n";
    if (p.es) h += "precision mediump float;\nprecision mediump int;\n";
    return h;
}

// A batch of calls: declarations, then main with one call per line; each line knows the call
// it belongs to (-1: the shared lines).
struct batch {
    std::vector<std::string> decls, calls;
    std::vector<int> decl_owner, call_owner;

    void add(const point &p, const signature_case &c, int who) {
        const bool in_keyword = p.es ? p.version >= 300 : p.version >= 130;
        // Images need a format and atomic counters a binding: layout qualifiers, from 1.40
        // (ES 3.00) or through the extension the header enables.
        const bool layout = p.es ? p.version >= 300 : p.version >= 140 || needs_layout_extension(p);
        std::string call = std::string("  ") + c.name + "(";
        unsigned i = 0;
        auto declare = [&](const std::string &d) {
            decls.push_back(d);
            decl_owner.push_back(who);
        };
        for (ir_variable *param : exec_list_range<ir_variable>(c.sig->parameters)) {
            const glsl_type_desc *t = param->type;
            char name[32];
            snprintf(name, sizeof name, "a%d_%u", who, i);
            const std::string var = name;
            const ir_variable_mode m = param->mode();
            std::string arg = var;
            if (m == ir_var_function_out || m == ir_var_function_inout) {
                declare(std::string(t->name) + " " + var + ";");
            } else if (t->is_sampler()) {
                declare(std::string("uniform ") + (p.es ? "mediump " : "") + t->name + " " + var + ";");
            } else if (t->is_image()) {
                static constexpr const char *formats[] = {"r32ui", "r32i", "r32f"};
                declare((layout ? std::string("layout(") + formats[t->sampled_kind] + ") " : std::string()) + "uniform " +
                        (p.es ? "highp " : "") + t->name + " " + var + ";");
            } else if (t->base_kind == GLSL_KIND_ATOMIC_UINT) {
                declare(std::string(layout ? "layout(binding = 0) " : "") + "uniform " + (p.es ? "highp " : "") +
                        "atomic_uint " + var + ";");
            } else if (i == 0 && strncmp(c.name, "interpolateAt", 13) == 0 && p.stage == STAGE_FRAGMENT) {
                declare(std::string(in_keyword ? "in " : "varying ") + t->name + " " + var + ";");
            } else if (t->is_array() && !(p.es ? p.version >= 300 : p.version >= 120)) {
                // Without array constructors, an array variable (such calls are unavailable).
                declare(std::string(t->element->name) + " " + var + "[" + std::to_string(t->length) + "];");
            } else {
                arg = constant_of(t);
            }
            if (i != 0) call += ", ";
            call += arg;
            ++i;
        }
        calls.push_back(call + ");");
        call_owner.push_back(who);
    }

    std::string text(const std::string &header, std::vector<int> *owner) const {
        std::string s = header;
        owner->assign(1 + size_t(std::count(header.begin(), header.end(), '\n')), -1);
        for (size_t i = 0; i < decls.size(); ++i) {
            s += decls[i] + "\n";
            owner->push_back(decl_owner[i]);
        }
        s += "void main() {\n";
        owner->push_back(-1);
        for (size_t i = 0; i < calls.size(); ++i) {
            s += calls[i] + "\n";
            owner->push_back(call_owner[i]);
        }
        return s + "}\n";
    }
};

// What one compile of a batch reported, by call.
struct outcome {
    bool status = false;
    bool empty = true;          // no instructions: the conversion gave up on a construct
    std::set<int> no_match;     // calls reported as "no matching function for call to"
    std::map<int, std::string> other;  // the first other error of a call (-1: shared lines)
};

outcome compile(const point &p, const std::string &text, const std::vector<int> &owner) {
    gl_shader *shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    shader->stage = uint32_t(p.stage);
    shader->source = const_cast<char *>(text.c_str());
    glsl_compile_shader_source(p.fx->ctx.get(), shader);
    shader->source = nullptr;
    outcome r;
    r.status = shader->compile_status != 0;
    r.empty = shader->ir == nullptr || shader->ir->is_empty();
    std::set<unsigned> error_lines;
    const char *log = shader->info_log != nullptr ? shader->info_log : "";
    for (const char *at = log; *at != '\0';) {
        const char *end = strchr(at, '\n');
        const std::string line(at, end != nullptr ? size_t(end - at) : strlen(at));
        at = end != nullptr ? end + 1 : at + line.size();
        unsigned file = 0, number = 0;
        const size_t marker = line.find("): error: ");
        if (marker == std::string::npos || sscanf(line.c_str(), "%u:%u(", &file, &number) != 2) continue;
        error_lines.insert(number);
        const std::string message = line.substr(marker + 10);
        const int who = number < owner.size() ? owner[number] : -1;
        if (message.compare(0, 3, "   ") == 0) continue;  // a candidate of the line's report
        if (message.compare(0, 32, "no matching function for call to") == 0 && who >= 0)
            r.no_match.insert(who);
        else
            r.other.emplace(who, message);
    }
    if (const char *dir = getenv("VORN_BUILTIN_SWEEP_DUMP")) {
        static unsigned serial = 0;
        char name[32];
        snprintf(name, sizeof name, "%06u.%s", serial++, stage_suffix[p.stage]);
        if (FILE *f = fopen((std::string(dir) + "/" + name).c_str(), "wb")) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        if (FILE *f = fopen((std::string(dir) + "/verdicts.txt").c_str(), "ab")) {
            fprintf(f, "%s %d %d", name, p.enabled != 0 ? 1 : 0, r.status && !r.empty ? 1 : 0);
            const char *sep = " ";
            for (unsigned l : error_lines) {
                fprintf(f, "%s%u", sep, l);
                sep = ",";
            }
            fprintf(f, "\n");
            fclose(f);
        }
    }
    pool_free(shader);
    return r;
}

TEST(BuiltinSweep, EveryCallCompilesExactlyWhereAnOverloadTakesIt) {
    front_context desktop(API_OPENGL_COMPAT, 450, 45);
    front_context es(API_OPENGLES2, 310, 31);
    for (front_context *fx : {&desktop, &es})
        for (uint32_t f = 0; f < VORN_EXTENSION_FLAG_COUNT; ++f) fx->flags()[f] = f != EXT_dummy_false;
    glsl_builtin_functions_setup();
    pool_owner mem(pool_new_context());

    std::vector<signature_case> cases;
    std::map<glsl_builtin_avail_check, extension_set> reads;
    std::map<extension_set, std::vector<int>> by_extensions;  // the calls each set of directives tries
    for (unsigned n = 0; n < glsl_builtin_function_name_count; ++n) {
        const char *name = glsl_builtin_function_names[n];
        ir_function *f = glsl_builtin_lookup_function(name);
        ASSERT_NE(f, nullptr) << name;
        for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures)) {
            auto *actuals = ir_new<exec_node_list>(mem.get());
            for (ir_variable *p : exec_list_range<ir_variable>(sig->parameters))
                actuals->append_node(
                    ir_new<ir_dereference_variable>(mem.get(), ir_new<ir_variable>(mem.get(), p->type, "a", ir_var_auto)));
            const int who = int(cases.size());
            cases.push_back({name, f, sig, actuals});
            auto known = reads.find(sig->availability);
            if (known == reads.end()) known = reads.emplace(sig->availability, extensions_read(sig->availability)).first;
            const extension_set read = known->second;
            // Without directives, with each extension alone, and with all it reads.
            by_extensions[0].push_back(who);
            for (unsigned e = 0; e < extension_count; ++e)
                if (read & (1u << e)) by_extensions[1u << e].push_back(who);
            if ((read & (read - 1)) != 0) by_extensions[read].push_back(who);
        }
    }

    std::map<glsl_builtin_avail_check, predicate_seen> seen;
    std::vector<std::string> failures;
    auto fail = [&](const point &p, int who, const std::string &what) {
        std::string where = "#version ";
        where += std::to_string(p.version);
        where += p.es ? " es " : " ";
        where += stage_suffix[p.stage];
        for (unsigned e = 0; e < extension_count; ++e)
            if (p.enabled & (1u << e)) where += std::string(" ") + extensions[e].name;
        std::string sig = who >= 0 ? cases[size_t(who)].name : "(shared lines)";
        if (who >= 0) {
            sig += "(";
            unsigned i = 0;
            for (ir_variable *v : exec_list_range<ir_variable>(cases[size_t(who)].sig->parameters))
                sig += std::string(i++ ? ", " : "") + v->type->name;
            sig += ")";
        }
        failures.push_back(sig + " at " + where + ": " + what);
    };

    // The calls expected to compile; a compile that keeps no instructions is split until the
    // calls it gave up on are found.
    auto compile_passing = [&](const point &p, const std::string &header, const std::vector<int> &calls,
                               auto &&self) -> void {
        batch b;
        for (int who : calls) b.add(p, cases[size_t(who)], who);
        std::vector<int> owner;
        const outcome r = compile(p, b.text(header, &owner), owner);
        for (int who : r.no_match) fail(p, who, "no matching function");
        for (const auto &[who, message] : r.other) fail(p, who, message);
        if (r.status && r.empty && !calls.empty()) {
            if (calls.size() == 1) {
                fail(p, calls[0], "the conversion gave up on the call");
                return;
            }
            const auto half = calls.begin() + std::ptrdiff_t(calls.size() / 2);
            self(p, header, std::vector<int>(calls.begin(), half), self);
            self(p, header, std::vector<int>(half, calls.end()), self);
            return;
        }
        if (r.status)
            for (int who : calls) cases[size_t(who)].ever_compiled = true;
    };

    // The plan: per version, stage and set of directives the calls of each kind. A version
    // whose plan repeats the previous version's (no test and no type changes between them)
    // is left out.
    struct plan {
        point p;
        std::string header;
        std::vector<int> passing, failing, converting;
    };
    std::vector<plan> plans;
    for (front_context *fx : {&desktop, &es}) {
        glsl_compile_state *versions = fx->state();
        std::string previous;
        for (uint32_t v = 0; v < versions->num_supported_versions; ++v) {
            const glsl_supported_version version = versions->supported_versions[v];
            if ((version.es != 0) != (fx == &es)) continue;
            std::vector<plan> planned;
            std::string fingerprint;
            std::set<std::string> stages_seen;
            for (int stage = 0; stage < int(STAGE_COUNT); ++stage) {
                if (!stage_exists(version.es != 0, version.version, stage)) continue;
                std::string stage_fingerprint;
                std::vector<plan> stage_planned;
                std::vector<int8_t> base_kind(cases.size());  // each call's outcome without directives
                for (const auto &[enabled, tried] : by_extensions) {
                    plan pl{{fx, version.es != 0, version.version, stage, enabled}, "", {}, {}, {}};
                    const point &p = pl.p;
                    pl.header = header_of(p);
                    pool_owner scratch(pool_new_context());
                    glsl_compile_state *st = glsl_compile_state_init(glsl_compile_state_alloc(scratch.get()),
                                                                     fx->ctx.get(), stage, scratch.get());
                    glsl_compile_state_parse(st, (pl.header + "void main() { }\n").c_str());
                    if (st->error != 0) {
                        fail(p, -1, std::string("the empty shader fails: ") + st->info_log);
                        continue;
                    }
                    for (int who : tried) {
                        signature_case &c = cases[size_t(who)];
                        const bool available = c.sig->is_available(st);
                        bool types = true;
                        for (ir_variable *param : exec_list_range<ir_variable>(c.sig->parameters))
                            types = types && st->symbols->get_type(scalar_of(param->type)->name) != nullptr;
                        ir_function_signature *m = types ? c.function->matching_signature(st, c.actuals, true) : nullptr;
                        const bool converted = m != nullptr && !ir_param_lists_equal_types(&m->parameters, &c.sig->parameters);
                        const int kind = !types ? 0 : converted && !implicit_conversions(p) ? 1 : m != nullptr ? 2 : 3;
                        stage_fingerprint += char('0' + kind + (available ? 4 : 0));
                        // With directives, only the calls whose outcome they change.
                        if (enabled == 0)
                            base_kind[size_t(who)] = int8_t(kind + (available ? 4 : 0));
                        else if (base_kind[size_t(who)] == kind + (available ? 4 : 0))
                            continue;
                        // A call that cannot be written: an extension enabled before its types
                        // exist, an image below 1.30, where no format can be declared for it, or
                        // a constant array argument without array constructors.
                        if (types && !p.es && p.version < 130)
                            for (ir_variable *param : exec_list_range<ir_variable>(c.sig->parameters))
                                if (param->type->is_image()) types = false;
                        if (types && !(p.es ? p.version >= 300 : p.version >= 120))
                            for (ir_variable *param : exec_list_range<ir_variable>(c.sig->parameters))
                                if (param->type->is_array() && param->mode() == ir_var_const_in) types = false;
                        if (!types) {
                            if (!available) seen[c.sig->availability].type_missing = true;
                            continue;
                        }
                        if (available && (m == nullptr || converted))
                            fail(p, who, "available but matching takes another overload");
                        (kind == 1 ? pl.converting : kind == 2 ? pl.passing : pl.failing).push_back(who);
                        (available ? seen[c.sig->availability].available : seen[c.sig->availability].unavailable) = true;
                    }
                    stage_planned.push_back(std::move(pl));
                }
                fingerprint += char('A' + stage) + stage_fingerprint;
                // A stage where every call fares as in an earlier stage of the version is left out.
                if (stages_seen.insert(stage_fingerprint).second)
                    for (plan &pl : stage_planned) planned.push_back(std::move(pl));
            }
            if (fingerprint == previous) continue;
            previous = fingerprint;
            for (plan &pl : planned) plans.push_back(std::move(pl));
        }
    }

    for (const plan &pl : plans) {
        const point &p = pl.p;
        if (!pl.passing.empty()) compile_passing(p, pl.header, pl.passing, compile_passing);
        // Calls whose matched overload converts an argument where the language converts
        // nothing implicitly (ES, 1.10): the call converts it and compiles like any other.
        if (!pl.converting.empty()) compile_passing(p, pl.header, pl.converting, compile_passing);
        if (!pl.failing.empty()) {
            batch b;
            for (int who : pl.failing) b.add(p, cases[size_t(who)], who);
            std::vector<int> owner;
            const outcome r = compile(p, b.text(pl.header, &owner), owner);
            for (int who : pl.failing)
                if (r.no_match.count(who) == 0) fail(p, who, "compiles, or fails otherwise");
            for (const auto &[who, message] : r.other) fail(p, who, message);
        }
    }

    for (const signature_case &c : cases)
        if (!c.ever_compiled) failures.push_back(std::string(c.name) + ": a signature that never compiled");
    for (const auto &[avail, s] : seen) {
        if (!s.available) failures.push_back("an availability test never true in the sweep");
        if (avail != avail_always && !s.unavailable && !s.type_missing)
            failures.push_back("an availability test never false in the sweep");
    }
    std::string report;
    for (size_t i = 0; i < failures.size() && i < 60; ++i) report += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first:\n" << report;
}

}  // namespace
