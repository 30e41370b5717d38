#include "core/controller/CScanProgressLink.h"
#include "core/controller/CIop.h"

#include "classlib/LAttachment.h"
#include "classlib/LControl.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/device/CScanner.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"

#include "TpmTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Progress = std::pair<uint32_t, uint32_t>;
std::vector<Progress> gHostProgress;

void HostProgress(uint32_t done, uint32_t total) {
    gHostProgress.emplace_back(done, total);
}

// A device whose preparation steps the test plays.
class ProgressDevice : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    void Step(short step) {
        unsigned char cancel = 0;
        if (mScanCallback)
            mScanCallback(step, mScanCallbackUser, &cancel);
    }
};

// The controller of an open source, telling the host through the TWAIN entry, with the image
// length the test gives.
class ProgressIop : public CIop {
public:
    explicit ProgressIop(CScanner* device) : CIop(&tpm::NotifyHandler) { mScanner = device; }
    ~ProgressIop() override { mScanner = nullptr; }
    unsigned long GetMaxScanLength() override { return total; }
    unsigned long total = 1000;
};

// An attachment that answers the progress messages as the test says and records them.
class ProgressAttachment : public LAttachment {
public:
    ProgressAttachment() : LAttachment(msg_AnyMessage, true) {}
    Boolean Execute(MessageT message, void* param) override {
        if (message == 10009)
            made.push_back(*static_cast<uint8_t*>(param));
        if (message == 10008 && windowID != 0) {
            *static_cast<uint16_t*>(param) = windowID;
            return false;
        }
        return message == 10009 ? takeOverMade == false : true;
    }
    std::vector<uint8_t> made;
    uint16_t windowID = 0;
    bool takeOverMade = false;
};

class ProgressTest : public TpmTest {
protected:
    void SetUp() override {
        TpmTest::SetUp();
        // The windows are put on screen, as on a machine with a display.
        fv::messages::SetAlertsDisplayed(true);
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        // The framework's dialog classes, as the controller registers them.
        fv::ui::RunClassRegistrations();
        FSRef ref{};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(FV_FRAMEWORK_RSRC), &ref, nullptr),
                  noErr);
        ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file_), noErr);
        UseResFile(file_);
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
        iop_ = std::make_unique<ProgressIop>(&device_);
        gHostProgress.clear();
        ASSERT_EQ(Send(DG_CONTROL, 0x8001, 0x8001, reinterpret_cast<TW_MEMREF>(&HostProgress)),
                  TWRC_SUCCESS);
    }
    void TearDown() override {
        while (LWindow* window = LWindow::FindWindowByID(200))
            window->DoClose();
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_EQ(GetWindowList(), nullptr);
        // Closing the source would delete what is left of them.
        iop_.reset();
        store_.reset();
        fv::messages::SetAlertsDisplayed(std::nullopt);
        TpmTest::TearDown();
    }

    static LWindow* ProgressWindow() { return LWindow::FindWindowByID(200); }
    static LControl* Bar() {
        return dynamic_cast<LControl*>(ProgressWindow()->FindPaneByID('Prog'));
    }
    static std::string Caption() {
        Str255 text;
        ProgressWindow()->FindPaneByID('Perc')->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // Ticks SetProgress took.
    UInt32 TimedProgress(long lines) {
        const UInt32 start = TickCount();
        iop_->SetProgress(lines);
        return TickCount() - start;
    }

    fv::clock::ScopedSimulatedTime simulated_;
    ResFileRefNum file_ = kResFileNotOpened;
    ProgressDevice device_;
    std::unique_ptr<CCapMgr> store_;
    std::unique_ptr<ProgressIop> iop_;
};

TEST_F(ProgressTest, AHostThatDrawsTheProgressHearsEachPercentInOrder) {
    CCapMgr::SetCapValue(CAP_INDICATORS, 0, -1);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    EXPECT_EQ(GetWindowList(), nullptr) << "no window of the source's own";
    struct Case {
        unsigned long start, total;
        long lines;
        uint32_t percent;
    };
    const Case cases[] = {
        {20, 1000, 500, 60}, {0, 1000, 0, 0},   {0, 3, 1, 33},
        {50, 200, 200, 100}, {0, 0, 10, 0}, // no length to count against
        {250, 1000, 500, 100},             // a start beyond the whole counts as the whole
    };
    std::vector<Progress> want = {{0, 100}};
    for (const Case& c : cases) {
        device_.SetStartPercentVal(c.start);
        iop_->total = c.total;
        // The host draws its own bar: nothing waits for it to be seen.
        EXPECT_LT(TimedProgress(c.lines), 30u);
        want.emplace_back(c.percent, 100);
    }
    EXPECT_EQ(gHostProgress, want);
}

