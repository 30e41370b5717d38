#include "makerlibs/Lufex7731.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct SImage {
    uint32_t w, h, samples, bits, rowBytes;
    std::vector<uint8_t> bytes;
    SImage(uint32_t width, uint32_t height, uint32_t samplesPerPixel, uint32_t bitsPerSample,
           uint32_t padding = 0)
        : w(width), h(height), samples(samplesPerPixel), bits(bitsPerSample),
          rowBytes(width * samplesPerPixel * bitsPerSample / 8 + padding),
          bytes(size_t(rowBytes) * height) {}
    double Max() const { return bits == 16 ? 65535.0 : 255.0; }
    size_t At(uint32_t x, uint32_t y, uint32_t s) const {
        return size_t(y) * rowBytes + (size_t(x) * samples + s) * (bits / 8);
    }
    // Sample value, 0 to 1.
    double Get(uint32_t x, uint32_t y, uint32_t s) const {
        if (bits == 8)
            return bytes[At(x, y, s)] / 255.0;
        uint16_t v;
        std::memcpy(&v, &bytes[At(x, y, s)], 2);
        return v / 65535.0;
    }
    void Set(uint32_t x, uint32_t y, uint32_t s, double value) {
        const double v = std::min(1.0, std::max(0.0, value)) * Max() + 0.5;
        if (bits == 8) {
            bytes[At(x, y, s)] = uint8_t(v);
            return;
        }
        const uint16_t u = uint16_t(v);
        std::memcpy(&bytes[At(x, y, s)], &u, 2);
    }
    // Mean of sample s (or of all samples with s = 3) over [x0, x1) x [y0, y1).
    double Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t s = 3) const {
        double sum = 0;
        size_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                for (uint32_t c = 0; c < samples; ++c)
                    if (s == 3 || c == s) {
                        sum += Get(x, y, c);
                        ++n;
                    }
        return sum / double(n);
    }
    LUFEX_IMAGE_INFO Info(uint16_t storage) const {
        return LUFEX_IMAGE_INFO{uint16_t(w),
                                uint16_t(h),
                                0,
                                0,
                                0,
                                0,
                                storage,
                                uint8_t(samples == 3 ? kLufexColourRGB : kLufexColourGray),
                                uint8_t(bits)};
    }
};

// A dark, reddish, textured subject standing in the lower middle against a bright sky that
// brightens from left to right.
constexpr uint32_t kW = 256, kH = 192;
constexpr uint32_t kSubjectLeft = 80, kSubjectRight = 176, kSubjectTop = 64;

SImage BacklitScene(uint32_t samples, uint32_t bits, uint32_t padding = 0) {
    SImage im(kW, kH, samples, bits, padding);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const bool subject = x >= kSubjectLeft && x < kSubjectRight && y >= kSubjectTop;
            const double v =
                subject ? 0.12 + 0.04 * ((x / 4 + y / 4) % 2) : 0.78 + 0.18 * x / (kW - 1);
            if (samples == 1) {
                im.Set(x, y, 0, v);
                continue;
            }
            im.Set(x, y, 0, subject ? v * 1.2 : v - 0.04);
            im.Set(x, y, 1, v);
            im.Set(x, y, 2, subject ? v * 0.8 : v + 0.03);
        }
    return im;
}

// Regions measured: the inside of the subject, away from its edges, and the sky well above it.
double SubjectMean(const SImage& im, uint32_t s = 3) {
    return im.Mean(104, 100, 152, 180, s);
}
double SkyMean(const SImage& im) {
    return im.Mean(0, 0, kW, 24);
}
double SkySpan(const SImage& im) {
    return im.Mean(224, 0, kW, 24) - im.Mean(0, 0, 32, 24);
}

class WorkArea {
public:
    WorkArea() : memory_(std::malloc(LUFEX_WORK_SIZE())) {}
    ~WorkArea() {
        LUFEX_Terminate(memory_);
        std::free(memory_);
    }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    void* get() { return memory_; }

private:
    void* memory_;
};

struct SProgress {
    std::vector<LUFEX_PROGHINT> hints;
    uint32_t cancelInPass = 0; // 0: never
};

