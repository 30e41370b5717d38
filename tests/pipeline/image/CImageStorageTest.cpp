// The image object's storage: cache files, raw rows in memory and in the file, the shared gamma
// blocks, base-image views and the offscreen mapping.
#include "ImageTestSupport.h"

#include "classlib/LException.h"
#include "classlib/LGWorld.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using fv::test::GammaTables;
using fv::test::ImageCacheTest;
using fv::test::MakeRect;
using fv::test::RandomBytes;

namespace {

// Image whose offscreen the tests make and fill.
class TestImage : public CImage {
public:
    using CImage::CImage;
    using CImage::UpdateOffscreen;
};

// MakeRect takes top, left, bottom, right, so height comes before width. The sides are narrowed to
// int16_t and must fit a Rect. Three samples, no turn and no mirror keep raw offsets easy to work
// out: at 8 bits, pixel (x, y) starts at y * width * 3 + x * 3.
std::unique_ptr<CImage> RgbImage(long width, long height, long bits = 8) {
    return std::make_unique<CImage>(MakeRect(0, 0, int16_t(height), int16_t(width)), 75, bits, 3, 0,
                                    kImageClassFlatbed, 0);
}

// A zero width and height ask for the whole image. The buffer starts as 0xA5 so that a call which
// reports success without writing cannot pass for pixels. Reading a purged image this way also
// loads it back into memory. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::vector<unsigned char> AllRows(CImage& image) {
    std::vector<unsigned char> rows(image.GetRawDataSize(0, 0), 0xA5);
    EXPECT_EQ(noErr, image.GetRawData(rows.data(), 0, 0, 0, 0));
    return rows;
}

// Reads straight from the file, past the image object, so tests can see what really reached the
// disk. A missing or short file gives an empty string, never a partly filled one.
std::string ReadBytes(const std::string& path, long offset, long size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string bytes(size_t(size), '\0');
    in.read(bytes.data(), size);
    return in.gcount() == size ? bytes : std::string();
}

} // namespace

using CImageCache = ImageCacheTest;