TEST_F(ProgressTest, TheWindowShowsTheBarAndACaptionOfAtMostAHundred) {
    device_.SetStartPercentVal(20);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_TRUE(IsWindowVisible(ProgressWindow()->GetMacWindow()));
    EXPECT_EQ(GetWindowKind(ProgressWindow()->GetMacWindow()), 19999);
    EXPECT_EQ(Bar()->GetValue(), 0);
    EXPECT_EQ(Bar()->GetMaxValue(), 100);
    EXPECT_EQ(device_.GetStartPercentVal(), 0u) << "a new window starts the count";
    EXPECT_TRUE(gHostProgress.empty());

    struct Case {
        unsigned long start;
        long lines;
        int32_t bar;
        const char* caption;
        bool waits;
    };
    const Case cases[] = {
        {0, 500, 50, "50%", false},
        {20, 500, 60, "60%", false},
        {0, 999, 99, "99%", false},
        {0, 1000, 100, "100%", true},
        {0, 1100, 100, "100%", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        device_.SetStartPercentVal(c.start);
        const UInt32 ticks = TimedProgress(c.lines);
        EXPECT_EQ(Bar()->GetValue(), c.bar);
        EXPECT_EQ(Caption(), c.caption);
        if (c.waits)
            EXPECT_GE(ticks, 30u);
        else
            EXPECT_LT(ticks, 30u);
    }
    iop_->CloseProgressWindow();
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(ProgressTest, AHiddenWindowWaitsForTheDevicesPreparation) {
    ASSERT_EQ(iop_->CreateProgressWindow(false), 0);
    ASSERT_NE(ProgressWindow(), nullptr);
    for (short step : {0, 1}) {
        device_.Step(step);
        EXPECT_FALSE(IsWindowVisible(ProgressWindow()->GetMacWindow())) << "step " << step;
    }
    device_.Step(2);
    EXPECT_TRUE(IsWindowVisible(ProgressWindow()->GetMacWindow()));
    device_.Step(3);
    EXPECT_TRUE(IsWindowVisible(ProgressWindow()->GetMacWindow()));
}

TEST_F(ProgressTest, AttachmentsChooseTheWindowAndMayKeepItsCount) {
    auto* attachment = new ProgressAttachment;
    iop_->AddAttachment(attachment);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0) << "the window is reused";
    EXPECT_EQ(attachment->made, (std::vector<uint8_t>{1, 0}));
    iop_->CloseProgressWindow();

    // An attachment that took over the new window keeps the device's count.
    attachment->takeOverMade = true;
    device_.SetStartPercentVal(40);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    EXPECT_EQ(device_.GetStartPercentVal(), 40u);
    iop_->CloseProgressWindow();

    // Another id: the operation progress layout; an id without a layout makes no window.
    attachment->windowID = 209;
    EXPECT_EQ(iop_->GetProgressWindowID(), 209);
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    LWindow* other = LWindow::FindWindowByID(209);
    ASSERT_NE(other, nullptr);
    iop_->CloseProgressWindow();
    EXPECT_EQ(LWindow::FindWindowByID(209), nullptr);
    attachment->windowID = 4242;
    EXPECT_EQ(iop_->CreateProgressWindow(true), 0);
    EXPECT_EQ(GetWindowList(), nullptr);
    iop_->CloseProgressWindow();
}

// With no window to show it in (no display, or no layout), the scan goes on and its progress
// reaches the host's procedure although the host left CAP_INDICATORS on; the next image that
// has its window shows it there again.
TEST_F(ProgressTest, WithoutItsWindowTheScanGoesOnAndTheHostHearsTheProgress) {
    auto* attachment = new ProgressAttachment;
    iop_->AddAttachment(attachment);
    ASSERT_EQ(CCapMgr::GetCapValue(CAP_INDICATORS, -1), 1u);
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "no layout" : "no display");
        fv::messages::SetAlertsDisplayed(display);
        attachment->windowID = display ? 4242 : 0;
        gHostProgress.clear();
        ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
        EXPECT_EQ(GetWindowList(), nullptr);
        device_.SetStartPercentVal(20);
        // No bar to be seen at the end: nothing waits for it.
        EXPECT_LT(TimedProgress(500), 30u);
        EXPECT_LT(TimedProgress(1000), 30u);
        EXPECT_EQ(gHostProgress, (std::vector<Progress>{{0, 100}, {60, 100}, {100, 100}}));
        iop_->CloseProgressWindow();
    }

    attachment->windowID = 0;
    gHostProgress.clear();
    ASSERT_EQ(iop_->CreateProgressWindow(true), 0);
    ASSERT_NE(ProgressWindow(), nullptr);
    iop_->SetProgress(500);
    EXPECT_EQ(Bar()->GetValue(), 50);
    EXPECT_TRUE(gHostProgress.empty());
    iop_->CloseProgressWindow();
}

// The host's cancel procedure answers the controller's cancel query ('CNCL'); a cancel becomes
// the device's scan error. The memory transfer polls it between strips: here the test plays
// that poll.
uint8_t gHostCancels = 0;
void HostCancel(uint8_t* cancel) {
    *cancel = gHostCancels;
}

TEST_F(ProgressTest, AHostsCancelBecomesTheScanError) {
    ASSERT_EQ(Send(DG_CONTROL, 0x8001, 0x8002, reinterpret_cast<TW_MEMREF>(&HostCancel)),
              TWRC_SUCCESS);
    const auto poll = [this] {
        uint8_t cancel = 0;
        tpm::NotifyHandler('CNCL', &cancel);
        if (cancel)
            device_.SetScanError(userCanceledErr);
    };
    gHostCancels = 0;
    poll();
    EXPECT_EQ(device_.GetScanError(), 0);
    gHostCancels = 1;
    poll();
    EXPECT_EQ(device_.GetScanError(), -128);
}

} // namespace
