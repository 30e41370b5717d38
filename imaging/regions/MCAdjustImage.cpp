/*
 * Cuts a tilted picture out of a scan and returns it upright in a block of its own. MC_AdjustImage
 * picks the pixel type from the depth; AdjustAs then runs Rotate, which resamples the picture with
 * a margin around it, and Trimming, which removes that margin again. Trimming lets Snakes move the
 * four sides inwards to the strongest change of brightness, and may run it a second time to take
 * off a white frame. Both stages read the settings of MC_GetParam, whose BasisResolution is the
 * unit of the corners and of the trimming distances.
 */
#include "imaging/regions/MCAdjustImage.h"

#include "imaging/regions/MCSearch.h"
#include "imaging/regions/MCSelection.h"
#include "imaging/regions/RegionMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>

using fv::regions::TWorkBlock;

namespace {

constexpr int64_t kOne = 4096; // one pixel in 12-bit fixed point
constexpr int32_t kMarginUnits = 5;

// rowBytes counts bytes and may include padding, so the step to a row is made on a byte pointer,
// not in pixels.
template <class T>
const T* RowOf(const MC_IMAGE_INFO* image, const T* pixels, int32_t y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(pixels) +
                                      int64_t(y) * image->rowBytes);
}

// Bilinear mix of four neighbours with 12-bit fractions. fx * fy is shifted back to 12 bits so
// that all terms have one scale. With 100 on the left, 200 on the right, fx 2048 and fy 0, v is
// 204800, which adds 50 and gives 150.
int32_t Blend(int32_t p00, int32_t p10, int32_t p01, int32_t p11, int32_t fx, int32_t fy) {
    const int32_t v =
        (p00 - p10 - p01 + p11) * ((fx * fy) >> 12) - (p00 - p10) * fx - (p00 - p01) * fy;
    return (p00 + (v >> 12)) & 0xff;
}

