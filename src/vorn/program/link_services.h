// What the link driver's uniform bridge and the state tracker's link hook use of the
// program-object API and of the shading-language linker: the link driver, the leaf walk over a
// uniform's members, the slots a stage's code reads and writes, the stage layout copy, and the
// driver copies of uniform values.
#pragma once
#include "glsl/glsl_program_object.h"
#include "glsl/linker/link_resource_walk.h"
#include "glsl/linker/linker.h"
#include "vorn/main/glsl_link.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/uniforms.h"
