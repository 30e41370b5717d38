// Film strips in the strip holders and the gaps between their frames. Strips run from the top
// of the preview to its bottom; frames follow each other down the strip.
#pragma once

#include "imaging/regions/RegionMemory.h"
#include "imaging/regions/film/CapsParameter.h"
#include "imaging/regions/film/CapsTypes.h"

// Answer bits of DetectSleeveFilmGuide.
constexpr int kStripFound = 1; // a strip of more than 50 rows
constexpr int kRoomBelow = 2;  // more than 100 rows of the window remain below it

// Finds a strip inside the search window and writes it back into `window`. `area` is the
// holder area's index, whose black-mylar flag is set when the strip ends on black mylar.
int DetectSleeveFilmGuide(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info, CapsRect* window,
                          CapsParameter* param, int area);

// The one strip window of a holder area for the model that lays its strips at fixed heights.
CapsRect DetectSleeveFilmGuidePavlet(const uint8_t* pixels, const CAPS2_IMAGE_INFO* info,
                                     const CapsRect* area, const CapsParameter* param);

// The gaps of a strip: `type` 0 positive film (dark gaps), 1 negative film (bright gaps).
// Empty when memory fails.
fv::regions::TWorkBlock<Divider> GetSleeveDivider(const CAPS2_IMAGE_INFO* info,
                                                  const uint8_t* pixels, const CapsRect* strip,
                                                  int type, const DividerParameter* p);

// Turn a row profile of n rows into 0/1 in place (1 = gap row), from its sorted copy: for
// positive film sorted ascending, for negative film descending. The sorted copy is used as
// scratch space.
void BinarizePosSleeve(uint16_t* profile, uint16_t* sorted, int64_t n, const DividerParameter* p);
void BinarizeNegSleeve(uint16_t* profile, uint16_t* sorted, int64_t n, const DividerParameter* p);

// Orders for sorting a profile: descending and ascending.
bool comp_g(uint16_t a, uint16_t b);
bool comp_l(uint16_t a, uint16_t b);

// Fills the gap list's base colours from the rows of its inner gaps; returns 0.
int CalcFilmBase(const CAPS2_IMAGE_INFO* info, const uint8_t* pixels, const CapsRect* strip,
                 Divider* d);
