// Sources of the filter corpus: photographs of the installed image collection and
// ImageMagick's built-in pictures, cropped to a working size, and text pages rendered at a
// scan resolution. Each source belongs to one half: half 0 chooses the values, half 1 checks.
#pragma once

#include "CorpusImage.h"

#include <optional>
#include <string>
#include <vector>

namespace fv::filters::corpus {

using Image = fv::autotone::corpus::CorpusImage;

struct Source {
    std::string name;
    int half;
    Image image;
};

struct SourceFolders {
    std::string imageFolder; // PNG photographs
    std::string fontFolder;  // TrueType faces
};

// The photographs, each cropped about its centre to at most `maxWidth` x `maxHeight`; files
// that are missing or unreadable are named in `missing`. ImageMagick's pictures are added
// when its `convert` answers.
std::vector<Source> LoadPhotographs(const SourceFolders& folders, uint32_t maxWidth,
                                    uint32_t maxHeight, std::vector<std::string>& missing);

// One photograph of the collection by file name, cropped likewise.
std::optional<Image> LoadPhotograph(const std::string& path, uint32_t maxWidth, uint32_t maxHeight);

// A text page (dark ink on light paper, grey) set with a face at `points` for `dpi`.
std::optional<Image> TextPage(const std::string& fontPath, double points, uint32_t dpi,
                              uint32_t width, uint32_t height, uint32_t seed);

// A picture by ImageMagick's built-in name ("rose", "wizard"), nothing when ImageMagick is
// not installed.
std::optional<Image> MagickBuiltIn(const std::string& name);

Image Crop(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Writes 8-bit samples (rounded) as a PNG file; false when the file cannot be written.
bool WritePng(const Image& image, const std::string& path);

} // namespace fv::filters::corpus
