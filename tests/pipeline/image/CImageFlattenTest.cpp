// The flattened record of an image: its size, the bytes the writer lays down, a round trip of
// every field (film extension included) and the refusal of short, damaged or foreign records.
//
// Expected records are laid out here field by field from the record's published layout, in
// big-endian order, independently of the code under test. The host is little-endian.
#include "ImageTestSupport.h"

#include "classlib/LGWorld.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <bit>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>

using fv::test::GammaTables;
using fv::test::ImageCacheTest;
using fv::test::MakeRect;
using fv::test::RandomBytes;

namespace {

// The tests copy host values into blocks with memcpy and expect them back byte-reversed in the
// record. On a big-endian host both orders would agree, so a missing swap would go unnoticed and
// the check for the unswapped tone word would fail.
static_assert(std::endian::native == std::endian::little);

// The fixed part ends right after the four-byte field at 0xC00A0: 144 bytes of fields, 2 × 3
// tables × 65536 entries × 2 bytes = 786432, then 20 more bytes, which makes 786596.
constexpr size_t kFixed = 786596;
constexpr size_t kTone = 448;
// Two fading slots of 3360 bytes each. In memory the same slots lie 3356 bytes apart, so record
// offsets and host offsets into the second slot differ by 4.
constexpr size_t kSlots = 6720;

using Bytes = std::vector<unsigned char>;

void BE16(Bytes& r, size_t at, uint16_t v) {
    r[at] = uint8_t(v >> 8);
    r[at + 1] = uint8_t(v);
}
// Writes the most significant byte first through shifts of 24, 16, 8 and 0, so the result doesn't
// depend on the host's byte order.
void BE32(Bytes& r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r[at + i] = uint8_t(v >> (24 - 8 * i));
}
void BEDouble(Bytes& r, size_t at, double d) {
    uint64_t v = 0;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        r[at + i] = uint8_t(v >> (56 - 8 * i));
}
// Takes the edges as top, left, bottom, right, the order in which the record stores them. Passing
// left before top would turn the image's size around.
void BERect(Bytes& r, size_t at, int16_t t, int16_t l, int16_t b, int16_t rt) {
    BE16(r, at, uint16_t(t));
    BE16(r, at + 2, uint16_t(l));
    BE16(r, at + 4, uint16_t(b));
    BE16(r, at + 6, uint16_t(rt));
}
// Copies n bytes from offset at without a range check, so the caller makes sure that at + n stays
// within the record.
Bytes Slice(const Bytes& r, size_t at, size_t n) {
    return Bytes(r.begin() + long(at), r.begin() + long(at + n));
}
// Reads through memcpy because the offsets need not suit T's alignment: the second slot's double
// at 3356 + 3136 = 6492 is not on an 8-byte boundary.
template <class T>
T HostAt(const void* p, size_t at) {
    T v{};
    std::memcpy(&v, static_cast<const unsigned char*>(p) + at, sizeof(T));
    return v;
}

// A 4 × 3 image of 16-bit RGB, turned a quarter (its picture is 3 × 4), with every field set
// to a value of its own, tone settings, fading records, raw rows and a picture.
struct FullRecord {
    static constexpr size_t kRaw = 4 * 3 * 6;
    static constexpr size_t kPicture = 3 * 4 * 3;
    Bytes bytes;
    Bytes raw = RandomBytes(kRaw, 11);
    Bytes picture = RandomBytes(kPicture, 12);
    Bytes tone = RandomBytes(kTone, 13);
    Bytes slots = RandomBytes(kSlots, 14);