// The name is handed out when an image is made, but the file appears only when a purge writes it.
// The start-up sweep goes by the name prefix and must remove links without following them.
TEST_F(CImageCache, NamesFilesInTurnAndCleansOnlyOurStaleEntries) {
    {
        // The inner scope ends both images before the sweep is tested, so the files found later
        // are just those planted by hand.
        auto a = RgbImage(4, 2);
        auto b = RgbImage(4, 2);
        EXPECT_EQ(dir / "~FVI_0000.tmp", a->GetCacheFilePath());
        EXPECT_EQ(dir / "~FVI_0001.tmp", b->GetCacheFilePath());
        // Nothing is written before a region is.
        EXPECT_FALSE(Exists("~FVI_0000.tmp"));
        std::vector<unsigned char> rows(a->GetRawDataSize(0, 0), 1);
        ASSERT_EQ(noErr, a->SetRawData(0, 2, rows.data()));
        ASSERT_EQ(noErr, a->Purge());
        struct stat st {};
        ASSERT_EQ(0, ::stat(a->GetCacheFilePath().c_str(), &st));
        // Only the owner may read or write the cache file, since it holds the user's pixels.
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
    // The image took its file with it.
    EXPECT_FALSE(Exists("~FVI_0000.tmp"));

    // The link's target lives in a second directory, so the sweep can reach it only by following
    // the link.
    fv::test::TempDir outside;
    fv::test::WriteFile(outside / "victim", "keep");
    fv::test::WriteFile(dir / "~FVI_0007.tmp", "stale");
    // These two names mark the border of the prefix match: the five characters "~FVI_" alone are
    // enough to be removed, while "~FV" is shorter than the prefix and must stay.
    fv::test::WriteFile(dir / "~FVI_", "bare prefix");
    fv::test::WriteFile(dir / "~FV", "too short");
    fv::test::WriteFile(dir / "other.tmp", "other");
    // A folder is left alone even though its name matches.
    ASSERT_EQ(0, ::mkdir((dir / "~FVI_folder").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((outside / "victim").c_str(), (dir / "~FVI_link").c_str()));

    CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    EXPECT_FALSE(Exists("~FVI_0007.tmp"));
    EXPECT_FALSE(Exists("~FVI_"));
    // The target still exists, so a false answer here means the link itself is gone.
    EXPECT_FALSE(Exists("~FVI_link"));
    EXPECT_EQ("keep", fv::test::ReadFile(outside / "victim"));
    EXPECT_TRUE(Exists("~FV"));
    EXPECT_TRUE(Exists("other.tmp"));
    EXPECT_TRUE(Exists("~FVI_folder"));
    // Numbering starts again.
    EXPECT_EQ(dir / "~FVI_0000.tmp", RgbImage(1, 1)->GetCacheFilePath());
}

// The link is put in place after the image has picked its name and before its first write, the
// moment at which simply opening the path would overwrite the target.
TEST_F(CImageCache, NeverWritesThroughALinkPlantedUnderTheName) {
    fv::test::TempDir outside;
    fv::test::WriteFile(outside / "victim", "keep");
    auto image = RgbImage(8, 4);
    ASSERT_EQ(0, ::symlink((outside / "victim").c_str(), image->GetCacheFilePath().c_str()));
    const auto rows = RandomBytes(image->GetRawDataSize(0, 0), 3);
    ASSERT_EQ(noErr, image->SetRawData(0, 4, rows.data()));

    // The refused purge must be harmless: the rows stay in memory and the image does not count as
    // purged, so nothing tries to load them from a file that was never written.
    EXPECT_EQ(permErr, image->Purge());
    EXPECT_FALSE(image->IsPurged());
    EXPECT_EQ(rows, AllRows(*image));
    EXPECT_EQ("keep", fv::test::ReadFile(outside / "victim"));
}

// Linear means that entry v holds v. A set has three channels of 65536 two-byte entries, 3 * 65536
// * 2 = 0x60000 bytes, so the four sets fill the file up to 0x180000, where the raw rows begin.
TEST_F(CImageCache, FirstGammaStartsLinearAndRegionsLieWhereTheFileSays) {
    const uint16_t* first = CImage::GetSharedGamma(CImage::kDataFirstGamma);
    ASSERT_NE(nullptr, first);
    for (uint32_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(0, first[channel * kGammaEntries]);
        EXPECT_EQ(40000, first[channel * kGammaEntries + 40000]);
        EXPECT_EQ(65535, first[channel * kGammaEntries + 65535]);
    }
    struct Case {
        CImage::EImageDataType type;
        long offset, size;
    };
    // The order of the regions in the file is not the order one might expect from the names, so
    // each offset is spelled out. The raw region reports size 0: the call is static and has no
    // image to take a length from.
    for (const Case& c :
         {Case{CImage::kDataSecondGamma, 0, 0x60000},
          Case{CImage::kDataSTADGamma, 0x60000, 0x60000},
          Case{CImage::kDataFirstGamma, 0xC0000, 0x60000},
          Case{CImage::kDataHistGamma, 0x120000, 0x60000}, Case{CImage::kDataRaw, 0x180000, 0}}) {
        // Starting at -1 shows that both results are written, because 0 is a valid answer for
        // either.
        long offset = -1, size = -1;
        CImage::GetDataOffsetAndSize(c.type, offset, size);
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.size, size);
    }
}

// The pointer given to SetRawData stands for row 0 of the whole image, not for the first row of
// the band. Row 10 is therefore read at band + 10 * 15, and the source buffer has to reach at
// least to the end of the band.
TEST_F(CImageCache, SetRawDataCopiesTheBandAndLeavesOtherRowsWhite) {
    auto image = RgbImage(5, 30);
    const long rowBytes = image->GetRowBytes();
    // 5 pixels * 3 samples * 1 byte, with no padding at the end of a row.
    ASSERT_EQ(15, rowBytes);
    const auto band = RandomBytes(size_t(rowBytes) * 30, 9);

    fv::memory::FailNextAllocationsForTesting(2); // temporary memory, then the heap
    EXPECT_EQ(memFullErr, image->SetRawData(10, 20, band.data()));
    fv::memory::FailNextAllocationsForTesting(0);
    // The failed call must leave no half-made buffer behind, or the later success would start from
    // unknown rows instead of white ones.
    EXPECT_EQ(nullptr, image->GetRawImage());
    // The last row is exclusive: 30 would be accepted for this image and 31 is one too many.
    EXPECT_EQ(paramErr, image->SetRawData(10, 31, band.data()));
    EXPECT_EQ(paramErr, image->SetRawData(-1, 3, band.data()));

    ASSERT_EQ(noErr, image->SetRawData(10, 20, band.data()));
    const auto rows = AllRows(*image);
    for (long row = 0; row < 30; ++row) {
        SCOPED_TRACE(row);
        const unsigned char* got = rows.data() + row * rowBytes;
        // Rows 10 to 19 were written. The others hold 0xFF from when the buffer was first made.
        if (row >= 10 && row < 20)
            EXPECT_EQ(0, std::memcmp(got, band.data() + row * rowBytes, size_t(rowBytes)));
        else
            EXPECT_EQ(std::vector<unsigned char>(size_t(rowBytes), 0xFF),
                      std::vector<unsigned char>(got, got + rowBytes));
    }
    // A window of pixels comes out packed.
    unsigned char window[2 * 2 * 3] = {};
    // The arguments are x, y, width, height. The window starts at byte 11 * 15 + 3 = 168 and takes
    // 6 bytes from each of two rows, which end up next to each other without the 15-byte row step.
    ASSERT_EQ(noErr, image->GetRawData(window, 1, 11, 2, 2));
    EXPECT_EQ(0, std::memcmp(window, band.data() + 11 * rowBytes + 3, 6));
    EXPECT_EQ(0, std::memcmp(window + 6, band.data() + 12 * rowBytes + 3, 6));
    // Columns 4 and 5 are asked for, but the last column is 4. A window over the edge is refused,
    // not clipped.
    EXPECT_EQ(paramErr, image->GetRawData(window, 4, 0, 2, 1));
}

TEST_F(CImageCache, ManyImagesPurgedAndReloadedKeepTheirPixelsExactly) {
    // Like a film index: many images, only a few held in memory at a time.
    struct Shape {
        long width, height, bits, samples;
    };
    // The mix covers 8 and 16 bits, one and three samples, odd widths and a single pixel, so a
    // wrong row size would show up in at least one shape.
    const std::vector<Shape> shapes = {{37, 23, 16, 3}, {64, 9, 8, 3}, {13, 41, 16, 1},
                                       {101, 7, 8, 1},  {1, 1, 8, 3},  {255, 3, 16, 3}};
    std::vector<std::unique_ptr<CImage>> images;
    std::vector<std::vector<unsigned char>> pixels;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        images.push_back(
            std::make_unique<CImage>(MakeRect(0, 0, int16_t(s.height), int16_t(s.width)), 75,
                                     s.bits, s.samples, 0, kImageClassFlatbed, 0));
        // A different seed for each image makes a mix-up between cache files visible.
        pixels.push_back(RandomBytes(images.back()->GetRawDataSize(0, 0), unsigned(i)));
        ASSERT_EQ(noErr, images.back()->SetRawData(0, s.height, pixels.back().data()));
        ASSERT_EQ(noErr, images.back()->Purge());
        EXPECT_TRUE(images.back()->IsPurged());
        EXPECT_EQ(nullptr, images.back()->GetRawImage());
    }
    // The second round reads what was purged after a reload, so it catches a load that leaves the
    // image unable to give up its rows a second time.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            // AllRows needs no explicit load: GetRawData fetches the purged rows itself.
            EXPECT_EQ(pixels[i], AllRows(*images[i]));
            EXPECT_FALSE(images[i]->IsPurged());
            ASSERT_EQ(noErr, images[i]->Purge());
        }
    }
    // New rows written into a purged image land on its old ones.
    const auto band = RandomBytes(pixels[0].size(), 77);
    const long rowBytes = images[0]->GetRowBytes();
    // Only row 5 is replaced. The image is purged at this point, so the call has to bring the old
    // rows back first; starting from a white buffer would lose the other 22.
    ASSERT_EQ(noErr, images[0]->SetRawData(5, 6, band.data()));
    auto expected = pixels[0];
    std::memcpy(expected.data() + 5 * rowBytes, band.data() + 5 * rowBytes, size_t(rowBytes));
    EXPECT_EQ(expected, AllRows(*images[0]));
}

