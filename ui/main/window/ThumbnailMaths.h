// The arithmetic of the window's thumbnail mode: the grid of a new page for the number of
// frames a run found, a found frame's rectangle enlarged or reduced before its thumbnail is
// made, and the tab title of a page.
#pragma once

#include "toolbox/QuickDrawTypes.h"

#include <cstdint>
#include <string>

namespace fv::mainwindow {

struct SThumbnailGrid {
    uint32_t rows = 1;
    uint32_t columns = 1;
};

// The first row of {threshold, rows, columns} whose threshold the frame count reaches; the
// largest grid when none does.
SThumbnailGrid ThumbnailGrid(int32_t frameCount);

// The thumbnail crop preference: 0 a little larger than the frame found, 1 the frame itself,
// 2 a little smaller. The result keeps the frame's centre and lies inside `area`: moved in
// first, then cut.
Rect ThumbnailFrame(const Rect& frame, uint32_t cropSetting, const Rect& area);

// "first - last" of a page whose first thumbnail is `first` and which holds `count`.
std::string ThumbnailTabTitle(int32_t first, int32_t count);

} // namespace fv::mainwindow
