// Last step of the multi-crop search: a rectangle, possibly slanted, is fitted to every
// region from its extreme points; rectangles with a near-right corner that collide with no
// picture already kept and are long enough on both sides become pictures of the result.
#pragma once

#include "imaging/regions/MCParam.h"
#include "imaging/regions/MCTypes.h"

#include <cstdint>

// Fills the result (count, entries 0 .. count - 1) from the label image; `count` is the label
// count (regions plus one). Always 0.
int Selection(const MC_IMAGE_INFO* reduced, const int32_t* labels, int count,
              MC_SEARCH_RESULT* result, const MC_PARAM* param);

// Set 0: the pixels with the smallest x + y, smallest y - x, largest x + y and largest y - x.
// Set 1: the left-most, top-most, right-most and bottom-most pixel. Ties go to the first pixel
// in raster order.
void GetRectanglePoint(const MC_IMAGE_INFO* reduced, const int32_t* labels, int32_t label,
                       MC_POINT points[2][4]);
// 0 when a rectangle was fitted into corners[4]; 1 when no corner has an angle strictly
// between minAngle and maxAngle (degrees), corners then holding set 0.
int NomalizeRect(MC_POINT* corners, const MC_POINT points[2][4], double minAngle, double maxAngle);
void CalcPointMinMax(const MC_POINT* corners, MC_POINT& min, MC_POINT& max);
// 1 when one of the candidate's corners lies inside the kept quadrilateral or on its border.
int ColigionDetect(const MC_PICTURE_INFO& candidate, const MC_PICTURE_INFO& kept);
// 1 when both sides at the first corner, truncated, are at least MinLength long.
int CheckRect(const MC_PICTURE_INFO* picture, const MC_PARAM* param);
// The angle between two vectors in radians; 2 pi when either is (0, 0).
double CalcAngle(int32_t ux, int32_t uy, int32_t vx, int32_t vy);
double CalcLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