TEST_F(CImageCache, APurgeOnAFullDiskKeepsThePixelsInMemory) {
    auto image = RgbImage(40, 30, 16);
    const auto pixels = RandomBytes(image->GetRawDataSize(0, 0), 5);
    ASSERT_EQ(noErr, image->SetRawData(0, 30, pixels.data()));
    {
        // The rows take 40 * 3 * 2 * 30 = 7200 bytes and the limit allows 3600 of them, so the
        // write fails midway through the raw region and not at its start.
        fv::test::ScopedFileSizeLimit limit(CImage::kRawDataOffset + pixels.size() / 2);
        EXPECT_EQ(dskFulErr, image->Purge());
        EXPECT_FALSE(image->IsPurged());
        // The buffer may be released only after the whole write has succeeded, because until then
        // it is the sole complete copy.
        ASSERT_NE(nullptr, image->GetRawImage());
        EXPECT_EQ(pixels, AllRows(*image));
    }
    // With the limit gone the same purge works, so the failed attempt left neither the image nor
    // its file in a state that blocks a retry.
    ASSERT_EQ(noErr, image->Purge());
    EXPECT_EQ(pixels, AllRows(*image));
}

// A load must either deliver all the rows or change nothing: no buffer, no copied bytes, and still
// marked as purged so that it can be tried again.
TEST_F(CImageCache, AShortCacheFileIsAnErrorNeverPixels) {
    auto image = RgbImage(20, 10);
    const auto pixels = RandomBytes(image->GetRawDataSize(0, 0), 6);
    ASSERT_EQ(noErr, image->SetRawData(0, 10, pixels.data()));
    ASSERT_EQ(noErr, image->Purge());
    // One byte short is the tightest case: 599 of the 600 raw bytes remain.
    ASSERT_EQ(0, ::truncate(image->GetCacheFilePath().c_str(),
                            off_t(CImage::kRawDataOffset + pixels.size() - 1)));

    EXPECT_EQ(eofErr, image->LoadRawImage());
    EXPECT_EQ(nullptr, image->GetRawImage());
    EXPECT_TRUE(image->IsPurged());
    // The fill value would reveal even a partial copy into the caller's buffer.
    std::vector<unsigned char> dest(pixels.size(), 0x5A);
    EXPECT_EQ(eofErr, image->GetRawData(dest.data(), 0, 0, 0, 0));
    EXPECT_EQ(std::vector<unsigned char>(pixels.size(), 0x5A), dest);

    // Memory running out is no loss either: the rows stay in the file for a later try.
    ASSERT_EQ(0, ::truncate(image->GetCacheFilePath().c_str(),
                            off_t(CImage::kRawDataOffset + pixels.size())));
    fv::memory::FailNextAllocationsForTesting(2); // temporary memory, then the heap
    EXPECT_EQ(memFullErr, image->LoadRawImage());
    fv::memory::FailNextAllocationsForTesting(0);
    EXPECT_TRUE(image->IsPurged());
    EXPECT_EQ(noErr, image->LoadRawImage());
    ASSERT_NE(nullptr, image->GetRawImage());
    // The last byte was cut and grew back as zero.
    auto expected = pixels;
    expected.back() = 0;
    EXPECT_EQ(expected, AllRows(*image));
}

