// A host scanning the installed source on the emulated scanner through the source manager,
// without the source's window: the host's cancels in the middle of a scan end it at once and
// cleanly, the same open source then scans the same image again, a host that leaves the
// progress indicators on gets its image on a machine with no display, and a host that wants
// one image in multi-photo mode gets the print's area.
#include "InstalledSource.h"

#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "emulator/EmulatorBus.h"
#include "emulator/PhotoScene.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::emulator::EmulatorBus;
using fv::test::InstalledSource;
using fv::test::ScopedEnv;
using fv::test::TwContainer;

constexpr TW_UINT16 kDatHostProcedures = 0x8001;
constexpr TW_UINT16 kMsgProgressProc = 0x8001;

std::vector<std::pair<uint32_t, uint32_t>> gProgress;
void HostScanProgress(uint32_t done, uint32_t total) {
    gProgress.emplace_back(done, total);
}

uint32_t Fix32Slot(double value) {
    const long scaled = std::lround(value * 65536.0);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(scaled >> 16);
    fix.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    uint32_t slot = 0;
    std::memcpy(&slot, &fix, sizeof fix);
    return slot;
}

TW_FIX32 Fix32(double value) {
    const uint32_t slot = Fix32Slot(value);
    TW_FIX32 fix;
    std::memcpy(&fix, &slot, sizeof fix);
    return fix;
}

// What one run of strips brought: the image put together from the strips' offsets.
struct Strips {
    TW_UINT16 last = TWRC_SUCCESS;
    int count = 0;
    uint32_t rowsDelivered = 0;
    uint32_t rowBytes = 0, length = 0;
    std::vector<uint8_t> image;
};

