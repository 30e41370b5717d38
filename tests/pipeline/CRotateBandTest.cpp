/*
 * Tests a store that collects the already turned bands of a scanned page in a file and serves them
 * back as rows of the whole turned image. A band is described by its height and its bytes per row;
 * the rotation, 0 to 3, decides whether bands are stacked as full-width rows or set side by side
 * as strips, and from which end they are placed. Bands must be appended in scanning order and must
 * cover the image before rows can be read. The remaining tests fix the error codes, the fate of
 * the file after a failure, and which existing files may be taken over.
 */
#include "pipeline/transfer/CRotateBand.h"

#include "classlib/LException.h"
#include "support/Raster.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fv::test::Raster;
using fv::test::Turned;

// The band that source rows [r0, r0 + n) become in the turned image.
Raster BandOf(const Raster& out, unsigned rotation, uint32_t srcHeight, uint32_t r0, uint32_t n) {
    // A half turn puts the first source rows at the bottom, and quarter turn 1 puts them at the
    // right. With 20 source rows, the first 4 become columns 16 to 19 for rotation 1 and columns 0
    // to 3 for rotation 3.
    switch (rotation) {
    case 0:
        return out.Cut(0, r0, out.width, n);
    case 1:
        return out.Cut(srcHeight - r0 - n, 0, n, out.height);
    case 2:
        return out.Cut(0, srcHeight - r0 - n, out.width, n);
    default:
        return out.Cut(r0, 0, n, out.height);
    }
}

class TempFolder {
public:
    TempFolder() { EXPECT_EQ(noErr, fv::files::DirIDForPath(dir.path(), dirID)); }
    std::string BandPath() const { return dir / CRotateBand::kFileName; }
    bool BandFileExists() const {
        // lstat looks at the name itself, so a link counts as present whatever it points to.
        struct stat st {};
        return ::lstat(BandPath().c_str(), &st) == 0;
    }

    fv::test::TempDir dir;
    int32_t dirID = 0;
};

SBandRect ImageBand(const Raster& out) {
    return SBandRect{out.height, out.rowBytes};
}

// Appends the bands of the source rows split as `heights`, in scanning order.
void AppendBands(CRotateBand& file, const Raster& out, unsigned rotation, uint32_t srcHeight,
                 const std::vector<uint32_t>& heights) {
    // The heights must add up to srcHeight, or the image stays uncovered and cannot be read.
    uint32_t r0 = 0;
    for (uint32_t n : heights) {
        Raster band = BandOf(out, rotation, srcHeight, r0, n);
        ASSERT_EQ(noErr, file.Append(SBandRect{band.height, band.rowBytes}, band.bytes.data()));
        r0 += n;
    }
}

// Reads the image back as the memory transfer does: strips of as many rows as a host buffer
// of `bufferRows` rows (and a spare byte) holds, at most 50.
std::vector<uint8_t> ReadInStrips(CRotateBand& file, const Raster& out, uint32_t bufferRows) {
    const uint32_t length = bufferRows * out.rowBytes + 1;
    std::vector<uint8_t> image;
    for (uint32_t done = 0; done < out.height;) {
        // The spare byte makes the buffer length no multiple of the row size. With rows of 3 bytes
        // and bufferRows 3, length is 10 and 10 / 3 gives 3 rows; the last strip takes only what
        // is left.
        const uint32_t n = std::min({length / out.rowBytes, 50u, out.height - done});
        std::vector<uint8_t> strip(length, 0xEE);
        EXPECT_EQ(noErr, file.Read(done, n, out.rowBytes, strip.data()));
        // Nothing past the strip's rows is touched.
        for (uint32_t i = n * out.rowBytes; i < length; ++i)
            EXPECT_EQ(0xEE, strip[i]) << "byte " << i;
        image.insert(image.end(), strip.begin(), strip.begin() + n * out.rowBytes);
        done += n;
    }
    return image;
}