// All images share one block for each kind of tables, and one image at a time owns it. When
// another image takes the block, the owner's changed tables are first written to the owner's cache
// file; an argument of 1 then loads the taker's own tables, while 0 leaves the contents as they
// are.
TEST_F(CImageCache, GammaBlocksChangeHandsThroughTheImagesFiles) {
    auto a = RgbImage(2, 2);
    auto b = RgbImage(2, 2);
    const auto tablesA = GammaTables(1);
    const auto tablesB = GammaTables(2);
    const size_t bytes = size_t(CImage::kGammaSetBytes);
    // Looks the block up afresh at each check, so no comparison rests on a pointer taken before a
    // change of owner.
    auto block = [] { return CImage::GetSharedGamma(CImage::kDataSTADGamma); };

    // The setter takes a non-const pointer, hence the cast on the test's const tables.
    a->SetSTADGamma(const_cast<uint16_t*>(tablesA.data()));
    EXPECT_EQ(a.get(), CImage::GetSharedGammaOwner(CImage::kDataSTADGamma));

    // B has no file: it takes the block as it stands; A's tables reach A's region 1.
    b->UseSTADGamma(1);
    EXPECT_EQ(b.get(), CImage::GetSharedGammaOwner(CImage::kDataSTADGamma));
    EXPECT_EQ(0, std::memcmp(block(), tablesA.data(), bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tablesA.data()), bytes),
              ReadBytes(a->GetCacheFilePath(), 0x60000, long(bytes)));

    b->SetSTADGamma(const_cast<uint16_t*>(tablesB.data()));
    // This one call moves data both ways: B's new tables go out to B's file, then A's come back
    // from A's file. The next call proves the first half by loading B's again.
    a->UseSTADGamma(1);
    EXPECT_EQ(0, std::memcmp(block(), tablesA.data(), bytes));
    b->UseSTADGamma(1);
    EXPECT_EQ(0, std::memcmp(block(), tablesB.data(), bytes));
    // Taking without loading keeps the tables the block holds.
    a->UseSTADGamma(0);
    EXPECT_EQ(0, std::memcmp(block(), tablesB.data(), bytes));

    // The first-gamma getters point into the block of this image's tables.
    const auto firstA = GammaTables(9);
    a->SetFirstGamma(const_cast<uint16_t*>(firstA.data()));
    // The automatic tone depends on the first gamma, so setting new first tables marks it as out
    // of date.
    EXPECT_TRUE(a->IsStadStale());
    // Takes the block away from A, so that the getter below has to win it back before it can hand
    // out pointers.
    b->Use1stGamma(1);
    unsigned short *r = nullptr, *g = nullptr, *bl = nullptr;
    // The pointers lead into shared memory and not into a copy. They show A's tables only until
    // another image takes the block.
    a->GetFirstGamma(&r, &g, &bl);
    EXPECT_EQ(firstA[5], r[5]);
    EXPECT_EQ(firstA[kGammaEntries + 5], g[5]);
    EXPECT_EQ(firstA[2 * kGammaEntries + 5], bl[5]);

    // An image that goes away leaves the block without owner.
    a.reset();
    // A was the owner again because of its getter call. The owner pointer must be cleared when A
    // is destroyed, or the next taker would write back through a dead image.
    EXPECT_EQ(nullptr, CImage::GetSharedGammaOwner(CImage::kDataFirstGamma));
}

