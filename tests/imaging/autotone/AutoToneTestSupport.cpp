/*
 * Builds the inputs that the auto tone tests share: parameter files assembled byte by byte,
 * synthetic text pages and photographs, and the working buffers. Files are written little-endian
 * at explicit offsets, so the result does not depend on the host or on struct padding. Images
 * start as a zeroed buffer with a matching description and are filled sample by sample. The random
 * content comes from a seeded generator, so a test sees the same picture in each run.
 */
#include "AutoToneTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace fv::autotone::test {

namespace {

// Writes the low byte first: 0x10500 becomes 00 05 01 00. The vector is not enlarged, so the four
// bytes must already exist.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = uint8_t(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}

// Limits to 0 to 255 and rounds to the nearest integer, so 97.33 gives 97 and 254.6 gives 255. The
// limits are tested before the cast because converting an out-of-range double to uint8_t is
// undefined.
uint8_t Clip(double v) {
    return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v + 0.5);
}

} // namespace

// Lays out a 32-byte file header, a 16-byte directory entry per module and then the module blocks.
// Each block has a 32-byte header, a 32-byte record per row and the row data. One module with one
// row of 10 bytes gives a block at 48 of size 32 + 32 + 10 = 74, data at 48 + 64 = 112 and a file
// of 122 bytes.
std::vector<uint8_t> BuildParameterFile(const std::vector<Module>& modules) {
    std::vector<uint8_t> f(32 + 16 * modules.size(), 0);
    std::memcpy(f.data(), "FVIPPDEF", 8);
    Put32(f, 8, 0x10000);
    Put32(f, 16, uint32_t(modules.size()));
    for (size_t m = 0; m < modules.size(); ++m) {
        const Module& module = modules[m];
        size_t blockStart = f.size();
        size_t header = 32 + 32 * module.rows.size();
        size_t blockSize = header;
        for (const ProductRow& row : module.rows)
            blockSize += row.bytes.size();
        // The block is appended before anything is written to it. Growing the vector may move its
        // storage, so positions are kept as offsets and not as pointers.
        f.resize(blockStart + blockSize, 0);
        std::memcpy(&f[blockStart], "IPPB    ", 8);
        Put32(f, blockStart + 8, module.id);
        Put32(f, blockStart + 12, uint32_t(blockSize));
        Put32(f, blockStart + 16, uint32_t(module.rows.size()));
        size_t data = header;
        for (size_t r = 0; r < module.rows.size(); ++r) {
            const ProductRow& row = module.rows[r];
            size_t at = blockStart + 32 + 32 * r;
            // Copies at most 16 characters; a shorter id leaves the rest of the field at zero and
            // a longer one is cut.
            std::memcpy(&f[at], row.productId.data(), std::min<size_t>(16, row.productId.size()));
            Put32(f, at + 16, row.timeStamp);
            Put16(f, at + 20, row.reserved);
            Put16(f, at + 22, row.deviceOption);
            Put32(f, at + 24, uint32_t(row.bytes.size()));
            // This offset counts from the start of the block, whereas the directory entry below
            // holds an offset from the start of the file.
            Put32(f, at + 28, uint32_t(data));
            std::copy(row.bytes.begin(), row.bytes.end(), f.begin() + blockStart + data);
            data += row.bytes.size();
        }
        Put32(f, 32 + 16 * m, module.id);
        Put32(f, 32 + 16 * m + 8, uint32_t(blockSize));
        Put32(f, 32 + 16 * m + 12, uint32_t(blockStart));
    }
    // The total size is known only after the last block has been appended, so this field is filled
    // in last.
    Put32(f, 12, uint32_t(f.size()));
    return f;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit into
// an int.
uint32_t ReadLE32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
           uint32_t(f[at + 3]) << 24;
}

void WriteLE32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    Put32(f, at, v);
}

// Takes the position of the module in the directory, not its id. For module 1 the offset is read
// at 32 + 16 + 12 = 60.
uint32_t ModuleBlockOffset(const std::vector<uint8_t>& f, int module) {
    return ReadLE32(f, 32 + 16 * module + 12);
}

STADParameterBlock TestSTADBlock() {
    STADParameterBlock b;
    b.ratios = {
        {{4, 1}, {-6, 10}, {-16, 10}, {-24, 10}, {-30, 10}, {-50, 10}, {1, 10000}, {1, 10000}}};
    b.secondBaseGammaConfig = {0x33, 0x33, 0x33, 0x33};
    b.ver10Parameters = {0, 0, 0, 50, 50, 50, 50, 100, 100, 100, 100, 30, 30, 20, 20};
    b.algorithmSelectors = {2, 1, 2, 2};
    b.ver11Unit = {1, 10000};
    b.photoVer11 = {5,     50, 100, 100, 50,   5, 1, 10,   50, 10000, 1,    10,   50,   10000,
                    24576, 50, 50,  0,   1000, 0, 0, 1000, 0,  0,     2500, 2500, 1000, 1000};
    // Photo and illustration share one set of values, and so do thru and cmm below. The block is
    // returned by value, so a test can change one of them in its own copy.
    b.illustrationVer11 = b.photoVer11;
    b.thruVer11 = {1,     10,   10, 1,    1, 5, 10,   10000, 1, 5,   10,
                   10000, 8192, 0,  1000, 0, 0, 1000, 0,     0, 500, 500};
    b.cmmVer11 = b.thruVer11;
    return b;
}

