// The installed source as standard TWAIN hosts drive it, through the source manager on the
// emulated scanner: a host that negotiates nothing but the transfer mechanism gets the chart
// at the default resolution on the whole glass by memory, native and file transfer; hosts that
// poll events or keep only the last message transfer; every triplet is answered in the states
// the TWAIN state diagram allows it and refused in the others without a change of state; and
// the capability operations answer as the standard has them.
#include "InstalledSource.h"

#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "pipeline/device/CScanner.h"
#include "core/twain/tpm.h"
#include "emulator/EmulatorBus.h"
#include "support/ChartCheck.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"
#include "twain/DSMEntryPoints.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::emulator::EmulatorBus;
using fv::test::InstalledSource;
using fv::test::ScopedEnv;
using fv::test::TwContainer;
namespace chart = fv::test::chartcheck;

// The glass, 8.5 x 11.7 inches, at the default 75 dpi.
constexpr uint32_t kGlassWidth75 = 638;
constexpr uint32_t kGlassLength75 = 877;

class TwainConformance : public ::testing::Test {
protected:
    void SetUp() override {
        EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(false);
    }
    void TearDown() override {
        if (open_) {
            Unwind();
            EXPECT_EQ(host_.CloseSource(), TWRC_SUCCESS);
        }
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    void Open(bool withCallback = true) {
        ASSERT_EQ(host_.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host_.OpenSource("Quelmora 7100K", withCallback), TWRC_SUCCESS);
        open_ = true;
    }
    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return host_.Send(DG, DAT, MSG, data);
    }
    TW_UINT16 Condition() { return fv::test::SourceCondition(host_.Sender()); }
    TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 type, uint32_t slot) {
        return fv::test::SetCapability(host_.Sender(), host_.Memory(), cap,
                                       TwContainer::OneValue(type, slot));
    }
    TW_UINT16 Cap(TW_UINT16 msg, TW_UINT16 cap, TwContainer& out) {
        return fv::test::GetCapability(host_.Sender(), host_.Memory(), msg, cap, out);
    }
    TW_UINT16 Enable() {
        TW_USERINTERFACE ui{0, 0, nullptr};
        return Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    // Back to state 4 from wherever the source is.
    void Unwind() {
        TW_PENDINGXFERS pending{};
        if (tpm::GetState() >= eTwainState_XferReady)
            Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (tpm::GetState() >= eTwainState_XferReady)
            Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        TW_USERINTERFACE ui{0, 0, nullptr};
        if (tpm::GetState() == eTwainState_Enabled)
            Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        ASSERT_EQ(tpm::GetState(), eTwainState_Opened);
        Condition();
    }
    // One strip of a memory transfer into `buffer`.
    TW_UINT16 Strip(std::vector<uint8_t>& buffer, TW_IMAGEMEMXFER& strip) {
        strip = TW_IMAGEMEMXFER{};
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = TW_UINT32(buffer.size());
        strip.Memory.TheMem = buffer.data();
        return Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    }
    // The whole image by memory transfer, written as a TIFF file for the chart checker.
    void MemoryImageToFile(const std::string& path, TW_IMAGEINFO& info, float xDpi = 75,
                           float yDpi = 75) {
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        const uint32_t rowBytes = uint32_t(info.ImageWidth) * uint32_t(info.BitsPerPixel) / 8;
        std::vector<uint8_t> image(size_t(rowBytes) * uint32_t(info.ImageLength));
        std::vector<uint8_t> buffer(setup.Preferred);
        TW_UINT16 result = TWRC_SUCCESS;
        uint32_t rows = 0;
        while (result == TWRC_SUCCESS) {
            TW_IMAGEMEMXFER strip{};
            result = Strip(buffer, strip);
            ASSERT_TRUE(result == TWRC_SUCCESS || result == TWRC_XFERDONE)
                << result << " condition " << Condition() << " shown "
                << fv::messages::LastShownCode() << " rows so far " << rows << " scan error "
                << (CIop::GetIop() && CIop::GetIop()->GetScanner()
                        ? CIop::GetIop()->GetScanner()->GetScanError()
                        : 0);
            const uint32_t got = strip.Rows, y = strip.YOffset, bpr = strip.BytesPerRow;
            ASSERT_EQ(bpr, rowBytes);
            ASSERT_LE(y + got, uint32_t(info.ImageLength));
            std::memcpy(image.data() + size_t(y) * rowBytes, buffer.data(), size_t(got) * bpr);
            rows += got;
        }
        ASSERT_EQ(rows, uint32_t(info.ImageLength));
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(info.ImageWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(info.ImageLength));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(info.SamplesPerPixel));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(info.BitsPerSample[0]));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     info.SamplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xDpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yDpi);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (uint32_t y = 0; y < uint32_t(info.ImageLength); ++y)
            TIFFWriteScanline(tiff, image.data() + size_t(y) * rowBytes, y, 0);
        TIFFClose(tiff);
    }
    // The chart on the whole glass at 75 dpi, colour.
    void ExpectGlassChart(const std::string& path) {
        chart::ScanExpectation expected;
        expected.placement.resolution = 75;
        expected.width = kGlassWidth75;
        expected.length = kGlassLength75;
        expected.samplesPerPixel = 3;
        expected.bitsPerSample = 8;
        expected.leastEdges = 10;
        const chart::ScanCheck check = chart::CheckScanFile(path, expected);
        for (const std::string& fault : check.faults)
            ADD_FAILURE() << fault;
    }
    // Ends the one transfer: the source is enabled, nothing pending.
    void EndTransfer() {
        TW_PENDINGXFERS pending{};
        pending.Count = 9;
        EXPECT_EQ(Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(TW_UINT16(pending.Count), 0);
        EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
    }

    InstalledSource installed_;
    fv::test::TempDir tmp_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv display_{"DISPLAY", std::nullopt};
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::TwainTestHost host_;
    bool open_ = false;
};

} // namespace

