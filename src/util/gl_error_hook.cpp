// The installed GL error hook of the foundation utilities.
#include "util/gl_error_hook.h"

#include <atomic>

namespace {
std::atomic<util_gl_error_hook_fn> installed_hook{nullptr};
}  // namespace

void util_set_gl_error_hook(util_gl_error_hook_fn hook) {
    installed_hook.store(hook, std::memory_order_release);
}

void util_record_gl_error(unsigned error, const char *format, const char *arg) {
    if (util_gl_error_hook_fn hook = installed_hook.load(std::memory_order_acquire))
        hook(error, format, arg);
}
