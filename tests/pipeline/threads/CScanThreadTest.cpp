// The scan thread on a device played by an attachment: the attachment starts the scan and
// answers every read with a known pattern, so that what reaches the line buffer can be checked
// row by row, and the attachment protocol, cancelling and the spool file's failures can be
// driven at any chunk or band.
#include "ScanThreadSupport.h"

#include "core/messages/ShowMessage.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

using namespace fv::test;

namespace {

class PatternDevice : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    void FinishScan() override {
        ++finishes;
        CScanner::FinishScan();
    }
    int finishes = 0;
};

uint8_t Pattern(uint32_t row, uint32_t byte) {
    return uint8_t(row * 7 + byte * 3 + 1);
}

// Plays the device: takes the start over (making the line buffer as the multi-scan modes do)
// and fills every chunk of the spool copy, or every band when it took the spool over too.
class DeviceAttachment : public LAttachment {
public:
    explicit DeviceAttachment(CScanner* device) : mDevice(device) {}

    Boolean Execute(MessageT message, void* parameter) override {
        messages.push_back(message);
        auto* record = static_cast<SScanAttachParam*>(parameter);
        if (hook)
            hook(message, record);
        switch (message) {
        case msg_ScanStart:
            mNextRow = 0;
            record->result = mDevice->StartMultiScan();
            return false;
        case msg_ScanSpool:
            return spool;
        case msg_ScanReadChunk:
            Fill(*record);
            return false;
        case msg_ScanReadBand:
            if (spool)
                return true;
            Fill(*record);
            return false;
        case msg_ScanProcessBand:
            record->Flags() = flags;
            return !takeBands;
        default:
            return true;
        }
    }

    size_t Count(MessageT message) const {
        return size_t(std::count(messages.begin(), messages.end(), message));
    }

    bool spool = true;       // let the thread spool the scan
    bool takeBands = false;  // do the band's processing instead of the chain
    uint8_t flags = 0;       // the flags byte answered to 10005
    uint8_t flat = 0;        // non-zero: every sample has this value
    // Set: the byte of each row, in place of the pattern.
    std::function<uint8_t(uint32_t row, uint32_t byte)> sample;
    std::function<void(MessageT, SScanAttachParam*)> hook;
    std::vector<MessageT> messages;

private:
    void Fill(const SScanAttachParam& record) {
        for (uint32_t y = 0; y < record.count; ++y, ++mNextRow)
            for (uint32_t i = 0; i < record.rowBytes; ++i)
                record.buffer[size_t(y) * record.rowBytes + i] =
                    sample ? sample(mNextRow, i) : flat ? flat : Pattern(mNextRow, i);
    }

    CScanner* mDevice;
    uint32_t mNextRow = 0;
};

struct Mode {
    const char* name;
    uint8_t cls;
    uint8_t bits;
    uint32_t bytesPerPixel; // 0: line art
};

const Mode kModes[] = {
    {"line art", 0, 1, 0}, {"gray 8", 1, 8, 1},     {"gray 16", 1, 16, 2},
    {"colour 24", 2, 24, 3}, {"colour 48", 2, 48, 6},
};

class CScanThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        CThread::SetMainThreadID(0);
    }
    void TearDown() override {
        CThread::CleanupThreads();
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    // `width` x `height` pixels asked for at `resolution`, scanned at `actual`.
    static void Request(CScanner& d, const Mode& m, uint32_t width, uint32_t height,
                        uint32_t resolution = 300, uint32_t actual = 300) {
        SScanParam r{};
        r.xResolution = r.yResolution = float(resolution);
        r.area = TRect<double>(0, 0, width, height);
        r.scanClass = r.outputClass = m.cls;
        r.scanBits = r.outputBits = m.bits;
        r.dustRemoval = 3;
        r.threshold = 128;
        d.SetScanParam(&r, false, actual, actual);
    }

    ScanEnvironment env{FilterParamFile(true)};
    TempDir temp;
    TempFolderIop iop{temp.path()};
    fv::clock::ScopedSimulatedTime time{1000};
};

