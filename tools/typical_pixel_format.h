// The pixel format a typical program asks for: a double-buffered RGBA window with 24 colour,
// 24 depth and 8 stencil bits. Shared by the programs under tools/.
#pragma once
#include "os/os.h"

inline PIXELFORMATDESCRIPTOR typical_pixel_format() {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof(want);
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    want.iPixelType = PFD_TYPE_RGBA;
    want.cColorBits = 24;
    want.cDepthBits = 24;
    want.cStencilBits = 8;
    return want;
}
