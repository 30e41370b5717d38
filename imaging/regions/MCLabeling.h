// Labelling of the multi-crop search: the binary image (255 background, 0 object) is cut
// into 4-connected object regions, and the regions are cleaned up so that each photograph
// becomes one filled region.
#pragma once

#include "imaging/regions/MCTypes.h"
#include "imaging/regions/RegionMemory.h"

#include <cstdint>

// One label per pixel (0 background, 1 .. n regions numbered in the order of their first
// pixel in raster order); *count = n + 1. Empty when memory runs out.
fv::regions::TWorkBlock<int32_t> Labeling(const MC_IMAGE_INFO* reduced, const uint8_t* binary,
                                          int* count);
// Renumbers the labels in use to 1 .. n in the order of their old numbers; count = n + 1.
// 0, or 224 when memory runs out.
int NomalizeLabel(const MC_IMAGE_INFO* reduced, int32_t* labels, int& count);
// Fills, merges, drops regions under minimumSize pixels and grows regions that reach two
// sides of the image out to those sides. 0, or 224 when memory runs out (the label image is
// then released).
int AfterLabelingProcess(const MC_IMAGE_INFO* reduced, fv::regions::TWorkBlock<int32_t>& labels,
                         int& count, int minimumSize);
