// Slide mounts and single-frame holders: frames that sit at fixed places in their holder are
// looked up rather than searched for, then each side is moved onto the nearest strong
// brightness step.
#pragma once

#include "imaging/regions/RegionMemory.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// One frame per occupied mount slot, turned the way its opening lies; positive film, format
// 1. Empty when memory fails.
fv::regions::TWorkBlock<FilmPosition>
DetectMount(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, const CapsParameter* param);

// The film area of a large-format holder (kind 2) or of the 4 x 5 holder set up for roll
// film (kind 4) as one frame when film lies in it; no frame otherwise or for another kind.
// Empty when memory fails.
fv::regions::TWorkBlock<FilmPosition> SetFramePosition(const uint8_t* pixels,
                                                       const CAPS2_IMAGE_INFO* info,
                                                       const CapsParameter* param, int kind);

// Moves each side of `rect` inward onto the first rise of the maximum luminance of more than
// `MaxDiff`, then by its adjust; sets the four edge strengths to kCapsNoEdge.
void SnakesMount(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* rect,
                 const SnakesParameter* p);
