// Automatic crop: shrinks a crop rectangle on the preview until each side touches the
// scanned picture. For each side the colour of its two outermost lines is the border colour,
// and the side moves inwards to the first pixel that clearly differs from it and is not
// isolated. All pixel access goes through the preview image's displayed colours.
//
// The image is any type with GetWidth(), GetHeight() and GetPixel(x, y, 1, 1) answering the
// displayed colour as a word whose bits 8-15, 16-23 and 24-31 hold the three samples.
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"

#include <cstdint>

// The side whose border colour is wanted.
enum EnhImageSide : uint32_t {
    kSideTop = 0,
    kSideBottom = 1,
    kSideRight = 2,
    kSideLeft = 3,
};

// True when each of the three colour bytes of the words differs by at most 95.
bool IsNearColor(unsigned long a, unsigned long b);

class CAutoCrop {
public:
    // The neighbours of (x, y) inside the image, outside column 0 and row 0, whose colour is
    // not near the border colour.
    template <class Image>
    static long NumberofNonBorderNeighbors(Image* image, unsigned long border, long x, long y);

    // -1 when the image is at most 3 pixels wide or high (border untouched); else 0.
    template <class Image>
    static long FindBorderColor(Image* image, EnhImageSide side, unsigned long* border,
                                const Rect& rect);

    // Moves the sides of rect (right and bottom exclusive) inwards in the order left, top,
    // right, bottom; an empty rect stands for the whole image. 0; with no image rect is left
    // alone; a rect that does not lie inside the image is left alone with paramErr.
    template <class Image>
    static long AutoCrop(Image* image, Rect& rect);

private:
    static void AddSamples(unsigned long word, uint64_t sums[3]);
    static unsigned long PackSamples(const uint64_t sums[3], uint64_t divisor);
};

template <class Image>
long CAutoCrop::NumberofNonBorderNeighbors(Image* image, unsigned long border, long x, long y) {
    const long w = long(image->GetWidth());
    const long h = long(image->GetHeight());
    long count = 0;
    for (long dy = -1; dy <= 1; ++dy) {
        for (long dx = -1; dx <= 1; ++dx) {
            const long nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx <= 0 || ny <= 0 || nx >= w || ny >= h)
                continue;
            if (!IsNearColor(image->GetPixel(nx, ny, 1, 1), border))
                ++count;
        }
    }
    return count;
}

template <class Image>
long CAutoCrop::FindBorderColor(Image* image, EnhImageSide side, unsigned long* border,
                                const Rect& rect) {
    if (image->GetWidth() <= 3 || image->GetHeight() <= 3)
        return -1;
    uint64_t sums[3] = {0, 0, 0};
    const long top = rect.top, left = rect.left, bottom = rect.bottom, right = rect.right;
    const long w = long(image->GetWidth());
    const long h = long(image->GetHeight());
    // Lines of a rectangle narrower than the two sampled lines are read only where they lie
    // inside the image.
    auto row = [&](long y) {
        for (long x = left; x < right && y >= 0 && y < h; ++x)
            if (x >= 0 && x < w)
                AddSamples(image->GetPixel(x, y, 1, 1), sums);
    };
    auto column = [&](long x) {
        for (long y = top; y < bottom && x >= 0 && x < w; ++y)
            if (y >= 0 && y < h)
                AddSamples(image->GetPixel(x, y, 1, 1), sums);
    };
    uint64_t divisor = 0;
    switch (side) {
    case kSideTop:
        row(top), row(top + 1);
        divisor = 2 * uint64_t(right - left) + 2;
        break;
    case kSideBottom:
        row(bottom - 2), row(bottom - 1);
        divisor = 2 * uint64_t(right - left) + 2;
        break;
    case kSideRight:
        column(right - 2), column(right - 1);
        divisor = 2 * uint64_t(bottom - top) + 2;
        break;
    case kSideLeft:
        column(left + 1), column(left + 2);
        divisor = 2 * uint64_t(bottom - top) + 2;
        break;
    }
    *border = PackSamples(sums, divisor);
    return 0;
}

template <class Image>
long CAutoCrop::AutoCrop(Image* image, Rect& rect) {
    if (!image)
        return 0;
    const long w = long(image->GetWidth());
    const long h = long(image->GetHeight());
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        rect.top = 0;
        rect.left = 0;
        rect.bottom = int16_t(h - 1);
        rect.right = int16_t(w - 1);
    }
    if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h ||
        rect.right < rect.left || rect.bottom < rect.top)
        return paramErr;

    auto qualifies = [&](unsigned long border, long x, long y) {
        return !IsNearColor(image->GetPixel(x, y, 1, 1), border) &&
               NumberofNonBorderNeighbors(image, border, x, y) > 1;
    };
    unsigned long border = 0;
    if (FindBorderColor(image, kSideLeft, &border, rect) == 0) {
        bool found = false;
        for (long x = rect.left; x < rect.right && !found; ++x)
            for (long y = rect.top; y < rect.bottom && !found; ++y)
                if (qualifies(border, x, y)) {
                    rect.left = int16_t(x);
                    found = true;
                }
    }
    if (FindBorderColor(image, kSideTop, &border, rect) == 0) {
        bool found = false;
        for (long y = rect.top; y < rect.bottom && !found; ++y)
            for (long x = rect.left; x < rect.right && !found; ++x)
                if (qualifies(border, x, y)) {
                    rect.top = int16_t(y);
                    found = true;
                }
    }
    if (FindBorderColor(image, kSideRight, &border, rect) == 0) {
        bool found = false;
        for (long x = rect.right - 1; x >= rect.left && !found; --x)
            for (long y = rect.top; y < rect.bottom && !found; ++y)
                if (qualifies(border, x, y)) {
                    rect.right = int16_t(x);
                    found = true;
                }
    }
    if (FindBorderColor(image, kSideBottom, &border, rect) == 0) {
        bool found = false;
        for (long y = rect.bottom - 1; y >= rect.top && !found; --y)
            for (long x = rect.left; x < rect.right && !found; ++x)
                if (qualifies(border, x, y)) {
                    rect.bottom = int16_t(y);
                    found = true;
                }
    }
    return 0;
}
