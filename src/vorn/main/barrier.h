// glMemoryBarrier, glMemoryBarrierByRegion and glTextureBarrier: forwarded to the driver.
#pragma once
#include "gl/vorn_gl.h"

void GLAPIENTRY _vorn_MemoryBarrier(GLbitfield barriers);
void GLAPIENTRY _vorn_MemoryBarrierByRegion(GLbitfield barriers);
// Behind both glTextureBarrier and glTextureBarrierNV.
void GLAPIENTRY _vorn_TextureBarrierNV(void);
