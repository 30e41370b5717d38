#include "XferTestSupport.h"

#include <algorithm>
#include <filesystem>

using namespace fv::test;

namespace {

constexpr const char* kAdobe = "Adobe Systems, Inc.";

class MemXferTest : public XferTest {
protected:
    struct Run {
        TW_UINT16 last = TWRC_SUCCESS;
        int strips = 0;
        std::vector<Strip> seen;
        Raster image;
    };

    TW_IMAGEINFO Info() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
        iop_->device.ClearScanError();
        return info;
    }
    uint32_t MinBuf() {
        TW_SETUPMEMXFER setup{};
        iop_->SetupMemXfer(&setup);
        return setup.MinBufSize;
    }

    // Asks for strips through a buffer of `length` bytes, the scan producing `pace` rows
    // before each, until the image ends; the strips put together as the host would.
    Run Transfer(uint32_t length, uint32_t pace, int limit = 10000,
                 const std::function<void(int)>& beforeStrip = nullptr) {
        TW_IMAGEINFO info{};
        iop_->SetupMemXfer(nullptr); // runs the image's set-up, as the host's DAT_IMAGEINFO
        EXPECT_EQ(iop_->GetImageInfo(&info), TWRC_SUCCESS);
        Run run;
        Assembly assembly(info);
        std::vector<uint8_t> host(length + 16, 0xEE);
        for (; run.strips < limit && run.last == TWRC_SUCCESS; ++run.strips) {
            if (beforeStrip)
                beforeStrip(run.strips);
            TW_IMAGEMEMXFER x{};
            x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            x.Memory.Length = length;
            x.Memory.TheMem = host.data();
            // The scan thread's rows arrive while the strip yields; here they come just before
            // (the first strip starts the scan, with no rows yet).
            iop_->device.Feed(pace);
            run.last = iop_->ImageMemXfer(&x);
            run.seen.push_back(Strip(x));
            if (!assembly.Place(run.seen.back(), host.data()))
                break;
            // Nothing written past the host's buffer.
            for (size_t i = length; i < host.size(); ++i)
                EXPECT_EQ(host[i], 0xEE);
        }
        run.image = assembly.image;
        return run;
    }
};

struct Geometry {
    uint32_t colorMode;
    uint32_t rotation;
    bool adobe; // served straight in tiles, not through the band file
};

} // namespace

TEST_F(MemXferTest, EveryFormatAndRotationArrivesWhole) {
    std::vector<Geometry> cases;
    for (uint32_t mode : {0u, 1u, 2u, 3u, 5u})
        for (uint32_t rotation = 0; rotation < 4; ++rotation)
            for (bool adobe : {false, true})
                if (rotation != 0 || !adobe)
                    cases.push_back({mode, rotation, adobe});
    for (const Geometry& g : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << g.colorMode << " rotation " << g.rotation
                                        << (g.adobe ? " tiles" : " band file"));
        if (g.adobe)
            AsHost(kAdobe, "Photoshop", "Photoshop");
        else
            AsHost("Working Group", "Direct-Connect", "Any Host");
        Image(g.colorMode, 37, 21, g.rotation);
        const uint32_t length = MinBuf() * 2 + 3;
        const Run run = Transfer(length, 5);
        EXPECT_EQ(run.last, TWRC_XFERDONE);
        EXPECT_EQ(run.image, Turned(iop_->device.source, g.rotation));
        EXPECT_FALSE(iop_->XferRunning());
        EXPECT_FALSE(BandFileExists());
        if (g.rotation != 0 && !g.adobe) {
            // Collecting gives empty strips; then whole rows come back, top to bottom.
            bool reading = false;
            uint32_t next = 0;
            for (const Strip& x : run.seen) {
                reading = reading || x.rows != 0;
                if (!reading)
                    continue;
                EXPECT_EQ(x.yOffset, next);
                EXPECT_LE(x.rows, 50u);
                next += x.rows;
            }
        }
    }
}

