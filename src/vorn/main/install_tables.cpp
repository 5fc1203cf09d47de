// _vorn_install_dispatch_tables: fills a new context's execute table and its save table. Kept apart because the execute-table builder refers to every subsystem.
#include "dispatch/install_context.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"

void _vorn_install_dispatch_tables(gl_context_record *ctx) {
    dispatch_install_exec(ctx);
    // The begin/end table was made at set-up from the then empty execute table: copy the
    // entries that stay callable between glBegin and glEnd again, now that they exist.
    if (ctx->begin_end_table != nullptr) _vorn_copy_beginend_entries(ctx, ctx->begin_end_table);
    if (ctx->save_table != nullptr) _vorn_build_save_dispatch(ctx);
}