class HostScan : public ::testing::Test {
protected:
    void SetUp() override {
        EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(false);
        gProgress.clear();
        ASSERT_EQ(host_.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
    }
    void TearDown() override {
        if (tpm::GetState() >= eTwainState_Enabled) {
            EXPECT_EQ(Disable(), TWRC_SUCCESS);
        }
        EXPECT_EQ(host_.CloseSource(), TWRC_SUCCESS);
        EXPECT_EQ(CIop::GetIop(), nullptr);
        EXPECT_FALSE(EmulatorBus::Instance().IsClaimed());
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        fv::messages::SetAlertsDisplayed(std::nullopt);
        EmulatorBus::Instance().Plug();
    }

    TW_UINT16 Set(TW_UINT16 cap, TW_UINT16 itemType, uint32_t slot) {
        return fv::test::SetCapability(host_.Sender(), host_.Memory(), cap,
                                       TwContainer::OneValue(itemType, slot));
    }
    // Colour at `dpi`, the frame in inches from the glass's top left corner.
    void Negotiate(double dpi, double width, double height, bool hostDrawsProgress = true) {
        if (hostDrawsProgress) {
            ASSERT_EQ(Set(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
        }
        ASSERT_EQ(Set(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_BITDEPTH, TWTY_UINT16, 8), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Slot(dpi)), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Slot(dpi)), TWRC_SUCCESS);
        TW_IMAGELAYOUT layout{};
        layout.Frame.Left = Fix32(0.5);
        layout.Frame.Top = Fix32(0.5);
        layout.Frame.Right = Fix32(0.5 + width);
        layout.Frame.Bottom = Fix32(0.5 + height);
        const TW_UINT16 result = host_.Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
        ASSERT_TRUE(result == TWRC_SUCCESS || result == TWRC_CHECKSTATUS);
    }
    // Enables without the window: the image is announced at once (state 6).
    void Enable() {
        TW_USERINTERFACE ui{0, 0, nullptr};
        ASSERT_EQ(host_.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_TRUE(host_.WaitForMessage(MSG_XFERREADY));
        TW_IMAGEINFO info{};
        ASSERT_EQ(host_.Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        ASSERT_EQ(tpm::GetState(), eTwainState_XferReady);
    }
    // Ends what is pending, lets one event through and disables.
    TW_UINT16 Disable() {
        TW_PENDINGXFERS pending{};
        if (tpm::GetState() >= eTwainState_XferReady) {
            EXPECT_EQ(host_.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                      TWRC_SUCCESS);
        }
        EventRecord record{};
        TW_EVENT event{&record, MSG_NULL};
        host_.Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        TW_USERINTERFACE ui{0, 0, nullptr};
        return host_.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    // Asks for strips until the image ends, or until `rowsBeforeStop` rows have come or
    // `stripsBeforeStop` strips were asked for (the image stays under way, state 7).
    Strips Transfer(uint32_t rowsBeforeStop = UINT32_MAX, int stripsBeforeStop = 100000) {
        Strips run;
        TW_IMAGEINFO info{};
        EXPECT_EQ(host_.Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        run.rowBytes = uint32_t(info.ImageWidth) * uint32_t(info.BitsPerPixel) / 8;
        run.length = uint32_t(info.ImageLength);
        run.image.assign(size_t(run.rowBytes) * run.length, 0);
        std::vector<uint8_t> buffer(setup.Preferred);
        while (run.last == TWRC_SUCCESS && run.rowsDelivered < rowsBeforeStop &&
               run.count < stripsBeforeStop) {
            TW_IMAGEMEMXFER strip{};
            strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            strip.Memory.Length = TW_UINT32(buffer.size());
            strip.Memory.TheMem = buffer.data();
            run.last = host_.Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            ++run.count;
            if (run.last != TWRC_SUCCESS && run.last != TWRC_XFERDONE)
                break;
            // The record is packed: its fields are copied out before they are compared.
            const uint32_t bytesPerRow = strip.BytesPerRow, rows = strip.Rows;
            const uint32_t yOffset = strip.YOffset;
            if (rows == 0)
                continue;
            EXPECT_EQ(bytesPerRow, run.rowBytes);
            EXPECT_LE(yOffset + rows, run.length);
            if (bytesPerRow != run.rowBytes || yOffset + rows > run.length)
                break;
            std::memcpy(run.image.data() + size_t(yOffset) * run.rowBytes, buffer.data(),
                        size_t(rows) * run.rowBytes);
            run.rowsDelivered += rows;
        }
        return run;
    }
    // One whole image from enabling to the end of the transfer, then disabled again.
    Strips WholeImage() {
        Enable();
        Strips run = Transfer();
        EXPECT_EQ(run.last, TWRC_XFERDONE);
        EXPECT_EQ(run.rowsDelivered, run.length);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(TW_UINT16(pending.Count), 0);
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        return run;
    }
    // The source's temporary files ("~FVTemp.tmp", "~FVRot.tmp", spool files) left anywhere
    // in the user's home or the temporary folder.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> left;
        for (const std::string& root : {installed_.home.path(), tmp_.path()})
            for (const auto& entry : fs::recursive_directory_iterator(root))
                if (entry.path().filename().string().starts_with("~"))
                    left.push_back(entry.path().string());
        return left;
    }

    // The wall time a triplet takes, in seconds, and its simulated time, in microseconds.
    template <typename F>
    std::pair<double, uint64_t> Timed(F&& triplet) {
        const auto wall = std::chrono::steady_clock::now();
        const uint64_t simulated = fv::clock::NowMicros();
        triplet();
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                fv::clock::NowMicros() - simulated};
    }

    InstalledSource installed_;
    fv::test::TempDir tmp_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv display_{"DISPLAY", std::nullopt};
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::TwainTestHost host_;
};

} // namespace

// The host drops the image before its first strip (state 6), in the middle of it (state 7), or
// ends the transfer in the middle of it: each time the scan stops at once, the source is
// enabled again with nothing pending, and its next image is the one an undisturbed scan gives.
TEST_F(HostScan, TheHostsCancelEndsTheScanAtOnceAndTheSourceScansAgain) {
    // A small image to compare, and a long one (300 dpi, 8 inches: 2400 rows) to cancel.
    Negotiate(150, 1.0, 0.5);
    const Strips reference = WholeImage();
    ASSERT_EQ(reference.length, 75u);

    struct Case {
        const char* name;
        TW_UINT16 msg;
        int strips;    // strips asked for first; 0: none (state 6)
        uint32_t rows; // rows asked for first; 0: none
    };
    // The scan thread first copies the whole scan into its spool file, then delivers rows; a
    // strip is answered only with rows, so the first one waits for them.
    const Case cases[] = {
        // Once a strip was asked for, the transfer has started (state 7): the host ends it.
        {"reset in state 6", MSG_RESET, 0, 0},
        {"end of transfer in state 6", MSG_ENDXFER, 0, 0},
        {"end of transfer after the first strip", MSG_ENDXFER, 1, 1},
        {"end of transfer while the rows come", MSG_ENDXFER, 100000, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiate(300, 8.0, 8.0);
        Enable();
        Strips run;
        if (c.strips != 0) {
            run = Transfer(std::max(c.rows, 1u), c.strips);
            ASSERT_EQ(run.last, TWRC_SUCCESS);
            ASSERT_EQ(run.rowsDelivered > 0, c.rows > 0);
            ASSERT_LT(run.rowsDelivered, run.length);
        }
        TW_PENDINGXFERS pending{};
        pending.Count = 7;
        const auto [wall, simulated] = Timed([&] {
            EXPECT_EQ(host_.Send(DG_CONTROL, DAT_PENDINGXFERS, c.msg, &pending), TWRC_SUCCESS);
        });
        EXPECT_EQ(TW_UINT16(pending.Count), 0);
        EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
        // The rest of the scan would take the scanner tens of seconds; stopping it takes the
        // chip's stop and half a second of settling.
        EXPECT_LT(simulated, 2'000'000u) << "simulated microseconds";
        EXPECT_LT(wall, 10.0) << "seconds";
        std::printf("[ %s: %.3f s wall, %.3f s of the scanner's time ]\n", c.name, wall,
                    double(simulated) / 1e6);
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        EXPECT_EQ(Disable(), TWRC_SUCCESS);

        Negotiate(150, 1.0, 0.5);
        const Strips again = WholeImage();
        ASSERT_EQ(again.length, reference.length);
        EXPECT_TRUE(again.image == reference.image) << "the image after the cancel differs";
    }
}

// Without a display the source cannot make its progress window: a host that left
// CAP_INDICATORS on still gets its whole image, and hears the progress through its procedure.
TEST_F(HostScan, WithoutADisplayAHostThatLeftTheIndicatorsOnGetsItsImage) {
    ASSERT_EQ(host_.Send(DG_CONTROL, kDatHostProcedures, kMsgProgressProc,
                         reinterpret_cast<TW_MEMREF>(&HostScanProgress)),
              TWRC_SUCCESS);
    Negotiate(150, 1.0, 0.5, false);
    fv::test::TwContainer indicators;
    ASSERT_EQ(fv::test::GetCapability(host_.Sender(), host_.Memory(), MSG_GETCURRENT,
                                      CAP_INDICATORS, indicators),
              TWRC_SUCCESS);
    ASSERT_EQ(indicators.Item() & 0xFFFF, 1u) << "the default: the source shows its progress";
    const Strips run = WholeImage();
    EXPECT_EQ(run.length, 75u);
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.front(), (std::pair<uint32_t, uint32_t>{0, 100}));
    EXPECT_EQ(gProgress.back(), (std::pair<uint32_t, uint32_t>{100, 100}));
    EXPECT_TRUE(std::is_sorted(gProgress.begin(), gProgress.end()));
    ASSERT_EQ(host_.Send(DG_CONTROL, kDatHostProcedures, kMsgProgressProc, nullptr),
              TWRC_SUCCESS);
}

// A host without the window that wants one image (CAP_XFERCOUNT 1) in multi-photo mode gets
// one image cut out as the print lies on the glass, or the whole glass when nothing lies on
// it. A multi-photo run scans at one resolution both ways; the sizes come from the emulated
// glass at 150 dpi (16 units of 1/2400 inch a pixel): the print of 3 x 2 in is 450 x 300
// pixels, the glass 1276 x 1754. The search looks at the glass at 75 dpi, so an edge may move
// by two pixels of the image, and the cut may take up to 1/75 inch (two pixels) a side off or
// leave as much of the lid: six pixels either way.
TEST_F(HostScan, OneImageInMultiPhotoModeIsTheAreaOfThePrintAsItLies) {
    namespace photos = fv::emulator::photos;
    namespace chart = fv::emulator::chart;
    constexpr double kUnitsPerPixel = chart::kUnitsPerInch / 150.0;
    struct Case {
        const char* scene;
        chart::Rect bounds; // of what lies on the glass
    };
    const Case cases[] = {
        {"photo-in-corner-10", photos::Bounds(photos::CornerPrint(10 * kUnitsPerPixel))},
        {"empty", chart::kGlass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ASSERT_EQ(host_.CloseSource(), TWRC_SUCCESS);
        const ScopedEnv scene{"FV_EMULATOR_SCENE", c.scene};
        EmulatorBus::Instance().Plug();
        ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
        ASSERT_EQ(Set(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_BITDEPTH, TWTY_UINT16, 8), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Slot(150)), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Slot(150)), TWRC_SUCCESS);
        ASSERT_EQ(Set(CAP_XFERCOUNT, TWTY_INT16, 1), TWRC_SUCCESS);
        ASSERT_EQ(Set(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_REFLECTIVE), TWRC_SUCCESS);
        ASSERT_EQ(Set(TW_UINT16(kCapMultiPhotoMode), TWTY_BOOL, 1), TWRC_SUCCESS);

        ASSERT_NO_FATAL_FAILURE(Enable());
        const Strips run = Transfer();
        EXPECT_EQ(run.last, TWRC_XFERDONE);
        ASSERT_EQ(run.rowsDelivered, run.length);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(host_.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(TW_UINT16(pending.Count), 0) << "more than the one image asked for";
        EXPECT_EQ(Disable(), TWRC_SUCCESS);

        const double width = run.rowBytes / 3.0, height = run.length;
        EXPECT_NEAR(width, c.bounds.width / kUnitsPerPixel, 6);
        EXPECT_NEAR(height, c.bounds.height / kUnitsPerPixel, 6);
    }
}