// Setting tables only fills the shared block. It is B's taking of the block that pushes A's tables
// into A's file, where each kind has a fixed offset.
TEST_F(CImageCache, EachKindOfTablesReachesItsOwnRegion) {
    struct Case {
        const char* kind;
        std::function<void(CImage&, std::vector<uint16_t>&)> set;
        std::function<void(CImage&)> take;
        long offset;
    };
    // The three channels lie one after another, so channel c starts c * kGammaEntries entries into
    // the tables.
    auto third = [](std::vector<uint16_t>& t, int c) {
        return t.data() + c * kGammaEntries;
    };
    const std::vector<Case> cases = {
        {"tone curve",
         [&](CImage& i, std::vector<uint16_t>& t) {
             i.SetToneCurve(third(t, 0), third(t, 1), third(t, 2), false);
         },
         [](CImage& i) { i.Use2ndGamma(1); }, 0},
        {"automatic tone", [](CImage& i, std::vector<uint16_t>& t) { i.SetSTADGamma(t.data()); },
         [](CImage& i) { i.UseSTADGamma(1); }, 0x60000},
        {"first gamma", [](CImage& i, std::vector<uint16_t>& t) { i.SetFirstGamma(t.data()); },
         [](CImage& i) { i.Use1stGamma(1); }, 0xC0000},
        {"histogram curve",
         [&](CImage& i, std::vector<uint16_t>& t) {
             i.SetHistCurve(third(t, 0), third(t, 1), third(t, 2));
         },
         [](CImage& i) { i.UseHistGamma(1); }, 0x120000},
    };
    uint16_t seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto a = RgbImage(2, 2);
        auto b = RgbImage(2, 2);
        // New tables for each kind, so that data left over from the previous case cannot match.
        auto tables = GammaTables(seed++);
        c.set(*a, tables);
        c.take(*b);
        const std::string file = ReadBytes(a->GetCacheFilePath(), 0, 0x180000);
        // ReadBytes gives an empty string for a short file, so this also shows that the file spans
        // all four gamma regions even though only one set was stored.
        ASSERT_EQ(0x180000u, file.size());
        EXPECT_EQ(0, std::memcmp(file.data() + c.offset, tables.data(), 0x60000));
        // Nothing else of the file was written.
        EXPECT_EQ(std::string(0x60000, '\0'),
                  file.substr(size_t(c.offset == 0 ? 0x60000 : 0), 0x60000));
    }
    // The tone curve reads back through its getter.
    auto a = RgbImage(2, 2);
    auto b = RgbImage(2, 2);
    const auto tables = GammaTables(40);
    a->SetToneCurve(tables.data(), tables.data() + kGammaEntries,
                    tables.data() + 2 * kGammaEntries, false);
    // B's taking of the block forces the getter to reload A's curve from the file instead of
    // finding it still in place.
    b->Use2ndGamma(1);
    unsigned short *r = nullptr, *g = nullptr, *bl = nullptr;
    a->GetToneCurve(&r, &g, &bl);
    EXPECT_EQ(tables[7], r[7]);
    EXPECT_EQ(tables[kGammaEntries + 7], g[7]);
    EXPECT_EQ(tables[2 * kGammaEntries + 7], bl[7]);
}

