// The film frame search: finds the film holder on the film adapter's preview, the strips or
// mounts in it, the frames on each strip with their film type and format, and returns at
// most 60 frames.
#pragma once

#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// `mode` says which film types strips are searched for: 1 positive, 2 negative, 3 both.
// 0 the result is filled (perhaps with no frame); 3 the preview is not 48-bit or its
// transposed copy cannot be described; 4 another mode; 224 no memory; 225 no holder
// recognised (count 0). Nothing is written on 3, 4 and 224. `info` is left as it came.
int CAPS2_SearchOnPreview(CAPS2_IMAGE_INFO* info, unsigned char* pixels,
                          CAPS2_SEARCH_RESULT* result, int mode);
