// Drawing in the current port: lines, rectangles, ovals, rounded rectangles and regions,
// single pixels, and regions recorded from drawn outlines.
//
// Paint uses the pen's pattern and mode, Fill a given pattern in patCopy, Erase the
// background pattern in patCopy, Invert exchanges every colour with its complement, Frame
// draws the outline with the pen (inside the shape, pen-size thick). A pattern's set bits
// take the foreground colour, its clear bits the background colour. Lines are drawn by the
// pen's rectangle hanging below and right of each point, both end points included. While a
// region is open (OpenRgn), lines and frames add outlines to it instead of drawing.
#pragma once

#include "toolbox/QuickDrawTypes.h"

void LineTo(short h, short v);
void Line(short dh, short dv);

void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);

void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);

void FrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void PaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void EraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void InvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void FillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat);

void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);

// One pixel in the given colour (clipped like any drawing) and its colour read back.
void SetCPixel(short h, short v, const RGBColor* color);
void GetCPixel(short h, short v, RGBColor* color);

// Starts recording a region in the current port; CloseRgn puts the area enclosed by the
// recorded lines (even-odd rule) and framed shapes into `dstRgn` and stops recording.
void OpenRgn();
void CloseRgn(RgnHandle dstRgn);

namespace fv::qd {

class RegionData;

// The pixels of an oval or rounded rectangle inscribed in `r` (symmetric about its centre).
RegionData RoundRectShape(const Rect& r, int ovalWidth, int ovalHeight);
// The ring a frame draws: the shape less the shape inset by the pen.
RegionData FrameShape(const Rect& r, int ovalWidth, int ovalHeight, int penWidth, int penHeight);

} // namespace fv::qd
