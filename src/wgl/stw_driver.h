// The driver (Drv) functions the library exports, through which the system's opengl32.dll
// uses it as an installable client driver.
#pragma once
#include "gl/vorn_wgl.h"
#include "os/os.h"

extern "C" {
BOOL WINAPI DrvCopyContext(ULONG_PTR source, ULONG_PTR destination, UINT mask);
ULONG_PTR WINAPI DrvCreateContext(HDC hdc);
ULONG_PTR WINAPI DrvCreateLayerContext(HDC hdc, INT layer);
BOOL WINAPI DrvDeleteContext(ULONG_PTR handle);
BOOL WINAPI DrvDescribeLayerPlane(HDC hdc, INT format, INT plane, UINT size, LAYERPLANEDESCRIPTOR *lpd);
LONG WINAPI DrvDescribePixelFormat(HDC hdc, INT index, ULONG size, PIXELFORMATDESCRIPTOR *pfd);
int WINAPI DrvGetLayerPaletteEntries(HDC hdc, INT plane, INT start, INT count, COLORREF *entries);
PROC WINAPI DrvGetProcAddress(LPCSTR name);
BOOL WINAPI DrvPresentBuffers(HDC hdc, void *data);
BOOL WINAPI DrvRealizeLayerPalette(HDC hdc, INT plane, BOOL realize);
BOOL WINAPI DrvReleaseContext(ULONG_PTR handle);
void WINAPI DrvSetCallbackProcs(INT count, PROC *callbacks);
const void *WINAPI DrvSetContext(HDC hdc, ULONG_PTR handle, void *callback);
int WINAPI DrvSetLayerPaletteEntries(HDC hdc, INT plane, INT start, INT count, const COLORREF *entries);
BOOL WINAPI DrvSetPixelFormat(HDC hdc, LONG index);
BOOL WINAPI DrvShareLists(ULONG_PTR first, ULONG_PTR second);
BOOL WINAPI DrvSwapBuffers(HDC hdc);
BOOL WINAPI DrvSwapLayerBuffers(HDC hdc, UINT planes);
BOOL WINAPI DrvValidateVersion(ULONG version);
}
