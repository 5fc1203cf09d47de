// Intrastage linking: the shaders of one stage become one linked shader whose calls all reach
// signatures of its own; and the static recursion check over a call graph.
#include <string.h>
#include <algorithm>

#include <string>
#include <vector>

#include "glsl/ast_to_ir.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_version.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include <algorithm>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_stage.h"
#include "util/hash_table.h"
#include "util/pool.h"

namespace {

// Joins the compiled shaders of one stage into a new linked shader. link_intrastage_shaders runs
// the cross-shader checks, clones the instruction list of the shader that defines main, moves its
// top-level statements to the front of main and adds those of the other shaders behind them.
// call_link_visitor then walks the result, copies in called functions whose bodies the linked
// shader lacks and ties global variables together by name. The linked shader's symbol registry is
// the shared state of these steps, so it has to be rebuilt from the cloned list before they start.
// The recursion check stands apart and prunes a call graph.
bool is_declared_variable(ir_instruction *ir) {
    ir_variable *v = ir->as_variable();
    return v && v->mode() != ir_var_temporary;
}

// A defined or intrinsic signature of the name among the registries, whose built-in-ness is
// use_builtin; by matching actual parameters, or by parameter types when formals is set.
ir_function_signature *link_find_defined_signature(const char *name, const exec_node_list *params, bool formals,
                                                   glsl_symbol_registry **regs, uint32_t count, bool use_builtin) {
    // Registries are tried in order and null entries are passed over, so the caller's order sets
    // the priority. A registry offers one candidate: if that is a bare prototype or of the wrong
    // kind, the search goes on to the next registry.
    for (uint32_t i = 0; i < count; i++) {
        if (!regs[i]) continue;
        ir_function *f = regs[i]->get_function(name);
        if (!f) continue;
        ir_function_signature *sig = nullptr;
        if (formals) {
            for (ir_function_signature *s : exec_list_range<ir_function_signature>(f->signatures)) {
                if (ir_param_lists_equal_types(&s->parameters, params)) {
                    sig = s;
                    break;
                }
            }
        } else {
            sig = f->matching_signature(nullptr, params, true);
        }
        if (sig && (sig->defined || sig->intrinsic) && sig->is_builtin() == use_builtin) return sig;
    }
    return nullptr;
}

class call_link_visitor : public ir_hierarchical_visitor {
public:
    gl_glsl_program *prog;
    void *mem;
    glsl_symbol_registry **regs;
    uint32_t count;
    gl_shader *linked;
    bool success = true;
    // Variables whose declarations the walk has passed, keyed by pointer. They belong to the
    // linked shader already, so dereferences of them stay as they are. The constructor cannot
    // report a failed allocation, so link_resolve_calls tests this field before the walk.
    hash_table *locals;

    call_link_visitor(gl_glsl_program *p, void *m, glsl_symbol_registry **r, uint32_t n, gl_shader *l)
        : prog(p),
          mem(m),
          regs(r),
          count(n),
          linked(l),
          locals(hash_table_create(64, hash_table_hash_pointer, hash_table_pointers_differ)) {}
    ~call_link_visitor() override { hash_table_destroy(locals); }

    ir_visitor_status visit_variable(ir_variable *v) override {
        hash_table_insert(locals, v, v);
        return walk_continue;
    }

