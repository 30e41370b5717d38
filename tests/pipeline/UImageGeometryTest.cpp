/*
 * Checks rotation, mirroring, negation and scaling to 75 ppi on tiny images whose results can be
 * written out by hand. Letters and Bits turn a string picture into pixel bytes, an Image wraps
 * them in a descriptor, the UImage call runs, and Read or ReadBits turns the result back into a
 * string to compare. Bilevel has its own pair of helpers because its pixels are single bits, the
 * highest bit leftmost. Many source lines carry padding, so a mix-up of width and row bytes shows
 * up as wrong letters.
 */
#include "pipeline/imageops/UImage.h"

#include "UImageTestImages.h"
#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uimage_test::Image;
using uimage_test::Samples16;
using uimage_test::Wide;

namespace {

// A 3 × 2 image, pixel letters by position:
//   A B C
//   D E F
// Each pixel's samples are its letter repeated, so every pixel format can be checked by
// reading letters back.
std::vector<unsigned char> Letters(const std::string& rows, uint32_t pixelBytes, uint32_t pad) {
    std::vector<unsigned char> out;
    size_t col = 0;
    for (char ch : rows) {
        if (ch == '/') {
            out.insert(out.end(), pad, 0xEE);
            col = 0;
            continue;
        }
        out.insert(out.end(), pixelBytes, uint8_t(ch));
        ++col;
    }
    // The last row has no '/' after it, so its padding is added here: "ABC/DEF" with 1-byte pixels
    // and a pad of 2 gives 2 × (3 + 2) = 10 bytes.
    out.insert(out.end(), pad, 0xEE);
    return out;
}

// Inverse of Letters. A pixel whose bytes differ reads as '?', so samples mixed from two pixels
// fail the comparison. Padding is stepped over by rowBytes and not looked at.
std::string Read(const unsigned char* data, uint32_t width, uint32_t height, uint32_t rowBytes,
                 uint32_t pixelBytes) {
    std::string out;
    for (uint32_t y = 0; y < height; ++y) {
        if (y)
            out += '/';
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* px = data + y * rowBytes + x * pixelBytes;
            bool same = true;
            for (uint32_t i = 1; i < pixelBytes; ++i)
                same = same && px[i] == px[0];
            out += same ? char(px[0]) : '?';
        }
    }
    return out;
}

// Bilevel rows of '#' (black) and '.', to packed bytes rowBytes apart.
std::vector<unsigned char> Bits(const std::string& rows, uint32_t rowBytes) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> line(rowBytes, 0);
    size_t x = 0;
    // The added '/' flushes the last row, which has none of its own. A row may hold at most
    // rowBytes × 8 pixels, since x / 8 indexes line directly.
    for (char ch : rows + "/") {
        if (ch == '/') {
            out.insert(out.end(), line.begin(), line.end());
            line.assign(rowBytes, 0);
            x = 0;
            continue;
        }
        // Pixel 9, for example, sets 0x80 >> 1 = 0x40 in byte 1.
        if (ch == '#')
            line[x / 8] |= uint8_t(0x80 >> (x % 8));
        ++x;
    }
    return out;
}