// Saturates where the cast would be undefined; NaN fails the first test and becomes the minimum.
int32_t Trunc32(double v) {
    if (!(v > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The search range of one side, clipped to the lines that exist.
struct SRange {
    int32_t first;
    int32_t last; // inclusive, in the direction of the search
    int32_t step;
    bool Empty() const { return step > 0 ? first > last : first < last; }
};

// Cuts only the ends that can leave the image, so a range wholly outside turns empty: 120 to 130
// in 100 lines becomes 120 to 99.
SRange Clip(SRange r, int32_t lines) {
    if (r.step > 0) {
        r.first = std::max(r.first, 0);
        r.last = std::min(r.last, lines - 1);
    } else {
        r.first = std::min(r.first, lines - 1);
        r.last = std::max(r.last, 0);
    }
    return r;
}

// Finds, going inwards over `range`, the first line after the largest change of mean
// brightness; a bright band stops at the first change above maxDiff. `lineMean` gives the
// mean of one line. Returns `none` when no line changes.
template <class LineMean>
int32_t SearchEdge(SRange range, double bandMean, double maxDiff, double whiteTh, int32_t none,
                   LineMean lineMean) {
    if (range.Empty())
        return none;
    // Two 8-bit means cannot differ by more than 256, so a dark band is searched to its end for
    // the largest change. A NaN band mean compares false and takes maxDiff.
    const double limit = bandMean < whiteTh ? 256.0 : maxDiff;
    double prev = lineMean(range.first);
    double best = 0;
    int32_t position = none;
    for (int32_t x = range.first;; x += range.step) {
        const double cur = lineMean(x);
        // With line means of 250, 250, 100 and 90 and a maxDiff of 40, the third line gives a
        // change of 150, becomes the position and ends the search of a bright band. The strict
        // comparison keeps the earlier of two equal changes, and a NaN mean never counts as one.
        if (std::fabs(prev - cur) > best) {
            best = std::fabs(prev - cur);
            position = x;
        }
        prev = cur;
        if (best > limit || x == range.last)
            break;
    }
    return position;
}

} // namespace

// x and y are 12-bit fixed point: 6144 is column 1 plus half a pixel. The right and lower
// neighbours are read too, so the last column and row count as outside and give mid-gray.
Pixel8 GetPixelColor(const MC_IMAGE_INFO* image, const Pixel8* pixels, int64_t x, int64_t y) {
    const int64_t ix = x >> 12;
    const int64_t iy = y >> 12;
    if (ix < 0 || ix + 1 >= image->width || iy < 0 || iy + 1 >= image->height)
        return Pixel8{128};
    const int32_t fx = int32_t(x & 4095);
    const int32_t fy = int32_t(y & 4095);
    const Pixel8* r0 = RowOf(image, pixels, int32_t(iy)) + ix;
    const Pixel8* r1 = RowOf(image, pixels, int32_t(iy + 1)) + ix;
    return Pixel8{uint8_t(Blend(r0[0].gray, r0[1].gray, r1[0].gray, r1[1].gray, fx, fy))};
}

// Same bounds and weights as for gray, applied to each channel on its own.
Pixel24 GetPixelColor(const MC_IMAGE_INFO* image, const Pixel24* pixels, int64_t x, int64_t y) {
    const int64_t ix = x >> 12;
    const int64_t iy = y >> 12;
    if (ix < 0 || ix + 1 >= image->width || iy < 0 || iy + 1 >= image->height)
        return Pixel24{128, 128, 128};
    const int32_t fx = int32_t(x & 4095);
    const int32_t fy = int32_t(y & 4095);
    const Pixel24* r0 = RowOf(image, pixels, int32_t(iy)) + ix;
    const Pixel24* r1 = RowOf(image, pixels, int32_t(iy + 1)) + ix;
    Pixel24 p;
    p.red = uint8_t(Blend(r0[0].red, r0[1].red, r1[0].red, r1[1].red, fx, fy));
    p.green = uint8_t(Blend(r0[0].green, r0[1].green, r1[0].green, r1[1].green, fx, fy));
    p.blue = uint8_t(Blend(r0[0].blue, r0[1].blue, r1[0].blue, r1[1].blue, fx, fy));
    return p;
}

template <class T>
double CalcMean(const MC_IMAGE_INFO* image, const T* pixels, int32_t left, int32_t top,
                int32_t right, int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min<int32_t>(right, image->width);
    bottom = std::min<int32_t>(bottom, image->height);
    // NaN makes the comparisons in SearchEdge and CheckWhiteFrame false, so an empty area yields
    // neither an edge nor a frame.
    if (right <= left || bottom <= top)
        return std::numeric_limits<double>::quiet_NaN();
    int64_t sum = 0;
    for (int32_t y = top; y < bottom; ++y) {
        const T* row = RowOf(image, pixels, y);
        for (int32_t x = left; x < right; ++x)
            sum += CalcLuminance(row[x]);
    }
    return double(sum) / (double(right - left) * double(bottom - top));
}

// Works on a grid that has the vertical resolution in both directions, so that turning keeps right
// angles when the two resolutions differ; ratio converts to real columns. Corner 0 to corner 1
// gives the direction and the width, corner 0 to corner 3 only the height. resultPixels is written
// on success only.
template <class T>
int Rotate(const MC_IMAGE_INFO* source, const T* pixels, MC_IMAGE_INFO* result, T** resultPixels,
           const MC_PICTURE_INFO* picture, MC_POINT margin) {
    const MC_PARAM& param = MC_GetParam();
    if (param.BasisResolution < 1)
        return kMCOutOfMemory;
    const double sx = double(source->xResolution) / param.BasisResolution;
    const double sy = double(source->yResolution) / param.BasisResolution;
    if (!(sy > 0))
        return kMCOutOfMemory;
    const double ratio = sx / sy;
    auto scaled = [&](const MC_POINT& c) {
        return MC_POINT{Trunc32((double(c.x) - source->originX) * sy),
                        Trunc32((double(c.y) - source->originY) * sy)};
    };
    const MC_POINT P0 = scaled(picture->corner[0]);
    const MC_POINT P1 = scaled(picture->corner[1]);
    const MC_POINT P3 = scaled(picture->corner[3]);
    const double a = CalcLength(P0.x, P0.y, P1.x, P1.y);
    const double b = CalcLength(P0.x, P0.y, P3.x, P3.y);
    if (!(a > 0) || !(b > 0) || !(ratio > 0))
        return kMCOutOfMemory;
    // Unit vector along the top edge in 12-bit fixed point: corners 300 columns and 400 rows apart
    // give 2457 and 3276.
    const int64_t ux = int64_t((double(P1.x) - P0.x) * kOne / a);
    const int64_t uy = int64_t((double(P1.y) - P0.y) * kOne / a);
    const double width = 2.0 * margin.x + std::trunc(a * ratio);
    const double height = 2.0 * margin.y + std::trunc(b);
    // Width, height and rowBytes are stored in 16 bits, so larger results are refused here; at
    // three bytes per pixel the width ends at 21845. Written this way, the test refuses NaN too.
    if (!(width >= 0 && width <= 65535 && height >= 0 && height <= 65535))
        return kMCOutOfMemory;
    const int32_t w = int32_t(width);
    const int32_t h = int32_t(height);
    if (int64_t(w) * sizeof(T) > 65535)
        return kMCOutOfMemory;
    TWorkBlock<T> out(uint64_t(w) * h);
    if (!out)
        return kMCOutOfMemory;

    // Starts outside corner 0 by the margin: for an upright picture, with ux 4096, uy 0 and
    // margins of 20, 20 pixels to the left and 20 up.
    int64_t X0 = int64_t(P0.x) * kOne - (ux - uy) * margin.x;
    int64_t Y0 = int64_t(P0.y) * kOne - (uy + ux) * margin.y;
    // A result column is 1 / ratio of a grid column. At 600 by 300 dpi ratio is 2 and an upright
    // picture steps by 2048, which the multiplication by ratio in the loop turns into one source
    // column.
    const int64_t stepX = int64_t(double(ux) / ratio);
    const int64_t stepY = int64_t(double(uy) / ratio);
    // The margin of a picture lying at the scanned area's edge reaches past the source. Where
    // the source's edge is the bright background, the background goes on there: the mid-gray
    // fill would draw an edge of its own, which the trimming takes for the picture's, keeping
    // the background inside. Where the picture itself runs to the edge, the fill marks its end.
    const double background = param.WhiteTh;
    // The last coordinates GetPixelColor can still interpolate: for a width of 100, 405503, which
    // is column 98 and a fraction of 4095.
    const int64_t lastX = std::max<int64_t>(0, (int64_t(source->width) - 1) * kOne - 1);
    const int64_t lastY = std::max<int64_t>(0, (int64_t(source->height) - 1) * kOne - 1);
    for (int32_t row = 0; row < h; ++row) {
        int64_t X = X0;
        int64_t Y = Y0;
        T* dst = out.Get() + int64_t(row) * w;
        for (int32_t col = 0; col < w; ++col) {
            const int64_t x = int64_t(double(X) * ratio);
            const int64_t inX = std::clamp<int64_t>(x, 0, lastX);
            const int64_t inY = std::clamp<int64_t>(Y, 0, lastY);
            dst[col] = GetPixelColor(source, pixels, x, Y);
            if (inX != x || inY != Y) {
                const T edge = GetPixelColor(source, pixels, inX, inY);
                if (CalcLuminance(edge) >= background)
                    dst[col] = edge;
            }
            X += stepX;
            Y += stepY;
        }
        // The next row lies at a right angle to the top edge, in direction (-uy, ux), whatever
        // corner 3 says.
        X0 -= uy;
        Y0 += ux;
    }
    *result = *source;
    result->width = uint16_t(w);
    result->height = uint16_t(h);
    result->rowBytes = uint16_t(w * sizeof(T));
    *resultPixels = out.Release();
    return kMCNoError;
}

// Moves the sides in the order left, right, top, bottom. The line means read rect when called, so
// each search is limited by the sides already moved, and a different order can give a different
// rectangle. start and range are distances inwards from the side. A side without any change stays
// where it is, but is still moved in by adjust.
template <class T>
void Snakes(const MC_IMAGE_INFO* image, const T* pixels, MC_RECT* rect, MC_POINT start,
            MC_POINT range, MC_POINT adjust, double maxDiff, double whiteTh) {
    const int32_t w = image->width;
    const int32_t h = image->height;
    auto columnMean = [&](int32_t x) {
        return CalcMean(image, pixels, x, rect->top, x + 1, rect->bottom);
    };
    auto rowMean = [&](int32_t y) {
        return CalcMean(image, pixels, rect->left, y, rect->right, y + 1);
    };

    {
        // With left 0, start 0 and range 40, columns 0 to 39 are searched; a change at 18 and an
        // adjust of 2 put the side at 20.
        const SRange r = Clip({rect->left + start.x, rect->left + range.x - 1, 1}, w);
        const double band = CalcMean(image, pixels, rect->left + start.x, rect->top,
                                     rect->left + range.x, rect->bottom);
        rect->left = SearchEdge(r, band, maxDiff, whiteTh, rect->left, columnMean) + adjust.x;
    }
    {
        const SRange r = Clip({rect->right - start.x, rect->right - range.x + 1, -1}, w);
        const double band = CalcMean(image, pixels, rect->right - range.x, rect->top,
                                     rect->right - start.x, rect->bottom);
        rect->right = SearchEdge(r, band, maxDiff, whiteTh, rect->right, columnMean) - adjust.x;
    }
    {
        const SRange r = Clip({rect->top + start.y, rect->top + range.y - 1, 1}, h);
        const double band = CalcMean(image, pixels, rect->left, rect->top + start.y, rect->right,
                                     rect->top + range.y);
        rect->top = SearchEdge(r, band, maxDiff, whiteTh, rect->top, rowMean) + adjust.y;
    }
    {
        const SRange r = Clip({rect->bottom - start.y, rect->bottom - range.y + 1, -1}, h);
        const double band = CalcMean(image, pixels, rect->left, rect->bottom - range.y, rect->right,
                                     rect->bottom - start.y);
        rect->bottom = SearchEdge(r, band, maxDiff, whiteTh, rect->bottom, rowMean) - adjust.y;
    }
}

// Averages four strips along the sides, each with the same weight whatever its length, once at the
// rim and once moved in by inset. A bright rim around a darker inside is a frame.
template <class T>
int CheckWhiteFrame(const MC_IMAGE_INFO* image, const T* pixels, const MC_RECT* rect, MC_POINT band,
                    MC_POINT inset, double outerTh, double innerTh) {
    const int32_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    auto ring = [&](int32_t ix, int32_t iy) {
        return (CalcMean(image, pixels, l + ix, t, l + ix + band.x, b) +
                CalcMean(image, pixels, r - ix - band.x, t, r - ix, b) +
                CalcMean(image, pixels, l, t + iy, r, t + iy + band.y) +
                CalcMean(image, pixels, l, b - iy - band.y, r, b - iy)) /
               4.0;
    };
    const double outer = ring(0, 0);
    const double inner = ring(inset.x, inset.y);
    return (outer > outerTh && inner < innerTh) ? 1 : 0;
}

template <class T>
int Trimming(MC_IMAGE_INFO* image, T** pixels, const MC_PARAM* param, int flags) {
    const int32_t w = image->width;
    const int32_t h = image->height;
    // Whole pixels per basis unit: 300 dpi on a basis of 75 gives 4, and a resolution below the
    // basis gives 0, which turns every distance into 0.
    const int32_t fx = param->BasisResolution > 0 ? image->xResolution / param->BasisResolution : 0;
    const int32_t fy = param->BasisResolution > 0 ? image->yResolution / param->BasisResolution : 0;
    // Every mean is clipped to the image, so an offset beyond a few image sizes reaches nothing
    // more; bounding absurd settings there keeps the frame arithmetic inside 32 bits.
    const int64_t limit = 4 * int64_t(std::max(w, h));
    auto bounded = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, -limit, limit)); };
    auto scaled = [&](int32_t v) {
        return MC_POINT{bounded(int64_t(fx) * v), bounded(int64_t(fy) * v)};
    };

    // right and bottom start on the last existing line because the search reads that line first;
    // the copy below stops before them.
    MC_RECT rect{0, 0, w - 1, h - 1};
    Snakes(image, *pixels, &rect, MC_POINT{0, 0}, scaled(param->Trimming_range),
           scaled(param->Trimming_adjust), param->MaxDiff, param->WhiteTh);
    // Sides that crossed are dropped for that axis only, which then keeps its full extent.
    if (rect.right < rect.left) {
        rect.left = 0;
        rect.right = w - 1;
    }
    if (rect.bottom < rect.top) {
        rect.top = 0;
        rect.bottom = h - 1;
    }
    if (CheckWhiteFrame(image, *pixels, &rect, scaled(param->Trimming_white_range),
                        scaled(param->Trimming_inner_range), param->Trimming_outer_th,
                        param->Trimming_inner_th) == 1 &&
        (flags & 1)) {
        // Starts wf_start units inside the first rectangle. A whiteTh of 255 makes any band that
        // is not fully white take the largest change in its range instead of the first one above
        // maxDiff.
        MC_RECT second = rect;
        Snakes(image, *pixels, &second, scaled(param->Trimming_wf_start),
               scaled(param->Trimming_wf_range), scaled(param->Trimming_wf_adjust), param->MaxDiff,
               255.0);
        // A second search that crossed its sides keeps the first one's rectangle.
        if (second.right > second.left && second.bottom > second.top)
            rect = second;
    }
    // left and top go first, as they are the lower bounds for right and bottom; the size then
    // cannot be negative and the copy stays inside the image.
    rect.left = std::clamp(rect.left, 0, w);
    rect.right = std::clamp(rect.right, rect.left, w);
    rect.top = std::clamp(rect.top, 0, h);
    rect.bottom = std::clamp(rect.bottom, rect.top, h);

    const int32_t nw = rect.right - rect.left;
    const int32_t nh = rect.bottom - rect.top;
    TWorkBlock<T> out(uint64_t(nw) * nh);
    if (!out)
        return kMCOutOfMemory;
    for (int32_t y = 0; y < nh; ++y) {
        const T* src = RowOf(image, *pixels, rect.top + y) + rect.left;
        std::copy(src, src + nw, out.Get() + int64_t(y) * nw);
    }
    // The old block goes only after the copy, so a failed allocation above leaves the caller's
    // image as it was.
    kDisposePtr(reinterpret_cast<char*>(*pixels));
    *pixels = out.Release();
    image->width = uint16_t(nw);
    image->height = uint16_t(nh);
    image->rowBytes = uint16_t(nw * sizeof(T));
    return kMCNoError;
}