// Opened, the source's frame is the whole glass, in the layout and in ICAP_FRAMES alike, its
// current value and its default.
TEST_F(TwainConformance, TheFrameAtOpeningIsTheWholeGlass) {
    Open();
    const TW_FIX32 zero{0, 0};
    const TW_FIX32 right{8, 0x8000}; // 8.5 inches
    const TW_FIX32 bottom{11, 0xB333};
    auto near = [](TW_FIX32 a, TW_FIX32 b) {
        const double x = a.Whole + a.Frac / 65536.0, y = b.Whole + b.Frac / 65536.0;
        return std::abs(x - y) < 0.02;
    };
    for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT}) {
        SCOPED_TRACE(msg);
        TW_IMAGELAYOUT layout{};
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout), TWRC_SUCCESS);
        EXPECT_TRUE(near(layout.Frame.Left, zero) && near(layout.Frame.Top, zero));
        EXPECT_TRUE(near(layout.Frame.Right, right)) << layout.Frame.Right.Whole;
        EXPECT_TRUE(near(layout.Frame.Bottom, bottom)) << layout.Frame.Bottom.Whole;
    }
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
        TwContainer frames;
        ASSERT_EQ(Cap(msg, ICAP_FRAMES, frames), TWRC_SUCCESS);
        TW_FRAME frame{};
        ASSERT_GE(frames.bytes.size(), 2 + sizeof frame);
        std::memcpy(&frame, frames.bytes.data() + 2, sizeof frame);
        EXPECT_TRUE(near(frame.Right, right) && near(frame.Bottom, bottom)) << msg;
    }
    // A frame set, then reset: the default comes back, and MSG_GETDEFAULT never changed.
    TW_IMAGELAYOUT small{};
    small.Frame.Right = TW_FIX32{1, 0};
    small.Frame.Bottom = TW_FIX32{2, 0};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &small), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
    EXPECT_TRUE(near(layout.Frame.Right, right));
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_TRUE(near(layout.Frame.Right, TW_FIX32{1, 0}));
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_SUCCESS);
    EXPECT_TRUE(near(layout.Frame.Right, right) && near(layout.Frame.Bottom, bottom));
}