    // The blocks follow one another without padding: fixed part, tone, slots, raw rows, picture.
    // The random members are already filled when this body runs, so the known values below replace
    // bytes in them before they are copied into the record.
    FullRecord() : bytes(kFixed + kTone + kSlots + kRaw + kPicture, 0) {
        Bytes& r = bytes;
        BE32(r, 0, 0x496D6765); // 'Imge'
        BE32(r, 4, 0x800006);
        // Three lines of four pixels. The rotation of 1 written at offset 52 is what makes the
        // stored picture 3 wide and 4 high.
        BERect(r, 8, 0, 0, 3, 4);
        BE32(r, 16, 16);
        BE32(r, 20, 3);
        BE32(r, 24, 150);
        BE32(r, 28, 0);
        r[32] = 1;
        r[33] = 1;
        // The top bit is set as well, so a reader that treated the state as a small or signed
        // number would not give it back intact.
        BE32(r, 36, 0x80000005);
        // Two lines, fewer than the three of the bounds, so the stored height can be told apart
        // from one worked out from the rectangle. The refusal test shows that 4 is too many.
        BE32(r, 40, 2);
        BE32(r, 44, 5);
        BE32(r, 48, 77);
        BE32(r, 52, 1);
        BE32(r, 56, 3);
        BE32(r, 60, 2);
        r[64] = r[65] = r[66] = r[67] = r[68] = 1;
        BE16(r, 70, 0x0102);
        BERect(r, 72, 1, 2, 3, 4);
        BE32(r, 80, 2);
        BE32(r, 84, 3);
        BERect(r, 88, 5, 6, 7, 8);
        BE32(r, 96, uint32_t(kTone));
        // The scale is stored as an index, not as a percentage: index 2 is read back as 75, and
        // index 0 is refused.
        BE32(r, 100, 2);
        BE32(r, 104, 150);
        BE32(r, 108, 75);
        // The selection is stored as top, left, bottom, right, so 1.25 must come back as top and
        // 5.0 as right.
        BEDouble(r, 112, 1.25);
        BEDouble(r, 120, 2.5);
        BEDouble(r, 128, 3.75);
        BEDouble(r, 136, 5.0);
        // Fills both groups of three curves in one run. The values go 1, 4, 7 and wrap at 65536,
        // so neighbouring entries differ and a shift by one entry shows up in the round trip.
        for (size_t i = 0; i < 2 * 3 * 65536; ++i)
            BE16(r, 144 + 2 * i, uint16_t(i * 3 + 1));
        BE32(r, 0xC0090, 11);
        BE32(r, 0xC0094, 12);
        BE32(r, 0xC0098, 600);
        r[0xC009C] = 1;
        BE32(r, 0xC00A0, 1);
        // From here on, known values are planted in the random blocks so that the read test can
        // check single fields in host order, while the random rest is checked by the byte-for-byte
        // round trip.
        BE32(tone, 0, 0x01020304);
        for (size_t s = 0; s < 2; ++s) // the reserved end of each slot is written as zeros
            std::memset(slots.data() + s * 3360 + 3356, 0, 4);
        BE32(slots, 40, 0x1234);
        // Goes into the second slot, counted from its record offset 3360. The reader must place it
        // at 3356 + 3136 in memory, which proves that the slots are moved together and not copied
        // as one piece.
        BEDouble(slots, 3360 + 3136, 0.5);
        std::memcpy(r.data() + kFixed, tone.data(), kTone);
        std::memcpy(r.data() + kFixed + kTone, slots.data(), kSlots);
        std::memcpy(r.data() + kFixed + kTone + kSlots, raw.data(), kRaw);
        std::memcpy(r.data() + kFixed + kTone + kSlots + kRaw, picture.data(), kPicture);
    }
};

// A film image as the film subsystem makes it: the base record under its own tag, then 88
// bytes of its own at the offset the base size formula gives.
class FilmImage : public CImage {
public:
    static constexpr uint32_t kKind = 0x46496D67; // 'FImg'
    static constexpr unsigned long kOwnSize = 88;
    using CImage::CImage;