TEST(CRotateBand, ServesEveryRotationAndDepthAsTheTurnedImage) {
    struct Case {
        uint32_t bits, width, height;
        // Uneven band splits of the source rows, per rotation 0 to 3. Line-art strips of a
        // quarter turn are whole bytes wide but for the right-most one.
        std::vector<uint32_t> split[4];
    };
    const Case cases[] = {
        {1, 11, 20, {{7, 1, 12}, {4, 8, 8}, {7, 1, 12}, {8, 8, 4}}},
        {8, 7, 4, {{3, 1}, {3, 1}, {1, 3}, {1, 2, 1}}},
        {16, 7, 4, {{3, 1}, {3, 1}, {1, 3}, {1, 2, 1}}},
        {24, 7, 4, {{3, 1}, {3, 1}, {1, 3}, {1, 2, 1}}},
        {48, 7, 4, {{3, 1}, {3, 1}, {1, 3}, {1, 2, 1}}},
    };
    for (const Case& c : cases) {
        const Raster src = fv::test::PatternRaster(c.width, c.height, c.bits);
        for (unsigned rotation = 0; rotation < 4; ++rotation) {
            const Raster out = Turned(src, rotation);
            // The page is sent once as a single band and once in the uneven split; both must give
            // the same image.
            for (const auto& heights : {std::vector<uint32_t>{c.height}, c.split[rotation]}) {
                SCOPED_TRACE(testing::Message() << c.bits << " bits, rotation " << rotation << ", "
                                                << heights.size() << " bands");
                TempFolder folder;
                // Declared after folder and so destroyed before it, while the folder object still
                // exists.
                CRotateBand file(ImageBand(out), rotation, 0, folder.dirID);
                AppendBands(file, out, rotation, c.height, heights);
                EXPECT_EQ(out.bytes, ReadInStrips(file, out, 3));
                EXPECT_EQ(out.bytes, ReadInStrips(file, out, 1));
            }
        }
    }
}

TEST(CRotateBand, HalfTurnReadsTheBottomBandFirst) {
    // Three bands of 10 one-byte rows, each row holding band * 16 + row.
    TempFolder folder;
    CRotateBand file(SBandRect{30, 1}, 2, 0, folder.dirID);
    for (uint8_t band = 1; band <= 3; ++band) {
        std::vector<uint8_t> rows(10);
        for (uint8_t r = 0; r < 10; ++r)
            rows[r] = uint8_t(band * 16 + r);
        ASSERT_EQ(noErr, file.Append(SBandRect{10, 1}, rows.data()));
    }
    std::vector<uint8_t> dst(10);
    // Rows 5 to 14 cross a band boundary. The last band appended is on top, so they are rows 5 to
    // 9 of band 3 followed by rows 0 to 4 of band 2. Rows inside a band keep their order, as the
    // band arrives already turned.
    ASSERT_EQ(noErr, file.Read(5, 10, 1, dst.data()));
    const std::vector<uint8_t> expected{0x35, 0x36, 0x37, 0x38, 0x39, 0x20, 0x21, 0x22, 0x23, 0x24};
    EXPECT_EQ(expected, dst);
}

TEST(CRotateBand, QuarterTurnPlacesTheFirstLineArtBandRightMost) {
    TempFolder folder;
    CRotateBand file(SBandRect{2, 3}, 1, 0, folder.dirID);
    const uint8_t first[] = {0xA0, 0x50}; // 4 columns: the right-most strip
    const uint8_t second[] = {0x11, 0x22};
    const uint8_t third[] = {0x33, 0x44};
    ASSERT_EQ(noErr, file.Append(SBandRect{2, 1}, const_cast<uint8_t*>(first)));
    ASSERT_EQ(noErr, file.Append(SBandRect{2, 1}, const_cast<uint8_t*>(second)));
    ASSERT_EQ(noErr, file.Append(SBandRect{2, 1}, const_cast<uint8_t*>(third)));
    std::vector<uint8_t> dst(8, 0xEE);
    // The destination rows are 4 bytes apart but the image is only 3 wide, so the fourth byte of
    // each row must keep its filler.
    ASSERT_EQ(noErr, file.Read(0, 2, 4, dst.data()));
    const std::vector<uint8_t> expected{0x33, 0x11, 0xA0, 0xEE, 0x44, 0x22, 0x50, 0xEE};
    EXPECT_EQ(expected, dst);
}

