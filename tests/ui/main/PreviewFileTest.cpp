// Saved preview files and the film exposure file: their bytes against layouts written out here,
// round trips of whole, thumbnail and blank previews, and files that are damaged, of the other
// light path, or written while the disk is full.
#include "ui/main/settings/AGDataFile.h"
#include "ui/main/settings/SPrevData.h"

#include "support/StoredBytes.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using fv::test::BE16;
using fv::test::BE32;
using fv::test::BEDouble;
using fv::test::Bytes;
using fv::test::ReadFile;
using fv::test::WriteFile;

Bytes AsBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class SavedFiles : public ::testing::Test {
protected:
    // Reading an image back needs both steps: a folder in which the image cache can work, and a
    // creator registered for the kind under which CImage flattens itself.
    void SetUp() override {
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
    }
    // Runs before the fixture's members are destroyed, so the cache is released while its
    // temporary folder still exists.
    void TearDown() override { CImage::ReleaseImageCache(); }

    // Uses lstat, which does not follow symbolic links, so a link left at the path counts as
    // existing even if its target is gone.
    bool Exists(const std::string& p) const {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    }
    // Width and height unequal, so that a swapped axis shows.
    static std::unique_ptr<CImage> Image(EImageClass imageClass, short width = 6, short height = 4,
                                         long resolution = 75) {
        return std::make_unique<CImage>(Rect{0, 0, height, width}, resolution, 8, 3, 0, imageClass,
                                        0);
    }

    fv::test::TempDir cache_;
    fv::test::TempDir prefs_;
};

// Gives the fields distinct values where it can, so that two exchanged fields change the stored
// bytes. The fractions are exact in binary and survive storage without rounding.
SPrevData SampleHeader() {
    SPrevData h;
    h.areaLeft = 12.5;
    h.areaTop = 30.25;
    h.areaWidth = 600.0;
    h.areaHeight = 400.0;
    h.toneChannel = 2;
    h.zoomed = 1;
    h.zoomCrop = TRect<double>(20.0, 10.0, 200.0, 100.0); // left, top, right, bottom
    h.filmBlock = {6, 3, 0x80000005};
    h.imageCount = 1;
    h.multiCrop = 1;
    h.frameBackLight[0] = 2;
    h.frameBackLight[12] = 3;
    return h;
}

// Writes the expected 392 bytes by hand, most significant byte first, and compares in both
// directions. Bytes not set here must be zero. The last field is thirteen 32-bit words from 0x154:
// 0x154 is 340, and 340 + 52 is 392.
TEST(SPrevData, StoredBytesFollowTheLayout) {
    Bytes expected(392, 0);
    BE32(expected, 0x000, 8);
    BEDouble(expected, 0x004, 12.5);
    BEDouble(expected, 0x00C, 30.25);
    BEDouble(expected, 0x014, 600.0);
    BEDouble(expected, 0x01C, 400.0);
    BE16(expected, 0x028, 2);
    expected[0x02A] = 1;
    // The file keeps the crop as top, left, bottom, right, while SampleHeader builds it as left,
    // top, right, bottom; 10 must therefore come before 20.
    BEDouble(expected, 0x02C, 10.0); // top, left, bottom, right
    BEDouble(expected, 0x034, 20.0);
    BEDouble(expected, 0x03C, 100.0);
    BEDouble(expected, 0x044, 200.0);
    BE32(expected, 0x04C, 6);
    BE32(expected, 0x050, 3);
    BE32(expected, 0x054, 0x80000005);
    BE32(expected, 0x14C, 1);
    expected[0x151] = 1;
    BE32(expected, 0x154, 2);
    BE32(expected, 0x154 + 48, 3);

    Bytes stored(SPrevData::kStoredSize);
    SPrevDataSwapHostToBig(SampleHeader(), stored.data());
    EXPECT_EQ(expected, stored);

    // Storing the header again after reading it shows that reading loses none of the stored bytes.
    SPrevData back;
    SPrevDataSwapBigToHost(expected.data(), back);
    Bytes again(SPrevData::kStoredSize);
    SPrevDataSwapHostToBig(back, again.data());
    EXPECT_EQ(expected, again);
    EXPECT_EQ(100.0, back.zoomCrop.bottom);
}