// A host that sets nothing but the transfer mechanism gets the chart on the whole glass at
// 75 dpi, by each of the three mechanisms; the file transfer writes the file DAT_SETUPFILEXFER
// named, in its format.
TEST_F(TwainConformance, AHostThatSetsOnlyTheMechanismGetsTheGlassByEachMechanism) {
    Open();
    const std::string memoryFile = tmp_.path() + "/memory.tif";
    const std::string nativeFile = tmp_.path() + "/native.tif";
    const std::string fileXfer = tmp_.path() + "/file.tif";
    {
        SCOPED_TRACE("memory");
        ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        TW_IMAGEINFO info{};
        MemoryImageToFile(memoryFile, info);
        EXPECT_EQ(uint32_t(info.ImageWidth), kGlassWidth75);
        EXPECT_EQ(uint32_t(info.ImageLength), kGlassLength75);
        EndTransfer();
        ExpectGlassChart(memoryFile);
        Unwind();
    }
    {
        SCOPED_TRACE("native");
        ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE), TWRC_SUCCESS);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        ASSERT_NE(handle, nullptr);
        const TW_UINT32 size = fv::twain::BlockSize(handle);
        const auto* bytes = static_cast<const char*>(host_.Memory().DSM_MemLock(handle));
        std::ofstream(nativeFile, std::ios::binary).write(bytes, size);
        host_.Memory().DSM_MemUnlock(handle);
        host_.Memory().DSM_MemFree(handle);
        EndTransfer();
        ExpectGlassChart(nativeFile);
        Unwind();
    }
    {
        SCOPED_TRACE("file");
        ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
        TW_SETUPFILEXFER setup{};
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &setup), TWRC_SUCCESS);
        EXPECT_EQ(setup.Format, TWFF_TIFF);
        EXPECT_NE(setup.FileName[0], 0);
        setup = TW_SETUPFILEXFER{};
        std::strcpy(setup.FileName, fileXfer.c_str());
        setup.Format = TWFF_TIFF;
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        TW_SETUPFILEXFER back{};
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &back), TWRC_SUCCESS);
        EXPECT_EQ(std::string(back.FileName), fileXfer);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        EndTransfer();
        ExpectGlassChart(fileXfer);
        Unwind();
    }
}

// The file transfer's set-up: only the formats the source writes are taken, a picture file is
// a picture, and a reset gives the default back.
TEST_F(TwainConformance, TheFileTransferTakesTiffAndPictAndRefusesOtherFormatsAtOnce) {
    Open();
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, (tmp_.path() + "/x").c_str());
    for (TW_UINT16 format : {TW_UINT16(TWFF_BMP), TW_UINT16(TWFF_JFIF), TW_UINT16(TWFF_PNG),
                             TW_UINT16(TWFF_TIFFMULTI), TW_UINT16(200)}) {
        setup.Format = format;
        EXPECT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE) << format;
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
    }
    setup.FileName[0] = 0;
    setup.Format = TWFF_TIFF;
    EXPECT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);

    // A small window as a picture: the file holds a PICT (512-byte header, then the picture).
    const std::string pict = tmp_.path() + "/small.pct";
    std::strcpy(setup.FileName, pict.c_str());
    setup.Format = TWFF_PICT;
    ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    TwContainer format;
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_IMAGEFILEFORMAT, format), TWRC_SUCCESS);
    EXPECT_EQ(format.Item(), uint32_t(TWFF_PICT)) << "the format is the capability's";
    TW_IMAGELAYOUT small{};
    small.Frame.Right = TW_FIX32{1, 0};
    small.Frame.Bottom = TW_FIX32{0, 0x8000};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &small), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    EndTransfer();
    Unwind();
    // A picture file: 512 bytes of header, the picture's size and frame, then the version 2
    // opcode.
    std::ifstream in(pict, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 512u + 14u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 522, bytes.begin() + 526),
              (std::vector<unsigned char>{0x00, 0x11, 0x02, 0xFF}));

    TW_SETUPFILEXFER reset{};
    ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &reset), TWRC_SUCCESS);
    EXPECT_EQ(reset.Format, TWFF_TIFF);
    EXPECT_NE(std::string(reset.FileName), pict);
}