TEST(CRotateBand, EmptyBandsRecordNothingAndTheFileGoesWithTheImage) {
    TempFolder folder;
    {
        CRotateBand file(SBandRect{2, 2}, 2, 0, folder.dirID);
        struct stat st {};
        ASSERT_EQ(0, ::lstat(folder.BandPath().c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
        uint8_t rows[] = {1, 2, 3, 4};
        // Bands with no rows or no width are accepted without effect, the second even with a null
        // pointer. Had they been counted, the real band would no longer fit the 2 × 2 image.
        EXPECT_EQ(noErr, file.Append(SBandRect{0, 2}, rows));
        EXPECT_EQ(noErr, file.Append(SBandRect{2, 0}, nullptr));
        EXPECT_EQ(noErr, file.Append(SBandRect{2, 2}, rows));
        uint8_t dst[4] = {};
        ASSERT_EQ(noErr, file.Read(0, 2, 2, dst));
        // The one real band, already turned, as it came.
        EXPECT_EQ(std::vector<uint8_t>(rows, rows + 4), std::vector<uint8_t>(dst, dst + 4));
    }
    EXPECT_FALSE(folder.BandFileExists());
}

TEST(CRotateBand, RefusesRequestsAndBandsThatDoNotFitTheImage) {
    // A quarter turn of a 3-byte-wide, 2-row output.
    TempFolder folder;
    uint8_t bytes[8] = {};
    uint8_t dst[8] = {};
    {
        CRotateBand file(SBandRect{2, 3}, 3, 0, folder.dirID);
        ASSERT_EQ(noErr, file.Append(SBandRect{2, 2}, bytes));
        // The bands do not cover the image yet: no row is served.
        EXPECT_EQ(eofErr, file.Read(0, 1, 3, dst));
        ASSERT_EQ(noErr, file.Append(SBandRect{2, 1}, bytes));
        struct Request {
            long first, rows, dstRowBytes;
            short result;
        };
        // The image has rows 0 and 1, 3 bytes each. The valid request comes last to show that the
        // refused ones did no lasting harm.
        const Request requests[] = {
            {0, 3, 3, paramErr},  {2, 1, 3, paramErr}, {-1, 1, 3, paramErr},
            {0, -1, 3, paramErr}, {0, 1, 2, paramErr}, {1, 1, 3, noErr},
        };
        for (const Request& r : requests)
            EXPECT_EQ(r.result, file.Read(r.first, r.rows, r.dstRowBytes, dst))
                << r.first << " " << r.rows << " " << r.dstRowBytes;
    }
    struct BadBand {
        unsigned rotation;
        SBandRect band;
    };
    const BadBand bad[] = {
        {3, {1, 3}}, // a strip shorter than the image
        {3, {2, 4}}, // strips wider than the image
        {2, {1, 2}}, // rows of another width
        {2, {3, 3}}, // more rows than the image
    };
    for (const BadBand& b : bad) {
        CRotateBand file(SBandRect{2, 3}, b.rotation, 0, folder.dirID);
        EXPECT_EQ(paramErr, file.Append(b.band, bytes));
        EXPECT_FALSE(folder.BandFileExists());
        // The image cannot be whole any more: everything later fails.
        EXPECT_EQ(paramErr, file.Append(SBandRect{2, 3}, bytes));
        EXPECT_EQ(paramErr, file.Read(0, 1, 3, dst));
    }
}

TEST(CRotateBand, AFullDiskEndsTheImageWithItsErrorAndNoFile) {
    TempFolder folder;
    std::vector<uint8_t> band(600, 7);
    std::vector<uint8_t> dst(600);
    short second = 0;
    {
        // Two bands of 600 bytes need 1200, so under the limit of 1000 the first fits and the
        // second does not.
        CRotateBand file(SBandRect{2, 600}, 2, 0, folder.dirID);
        fv::test::ScopedFileSizeLimit limit(1000);
        EXPECT_EQ(noErr, file.Append(SBandRect{1, 600}, band.data()));
        second = file.Append(SBandRect{1, 600}, band.data());
        // With the limit gone, the read below can fail only because the object remembers the error
        // of the append.
        limit.Lift();
        EXPECT_FALSE(folder.BandFileExists());
        EXPECT_EQ(second, file.Read(0, 1, 600, dst.data()));
    }
    EXPECT_EQ(dskFulErr, second);
    EXPECT_FALSE(folder.BandFileExists());
}

TEST(CRotateBand, AFileCutShortEndsTheImageWithAnErrorAndNoFile) {
    // Rotation 2 stacks full-width rows and rotation 3 sets strips side by side, so both ways of
    // reading the file meet the missing bytes.
    for (unsigned rotation : {2u, 3u}) {
        TempFolder folder;
        {
            CRotateBand file(SBandRect{4, 4}, rotation, 0, folder.dirID);
            uint8_t bytes[16] = {};
            ASSERT_EQ(noErr, file.Append(SBandRect{4, 4}, bytes));
            // Leaves 10 of the 16 bytes, so reading all four rows runs past the end.
            ASSERT_EQ(0, ::truncate(folder.BandPath().c_str(), 10));
            uint8_t dst[16] = {};
            EXPECT_EQ(eofErr, file.Read(0, 4, 4, dst)) << rotation;
            EXPECT_FALSE(folder.BandFileExists());
            // No later strip is served from what is left.
            EXPECT_EQ(eofErr, file.Read(0, 1, 4, dst));
        }
        EXPECT_FALSE(folder.BandFileExists());
    }
}

TEST(CRotateBand, TakesTheNameOnlyFromALeftoverOfOurs) {
    enum Kind { kLeftover, kLink, kHardLink, kOtherUser };
    struct Case {
        const char* what;
        Kind kind;
        bool accepted;
    };
    const Case cases[] = {
        {"a leftover of ours", kLeftover, true},
        {"a link to another file", kLink, false},
        {"a second name of another file", kHardLink, false},
        {"a file of another user", kOtherUser, false},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root, so this case runs only there.
        if (c.kind == kOtherUser && ::geteuid() != 0)
            continue;
        TempFolder folder;
        // The victim is in the same folder, which a hard link needs, as it cannot cross file
        // systems.
        const std::string victim = folder.dir / "victim";
        fv::test::WriteFile(victim, "keep me");
        const std::string name = folder.BandPath();
        switch (c.kind) {
        case kLeftover:
            fv::test::WriteFile(name, "old image");
            break;
        case kLink:
            ASSERT_EQ(0, ::symlink(victim.c_str(), name.c_str()));
            break;
        case kHardLink:
            ASSERT_EQ(0, ::link(victim.c_str(), name.c_str()));
            break;
        case kOtherUser:
            fv::test::WriteFile(name, "keep me");
            ASSERT_EQ(0, ::chown(name.c_str(), 4242, 4242));
            break;
        }
        if (c.accepted) {
            CRotateBand file(SBandRect{1, 1}, 1, 0, folder.dirID);
            struct stat st {};
            ASSERT_EQ(0, ::lstat(name.c_str(), &st)) << c.what;
            // The leftover's name is reused but its contents are gone, so no old bytes can end up
            // in the new image.
            EXPECT_EQ(0, st.st_size) << c.what;
            continue;
        }
        short code = 0;
        try {
            CRotateBand file(SBandRect{1, 1}, 1, 0, folder.dirID);
        } catch (const LException& e) {
            code = short(e.GetErrorCode());
        }
        EXPECT_EQ(permErr, code) << c.what;
        // The refusal must leave things as they were: the file behind the link keeps its contents,
        // and the name itself is not removed.
        EXPECT_EQ("keep me", fv::test::ReadFile(victim)) << c.what;
        EXPECT_TRUE(folder.BandFileExists()) << c.what;
        if (c.kind == kOtherUser) {
            EXPECT_EQ("keep me", fv::test::ReadFile(name));
        }
    }
}

TEST(CRotateBand, AMissingFolderOrARotationBeyondThreeIsRefused) {
    TempFolder folder;
    const int32_t unknownDir = 0x7FFFFFF0;
    const struct {
        unsigned long rotation;
        int32_t dirID;
        short code;
    } cases[] = {{4, folder.dirID, paramErr}, {1, unknownDir, dirNFErr}};
    for (const auto& c : cases) {
        // Remains 0 if the constructor does not throw, which then fails the comparison below.
        short code = 0;
        try {
            CRotateBand file(SBandRect{1, 1}, c.rotation, 0, c.dirID);
        } catch (const LException& e) {
            code = short(e.GetErrorCode());
        }
        EXPECT_EQ(c.code, code) << c.rotation;
    }
    EXPECT_FALSE(folder.BandFileExists());
}

} // namespace