// The header has room for thirteen frames. From twenty choices the first thirteen are taken, so
// the last slot holds 13 and nothing is written past it.
TEST(SPrevData, BackLightChoicesStopAtThirteenFrames) {
    std::vector<uint32_t> perView(20);
    for (size_t i = 0; i < perView.size(); ++i)
        perView[i] = uint32_t(i + 1);
    SPrevData h;
    GetBackLightStatus(perView, h.frameBackLight);
    EXPECT_EQ(1u, h.frameBackLight[0]);
    EXPECT_EQ(13u, h.frameBackLight[12]);

    // With fewer choices than frames the other slots keep what they held, here the 9 at index 2.
    std::array<uint32_t, SPrevData::kBackLightFrames> few{};
    few.fill(9);
    GetBackLightStatus(std::vector<uint32_t>{4, 5}, few);
    EXPECT_EQ((std::array<uint32_t, 3>{4, 5, 9}),
              (std::array<uint32_t, 3>{few[0], few[1], few[2]}));
}

// Flatbed previews go with light path 0, and both film classes go with 1.
TEST(SPrevData, APreviewBelongsToItsLightPath) {
    EXPECT_TRUE(IsPreviewOfLightPath(kImageClassFlatbed, 0));
    EXPECT_FALSE(IsPreviewOfLightPath(kImageClassFlatbed, 1));
    EXPECT_TRUE(IsPreviewOfLightPath(kImageClassFilm, 1));
    EXPECT_TRUE(IsPreviewOfLightPath(kImageClassFilmZoom, 1));
    EXPECT_FALSE(IsPreviewOfLightPath(kImageClassFilm, 0));
}

TEST_F(SavedFiles, WholeViewPreviewRoundTrips) {
    const std::string path = prefs_ / "Last Preview";
    auto image = Image(kImageClassFlatbed, 6, 4, 75);
    CImage* images[] = {image.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, SampleHeader(), images));

    // The first record follows the header: its length, then the image's own flattened bytes.
    const Bytes file = AsBytes(ReadFile(path));
    // Called with no buffer, Flatten returns the size needed; with a buffer it fills it and
    // returns 0. The size has to be asked for first.
    const long size = image->Flatten(nullptr, 0);
    ASSERT_GT(size, 0);
    Bytes flat(size_t(size), 0);
    ASSERT_EQ(0, image->Flatten(flat.data(), flat.size()));
    // The file is the 392-byte header, a 4-byte length and the image, with nothing after it.
    ASSERT_EQ(392 + 4 + flat.size(), file.size());
    Bytes length(4);
    BE32(length, 0, uint32_t(size));
    EXPECT_EQ(length, Bytes(file.begin() + 392, file.begin() + 396));
    EXPECT_EQ(flat, Bytes(file.begin() + 396, file.end()));

    SPreviewFile read;
    ASSERT_EQ(noErr, ReadPreviewFile(path, false, read));
    ASSERT_EQ(1u, read.images.size());
    EXPECT_EQ(6, read.images[0]->GetBounds().right);
    EXPECT_EQ(4, read.images[0]->GetBounds().bottom);
    EXPECT_EQ(75, read.images[0]->GetResolution());
    EXPECT_EQ(0x80000005u, read.header.filmBlock[2]);
}

TEST_F(SavedFiles, ThumbnailPreviewKeepsTheWholeHolderFirst) {
    const std::string path = prefs_ / "Last Preview";
    auto holder = Image(kImageClassFilm, 40, 20, 300);
    auto frame1 = Image(kImageClassFilm, 8, 5, 1200);
    auto frame2 = Image(kImageClassFilm, 9, 7, 1200);
    SPrevData header;
    // The extra first image is not part of imageCount, so a count of 2 goes with a list of three.
    header.extraFirst = 1;
    header.imageCount = 2;
    CImage* images[] = {holder.get(), frame1.get(), frame2.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, header, images));
    // A list that does not match the header's counts is not written.
    EXPECT_EQ(paramErr, WritePreviewFile(path, header, std::span<CImage* const>(images, 2)));

    SPreviewFile read;
    // Finding three images also shows that the refused write above left the earlier file as it
    // was.
    ASSERT_EQ(noErr, ReadPreviewFile(path, false, read));
    ASSERT_EQ(3u, read.images.size());
    EXPECT_EQ(40, read.images[0]->GetBounds().right);
    EXPECT_EQ(5, read.images[1]->GetBounds().bottom);
    EXPECT_EQ(9, read.images[2]->GetBounds().right);
    EXPECT_EQ(kImageClassFilm, read.images[2]->GetImageClass());

    // The whole view reads the whole-holder image alone.
    SPreviewFile first;
    ASSERT_EQ(noErr, ReadPreviewFile(path, true, first));
    ASSERT_EQ(1u, first.images.size());
    EXPECT_EQ(40, first.images[0]->GetBounds().right);
}