    // If main calls f and f calls g, g is copied during the walk of f's copy, before main's call
    // is pointed at f. A call whose target is already complete in the linked shader is just
    // redirected.
    ir_visitor_status enter_call(ir_call *call) override {
        const char *name = call->callee_name();
        glsl_symbol_registry *own = linked->symbols;
        if (ir_function_signature *sig =
                link_find_defined_signature(name, &call->callee->parameters, true, &own, 1, call->calls_builtin)) {
            call->callee = sig;
            return walk_continue;
        }
        ir_function_signature *found =
            link_find_defined_signature(name, &call->parameters, false, regs, count, call->calls_builtin);
        if (!found) {
            link_report_error(prog, LM_UNRESOLVED, name);
            success = false;
            return walk_stop;
        }
        ir_function *f = own->get_function(name);
        if (!f) {
            f = ir_new<ir_function>(mem, name);
            if (!f) return out_of_memory();
            own->add_global_function(f);
            linked->ir->append_node(f);
        }
        ir_function_signature *sig = nullptr;
        for (ir_function_signature *s : exec_list_range<ir_function_signature>(f->signatures)) {
            if (ir_param_lists_equal_types(&s->parameters, &call->callee->parameters)) {
                sig = s;
                break;
            }
        }
        // A prototype in the linked shader is filled in place, so other calls that point at it
        // gain the body too. If the signature found is built-in and the call is not, or the
        // reverse, it is left alone and a new one is added beside it.
        if (!sig || sig->is_builtin() != call->calls_builtin) {
            sig = ir_new<ir_function_signature>(mem, call->callee->return_type, found->availability);
            if (!sig) return out_of_memory();
            f->add_signature(sig);
        }
        // One map serves both parameters and body, so that the copied body refers to the copied
        // parameters. This is why the parameters are cloned first.
        hash_table *remap = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
        if (!remap) return out_of_memory();
        sig->parameters.make_empty();
        for (ir_instruction *p : exec_list_range<ir_instruction>(found->parameters))
            if (ir_instruction *c = p->clone(mem, remap)) sig->parameters.append_node(c);
        sig->intrinsic = found->intrinsic;
        if (found->defined) {
            sig->body.make_empty();
            for (ir_instruction *b : exec_list_range<ir_instruction>(found->body))
                if (ir_instruction *c = b->clone(mem, remap)) sig->body.append_node(c);
            // Set before the walk below. A function that calls itself then finds this signature in
            // the linked shader and goes no further; with the flag still clear, the inner call
            // would copy the body again without end.
            sig->defined = true;
        }
        hash_table_destroy(remap);
        // The copy's own calls and globals are resolved in turn.
        if (sig->accept_hierarchical(this) == walk_stop && !success) return walk_stop;
        call->callee = sig;
        return walk_continue;
    }

    // Runs after enter_call has settled the callee, so the formals are those of the final
    // signature. An array passed whole takes over the highest index used inside the function: with
    // the formal's max_access at 5 and the argument's at 2, the argument goes to 5.
    ir_visitor_status leave_call(ir_call *call) override {
        ir_for_each_call_argument(call, [](ir_variable *formal, ir_rvalue *actual) {
            ir_dereference_variable *d = actual->as_dereference_variable();
            if (formal->type->is_array() && d && d->var->type->is_array() && formal->max_access > d->var->max_access)
                d->var->max_access = formal->max_access;
            return false;
        });
        return walk_continue;
    }

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (hash_table_find(locals, d->var)) return walk_continue;
        ir_variable *var = linked->symbols->get_variable(d->var->name);
        if (var) {
            if (var->type->is_array()) {
                if (d->var->max_access > var->max_access) var->max_access = d->var->max_access;
                // An unsized declaration takes the size another shader gives: float a[] here and
                // float a[4] there become float a[4]. A size already present is kept.
                if (var->type->length == 0 && d->var->type->is_array() && d->var->type->length != 0)
                    var->type = d->var->type;
            }
            if (var->is_interface_instance() && var->member_max_access && d->var->member_max_access) {
                for (uint32_t i = 0; i < var->iface_type->length; i++)
                    if (d->var->member_max_access[i] > var->member_max_access[i])
                        var->member_max_access[i] = d->var->member_max_access[i];
            }
        } else {
            // The first use of a global that the linked shader lacks brings in its declaration, at
            // the head of the list so that it precedes the code using it. Entering it in the
            // registry makes later uses share this one copy.
            var = static_cast<ir_variable *>(d->var->clone(mem, nullptr));
            if (!var) return out_of_memory();
            linked->symbols->add_variable(var);
            linked->ir->prepend_node(var);
        }
        d->var = var;
        return walk_continue;
    }

private:
    // walk_stop ends the walk, but success is what link_resolve_calls returns, so both have to be
    // set.
    ir_visitor_status out_of_memory() {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        success = false;
        return walk_stop;
    }
};

// Repoints the dereferences of copied code at the target shader's variables.
class remap_visitor : public ir_hierarchical_visitor {
public:
    gl_shader *target;
    // Maps an original temporary to its copy. Temporaries are matched by pointer because the
    // registry does not hold them.
    hash_table *temps;
    void *mem;
    remap_visitor(gl_shader *t, hash_table *m, void *mc) : target(t), temps(m), mem(mc) {}

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (d->var->mode() == ir_var_temporary) {
            if (auto *v = static_cast<ir_variable *>(hash_table_find(temps, d->var))) d->var = v;
            return walk_continue;
        }
        ir_variable *existing = target->symbols->get_variable(d->var->name);
        if (!existing) {
            existing = static_cast<ir_variable *>(d->var->clone(mem, nullptr));
            if (!existing) return walk_continue;
            target->symbols->add_variable(existing);
            target->ir->prepend_node(existing);
        }
        d->var = existing;
        return walk_continue;
    }
};