namespace {

template <class T>
int AdjustAs(const MC_IMAGE_INFO* source, const void* sourcePixels, const MC_PICTURE_INFO* picture,
             MC_IMAGE_INFO* result, void** resultPixels, int flags) {
    const MC_PARAM& param = MC_GetParam();
    // Five basis units in source pixels: 20 at 300 dpi on a basis of 75. The division relies on
    // MC_AdjustImage having refused a basis below 1.
    const MC_POINT margin{kMarginUnits * source->xResolution / param.BasisResolution,
                          kMarginUnits * source->yResolution / param.BasisResolution};
    MC_IMAGE_INFO straight{};
    T* buffer = nullptr;
    if (Rotate<T>(source, static_cast<const T*>(sourcePixels), &straight, &buffer, picture,
                  margin) != kMCNoError)
        return kMCOutOfMemory;
    // If trimming fails, the untrimmed picture is still handed over along with the error code, so
    // the block belongs to the caller in that case too.
    const int code = Trimming<T>(&straight, &buffer, &param, flags);
    // The origin that the caller put into result outlives the copy of straight, which carries the
    // source's origin.
    const uint16_t originX = result->originX;
    const uint16_t originY = result->originY;
    *result = straight;
    result->originX = originX;
    result->originY = originY;
    result->bitsPerPixel = uint16_t(sizeof(T) * 8);
    *resultPixels = buffer;
    return code == kMCNoError ? kMCNoError : kMCOutOfMemory;
}

} // namespace