// A preview without content is still stored as one image with empty bounds, because a count of 0
// is refused as damage.
TEST_F(SavedFiles, BlankPreviewIsOneEmptyImage) {
    const std::string path = prefs_ / "Last Preview";
    auto blank = std::make_unique<CImage>(Rect{0, 0, 0, 0}, 75, 8, 3, 0, kImageClassFlatbed, 0);
    SPrevData header;
    header.imageCount = 1;
    CImage* images[] = {blank.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, header, images));
    SPreviewFile read;
    ASSERT_EQ(noErr, ReadPreviewFile(path, false, read));
    ASSERT_EQ(1u, read.images.size());
    const Rect& b = read.images[0]->GetBounds();
    // Asks for an empty rectangle and not for particular bounds.
    EXPECT_TRUE(b.right <= b.left || b.bottom <= b.top);
}

TEST_F(SavedFiles, DamagedPreviewFilesAreSetAside) {
    const std::string path = prefs_ / "Preview";
    auto image = Image(kImageClassFlatbed);
    CImage* images[] = {image.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, SampleHeader(), images));
    const Bytes good = AsBytes(ReadFile(path));

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The offsets follow the layout: 0x14C holds the image count, 392 the first record's length
    // and 396 the first byte of the image itself. Cutting to 391 leaves the header one byte short.
    const Case cases[] = {
        {"header cut short", [](Bytes& b) { b.resize(391); }},
        {"record length past the end", [](Bytes& b) { BE32(b, 392, 0x7FFFFFFF); }},
        {"count past the records", [](Bytes& b) { BE32(b, 0x14C, 0xFFFFFFFF); }},
        {"no image at all", [](Bytes& b) { BE32(b, 0x14C, 0); }},
        {"record of another kind", [](Bytes& b) { b[396] ^= 0xFF; }},
        {"record cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        WriteFile(path, std::string(bad.begin(), bad.end()));
        ::unlink((path + ".damaged").c_str());
        SPreviewFile read;
        EXPECT_NE(noErr, ReadPreviewFile(path, false, read)) << c.what;
        // A failed read must not hand over the images it had read before the error.
        EXPECT_TRUE(read.images.empty()) << c.what;
        EXPECT_FALSE(Exists(path)) << c.what;
        // The file is moved aside under a new name with its bytes unchanged, so its old path is
        // free again.
        EXPECT_EQ(bad, AsBytes(ReadFile(path + ".damaged"))) << c.what;
    }
    SPreviewFile none;
    // A file that does not exist gets its own error code and is not treated as damaged.
    EXPECT_EQ(fnfErr, ReadPreviewFile(prefs_ / "missing", false, none));
}

TEST_F(SavedFiles, FullDiskKeepsTheOlderPreview) {
    const std::string path = prefs_ / "Last Preview";
    auto older = Image(kImageClassFlatbed, 6, 4);
    CImage* first[] = {older.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, SampleHeader(), first));
    const std::string before = ReadFile(path);

    auto newer = Image(kImageClassFlatbed, 9, 5);
    CImage* second[] = {newer.get()};
    {
        // The inner block confines the 4096-byte limit to this one write. The write must fail and
        // leave the older file byte for byte as it was, so the new data cannot have been written
        // straight over it.
        fv::test::ScopedFileSizeLimit full(4096);
        EXPECT_NE(noErr, WritePreviewFile(path, SampleHeader(), second));
    }
    EXPECT_EQ(before, ReadFile(path));
    SPreviewFile read;
    ASSERT_EQ(noErr, ReadPreviewFile(path, false, read));
    EXPECT_EQ(6, read.images[0]->GetBounds().right);
}

// First-gamma tables as the exposure library makes them: red and green rise, blue falls (as
// a negative's do), each clipped at the ends of the scale.
struct Tables {
    std::vector<uint16_t> red, green, blue;
    explicit Tables(uint16_t seed)
        : red(kAGGammaEntries), green(kAGGammaEntries), blue(kAGGammaEntries) {
        // With seed 7 red starts 7, 10, 13 and reaches 65535 at entry 21843, while blue starts at
        // 65528 and falls to 0. The sum is formed in size_t and clipped before the cast, so it
        // cannot wrap in 16 bits.
        for (size_t i = 0; i < kAGGammaEntries; ++i) {
            red[i] = uint16_t(std::min<size_t>(i * 3 + seed, 65535));
            green[i] = uint16_t(std::min<size_t>(i * 5 + seed, 65535));
            blue[i] = uint16_t(65535 - std::min<size_t>(i + seed, 65535));
        }
    }
    // The pointers lead into this object's vectors and hold while it lives. A temporary such as
    // Tables(1) lasts until the end of the full call, which is long enough for the write.
    SFirstGamma In() const { return {red.data(), green.data(), blue.data()}; }
};