// Clones the top-level statements of one shader after at and returns the last node inserted, so
// that the caller can chain the next shader behind it. Functions and declared variables are left
// out: call resolution copies the former, and lookup by name brings in the latter on demand.
exec_node *link_copy_code_into_main(void *mem, exec_node_list *list, exec_node *at, gl_shader *target) {
    hash_table *temps = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    if (!temps) return at;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) {
        if (ir->as_function() || is_declared_variable(ir)) continue;
        ir_instruction *copy = ir->clone(mem, nullptr);
        if (!copy) continue;
        if (ir_variable *v = ir->as_variable()) {
            // A temporary's declaration precedes its uses in the list, so the entry exists by the
            // time the statements using it are remapped. The table takes the value first and the
            // key second.
            hash_table_insert(temps, copy, v);
        } else {
            remap_visitor r(target, temps, mem);
            copy->accept_hierarchical(&r);
        }
        at->link_after(copy);
        // Moving the insertion point along keeps source order; linking each copy after a fixed
        // node would reverse it.
        at = copy;
    }
    hash_table_destroy(temps);
    return at;
}

// Compares each shader with those after it, so a pair is examined once, and stops at the first
// clash. Overloads with different parameter types may be spread over the shaders, and prototypes
// may stand beside one definition.
bool multiply_defined(gl_glsl_program *prog, gl_shader **shaders, uint32_t count) {
    for (uint32_t i = 0; i + 1 < count; i++) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*shaders[i]->ir)) {
            ir_function *f = ir->as_function();
            if (!f) continue;
            for (uint32_t j = i + 1; j < count; j++) {
                ir_function *other = shaders[j]->symbols ? shaders[j]->symbols->get_function(f->name) : nullptr;
                if (!other) continue;
                for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures)) {
                    if (!sig->defined || sig->is_builtin()) continue;
                    for (ir_function_signature *o : exec_list_range<ir_function_signature>(other->signatures)) {
                        if (!ir_param_lists_equal_types(&sig->parameters, &o->parameters)) continue;
                        if (o->defined && !o->is_builtin()) {
                            link_report_error(prog, LM_MULTIPLY_DEFINED, f->name);
                            return true;
                        }
                        break;
                    }
                }
            }
        }
    }
    return false;
}

// Call graph of the recursion check: one node per signature.
struct call_node {
    ir_function_signature *sig;
    // Links are indices into the node vector, since growth of the vector moves the nodes and would
    // break pointers. A repeated call adds a repeated link, which does not alter the pruning.
    std::vector<size_t> callees, callers;
    bool removed = false;
};

class has_recursion_visitor : public ir_hierarchical_visitor {
public:
    std::vector<call_node> nodes;
    hash_table *index;   // signature -> node index + 1
    size_t current = 0;  // node index + 1, 0 outside signatures

    has_recursion_visitor() : index(hash_table_create(64, hash_table_hash_pointer, hash_table_pointers_differ)) {}
    ~has_recursion_visitor() override { hash_table_destroy(index); }

    // Returns the index plus one, because the table answers null for a missing key and index 0
    // would look the same. The first signature gets 1 and sits at nodes[0].
    size_t node_of(ir_function_signature *sig) {
        if (void *p = hash_table_find(index, sig)) return reinterpret_cast<uintptr_t>(p);
        nodes.push_back(call_node{sig, {}, {}});
        hash_table_insert(index, reinterpret_cast<void *>(static_cast<uintptr_t>(nodes.size())), sig);
        return nodes.size();
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        current = node_of(sig);
        return walk_continue;
    }
    ir_visitor_status leave_function_signature(ir_function_signature *) override {
        current = 0;
        return walk_continue;
    }
    ir_visitor_status enter_call(ir_call *call) override {
        // Top-level code cannot be called, so its calls cannot close a cycle and need no link.
        if (current == 0) return walk_continue;
        const size_t callee = node_of(call->callee);
        nodes[current - 1].callees.push_back(callee - 1);
        nodes[callee - 1].callers.push_back(current - 1);
        return walk_continue;
    }

