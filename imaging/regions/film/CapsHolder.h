// The two decisions that look at a whole preview or a whole frame: which film holder lies on
// the glass, and whether the film in a single-frame holder is negative or positive.
#pragma once

#include "imaging/regions/RegionMemory.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// The holder kind (EHolderKind): the guide template whose open cells see the darkest
// 16-fold reduced preview, or kHolderDebug, kHolderNone, kHolderNoMemory. A template whose
// runs do not cover the reduced preview takes no part.
int DetectFilmGuide(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                    const CapsParameter* param);

// A list with `in`'s first frame typed negative or positive by its colours, or with no frame
// when the frame is empty light, dark or flat. Empty when memory fails.
fv::regions::TWorkBlock<FilmPosition>
DetectNegPosType(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, const FilmPosition* in);