TEST_F(CScanThreadTest, EveryModeReachesTheLineBufferRowForRowThroughTheSpoolFile) {
    for (const Mode& m : kModes) {
        PatternDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
        d.GetScanThread()->AddAttachment(&device, nullptr, true);
        // 150 rows: bands of 64 (or fewer) rows and a short last one.
        const uint32_t width = 37, height = 150;
        Request(d, m, width, height);
        bool sawPrivateSpool = false;
        device.hook = [&](MessageT message, SScanAttachParam*) {
            if (message != msg_ScanReadBand || sawPrivateSpool)
                return;
            struct stat st {};
            const std::string spool = PrivateTemp() + "/~FVTemp.tmp";
            sawPrivateSpool = lstat(spool.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                              (st.st_mode & 0777) == 0600;
        };
        const DrainResult r = ScanAndDrain(d);
        ASSERT_EQ(r.error, 0) << m.name;
        const uint32_t rowBytes = m.bytesPerPixel ? width * m.bytesPerPixel : (width + 7) / 8;
        ASSERT_EQ(r.rowBytes, rowBytes) << m.name;
        ASSERT_EQ(r.RowCount(), height) << m.name;
        bool same = true;
        for (uint32_t y = 0; y < height && same; ++y)
            for (uint32_t i = 0; i < rowBytes && same; ++i)
                same = r.rows[size_t(y) * rowBytes + i] == Pattern(y, i);
        EXPECT_TRUE(same) << m.name;
        EXPECT_TRUE(sawPrivateSpool) << m.name;
        EXPECT_EQ(device.Count(msg_ScanReadChunk), height) << m.name; // one row per chunk
        EXPECT_EQ(device.Count(msg_ScanProcessBand), 3u) << m.name;   // 64, 64, 22
        EXPECT_EQ(device.messages.front(), msg_ScanStart);
        EXPECT_EQ(device.messages.back(), msg_ScanEnd);
        EXPECT_TRUE(FilesIn(PrivateTemp()).empty()) << m.name;
        EXPECT_FALSE(d.IsScanMode());
    }
}

TEST_F(CScanThreadTest, ResamplingDeliversTheAskedSizeInEveryDepth) {
    // 90 x 60 asked for at 100 dpi, scanned at 150 (135 x 90), and the other way round.
    struct Case {
        uint32_t resolution, actual;
    };
    for (const Case c : {Case{100, 150}, Case{300, 200}}) {
        for (const Mode& m : kModes) {
            if (m.cls == 0)
                continue; // line art is never resampled
            PatternDevice d;
            ASSERT_EQ(d.Initialize(), 0);
            DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
            device.flat = 0x5A;
            d.GetScanThread()->AddAttachment(&device, nullptr, true);
            Request(d, m, 90, 60, c.resolution, c.actual);
            const DrainResult r = ScanAndDrain(d);
            ASSERT_EQ(r.error, 0) << m.name;
            EXPECT_EQ(r.rowBytes, 90 * m.bytesPerPixel) << m.name;
            EXPECT_EQ(r.RowCount(), 60u) << m.name;
            const SImageInfo& device_ = d.GetScanThread()->GetScanInfo();
            EXPECT_EQ(device_.width, 90 * c.actual / c.resolution) << m.name;
            // A flat field stays flat through the resampler.
            EXPECT_TRUE(std::all_of(r.rows.begin(), r.rows.end(),
                                    [](uint8_t v) { return v == 0x5A; }))
                << m.name;
            EXPECT_TRUE(FilesIn(PrivateTemp()).empty());
        }
    }
}

TEST_F(CScanThreadTest, AttachmentsTakeOverPhases) {
    const Mode& gray = kModes[1];
    struct Case {
        const char* name;
        bool spool;
        bool takeBands;
        bool abortAtStart;
        short error;
    };
    const Case cases[] = {
        {"spool taken over: bands read through 10004, no spool file", false, false, false, 0},
        {"bands taken over: delivered as the attachment left them", true, true, false, 0},
        {"abort at the start", true, false, true, -128},
    };
    for (const Case& c : cases) {
        PatternDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
        device.spool = c.spool;
        device.takeBands = c.takeBands;
        bool spoolSeen = false;
        device.hook = [&](MessageT message, SScanAttachParam* record) {
            if (c.abortAtStart && message == msg_ScanStart)
                record->abort = true;
            if (!FilesIn(PrivateTemp()).empty())
                spoolSeen = true;
            // Taking the band over: the attachment inverts it itself.
            if (c.takeBands && message == msg_ScanProcessBand) {
                FImage* image = d.GetScanThread()->GetChain()->GetFinalImage();
                for (uint32_t i = 0; i < image->GetRowBytes() * image->GetHeight(); ++i)
                    image->GetImage()[i] = uint8_t(~image->GetImage()[i]);
            }
        };
        d.GetScanThread()->AddAttachment(&device, nullptr, true);
        Request(d, gray, 20, 30);
        const DrainResult r = ScanAndDrain(d);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(device.messages.back(), msg_ScanEnd) << c.name;
        EXPECT_EQ(d.finishes, c.spool && !c.abortAtStart ? 2 : 1) << c.name;
        EXPECT_TRUE(FilesIn(PrivateTemp()).empty()) << c.name;
        if (c.abortAtStart) {
            EXPECT_EQ(device.messages, std::vector<MessageT>({msg_ScanStart, msg_ScanEnd}));
            EXPECT_EQ(r.RowCount(), 0u);
            continue;
        }
        EXPECT_EQ(spoolSeen, c.spool) << c.name;
        EXPECT_EQ(device.Count(msg_ScanReadChunk), c.spool ? 30u : 0u) << c.name;
        ASSERT_EQ(r.RowCount(), 30u) << c.name;
        const uint8_t expected = c.takeBands ? uint8_t(~Pattern(29, 19)) : Pattern(29, 19);
        EXPECT_EQ(r.rows[29 * 20 + 19], expected) << c.name;
    }
}

TEST_F(CScanThreadTest, TheFlagsByteAsksForTheDescreenAndScalePath) {
    // Flag 1: the output resampler runs in place of the correction chain.
    PatternDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
    device.flat = 0x33;
    device.flags = 1;
    d.GetScanThread()->AddAttachment(&device, nullptr, true);
    Request(d, kModes[3], 40, 40, 100, 150);
    const DrainResult r = ScanAndDrain(d);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.RowCount(), 40u);
    EXPECT_EQ(r.rowBytes, 120u);

    // A ramp of 40 x 40 pixels at 200 dpi, asked for as 20 x 20 at 100: each pixel of the
    // image is the mean of its 2 x 2 block, 2x + 4y + k averaged to 4i + 8j + k + 3.
    PatternDevice ramp;
    ASSERT_EQ(ramp.Initialize(), 0);
    DeviceAttachment& rampDevice = *new DeviceAttachment(&ramp); // owned by the thread
    rampDevice.sample = [](uint32_t row, uint32_t byte) {
        return uint8_t(2 * (byte / 3) + 4 * row + byte % 3);
    };
    rampDevice.flags = 1;
    ramp.GetScanThread()->AddAttachment(&rampDevice, nullptr, true);
    Request(ramp, kModes[3], 20, 20, 100, 200);
    const DrainResult scaled = ScanAndDrain(ramp);
    ASSERT_EQ(scaled.error, 0);
    ASSERT_EQ(scaled.RowCount(), 20u);
    ASSERT_EQ(scaled.rowBytes, 60u);
    int wrong = 0;
    for (uint32_t j = 0; j < 20; ++j)
        for (uint32_t i = 0; i < 20; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                wrong += std::abs(int(scaled.rows[size_t(j) * 60 + i * 3 + k]) -
                                  int(4 * i + 8 * j + k + 3)) > 1;
    EXPECT_EQ(wrong, 0);
}

TEST_F(CScanThreadTest, TheFirstBacklightPassTakesHalfTheRestOfTheProgress) {
    // From 40, the two bands of the first pass go to 55 and 70; the second pass starts there.
    PatternDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    d.SetLuFex(kBackLightMiddle);
    DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
    device.spool = false;
    std::vector<unsigned long> percents;
    device.hook = [&](MessageT message, SScanAttachParam*) {
        if (message == msg_ScanProcessBand)
            percents.push_back(d.GetStartPercentVal());
    };
    d.GetScanThread()->AddAttachment(&device, nullptr, true);
    Request(d, kModes[3], 100, 100); // bands of 64 and 36 rows
    d.SetStartPercentVal(40);
    const DrainResult r = ScanAndDrain(d);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.RowCount(), 100u);
    EXPECT_EQ(percents, (std::vector<unsigned long>{40, 55, 70, 70}));
}