int RecordProgress(void* ref, LUFEX_PROGHINT* hint) {
    auto* p = static_cast<SProgress*>(ref);
    p->hints.push_back(*hint);
    return hint->pass == p->cancelInPass ? 1 : 0;
}

int32_t CorrectInMemory(SImage& im, uint16_t level, const LUFEX_IMAGE_INFO* info = nullptr,
                        uint32_t descriptorRowBytes = 0) {
    WorkArea work;
    const LUFEX_IMAGE_INFO image = info ? *info : im.Info(kLufexInMemory);
    const int32_t err =
        LUFEX_Initialize(work.get(), kLufexKindFlatbed, level, 0, "device", &image, 0, nullptr);
    if (err != kLufexNoErr)
        return err;
    const LUFEX_DATA data{im.bytes.data(), descriptorRowBytes, kLufexInMemory, 0};
    return LUFEX_Correction(work.get(), kLufexKindFlatbed, level, 0, "device", &data, &data, &image,
                            nullptr, nullptr, 500, 0, nullptr);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    closedir(dir);
    return names;
}

// The scan thread's way: the source file written, the destination made empty beforehand.
struct SFileRun {
    fv::test::TempDir dir;
    std::string source = dir / "~FVLuFexSrc.tmp";
    std::string destination = dir / "~FVLuFexDst.tmp";
    SProgress progress;

    int32_t Run(const SImage& im, uint16_t level, uint32_t budgetKB = 80) {
        WriteFile(source, im.bytes);
        WriteFile(destination, {});
        return RunOnFiles(im, level, budgetKB);
    }
    int32_t RunOnFiles(const SImage& im, uint16_t level, uint32_t budgetKB = 80) {
        WorkArea work;
        const LUFEX_IMAGE_INFO image = im.Info(kLufexInFile);
        const int32_t err = LUFEX_Initialize(work.get(), kLufexKindFilmNegative, level, 0, "device",
                                             &image, 0, nullptr);
        if (err != kLufexNoErr)
            return err;
        const LUFEX_DATA src{source.c_str(), 0, kLufexInFile, 0};
        const LUFEX_DATA dst{destination.c_str(), 0, kLufexInFile, 0};
        return LUFEX_Correction(work.get(), kLufexKindFilmNegative, level, 0, "device", &src, &dst,
                                &image, RecordProgress, &progress, budgetKB, 0, nullptr);
    }
    SImage Result(const SImage& like) const {
        SImage out(like.w, like.h, like.samples, like.bits);
        out.bytes = ReadFile(destination);
        return out;
    }
};

struct SFormat {
    uint32_t samples, bits;
};

class BacklightFormats : public ::testing::TestWithParam<SFormat> {};

