/*
 * Pushes whole images through the streaming filter libraries and turns their output back into
 * images. The library runs share one path: samples are rounded to bytes, lines or bands are fed
 * in, output is gathered at the library's own pace, and the library is closed before the bytes
 * become samples again. Three of the runs read a parameter file such as Blocks::File builds, whose
 * sub-blocks carry the same product id that the runs pass in. ApplyPattern and Reduce work on the
 * samples directly and need no library.
 */
#include "FilterRuns.h"

#include "imaging/filters/Ausm.h"
#include "imaging/filters/Dera2.h"
#include "imaging/filters/GercG.h"
#include "imaging/filters/Moire.h"
#include "imaging/filters/ParamFile.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fv::filters::corpus {

namespace {

// One fixed stamp goes into the sub-blocks, so the time of a run does not show in them.
constexpr uint32_t kTimeStamp = 0x20061101;

// The copy length is the size of the block's own id field, so kFilterProductId must hold at least
// that many bytes.
mkparams::ParamSubBlock SubBlock(uint32_t module, std::vector<uint8_t> bytes) {
    mkparams::ParamSubBlock b{module, {}, 0, kTimeStamp, std::move(bytes)};
    std::memcpy(b.productId.data(), kFilterProductId, b.productId.size());
    return b;
}

// Clamping comes before rounding so that the cast to a byte cannot wrap: 260.3 becomes 255, -4
// becomes 0 and 99.6 becomes 100.
std::vector<uint8_t> ToBytes(const Image& image) {
    std::vector<uint8_t> bytes(image.samples.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(std::lround(std::clamp(image.samples[i], 0.0f, 255.0f)));
    return bytes;
}

Image FromBytes(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                uint16_t colors) {
    Image out;
    out.width = width;
    out.height = height;
    out.colors = colors;
    out.samples.assign(bytes.begin(), bytes.end());
    return out;
}

// Gives the run functions a single way out on failure: it stores the code if the caller asked for
// one and returns the empty result. It does not close the library, so a caller that has started
// one does that first.
std::optional<Image> Failed(int result, int* code) {
    if (code)
        *code = result;
    return std::nullopt;
}

} // namespace

// Serializes the blocks as they stand at the call, so a change made to them afterwards needs a new
// file.
std::vector<uint8_t> Blocks::File() const {
    return mkparams::BuildParamFile({SubBlock(kModuleUnsharpMask, unsharp.Serialize()),
                                     SubBlock(kModuleSoftwareDust, dust.Serialize()),
                                     SubBlock(kModuleGrain, grain.Serialize())});
}

// Input and output advance separately, because the filter may hand back fewer lines than it was
// given while it waits for the lines below. `fed` counts lines taken from the source, `produced`
// counts lines received, and the loop ends on the latter.
std::optional<Image> RunUnsharp(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                                uint16_t mode, int* code) {
    constexpr uint32_t kBand = 32;
    const uint32_t bpl = image.width * image.colors;
    const tagAUSM_IMAGE_INFO info{image.width,           bpl, image.height, dpi, dpi,
                                  uint8_t(image.colors), 8};
    const tagAUSM_PARAM request{0, 0, 0, 0x3000, mode, 1};
    const std::vector<uint8_t> source = ToBytes(image);
    std::vector<uint8_t> result(source.size());
    // The same description serves for input and output, since the mask keeps size and resolution.
    // A failed start returns without AusmEnd; from here on the exits call it.
    if (int r =
            AusmInit(file.data(), uint32_t(file.size()), kFilterProductId, &request, &info, &info))
        return Failed(r, code);
    std::vector<uint8_t> in(size_t(bpl) * kBand), out(in.size());
    uint32_t fed = 0, produced = 0;
    while (produced < image.height) {
        tagAUSM_IMAGE_INFO band = info;
        // Once the source is used up this gives 0 lines, and the remaining passes only draw out
        // what the filter still holds. With 100 lines the bands are 32, 32, 32, 4 and then 0.
        band.lines = std::min(kBand, image.height - fed);
        std::memcpy(in.data(), source.data() + size_t(fed) * bpl, size_t(bpl) * band.lines);
        // This has to come before AusmExec, which receives `band` as its output description too
        // and leaves the number of lines produced in it.
        fed += band.lines;
        if (int r = AusmExec(in.data(), uint32_t(in.size()), &band, out.data(),
                             uint32_t(out.size()), &band)) {
            AusmEnd();
            return Failed(r, code);
        }
        std::memcpy(result.data() + size_t(produced) * bpl, out.data(), size_t(bpl) * band.lines);
        produced += band.lines;
    }
    AusmEnd();
    return FromBytes(result, image.width, image.height, image.colors);
}

// The library sets the pace here: it asks for a source line by leaving a buffer in `line.input`,
// and reports through `outputFlag` whether the call wrote a line. GercGInit prepares the first
// request, so `line` must go through it before the loop.
std::optional<Image> RunGrain(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                              uint16_t level, bool negative, int* code) {
    const uint32_t bpl = image.width * image.colors;
    const tagGERCG_DOCUMENT_INFO document{1, uint16_t(negative ? 1 : 0), 0x3000};
    const tagGERCG_IMAGE_INFO info{image.width, image.height, dpi, dpi, image.colors, 8};
    const std::vector<uint8_t> source = ToBytes(image);
    std::vector<uint8_t> result(source.size());
    tagGERCG_LINE_INFO line;
    if (int r = GercGInit(file.data(), uint32_t(file.size()), kFilterProductId, &document, &info,
                          level, &line))
        return Failed(r, code);
    uint32_t fed = 0, produced = 0;
    while (produced < image.height) {
        // The library writes straight into the result. The address is set anew before each call,
        // and stays on the same line until one has been produced.
        line.output = result.data() + size_t(produced) * bpl;
        // A null input means that no source line is wanted in this call, so `fed` must not move.
        if (line.input != nullptr) {
            std::memcpy(line.input, source.data() + size_t(fed) * bpl, bpl);
            ++fed;
        }
        if (int r = GercGLine(&line)) {
            GercGEnd();
            return Failed(r, code);
        }
        produced += line.outputFlag;
    }
    GercGEnd();
    return FromBytes(result, image.width, image.height, image.colors);
}

std::optional<Image> RunDust(const Image& image, const std::vector<uint8_t>& file, uint32_t dpi,
                             uint16_t level, uint16_t documentCode, int* code) {
    constexpr uint32_t kBand = 48;
    const uint32_t bpl = image.width * image.colors;
    uint32_t extra = 0;
    if (int r = Dera2BandHeight(&extra, dpi, dpi, level, documentCode, kFilterProductId,
                                file.data(), uint32_t(file.size())))
        return Failed(r, code);
    const std::vector<uint8_t> source = ToBytes(image);
    std::vector<uint8_t> result(source.size());
    // Output can come late, so a band may return lines held back from earlier ones. The buffer
    // therefore has room for the band, the extra lines the library reports and one more.
    std::vector<uint8_t> out(size_t(kBand + extra + 1) * bpl);
    // Rounded up so that a short last band is still run: 100 lines give 3 bands of 48, 48 and 4
    // lines.
    const uint32_t bands = (image.height + kBand - 1) / kBand;
    for (uint32_t b = 0; b < bands; ++b) {
        const uint32_t first = b * kBand;
        // An image of at most 48 lines is a single band and carries both the first and the last
        // flag.
        tagDERA2_IMAGE_INFO src{
            image.width,
            bpl,
            std::min(kBand, image.height - first),
            0,
            0xFFFFFFFFu,
            dpi,
            dpi,
            uint16_t(8 * image.colors),
            uint16_t((b == 0 ? kDera2FirstBand : 0) | (b + 1 == bands ? kDera2LastBand : 0))};
        tagDERA2_IMAGE_INFO dest;
        if (int r =
                Dera2Execute(&dest, out.data(), &src, source.data() + size_t(first) * bpl, level,
                             documentCode, kFilterProductId, file.data(), uint32_t(file.size()))) {
            Dera2Cancel();
            return Failed(r, code);
        }
        // The library decides where its lines belong, so the place is checked against the image
        // before the copy, which would otherwise write past the result. The code -1 is set here
        // and does not come from the library.
        if (dest.yOrigin + dest.lines > image.height) {
            Dera2Cancel();
            return Failed(-1, code);
        }
        std::memcpy(result.data() + size_t(dest.yOrigin) * bpl, out.data(),
                    size_t(dest.lines) * bpl);
    }
    Dera2Cancel();
    return FromBytes(result, image.width, image.height, image.colors);
}

std::optional<Image> RunDescreen(const Image& image, uint32_t dpi, uint16_t xReduction,
                                 uint16_t yReduction, int* code) {
    const uint32_t bpl = image.width * image.colors;
    tagMOIRE_IMAGE_INFO src{image.colors, 8, image.width, bpl, image.height, dpi, dpi, 1};
    tagMOIRE_IMAGE_INFO dest = src;
    const uint32_t size = MoireCalcDestImage(&dest, &src, xReduction, yReduction);
    // The call returns either a buffer size or a small error code in the same number; values up to
    // 17 are taken as codes.
    if (size <= 17)
        return Failed(int(size), code);
    // The buffer is 20 lines larger than the size the library asked for.
    std::vector<uint8_t> out(size + 20 * size_t(dest.bytesPerLine));
    const std::vector<uint8_t> source = ToBytes(image);
    if (int r = MoireExecute(&dest, out.data(), &src, source.data(), xReduction, yReduction, 1, 1,
                             kFilterProductId)) {
        MoireCancel();
        return Failed(r, code);
    }
    MoireCancel();
    Image result;
    result.width = dest.width;
    result.height = dest.lines;
    result.colors = image.colors;
    result.samples.resize(size_t(dest.width) * dest.lines * image.colors);
    // Copies row by row, because output rows are `bytesPerLine` apart, which may be more than
    // width times colours, while image samples are packed without gaps.
    for (uint32_t y = 0; y < dest.lines; ++y)
        for (size_t i = 0; i < size_t(dest.width) * image.colors; ++i)
            result.samples[size_t(y) * dest.width * image.colors + i] =
                out[size_t(y) * dest.bytesPerLine + i];
    return result;
}

Image ApplyPattern(const Image& image, const MoirePattern& pattern, uint16_t xReduction,
                   uint16_t yReduction) {
    Image out;
    out.width = image.width / xReduction;
    out.height = image.height / yReduction;
    out.colors = image.colors;
    out.samples.resize(size_t(out.width) * out.height * out.colors);
    for (uint32_t oy = 0; oy < out.height; ++oy)
        for (uint32_t ox = 0; ox < out.width; ++ox) {
            // The tap in row 6, column 6 falls on this pixel, the first of its reduction block.
            // For the top left output pixel only taps with row and column of 6 or more lie inside
            // the image.
            const int64_t x = int64_t(ox) * xReduction, y = int64_t(oy) * yReduction;
            for (int c = 0; c < image.colors; ++c) {
                uint32_t sum = 0, weights = 0;
                for (int r = 0; r < kMoirePatternSize; ++r)
                    for (int k = 0; k < kMoirePatternSize; ++k) {
                        const uint32_t wgt = pattern[size_t(r * kMoirePatternSize + k)];
                        const int64_t xx = x + k - 6, yy = y + r - 6;
                        // The right and lower limits are those of the whole blocks. At a width of
                        // 101 and a reduction of 2, column 100 belongs to no block and is not
                        // read.
                        if (wgt == 0 || xx < 0 || yy < 0 || xx >= out.width * xReduction ||
                            yy >= out.height * yReduction)
                            continue;
                        sum += wgt * uint32_t(std::lround(image.At(uint32_t(xx), uint32_t(yy), c)));
                        weights += wgt;
                    }
                // Whole-number division drops the fraction, so a sum of 1007 over weights of 10
                // gives 100. At least one tap with weight must lie inside the image, or the
                // divisor is 0.
                out.At(ox, oy, c) = float(sum / weights);
            }
        }
    return out;
}

// Each block starts at its output pixel times the reduction, and columns or rows left over at the
// right and bottom are dropped. BoxReduce in Goals.cpp places its blocks differently, so the two
// results are not interchangeable.
Image Reduce(const Image& image, uint16_t xReduction, uint16_t yReduction) {
    Image out;
    out.width = image.width / xReduction;
    out.height = image.height / yReduction;
    out.colors = image.colors;
    out.samples.resize(size_t(out.width) * out.height * out.colors);
    for (uint32_t oy = 0; oy < out.height; ++oy)
        for (uint32_t ox = 0; ox < out.width; ++ox)
            for (int c = 0; c < image.colors; ++c) {
                double s = 0;
                for (uint16_t j = 0; j < yReduction; ++j)
                    for (uint16_t i = 0; i < xReduction; ++i)
                        s += image.At(ox * xReduction + i, oy * yReduction + j, c);
                out.At(ox, oy, c) = float(s / (xReduction * yReduction));
            }
    return out;
}

} // namespace fv::filters::corpus
