/*
 * Turns windows into plain images, arranges them on a labelled sheet and saves them as PNG. Pixels
 * are copied out of a window's port into an Image, which holds one 0xRRGGBB value per pixel, row
 * after row without padding. A capture then gets a drawn border and title bar, and the sheet
 * places such images with their names below. The drawing helpers change an Image in place, so its
 * size must be set and its pixels filled first.
 */
#include "Screens.h"

#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawText.h"
#include "toolbox/WindowServer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace fv::screens {

namespace {

constexpr uint32_t kFrameColour = 0x707070;
constexpr uint32_t kTitleColour = 0xD8D8D8;
constexpr int kCaptionHeight = 18;
constexpr int kGap = 16;

// Expects a 32-bit port: the first byte of each pixel is skipped and the next three are red, green
// and blue, so 00 70 80 90 becomes 0x708090. Rows are stepped by rowBytes because a row in memory
// may be longer than its visible pixels.
Image PortImage(CGrafPtr port) {
    Image image;
    PixMapHandle map = GetPortPixMap(port);
    Rect bounds{};
    GetPixBounds(map, &bounds);
    image.width = bounds.right - bounds.left;
    image.height = bounds.bottom - bounds.top;
    const auto* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map));
    const long rowBytes = GetPixRowBytes(map);
    image.pixels.reserve(size_t(image.width) * size_t(image.height));
    for (int v = 0; v < image.height; ++v) {
        for (int h = 0; h < image.width; ++h) {
            const uint8_t* p = base + v * rowBytes + h * 4;
            image.pixels.push_back(uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    }
    return image;
}

// Draws a text into a 32-bit world with the port's own font (the bitmap font of the system).
void Label(Image& image, int left, int top, int width, const std::string& text) {
    Rect bounds{0, 0, short(kCaptionHeight), short(std::max(width, 1))};
    GWorldPtr world = nullptr;
    // Without a world the image simply stays unlabelled; the capture or sheet still goes on.
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world)
        return;
    StSaveGWorld saved;
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
    Str255 label;
    label[0] = static_cast<unsigned char>(std::min<size_t>(text.size(), 255));
    std::memcpy(label + 1, text.data(), label[0]);
    MoveTo(2, kCaptionHeight - 5);
    DrawString(label);
    const Image drawn = PortImage(world);
    // Copies the whole label box, white background included. Only the right and bottom edges are
    // clipped, so left and top must not be negative.
    for (int v = 0; v < drawn.height && top + v < image.height; ++v)
        for (int h = 0; h < drawn.width && left + h < image.width; ++h)
            image.pixels[size_t(top + v) * size_t(image.width) + size_t(left + h)] =
                drawn.pixels[size_t(v) * size_t(drawn.width) + size_t(h)];
    DisposeGWorld(world);
}

// Clips at the right and bottom only; unlike Fill, it needs a left and top of zero or more.
void Blit(Image& to, const Image& from, int left, int top) {
    for (int v = 0; v < from.height && top + v < to.height; ++v)
        for (int h = 0; h < from.width && left + h < to.width; ++h)
            to.pixels[size_t(top + v) * size_t(to.width) + size_t(left + h)] =
                from.pixels[size_t(v) * size_t(from.width) + size_t(h)];
}

void Fill(Image& image, int left, int top, int width, int height, uint32_t colour) {
    for (int v = std::max(top, 0); v < std::min(top + height, image.height); ++v)
        for (int h = std::max(left, 0); h < std::min(left + width, image.width); ++h)
            image.pixels[size_t(v) * size_t(image.width) + size_t(h)] = colour;
}

} // namespace

