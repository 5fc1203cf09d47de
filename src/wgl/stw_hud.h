// The heads-up display's calls as the window-system layer makes them. No overlay is built
// into this library yet: creation gives none, and drawing or destroying none does nothing.
#pragma once

struct hud_overlay;
struct pipe_context;
struct pipe_resource;
struct cso_binder;

inline hud_overlay *hud_overlay_create(pipe_context *, cso_binder *) { return nullptr; }
inline void hud_overlay_draw(hud_overlay *, pipe_resource *) {}
inline void hud_overlay_destroy(hud_overlay *) {}