    // Prunes every node that has no callee or no caller left, until nothing changes.
    void prune() {
        auto live = [&](const std::vector<size_t> &links) {
            for (size_t l : links)
                if (!nodes[l].removed) return true;
            return false;
        };
        // Removing one node can strip another of its last live link, hence the repeated passes.
        // With main calling a, a calling b and b calling a, main goes for want of a caller while a
        // and b hold each other. What stays lies on a cycle or on a path between cycles.
        for (bool progress = true; progress;) {
            progress = false;
            for (call_node &n : nodes) {
                if (n.removed) continue;
                if (!live(n.callees) || !live(n.callers)) {
                    n.removed = true;
                    progress = true;
                }
            }
        }
    }
};

template <typename Report>
void report_recursion(exec_node_list *instructions, Report &&report) {
    has_recursion_visitor v;
    if (!v.index) return;
    v.run(instructions);
    v.prune();
    for (const call_node &n : v.nodes) {
        if (n.removed) continue;
        std::string text = glsl_signature_text(n.sig->return_type, n.sig->function_name(), &n.sig->parameters);
        report(text.c_str());
    }
}

}  // namespace

// Temporaries are left out, so a lookup by name cannot return one. Null symbols are accepted,
// which lets link_rebuild_symbol_registry pass on a failed create; its caller has to test for
// that.
void link_declare_toplevel_symbols(glsl_symbol_registry *symbols, exec_node_list *instructions) {
    if (!symbols || !instructions) return;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        if (ir_function *f = ir->as_function())
            symbols->add_global_function(f);
        else if (is_declared_variable(ir))
            symbols->add_variable(ir->as_variable());
    }
}

void link_rebuild_symbol_registry(gl_shader *linked) {
    linked->symbols = glsl_symbol_registry::create(linked);
    link_declare_toplevel_symbols(linked->symbols, linked->ir);
}

// Matches against an empty parameter list and requires a body, so a mere prototype of main does
// not count. Null symbols give null.
ir_function_signature *glsl_find_main_signature(glsl_symbol_registry *symbols) {
    ir_function *f = symbols ? symbols->get_function("main") : nullptr;
    if (!f) return nullptr;
    exec_node_list none;
    ir_function_signature *sig = f->matching_signature(nullptr, &none, false);
    return sig && sig->defined ? sig : nullptr;
}

// Returns false once an error has been reported. The linked shader may be partly resolved by then,
// so the caller discards it.
bool link_resolve_calls(void *mem, gl_glsl_program *prog, gl_shader *linked, glsl_symbol_registry **regs,
                        uint32_t count) {
    call_link_visitor v(prog, mem, regs, count, linked);
    if (!v.locals) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    v.run(linked->ir);
    return v.success;
}

void glsl_report_static_recursion(glsl_compile_state *state, exec_node_list *instructions) {
    report_recursion(instructions, [&](const char *text) {
        glsl_source_location none{};
        glsl_report_error(&none, state, LM_STATIC_RECURSION_COMPILE, text);
    });
}

void link_report_static_recursion(gl_glsl_program *prog, exec_node_list *instructions) {
    report_recursion(instructions, [&](const char *text) { link_report_error(prog, LM_STATIC_RECURSION_LINK, text); });
}

