// Pictures ('PICT' resources) from pixel art: the pixels are drawn into an offscreen world
// and recorded by QuickDraw as a version 2 picture, so the resource holds exactly what a
// picture drawn by the system would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::rezc {

// `pixels` holds width x height colours (0xRRGGBB), row by row. The picture's frame is
// {0, 0, height, width}. False with `error` when QuickDraw cannot make it.
bool RecordPicture(int width, int height, const std::vector<uint32_t>& pixels,
                   std::vector<uint8_t>& out, std::string& error);

} // namespace fv::rezc