    // Follows the base's protocol: a null buffer asks for the size, otherwise the result is 0 or
    // an error. The base size is asked for first because it is also the offset of the film bytes.
    long Flatten(unsigned char* buffer, unsigned long capacity) override {
        const long base = CImage::Flatten(nullptr, 0);
        if (!buffer)
            return base + long(kOwnSize);
        // Checked before the base writes, so a buffer that could hold the base record but not the
        // 88 extra bytes is refused untouched.
        if (capacity < static_cast<unsigned long>(base) + kOwnSize)
            return paramErr;
        if (long err = CImage::Flatten(buffer, capacity))
            return err;
        // The base has just written its own tag here. It must be replaced afterwards, or reading
        // would pick the plain image's creator and drop the film bytes.
        buffer[0] = 'F', buffer[1] = 'I', buffer[2] = 'm', buffer[3] = 'g';
        std::memcpy(buffer + base, own, kOwnSize);
        return 0;
    }
    // The base part is read first, since the base size depends on which blocks the image holds and
    // is known only once they are restored.
    OSErr CreateImageSelf(const unsigned char* record, unsigned long size) override {
        if (OSErr err = CImage::CreateImageSelf(record, size))
            return err;
        // The call names CImage so that it skips the override above, which would add the 88 bytes
        // and move the offset past the film part.
        const unsigned long base = static_cast<unsigned long>(CImage::Flatten(nullptr, 0));
        // The first test guards the second: with size below base the unsigned subtraction would
        // wrap to a huge number and pass as enough room.
        if (size < base || size - base < kOwnSize)
            return eofErr;
        std::memcpy(own, record + base, kOwnSize);
        return noErr;
    }
    bool IsNegativeFilm() override { return true; }

    // The constructor needs the size, depth and class up front, so they come from the checked
    // layout before the object reads the rest itself. The caller owns the returned image.
    static CImage* Create(const unsigned char* record, unsigned long size, OSErr* error) {
        SFlattenLayout layout{};
        *error = CheckFlattenRecord(record, size, layout);
        if (*error)
            return nullptr;
        auto image = std::make_unique<FilmImage>(layout.bounds, layout.resolution,
                                                 layout.bitsPerSample, layout.samplesPerPixel,
                                                 layout.rotation, layout.imageClass, 0);
        *error = image->CreateImageSelf(record, size);
        // Ownership is released only on success; after an error the unique_ptr destroys the partly
        // read image on return.
        return *error ? nullptr : image.release();
    }

    unsigned char own[kOwnSize] = {};
};

class CImageFlatten : public ImageCacheTest {
protected:
    // The registrations are repeated for each test, which changes nothing after the first time
    // because the first creator of a kind stays.
    void SetUp() override {
        ImageCacheTest::SetUp();
        CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
        CImage::Register(FilmImage::kKind, FilmImage::Create);
    }

    // Asks for the size, then writes into a buffer of exactly that size. The 0xEE fill makes a
    // byte the writer skipped differ from the zeros expected in padding and reserved places.
    Bytes FlattenAll(CImage& image) {
        const long size = image.Flatten(nullptr, 0);
        Bytes out(size_t(size), 0xEE);
        EXPECT_EQ(0, image.Flatten(out.data(), out.size()));
        return out;
    }

    // Counts the cache files in the fixture's directory by their name prefix, so a test can tell
    // whether a refused image left one behind.
    size_t CacheFiles() const {
        size_t count = 0;
        DIR* d = ::opendir(dir.path().c_str());
        while (const dirent* e = ::readdir(d))
            count += std::strncmp(e->d_name, "~FVI_", 5) == 0;
        ::closedir(d);
        return count;
    }
};

} // namespace

TEST_F(CImageFlatten, SizesFollowTheRecordsParts) {
    CImage empty(MakeRect(0, 0, 0, 0), 75, 8, 3, 0, kImageClassFlatbed, 0);
    // The slots are counted even though fading was never set, while an absent tone block takes no
    // room: 786596 + 6720 = 793316.
    EXPECT_EQ(793316, empty.Flatten(nullptr, 0));
    const Bytes record = FlattenAll(empty);
    ASSERT_EQ(793316u, record.size());
    // One byte too few must be refused.
    EXPECT_EQ(paramErr, empty.Flatten(Bytes(793315).data(), 793315));

    // 16-bit gray, 100 × 50, with raw rows and a picture: 10000 raw bytes, 30000 of picture.
    struct TestImage : CImage {
        using CImage::CImage;
        using CImage::UpdateOffscreen;
    } gray(MakeRect(0, 0, 50, 100), 75, 16, 1, 0, kImageClassFlatbed, 0);
    const Bytes rows(10000, 0x42);
    ASSERT_EQ(noErr, gray.SetRawData(0, 50, rows.data()));
    ASSERT_EQ(noErr, gray.UpdateOffscreen());
    EXPECT_EQ(long(kFixed + kSlots + 10000 + 30000), gray.Flatten(nullptr, 0));
    unsigned char tone[kTone] = {};
    gray.SetToneInfo(tone, kTone);
    EXPECT_EQ(long(kFixed + kTone + kSlots + 10000 + 30000), gray.Flatten(nullptr, 0));
}