// Inverse of Bits. Bits after the first width pixels of a line are ignored, so their content is
// not compared.
std::string ReadBits(const unsigned char* data, uint32_t width, uint32_t height,
                     uint32_t rowBytes) {
    std::string out;
    for (uint32_t y = 0; y < height; ++y) {
        if (y)
            out += '/';
        for (uint32_t x = 0; x < width; ++x)
            out += (data[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    }
    return out;
}

} // namespace

TEST(UImageRotate, AllOrientationsOfANonSquareImage) {
    struct Case {
        uint32_t angle;
        uint32_t width, height; // of the result
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1, 2, 3, "DA/EB/FC"}, // clockwise: the left column, read upwards, becomes the top row
        {2, 3, 2, "FED/CBA"},
        {3, 2, 3, "CF/BE/AD"},
    };
    for (uint32_t bits : {8u, 16u, 24u, 48u}) {
        const uint32_t pb = bits / 8;
        const uint32_t pad = 2; // source lines carry padding
        Image src(bits, 3, 2, 3 * pb + pad, Letters("ABC/DEF", pb, pad));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, angle " << c.angle);
            // A half turn keeps the source row bytes, padding included, while quarter turns write
            // packed lines: at 24 bits, angle 2 uses 3 × 3 + 2 = 11 bytes a line and angle 1 uses
            // 2 × 3 = 6.
            const uint32_t rowBytes = c.angle == 2 ? src.param.rowBytes : c.width * pb;
            std::vector<unsigned char> dst(rowBytes * c.height, 0);
            UImage::DoRotate(src.param, c.angle, dst.data());
            EXPECT_EQ(Read(dst.data(), c.width, c.height, rowBytes, pb), c.expected);
        }
    }
}

TEST(UImageRotate, TwoPixelLineTurnsIntoAColumn) {
    Image src(8, 2, 1, 2, {'A', 'B'});
    unsigned char dst[2] = {};
    UImage::DoRotate(src.param, 1, dst);
    EXPECT_EQ(std::string(dst, dst + 2), "AB"); // A above B
    // Starts again from src, not from the first result, so the counter-clockwise turn gives B
    // above A.
    UImage::DoRotate(src.param, 3, dst);
    EXPECT_EQ(std::string(dst, dst + 2), "BA");
}

TEST(UImageRotate, BilevelOrientations) {
    // 10 × 3, so that lines cross a byte boundary and rotated lines hold 3 bits.
    const std::string image = "#........#/.#......../..#......#";
    Image src(1, 10, 3, 3, Bits(image, 3));
    struct Case {
        uint32_t angle;
        uint32_t width, height, rowBytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1, 3, 10, 1, "..#/.#./#../.../.../.../.../.../.../#.#"},
        {2, 10, 3, 3, "#......#../........#./#........#"},
        {3, 3, 10, 1, "#.#/.../.../.../.../.../.../..#/.#./#.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // With a start value of 0xFF, a rotation that merely sets black bits fails, because its
        // white pixels would still read as '#'.
        std::vector<unsigned char> dst(c.rowBytes * c.height, 0xFF);
        UImage::DoRotate(src.param, c.angle, dst.data());
        EXPECT_EQ(ReadBits(dst.data(), c.width, c.height, c.rowBytes), c.expected);
    }
}

TEST(UImageMirror, LinesAreMirroredInEveryFormat) {
    for (uint32_t bits : {8u, 16u, 24u, 48u}) {
        SCOPED_TRACE(bits);
        const uint32_t pb = bits / 8;
        Image img(bits, 3, 2, 3 * pb + 1, Letters("ABC/DEF", pb, 1));
        UImage::DoInversion(img.param);
        EXPECT_EQ(Read(img.bytes.data(), 3, 2, img.param.rowBytes, pb), "CBA/FED");
        EXPECT_EQ(img.bytes[3 * pb], 0xEE); // the padding stays where it is
    }
    // Eleven pixels end inside the second byte, so reversing the 16 bits of the line alone would
    // leave the row 5 bits off. Eight pixels fill one byte exactly and leave the other as padding.
    for (const std::string& row : {std::string("##.#......."), std::string("#.......")}) {
        SCOPED_TRACE(row);
        const uint32_t width = uint32_t(row.size());
        Image img(1, width, 1, 2, Bits(row, 2));
        UImage::DoInversion(img.param);
        EXPECT_EQ(ReadBits(img.bytes.data(), width, 1, 2), std::string(row.rbegin(), row.rend()));
    }
}

