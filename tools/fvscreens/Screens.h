// Pictures of windows: a window's pixels as an image, PNG files written beside their place
// and renamed into it, and a contact sheet of several images with their names.
#pragma once

#include "toolbox/MacWindows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::screens {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row
};

// The window's content as drawn into its port, with its title bar and frame drawn around it
// the way the window server shows them.
Image CaptureWindow(WindowRef window);
// An 8-bit RGB PNG; false with the reason in `why` when it cannot be written.
bool WritePng(const std::string& path, const Image& image, std::string* why);
// The images side by side in rows (at most `width` pixels wide), each with its name below.
Image ContactSheet(const std::vector<std::pair<std::string, Image>>& images, int width = 1400);

} // namespace fv::screens