// Word i repeats the byte i + 1, so a word stored in the wrong place shows at once.
SAGData Record() {
    SAGData r{};
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint32_t(0x01010101 * (i + 1));
    return r;
}

// The layout is 11 words, or 44 bytes, then three tables of 65536 two-byte entries at 0x2C,
// 0x2002C and 0x4002C, then the image from 0x6002C to the end of the file. Unlike a preview
// record, the image has no length in front.
TEST_F(SavedFiles, ExposureFileLayout) {
    const std::string path = prefs_ / "Film Exposure";
    const Tables tables(7);
    auto copy = Image(kImageClassFilm, 6, 4, 1200);
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), tables.In(), copy.get()));

    const Bytes file = AsBytes(ReadFile(path));
    ASSERT_GT(file.size(), size_t(0x6002C));
    Bytes words(44);
    for (size_t i = 0; i < 11; ++i)
        BE32(words, 4 * i, uint32_t(0x01010101 * (i + 1)));
    EXPECT_EQ(words, Bytes(file.begin(), file.begin() + 0x2C));
    // First, second and last entries of each table, most significant byte first.
    Bytes entry(2);
    const struct {
        size_t at;
        uint16_t value;
    } entries[] = {
        {0x2C, 7},    {0x2E, 10},    {0x2C + 2 * 65535, 65535},
        {0x2002C, 7}, {0x2002E, 12}, {0x4002C, 65535 - 7},
        {0x4002E, 65535 - 8}, {0x6002A, 0},
    };
    for (const auto& e : entries) {
        BE16(entry, 0, e.value);
        EXPECT_EQ(entry, Bytes(file.begin() + long(e.at), file.begin() + long(e.at) + 2)) << e.at;
    }
    Bytes flat(size_t(copy->Flatten(nullptr, 0)));
    ASSERT_EQ(0, copy->Flatten(flat.data(), flat.size()));
    EXPECT_EQ(flat, Bytes(file.begin() + 0x6002C, file.end()));

    SAGData record{};
    // Starts from another seed than the stored tables, so a read that filled nothing would fail
    // the comparison.
    Tables back(0);
    SFirstGammaOut out{back.red.data(), back.green.data(), back.blue.data()};
    std::unique_ptr<CImage> read;
    ASSERT_EQ(noErr, ReadAGFile(path, &record, &out, &read));
    EXPECT_EQ(Record(), record);
    EXPECT_EQ(tables.red, back.red);
    EXPECT_EQ(tables.blue, back.blue);
    ASSERT_TRUE(read);
    EXPECT_EQ(6, read->GetBounds().right);

    // Read for a non-film image: the tables are skipped, the copy is still found.
    std::unique_ptr<CImage> alone;
    // Null pointers mean that the caller does not want those parts.
    ASSERT_EQ(noErr, ReadAGFile(path, nullptr, nullptr, &alone));
    ASSERT_TRUE(alone);
}

TEST_F(SavedFiles, ExposureFileNeverKeepsAStaleImageCopy) {
    const std::string path = prefs_ / "Film Exposure";
    auto copy = Image(kImageClassFilm);
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(1).In(), copy.get()));
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(2).In(), nullptr));
    // Writing without an image must end the file right after the tables, at 44 + 3 x 131072 =
    // 393260 bytes, with nothing left of the earlier copy.
    EXPECT_EQ(size_t(0x6002C), ReadFile(path).size());
    // Starts with an image in the pointer to show that the read clears it when the file holds
    // none.
    std::unique_ptr<CImage> read = Image(kImageClassFilm);
    ASSERT_EQ(noErr, ReadAGFile(path, nullptr, nullptr, &read));
    EXPECT_FALSE(read);

    // A flatbed copy is no film exposure's copy.
    auto flatbed = Image(kImageClassFlatbed);
    // The write succeeds with a flatbed image, but a later read must not return it.
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(1).In(), flatbed.get()));
    ASSERT_EQ(noErr, ReadAGFile(path, nullptr, nullptr, &read));
    EXPECT_FALSE(read);
}

