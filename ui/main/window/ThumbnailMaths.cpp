/*
 * Works out thumbnail grids, frame rectangles and tab titles from plain numbers, without touching
 * a window or keeping state.
 */
#include "ui/main/window/ThumbnailMaths.h"

namespace fv::mainwindow {

namespace {

struct SGridRow {
    int32_t threshold;
    uint32_t rows;
    uint32_t columns;
};

// The first match wins, so the thresholds must fall: 7 frames or more get 4 x 3, 5 or 6 get 3 x 2,
// 2 to 4 get 2 x 2.
constexpr SGridRow sThumnailViewDimension[] = {{7, 4, 3}, {5, 3, 2}, {2, 2, 2}, {1, 1, 1}};

// Shifts [lo, hi) by as little as puts it inside [min, max) where it fits.
void MoveInside(int32_t& lo, int32_t& hi, int32_t min, int32_t max) {
    if (hi > max) {
        lo -= hi - max;
        hi = max;
    }
    // The lower edge is corrected last and wins when the range is too long; `hi` may then lie
    // beyond `max`, which ThumbnailFrame cuts off.
    if (lo < min) {
        hi += min - lo;
        lo = min;
    }
}

} // namespace

SThumbnailGrid ThumbnailGrid(int32_t frameCount) {
    for (const SGridRow& row : sThumnailViewDimension)
        if (row.threshold <= frameCount)
            return {row.rows, row.columns};
    return {sThumnailViewDimension[0].rows, sThumnailViewDimension[0].columns};
}

Rect ThumbnailFrame(const Rect& frame, uint32_t cropSetting, const Rect& area) {
    if (cropSetting == 1)
        return frame;
    // Settings other than 0 and 1 shrink the frame. At 105 % a width of 200 becomes 210 and the
    // left edge moves out by 5.
    const int32_t percent = cropSetting == 0 ? 105 : 95;
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int32_t newWidth = width * percent / 100, newHeight = height * percent / 100;
    int32_t left = frame.left - (newWidth - width) / 2;
    int32_t top = frame.top - (newHeight - height) / 2;
    int32_t right = left + newWidth, bottom = top + newHeight;
    const bool inside =
        left >= area.left && top >= area.top && right <= area.right && bottom <= area.bottom;
    if (!inside) {
        MoveInside(left, right, area.left, area.right);
        MoveInside(top, bottom, area.top, area.bottom);
        if (left < area.left)
            left = area.left;
        if (top < area.top)
            top = area.top;
        if (right > area.right)
            right = area.right;
        if (bottom > area.bottom)
            bottom = area.bottom;
    }
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// A first thumbnail of 13 on a page of 12 gives "13 - 24".
std::string ThumbnailTabTitle(int32_t first, int32_t count) {
    return std::to_string(first) + " - " + std::to_string(first + count - 1);
}

} // namespace fv::mainwindow
