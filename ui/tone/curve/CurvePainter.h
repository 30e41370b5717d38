// Paints a curve of 256 levels given as port points, in the current port: joined as a
// polyline on a plot wider or taller than 255 pixels, otherwise pixel by pixel so that a
// small plot shows a thin, gap-free curve (shared by the curve editor and the curve view).
#pragma once

#include "toolbox/QuickDraw.h"

namespace fv::tone {

void PaintCurvePoints(const Point (&points)[256], const RGBColor& colour, bool polyline);

} // namespace fv::tone
