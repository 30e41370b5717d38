// The multi-crop search: finds the photographs lying on the glass in a flatbed preview and
// returns, for each, the corners of the slanted rectangle it occupies, plus the bounding box
// of all of them. The search reduces the preview to about the settings' working resolution,
// removes dark scanner edges, separates the bright, flat, unsaturated background from the
// objects, labels and cleans up the object regions and fits rectangles to them.
#pragma once

#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCTypes.h"
#include "imaging/regions/RegionMemory.h"

// Searches the image (8-bit gray or 24-bit colour rows of `rowBytes` bytes) with the current
// settings. 0 when the search ran to its end (result->count may be 1: no picture); 224 when
// the depth is not 8 or 24 bits, the reduced image would be smaller than 12 x 12 pixels, the
// settings do not fit the image (see MC_CheckSearchParam) or memory runs out. The caller
// zeroes the result first; on a failure it keeps what the caller put in it.
int MC_SearchOnImage(MC_IMAGE_INFO* image, void* pixels, MC_SEARCH_RESULT* result);

// True when the settings can drive a search of an image of this resolution whose reduced
// size is `reduced`: a working resolution between 1 and the image's resolutions, and every
// band of the edge cleaning and of the side filling inside the reduced image.
bool MC_CheckSearchParam(const MC_PARAM& param, const MC_IMAGE_INFO& image,
                         const MC_IMAGE_INFO& reduced);

// Saturation: the largest minus the smallest 16-bit channel.
int32_t calcSaturation(const Pixel48& p);

// The 8-bit to linear 16-bit table: 65535 x (i / 255)^1.8, truncated.
const uint16_t* MC_LinearTable();

// The preprocessed image: the source reduced by whole blocks, linearised to 16 bits, with its
// dark left and top edges cleaned. Fills the reduced width and height; empty on failure.
fv::regions::TWorkBlock<Pixel48> ImagePreprocessing(const MC_IMAGE_INFO* image, const void* pixels,
                                                    MC_IMAGE_INFO* reduced, const MC_PARAM* param);
// The binary image of the preprocessed one: 255 background, 0 object; empty on failure.
fv::regions::TWorkBlock<uint8_t> WhiteBlack4Book(const MC_IMAGE_INFO* reduced, const Pixel48* image,
                                                 const MC_PARAM* param);