// Returns null as soon as a check or a step fails. The checks come first, while there is no
// partial shader to delete.
gl_shader *link_intrastage_shaders(void *mem, glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader **shaders,
                                   uint32_t count) {
    link_check_global_agreement(prog, shaders, count, false);
    if (!prog->link_status) return nullptr;
    link_check_blocks_within_stage(prog, shaders, count);
    if (!prog->link_status) return nullptr;
    gl_uniform_block_entry *blocks = nullptr;
    const uint32_t num_blocks = link_uniform_blocks(mem, prog, shaders, count, &blocks);
    if (!prog->link_status) return nullptr;
    if (multiply_defined(prog, shaders, count)) return nullptr;

    gl_shader *main_shader = nullptr;
    // The first shader with a defined main becomes the base. A second definition has already been
    // refused by multiply_defined.
    for (uint32_t i = 0; i < count && !main_shader; i++)
        if (glsl_find_main_signature(shaders[i]->symbols)) main_shader = shaders[i];
    if (!main_shader) {
        link_report_error(prog, LM_LACKS_MAIN, link_stage_name(shaders[0]->stage));
        return nullptr;
    }

    gl_shader *linked = link_new_shader(ctx, main_shader->type);
    if (!linked) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return nullptr;
    }
    linked->version = main_shader->version;
    linked->is_es = main_shader->is_es;
    linked->compile_status = 1;
    linked->ir = exec_node_list_alloc(linked);
    if (!linked->ir) {
        link_delete_shader(ctx, linked);
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return nullptr;
    }
    ir_list_clone_into(mem, linked->ir, main_shader->ir);
    // A copy of the list the compile's rounds left is as settled as that list: the copy's own
    // digest lets the linker's rounds start from the compile's memo while its code is the same.
    if (const glsl_settled_rounds *s = main_shader->settled_rounds;
        s != nullptr && !s->linked && ir_list_digest(main_shader->ir) == s->digest) {
        if (auto *copy = static_cast<glsl_settled_rounds *>(pool_zalloc(linked, sizeof(glsl_settled_rounds)))) {
            *copy = *s;
            copy->digest = ir_list_code_digest(linked->ir);
            linked->settled_rounds = copy;
        }
    }

    if (num_blocks) {
        // Reparenting ties the block array's lifetime to the linked shader, which the list below
        // needs because its entries point into that array.
        pool_reparent(linked, blocks);
        auto **list = static_cast<gl_uniform_block_entry **>(pool_zalloc_array(linked, sizeof(void *), num_blocks));
        if (!list) {
            link_delete_shader(ctx, linked);
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return nullptr;
        }
        for (uint32_t i = 0; i < num_blocks; i++) list[i] = &blocks[i];
        linked->linked.uniform_blocks = list;
        linked->linked.num_uniform_blocks = num_blocks;
    }

    link_merge_stage_layouts(prog, linked, shaders, count);
    link_rebuild_symbol_registry(linked);
    if (!linked->symbols) {
        link_delete_shader(ctx, linked);
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return nullptr;
    }

    ir_function_signature *main_sig = glsl_find_main_signature(linked->symbols);
    // Starting at the head sentinel puts the moved statements before main's own first statement,
    // so global initializers run first. Top-level a = 1; b = a; lands in that order ahead of the
    // body. main_sig exists because the base shader was chosen for its defined main.
    exec_node *at = &main_sig->body.head_sentinel;
    for (exec_node *n = linked->ir->head(), *next; !n->is_tail_sentinel(); n = next) {
        next = n->next;
        ir_instruction *ir = ir_instruction::from_link(n);
        if (ir->as_function() || is_declared_variable(ir)) continue;
        n->unlink();
        at->link_after(n);
        at = n;
    }
    for (uint32_t i = 0; i < count; i++)
        if (shaders[i] != main_shader) at = link_copy_code_into_main(mem, shaders[i]->ir, at, linked);

    std::vector<glsl_symbol_registry *> regs;
    for (uint32_t i = 0; i < count; i++) regs.push_back(shaders[i]->symbols);
    // Each shader holds a reference to the built-in shader it was compiled against, so a
    // release since then leaves those in place; a shader that used built-ins without one
    // links against the current built-in shader, held by a reference of its own.
    bool unheld = false;
    for (uint32_t i = 0; i < count; i++) {
        if (shaders[i]->uses_builtin_functions == 0) continue;
        if (shaders[i]->builtin_reference == nullptr) {
            unheld = true;
            continue;
        }
        glsl_symbol_registry *held = shaders[i]->builtin_reference->shader->symbols;
        // Shaders may share one built-in shader. Searching from position count on, behind the
        // shaders' own registries, adds its registry once.
        if (std::find(regs.begin() + std::ptrdiff_t(count), regs.end(), held) == regs.end()) regs.push_back(held);
    }
    glsl_builtin_shader_data *library = unheld ? glsl_builtin_shader_acquire() : nullptr;
    if (library) regs.push_back(library->symbols);
    const bool resolved = link_resolve_calls(mem, prog, linked, regs.data(), static_cast<uint32_t>(regs.size()));
    // The library is needed while bodies are being copied out of it. Dropping the reference here,
    // ahead of the test for failure, releases it on both outcomes.
    if (library) glsl_builtin_shader_unref(library);
    if (!resolved) {
        link_delete_shader(ctx, linked);
        return nullptr;
    }

    // From here on the copied functions are in the list and the types and highest accesses of
    // shared arrays have been merged, so these steps see the whole stage.
    if (linked->stage == STAGE_GEOMETRY)
        link_size_geometry_inputs(prog, linked, link_gs_input_vertices(prog->stage_results.gs_input_type));
    if (ctx && ctx->limits.vertex_id_zero_based && linked->stage == STAGE_VERTEX) lower_vertex_id(linked);
    if (linked->stage == STAGE_TESS_CTRL) link_check_barrier_use(prog, linked);
    link_size_arrays(linked);
    return linked;
}
