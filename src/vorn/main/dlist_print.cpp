// The list printer: a debugging aid that prints one list, instruction by instruction.
#include "vorn/main/dlist_save.h"
#include "vorn/main/enums.h"

const char *list_enum_name(GLenum value) { return _vorn_lookup_enum_name(value); }

namespace {

// Row i of a column-major matrix: m[i], m[i+4], m[i+8], m[i+12].
void list_print_matrix(FILE *f, const gl_list_node *m) {
    // The elements of one row lie four nodes apart, so a translation kept in m[12], m[13] and
    // m[14] shows up as the last column of the first three rows.
    for (int i = 0; i < 4; ++i)
        fprintf(f, "  %8f %8f %8f %8f\n", double(m[i].f), double(m[i + 4].f), double(m[i + 8].f),
                double(m[i + 12].f));
}

// Walks the nodes with the same stepping rules as execute_list but executes nothing, and it does
// not descend into extension payloads except through their print callback.
void print_list(gl_context_record *ctx, GLuint name, FILE *f) {
    // Name 0 is not looked up and is reported like a name without a list.
    gl_list_record *list = name != 0 ? _vorn_acquire_list(ctx, name) : nullptr;
    if (list == nullptr) {
        fprintf(f, "%u is not a display list ID\n", name);
        return;
    }
    fprintf(f, "START-LIST %u, address %p\n", name, static_cast<void *>(list->head));
    const gl_list_ext_opcodes *ext = ctx->list.ext;
    const gl_list_node *n = list->head;
    for (bool done = false; !done;) {
        const int32_t op = n->opcode;
        if (op >= LIST_OP_EXT_FIRST) {
            const uint32_t index = static_cast<uint32_t>(op - LIST_OP_EXT_FIRST);
            if (ext == nullptr || index >= ext->count) {
                fprintf(f, "ERROR IN DISPLAY LIST: opcode = %d, address = %p\n", op, static_cast<const void *>(n));
                // Leaves the loop rather than the function, so the list reference is still
                // released. No END-LIST line appears in this case.
                break;
            }
            // An extension opcode without a print callback is passed over silently, but its nodes
            // are still skipped.
            if (ext->info[index].print != nullptr) ext->info[index].print(ctx, const_cast<gl_list_node *>(n + 1), f);
            n += ext->info[index].node_count;
            continue;
        }
        switch (op) {
        case LIST_OP_CONTINUE:
            fprintf(f, "DISPLAY-LIST-CONTINUE\n");
            n = static_cast<const gl_list_node *>(list_get_ptr(n + 1));
            continue;
        case LIST_OP_END_OF_LIST:
            fprintf(f, "END-LIST %u\n", name);
            done = true;
            continue;
        case LIST_OP_ERROR:
            fprintf(f, "Error: %s %s\n", list_enum_name(n[1].ui), static_cast<const char *>(list_get_ptr(n + 2)));
            break;
#include "vorn/main/dlist_print.inc"
        default:
            // The sign is tested first because a negative opcode would index before the table. A
            // node count of 0 has to stop the walk: n would not advance and the loop would never
            // end.
            if (op < 0 || list_node_counts[op] == 0) {
                fprintf(f, "ERROR IN DISPLAY LIST: opcode = %d, address = %p\n", op, static_cast<const void *>(n));
                done = true;
                continue;
            }
            fprintf(f, "command %d, %u operands\n", op, unsigned{list_node_counts[op]});
            break;
        }
        n += list_node_counts[op];
    }
    _vorn_unref_list(ctx, list);
}

}  // namespace

void _vorn_print_list(gl_context_record *ctx, GLuint list) {
    print_list(ctx, list, stdout);
    fflush(stdout);
}

void _vorn_print_display_list(GLuint list) {
    // Without a current context nothing is printed.
    gl_context_record *ctx = vorn_current();
    if (ctx != nullptr) _vorn_print_list(ctx, list);
}
