// The hook through which the shader machines report a shader that ran past its loop budget.
//
// The GL core installs a function that reads the calling thread's current context (the one
// whose draw ran the shader: shaders run on the drawing thread) and reports the program of
// that stage there. Until a hook is installed nothing happens.
#pragma once
#include <stdint.h>

enum class util_shader_stage : uint8_t { vertex, geometry, fragment };

typedef void (*util_shader_budget_hook_fn)(util_shader_stage stage, uint32_t iterations);

void util_set_shader_budget_hook(util_shader_budget_hook_fn hook);
// Calls the installed hook, if any: a run of the stage's shader ended its loops after the
// given number of iterations.
void util_report_shader_budget_spent(util_shader_stage stage, uint32_t iterations);