// A host without a callback polls DAT_EVENT and hears MSG_XFERREADY there, once; a host with
// one is told of the image and not asked to close while it is pending.
TEST_F(TwainConformance, PollingAndLastMessageHostsHearTheImageIsReady) {
    {
        SCOPED_TRACE("polling");
        Open(false);
        ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        EventRecord record{};
        TW_EVENT event{&record, MSG_NULL};
        EXPECT_EQ(Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
        EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
        event.TWMessage = MSG_NULL;
        EXPECT_EQ(Send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
        EXPECT_EQ(event.TWMessage, MSG_NULL);
        Unwind();
        ASSERT_EQ(host_.CloseSource(), TWRC_SUCCESS);
        open_ = false;
        ASSERT_EQ(host_.CloseManager(), TWRC_SUCCESS);
    }
    {
        SCOPED_TRACE("last message");
        Open();
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        // The message follows the enabling, from the source's own thread.
        ASSERT_TRUE(host_.WaitForMessage(MSG_XFERREADY));
        const std::vector<TW_UINT16> heard = host_.Messages();
        EXPECT_EQ(heard.back(), MSG_XFERREADY);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), MSG_CLOSEDSREQ), 0);
        EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
        std::vector<uint8_t> buffer(65536);
        TW_IMAGEMEMXFER strip{};
        EXPECT_EQ(Strip(buffer, strip), TWRC_SUCCESS);
        const std::vector<TW_UINT16> later = host_.Messages();
        EXPECT_EQ(std::count(later.begin(), later.end(), MSG_CLOSEDSREQ), 0);
    }
}

namespace {

// The states a triplet is taken in, as the TWAIN state diagram draws them: 4 opened, 5
// enabled, 6 an image ready, 7 its transfer started.
struct Rule {
    const char* name;
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    std::set<int> states;
};

} // namespace

// Every triplet of the state diagram in every state from 4 to 7: where the diagram does not
// allow it, TWRC_FAILURE with TWCC_SEQERROR and the state as it was.
TEST_F(TwainConformance, EveryTripletIsRefusedOutsideItsStates) {
    Open();
    // A small image keeps the transfers short; it still takes several strips of 4096 bytes.
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    TW_IMAGELAYOUT small{};
    small.Frame.Right = TW_FIX32{2, 0};
    small.Frame.Bottom = TW_FIX32{1, 0};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &small), TWRC_SUCCESS);

    const Rule rules[] = {
        {"enable", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, {4}},
        {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, {5}},
        {"capability set", DG_CONTROL, DAT_CAPABILITY, MSG_SET, {4}},
        {"capability reset", DG_CONTROL, DAT_CAPABILITY, MSG_RESET, {4}},
        {"capability reset all", DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, {4}},
        {"layout set", DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, {4}},
        {"layout reset", DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, {4}},
        {"file set-up reset", DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, {4}},
        {"end of transfer", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, {6, 7}},
        {"reset of transfers", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, {6}},
        {"image information", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, {6, 7}},
        {"memory transfer", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, {6, 7}},
        {"native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, {6}},
        {"file transfer", DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, {6}},
    };
    // The source brought to a state, from state 4.
    auto reach = [&](int state) {
        if (state >= 5) {
            ASSERT_EQ(Enable(), TWRC_SUCCESS);
        }
        if (state == 5) {
            TW_PENDINGXFERS pending{};
            ASSERT_EQ(Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        }
        if (state == 7) {
            std::vector<uint8_t> buffer(4096);
            TW_IMAGEMEMXFER strip{};
            const TW_UINT16 r = Strip(buffer, strip);
            ASSERT_TRUE(r == TWRC_SUCCESS || r == TWRC_XFERDONE);
        }
        ASSERT_EQ(int(tpm::GetState()), state);
        Condition();
    };
    // One triplet sent with the data it needs, valid where it is taken; its answer and the
    // condition code after it.
    std::vector<uint8_t> strip(4096);
    auto send = [&](const Rule& rule, TW_UINT16& condition) {
        TW_UINT16 result = TWRC_FAILURE;
        TW_USERINTERFACE ui{0, 0, nullptr};
        TW_CAPABILITY cap{ICAP_UNITS, TWON_DONTCARE16, nullptr};
        TW_PENDINGXFERS pending{};
        TW_IMAGEINFO info{};
        TW_IMAGELAYOUT layout = small;
        TW_SETUPFILEXFER file{};
        TW_IMAGEMEMXFER mem{};
        TW_HANDLE handle = nullptr;
        TW_MEMREF data = nullptr;
        if (rule.DAT == DAT_USERINTERFACE)
            data = &ui;
        else if (rule.DAT == DAT_PENDINGXFERS)
            data = &pending;
        else if (rule.DAT == DAT_IMAGEINFO)
            data = &info;
        else if (rule.DAT == DAT_IMAGELAYOUT)
            data = &layout;
        else if (rule.DAT == DAT_SETUPFILEXFER)
            data = &file;
        else if (rule.DAT == DAT_IMAGENATIVEXFER)
            data = &handle;
        if (rule.DAT == DAT_CAPABILITY && rule.MSG == MSG_SET) {
            result = SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
        } else if (rule.DAT == DAT_CAPABILITY) {
            result = Send(rule.DG, rule.DAT, rule.MSG, &cap);
            if (cap.hContainer)
                host_.Memory().DSM_MemFree(cap.hContainer);
        } else if (rule.DAT == DAT_IMAGEMEMXFER) {
            result = Strip(strip, mem);
        } else {
            if (rule.DAT == DAT_IMAGEFILEXFER) {
                std::strcpy(file.FileName, (tmp_.path() + "/conformance.tif").c_str());
                file.Format = TWFF_TIFF;
                Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file);
            }
            result = Send(rule.DG, rule.DAT, rule.MSG, data);
        }
        if (handle)
            host_.Memory().DSM_MemFree(handle);
        condition = Condition();
        return result;
    };
    // A refused triplet leaves the state as it was, so every triplet refused in a state is
    // sent in one visit to it (a refusal that moved the state shows at that triplet); each
    // triplet the state allows gets a visit of its own, as it may move the source on.
    for (int state = 4; state <= 7; ++state) {
        {
            SCOPED_TRACE("refused in state " + std::to_string(state));
            reach(state);
            if (HasFatalFailure())
                return;
        }
        for (const Rule& rule : rules) {
            if (rule.states.count(state))
                continue;
            SCOPED_TRACE(std::string(rule.name) + " in state " + std::to_string(state));
            TW_UINT16 condition = 0;
            EXPECT_EQ(send(rule, condition), TWRC_FAILURE);
            EXPECT_EQ(condition, TWCC_SEQERROR);
            ASSERT_EQ(int(tpm::GetState()), state) << "a refused triplet moved the state";
        }
        Unwind();
        for (const Rule& rule : rules) {
            if (!rule.states.count(state))
                continue;
            SCOPED_TRACE(std::string(rule.name) + " in state " + std::to_string(state));
            reach(state);
            if (HasFatalFailure())
                return;
            TW_UINT16 condition = 0;
            const TW_UINT16 result = send(rule, condition);
            EXPECT_NE(condition, TWCC_SEQERROR) << "answer " << result;
            EXPECT_NE(result, TWRC_FAILURE) << "condition " << condition;
            Unwind();
        }
    }
}

