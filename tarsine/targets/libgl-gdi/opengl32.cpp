// The one library: links every subsystem; its exports are fixed by the generated list.
//
// The library entry point and the GDI target operations join with the window-system layer.
#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"