TEST_F(SavedFiles, ExposureFileForANonFilmImageIsOnlyCreated) {
    const std::string path = prefs_ / "Film Exposure";
    // Creates an empty file. Reading that gives an end-of-file error and a zeroed record, and the
    // file stays in place under its own name.
    ASSERT_EQ(noErr, TouchAGFile(path));
    EXPECT_EQ("", ReadFile(path));
    SAGData record = Record();
    EXPECT_EQ(eofErr, ReadAGFile(path, &record, nullptr, nullptr));
    EXPECT_EQ(SAGData{}, record);
    EXPECT_TRUE(Exists(path)); // nothing stored yet is not damage

    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(1).In(), nullptr));
    const std::string before = ReadFile(path);
    // On a file that already has contents the call must not cut or change them.
    ASSERT_EQ(noErr, TouchAGFile(path));
    EXPECT_EQ(before, ReadFile(path));
}

// The file has no checksum, so the altered entries stand out by breaking the order of their table.
// Red entry 1000 is 3001, or 0x0BB9, and with its high byte inverted becomes 62649, far above the
// next entry, 3004. Blue entry 30000 drops from 35534 to 35377, below the 35533 that follows it in
// a falling table.
TEST_F(SavedFiles, DamagedOrMissingExposureFiles) {
    const std::string path = prefs_ / "Film Exposure";
    EXPECT_EQ(fnfErr, ReadAGFile(path, nullptr, nullptr, nullptr));

    auto copy = Image(kImageClassFilm);
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(1).In(), copy.get()));
    const Bytes good = AsBytes(ReadFile(path));
    const struct {
        const char* what;
        size_t size;
        size_t flip;
    } cases[] = {
        {"tables cut short", 0x6002B, SIZE_MAX},
        {"a red entry damaged", good.size(), 0x2C + 2 * 1000},
        {"a blue entry damaged", good.size(), 0x4002C + 2 * 30000 + 1},
        {"copy of another kind", good.size(), 0x6002C},
        {"copy cut short", good.size() - 1, SIZE_MAX},
    };
    for (const auto& c : cases) {
        Bytes bad(good.begin(), good.begin() + long(c.size));
        // SIZE_MAX marks a case that is only shortened.
        if (c.flip != SIZE_MAX)
            bad[c.flip] ^= 0xFF;
        WriteFile(path, std::string(bad.begin(), bad.end()));
        std::unique_ptr<CImage> read;
        // The caller asks for the image alone, yet damage in the tables must still be found, so a
        // table has to be checked even when it is not wanted.
        EXPECT_NE(noErr, ReadAGFile(path, nullptr, nullptr, &read)) << c.what;
        EXPECT_FALSE(read) << c.what;
        EXPECT_FALSE(Exists(path)) << c.what;
        EXPECT_EQ(bad, AsBytes(ReadFile(path + ".damaged"))) << c.what;
    }
}

// A file of the exact size of the record and tables, but of random bytes, holds no exposure:
// it is set aside, not taken as one.
TEST_F(SavedFiles, AnExposureFileOfRandomBytesIsRefused) {
    const std::string path = prefs_ / "Film Exposure";
    Bytes noise(0x6002C);
    // The start value is set, so the noise is the same on each run. Unsigned arithmetic wraps, and
    // the top byte of the state is taken for each byte.
    uint32_t state = 0x2545F491;
    for (uint8_t& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    ASSERT_EQ(size_t(393260), noise.size());
    WriteFile(path, std::string(noise.begin(), noise.end()));
    // Starts filled, so the zeroed record afterwards is the reader's doing. The tables, by
    // contrast, must keep the values they had.
    SAGData record = Record();
    Tables back(0);
    SFirstGammaOut out{back.red.data(), back.green.data(), back.blue.data()};
    EXPECT_NE(noErr, ReadAGFile(path, &record, &out, nullptr));
    EXPECT_EQ(SAGData{}, record) << "nothing of the damaged file is taken";
    EXPECT_EQ(Tables(0).red, back.red);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(noise, AsBytes(ReadFile(path + ".damaged")));
}

TEST_F(SavedFiles, FullDiskKeepsTheOlderExposure) {
    const std::string path = prefs_ / "Film Exposure";
    ASSERT_EQ(noErr, WriteAGFile(path, Record(), Tables(1).In(), nullptr));
    const std::string before = ReadFile(path);
    {
        // The limit of 0x30000 bytes falls inside the green table, so the write stops partway
        // through the 0x6002C bytes, and the older exposure must still be there unchanged.
        fv::test::ScopedFileSizeLimit full(0x30000);
        EXPECT_NE(noErr, WriteAGFile(path, Record(), Tables(2).In(), nullptr));
    }
    EXPECT_EQ(before, ReadFile(path));
}

} // namespace
