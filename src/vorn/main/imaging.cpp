// The imaging subset is not implemented: each entry point records GL_INVALID_OPERATION.
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

namespace {

// Records the refusal on the current context; no argument is read.
void imaging_unsupported(const char *text) {
    gl_context_record *ctx = vorn_current();
    if (ctx != nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", text);
}

}  // namespace

// One definition per line of imaging_unsupported.txt, with the registry prototype of the name.
#include "vorn/main/imaging_entries.inc"