TEST_P(BacklightFormats, LiftsTheSubjectAndKeepsTheSky) {
    const SFormat f = GetParam();
    const SImage original = BacklitScene(f.samples, f.bits);
    double lastSubject = SubjectMean(original);
    for (uint16_t level = 0; level <= kLufexMaxLevel; ++level) {
        SCOPED_TRACE(level);
        SImage memory = original;
        ASSERT_EQ(CorrectInMemory(memory, level), kLufexNoErr);

        // Inside the subject the light estimate is near 0.14: a gain near 1 + a * 0.86^4.
        const double expected = 1 + kLufexLevelGain[level] * 0.547;
        const double ratio = SubjectMean(memory) / SubjectMean(original);
        EXPECT_GT(ratio, 0.85 * expected);
        EXPECT_LT(ratio, 1.05 * expected);
        EXPECT_GT(SubjectMean(memory), lastSubject);
        lastSubject = SubjectMean(memory);
        // The sky keeps its brightness and its gradient.
        EXPECT_NEAR(SkyMean(memory), SkyMean(original), 0.01);
        EXPECT_GT(SkySpan(memory), 0.95 * SkySpan(original));
        // The subject's three samples are raised together: its hue holds.
        if (f.samples == 3) {
            EXPECT_NEAR(SubjectMean(memory, 0) / SubjectMean(memory, 1),
                        SubjectMean(original, 0) / SubjectMean(original, 1), 0.02);
        }

        // The file path gives the same pixels as the memory path.
        SFileRun files;
        ASSERT_EQ(files.Run(original, level), kLufexNoErr);
        EXPECT_EQ(files.Result(original).bytes, memory.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(All, BacklightFormats,
                         ::testing::Values(SFormat{3, 8}, SFormat{3, 16}, SFormat{1, 8},
                                           SFormat{1, 16}),
                         [](const auto& info) {
                             return std::string(info.param.samples == 3 ? "Rgb" : "Gray") +
                                    std::to_string(info.param.bits);
                         });

TEST(Backlight, PicturesThatAreNotBacklitAreLeftAlone) {
    struct SCase {
        const char* name;
        double left, right; // a picture of two halves
    } cases[] = {{"flat grey", 0.5, 0.5}, {"all dark", 0.1, 0.2}, {"all bright", 0.7, 0.9}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SImage im(128, 96, 3, 8);
        for (uint32_t y = 0; y < im.h; ++y)
            for (uint32_t x = 0; x < im.w; ++x)
                for (uint32_t s = 0; s < 3; ++s)
                    im.Set(x, y, s, x < im.w / 2 ? c.left : c.right);
        SImage memory = im;
        EXPECT_EQ(CorrectInMemory(memory, 2), kLufexNotBacklit);
        EXPECT_EQ(memory.bytes, im.bytes);
        SFileRun files;
        EXPECT_EQ(files.Run(im, 2), kLufexNotBacklit);
        EXPECT_TRUE(ReadFile(files.destination).empty());
        EXPECT_EQ(Names(files.dir.path()),
                  (std::set<std::string>{"~FVLuFexSrc.tmp", "~FVLuFexDst.tmp"}));
    }
}

TEST(Backlight, ProgressReportsBothPassesAndACancelLeavesTheDestinationAsItWas) {
    const SImage original = BacklitScene(3, 16);
    for (uint32_t cancelInPass : {0u, 1u, 2u}) {
        SCOPED_TRACE(cancelInPass);
        SFileRun files;
        files.progress.cancelInPass = cancelInPass;
        // A budget of one row makes the private file grow row by row before the cancel.
        const int32_t err = files.Run(original, 1, 0);
        const auto& hints = files.progress.hints;
        ASSERT_FALSE(hints.empty());
        for (size_t i = 0; i < hints.size(); ++i) {
            EXPECT_EQ(hints[i].rowsTotal, 2 * kH);
            if (i > 0) {
                EXPECT_GT(hints[i].rowsDone, hints[i - 1].rowsDone);
            }
        }
        if (cancelInPass == 0) {
            EXPECT_EQ(err, kLufexNoErr);
            EXPECT_EQ(hints.front().pass, 1u);
            EXPECT_EQ(hints.back().pass, 2u);
            EXPECT_EQ(hints.back().rowsDone, 2 * kH);
            EXPECT_EQ(ReadFile(files.destination).size(), original.bytes.size());
        } else {
            EXPECT_EQ(err, kLufexCancelled);
            EXPECT_EQ(hints.back().pass, cancelInPass);
            EXPECT_TRUE(ReadFile(files.destination).empty());
        }
        EXPECT_EQ(Names(files.dir.path()),
                  (std::set<std::string>{"~FVLuFexSrc.tmp", "~FVLuFexDst.tmp"}));
    }
}

TEST(Backlight, TheRowBudgetDoesNotChangeTheResult) {
    const SImage original = BacklitScene(3, 8);
    SImage reference = original;
    ASSERT_EQ(CorrectInMemory(reference, 1), kLufexNoErr);
    // 0 and 1 KB hold one row (768 bytes), 80 KB a hundred-odd, 4 MB the whole image.
    for (uint32_t budgetKB : {0u, 1u, 3u, 80u, 4096u}) {
        SCOPED_TRACE(budgetKB);
        SFileRun files;
        ASSERT_EQ(files.Run(original, 1, budgetKB), kLufexNoErr);
        EXPECT_EQ(files.Result(original).bytes, reference.bytes);
    }
}

TEST(Backlight, OnlyTheAreaIsCorrectedAndPaddingIsKept) {
    const uint32_t padding = 5;
    SImage original = BacklitScene(3, 8, padding);
    for (size_t i = 0; i < original.bytes.size(); ++i)
        if (i % original.rowBytes >= original.rowBytes - padding)
            original.bytes[i] = 0xA5;
    SImage im = original;
    LUFEX_IMAGE_INFO info = im.Info(kLufexInMemory);
    info.areaLeft = 40;
    info.areaTop = 20;
    info.areaWidth = 200;
    info.areaHeight = 172;
    ASSERT_EQ(CorrectInMemory(im, 1, &info, im.rowBytes), kLufexNoErr);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const bool inside = x >= 40 && x < 240 && y >= 20;
            if (!inside) {
                ASSERT_EQ(im.Get(x, y, 1), original.Get(x, y, 1)) << x << "," << y;
            }
        }
    for (size_t i = 0; i < im.bytes.size(); ++i)
        if (i % im.rowBytes >= im.rowBytes - padding) {
            ASSERT_EQ(im.bytes[i], 0xA5);
        }
    EXPECT_GT(SubjectMean(im), 1.5 * SubjectMean(original));
}

TEST(Backlight, DamagedRecordsAndArgumentsAreRefused) {
    const SImage original = BacklitScene(3, 8);
    const LUFEX_IMAGE_INFO good = original.Info(kLufexInMemory);
    struct SCase {
        const char* name;
        void (*damage)(LUFEX_IMAGE_INFO&, uint16_t& kind, uint16_t& level, uint32_t& flags);
    } cases[] = {
        {"no width", [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) { i.width = 0; }},
        {"no rows", [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) { i.height = 0; }},
        {"12 bits", [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) { i.bits = 12; }},
        {"colour 5", [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) { i.colour = 5; }},
        {"storage 7", [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) { i.storage = 7; }},
        {"area past the right edge",
         [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) {
             i.areaLeft = 200;
             i.areaWidth = 57;
             i.areaHeight = 10;
         }},
        {"area past the bottom",
         [](LUFEX_IMAGE_INFO& i, uint16_t&, uint16_t&, uint32_t&) {
             i.areaTop = 1;
             i.areaWidth = 10;
             i.areaHeight = kH;
         }},
        {"level 3", [](LUFEX_IMAGE_INFO&, uint16_t&, uint16_t& l, uint32_t&) { l = 3; }},
        {"kind 3", [](LUFEX_IMAGE_INFO&, uint16_t& k, uint16_t&, uint32_t&) { k = 3; }},
        {"flags", [](LUFEX_IMAGE_INFO&, uint16_t&, uint16_t&, uint32_t& f) { f = 1; }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        LUFEX_IMAGE_INFO image = good;
        uint16_t kind = kLufexKindFlatbed, level = 1;
        uint32_t flags = 0;
        c.damage(image, kind, level, flags);
        WorkArea work;
        EXPECT_EQ(LUFEX_Initialize(work.get(), kind, level, flags, "d", &image, 0, nullptr),
                  kLufexBadArgument);
        EXPECT_EQ(LUFEX_Initialize(work.get(), kLufexKindFlatbed, 1, 0, "d", &good, 0, nullptr),
                  kLufexNoErr);
        SImage im = original;
        const LUFEX_DATA data{im.bytes.data(), 0, kLufexInMemory, 0};
        EXPECT_EQ(LUFEX_Correction(work.get(), kind, level, flags, "d", &data, &data, &image,
                                   nullptr, nullptr, 500, 0, nullptr),
                  kLufexBadArgument);
        EXPECT_EQ(im.bytes, original.bytes);
    }

    // Data records.
    struct SDataCase {
        const char* name;
        LUFEX_DATA data;
    };
    SImage im = original;
    const SDataCase dataCases[] = {
        {"no pixels", {nullptr, 0, kLufexInMemory, 0}},
        {"rows shorter than their pixels", {im.bytes.data(), kW * 3 - 1, kLufexInMemory, 0}},
        {"kind 5", {im.bytes.data(), 0, 5, 0}},
        {"reserved", {im.bytes.data(), 0, kLufexInMemory, 1}},
    };
    for (const SDataCase& c : dataCases) {
        SCOPED_TRACE(c.name);
        WorkArea work;
        ASSERT_EQ(LUFEX_Initialize(work.get(), kLufexKindFlatbed, 1, 0, "d", &good, 0, nullptr),
                  kLufexNoErr);
        const LUFEX_DATA fine{im.bytes.data(), 0, kLufexInMemory, 0};
        EXPECT_EQ(LUFEX_Correction(work.get(), kLufexKindFlatbed, 1, 0, "d", &c.data, &fine, &good,
                                   nullptr, nullptr, 500, 0, nullptr),
                  kLufexBadArgument);
        EXPECT_EQ(LUFEX_Correction(work.get(), kLufexKindFlatbed, 1, 0, "d", &fine, &c.data, &good,
                                   nullptr, nullptr, 500, 0, nullptr),
                  kLufexBadArgument);
        EXPECT_EQ(im.bytes, original.bytes);
    }
}

TEST(Backlight, AWorkAreaMustBePreparedFirst) {
    SImage im = BacklitScene(1, 8);
    const SImage original = im;
    const LUFEX_IMAGE_INFO image = im.Info(kLufexInMemory);
    const LUFEX_DATA data{im.bytes.data(), 0, kLufexInMemory, 0};
    std::vector<uint64_t> zeroed((LUFEX_WORK_SIZE() + 7) / 8, 0);
    EXPECT_EQ(LUFEX_Correction(zeroed.data(), kLufexKindFlatbed, 0, 0, "d", &data, &data, &image,
                               nullptr, nullptr, 500, 0, nullptr),
              kLufexNotInitialized);
    ASSERT_EQ(LUFEX_Initialize(zeroed.data(), kLufexKindFlatbed, 0, 0, "d", &image, 0, nullptr),
              kLufexNoErr);
    LUFEX_Terminate(zeroed.data());
    EXPECT_EQ(LUFEX_Correction(zeroed.data(), kLufexKindFlatbed, 0, 0, "d", &data, &data, &image,
                               nullptr, nullptr, 500, 0, nullptr),
              kLufexNotInitialized);
    EXPECT_EQ(im.bytes, original.bytes);
    LUFEX_Terminate(nullptr);
}

TEST(Backlight, FileFailuresAreReportedAndLoseNothing) {
    const SImage original = BacklitScene(3, 8);
    {
        SCOPED_TRACE("missing source");
        SFileRun files;
        WriteFile(files.destination, {});
        EXPECT_EQ(files.RunOnFiles(original, 1), kLufexReadError);
        EXPECT_TRUE(ReadFile(files.destination).empty());
    }
    {
        SCOPED_TRACE("source one row short");
        SFileRun files;
        WriteFile(files.source, std::vector<uint8_t>(original.bytes.begin(),
                                                     original.bytes.end() - original.rowBytes));
        WriteFile(files.destination, {1, 2, 3});
        EXPECT_EQ(files.RunOnFiles(original, 1), kLufexReadError);
        EXPECT_EQ(ReadFile(files.destination), (std::vector<uint8_t>{1, 2, 3}));
    }
    {
        SCOPED_TRACE("source is a folder");
        SFileRun files;
        ASSERT_EQ(mkdir(files.source.c_str(), 0700), 0);
        EXPECT_EQ(files.RunOnFiles(original, 1), kLufexReadError);
    }
    {
        SCOPED_TRACE("destination folder missing");
        SFileRun files;
        WriteFile(files.source, original.bytes);
        files.destination = files.dir / "gone/~FVLuFexDst.tmp";
        EXPECT_EQ(files.RunOnFiles(original, 1), kLufexWriteError);
    }
    {
        SCOPED_TRACE("destination is a link");
        SFileRun files;
        const std::string outside = files.dir / "outside";
        WriteFile(outside, {9, 9});
        WriteFile(files.source, original.bytes);
        ASSERT_EQ(symlink(outside.c_str(), files.destination.c_str()), 0);
        EXPECT_EQ(files.RunOnFiles(original, 1), kLufexNoErr);
        struct stat info {};
        ASSERT_EQ(lstat(files.destination.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(outside), (std::vector<uint8_t>{9, 9}));
        EXPECT_EQ(ReadFile(files.destination).size(), original.bytes.size());
    }
}

} // namespace