std::vector<uint32_t> IdentityTable() {
    std::vector<uint32_t> t(65536);
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = i;
    return t;
}

// Gives the four colours the same table, so a difference between channels in a result cannot come
// from the second base gamma.
std::vector<SecondBaseGammaTable> CommonTables(const std::vector<uint32_t>& table) {
    std::vector<SecondBaseGammaTable> tables;
    for (char colour : {'R', 'G', 'B', 'M'})
        tables.push_back({colour, 0, 2, table});
    return tables;
}

std::vector<uint8_t> FileWith(const STADParameterBlock& block,
                              const std::vector<SecondBaseGammaTable>& secondBase) {
    // The device option 0x1080 matches the DevType set by MakeImage, which lets images from there
    // find these blocks.
    std::vector<Module> modules = {{0x10500, {{kProduct, 0x1080, block.Serialize()}}}};
    // An empty list leaves out module 0x10700 altogether, so a test can produce a file without
    // second base tables.
    if (!secondBase.empty())
        modules.push_back({0x10700, {{kProduct, 0x1080, SerializeSecondBaseGamma(secondBase)}}});
    return BuildParameterFile(modules);
}

TestImage MakeImage(uint32_t width, uint32_t height, uint16_t colors, uint16_t bits) {
    TestImage image;
    tagSTAD_IMAGE_INFO& i = image.info;
    i.DevType = 0x1080;
    i.Colors = colors;
    i.BitsPerSample = bits;
    i.ByteOrder16 = 1;
    i.ColorOrder = 1;
    i.ImageWidth = width;
    // Lines are packed without padding: 300 pixels with 3 colours of 8 bits take 900 bytes. The
    // product is formed before the division by 8.
    i.BytesPerLine = width * colors * bits / 8;
    i.ImageLength = height;
    i.ResolutionX = 150;
    i.ResolutionY = 150;
    // The area covers the entire image; a test that needs a part of it changes these four fields
    // afterwards.
    i.AreaPixelStart = 0;
    i.AreaLineStart = 0;
    i.AreaPixels = width;
    i.AreaLines = height;
    i.GammaInputBits = 16;
    i.GammaOutputBits = 16;
    image.pixels.assign(size_t(i.BytesPerLine) * height, 0);
    return image;
}

// Samples are interleaved within a line: in an 8-bit RGB image 300 pixels wide, x = 2, y = 1,
// channel 1 is byte 900 + 7 = 907. Coordinates are not checked, and a value wider than the sample
// loses its high bits.
void SetSample(TestImage& image, uint32_t x, uint32_t y, int channel, uint32_t value) {
    const tagSTAD_IMAGE_INFO& i = image.info;
    const size_t bytes = i.BitsPerSample / 8;
    uint8_t* p =
        &image.pixels[size_t(y) * i.BytesPerLine + (size_t(x) * i.Colors + channel) * bytes];
    if (bytes == 1) {
        p[0] = uint8_t(value);
    } else if (i.ByteOrder16 == 1) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
    } else {
        p[0] = uint8_t(value >> 8);
        p[1] = uint8_t(value);
    }
}

