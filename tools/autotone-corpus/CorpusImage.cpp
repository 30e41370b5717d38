/*
 * Decodes PNG data into float images on the 8-bit scale, derives altered copies of them and packs
 * an image into the bytes of a preview record. Decoding yields one or three interleaved channels
 * and reports failure as an empty optional. The changes take their source by const reference and
 * return a new image, so they can be chained and the source stays usable. Samples keep their
 * fractions between changes; rounding to whole device levels waits until the preview is packed.
 */
#include "CorpusImage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace fv::autotone::corpus {

namespace {

// A small generator of its own, so that the noise does not depend on the standard library's
// distributions: xorshift32 and the Box-Muller transform.
class NoiseSource {
public:
    // Xorshift maps a zero state to zero for ever, so a zero seed is swapped for a fixed non-zero
    // one.
    explicit NoiseSource(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // Each pair of uniform numbers gives two samples: the cosine one is returned at once and the
    // sine one waits in `spare_` for the next call.
    double Gaussian() {
        if (spare_) {
            double v = *spare_;
            spare_.reset();
            return v;
        }
        // Adding 1.0 works in double, so the largest 32-bit value does not wrap, and the quotient
        // lies strictly between 0 and 1, which keeps the logarithm finite.
        double u1 = (Next() + 1.0) / 4294967297.0;
        double u2 = (Next() + 1.0) / 4294967297.0;
        double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2 * M_PI * u2);
        return r * std::cos(2 * M_PI * u2);
    }

private:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t state_;
    std::optional<double> spare_;
};

// The simplified libpng reader, released on every path.
class PngImage {
public:
    PngImage() {
        image_.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() {
        png_image_free(&image_);
    }
    // A copy would hold the same libpng control pointer, and both destructors would free it.
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image* get() {
        return &image_;
    }

private:
    png_image image_{};
};

float Clamp255(double v) {
    return static_cast<float>(std::clamp(v, 0.0, 255.0));
}

} // namespace

std::optional<CorpusImage> DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels) {
    // The signature is 8 bytes long, so the size has to be tested before `png_sig_cmp` reads them.
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return std::nullopt;
    PngImage png;
    if (!png_image_begin_read_from_memory(png.get(), data, size))
        return std::nullopt;
    png_image* p = png.get();
    // Checked after the header is read but before the pixel buffer is allocated. The product is
    // taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits.
    if (p->width == 0 || p->height == 0 || uint64_t(p->width) * p->height > maxPixels)
        return std::nullopt;
    // The format still describes the file here; the next assignment overwrites it with the one
    // requested.
    const bool colour = (p->format & PNG_FORMAT_FLAG_COLOR) != 0;
    // 8-bit formats keep the stored levels of 8-bit files as they are.
    p->format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    // `PNG_IMAGE_SIZE` depends on the format, so the buffer can be sized only after the format is
    // set.
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(*p));
    if (!png_image_finish_read(p, nullptr, buffer.data(), 0, nullptr))
        return std::nullopt;
    CorpusImage image;
    image.width = p->width;
    image.height = p->height;
    image.colors = colour ? 3 : 1;
    image.samples.assign(buffer.begin(), buffer.end());
    return image;
}

std::optional<CorpusImage> ReadPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    return DecodePng(bytes.data(), bytes.size());
}

CorpusImage AddNoise(const CorpusImage& image, double sigma, uint32_t seed) {
    CorpusImage out = image;
    NoiseSource noise(seed);
    for (float& s : out.samples)
        s = Clamp255(s + sigma * noise.Gaussian());
    return out;
}

CorpusImage Blur(const CorpusImage& image) {
    CorpusImage out = image;
    const int64_t w = image.width, h = image.height;
    // Row and column weights multiply to 0.25 at the centre, 0.125 beside it and 0.0625 at the
    // corners. They add up to 1, so flat areas keep their level.
    static constexpr double kKernel[3] = {0.25, 0.5, 0.25};
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            for (int c = 0; c < image.colors; ++c) {
                double sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int64_t xx = std::clamp<int64_t>(x + dx, 0, w - 1);
                        int64_t yy = std::clamp<int64_t>(y + dy, 0, h - 1);
                        sum += kKernel[dx + 1] * kKernel[dy + 1] *
                               image.At(uint32_t(xx), uint32_t(yy), c);
                    }
                out.At(uint32_t(x), uint32_t(y), c) = Clamp255(sum);
            }
    return out;
}

CorpusImage ReduceContrast(const CorpusImage& image, double factor) {
    CorpusImage out = image;
    // 127.5 is the fixed point: with factor 0.5, level 0 becomes 63.75 and 255 becomes 191.25.
    for (float& s : out.samples)
        s = Clamp255(127.5 + (s - 127.5) * factor);
    return out;
}

CorpusImage HalfSize(const CorpusImage& image) {
    CorpusImage out;
    // An odd last column or row is dropped: width 5 gives 2, which reads columns 0 to 3, so `2 * x
    // + 1` stays inside the source.
    out.width = image.width / 2;
    out.height = image.height / 2;
    out.colors = image.colors;
    out.samples.assign(size_t(out.width) * out.height * out.colors, 0);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < out.colors; ++c)
                out.At(x, y, c) = (image.At(2 * x, 2 * y, c) + image.At(2 * x + 1, 2 * y, c) +
                                   image.At(2 * x, 2 * y + 1, c) +
                                   image.At(2 * x + 1, 2 * y + 1, c)) /
                                  4;
    return out;
}

CorpusImage ToGrey(const CorpusImage& image) {
    if (image.colors == 1)
        return image;
    CorpusImage out;
    out.width = image.width;
    out.height = image.height;
    out.colors = 1;
    out.samples.resize(size_t(image.width) * image.height);
    for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = Clamp255(0.299 * image.samples[3 * i] + 0.587 * image.samples[3 * i + 1] +
                                  0.114 * image.samples[3 * i + 2]);
    return out;
}

Preview MakePreview(const CorpusImage& image, uint16_t bits, uint32_t resolution) {
    Preview p;
    tagSTAD_IMAGE_INFO& i = p.info;
    i.DevType = 0x1080;
    i.Colors = image.colors;
    i.BitsPerSample = bits;
    i.ByteOrder16 = 1;
    i.ColorOrder = 1;
    i.ImageWidth = image.width;
    i.BytesPerLine = image.width * image.colors * (bits / 8);
    i.ImageLength = image.height;
    i.ResolutionX = resolution;
    i.ResolutionY = resolution;
    i.AreaPixels = image.width;
    i.AreaLines = image.height;
    i.GammaInputBits = 16;
    i.GammaOutputBits = 16;
    p.pixels.reserve(size_t(i.BytesPerLine) * image.height);
    for (float s : image.samples) {
        if (bits == 8) {
            p.pixels.push_back(static_cast<uint8_t>(std::lround(s)));
        } else {
            // 257 is 65535 / 255, so 255 maps to 65535 and 128 to 32896. A fraction survives as
            // well: 100.5 becomes 25829.
            const auto v = static_cast<uint16_t>(std::lround(s * 257.0));
            p.pixels.push_back(static_cast<uint8_t>(v));
            p.pixels.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return p;
}

} // namespace fv::autotone::corpus