// An image whose file holds its purged rows but never got tables of a kind reads that kind as
// the identity: the unwritten region is zeros, which would render every value black, and the
// tables another image left in the block are that image's, not this one's.
TEST_F(CImageCache, TablesAnImageNeverHadReadAsTheIdentity) {
    struct Case {
        const char* kind;
        std::function<void(CImage&, const std::vector<uint16_t>&)> set;
        std::function<void(CImage&)> take;
        CImage::EImageDataType type;
    };
    auto part = [](const std::vector<uint16_t>& t, int c) { return t.data() + c * kGammaEntries; };
    const std::vector<Case> cases = {
        {"tone curve",
         [&](CImage& i, const std::vector<uint16_t>& t) {
             i.SetToneCurve(part(t, 0), part(t, 1), part(t, 2), false);
         },
         [](CImage& i) { i.Use2ndGamma(1); }, CImage::kDataSecondGamma},
        {"first gamma",
         [](CImage& i, const std::vector<uint16_t>& t) {
             i.SetFirstGamma(const_cast<uint16_t*>(t.data()));
         },
         [](CImage& i) { i.Use1stGamma(1); }, CImage::kDataFirstGamma},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto a = RgbImage(3, 2);
        auto b = RgbImage(3, 2);
        const auto rows = RandomBytes(size_t(b->GetRawDataSize(0, 0)), 11);
        ASSERT_EQ(noErr, b->SetRawData(0, 2, rows.data()));
        // The purge creates B's file with raw rows at 0x180000, leaving the gamma regions before
        // them unwritten. The existence of the file alone therefore does not prove that a set of
        // tables is in it.
        ASSERT_EQ(noErr, b->Purge());
        // Exists wants a bare name inside the cache directory, so the path is cut after its last
        // slash.
        ASSERT_TRUE(Exists(b->GetCacheFilePath().substr(b->GetCacheFilePath().rfind('/') + 1)));
        // The tables are a temporary that dies at the end of this statement, so the setter must
        // copy them. The same seed produces the same tables again for the comparison at the end.
        c.set(*a, GammaTables(70));
        c.take(*b);
        const uint16_t* block = CImage::GetSharedGamma(c.type);
        ASSERT_NE(nullptr, block);
        // Value 0 is left out because it reads as 0 in a zeroed region too and would prove
        // nothing.
        for (uint32_t channel = 0; channel < 3; ++channel)
            for (uint32_t v : {1u, 300u, 40000u, 65535u})
                EXPECT_EQ(v, block[channel * kGammaEntries + v]) << channel << " " << v;
        // A's tables went to A's file and come back to A.
        c.take(*a);
        EXPECT_EQ(0, std::memcmp(CImage::GetSharedGamma(c.type), GammaTables(70).data(),
                                 size_t(CImage::kGammaSetBytes)));
    }
}

// Taking a block can fail because of the other image: the owner's unsaved tables must reach its
// file first. If they cannot, the taker gets an exception and the block keeps both its owner and
// its contents.
TEST_F(CImageCache, ChangedTablesThatCannotBeWrittenStayWithTheirOwner) {
    auto a = RgbImage(2, 2);
    auto b = RgbImage(2, 2);
    const auto tablesA = GammaTables(3);
    a->SetSTADGamma(const_cast<uint16_t*>(tablesA.data()));
    {
        // 0x1000 bytes end far below the region at 0x60000, so writing A's tables cannot succeed.
        fv::test::ScopedFileSizeLimit limit(0x1000);
        EXPECT_THROW(b->UseSTADGamma(1), LException);
    }
    EXPECT_EQ(a.get(), CImage::GetSharedGammaOwner(CImage::kDataSTADGamma));
    EXPECT_EQ(0, std::memcmp(CImage::GetSharedGamma(CImage::kDataSTADGamma), tablesA.data(),
                             size_t(CImage::kGammaSetBytes)));
    // Once writing is possible, the same call succeeds. A then takes the block back, which shows
    // that its tables survived the failure and went through the file.
    b->UseSTADGamma(1);
    a->UseSTADGamma(1);
    EXPECT_EQ(0, std::memcmp(CImage::GetSharedGamma(CImage::kDataSTADGamma), tablesA.data(),
                             size_t(CImage::kGammaSetBytes)));
}

