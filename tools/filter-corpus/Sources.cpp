/*
 * Supplies the pictures the filters are measured on: photographs read from a folder, ImageMagick's
 * built-in pictures, and rendered text pages. LoadPhotographs gathers the first two kinds in a
 * fixed order, cuts each down to its centre and deals them alternately to the two halves. A
 * picture that can't be had is named in the caller's `missing` list and skipped, so a run goes on
 * with fewer sources. TextPage renders a page on request, and WritePng stores a result as 8-bit
 * samples.
 */
#include "Sources.h"

#include "TextPage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace fv::filters::corpus {

namespace {

// Photographs of the collection: people, animals, objects, textures, microscopy.
constexpr const char* kPhotographs[] = {
    "astronaut.png",        "coffee.png", "chelsea.png", "camera.png",
    "motorcycle_left.png",  "coins.png",  "brick.png",   "grass.png",
    "gravel.png",           "ihc.png",    "moon.png",    "cell.png",
    "motorcycle_right.png",
};
// ImageMagick's built-in pictures: a photograph and drawn illustrations.
constexpr const char* kMagickPictures[] = {"rose", "wizard", "logo", "netscape"};

// A stream from popen must be closed with pclose, which also waits for the child process; fclose
// would not do.
struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

// Words of a page with the punctuation and thin strokes dust removal must keep.
const std::vector<std::string>& PunctuatedWords() {
    // Static because TextPage hands out a pointer to this list, which must still be valid after
    // the call returns.
    static const std::vector<std::string> words = {
        "the",   "scan,", "of",   "a",      "page;", "ink:",  "i.e.",  "3.5%",
        "dust.", "hair,", "it's", "(kept)", "1,024", "e.g.,", "l'il",  "fill",
        "title", "ill.",  "j.i.", "Mr.",    "a-b",   "x/y",   "idle:", "\"if\"",
    };
    return words;
}

} // namespace

Image Crop(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    Image out;
    // Clamping x first keeps the unsigned subtraction from wrapping: with an image 100 wide, x =
    // 80 and width = 50 give 20 columns, and x = 120 gives 0. An origin outside the image thus
    // yields an empty result and the loops read nothing.
    out.width = std::min(width, image.width - std::min(x, image.width));
    out.height = std::min(height, image.height - std::min(y, image.height));
    out.colors = image.colors;
    out.samples.resize(size_t(out.width) * out.height * out.colors);
    for (uint32_t yy = 0; yy < out.height; ++yy)
        for (uint32_t xx = 0; xx < out.width; ++xx)
            for (int c = 0; c < out.colors; ++c)
                out.At(xx, yy, c) = image.At(x + xx, y + yy, c);
    return out;
}

std::optional<Image> LoadPhotograph(const std::string& path, uint32_t maxWidth,
                                    uint32_t maxHeight) {
    std::optional<Image> image = fv::autotone::corpus::ReadPngFile(path);
    if (!image)
        return std::nullopt;
    const uint32_t w = std::min(maxWidth, image->width);
    const uint32_t h = std::min(maxHeight, image->height);
    // Centres the cut; an odd remainder leaves the extra pixel at the right or bottom, so 101 cut
    // to 50 starts at 25 and leaves 26 behind.
    return Crop(*image, (image->width - w) / 2, (image->height - h) / 2, w, h);
}

std::optional<Image> MagickBuiltIn(const std::string& name) {
    // The name is one of the fixed built-in names above, never outside input.
    const std::string command = "convert " + name + ": png:- 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    // The size test stops collecting once 64 MiB are held, which bounds memory if the command
    // keeps writing.
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), buffer, buffer + n);
    return fv::autotone::corpus::DecodePng(bytes.data(), bytes.size());
}

std::vector<Source> LoadPhotographs(const SourceFolders& folders, uint32_t maxWidth,
                                    uint32_t maxHeight, std::vector<std::string>& missing) {
    std::vector<Source> sources;
    int n = 0;
    for (const char* name : kPhotographs) {
        std::optional<Image> image =
            LoadPhotograph(folders.imageFolder + "/" + name, maxWidth, maxHeight);
        if (!image) {
            missing.push_back(name);
            continue;
        }
        // `n` advances only for pictures that loaded and carries on into the second loop, so the
        // halves stay balanced to within one, but a missing picture moves all later ones to the
        // other half.
        sources.push_back({name, n++ % 2, std::move(*image)});
    }
    for (const char* name : kMagickPictures) {
        std::optional<Image> image = MagickBuiltIn(name);
        if (!image) {
            missing.push_back(std::string(name) + ":");
            continue;
        }
        const uint32_t w = std::min(maxWidth, image->width);
        const uint32_t h = std::min(maxHeight, image->height);
        sources.push_back({std::string(name) + ":", n++ % 2,
                           Crop(*image, (image->width - w) / 2, (image->height - h) / 2, w, h)});
    }
    return sources;
}

std::optional<Image> TextPage(const std::string& fontPath, double points, uint32_t dpi,
                              uint32_t width, uint32_t height, uint32_t seed) {
    // A point is 1/72 inch, and adding 0.5 rounds to the nearest pixel: 10 points at 300 dpi is
    // 41.67, giving 42.
    fv::autotone::corpus::PageStyle style{fontPath, uint32_t(points * dpi / 72.0 + 0.5), width,
                                          height};
    style.seed = seed;
    style.words = &PunctuatedWords();
    return fv::autotone::corpus::RenderTextPage(style);
}

bool WritePng(const Image& image, const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = image.colors == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    std::vector<uint8_t> bytes(image.samples.size());
    // Filtered samples may lie outside 0 to 255, so they are clamped before the narrowing cast,
    // which would otherwise wrap.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(std::lround(std::clamp(image.samples[i], 0.0f, 255.0f)));
    // The first 0 says the samples are already 8-bit; the second, a row stride of 0, says rows are
    // packed without padding.
    const bool written =
        png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

} // namespace fv::filters::corpus
