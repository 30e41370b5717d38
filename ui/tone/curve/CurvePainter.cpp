#include "ui/tone/curve/CurvePainter.h"

#include <cstdlib>

namespace fv::tone {

void PaintCurvePoints(const Point (&points)[256], const RGBColor& colour, bool polyline) {
    RGBForeColor(&colour);
    Point prev = points[0];
    if (polyline) {
        MoveTo(prev.h, prev.v);
        for (int i = 1; i < 256; ++i)
            LineTo(points[i].h, points[i].v);
        return;
    }
    // A flat step sets one pixel, a rising or falling step paints its vertical run and moves
    // one column on half way.
    SetCPixel(prev.h, prev.v, &colour);
    for (int i = 1; i < 256; ++i) {
        const Point p = points[i];
        if (p.h == prev.h)
            continue;
        if (p.v == prev.v) {
            SetCPixel(prev.h, prev.v, &colour);
        } else {
            const int dir = p.v > prev.v ? 1 : -1;
            const int run = std::abs(p.v - prev.v);
            short h = prev.h;
            for (int k = 0; k <= run; ++k) {
                if (k == (run + 1) / 2)
                    ++h;
                SetCPixel(h, short(prev.v + k * dir), &colour);
            }
        }
        prev = p;
    }
    SetCPixel(prev.h, prev.v, &colour);
}

} // namespace fv::tone
