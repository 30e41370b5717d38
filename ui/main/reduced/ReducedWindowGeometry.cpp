/*
 * Works out a window size that fits the screen and keeps the window's proportions.
 */
#include "ui/main/reduced/ReducedWindowGeometry.h"

#include <algorithm>

namespace fv::reduced {

SDimension16 CenteredWindowSize(uint32_t screenWidth, uint32_t screenHeight, uint32_t width,
                                uint32_t height, uint32_t minWidth, uint32_t minHeight) {
    if (width == 0 || height == 0)
        return SDimension16{int16_t(minWidth), int16_t(minHeight)};
    // On a 1440 x 900 screen, a 600 x 400 window becomes 1215 x 810. A 1200 x 400 window would be
    // 2430 wide, so it becomes 1296 x 432.
    uint32_t newHeight = screenHeight * 90 / 100;
    uint32_t newWidth = width * newHeight / height;
    if (newWidth > screenWidth) {
        newWidth = screenWidth * 90 / 100;
        newHeight = height * newWidth / width;
    }
    newWidth = std::max(newWidth, minWidth);
    newHeight = std::max(newHeight, minHeight);
    return SDimension16{int16_t(std::min<uint32_t>(newWidth, 0x7FFF)),
                        int16_t(std::min<uint32_t>(newHeight, 0x7FFF))};
}

} // namespace fv::reduced