int MC_AdjustImage(const MC_IMAGE_INFO* source, const void* sourcePixels,
                   const MC_PICTURE_INFO* picture, MC_IMAGE_INFO* result, void** resultPixels,
                   int flags) {
    if (source->bitsPerPixel != 8 && source->bitsPerPixel != 24)
        return kMCBadDepth;
    if (MC_GetParam().BasisResolution < 1)
        return kMCOutOfMemory;
    if (source->bitsPerPixel == 8)
        return AdjustAs<Pixel8>(source, sourcePixels, picture, result, resultPixels, flags);
    return AdjustAs<Pixel24>(source, sourcePixels, picture, result, resultPixels, flags);
}

// The template bodies are in this source file, so other translation units can link only the pixel
// types instantiated here; a new type needs a line for each function.
template int Rotate<Pixel8>(const MC_IMAGE_INFO*, const Pixel8*, MC_IMAGE_INFO*, Pixel8**,
                            const MC_PICTURE_INFO*, MC_POINT);
template int Rotate<Pixel24>(const MC_IMAGE_INFO*, const Pixel24*, MC_IMAGE_INFO*, Pixel24**,
                             const MC_PICTURE_INFO*, MC_POINT);
template int Trimming<Pixel8>(MC_IMAGE_INFO*, Pixel8**, const MC_PARAM*, int);
template int Trimming<Pixel24>(MC_IMAGE_INFO*, Pixel24**, const MC_PARAM*, int);
template void Snakes<Pixel8>(const MC_IMAGE_INFO*, const Pixel8*, MC_RECT*, MC_POINT, MC_POINT,
                             MC_POINT, double, double);
template void Snakes<Pixel24>(const MC_IMAGE_INFO*, const Pixel24*, MC_RECT*, MC_POINT, MC_POINT,
                              MC_POINT, double, double);
template int CheckWhiteFrame<Pixel8>(const MC_IMAGE_INFO*, const Pixel8*, const MC_RECT*, MC_POINT,
                                     MC_POINT, double, double);
template int CheckWhiteFrame<Pixel24>(const MC_IMAGE_INFO*, const Pixel24*, const MC_RECT*,
                                      MC_POINT, MC_POINT, double, double);
template double CalcMean<Pixel8>(const MC_IMAGE_INFO*, const Pixel8*, int32_t, int32_t, int32_t,
                                 int32_t);
template double CalcMean<Pixel24>(const MC_IMAGE_INFO*, const Pixel24*, int32_t, int32_t, int32_t,
                                  int32_t);