TEST(UImageNegate, EverySampleIsComplemented) {
    // Two pixels in a three-byte line: 255 - 200 = 55, and the third byte is padding that must
    // keep its 0xEE.
    Image gray(8, 2, 1, 3, {0, 200, 0xEE});
    UImage::DoNegaPosi(gray.param);
    EXPECT_EQ(std::vector<unsigned char>(gray.bytes.begin(), gray.bytes.begin() + 3),
              (std::vector<unsigned char>{255, 55, 0xEE}));
    Image wide(48, 1, 1, 6, Wide({0, 0x1234, 65535}));
    UImage::DoNegaPosi(wide.param);
    EXPECT_EQ(Samples16(wide.bytes.data(), 3), (std::vector<uint16_t>{65535, 0xEDCB, 0}));
    Image rgb(24, 1, 1, 3, {1, 2, 3});
    UImage::DoNegaPosi(rgb.param);
    EXPECT_EQ(std::vector<unsigned char>(rgb.bytes.begin(), rgb.bytes.begin() + 3),
              (std::vector<unsigned char>{254, 253, 252}));
    // Bilevel lines are complemented over all their bytes, padding included.
    Image bw(1, 3, 1, 2, {0xA0, 0x00});
    UImage::DoNegaPosi(bw.param);
    EXPECT_EQ(bw.bytes[0], 0x5F);
    EXPECT_EQ(bw.bytes[1], 0xFF);
}

TEST(UImageScale, RescalesTo75PixelsPerInch) {
    // 4 × 2 gray at 150 ppi: the 2 × 2 boxes average to one pixel each.
    Image src(8, 4, 2, 4, {10, 20, 100, 100, 30, 40, 200, 0});
    SImageParam dst{};
    uint32_t outRes = 0;
    EXPECT_EQ(UImage::DoScale75DPI(150, src.param, outRes, dst), 0);
    EXPECT_EQ(outRes, 75u);
    ASSERT_NE(dst.data, nullptr);
    EXPECT_EQ(dst.bits, 8u);
    EXPECT_EQ(dst.width, 2u);
    EXPECT_EQ(dst.height, 1u);
    EXPECT_EQ(dst.rowBytes, 2u);
    // The boxes are (10 + 20 + 30 + 40) / 4 = 25 and (100 + 100 + 200 + 0) / 4 = 100.
    EXPECT_EQ(dst.data[0], 25);
    EXPECT_EQ(dst.data[1], 100);
    // The scaled pixels are in a newly allocated buffer, which the caller has to release.
    kDisposePtr(reinterpret_cast<char*>(dst.data));

    // At 75 ppi the result describes the source pixels themselves, so there is no new buffer and
    // same.data must not be disposed.
    SImageParam same{};
    EXPECT_EQ(UImage::DoScale75DPI(75, src.param, outRes, same), 0);
    EXPECT_EQ(same.data, src.param.data);
    EXPECT_EQ(same.rowBytes, 4u);
}

TEST(UImageScale, RefusesWhatItCannotScale) {
    Image src(8, 4, 2, 4);
    SImageParam dst{};
    uint32_t outRes = 0;
    Image xrgb(32, 4, 2, 16);
    Image tiny(8, 1, 1, 1);
    Image oddLines(16, 2, 2, 5); // 16-bit samples on odd addresses
    // In order: no resolution, 32-bit pixels, a single pixel where 600 / 75 = 8 go into each
    // result pixel per direction, and 5-byte lines, which put the second line at an odd offset.
    for (auto [param, resolution] :
         {std::pair{src.param, 0u}, std::pair{xrgb.param, 150u}, std::pair{tiny.param, 600u},
          std::pair{oddLines.param, 150u}}) {
        // dst and outRes are shared by the four cases and must still be zero after each throw, so
        // a refusal leaves the caller nothing to release.
        EXPECT_THROW(UImage::DoScale75DPI(resolution, param, outRes, dst), LException);
        EXPECT_EQ(dst.data, nullptr);
        EXPECT_EQ(outRes, 0u);
    }
}