TEST_F(CImageFlatten, WriterLaysTheFieldsDownBigEndianWithTheSwapRules) {
    // One line of two pixels whose origin is not zero, so the raw part is just 2 × 3 × 2 = 12
    // bytes and all four bounds values are visible in the record.
    CImage image(MakeRect(1, 2, 2, 4), 75, 16, 3, 0, kImageClassFlatbed, 0);
    const uint16_t samples[6] = {0x1234, 0xABCD, 0x0001, 0xFF00, 0x00FF, 0x8000};
    ASSERT_EQ(noErr, image.SetRawData(0, 1, reinterpret_cast<const unsigned char*>(samples)));
    image.SetSelectInfo(TRect<double>(2.0, 1.5, 4.0, 3.0)); // left, top, right, bottom
    auto stad = GammaTables(0);
    stad[0] = 0x0102;
    image.SetSTADGamma(stad.data());
    auto first = GammaTables(0);
    first[1] = 0xABCD;
    image.SetFirstGamma(first.data());

    // The tone block mixes field widths. One value is planted for each rule: a four-byte word, a
    // word that stays unswapped, a double, a 16-bit value and single bytes.
    unsigned char tone[kTone] = {};
    const uint32_t v0 = 0x01020304, v8 = 0x0A0B0C0D;
    const double d52 = 1.5;
    const uint16_t s160 = 0x1234;
    std::memcpy(tone, &v0, 4);
    std::memcpy(tone + 8, &v8, 4);
    std::memcpy(tone + 52, &d52, 8);
    std::memcpy(tone + 160, &s160, 2);
    tone[416] = 0x99;
    tone[417] = 0x98;
    image.SetToneInfo(tone, kTone);

    image.SetGERCC(EGercC(2), false, 0);
    unsigned char* fading = image.MakeGERCCInfo();
    ASSERT_NE(nullptr, fading);
    const double d0 = 2.0;
    const uint32_t u52 = 0xDEADBEEF;
    std::memcpy(fading, &d0, 8);
    // The second slot begins at 3356 in memory, so this word must appear at 3360 + 52 in the
    // record.
    std::memcpy(fading + 3356 + 52, &u52, 4);

    const Bytes r = FlattenAll(image);
    ASSERT_EQ(kFixed + kTone + kSlots + 12, r.size());
    EXPECT_EQ((Bytes{'I', 'm', 'g', 'e', 0x00, 0x80, 0x00, 0x06}), Slice(r, 0, 8));
    EXPECT_EQ((Bytes{0, 1, 0, 2, 0, 2, 0, 4}), Slice(r, 8, 8));
    // The two bytes after the class say which blocks follow. Raw rows are present (1) and a
    // picture is not (0), since nothing has been rendered; that is why the total size ends with
    // the 12 raw bytes.
    EXPECT_EQ((Bytes{0, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0, 75, 0, 0, 0, 0, 1, 0, 0, 0}),
              Slice(r, 16, 20));
    EXPECT_EQ((Bytes{0, 0, 0, 3, 0, 0, 0, 128}), Slice(r, 44, 8));
    EXPECT_EQ((Bytes{0, 0, 0, 2}), Slice(r, 80, 4));
    EXPECT_EQ((Bytes{0, 0, 1, 0xC0, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 100}), Slice(r, 96, 16));
    // 1.5 comes first and 2.0 second: the setter took left before top, but the record puts top
    // first.
    EXPECT_EQ((Bytes{0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}), Slice(r, 112, 16));
    EXPECT_EQ((Bytes{0x01, 0x02}), Slice(r, 144, 2));
    // The first-gamma curves start after the three automatic-tone curves: 144 + 3 × 65536 × 2 =
    // 393360, or 0x60090. The extra 2 selects entry 1.
    EXPECT_EQ((Bytes{0xAB, 0xCD}), Slice(r, 0x60090 + 2, 2));
    EXPECT_EQ((Bytes{0, 0, 0, 5}), Slice(r, 0xC00A0, 4));

    const size_t t = kFixed;
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Slice(r, t, 4));
    EXPECT_EQ((Bytes{0x0D, 0x0C, 0x0B, 0x0A}), Slice(r, t + 8, 4)); // left in the writer's order
    EXPECT_EQ((Bytes{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), Slice(r, t + 52, 8));
    EXPECT_EQ((Bytes{0x12, 0x34}), Slice(r, t + 160, 2));
    EXPECT_EQ((Bytes{0x99, 0x98}), Slice(r, t + 416, 2));

    const size_t f = kFixed + kTone;
    EXPECT_EQ((Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}), Slice(r, f, 8));
    EXPECT_EQ((Bytes{0xDE, 0xAD, 0xBE, 0xEF}), Slice(r, f + 3360 + 52, 4));
    // These four bytes fill the gap between the 3356 bytes of slot data and the 3360-byte stride.
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Slice(r, f + 3356, 4));

    EXPECT_EQ((Bytes{0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x00}),
              Slice(r, kFixed + kTone + kSlots, 12));
}

