// Prototypes of the GL entry points (_vorn_<GL name>) used across the fixed-function files.
//
// The registry prototypes come from the generated dispatch header, so a definition whose
// parameters drift from the registry fails to link instead of silently overloading.
#pragma once
#include "dispatch/dispatch_protos.h"
#include "gl/vorn_gl.h"