// A view holds no rows of its own. It reads the base's rows, shifted by the top left corner of its
// own bounds.
TEST_F(CImageCache, AViewReadsItsBasesPixelsAtItsBounds) {
    auto base = RgbImage(20, 12);
    const auto pixels = RandomBytes(base->GetRawDataSize(0, 0), 8);
    ASSERT_EQ(noErr, base->SetRawData(0, 12, pixels.data()));
    // The base is purged first, so a read through the view has to make the base load its rows.
    ASSERT_EQ(noErr, base->Purge());

    // Top 5, left 7, bottom 9, right 10: an area 3 pixels wide and 4 high inside the base.
    CImage view(MakeRect(5, 7, 9, 10), 75, 8, 3, 0, kImageClassFlatbed, 0);
    view.AttachBaseImage(base.get());
    // Stepping from row to row needs the base's 60 bytes, not the 9 that the view's own width
    // would give.
    EXPECT_EQ(base->GetRowBytes(), view.GetRowBytes());
    EXPECT_TRUE(view.HasRawData());
    unsigned char pixel[3] = {};
    ASSERT_EQ(noErr, view.GetRawData(pixel, 0, 0, 1, 1));
    // The view's (0, 0) is row 5, column 7 of the base, byte 5 * 60 + 7 * 3 = 321.
    EXPECT_EQ(0, std::memcmp(pixel, pixels.data() + 5 * 60 + 7 * 3, 3));
    // Detaching hands the pointer back without destroying the base, which still belongs to the
    // unique_ptr above.
    EXPECT_EQ(base.get(), view.DetachBaseImage());
    EXPECT_FALSE(view.HasRawData());
}

// Paints each offscreen pixel with its own position, then asks for it by raw coordinates. The
// value that comes back tells where the raw point was mapped, for all four turns with and without
// the mirror.
TEST(CImageOffscreen, RawPointsMapToTheDisplayedPixel) {
    // Raw 5 × 3. Expected display position: mirror first (left to right), then the turn.
    const long W = 5, H = 3;
    struct Case {
        long rotation;
        bool mirror;
    };
    for (const Case& c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true},
                          Case{2, false}, Case{2, true}, Case{3, false}, Case{3, true}}) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " mirror " << c.mirror);
        TestImage image(MakeRect(0, 0, H, W), 75, 8, 3, c.rotation, kImageClassFlatbed, c.mirror);
        // Before the offscreen has been made, a lookup answers 0.
        EXPECT_EQ(0u, image.GetOffscreenPixel(0, 0));
        ASSERT_EQ(noErr, image.UpdateOffscreen());
        // A quarter turn swaps the sides: 5 by 3 is shown as 3 by 5.
        const bool turned = c.rotation == 1 || c.rotation == 3;
        const long dw = turned ? H : W;
        const long dh = turned ? W : H;
        PixMapHandle pm = GetGWorldPixMap(image.GetImage()->GetMacGWorld());
        auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
        // QuickDraw keeps flags in the top two bits of rowBytes, so they are masked off before the
        // value is used as a step.
        const long rowBytes = GetPixRowBytes(pm) & 0x3FFF;
        for (long y = 0; y < dh; ++y) {
            for (long x = 0; x < dw; ++x) {
                unsigned char* p = base + y * rowBytes + x * 4;
                // The bytes 0, x, y, 0x77 read as one big-endian value (x << 16) | (y << 8) |
                // 0x77. The constant keeps even position (0, 0) apart from the 0 returned when
                // there is no offscreen.
                p[0] = 0;
                p[1] = uint8_t(x);
                p[2] = uint8_t(y);
                p[3] = 0x77;
            }
        }
        for (long y = 0; y < H; ++y) {
            for (long x = 0; x < W; ++x) {
                // The mirror acts on the raw column before the turn. Doing it afterwards would
                // flip the wrong axis for the quarter turns.
                const long mx = c.mirror ? W - 1 - x : x;
                long ex = mx, ey = y;
                // For raw (0, 0) without mirror, rotation 1 gives (2, 0), the top right pixel; 2
                // gives (4, 2), the bottom right; and 3 gives (0, 4), the bottom left.
                if (c.rotation == 1) {
                    ex = H - 1 - y;
                    ey = mx;
                } else if (c.rotation == 2) {
                    ex = W - 1 - mx;
                    ey = H - 1 - y;
                } else if (c.rotation == 3) {
                    ex = y;
                    ey = W - 1 - mx;
                }
                EXPECT_EQ((unsigned long)((ex << 16) | (ey << 8) | 0x77),
                          image.GetOffscreenPixel(static_cast<unsigned long>(x),
                                                  static_cast<unsigned long>(y)))
                    << x << "," << y;
            }
        }
        // Rectangles map corner to corner onto the displayed area.
        Rect off{};
        ASSERT_TRUE(image.RawToOffscreenRect(MakeRect(0, 0, H, W), off));
        EXPECT_EQ(0, off.left);
        EXPECT_EQ(0, off.top);
        EXPECT_EQ(dw, off.right);
        EXPECT_EQ(dh, off.bottom);
        // With a null buffer the call only reports the size needed, three bytes per pixel without
        // padding: 45 here.
        EXPECT_EQ(static_cast<unsigned long>(dw * dh * 3), image.GetOffscreenImage(nullptr));
    }
    // The case the first quarter turn is known by: raw (0, 0) is the edge point (L + W, T).
    TestImage turned(MakeRect(0, 0, H, W), 75, 8, 3, 1, kImageClassFlatbed, 0);
    ASSERT_EQ(noErr, turned.UpdateOffscreen());
    // The 9 makes sure that the expected 0 is really written by the call.
    unsigned long ox = 0, oy = 9;
    ASSERT_TRUE(turned.RawToOffscreenPoint(0, 0, ox, oy));
    // Points are edges between pixels, not pixels: the corner maps to x = 3, one past the last
    // column, while GetOffscreenPixel(0, 0) reads column 2.
    EXPECT_EQ(static_cast<unsigned long>(H), ox);
    EXPECT_EQ(0u, oy);
}