TEST_F(CScanThreadTest, AFailureAnywhereStillEndsTheScanCleanly) {
    struct Case {
        const char* name;
        MessageT at;
        int occurrence;
        short error;
    };
    // A foreign exception becomes -1; a cancel from another thread ends the scan with the
    // device's scan error, between chunks of the spool copy or between bands.
    const Case cases[] = {
        {"foreign exception in a band", msg_ScanProcessBand, 2, -1},
        {"cancel while spooling", msg_ScanReadChunk, 5, -128},
        {"cancel between bands", msg_ScanReadBand, 2, -128},
    };
    for (const Case& c : cases) {
        PatternDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
        int seen = 0;
        size_t chunksAtCancel = 0;
        device.hook = [&](MessageT message, SScanAttachParam*) {
            if (message != c.at || ++seen != c.occurrence)
                return;
            if (c.error == -1)
                throw std::runtime_error("not the class library's");
            chunksAtCancel = device.Count(msg_ScanReadChunk);
            d.SetScanError(-128);
        };
        d.GetScanThread()->AddAttachment(&device, nullptr, true);
        Request(d, kModes[1], 64, 200); // bands of 64 rows
        const DrainResult r = ScanAndDrain(d);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(device.messages.back(), msg_ScanEnd) << c.name;
        EXPECT_LT(r.RowCount(), 200u) << c.name;
        EXPECT_FALSE(d.IsScanMode()) << c.name;
        EXPECT_TRUE(FilesIn(PrivateTemp()).empty()) << c.name;
        if (c.at == msg_ScanReadChunk) {
            EXPECT_EQ(device.Count(msg_ScanReadChunk), chunksAtCancel) << c.name;
        }
        if (c.at == msg_ScanReadBand) {
            EXPECT_LE(r.RowCount(), 128u) << c.name; // no band after the one in flight
        }
    }
}