TEST_F(MemXferTest, StripsFollowTheHostsBuffer) {
    Image(1, 1000, 100);
    const Run run = Transfer(10000, 7);
    ASSERT_EQ(run.last, TWRC_XFERDONE);
    uint32_t delivered = 0;
    for (const Strip& x : run.seen) {
        EXPECT_LE(x.rows, 10u);
        if (x.rows != 0) {
            EXPECT_EQ(x.yOffset, delivered);
        }
        delivered += x.rows;
    }
    EXPECT_EQ(delivered, 100u);
    EXPECT_NE(run.seen.back().rows, 0u); // the call that completes the image carries rows
}

TEST_F(MemXferTest, CollectingAQuarterTurnTakesAQuarterOfTheRestOfTheProgress) {
    // From 40, the band file's collection ends at 40 + (100 - 40) / 4 = 55.
    AsHost("Working Group", "Direct-Connect", "Any Host");
    Image(3, 37, 21, 1);
    std::vector<unsigned long> percents;
    const Run run = Transfer(MinBuf() * 2 + 3, 5, 10000, [&](int strip) {
        if (strip == 1)
            iop_->device.SetStartPercentVal(40);
        if (strip >= 1)
            percents.push_back(iop_->device.GetStartPercentVal());
    });
    ASSERT_EQ(run.last, TWRC_XFERDONE);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 40u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 55u);
    EXPECT_GT(std::count_if(percents.begin(), percents.end(),
                            [](unsigned long p) { return p > 40 && p < 55; }),
              0);
}

TEST_F(MemXferTest, HalfTurnDeliversTheBottomFirst) {
    AsHost(kAdobe, "Photoshop", "Photoshop");
    Image(1, 40, 30, 2);
    const Run run = Transfer(40 * 6, 9);
    ASSERT_EQ(run.last, TWRC_XFERDONE);
    const Strip& first = run.seen[0].rows ? run.seen[0] : run.seen[1];
    EXPECT_EQ(first.yOffset, 30 - first.rows);
}

TEST_F(MemXferTest, TurnedLineArtTilesKeepWholeBytes) {
    AsHost(kAdobe, "Photoshop", "Photoshop");
    // 100 source lines of 16 pixels; counter-clockwise tiles go left to right.
    Image(0, 16, 100, 3);
    Run run = Transfer(4096, 5, 3);
    ASSERT_EQ(run.seen.size(), 3u);
    EXPECT_EQ(run.seen[0].columns, 0u); // no rows yet
    EXPECT_EQ(run.seen[1].columns, 0u); // 5 rows available, more than 8 still to come
    EXPECT_EQ(run.seen[2].columns, 8u); // 10 available: 8 of them
    EXPECT_EQ(run.seen[2].xOffset, 0u);

    // Clockwise, the first tile takes the odd 4 lines to the right edge.
    AsHost(kAdobe, "Photoshop", "Photoshop");
    Image(0, 16, 100, 1);
    run = Transfer(4096, 20, 2);
    ASSERT_EQ(run.seen.size(), 2u);
    EXPECT_EQ(run.seen[1].columns, 4u);
    EXPECT_EQ(run.seen[1].xOffset, 96u);
    EXPECT_EQ(run.seen[1].rows, 16u);
    // The rest arrive in whole bytes, the last ones together.
    run = Transfer(4096, 3);
    EXPECT_EQ(run.last, TWRC_XFERDONE);
    for (const Strip& x : run.seen)
        EXPECT_EQ(x.columns % 8, 0u);
}

TEST_F(MemXferTest, BufferBelowTheMinimumStartsNothing) {
    Image(3, 50, 20);
    TW_IMAGEINFO info = Info();
    (void)info;
    const uint32_t minimum = MinBuf();
    EXPECT_EQ(minimum, 150u);
    std::vector<uint8_t> host(minimum);
    TW_IMAGEMEMXFER x{};
    x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    x.Memory.Length = minimum - 1;
    x.Memory.TheMem = host.data();
    EXPECT_EQ(iop_->ImageMemXfer(&x), TWRC_FAILURE);
    EXPECT_EQ(iop_->device.scans, 0);
    EXPECT_FALSE(iop_->XferRunning());
    x.Memory.TheMem = nullptr;
    x.Memory.Length = minimum;
    EXPECT_EQ(iop_->ImageMemXfer(&x), TWRC_FAILURE);
    EXPECT_EQ(iop_->device.scans, 0);
}

