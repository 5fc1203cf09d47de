// The --check comparison: a scene's probes against the frame it drew and the PNG file saved
// from it, read back with the PNG reader so that the writer is checked too.
#pragma once
#include <vector>

#include "png.h"
#include "scene.h"

// Prints one line a probe (and a line for the file as a whole); true if the file holds the
// frame exactly and every probe matches in both within its tolerance.
bool check_frame(const std::vector<probe> &probes, const rgb_image &frame, const char *png_path);