TEST_F(CImageFlatten, EveryFieldSurvivesAReadAndAWrite) {
    const FullRecord full;
    const Bytes original = full.bytes;
    // Starts as an error value, so the check for noErr also proves that the call set it.
    OSErr err = 1;
    std::unique_ptr<CImage> image(
        CImage::UnflattenImage(full.bytes.data(), full.bytes.size(), &err));
    ASSERT_TRUE(image) << err;
    EXPECT_EQ(noErr, err);
    EXPECT_EQ(original, full.bytes); // the caller's record is left alone

    EXPECT_EQ(0x80000005u, image->GetImageState());
    EXPECT_EQ(2u, image->GetImageHeight());
    EXPECT_EQ(kColor16Mode, image->GetColorMode());
    EXPECT_EQ(77u, image->GetThreshold());
    EXPECT_EQ(1u, image->GetRotate());
    EXPECT_EQ(3u, image->GetDefaultRotate());
    EXPECT_EQ(kColorSettingUserCurves, image->GetColorSetting());
    EXPECT_TRUE(image->GetUnsharp());
    EXPECT_TRUE(image->GetNegaPosi());
    EXPECT_TRUE(image->GetMirror());
    EXPECT_TRUE(image->IsStadMode());
    EXPECT_TRUE(image->IsStadStale());
    EXPECT_EQ(0x0102, image->GetDocumentType());
    EXPECT_EQ(4, image->GetLastStadRect().right);
    EXPECT_EQ(2u, uint32_t(image->GetGERCC()));
    EXPECT_EQ(3u, uint32_t(image->GetLuFex()));
    EXPECT_EQ(75u, image->GetScale()); // index 2
    EXPECT_EQ(1.25, image->GetSelectInfo().top);
    EXPECT_EQ(5.0, image->GetSelectInfo().right);
    EXPECT_EQ(11u, image->GetPurItemID());
    EXPECT_EQ(12u, image->GetOutItemID());
    EXPECT_EQ(600u, image->GetInputResolution());
    EXPECT_TRUE(image->GetOutputSwapMode());
    EXPECT_EQ(1u, image->GetUnits());
    EXPECT_EQ(150, image->GetResolution());
    EXPECT_FALSE(image->IsDirty());
    ASSERT_EQ(long(kTone), image->GetToneInfoSize());
    EXPECT_EQ(0x01020304u, HostAt<uint32_t>(image->GetToneInfo(), 0));
    ASSERT_NE(nullptr, image->GetGERCCInfo());
    EXPECT_EQ(0x1234u, HostAt<uint32_t>(image->GetGERCCInfo(), 40));
    EXPECT_EQ(0.5, HostAt<double>(image->GetGERCCInfo(), 3356 + 3136));

    // The rows wait in the cache file until first used.
    EXPECT_TRUE(image->IsPurged());
    EXPECT_EQ(nullptr, image->GetRawImage());
    Bytes rows(FullRecord::kRaw);
    // Four zeros ask for the whole image; the check at byte 70 reaches the last of the 36 samples.
    // The samples arrive in host order, hence the comparison with the two record bytes joined high
    // byte first.
    ASSERT_EQ(noErr, image->GetRawData(rows.data(), 0, 0, 0, 0));
    EXPECT_EQ(uint16_t(full.raw[0] << 8 | full.raw[1]), HostAt<uint16_t>(rows.data(), 0));
    EXPECT_EQ(uint16_t(full.raw[70] << 8 | full.raw[71]), HostAt<uint16_t>(rows.data(), 70));
    ASSERT_NE(nullptr, image->GetImage());

    const Bytes again = FlattenAll(*image);
    // Keeps the slice on the next line within the vector if the second record came out shorter.
    ASSERT_GE(again.size(), original.size());
    EXPECT_EQ(original, Slice(again, 0, original.size()));
}