// After a native transfer the host may not start a memory transfer of the same image; the
// refusal leaves the transfer to be ended, and MSG_ENDXFER ends it. After the last image no
// transfer starts again in state 5.
TEST_F(TwainConformance, EndOfTransferAlwaysEndsAndNoImageFollowsTheLast) {
    Open();
    TW_IMAGELAYOUT small{};
    small.Frame.Right = TW_FIX32{0, 0x8000};
    small.Frame.Bottom = TW_FIX32{0, 0x4000};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &small), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    host_.Memory().DSM_MemFree(handle);
    std::vector<uint8_t> buffer(4096);
    TW_IMAGEMEMXFER strip{};
    EXPECT_EQ(Strip(buffer, strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EndTransfer();
    // Nothing is pending now: no transfer of any kind, and the source is disabled normally.
    EXPECT_EQ(Strip(buffer, strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    handle = nullptr;
    EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_USERINTERFACE ui{0, 0, nullptr};
    EXPECT_EQ(Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
}

// A failed enabling (a window the source does not have) leaves the source opened.
TEST_F(TwainConformance, AFailedEnablingLeavesTheSourceOpened) {
    Open();
    TW_USERINTERFACE ui{1, 0, nullptr};
    EXPECT_EQ(Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
    EXPECT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    EXPECT_EQ(Enable(), TWRC_SUCCESS);
}

// Every capability the source lists answers every get, its supported operations, a reset to
// its default where it may be changed and a refusal where it may not; the ones not listed are
// unsupported; one-value items leave the bytes they do not use zero.
TEST_F(TwainConformance, TheCapabilityOperationsAnswerAsTheStandardHasThem) {
    Open();
    TwContainer supported;
    ASSERT_EQ(Cap(MSG_GET, CAP_SUPPORTEDCAPS, supported), TWRC_SUCCESS);
    ASSERT_EQ(supported.conType, TWON_ARRAY);
    const std::vector<uint32_t> ids = supported.Items(2);
    ASSERT_GT(ids.size(), 40u);
    for (uint32_t id : ids) {
        SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << id);
        TwContainer query;
        ASSERT_EQ(Cap(MSG_QUERYSUPPORT, TW_UINT16(id), query), TWRC_SUCCESS);
        ASSERT_EQ(query.conType, TWON_ONEVALUE);
        EXPECT_EQ(query.ItemType(), TWTY_INT32);
        const uint32_t operations = query.Item();
        EXPECT_EQ(operations & (TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT),
                  uint32_t(TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT));
        TwContainer current;
        for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT, MSG_GETCURRENT}) {
            TwContainer out;
            EXPECT_EQ(Cap(msg, TW_UINT16(id), out), TWRC_SUCCESS) << msg;
            EXPECT_FALSE(out.bytes.empty()) << "no container for " << msg;
            current = out;
        }
        if (current.conType == TWON_ONEVALUE && current.bytes.size() >= 6) {
            const uint32_t size = current.ItemType() == TWTY_INT8 || current.ItemType() == TWTY_UINT8 ? 1
                                  : current.ItemType() == TWTY_INT16 ||
                                          current.ItemType() == TWTY_UINT16 ||
                                          current.ItemType() == TWTY_BOOL
                                      ? 2
                                      : 4;
            if (size < 4) {
                EXPECT_EQ(current.Item() >> (8 * size), 0u) << "unused bytes of the item";
            }
        }
        if (operations & TWQC_SET) {
            // Its own current value is always taken back.
            if (!current.bytes.empty()) {
                const TW_UINT16 set = fv::test::SetCapability(host_.Sender(), host_.Memory(),
                                                              TW_UINT16(id), current);
                EXPECT_TRUE(set == TWRC_SUCCESS || set == TWRC_CHECKSTATUS)
                    << "its own value refused: " << set << " condition " << Condition();
            }
            TwContainer reset, deflt, now;
            ASSERT_EQ(Cap(MSG_RESET, TW_UINT16(id), reset), TWRC_SUCCESS) << Condition();
            EXPECT_FALSE(reset.bytes.empty());
            ASSERT_EQ(Cap(MSG_GETDEFAULT, TW_UINT16(id), deflt), TWRC_SUCCESS);
            ASSERT_EQ(Cap(MSG_GETCURRENT, TW_UINT16(id), now), TWRC_SUCCESS);
            if (deflt.conType == TWON_ONEVALUE && now.conType == TWON_ONEVALUE &&
                id != ICAP_FRAMES) {
                EXPECT_EQ(now.Item(), deflt.Item()) << "reset left the current value";
            }
        } else {
            TwContainer out;
            EXPECT_EQ(Cap(MSG_RESET, TW_UINT16(id), out), TWRC_FAILURE);
            EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
        }
    }
    // Read-only: the list of supported capabilities itself.
    EXPECT_EQ(fv::test::SetCapability(host_.Sender(), host_.Memory(), CAP_SUPPORTEDCAPS,
                                      TwContainer::Array(TWTY_UINT16, 2, {0x0001})),
              TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
    // Capabilities the source does not have, some of them once listed.
    for (uint32_t id : {CAP_AUTOFEED, CAP_CLEARPAGE, CAP_FEEDPAGE, CAP_REWINDPAGE,
                        CAP_DUPLEXENABLED, 0x1234}) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
        TwContainer out;
        EXPECT_EQ(Cap(MSG_GET, TW_UINT16(id), out), TWRC_FAILURE) << id;
        EXPECT_EQ(Condition(), TWCC_CAPUNSUPPORTED);
    }
    // A boolean reads TRUE as 1 whichever width a host reads it at.
    TwContainer online;
    ASSERT_EQ(Cap(MSG_GETCURRENT, CAP_DEVICEONLINE, online), TWRC_SUCCESS);
    EXPECT_EQ(online.Item(), 1u);

    // MSG_RESET changes the current value; MSG_RESETALL all of them.
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    TwContainer units;
    ASSERT_EQ(Cap(MSG_RESET, ICAP_UNITS, units), TWRC_SUCCESS);
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_UNITS, units), TWRC_SUCCESS);
    EXPECT_EQ(units.Item(), uint32_t(TWUN_INCHES));
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS), TWRC_SUCCESS);
    TW_CAPABILITY all{0, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all), TWRC_SUCCESS);
    TwContainer type;
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_UNITS, units), TWRC_SUCCESS);
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_PIXELTYPE, type), TWRC_SUCCESS);
    EXPECT_EQ(units.Item(), uint32_t(TWUN_INCHES));
    EXPECT_EQ(type.Item(), uint32_t(TWPT_RGB));

    TW_UINT32 group = 0;
    ASSERT_EQ(Send(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, TW_UINT32(DG_IMAGE));
}

