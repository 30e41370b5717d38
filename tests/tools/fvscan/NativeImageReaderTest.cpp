// The native image's resolutions as libtiff wrote them: each axis from its own tag, in dots
// per inch whatever unit the file uses.
#include "NativeImageReader.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <vector>

using fv::scan::DecodedImage;
using fv::scan::ReadNativeImage;
using fv::test::TempDir;

namespace {

// A 3 x 2 gray TIFF written by libtiff with the resolutions and unit given.
std::vector<uint8_t> GrayTiff(const std::string& path, float xres, float yres, uint16_t unit) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xres);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit);
    uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (uint32_t y = 0; y < 2; ++y)
        TIFFWriteScanline(tiff, rows[y], y, 0);
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(NativeImageReader, ResolutionsComeInDotsPerInchEachFromItsOwnAxis) {
    TempDir temp;
    struct Case {
        float xres, yres;
        uint16_t unit;
        double x, y;
    };
    // 100 and 40 dots a centimetre are 254 and 101.6 dots an inch.
    const Case cases[] = {{300, 200, RESUNIT_INCH, 300, 200},
                          {100, 40, RESUNIT_CENTIMETER, 254, 101.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::vector<uint8_t> bytes = GrayTiff(temp / "native.tif", c.xres, c.yres, c.unit);
        ASSERT_FALSE(bytes.empty());
        const DecodedImage image = ReadNativeImage(bytes.data(), bytes.size());
        EXPECT_EQ(image.shape.width, 3u);
        EXPECT_EQ(image.shape.length, 2u);
        EXPECT_NEAR(image.shape.xResolution, c.x, 1e-3);
        EXPECT_NEAR(image.shape.yResolution, c.y, 1e-3);
        EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    }
}

} // namespace