TEST_F(CImageFlatten, AFilmImageCarriesItsOwnBytesBehindTheBaseRecord) {
    FilmImage film(MakeRect(0, 0, 6, 5), 300, 8, 3, 3, kImageClassFilm, 0);
    const Bytes rows = RandomBytes(5 * 6 * 3, 21);
    ASSERT_EQ(noErr, film.SetRawData(0, 6, rows.data()));
    unsigned char tone[kTone] = {7};
    film.SetToneInfo(tone, kTone);
    // Gives 200 down to 113, all different and none zero, so a shifted or unread byte can't match.
    for (unsigned i = 0; i < FilmImage::kOwnSize; ++i)
        film.own[i] = uint8_t(200 - i);

    const Bytes record = FlattenAll(film);
    EXPECT_EQ((Bytes{'F', 'I', 'm', 'g'}), Slice(record, 0, 4));
    OSErr err = 1;
    std::unique_ptr<CImage> back(CImage::UnflattenImage(record.data(), record.size(), &err));
    ASSERT_TRUE(back) << err;
    // The static type is only CImage; the cast proves that the tag led to the film creator.
    auto* rebuilt = dynamic_cast<FilmImage*>(back.get());
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(0, std::memcmp(film.own, rebuilt->own, FilmImage::kOwnSize));
    EXPECT_EQ(kImageClassFilm, rebuilt->GetImageClass());
    EXPECT_EQ(3u, rebuilt->GetRotate());
    EXPECT_EQ(record, FlattenAll(*rebuilt));

    // Without the last byte of its own part the record is refused, and nothing stays behind.
    const size_t files = CacheFiles();
    // The base record is still complete here. The refusal comes from the film's own check, 87
    // bytes left against 88 needed, after an image object has been made, so this also tests that
    // it is cleaned up.
    EXPECT_EQ(nullptr, CImage::UnflattenImage(record.data(), record.size() - 1, &err));
    EXPECT_EQ(eofErr, err);
    EXPECT_EQ(files, CacheFiles());
}