// Each direction scans at its own resolution: a host that sets X and Y apart gets an image of
// that many pixels a inch along each, with the chart where the glass puts it on both axes, by
// memory transfer (rows handed over in strips) and by file transfer (the source's own tags).
TEST_F(TwainConformance, EachDirectionScansAtItsOwnResolution) {
    Open();
    // A frame of 3 x 2 inches from the glass's corner, over the chart's first patches.
    TW_IMAGELAYOUT frame{};
    frame.Frame.Right = TW_FIX32{3, 0};
    frame.Frame.Bottom = TW_FIX32{2, 0};
    // The slot of a whole number of dots per inch as a TW_FIX32.
    auto dpi = [](uint32_t value) { return value; };
    struct Case {
        uint32_t x, y;
        TW_UINT16 mechanism;
    };
    for (const Case c : {Case{150, 75, TW_UINT16(TWSX_MEMORY)}, Case{75, 150, TW_UINT16(TWSX_MEMORY)},
                         Case{100, 200, TW_UINT16(TWSX_FILE)}}) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, c.mechanism), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, dpi(c.x)), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, dpi(c.y)), TWRC_SUCCESS);
        TwContainer x, y;
        ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_XRESOLUTION, x), TWRC_SUCCESS);
        ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_YRESOLUTION, y), TWRC_SUCCESS);
        EXPECT_EQ(x.Item(), dpi(c.x)) << "setting Y leaves X alone";
        EXPECT_EQ(y.Item(), dpi(c.y));
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &frame), TWRC_SUCCESS);
        const std::string file =
            tmp_.path() + "/" + std::to_string(c.x) + "x" + std::to_string(c.y) + ".tif";
        if (c.mechanism == TWSX_FILE) {
            TW_SETUPFILEXFER setup{};
            std::strcpy(setup.FileName, file.c_str());
            setup.Format = TWFF_TIFF;
            ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        }
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        TW_IMAGEINFO info{};
        if (c.mechanism == TWSX_MEMORY) {
            MemoryImageToFile(file, info, float(c.x), float(c.y));
        } else {
            ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE)
                << Condition();
        }
        EXPECT_EQ(uint32_t(info.ImageWidth), 3 * c.x);
        EXPECT_EQ(uint32_t(info.ImageLength), 2 * c.y);
        EXPECT_EQ(info.XResolution.Whole, TW_INT16(c.x));
        EXPECT_EQ(info.YResolution.Whole, TW_INT16(c.y));
        EndTransfer();
        Unwind();
        if (::testing::Test::HasFatalFailure())
            return;
        chart::ScanExpectation expected;
        expected.placement.resolution = c.x;
        expected.placement.yResolution = c.y;
        expected.width = 3 * c.x;
        expected.length = 2 * c.y;
        expected.samplesPerPixel = 3;
        expected.bitsPerSample = 8;
        expected.leastEdges = 10;
        // At 75 dpi an edge's blur spans most of a pixel, and the tone curve's bend moves the
        // measured edge by up to a fifth of one.
        expected.maxEdgeError = std::min(c.x, c.y) <= 75 ? 1.2 : 1.0;
        const chart::ScanCheck check = chart::CheckScanFile(file, expected);
        for (const std::string& fault : check.faults)
            ADD_FAILURE() << fault;
        EXPECT_LT(std::abs(check.edges.meanErrorX), 0.5);
        EXPECT_LT(std::abs(check.edges.meanErrorY), 0.5);
    }
    // A reset of one resolution leaves the other.
    TwContainer reset;
    ASSERT_EQ(Cap(MSG_RESET, ICAP_YRESOLUTION, reset), TWRC_SUCCESS);
    TwContainer x;
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_XRESOLUTION, x), TWRC_SUCCESS);
    EXPECT_EQ(x.Item(), dpi(100));
}
