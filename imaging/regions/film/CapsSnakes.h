// Edge refinement of strip frames: each side of a frame moves onto the strongest brightness
// step near it, and the strength of that step is recorded for the scan-area choice.
#pragma once

#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// Positive film: each side goes to the largest inward rise of the mean luminance, stopping at
// the first one above MaxDiff; the rise is the side's strength (0 when there is none).
void SnakesPos(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* frame, CapsRect strip,
               const SnakesParameter* p);

// Negative film: each side goes to its largest rise or its largest drop, as their ratio says;
// with `q`, a frame with bright, even bands at both sides (a panorama) is searched further
// inside. `q` may be null.
void SnakesNeg(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* frame, CapsRect strip,
               const SnakesParameter* p, const PanoramaParameter* q);