TestImage TextPage(uint32_t width, uint32_t height, unsigned seed) {
    constexpr int kGlyph = 10;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 2.0);
    std::vector<double> v(size_t(width) * height, 236.0);
    // Text lines repeat every 20 rows and glyph cells every 12 columns. The loop conditions keep a
    // full cell of 10 inside the image, so the strokes below need no bounds check. A height of 200
    // gives lines at 10, 30 and so on up to 170.
    for (uint32_t y0 = kGlyph; y0 + kGlyph < height; y0 += 2 * kGlyph) {
        for (uint32_t x0 = kGlyph; x0 + kGlyph < width; x0 += kGlyph + kGlyph / 4) {
            // About one cell in seven stays empty, like the gaps between words.
            if (rng() % 7 == 0)
                continue;
            for (int s = 0, strokes = 2 + int(rng() % 3); s < strokes; ++s) {
                bool vertical = rng() % 2;
                int pos = int(rng() % (kGlyph - 1));
                // The length lies between 5 and 10, so a stroke ends at the latest on the last
                // pixel of its cell.
                int length = kGlyph / 2 + int(rng() % (kGlyph / 2 + 1));
                for (int a = 0; a < length; ++a) {
                    uint32_t x = x0 + (vertical ? pos : a);
                    uint32_t y = y0 + (vertical ? a : pos);
                    v[size_t(y) * width + x] = 28.0;
                }
            }
        }
    }
    TestImage image = MakeImage(width, height, 3, 8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Soft stroke edges, as the optics of a scanner give them.
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // The signed 64-bit type lets x - 1 become -1 at the left edge; in uint32_t it
                    // would wrap to a huge column.
                    int64_t xx = int64_t(x) + dx, yy = int64_t(y) + dy;
                    if (xx < 0 || yy < 0 || xx >= width || yy >= height)
                        continue;
                    sum += v[size_t(yy) * width + size_t(xx)];
                    ++n;
                }
            // Half the pixel plus half the mean of its neighbourhood; dividing by n keeps edge
            // pixels from turning dark. Beside a long one-pixel stroke the mean is (6 * 236 + 3 *
            // 28) / 9 = 166.7, so paper there becomes 201 and the stroke itself 97.
            double value = 0.5 * v[size_t(y) * width + x] + 0.5 * sum / n;
            for (int c = 0; c < 3; ++c)
                SetSample(image, x, y, c, Clip(value + noise(rng)));
        }
    return image;
}

TestImage Photograph(uint32_t width, uint32_t height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 2.0);
    struct Blob {
        double x, y, r, a[3];
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 40; ++i)
        blobs.push_back({u(rng) * width,
                         u(rng) * height,
                         (0.05 + 0.25 * u(rng)) * std::min(width, height),
                         {u(rng) * 120 - 60, u(rng) * 120 - 60, u(rng) * 120 - 60}});
    TestImage image = MakeImage(width, height, 3, 8);
    const double fx = 2 * M_PI / (width * 0.37);
    const double fy = 2 * M_PI / (height * 0.53);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Broad waves and a brightening towards the bottom spread the levels over the middle
            // of the range, about 60 to 170 before the blobs are added.
            double base = 100 + 40 * std::sin(fx * x) * std::cos(fy * y) + 30.0 * y / height;
            for (int c = 0; c < 3; ++c) {
                double v = base + 10 * c;
                for (const Blob& b : blobs) {
                    double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                    v += b.a[c] * std::exp(-d2);
                }
                // A fine texture of at most 6 levels, shifted in phase per channel, adds detail
                // that the smooth blobs lack.
                v += 6 * std::sin(0.9 * x + 0.4 * y + c) * std::sin(0.3 * y);
                SetSample(image, x, y, c, Clip(v + noise(rng)));
            }
        }
    return image;
}

TestImage ToGray16(const TestImage& rgb8) {
    TestImage gray = MakeImage(rgb8.info.ImageWidth, rgb8.info.ImageLength, 1, 16);
    for (uint32_t y = 0; y < rgb8.info.ImageLength; ++y)
        for (uint32_t x = 0; x < rgb8.info.ImageWidth; ++x) {
            const uint8_t* p = &rgb8.pixels[size_t(y) * rgb8.info.BytesPerLine + 3 * size_t(x)];
            // Multiplying before dividing maps white exactly: 765 * 257 / 3 = 65535. The pixel
            // 100, 110, 120 gives 330 * 257 / 3 = 28270. The source must be 8-bit RGB.
            uint32_t level = (uint32_t(p[0]) + p[1] + p[2]) * 257 / 3;
            SetSample(gray, x, y, 0, level);
        }
    return gray;
}

// Ties the buffers of the AutoTone() workspace to the life of this object, so the destructor
// releases them even when a failed assertion leaves the test early.
WorkingBuffers::WorkingBuffers() {
    tagSTAD_IMAGE_INFO none{};
    allocate_ImageProcessingBufferStrage(&none, AutoTone());
}

WorkingBuffers::~WorkingBuffers() {
    release_ImageProcessingBufferStrage(AutoTone());
}

// Sets only the description of the tables and allocates nothing. A unit size of 1 gives the range
// 255, any other size 65535.
void WorkingBuffers::SetGeometry(int unitSize, uint32_t tableSize, uint32_t tables) {
    AutoToneWorkspace& w = AutoTone();
    w.GenerateGammaUnitSize = unitSize;
    w.GenerateGammaUnitRange = unitSize == 1 ? 255 : 65535;
    w.GenerateGammaTableSize = tableSize;
    w.GenerateNumberOfGammaTable = tables;
}

// Equal neighbours are accepted, so flat stretches pass. With no entry or a single one the loop
// does not run and the result is true.
bool NonDecreasing(const uint16_t* table, size_t entries) {
    for (size_t i = 1; i < entries; ++i)
        if (table[i] < table[i - 1])
            return false;
    return true;
}

} // namespace fv::autotone::test
