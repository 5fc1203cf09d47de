// The WGL extension functions handed out by procedure lookup.
#pragma once
#include <atomic>

#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"
#include "os/os.h"
#include "wgl/stw_driver.h"

extern "C" {
const char *WINAPI wglGetExtensionsStringARB(HDC hdc);
const char *WINAPI wglGetExtensionsStringEXT(void);
BOOL WINAPI wglGetPixelFormatAttribivARB(HDC hdc, int pixel_format, int layer, UINT count, const int *attributes,
                                         int *values);
BOOL WINAPI wglGetPixelFormatAttribfvARB(HDC hdc, int pixel_format, int layer, UINT count, const int *attributes,
                                         FLOAT *values);
BOOL WINAPI wglChoosePixelFormatARB(HDC hdc, const int *int_attribs, const FLOAT *float_attribs, UINT max_formats,
                                    int *formats, UINT *count);
HGLRC WINAPI wglCreateContextAttribsARB(HDC hdc, HGLRC share, const int *attribs);
HPBUFFERARB WINAPI wglCreatePbufferARB(HDC hdc, int pixel_format, int width, int height, const int *attribs);
HDC WINAPI wglGetPbufferDCARB(HPBUFFERARB pbuffer);
int WINAPI wglReleasePbufferDCARB(HPBUFFERARB pbuffer, HDC hdc);
BOOL WINAPI wglDestroyPbufferARB(HPBUFFERARB pbuffer);
BOOL WINAPI wglQueryPbufferARB(HPBUFFERARB pbuffer, int attribute, int *value);
BOOL WINAPI wglSwapIntervalEXT(int interval);
int WINAPI wglGetSwapIntervalEXT(void);

// The exported WGL and driver functions.
HGLRC WINAPI wglCreateContext(HDC hdc);
HGLRC WINAPI wglCreateLayerContext(HDC hdc, int layer);
BOOL WINAPI wglDeleteContext(HGLRC ctx);
BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC ctx);
HGLRC WINAPI wglGetCurrentContext(void);
HDC WINAPI wglGetCurrentDC(void);
PROC WINAPI wglGetProcAddress(LPCSTR name);
BOOL WINAPI wglShareLists(HGLRC first, HGLRC second);
BOOL WINAPI wglCopyContext(HGLRC src, HGLRC dst, UINT mask);
int WINAPI wglChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR *pfd);
int WINAPI wglDescribePixelFormat(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR *pfd);
int WINAPI wglGetPixelFormat(HDC hdc);
BOOL WINAPI wglSetPixelFormat(HDC hdc, int index, const PIXELFORMATDESCRIPTOR *pfd);
BOOL WINAPI wglSwapBuffers(HDC hdc);
BOOL WINAPI wglSwapLayerBuffers(HDC hdc, UINT planes);
}

// The create/delete pair wglCreateContextAttribsARB goes through.
typedef HGLRC(WINAPI *stw_create_context_fn)(HDC);
typedef BOOL(WINAPI *stw_delete_context_fn)(HGLRC);
// Windows names it; the host's window-system layer has no use for it elsewhere.
#ifndef ERROR_INVALID_OPERATION
#define ERROR_INVALID_OPERATION 4317
#endif

// Set by any thread that creates a context and read by wglCreateContextAttribsARB.
extern std::atomic<stw_create_context_fn> stw_recorded_create_context;
extern std::atomic<stw_delete_context_fn> stw_recorded_delete_context;
// The recorded creation is this library's own wglCreateContext.
bool stw_recorded_pair_is_own(stw_create_context_fn create);
