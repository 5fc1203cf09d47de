// The heads-up display's calls as the window-system layer makes them: created with a
// context when TARSINE_HUD asks for one, drawn into the back buffer at each swap, destroyed
// with the context. Without TARSINE_HUD creation gives none, and drawing or destroying none
// does nothing.
#pragma once

#include "pipe/hud/hud_context.h"
