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

// Prototypes as in the Khronos registry; the text is the unbounded form's name where it differs.
void GLAPIENTRY _vorn_ColorTable(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const void *table) { imaging_unsupported("glColorTable"); }
void GLAPIENTRY _vorn_ColorTableParameterfv(GLenum target, GLenum pname, const GLfloat *params) { imaging_unsupported("glColorTableParameterfv"); }
void GLAPIENTRY _vorn_ColorTableParameteriv(GLenum target, GLenum pname, const GLint *params) { imaging_unsupported("glColorTableParameteriv"); }
void GLAPIENTRY _vorn_CopyColorTable(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) { imaging_unsupported("glCopyColorTable"); }
void GLAPIENTRY _vorn_GetColorTable(GLenum target, GLenum format, GLenum type, void *table) { imaging_unsupported("glGetColorTable"); }
void GLAPIENTRY _vorn_GetColorTableParameterfv(GLenum target, GLenum pname, GLfloat *params) { imaging_unsupported("glGetColorTableParameterfv"); }
void GLAPIENTRY _vorn_GetColorTableParameteriv(GLenum target, GLenum pname, GLint *params) { imaging_unsupported("glGetColorTableParameteriv"); }
void GLAPIENTRY _vorn_ColorSubTable(GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const void *data) { imaging_unsupported("glColorSubTable"); }
void GLAPIENTRY _vorn_CopyColorSubTable(GLenum target, GLsizei start, GLint x, GLint y, GLsizei width) { imaging_unsupported("glCopyColorSubTable"); }
void GLAPIENTRY _vorn_ConvolutionFilter1D(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const void *image) { imaging_unsupported("glConvolutionFilter1D"); }
void GLAPIENTRY _vorn_ConvolutionFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *image) { imaging_unsupported("glConvolutionFilter2D"); }
void GLAPIENTRY _vorn_ConvolutionParameterf(GLenum target, GLenum pname, GLfloat params) { imaging_unsupported("glConvolutionParameterf"); }
void GLAPIENTRY _vorn_ConvolutionParameterfv(GLenum target, GLenum pname, const GLfloat *params) { imaging_unsupported("glConvolutionParameterfv"); }
void GLAPIENTRY _vorn_ConvolutionParameteri(GLenum target, GLenum pname, GLint params) { imaging_unsupported("glConvolutionParameteri"); }
void GLAPIENTRY _vorn_ConvolutionParameteriv(GLenum target, GLenum pname, const GLint *params) { imaging_unsupported("glConvolutionParameteriv"); }
void GLAPIENTRY _vorn_CopyConvolutionFilter1D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) { imaging_unsupported("glCopyConvolutionFilter1D"); }
void GLAPIENTRY _vorn_CopyConvolutionFilter2D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height) { imaging_unsupported("glCopyConvolutionFilter2D"); }
void GLAPIENTRY _vorn_GetConvolutionFilter(GLenum target, GLenum format, GLenum type, void *image) { imaging_unsupported("glGetConvolutionFilter"); }
void GLAPIENTRY _vorn_GetConvolutionParameterfv(GLenum target, GLenum pname, GLfloat *params) { imaging_unsupported("glGetConvolutionParameterfv"); }
void GLAPIENTRY _vorn_GetConvolutionParameteriv(GLenum target, GLenum pname, GLint *params) { imaging_unsupported("glGetConvolutionParameteriv"); }
void GLAPIENTRY _vorn_GetSeparableFilter(GLenum target, GLenum format, GLenum type, void *row, void *column, void *span) { imaging_unsupported("glGetSeparableFilter"); }
void GLAPIENTRY _vorn_SeparableFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *row, const void *column) { imaging_unsupported("glSeparableFilter2D"); }
void GLAPIENTRY _vorn_GetHistogram(GLenum target, GLboolean reset, GLenum format, GLenum type, void *values) { imaging_unsupported("glGetHistogram"); }
void GLAPIENTRY _vorn_GetHistogramParameterfv(GLenum target, GLenum pname, GLfloat *params) { imaging_unsupported("glGetHistogramParameterfv"); }
void GLAPIENTRY _vorn_GetHistogramParameteriv(GLenum target, GLenum pname, GLint *params) { imaging_unsupported("glGetHistogramParameteriv"); }
void GLAPIENTRY _vorn_GetMinmax(GLenum target, GLboolean reset, GLenum format, GLenum type, void *values) { imaging_unsupported("glGetMinmax"); }
void GLAPIENTRY _vorn_GetMinmaxParameterfv(GLenum target, GLenum pname, GLfloat *params) { imaging_unsupported("glGetMinmaxParameterfv"); }
void GLAPIENTRY _vorn_GetMinmaxParameteriv(GLenum target, GLenum pname, GLint *params) { imaging_unsupported("glGetMinmaxParameteriv"); }
void GLAPIENTRY _vorn_Histogram(GLenum target, GLsizei width, GLenum internalformat, GLboolean sink) { imaging_unsupported("glHistogram"); }
void GLAPIENTRY _vorn_Minmax(GLenum target, GLenum internalformat, GLboolean sink) { imaging_unsupported("glMinmax"); }
void GLAPIENTRY _vorn_ResetHistogram(GLenum target) { imaging_unsupported("glResetHistogram"); }
void GLAPIENTRY _vorn_ResetMinmax(GLenum target) { imaging_unsupported("glResetMinmax"); }
void GLAPIENTRY _vorn_GetnColorTableARB(GLenum target, GLenum format, GLenum type, GLsizei bufSize, void *table) { imaging_unsupported("glGetnColorTableARB"); }
void GLAPIENTRY _vorn_GetnConvolutionFilterARB(GLenum target, GLenum format, GLenum type, GLsizei bufSize, void *image) { imaging_unsupported("glGetConvolutionFilter"); }
void GLAPIENTRY _vorn_GetnHistogramARB(GLenum target, GLboolean reset, GLenum format, GLenum type, GLsizei bufSize, void *values) { imaging_unsupported("glGetHistogram"); }
void GLAPIENTRY _vorn_GetnMinmaxARB(GLenum target, GLboolean reset, GLenum format, GLenum type, GLsizei bufSize, void *values) { imaging_unsupported("glGetMinmax"); }
void GLAPIENTRY _vorn_GetnSeparableFilterARB(GLenum target, GLenum format, GLenum type, GLsizei rowBufSize, void *row, GLsizei columnBufSize, void *column, void *span) { imaging_unsupported("glGetSeparableFilter"); }