TEST_F(MemXferTest, HandleBufferIsWrittenThroughItsBlock) {
    Image(1, 20, 4);
    Info();
    TW_HANDLE handle = fv::twain::DSM_MemAllocate(200);
    ASSERT_NE(handle, nullptr);
    TW_IMAGEMEMXFER x{};
    x.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
    x.Memory.Length = 200;
    x.Memory.TheMem = handle;
    ASSERT_EQ(iop_->ImageMemXfer(&x), TWRC_SUCCESS); // the scan has no rows yet
    iop_->device.Feed(4);
    EXPECT_EQ(iop_->ImageMemXfer(&x), TWRC_XFERDONE);
    EXPECT_EQ(uint32_t(x.Rows), 4u);
    {
        fv::twain::StHandleLock lock(handle);
        EXPECT_EQ(std::memcmp(lock.Data(), iop_->device.source.bytes.data(), 80), 0);
    }
    fv::twain::DSM_MemFree(handle);
}

TEST_F(MemXferTest, PixelFlavourInvertsWhenTheHostAsks) {
    struct Case {
        uint32_t mode;
        uint16_t flavor;
        bool inverted;
    } cases[] = {
        {1, TWPF_VANILLA, true}, {1, TWPF_CHOCOLATE, false}, {0, TWPF_CHOCOLATE, true},
        {2, TWPF_VANILLA, true}, {3, TWPF_VANILLA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flavour " << c.flavor);
        Image(c.mode, 24, 6);
        Set(ICAP_PIXELFLAVOR, c.flavor);
        const Run run = Transfer(MinBuf() * 6, 6);
        ASSERT_EQ(run.last, TWRC_XFERDONE);
        Raster expected = iop_->device.source;
        if (c.inverted)
            for (uint8_t& b : expected.bytes)
                b = uint8_t(~b);
        EXPECT_EQ(run.image, expected);
    }
}

TEST_F(MemXferTest, DeviceCancelEndsWithCancelAndNoSound) {
    Image(1, 30, 40);
    Set(0x8027, 1);
    FSSpec sound{};
    sound.name[0] = 3;
    std::memcpy(sound.name + 1, "end", 3);
    CCapMgr::SetCapPtr(0x8026, &sound);

    iop_->device.errorAtRead = 3;
    Run run = Transfer(30 * 4, 4);
    EXPECT_EQ(run.last, TWRC_CANCEL);
    EXPECT_EQ(run.strips, 3);
    EXPECT_EQ(iop_->sounds, 0);
    EXPECT_FALSE(iop_->XferRunning());
    EXPECT_GE(iop_->progressClosed, 1);

    // The next image starts afresh and, complete, plays the sound.
    iop_->device.errorAtRead = -1;
    run = Transfer(30 * 4, 40);
    EXPECT_EQ(run.last, TWRC_XFERDONE);
    EXPECT_EQ(run.image, iop_->device.source);
    EXPECT_EQ(iop_->device.scans, 2);
    EXPECT_EQ(iop_->sounds, 1);
}

TEST_F(MemXferTest, DeviceErrorEndsWithFailure) {
    Image(1, 30, 40);
    iop_->device.errorAtRead = 2;
    iop_->device.errorCode = ioErr;
    EXPECT_EQ(Transfer(30 * 4, 4).last, TWRC_FAILURE);
    EXPECT_FALSE(iop_->XferRunning());
}

TEST_F(MemXferTest, HostCancelEndsWithCancel) {
    Image(1, 30, 40, 1);
    iop_->hostCancelAt = 2;
    const Run run = Transfer(MinBuf(), 4);
    EXPECT_EQ(run.last, TWRC_CANCEL);
    EXPECT_EQ(run.strips, 2);
    EXPECT_EQ(iop_->device.GetScanError(), -128);
    EXPECT_FALSE(iop_->HasBandFile());
    EXPECT_FALSE(BandFileExists());
}

TEST_F(MemXferTest, ShortBandFileFailsTheImage) {
    Image(2, 12, 10, 1);
    // Collect the whole image into the band file, then cut the file short.
    Run run = Transfer(MinBuf() * 10, 10, 2);
    ASSERT_EQ(run.last, TWRC_SUCCESS);
    ASSERT_TRUE(BandFileExists());
    std::filesystem::resize_file(BandPath(), 10);
    run = Transfer(MinBuf() * 10, 0);
    EXPECT_EQ(run.last, TWRC_FAILURE);
    for (const Strip& x : run.seen)
        EXPECT_EQ(x.bytesWritten, 0u);
    EXPECT_FALSE(iop_->XferRunning());
    EXPECT_FALSE(BandFileExists());
}

TEST_F(MemXferTest, BandFileThatCannotBeMadeStartsNothing) {
    Image(1, 12, 10, 3);
    // A directory under the band file's name takes its place.
    std::filesystem::create_directory(BandPath());
    const Run run = Transfer(MinBuf(), 10);
    EXPECT_EQ(run.last, TWRC_FAILURE);
    EXPECT_EQ(iop_->device.scans, 0);
    // An image served without turning does not need it.
    Image(1, 12, 10, 0);
    EXPECT_EQ(Transfer(MinBuf(), 10).last, TWRC_XFERDONE);
    std::filesystem::remove(BandPath());
}

TEST_F(MemXferTest, SetupSizesFollowTheImage) {
    struct Case {
        uint32_t mode, width, height, rotation;
        const char* host;
        uint32_t min, preferred, max;
    } cases[] = {
        // row bytes 150 (50 x 24 bits): minimum one row, sixteen rows preferred.
        {3, 50, 20, 0, "Any", 150, 2400, 2400},
        // A quarter turn sizes by the longer side: 80 x 16 bits.
        {2, 50, 80, 1, "Any", 160, 2560, 2560},
        // Turned line art: 8 rows of 10 bytes, within sixteen.
        {0, 50, 80, 3, "Any", 80, 160, 160},
        // ImageReady's line art gets at least 4096 and 65536.
        {0, 50, 80, 0, "ImageReady", 4096, 65536, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        AsHost(std::string(c.host) == "ImageReady" ? kAdobe : "Working Group", "Family", c.host);
        Image(c.mode, c.width, c.height, c.rotation);
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(iop_->SetupMemXfer(&setup), TWRC_SUCCESS);
        EXPECT_EQ(setup.MinBufSize, c.min);
        EXPECT_EQ(setup.Preferred, c.preferred);
        EXPECT_EQ(setup.MaxBufSize, c.max);
    }
}

TEST_F(MemXferTest, PendingTransfersCountDownAndReset) {
    TW_UINT16 count = 9;
    EXPECT_EQ(iop_->GetPendingGet(&count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(iop_->GetPendingXfer(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CCapMgr::GetCapValue(CAP_XFERCOUNT, -1), 0u);

    // An Adobe host with the user interface is told one more image may follow.
    AsHost(kAdobe, "Photoshop", "Photoshop");
    EXPECT_EQ(iop_->GetPendingXfer(&count), 0);
    EXPECT_EQ(count, 1);

    // An attachment that does the work gives its own count.
    iop_->AddAttachment(new TestAttachment(10004, [](void* p) {
        *static_cast<uint16_t*>(p) = 5;
        return false;
    }));
    EXPECT_EQ(iop_->GetPendingXfer(&count), 0);
    EXPECT_EQ(count, 5);
}

TEST_F(MemXferTest, ResetInTheMiddleLeavesACleanState) {
    Image(3, 16, 30, 2);
    Run run = Transfer(MinBuf(), 4, 3);
    ASSERT_EQ(run.last, TWRC_SUCCESS);
    ASSERT_TRUE(iop_->XferRunning());
    EXPECT_EQ(iop_->GetPendingReset(), 0);
    EXPECT_FALSE(iop_->XferRunning());
    EXPECT_EQ(iop_->device.GetScanError(), 0);
    EXPECT_FALSE(BandFileExists());

    run = Transfer(MinBuf(), 30);
    EXPECT_EQ(run.last, TWRC_XFERDONE);
    EXPECT_EQ(run.image, Turned(iop_->device.source, 2));
    EXPECT_EQ(iop_->device.scans, 2);
}
