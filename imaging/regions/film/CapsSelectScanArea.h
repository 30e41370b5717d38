// The area scanned for a found frame: the frame itself, the largest area of an aspect ratio
// inside it, a target size grown from the frame towards its weaker edges, or a target size
// placed by the frame.
#pragma once

#include "imaging/regions/film/CapsTypes.h"

// Mode 1: no further argument. Mode 2: double ratio (height / width). Modes 3 and 4: int
// target height, int target width. Returns 0, 4 for another mode, 5 when no area of the
// ratio fits (mode 2). Writes the frame's area fields; mode 3 may mark strong edges.
int CAPS2_SelectScanArea(CAPS2_FRAME_INFO* frame, int mode, ...);
