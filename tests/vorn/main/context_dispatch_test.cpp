// A context with its execute table installed: calls through the current dispatch table,
// and the begin/end table between glBegin and glEnd.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"
#include "test_driver.h"
#include "vorn/main/context.h"

namespace {

TEST(ContextDispatch, ExecuteTableReachesTheCore) {
    test_driver_reset();
    gl_context_record *ctx = test_create_context();
    _vorn_install_dispatch_tables(ctx);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    dispatch_table *table = dispatch_current_table();
    ASSERT_EQ(table, ctx->exec_table);
    const GLubyte *vendor = dispatch_get_GetString(table)(GL_VENDOR);
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(vendor)), "Orvel Tane");
    dispatch_get_Flush(table)();
    EXPECT_EQ(test_driver.flush_calls, 1);
    EXPECT_EQ(dispatch_get_GetError(table)(), GLenum(GL_NO_ERROR));
    _vorn_destroy_context(ctx);
}

TEST(ContextDispatch, BeginEndTableKeepsQueriesAndRefusesTheRest) {
    test_driver_reset();
    gl_context_record *ctx = test_create_context();
    _vorn_install_dispatch_tables(ctx);
    ASSERT_NE(ctx->begin_end_table, nullptr);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    dispatch_table *be = ctx->begin_end_table;
    const int32_t get_string = dispatch_slot_by_name("glGetString");
    ASSERT_GE(get_string, 0);
    EXPECT_NE(be->entry[get_string], dispatch_noop_entry(get_string));
    EXPECT_EQ(be->entry[get_string], ctx->exec_table->entry[get_string]);
    ctx->driver.exec_primitive[0] = 4;  // as glBegin(GL_TRIANGLES) leaves it
    // glGetString reaches its real entry, which refuses inside glBegin/glEnd itself.
    EXPECT_EQ(dispatch_get_GetString(be)(GL_VENDOR), nullptr);
    EXPECT_EQ(ctx->error_value, GLenum(GL_INVALID_OPERATION));
    ctx->error_value = GL_NO_ERROR;
    // glGetError is a no-op entry there: "GetError(invalid call)".
    EXPECT_EQ(dispatch_get_GetError(be)(), GLenum(0));
    EXPECT_EQ(ctx->error_value, GLenum(GL_INVALID_OPERATION));
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    _vorn_destroy_context(ctx);
}

}  // namespace