TEST_F(CImageFlatten, ShortDamagedOrForeignRecordsAreRefusedWhole) {
    const FullRecord full;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        OSErr expected;
    };
    // Each case spoils one thing. Data that ends too early gives eofErr, a value outside its rules
    // gives paramErr. The last case has valid bounds, but 400 × 300 pixels of 6 bytes need 720000
    // raw bytes, more than the record has, so it counts as short.
    const std::vector<Case> cases = {
        {"no header", [](Bytes& r) { r.resize(7); }, eofErr},
        {"cut in the fixed part", [](Bytes& r) { r.resize(kFixed - 1); }, eofErr},
        {"cut in the picture", [](Bytes& r) { r.pop_back(); }, eofErr},
        {"cut in the raw rows", [](Bytes& r) { r.resize(kFixed + kTone + kSlots + 10); }, eofErr},
        {"unregistered tag", [](Bytes& r) { BE32(r, 0, 0x58585858); }, paramErr},
        {"other version", [](Bytes& r) { BE32(r, 4, 0x800005); }, paramErr},
        {"bounds upside down", [](Bytes& r) { BERect(r, 8, 3, 0, 0, 4); }, paramErr},
        {"12 bits per sample", [](Bytes& r) { BE32(r, 16, 12); }, paramErr},
        {"two samples per pixel", [](Bytes& r) { BE32(r, 20, 2); }, paramErr},
        {"image class 3", [](Bytes& r) { BE32(r, 28, 3); }, paramErr},
        {"raw flag 2", [](Bytes& r) { r[32] = 2; }, paramErr},
        {"more lines than the image", [](Bytes& r) { BE32(r, 40, 4); }, paramErr},
        {"colour mode 6", [](Bytes& r) { BE32(r, 44, 6); }, paramErr},
        {"rotation 4", [](Bytes& r) { BE32(r, 52, 4); }, paramErr},
        {"colour setting 3", [](Bytes& r) { BE32(r, 60, 3); }, paramErr},
        {"tone size 447", [](Bytes& r) { BE32(r, 96, 447); }, paramErr},
        {"tone size past the end", [](Bytes& r) { BE32(r, 96, 0xFFFFFFC0); }, paramErr},
        {"scale index 0", [](Bytes& r) { BE32(r, 100, 0); }, paramErr},
        {"selection not a number", [](Bytes& r) { BE32(r, 112, 0x7FF80000); }, paramErr},
        {"bounds larger than the record", [](Bytes& r) { BERect(r, 8, 0, 0, 300, 400); }, eofErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes record = full.bytes;
        c.damage(record);
        // Taken after the damage, so the later comparison shows whether the reader changed the
        // caller's bytes on its way to the refusal.
        const Bytes before = record;
        OSErr err = noErr;
        EXPECT_EQ(nullptr, CImage::UnflattenImage(record.data(), record.size(), &err));
        EXPECT_EQ(c.expected, err);
        EXPECT_EQ(before, record);
        EXPECT_EQ(0u, CacheFiles());
    }
    // The sound record is read (the cases above are refused for their damage alone).
    std::unique_ptr<CImage> image(CImage::UnflattenImage(full.bytes.data(), full.bytes.size()));
    EXPECT_TRUE(image);
}

TEST_F(CImageFlatten, ARecordWithoutCacheRoomIsRefusedNotHalfMade) {
    const FullRecord full;
    // Leaves room for 10 bytes behind the raw data offset, while the record's rows need 72, so
    // storing them in the cache file fails.
    fv::test::ScopedFileSizeLimit limit(CImage::kRawDataOffset + 10);
    OSErr err = noErr;
    EXPECT_EQ(nullptr, CImage::UnflattenImage(full.bytes.data(), full.bytes.size(), &err));
    EXPECT_EQ(dskFulErr, err);
    limit.Lift();
    EXPECT_EQ(0u, CacheFiles());
}

TEST_F(CImageFlatten, FadingModeWithEmptySlotsKeepsNoRecords) {
    FullRecord full;
    // Clears only the slots; the mode at offset 80 stays 2. The mode must survive, but all-zero
    // slots must not produce a fading block.
    std::memset(full.bytes.data() + kFixed + kTone, 0, kSlots);
    std::unique_ptr<CImage> image(CImage::UnflattenImage(full.bytes.data(), full.bytes.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(2u, uint32_t(image->GetGERCC()));
    EXPECT_EQ(nullptr, image->GetGERCCInfo());
}

TEST(CImageCreators, TheFirstRegistrationOfAKindStays) {
    // Static, so the lambda can count without a capture; the creators above are plain functions
    // registered in the same way.
    static int calls = 0;
    // A tag used by no other test here, since the registration outlasts this test.
    const uint32_t kind = 0x54737431; // 'Tst1'
    CImage::Register(kind, [](const unsigned char*, unsigned long, OSErr* e) -> CImage* {
        ++calls;
        *e = noErr;
        return nullptr;
    });
    CImage::Register(kind, [](const unsigned char*, unsigned long, OSErr*) -> CImage* {
        ADD_FAILURE() << "the later creator was called";
        return nullptr;
    });
    // Everything but the tag is zero, even the version. The creator is still called, so it is
    // chosen by the tag alone and the checking of the other fields is left to it.
    Bytes record(kFixed, 0);
    BE32(record, 0, kind);
    OSErr err = noErr;
    EXPECT_EQ(nullptr, CImage::UnflattenImage(record.data(), record.size(), &err));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(paramErr, err); // a creator's refusal without a reason is still a refusal
}
