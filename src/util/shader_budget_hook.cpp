// The installed shader loop-budget hook.
#include "util/shader_budget_hook.h"

#include <atomic>

namespace {
// One atomic pointer holds the hook; storing null turns reporting off again.
std::atomic<util_shader_budget_hook_fn> installed_hook{nullptr};
}  // namespace

void util_set_shader_budget_hook(util_shader_budget_hook_fn hook) {
    installed_hook.store(hook, std::memory_order_release);
}

void util_report_shader_budget_spent(util_shader_stage stage, uint32_t iterations) {
    // Loaded once, so the pointer tested is the one called.
    if (util_shader_budget_hook_fn hook = installed_hook.load(std::memory_order_acquire)) hook(stage, iterations);
}