TEST(CImageObject, SettingsStartAsTheImageIsMadeAndAccessorsKeepThem) {
    // The bounds do not start at the origin, so width and height have to come from differences: 23
    // - 3 = 20 and 12 - 2 = 10.
    CImage image(MakeRect(2, 3, 12, 23), 150, 16, 1, 3, kImageClassFilm, 1);
    EXPECT_EQ(20, image.GetWidth());
    EXPECT_EQ(10, image.GetHeight());
    EXPECT_EQ(40, image.GetRowBytes());
    // A zero height stands for the full height while the width of 7 is kept: 10 rows * 7 pixels *
    // 2 bytes.
    EXPECT_EQ(10ul * 7 * 2, image.GetRawDataSize(7, 0));
    EXPECT_EQ(3u, image.GetRotate());
    EXPECT_EQ(3u, image.GetDefaultRotate());
    EXPECT_TRUE(image.GetMirror());
    // The mode has a fixed start value and does not follow the 16 bits and single sample given
    // above.
    EXPECT_EQ(kColor8Mode, image.GetColorMode());
    EXPECT_EQ(128u, image.GetThreshold());
    EXPECT_EQ(5u, image.GetUnits());
    EXPECT_EQ(10u, image.GetImageHeight());
    image.SetImageHeight(4);
    EXPECT_EQ(4u, image.GetImageHeight());

    EXPECT_EQ(100u, image.GetScale());
    // ScaleChange steps on from the current scale: 50 goes to 100, and 200 wraps round to 50.
    image.SetScale(50);
    image.ScaleChange();
    EXPECT_EQ(100u, image.GetScale());
    image.SetScale(200);
    image.ScaleChange();
    EXPECT_EQ(50u, image.GetScale());
    image.ResetScale();
    EXPECT_EQ(100u, image.GetScale());
    EXPECT_EQ(1u, image.GetScaleIndex());

    // The first argument names the bits to clear and the second the bits to set, so 0x80000003
    // without bit 0 leaves 0x80000002.
    image.SetImageState(0, 0x80000003u);
    image.SetImageState(0x1, 0);
    EXPECT_EQ(0x80000002u, image.GetImageState());
    image.SetOutItemID(7, false);
    EXPECT_FALSE(image.IsDirty());
    image.SetOutItemID(7, true);
    // Asking clears the flag, so a caller gets true once per change and must act on that answer.
    EXPECT_TRUE(image.IsDirty());
    EXPECT_FALSE(image.IsDirty());
    image.ResetLastStadRect();
    EXPECT_EQ(-1, image.GetLastStadRect().right);

    // Refresh held off by nested guards, and never below zero.
    {
        StDisableRefresh outer(&image);
        StDisableRefresh inner(&image);
        EXPECT_EQ(2, image.GetRefreshDisableCount()->Get());
    }
    // Both guards have already brought the count back to 0. An extra enable must not push it to
    // -1, or the next guard would only reach 0 and fail to hold refresh off.
    image.EnableRefresh();
    EXPECT_EQ(0, image.GetRefreshDisableCount()->Get());
    // A guard on a null image must do nothing, both here and when it is destroyed at the end of
    // the test.
    StDisableRefresh none(nullptr);

    // Hidden, a render is put off and done when the image is shown again.
    image.SetVisible(false);
    // The hidden image returns 0 and records the request in bit 0 of the pending work. Showing it
    // again carries the work out and clears the bit.
    EXPECT_EQ(0, image.ImageProcessing(0, 10, 1, 1));
    EXPECT_EQ(1u, image.GetPendingWork() & 1);
    image.SetVisible(true);
    EXPECT_EQ(0u, image.GetPendingWork() & 1);
}
