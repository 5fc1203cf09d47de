// A bare context record for the format rules: only the API kind, the version and the
// extension flags are read.
#pragma once
#include <memory>

#include "vorn/main/context.h"

inline std::unique_ptr<gl_context_record> format_rules_context(uint32_t api, uint32_t version) {
    auto ctx = std::make_unique<gl_context_record>();
    ctx->api = api;
    ctx->version = version;
    return ctx;
}
