// Transform-feedback objects: names, binding with counted references and the state flags.
#include "object_fixture.h"
#include "vorn/main/get_values.h"
#include "vorn/main/transform_feedback.h"

namespace {

class XfbTest : public ObjectTest {};

TEST_F(XfbTest, DefaultObjectIsCurrent) {
    ASSERT_NE(ctx->xfb.default_object, nullptr);
    EXPECT_EQ(ctx->xfb.current, ctx->xfb.default_object);
    // Two holders count here, the default_object slot and the current binding, so a fresh context
    // shows 2 rather than 1.
    EXPECT_EQ(ctx->xfb.default_object->refcount, 2);
    EXPECT_TRUE(ctx->xfb.default_object->ever_bound);
}

TEST_F(XfbTest, BindPauseResumeDelete) {
    GLuint names[2];
    _vorn_GenTransformFeedbacks(2, names);
    EXPECT_FALSE(_vorn_IsTransformFeedback(names[0]));  // not bound yet
    _vorn_BindTransformFeedback(GL_TRANSFORM_FEEDBACK, names[0]);
    EXPECT_TRUE(_vorn_IsTransformFeedback(names[0]));
    // Borrowed pointer with no reference of its own, usable only while names[0] still exists; it
    // is not read after the last delete below.
    gl_xfb_object *obj = ctx->xfb.current;
    obj->active = 1;  // begun (capture needs the program code)
    // The refused bind has to leave names[0] current, because the pause that follows acts on the
    // current object and is checked through obj.
    _vorn_BindTransformFeedback(GL_TRANSFORM_FEEDBACK, names[1]);
    EXPECT_EQ(last_message(), "glBindTransformFeedback(transform is active, or not paused)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_PauseTransformFeedback();
    EXPECT_TRUE(obj->paused);
    _vorn_PauseTransformFeedback();
    EXPECT_EQ(last_message(), "glPauseTransformFeedback(feedback not active or already paused)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_DeleteTransformFeedbacks(1, &names[0]);  // paused still counts as active
    EXPECT_EQ(last_message(), "glDeleteTransformFeedbacks(object " + std::to_string(names[0]) + " is active)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_BindTransformFeedback(GL_TRANSFORM_FEEDBACK, names[1]);  // a paused object may be left
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Resume and end take no name and work on the current object, so names[0] must be bound again
    // first.
    _vorn_BindTransformFeedback(GL_TRANSFORM_FEEDBACK, names[0]);
    _vorn_ResumeTransformFeedback();
    _vorn_EndTransformFeedback();
    EXPECT_FALSE(obj->active);
    EXPECT_TRUE(obj->ended_once);
    // The first end cleared active, so a second one has nothing to end and is refused.
    _vorn_EndTransformFeedback();
    EXPECT_EQ(last_message(), "glEndTransformFeedback(not active)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Deleting the current object returns to the default one.
    _vorn_DeleteTransformFeedbacks(1, &names[0]);
    EXPECT_EQ(ctx->xfb.current, ctx->xfb.default_object);
    // Starting at -1 makes a query that writes nothing fail the check for 0.
    GLint binding = -1;
    _vorn_GetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(XfbTest, ObjectQueries) {
    GLint v = -1;
    // Name 0 reaches the default object, so it is answered, whereas 42 was never generated and is
    // refused.
    _vorn_GetTransformFeedbackiv(0, GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE, &v);
    EXPECT_EQ(v, 0);
    _vorn_GetTransformFeedbackiv(42, GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE, &v);
    EXPECT_EQ(last_message(), "glGetTransformFeedbackiv(xfb=42: non-generated object name)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    GLint64 size = -1;
    _vorn_GetTransformFeedbacki64_v(0, GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 0, &size);
    EXPECT_EQ(size, 0);
    // Index 0 was answered above; index 4 lies outside the accepted range.
    _vorn_GetTransformFeedbacki64_v(0, GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 4, &size);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    GLuint names[1];
    // Create makes the object at once, so the name counts as an object without the bind that Gen
    // needed in BindPauseResumeDelete.
    _vorn_CreateTransformFeedbacks(1, names);
    EXPECT_TRUE(_vorn_IsTransformFeedback(names[0]));
    _vorn_BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 77);
    EXPECT_EQ(last_message(), "glBindTransformFeedback(name=77)");
    _vorn_BindTransformFeedback(GL_TEXTURE_2D, 0);
    EXPECT_EQ(last_message(), "glBindTransformFeedback(target)");
}

}  // namespace