TEST_F(CScanThreadTest, ACancelWhileTheLineBufferIsFullEndsWithinABand) {
    // 2 MiB of line buffer hold 1365 colour rows of 512 pixels; the scan has 4000.
    PatternDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
    d.GetScanThread()->AddAttachment(&device, nullptr, true);
    Request(d, kModes[3], 512, 4000);
    uint64_t atCancel = 0;
    const DrainResult r = ScanAndDrain(d, [&](uint64_t rows) {
        if (atCancel == 0 && rows > 0) {
            atCancel = rows + d.GetImageBuffer()->GetCurrentPos();
            d.SetScanError(-128);
        }
    });
    EXPECT_EQ(r.error, -128);
    // What the thread still appended after the cancel is less than a band.
    EXPECT_LT(r.RowCount(), atCancel + 64);
    EXPECT_TRUE(FilesIn(PrivateTemp()).empty());
}

TEST_F(CScanThreadTest, SpoolFileFailuresStopTheScanWithAnErrorAndNoImage) {
    struct Case {
        const char* name;
        short error;
    };
    const Case cases[] = {{"disk full while spooling", -34},
                          {"spool file cut short before the bands", -39},
                          {"a link planted under the spool file's name", -54}};
    for (const Case& c : cases) {
        PatternDevice d;
        ASSERT_EQ(d.Initialize(), 0);
        DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
        d.GetScanThread()->AddAttachment(&device, nullptr, true);
        Request(d, kModes[3], 100, 100); // 30000 bytes of spool
        const std::string spool = PrivateTemp() + "/~FVTemp.tmp";
        const std::string victim = temp / "victim";
        std::optional<ScopedFileSizeLimit> limit;
        if (c.error == -34)
            limit.emplace(20000);
        if (c.error == -54) {
            WriteFile(victim, "keep");
            ASSERT_EQ(symlink(victim.c_str(), spool.c_str()), 0);
        }
        if (c.error == -39)
            device.hook = [&](MessageT message, SScanAttachParam*) {
                if (message == msg_ScanReadBand && device.Count(msg_ScanReadBand) == 1) {
                    ASSERT_EQ(truncate(spool.c_str(), 15000), 0);
                }
            };
        const DrainResult r = ScanAndDrain(d);
        if (limit)
            limit->Lift();
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.RowCount(), 0u) << c.name; // the first band is never whole
        if (c.error == -54) {
            EXPECT_EQ(ReadFile(victim), "keep");
            std::filesystem::remove(spool);
            std::filesystem::remove(victim);
        }
        EXPECT_TRUE(FilesIn(PrivateTemp()).empty()) << c.name;
    }
}

TEST_F(CScanThreadTest, ProgressOfTheSpoolCopyRisesTowardsHalfTheRest) {
    PatternDevice d;
    ASSERT_EQ(d.Initialize(), 0);
    DeviceAttachment& device = *new DeviceAttachment(&d); // owned by the thread
    std::vector<unsigned long> percents;
    device.hook = [&](MessageT message, SScanAttachParam*) {
        if (message == msg_ScanReadChunk)
            percents.push_back(d.GetStartPercentVal());
    };
    d.GetScanThread()->AddAttachment(&device, nullptr, true);
    Request(d, kModes[1], 10, 50);
    d.SetStartPercentVal(40);
    ASSERT_EQ(ScanAndDrain(d).error, 0);
    ASSERT_EQ(percents.size(), 50u);
    EXPECT_EQ(percents.front(), 40u);
    // 30 * 49 / 50 + 40: never reaching 70.
    EXPECT_EQ(percents.back(), 69u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

} // namespace