Image CaptureWindow(WindowRef window) {
    const Image content = PortImage(GetWindowPort(window));
    WindowClass windowClass = kDocumentWindowClass;
    GetWindowClass(window, &windowClass);
    const int title = fv::windows::TitleBarHeight(windowClass);
    Image framed;
    framed.width = content.width + 2;
    framed.height = content.height + title + 2;
    // The whole picture starts in the border colour, and the title bar and content then cover all
    // but the outermost pixel. Content of 200 x 100 under a title of 22 gives 202 x 124, with the
    // content starting at row 23.
    framed.pixels.assign(size_t(framed.width) * size_t(framed.height), kFrameColour);
    Fill(framed, 1, 1, content.width, title, kTitleColour);
    Blit(framed, content, 1, 1 + title);
    if (title > 0) {
        Str255 name;
        GetWTitle(window, name);
        Label(framed, 1, 1 + std::max(0, (title - kCaptionHeight) / 2), content.width,
              std::string(reinterpret_cast<char*>(name + 1), name[0]));
        // The label was drawn on white; give it the title bar's colour.
        for (int v = 1; v < 1 + title; ++v)
            for (int h = 1; h < 1 + content.width; ++h) {
                uint32_t& p = framed.pixels[size_t(v) * size_t(framed.width) + size_t(h)];
                if (p == 0xFFFFFF)
                    p = kTitleColour;
            }
    }
    return framed;
}

namespace {

// The picture through libpng, which reports its errors by a long jump back here: nothing
// that needs a destructor lives in this frame, and nothing here changes after the jump's
// target is set.
bool WritePngRows(png_structp png, png_infop info, FILE* file, const Image& image,
                  std::vector<png_byte>& row) {
    // Returns 0 when the target is set and non-zero when a libpng call below fails and jumps back.
    // The row buffer belongs to the caller, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int v = 0; v < image.height; ++v) {
        for (int h = 0; h < image.width; ++h) {
            const uint32_t p = image.pixels[size_t(v) * size_t(image.width) + size_t(h)];
            row[size_t(h) * 3] = png_byte(p >> 16);
            row[size_t(h) * 3 + 1] = png_byte(p >> 8);
            row[size_t(h) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePng(const std::string& path, const Image& image, std::string* why) {
    // Written beside the target and renamed only when complete, so a failed write leaves an
    // earlier picture at that path as it was.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        if (why)
            *why = "cannot create " + temporary;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(image.width) * 3);
    bool ok = png && info && WritePngRows(png, info, file, image, row);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // The close comes first in the condition so that it runs even after a failed write; an error
    // while flushing the last bytes also counts as failure.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        if (why)
            *why = "cannot write " + path;
        return false;
    }
    return true;
}

// Works in two passes: the first finds each image's place and the sheet's extent, the second draws
// once the sheet has its final size.
Image ContactSheet(const std::vector<std::pair<std::string, Image>>& images, int width) {
    // Rows of images, left to right, as many as fit.
    struct Place {
        int left, top;
    };
    std::vector<Place> places;
    int left = kGap;
    int top = kGap;
    int rowHeight = 0;
    int sheetWidth = 0;
    for (const auto& [name, image] : images) {
        const int cellWidth = std::max(image.width, 120);
        // The first test keeps an image wider than the sheet from wrapping away from an empty row.
        // With a width of 800, images 300 wide start at 16 and 332; the third would need 648 + 300
        // + 16 = 964 and moves to the next row.
        if (left > kGap && left + cellWidth + kGap > width) {
            left = kGap;
            top += rowHeight + kGap;
            rowHeight = 0;
        }
        places.push_back({left, top});
        left += cellWidth + kGap;
        sheetWidth = std::max(sheetWidth, left);
        rowHeight = std::max(rowHeight, image.height + kCaptionHeight);
    }
    Image sheet;
    // With no images this leaves a white sheet of 32 x 32, one gap on each side. Otherwise
    // sheetWidth already includes the right-hand gap, and a single oversized image can make it
    // exceed the asked width.
    sheet.width = std::max(sheetWidth, 2 * kGap);
    sheet.height = top + rowHeight + kGap;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), 0xFFFFFF);
    for (size_t i = 0; i < images.size(); ++i) {
        Blit(sheet, images[i].second, places[i].left, places[i].top);
        Label(sheet, places[i].left, places[i].top + images[i].second.height,
              std::max(images[i].second.width, 120), images[i].first);
    }
    return sheet;
}

} // namespace fv::screens
