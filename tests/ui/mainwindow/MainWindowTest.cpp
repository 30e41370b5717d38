// The scanning window made from its layout over the controller, as the controller opens it:
// start-up, the two pages, closing, the busy queue, the tools, Clear, the input shield and the
// simple page's choices and block.
#include "ui/framework/DialogFixture.h"

#include "platform/toolbox/UiTestSupport.h"

#include "classlib/LCaption.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/LPopupButton.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "ui/framework/CScanDialog.h"
#include "core/types/BigEndian.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "film/CFImage.h"
#include "film/CThumbnailThread.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CFlatButton.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/UUI.h"
#include "classlib/URegistrar.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CShield.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/simple/items/CSimItem.h"
#include "ui/simple/page/CPageSimple.h"
#include "ui/simple/multi/CMultiWizardWindow.h"
#include "ui/tone/owner/CToneWindowLink.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
namespace main_window_test {

using fv::test::DialogFixture;

// The advanced page itself, noting what the window and the simple page ask of it; it can refuse
// to be left and offer a resolution table of its own.
class WatchedPage : public CPageAdvanced {
public:
    // SetUp registers this class and then casts the window's advanced page to it, so the page is
    // built through this constructor, from the stream of the window's layout.
    explicit WatchedPage(LStream* inStream) : CPageAdvanced(inStream) {}
    void Initialize() override {
        // Noted before the base class runs, so that "Initialize" stays at the front of mCalls even
        // if the base's own start leads to further noted calls. The start-up test reads that first
        // entry.
        mCalls.push_back("Initialize");
        CPageAdvanced::Initialize();
    }
    bool LeaveAdvanceMode() override {
        mCalls.push_back("LeaveAdvanceMode");
        // With mRefuseLeave set the base class is not asked at all, so a refused leave changes
        // nothing in the real page. The call itself is still noted.
        return !mRefuseLeave && CPageAdvanced::LeaveAdvanceMode();
    }
    void OnScaleArrow(long percent, bool show, bool focus) override {
        mScale = percent;
        CPageAdvanced::OnScaleArrow(percent, show, focus);
    }
    void OnResetMultipleCrop() override {
        mCalls.push_back("OnResetMultipleCrop");
        CPageAdvanced::OnResetMultipleCrop();
    }
    const TItem<unsigned long>& GetResolutionItems() override {
        // The table is handed out by reference, so one set here has to outlive its use by the
        // page. The test that sets one uses a static table and puts the pointer back to null
        // afterwards.
        return mResolutionTable ? *mResolutionTable : CPageAdvanced::GetResolutionItems();
    }
    void OnResolution(long index, bool fromUser) override {
        mResolutionIndex = index;
        CPageAdvanced::OnResolution(index, fromUser);
    }
    void OnFilterDescreen(long index, unsigned char u) override {
        mDescreenIndex = index;
        CPageAdvanced::OnFilterDescreen(index, u);
    }
    void OnFilterUnSharp(long index, unsigned char u, unsigned char changed) override {
        mUnsharpIndex = index;
        CPageAdvanced::OnFilterUnSharp(index, u, changed);
    }
    uint32_t PurposeId() {
        // Both ids start at 0, so a call that fills in nothing reads as id 0 and fails the
        // comparisons with real ids. The third result is not wanted, hence the null.
        uint32_t purpose = 0, output = 0;
        GetCurrentItemID(&purpose, &output, nullptr);
        return purpose;
    }
    uint32_t OutputId() {
        uint32_t purpose = 0, output = 0;
        GetCurrentItemID(&purpose, &output, nullptr);
        return output;
    }

    bool mRefuseLeave = false;
    // The entries are string literals kept as pointers. Compare them by content, with EXPECT_STREQ
    // or EXPECT_STRNE, since equal literals need not share an address.
    std::vector<const char*> mCalls;
    // Not owned. Null means the page's own table is used.
    const TItem<unsigned long>* mResolutionTable = nullptr;
    long mScale = 0;
    // Starts at -1 because 0 is a real answer: it is the index the page is given for a resolution
    // that its table does not hold.
    long mResolutionIndex = -1;
    // Here 1 stands for on and 2 for off, so the starting 0 shows that the page was not told
    // anything. The same goes for mUnsharpIndex.
    long mDescreenIndex = 0;
    long mUnsharpIndex = 0;
};

class MainWindowTest : public DialogFixture {
protected:
    // The order matters: the classes must be registered before the layout is read, and the bus and
    // the device must be in place before the window's pages start. A failed ASSERT in here keeps
    // the test body from running, while TearDown still runs.
    void SetUp() override {
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        // Comes after the window's own classes and before CreateWindow. The cast to WatchedPage
        // further down succeeds only if the layout's advanced page was made from this
        // registration.
        URegistrar::RegisterClass<WatchedPage>();
        // The icons the controller registers at its start; the tone windows' sliders take them.
        Iop().RegisterIcons();
        // Made before the window, because the pages already queue messages while they are being
        // created. Those are taken off again at the end of SetUp.
        sender_ = std::make_unique<CMessageSender>();
        if (CScanner* device = Device())
            Iop().SetScannerForTest(device);
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        advanced_ = dynamic_cast<WatchedPage*>(window_->GetPageAdvanced());
        ASSERT_NE(advanced_, nullptr);
        ASSERT_NE(window_->GetPageSimple(), nullptr);
        window_->Show();
        window_->Select();
        // The controller counts the user interface as open once the window is up.
        Iop().SetState(kProgramState_UIOpen);
        // The flag is static and outlives a test: the Command-W test leaves it true. Without this
        // line the next window in the same process would start as if it were already closing.
        CIop::SetUICloseFlag(false);
        // The checks the pages queued at their start are done before the user acts.
        sender_->RemoveMessage(-1, 1);
    }
    // The fixture's base takes the window down; window_ and advanced_ are plain pointers that must
    // not be used afterwards. The two checks come last because they look at what the window's
    // destruction leaves in static data: the main window pointer and the registry of source items.
    void TearDown() override {
        sender_.reset();
        DialogFixture::TearDown();
        EXPECT_EQ(CFarvellaUI::sMainUI, nullptr);
        EXPECT_EQ(CSimItem::GetRegisteredCount(), 0u) << "the page releases the item tree";
    }

    // The device the window opens on; the controller's stand-in when null.
    virtual CScanner* Device() { return nullptr; }
    // Gives null for an id the window does not hold. Many tests use the result directly, so a pane
    // that might be missing is asserted first.
    LPane* Pane(PaneIDT id) const { return window_->FindPaneByID(id); }
    // The entry of the simple page's source menu that stands for the source.
    long SourceEntry(uint32_t id) const {
        // The entries are matched by their reference constant, which holds the address of the
        // source's CSimItem, and not by their text. Menu entries count from 1, which leaves 0 free
        // to mean that the source is not offered.
        LPopupButton* sources = window_->GetPageSimple()->GetSimSourceMenuPtr();
        for (long i = 1; i <= sources->GetMaxValue(); ++i)
            if (UUI::GetMenuItemRefCon(sources, i) ==
                reinterpret_cast<unsigned long>(CSimItem::FindItem(id)))
                return i;
        return 0;
    }
    static short TopOf(const LPane* pane) {
        // Port coordinates are shared by the whole window, so the edges of panes that lie in
        // different superviews, such as the preview frame and a tool bar, can be compared
        // directly.
        Rect r{};
        pane->CalcPortFrameRect(r);
        return r.top;
    }
    static short BottomOf(const LPane* pane) {
        Rect r{};
        pane->CalcPortFrameRect(r);
        return r.bottom;
    }
    CFVTabsControl* Tabs() const {
        // Value 1 is the simple page and 2 the advanced page. The tests change pages by setting
        // this value, and the window answers the change.
        return dynamic_cast<CFVTabsControl*>(Pane(CFarvellaUI::kModeTabs));
    }
    static EventRecord Key(char c, EventModifiers modifiers = cmdKey) {
        EventRecord e{};
        e.what = keyDown;
        // The character goes into the low byte of the message and the key code above it stays 0.
        // The cast to unsigned char keeps a character from 0x80 up from spreading its sign bit
        // into the upper bytes.
        e.message = static_cast<unsigned char>(c);
        e.modifiers = modifiers;
        return e;
    }
    // Something queued on the bus for later.
    void Queue(long code) { sender_->PostMessage(nullptr, code, 0, 0, 100000); }

    // The tests' way onto the message bus. Queue posts with a delay of 100000 so that the entry is
    // still waiting when the test looks, and RemoveMessage(-1, 1) empties the bus again.
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    WatchedPage* advanced_ = nullptr;
};

TEST_F(MainWindowTest, StartUpOpensTheSimplePageUnderItsToolBar) {
    EXPECT_EQ(CFarvellaUI::sMainUI, window_);
    EXPECT_EQ(CPageSimple::sMainUI, window_);
    EXPECT_TRUE(window_->IsSimpleMode());
    EXPECT_EQ(Tabs()->GetValue(), 1);
    EXPECT_TRUE(Pane('SToo')->IsVisible());
    EXPECT_FALSE(Pane('Tool')->IsVisible());
    // The ids are four-character constants, which would print as plain integers; in hex their
    // letters can be read off byte by byte.
    for (PaneIDT id : {'PrvB', 'Cler', 'Scan', 'ZomB'})
        EXPECT_FALSE(Pane(id)->IsVisible()) << std::hex << id;
    // The preview frame is placed from the tool bar in force, 5 pixels below its lower edge. The
    // page-switching test checks the same distance for both bars.
    EXPECT_EQ(TopOf(Pane(kPreviewFrame)), BottomOf(Pane('SToo')) + 5);
    // The advanced page's own start ran before the settings: its Initialize came first.
    ASSERT_FALSE(advanced_->mCalls.empty());
    EXPECT_STREQ(advanced_->mCalls.front(), "Initialize");
    // The simple page's source menu holds the flatbed sources and shows the default one.
    auto* source = window_->GetPageSimple()->GetSimSourceMenuPtr();
    ASSERT_NE(source, nullptr);
    EXPECT_GE(source->GetMaxValue(), 4);
    EXPECT_EQ(window_->GetPageSimple()->GetSourceId(), CPageSimple::kDefaultSource);
    EXPECT_TRUE(window_->GetPageSimple()->UseFreeCropItem());
    // The shield waits on the controller for the events.
    EXPECT_NE(window_->GetShield(), nullptr);
    // The cast turns the controller's address into that of its LAttachable part before the
    // comparison. With several base classes the two addresses can differ.
    EXPECT_EQ(window_->GetShield()->GetOwnerHost(), static_cast<LAttachable*>(&Iop()));
}

TEST_F(MainWindowTest, SwitchingPagesMovesThePreviewUnderTheToolBarInForce) {
    LPane* frame = Pane(kPreviewFrame);
    // Taken before the first switch, so that it can be compared after going to the advanced page
    // and again after coming back: only the top edge may move, which changes the height of the
    // frame.
    const short bottom = BottomOf(frame);
    Tabs()->SetValue(2);
    EXPECT_TRUE(window_->IsAdvancedMode());
    EXPECT_TRUE(Pane('Tool')->IsVisible());
    EXPECT_FALSE(Pane('SToo')->IsVisible());
    EXPECT_TRUE(Pane('Scan')->IsVisible());
    EXPECT_EQ(TopOf(frame), BottomOf(Pane('Tool')) + 5);
    EXPECT_EQ(BottomOf(frame), bottom) << "the bottom edge stays";
    auto* pages = dynamic_cast<LMultiPanelView*>(Pane(CFarvellaUI::kPageView));
    // The panel view counts its pages from 1, in step with the value of the tabs.
    EXPECT_EQ(pages->GetCurrentIndex(), 2);

    Tabs()->SetValue(1);
    EXPECT_TRUE(window_->IsSimpleMode());
    EXPECT_EQ(TopOf(frame), BottomOf(Pane('SToo')) + 5);
    EXPECT_EQ(BottomOf(frame), bottom);
    EXPECT_EQ(pages->GetCurrentIndex(), 1);
}

TEST_F(MainWindowTest, APageThatRefusesToBeLeftKeepsTheWindowAndPutsTheTabBack) {
    Tabs()->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    const short top = TopOf(Pane(kPreviewFrame));
    advanced_->mRefuseLeave = true;
    // The tab control has already taken the value 1 when the window asks the page whether it may
    // be left. After a refusal the window has to set it back, which is why 2 is read below, and
    // the tool bar and the preview's top edge must not have moved.
    Tabs()->SetValue(1);
    EXPECT_TRUE(window_->IsAdvancedMode());
    EXPECT_EQ(Tabs()->GetValue(), 2);
    EXPECT_TRUE(Pane('Tool')->IsVisible());
    EXPECT_EQ(TopOf(Pane(kPreviewFrame)), top);
}

TEST_F(MainWindowTest, ThePagesToneWindowsReachTheWindowAndHideOnTheSimplePage) {
    CMainAdvHost* host = window_->GetAdvHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(CPageAdvanced::sMainUI, host);
    // The six windows in the host's order: brightness and contrast (1003) ... threshold (1007).
    const ResIDT order[] = {1003, 1004, 1005, 1006, 1008, 1007};
    // The host's index is not the resource id less 1003. The last two are exchanged: index 4 is
    // window 1008 and index 5 is window 1007.
    for (int i = 0; i < CAdvHost::kToneWindowCount; ++i) {
        SCOPED_TRACE(order[i]);
        ASSERT_NE(host->GetToneWindow(i), nullptr);
        EXPECT_EQ(host->GetToneWindow(i), advanced_->GetToneWindow(order[i]));
        EXPECT_NE(dynamic_cast<CToneWindowLink*>(host->GetToneWindow(i)), nullptr);
    }
    EXPECT_EQ(host->GetToneLinks().size(), size_t(CAdvHost::kToneWindowCount));
    EXPECT_EQ(host->GetToneHost(), static_cast<CToneHost*>(host));
    // The preview's pixel read-out reaches the windows: none of them fails on it.
    const Point pixel{7, 11};
    // The message parameter is a plain void pointer, so the const has to be cast away. The colour
    // message after it carries null, a read-out without a colour, which the windows must cope with
    // too.
    window_->ListenToMessage(CImageView::msg_ShowPixel, const_cast<Point*>(&pixel));
    window_->ListenToMessage(CImageView::msg_PointColor, nullptr);

    Tabs()->SetValue(2);
    advanced_->ShowToneWindow(1003);
    advanced_->ShowToneWindow(1007);
    // Asserted before the switch back, because a window that was not open to begin with would also
    // pass the checks for being hidden.
    ASSERT_TRUE(advanced_->GetToneWindow(1003)->IsVisible());
    ASSERT_TRUE(advanced_->GetToneWindow(1007)->IsVisible());
    Tabs()->SetValue(1);
    EXPECT_FALSE(advanced_->GetToneWindow(1003)->IsVisible()) << "5302 hides the tone windows";
    EXPECT_FALSE(advanced_->GetToneWindow(1007)->IsVisible()) << "5304 hides the threshold";
}

// The counters run on through the whole test, so a blocked attempt shows as an unchanged total.
// One close adds one save and two 'CLOS' notifications: the totals are 1 and 2 after the key and 2
// and 4 after the close box.
TEST_F(MainWindowTest, CommandWSavesAndAsksTheHostToClose) {
    EXPECT_TRUE(window_->HandleKeyPress(Key('w')));
    EXPECT_EQ(window_->GetCloseSaveCount(), 1);
    // Commands 10 and 4 both reach the controller, and each becomes the host's close request.
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 2);
    EXPECT_TRUE(CIop::sUICloseFlag);
    EXPECT_EQ(CFarvellaUI::sMainUI, window_) << "the controller deletes it, not the key";

    // With work queued on the bus the key does not close.
    Queue(1000);
    window_->HandleKeyPress(Key('W'));
    EXPECT_EQ(window_->GetCloseSaveCount(), 1);
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 2);
    // Nor the close box.
    window_->ClickInGoAway(EventRecord{});
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 2);
    // Emptying the bus is the one thing that changes between the two clicks in the close box, so
    // the second one getting through must be due to the empty queue.
    sender_->RemoveMessage(-1, 1);
    window_->ClickInGoAway(EventRecord{});
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 4);
    EXPECT_EQ(window_->GetCloseSaveCount(), 2);
}

TEST_F(MainWindowTest, TheHostsDisableSavesTheSettingsOfTheControllersMainWindowOnly) {
    const int before = window_->GetCloseSaveCount();
    // The controller's own step (the fixture's controller only counts the calls).
    CIop& controller = Iop();
    // A window of layout 128 that is not of the controller's main-window kind keeps nothing.
    SetWindowKind(window_->GetMacWindow(), kApplicationWindowKind);
    // The class name in the call switches virtual dispatch off. A plain SaveUIFile() would reach
    // the fixture's controller, which counts the call and saves nothing.
    controller.CIop::SaveUIFile();
    EXPECT_EQ(window_->GetCloseSaveCount(), before);
    // The window stays the same and just its kind changes. The count going from before to before +
    // 1 is therefore due to the kind 19999 alone.
    SetWindowKind(window_->GetMacWindow(), 19999);
    controller.CIop::SaveUIFile();
    EXPECT_EQ(window_->GetCloseSaveCount(), before + 1);
    EXPECT_EQ(fv::test::CountNotifications('CLOS'), 0) << "saving closes nothing";
}

TEST_F(MainWindowTest, ScanWaitsForAnEmptyQueueAndThenHandsOverToTheHost) {
    // The whole glass is the area scanned without a preview.
    window_->ResetPreviewArea(1, 1, 1);
    Queue(1103);
    // The message is sent straight to the window, as its Scan button would do it. With 1103 still
    // waiting nothing reaches the host, and the request is dropped, not kept: after the queue is
    // emptied Scan has to be sent again.
    window_->ListenToMessage('Scan', nullptr);
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 0);
    sender_->RemoveMessage(-1, 1);
    window_->ListenToMessage('Scan', nullptr);
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 1);
    // The simple page's Scan button speaks the window's message.
    auto* pageScan = dynamic_cast<LControl*>(Pane('SScn'));
    ASSERT_NE(pageScan, nullptr);
    // The button broadcasts this value as its message, so a click on it arrives in the same place
    // as the messages sent by hand above.
    EXPECT_EQ(pageScan->GetValueMessage(), MessageT('Scan'));
    // The window waits disabled for the host's transfer; its end gives the window back.
    EXPECT_FALSE(window_->IsEnabled());
    // Stands for the end of the host's transfer. The window must be enabled again before the key
    // is tried.
    window_->SetDisableUI(0);
    EXPECT_TRUE(window_->HandleKeyPress(Key('2')));
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 2) << "Command-2 clicks the page's Scan";
}

TEST_F(MainWindowTest, ToolStatesFollowTheRadioToolsAndThePointPickers) {
    // The tools form a radio group: state 2 turns 'tZom' on and thereby 'tCrp' off. State 4, a
    // point picker, has no visible tool, so the hidden 'tDmy' is turned on to release the others.
    // State 1 belongs to 'tMvI', tried from the other side below.
    window_->SetViewState(EViewState(2));
    EXPECT_EQ(Pane('tZom')->GetValue(), 1);
    EXPECT_EQ(Pane('tCrp')->GetValue(), 0);
    EXPECT_EQ(window_->GetViewState(nullptr), 2);
    window_->SetViewState(EViewState(4));
    EXPECT_EQ(Pane('tDmy')->GetValue(), 1) << "no visible tool stays selected";
    EXPECT_EQ(Pane('tZom')->GetValue(), 0);
    EXPECT_EQ(window_->GetViewState(nullptr), 4);
    // A click on a tool sets the views' state.
    Pane('tMvI')->SetValue(1);
    EXPECT_EQ(window_->GetViewState(nullptr), 1);
}

TEST_F(MainWindowTest, WithoutAPreviewOnlyTheCropToolAndNoClearOrZoom) {
    // The Scan, Clear and Zoom buttons of the window are hidden on the simple page, so the check
    // is made with the advanced page in front. No preview has been set, and UpdateControls is
    // called directly to bring the controls to that state.
    Tabs()->SetValue(2);
    window_->UpdateControls();
    EXPECT_TRUE(UUI::IsEnabled(window_, 'tCrp'));
    for (PaneIDT id : {'tMvI', 'tZom', 'AuCr', 'NePo', 'Mirr', 't 90', 't270', 'Cler', 'ZomB'})
        EXPECT_FALSE(UUI::IsEnabled(window_, id)) << std::hex << id;
    EXPECT_TRUE(UUI::IsEnabled(window_, 'Scan'));
}

TEST_F(MainWindowTest, ClearKeepsTheCropOnlyOnTheFlatbedWithTheKeepPreference) {
    StDisableErr yes; // the question is answered yes
    struct Case {
        uint32_t lightPath;
        uint32_t keep;
        bool kept;
    };
    // The crop stays in the first case alone: light path 0, the flatbed, with the preference at 1.
    // Values 0 and 2 of the preference clear it, and on light path 1 even the value 1 does not
    // keep it.
    for (const Case c : {Case{0, 1, true}, Case{0, 0, false}, Case{0, 2, false}, Case{1, 1, false}}) {
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, c.lightPath, TWTY_UINT16);
        CCapMgr::SetCapValue(0x8032, c.keep, TWTY_UINT32);
        CImageView* view = window_->GetImageView(0);
        ASSERT_NE(view, nullptr);
        // Frame and crop are set anew in each round, because the Clear of the round before may
        // have emptied the crop. The crop lies well inside the frame, so that an empty result can
        // come from Clear and not from clipping.
        view->SetImageFrame(TRect<double>(0, 0, 850, 1170));
        view->SetCropRect(TRect<double>(100, 200, 400, 700), false);
        window_->ListenToMessage('Cler', nullptr);
        TRect<double> crop;
        view->GetCropRect(crop);
        SCOPED_TRACE(testing::Message() << "light path " << c.lightPath << ", keep " << c.keep);
        EXPECT_EQ(!crop.IsEmpty(), c.kept);
        EXPECT_EQ(advanced_->mScale, 100) << "the scale goes back to 100 %";
    }
}

TEST_F(MainWindowTest, TheShieldLooksOnlyAtTheHeadOfTheQueue) {
    Rect content{};
    // The bounds are in screen coordinates, as is the place of a click in an event. A Point takes
    // the vertical value first, hence top before left.
    GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
    EventRecord click{};
    click.what = mouseDown;
    click.where = Point{short(content.top + 200), short(content.left + 200)};
    // Nothing queued: the click goes on.
    EXPECT_TRUE(Iop().ExecuteAttachments(msg_Event, &click));
    // Both entries get the same delay, so they stand in the order in which they were posted. With
    // 2100 ahead of 1000 the click passes; with the two exchanged it is held back, although the
    // queue holds the same messages.
    Queue(2100);
    Queue(1000);
    EXPECT_TRUE(Iop().ExecuteAttachments(msg_Event, &click)) << "a thumbnail check at the head";
    sender_->RemoveMessage(-1, 1);
    Queue(1000);
    Queue(2100);
    EXPECT_FALSE(Iop().ExecuteAttachments(msg_Event, &click)) << "work at the head";
    // A click outside the window goes on whatever the queue holds.
    EventRecord outside = click;
    // 40 pixels beyond the bottom right corner, which is outside the window's content. The queue
    // still has 1000 at its head here.
    outside.where = Point{short(content.bottom + 40), short(content.right + 40)};
    EXPECT_TRUE(Iop().ExecuteAttachments(msg_Event, &outside));
    // Keys for the target are held back too; other kinds of event are not.
    LCommander::SwitchTarget(window_);
    EventRecord key = Key('a', 0);
    EXPECT_FALSE(Iop().ExecuteAttachments(msg_Event, &key));
    // The queue has not been emptied since the key was held back, so this event passes because of
    // its kind.
    EventRecord idle{};
    idle.what = nullEvent;
    EXPECT_TRUE(Iop().ExecuteAttachments(msg_Event, &idle));
}

// The block is 72 bytes: the version at 0, the descreen and unsharp choices as 16-bit values at 4
// and 6, the colour mode at 8, the light path at 12 and the source at 16. The 52 bytes from 20 on
// must be written as zeros.
TEST_F(MainWindowTest, SimplePageBlockRoundTripsInStoredForm) {
    CPageSimple* page = window_->GetPageSimple();
    // A stored block, written field by field in big-endian order.
    uint8_t stored[72] = {};
    be::Put32(stored, 5);
    be::Put16(stored + 4, 1);
    be::Put16(stored + 6, 0);
    be::Put32(stored + 8, 1);
    // A light path of 1 is stored although the device is on the flatbed. The page must not take it
    // over: it reports 0, and 0 is what it writes back below.
    be::Put32(stored + 12, 1);
    be::Put32(stored + 16, 0x11000008);
    char copy[72];
    std::memcpy(copy, stored, sizeof copy);
    // The swap works in place and comes first, since SetUIInfo reads the fields in the byte order
    // of the machine. Writing goes the other way round: GetUIInfo fills the handle in host order
    // and the second swap turns it for storage.
    CPageSimple::SetUIInfoSwapBigToHost(copy);
    page->SetUIInfo(copy);
    EXPECT_EQ(page->GetDescreenChoice(), 1);
    EXPECT_EQ(page->GetUnsharpChoice(), 0);
    EXPECT_EQ(page->GetColorMode(), 1u);
    EXPECT_EQ(page->GetLightPath(), 0u) << "the light path is always the device's";
    EXPECT_EQ(page->GetSourceId(), 0x11000008u);

    // Made too small on purpose: GetUIInfo has to bring the handle to 72 bytes itself.
    Handle h = NewHandle(8);
    ASSERT_TRUE(page->GetUIInfo(h));
    ASSERT_EQ(GetHandleSize(h), 72);
    CPageSimple::GetUIInfoSwapHostToBig(h);
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    EXPECT_EQ(be::Get32(bytes), 5u);
    EXPECT_EQ(be::Get16(bytes + 4), 1);
    EXPECT_EQ(be::Get32(bytes + 8), 1u);
    EXPECT_EQ(be::Get32(bytes + 12), 0u);
    EXPECT_EQ(be::Get32(bytes + 16), 0x11000008u);
    for (int i = 20; i < 72; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    // Written outside the simple page: the choices are marked as not the page's.
    Tabs()->SetValue(2);
    ASSERT_TRUE(page->GetUIInfo(h));
    CPageSimple::GetUIInfoSwapHostToBig(h);
    // The handle is dereferenced again, because a call that sets its size may move the memory and
    // leave the earlier pointer behind.
    bytes = reinterpret_cast<const uint8_t*>(*h);
    EXPECT_EQ(be::Get16(bytes + 4), 0xFFFF);
    EXPECT_EQ(be::Get16(bytes + 6), 0xFFFF);
    EXPECT_EQ(be::Get32(bytes + 8), 0xFFFFFFFFu);
    EXPECT_EQ(be::Get32(bytes + 12), 0xFFFFFFFFu);
    EXPECT_EQ(be::Get32(bytes + 16), 0x11000008u) << "the source always";
    DisposeHandle(h);
}

TEST_F(MainWindowTest, ABlockOfAnotherVersionOrTooShortOrForMissingFilmGivesTheDefaults) {
    CPageSimple* page = window_->GetPageSimple();
    // Sets the descreen capability to on. The descreen choice of 1 expected after the rejected
    // block can then be told apart from the 0 that the zeroed block carries.
    CCapMgr::SetCapValue(0x8417, 1, TWTY_UINT32);
    SSimpleUIInfo block{};
    block.version = 4;
    block.sourceId = 0x11000008;
    page->SetUIInfo(reinterpret_cast<const char*>(&block));
    EXPECT_EQ(page->GetSourceId(), CPageSimple::kDefaultSource);
    EXPECT_EQ(page->GetDescreenChoice(), 1) << "from the capability";
    block.version = 5;
    // The source id takes up bytes 16 to 19. A length of 16 stops just before it and the block is
    // refused; a length of 20 just covers it and the block is taken, without the 52 bytes that
    // follow.
    page->SetUIInfo(reinterpret_cast<const char*>(&block), 16);
    EXPECT_EQ(page->GetSourceId(), CPageSimple::kDefaultSource) << "shorter than 20 bytes";
    page->SetUIInfo(reinterpret_cast<const char*>(&block), 20);
    EXPECT_EQ(page->GetSourceId(), 0x11000008u);
    // The version and length are in order now, so it is the source that decides. The block before
    // left the page on 0x11000008, which makes the return to the default source a visible change.
    block.sourceId = CPageSimple::kPositiveFilmSource;
    page->SetUIInfo(reinterpret_cast<const char*>(&block));
    EXPECT_EQ(page->GetSourceId(), CPageSimple::kDefaultSource) << "no film adapter";
}

TEST_F(MainWindowTest, ChoosingASourceWithoutTheCurrentPurposeFallsBackToPrintAndFreeCrop) {
    CPageSimple* page = window_->GetPageSimple();
    LPopupButton* sources = page->GetSimSourceMenuPtr();
    LPopupButton* purposes = page->GetSimPurposeMenuPtr();
    // Makes sure that entry 3 is the black and white source before the test relies on the number.
    ASSERT_EQ(UUI::GetMenuItemRefCon(sources, 3),
              reinterpret_cast<unsigned long>(CSimItem::FindItem(CPageSimple::kBlackWhiteSource)));
    sources->SetValue(3); // Text / Line Art offers the document purpose
    // The position of the purpose within the source's own list is also its entry in the purpose
    // menu. A result of 0 would mean that the source does not offer it.
    const long document = CSimItem::FindItem(CPageSimple::kBlackWhiteSource)->GetIndex(0x23000004);
    ASSERT_GT(document, 0);
    purposes->SetValue(SInt32(document));
    EXPECT_EQ(advanced_->PurposeId(), 0x23000004u);
    sources->SetValue(1); // Photo has no document purpose
    // The purpose set above is missing from the new source's list, so the page has to choose
    // again: the default purpose, with the free crop as output size.
    EXPECT_EQ(page->GetSourceId(), CPageSimple::kDefaultSource);
    EXPECT_EQ(advanced_->PurposeId(), CPageSimple::kDefaultPurpose);
    EXPECT_TRUE(page->UseFreeCropItem());
    EXPECT_EQ(advanced_->OutputId(), CPageSimple::kFreeCropSize);
}

TEST_F(MainWindowTest, APurposeResolutionOutsideTheTableIsSetDirectly) {
    // Holds neither 150 nor 300, the two resolutions that the purposes below ask for. Array and
    // table are static because the page is given a reference to them.
    static const unsigned long kFew[] = {75, 600};
    static const TItem<unsigned long> few(kFew, 2);
    advanced_->mResolutionTable = &few;
    CPageSimple* page = window_->GetPageSimple();
    // Going to entry 2 first makes the step to entry 1 a real change; setting a control to the
    // value it already has would not be passed on.
    page->GetSimPurposeMenuPtr()->SetValue(2); // screen, 150 dpi
    page->GetSimPurposeMenuPtr()->SetValue(1); // print, 300 dpi
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, 5), 300u);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_YRESOLUTION, 5), 300u);
    // The page is still told, with index 0, and the resolution itself goes straight into the two
    // capabilities. The starting value of mResolutionIndex is -1, so 0 proves that the call was
    // made.
    EXPECT_EQ(advanced_->mResolutionIndex, 0) << "none of the table's entries";
    advanced_->mResolutionTable = nullptr;
    page->GetSimPurposeMenuPtr()->SetValue(2);
    EXPECT_EQ(advanced_->mResolutionIndex, 3) << "150 dpi is entry 3 of the page's table (75, 100, 150, ...)";
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, 5), 150u);
}

TEST_F(MainWindowTest, LeavingTheSimplePageCarriesAStoredChoiceOnlyWhenItIsOnOrOff) {
    CPageSimple* page = window_->GetPageSimple();
    SSimpleUIInfo block{};
    block.version = 5;
    // 0xFFFF is neither on nor off, the mark the page writes when its choices are not the ones in
    // use. Leaving the simple page must then pass on the capabilities: 0x8417 at 1 becomes index 1
    // and 0x8418 at 0 becomes index 2.
    block.descreen = 0xFFFF;
    block.unsharp = 0xFFFF;
    block.colorMode = 3;
    block.sourceId = CPageSimple::kDefaultSource;
    page->SetUIInfo(reinterpret_cast<const char*>(&block));
    // Set after the block has been taken, so that what is passed on can be seen to be the setting
    // in force at the moment of leaving.
    CCapMgr::SetCapValue(0x8417, 1, TWTY_UINT32);
    CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
    EXPECT_TRUE(page->LeaveSimpleMode());
    EXPECT_EQ(advanced_->mDescreenIndex, 1) << "on, the setting in force";
    EXPECT_EQ(advanced_->mUnsharpIndex, 2) << "off, the setting in force";
    EXPECT_EQ(CCapMgr::GetCapValue(0x8001, 5), uint32_t(kColor8Mode))
        << "the advanced page starts in colour";
}

TEST_F(MainWindowTest, ForTheSettingsOnlyScanEndsTheSessionWithoutAnImage) {
    // Enabled with MSG_ENABLEDSUIONLY: the host wants the settings back, not an image.
    Iop().SetSettingsOnly(true);
    window_->ListenToMessage('Scan', nullptr);
    EXPECT_EQ(fv::test::CountNotifications('CLOK'), 1);
    // The window waits disabled for the host, as after any Scan; the host gives it back.
    window_->SetDisableUI(0);
    EXPECT_TRUE(window_->HandleKeyPress(Key('2')));
    EXPECT_EQ(fv::test::CountNotifications('CLOK'), 2);
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 0);
    // The same message now leads to a scan: 'SCAN' goes from 0 to 1 while 'CLOK' stays at 2. The
    // setting alone decides which of the two the host hears.
    Iop().SetSettingsOnly(false);
    window_->ListenToMessage('Scan', nullptr);
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), 1);
    EXPECT_EQ(fv::test::CountNotifications('CLOK'), 2);
}

TEST_F(MainWindowTest, WithoutTheFilmAdapterTheSimplePageOffersNoFilmSource) {
    EXPECT_EQ(SourceEntry(CPageSimple::kNegativeFilmSource), 0);
    EXPECT_EQ(SourceEntry(CPageSimple::kPositiveFilmSource), 0);
    // Guards the two checks above: a menu that was empty, or entries that could not be matched,
    // would give 0 for the film sources as well.
    EXPECT_GT(SourceEntry(CPageSimple::kDefaultSource), 0);
}

TEST_F(MainWindowTest, ShownAgainItBringsBackItsOpenToneWindowsBeforeTheAutomaticPreview) {
    LWindow* levels = advanced_->GetToneWindow(1005);
    LWindow* threshold = advanced_->GetToneWindow(1007);
    ASSERT_TRUE(levels && threshold);
    // Asks the system whether the window is on the screen, not the pane for its own state.
    auto Shown = [](LWindow* w) { return IsWindowVisible(w->GetMacWindow()); };
    // Both were open when the window went away.
    for (LWindow* w : {levels, threshold}) {
        w->Hide();
        dynamic_cast<CToneWindowLink*>(w)->SetLatentVisible(true);
    }
    // In colour mode 3 the levels window may come back and the threshold window may not. Mode 0,
    // set further down, turns this round.
    CCapMgr::SetCapValue(0x8001, 3, TWTY_UINT32);
    window_->Hide();
    // The automatic preview is already waiting when the window is shown. Show must take it off the
    // bus and carry it along as the first parameter of 4001, which is the 1 read below; handling
    // 4001 then posts 1001 again.
    sender_->PostMessage(nullptr, 1001, 0, 0, 0);
    window_->Show();
    unsigned long withPreview = 0;
    EXPECT_TRUE(sender_->ContainsMessage(4001, &withPreview, nullptr));
    EXPECT_EQ(withPreview, 1u);
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr)) << "it waits for the windows";

    window_->HandleMessage(4001, 1, 0);
    EXPECT_TRUE(Shown(levels));
    EXPECT_FALSE(Shown(threshold)) << "the threshold window is for black and white";
    EXPECT_TRUE(sender_->ContainsMessage(1001, nullptr, nullptr)) << "then the automatic preview";

    // Prepares the second round: levels hidden again and the bus emptied. The threshold window
    // still has its mark from the beginning, and 4001 with 0 as its first parameter must not start
    // a preview.
    levels->Hide();
    sender_->RemoveMessage(-1, 1);
    CCapMgr::SetCapValue(0x8001, 0, TWTY_UINT32);
    window_->HandleMessage(4001, 0, 0);
    EXPECT_FALSE(Shown(levels));
    EXPECT_TRUE(Shown(threshold));
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr));
}

// A device with its film adapter: the light path can change.
class FilmDevice : public CScanner {
public:
    bool IsEnableFAU() override { return true; }
    // Stands in for the lamp: nothing is switched and 0 is returned. SetFilmScanArea likewise
    // leaves the area it is given as it is.
    short ChangeTheLamp(bool, unsigned long, unsigned char) override { return 0; }
    void SetFilmScanArea(TRect<uint32_t>&) override {}
};

class MainWindowFilmTest : public MainWindowTest {
protected:
    // SetUp asks for the device through this virtual call. It runs after the fixture has been
    // constructed, so both this override and device_ are ready.
    CScanner* Device() override { return &device_; }
    // A member of the fixture, so it is destroyed after TearDown has taken the window down, and
    // the window does not outlive the device it works with.
    FilmDevice device_;
};

TEST_F(MainWindowFilmTest, ChoosingFilmOnTheSimplePageStartsTheFilmWithFreeCropAndFullScale) {
    CPageSimple* page = window_->GetPageSimple();
    // Away from 100 on purpose, so that the full scale found afterwards must come from choosing
    // the film source.
    window_->SetSavedScale(150);
    const long film = SourceEntry(CPageSimple::kNegativeFilmSource);
    ASSERT_GT(film, 0);
    page->GetSimSourceMenuPtr()->SetValue(SInt32(film));

    EXPECT_EQ(page->GetSourceId(), CPageSimple::kNegativeFilmSource);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, 5), 1u);
    EXPECT_TRUE(page->UseFreeCropItem());
    EXPECT_EQ(window_->GetSavedScale()[0], 100);
    EXPECT_EQ(window_->GetSavedScale()[1], 100);
    // On film the Multi-Photo button depends on the device: it is hidden when entry 3 of the
    // device table is not 0. Back on the flatbed it shows in either case.
    EXPECT_EQ(Pane('MuPh')->IsVisible(), CScannerTables::GetDeviceType(EDeviceType(3)) == 0);

    // And back to the flatbed: the film size goes.
    CCapMgr::SetCapValue(0x8068, 1, TWTY_UINT16);
    page->GetSimSourceMenuPtr()->SetValue(SInt32(SourceEntry(CPageSimple::kDefaultSource)));
    EXPECT_EQ(page->GetSourceId(), CPageSimple::kDefaultSource);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, 5), 0u);
    EXPECT_EQ(CCapMgr::GetCapValue(0x8068, 5), 0u);
    EXPECT_TRUE(Pane('MuPh')->IsVisible());
}

TEST_F(MainWindowTest, EachPagesFramesToolShowsWhetherTheFilmsFramesAreShown) {
    auto* frames = dynamic_cast<CFlatButton*>(Pane('SThu'));
    ASSERT_NE(frames, nullptr);
    auto* advancedFrames = dynamic_cast<CFlatButton*>(Pane('ThuB'));
    ASSERT_NE(advancedFrames, nullptr) << "the advanced tool bar's own frames tool";
    EXPECT_EQ(advancedFrames->GetSuperView(), Pane('Tool'));
    CIconDB* icons = CIconDB::GetIconDB();
    ASSERT_NE(icons, nullptr);
    // If the two states had the same icon, the comparisons below would pass whatever the tool
    // showed.
    ASSERT_NE(icons->GetIcon(20510), icons->GetIcon(20512));
    ASSERT_NE(icons->GetIcon(20320), icons->GetIcon(20322));
    EXPECT_EQ(frames->GetNormalIcon(), icons->GetIcon(20512));
    struct Case {
        uint32_t lightPath, thumbnails;
        SInt32 icon, advancedIcon;
    };
    // Frames count as shown only when the light path is film and 0x806D is 1. In the last case
    // 0x806D is 1 on the flatbed, and the tools still show the other icon.
    for (const Case c : {Case{1, 1, 20510, 20320}, Case{1, 0, 20512, 20322},
                         Case{0, 1, 20512, 20322}}) {
        SCOPED_TRACE(testing::Message() << "light path " << c.lightPath << ", frames " << c.thumbnails);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, c.lightPath, TWTY_UINT16);
        CCapMgr::SetCapValue(0x806D, c.thumbnails, TWTY_UINT32);
        // UpdateControls is not called here: the change of page has to bring that page's tool up
        // to date with the capabilities set just before.
        Tabs()->SetValue(2);
        EXPECT_EQ(advancedFrames->GetNormalIcon(), icons->GetIcon(c.advancedIcon));
        Tabs()->SetValue(1);
        EXPECT_EQ(frames->GetNormalIcon(), icons->GetIcon(c.icon));
    }
}

TEST_F(MainWindowTest, TheSizeBoxIsDrawnInTheBottomRightCorner) {
    Rect port{};
    GetPortBounds(GetWindowPort(window_->GetMacWindow()), &port);
    auto brightness = [&](short h, short v) {
        // Draws what is waiting to be drawn first; otherwise the pixel could be read from before
        // the last change. The result is the sum of the three colour parts, from 0 for black to
        // 765 for white.
        window_->UpdatePort();
        const uint32_t p = fv::test::WindowPixel(window_->GetMacWindow(), h, v);
        return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
    };
    // The box's first ridge starts at its right edge, 13 pixels above the bottom.
    const short ridgeH = short(port.right - 1), ridgeV = short(port.bottom - 13);
    // Taken in the same row as the ridge but 24 pixels in from the right edge, clear of the box.
    // The limits are relative to it: 150 darker is 50 for each colour part on average, and 30 is
    // 10.
    const int background = brightness(short(port.right - 24), ridgeV);
    EXPECT_LT(brightness(ridgeH, ridgeV), background - 150) << "a dark ridge";
    EXPECT_GT(brightness(short(port.right - 15), short(port.bottom - 15)), background - 30)
        << "the corner above the ridges stays background";
}

// --- Putting the controls into their state ---------------------------------------------------

// The control update on the real window, its advanced page shown: every pane it addresses is
// the one the page's own layout made.
class MainWindowControlStateTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Tabs()->SetValue(2);
    }
    static const unsigned char* Text(const char* s) {
        // Builds a Pascal string, the length byte first: "8.50" becomes 4, '8', '.', '5', '0'. The
        // strings are kept in a static list so that the returned pointer stays good; when the
        // outer vector grows, the inner ones are moved and their buffers stay where they are. One
        // length byte limits the text to 255 characters.
        static std::vector<std::vector<unsigned char>> kept;
        std::vector<unsigned char> p(1, static_cast<unsigned char>(std::strlen(s)));
        p.insert(p.end(), s, s + std::strlen(s));
        kept.push_back(p);
        return kept.back().data();
    }
    std::string TitleOf(PaneIDT id) const {
        // Starts as an empty Pascal string, so a pane that fills in nothing gives an empty title.
        // The characters begin after the length byte.
        Str255 text{0};
        Pane(id)->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // A flatbed preview of 400 x 300 pixels in the window's view.
    CImage* GivePreview(EBackLight backlight = kBackLightOff) {
        // A Rect is written top, left, bottom, right, so this is 400 wide and 300 high. The image
        // gets its backlight setting before the window receives it, and the pointer is returned
        // for tests that change the image later.
        auto* image = new CImage(Rect{0, 0, 300, 400}, 75, 8, 3, 0, EImageClass(1), 0);
        image->SetLuFex(backlight);
        window_->SetPreviewImage(image);
        return image;
    }
    // For the capabilities held as 32-bit values. The light path is a 16-bit one, so the tests set
    // it with SetCapValue directly.
    static void Set(uint32_t cap, uint32_t value) { CCapMgr::SetCapValue(cap, value, TWTY_UINT32); }
};

TEST_F(MainWindowControlStateTest, TheCorrectionPopupsShowTheSettingsInForceOnlyWhereTheyApply) {
    // The three tables run high (3), middle, low, off (0): the entry of a value v is 4 - v.
    struct Case {
        const char* what;
        bool image;
        uint32_t colorMode;
        EBackLight imageBacklight;
        int gerC, gerG, ligH;
    };
    const Case cases[] = {
        {"no preview", false, 3, kBackLightOff, 4, 3, 4},
        {"colour preview", true, 3, kBackLightMiddle, 3, 3, 2},
        {"grey preview: no fading correction", true, 1, kBackLightLow, 4, 3, 3},
        {"black and white: none of them", true, 0, kBackLightHigh, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the image of the round before, so that the cases do not depend on their order
        // and "no preview" really has none.
        window_->SetPreviewImage(nullptr);
        if (c.image)
            GivePreview(c.imageBacklight);
        Set(0x8001, c.colorMode);
        Set(0x8013, 0);
        Set(0x841D, 1);    // fading correction low
        Set(0x841E, 1);    // grain correction low
        // Read by mistake, this value would show as entry 4 - 3 = 1. No case expects 1 in 'LigH':
        // the colour preview's middle setting gives 4 - 2 = 2, the grey one's low setting 4 - 1 =
        // 3, and the other two cases show 4 for off.
        Set(0x8424, 3);    // the backlight setting for other images: high
        window_->UpdateControls();
        EXPECT_EQ(Pane('gerC')->GetValue(), c.gerC);
        // The window keeps this index apart from the pop-up, and the two must agree.
        EXPECT_EQ(window_->GetGercCIndex(), c.gerC);
        EXPECT_EQ(Pane('gerG')->GetValue(), c.gerG);
        EXPECT_EQ(Pane('LigH')->GetValue(), c.ligH) << "the preview's own backlight setting";
    }
}

TEST_F(MainWindowControlStateTest, EveryPaneTheUpdateAddressesIsTheAdvancedPagesOwn) {
    LPane* sections = Pane('imaP');
    ASSERT_NE(sections, nullptr);
    // Walks up the superviews until it meets the page or the 'imaP' sections. The search by id
    // covers the whole window, so a pane of the same id lying elsewhere would be found without an
    // error and is caught here.
    auto onPage = [&](const LPane* pane) {
        for (const LPane* p = pane; p; p = p->GetSuperView())
            if (p == advanced_ || p == sections)
                return true;
        return false;
    };
    for (PaneIDT id : {'unSh', 'scCa', 'gerC', 'gerG', 'LigH', 'auTs', 'hiQu', 'aMul', 'vaFm',
                       'vaFT', 'vaPr', 'reDR', 'reDT', 'coTv', 'bwTv', 'ToLo', 'ToSa', 'moIr',
                       'reDu', 'MuCp', 'RsMc', 'aWid', 'aHei', 'aWiS', 'aHeS', 'aSca'}) {
        ASSERT_NE(Pane(id), nullptr) << std::hex << id;
        EXPECT_TRUE(onPage(Pane(id))) << std::hex << id;
    }
}

TEST_F(MainWindowControlStateTest, ColourModeSetsTheToneButtonsAndTheOnOffPopups) {
    for (PaneIDT id : {'coTv', 'bwTv', 'unSh', 'scCa', 'hiQu'})
        ASSERT_NE(Pane(id), nullptr) << std::hex << id;
    // The on/off pop-ups list "on" first: the entry of 1 is 1, of 0 is 2.
    struct Case {
        uint32_t colorMode, unsharp, scratch;
        bool colourTone;
        int unSh, scCa;
    };
    // Modes 3 and 1 both count as colour tone; mode 0 turns to the black and white button. In mode
    // 0 the unsharp pop-up shows entry 2, off, although its setting is 1, while the calibration
    // pop-up follows its own setting in all four cases.
    for (const Case c : {Case{3, 1, 0, true, 1, 2}, Case{3, 0, 1, true, 2, 1},
                         Case{0, 1, 1, false, 2, 1}, Case{1, 1, 0, true, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "colour mode " << c.colorMode << ", unsharp "
                                        << c.unsharp << ", calibration " << c.scratch);
        Set(0x8001, c.colorMode);
        Set(0x8418, c.unsharp);
        Set(0x801B, c.scratch);
        window_->UpdateControls();
        EXPECT_EQ(Pane('coTv')->IsVisibleSelf(), c.colourTone);
        EXPECT_EQ(Pane('bwTv')->IsVisibleSelf(), !c.colourTone);
        EXPECT_EQ(UUI::IsEnabled(window_, 'ToLo'), c.colourTone);
        EXPECT_EQ(UUI::IsEnabled(window_, 'ToSa'), c.colourTone);
        EXPECT_EQ(Pane('unSh')->GetValue(), c.unSh);
        EXPECT_EQ(Pane('scCa')->GetValue(), c.scCa);
    }
    // High quality follows its setting only on film with a device that offers it; else "on".
    const bool offered = CScannerTables::GetDeviceType(EDeviceType(6)) != 0;
    // Off, which as an on/off entry would be 2. The flatbed must show 1 in spite of it, and so
    // must film on a device that does not offer high quality.
    Set(0x801F, 0);
    for (uint32_t lightPath : {0u, 1u}) {
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, lightPath, TWTY_UINT16);
        window_->UpdateControls();
        EXPECT_EQ(Pane('hiQu')->GetValue(), lightPath == 1 && offered ? 2 : 1) << lightPath;
    }
}

TEST_F(MainWindowControlStateTest, FilmAndFlatbedShowTheirOwnAreaDustAndThumbnailControls) {
    // The film area controls 'vaFm' and 'vaFT' need more than the film light path: a device with
    // this entry set does not show them even on film.
    const bool holderOnly = CScannerTables::GetDeviceType(EDeviceType(3)) != 0;
    for (uint32_t lightPath : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "light path " << lightPath);
        const bool film = lightPath == 1;
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, lightPath, TWTY_UINT16);
        window_->UpdateControls();
        for (PaneIDT id : {'vaPr', 'vaFm', 'vaFT', 'reDR', 'reDT', 'aMul'})
            ASSERT_NE(Pane(id), nullptr) << std::hex << id;
        EXPECT_EQ(Pane('vaPr')->IsVisibleSelf(), !film);
        EXPECT_EQ(Pane('vaFm')->IsVisibleSelf(), film && !holderOnly);
        EXPECT_EQ(Pane('vaFT')->IsVisibleSelf(), film && !holderOnly);
        EXPECT_EQ(Pane('reDR')->IsVisibleSelf(), film) << "infrared dust removal";
        EXPECT_EQ(Pane('reDT')->IsVisibleSelf(), !film);
        EXPECT_EQ(TitleOf('aMul'), film ? "Multiple Frames" : "Multiple Crop");
        EXPECT_EQ(UUI::IsEnabled(window_, 'SThu'), film);
    }
    // A cut film preview outside thumbnails keeps the thumbnail tools off.
    Set(0x806D, 0);
    // The loop above ended on light path 1, so this part runs on film. With the preview in place
    // and 0x806D at 0, the cut flag is all that changes between the two checks of 'SThu'.
    GivePreview();
    window_->SetFilmPreviewCut(1);
    window_->UpdateControls();
    EXPECT_FALSE(UUI::IsEnabled(window_, 'SThu'));
    window_->SetFilmPreviewCut(0);
    window_->UpdateControls();
    EXPECT_TRUE(UUI::IsEnabled(window_, 'SThu'));
}

TEST_F(MainWindowControlStateTest, OnFilmWithoutAPreviewTheSizesShowNothing) {
    Tabs()->SetValue(2);
    const PaneIDT sizes[] = {'aWid', 'aHei', 'aWiS', 'aHeS', 'stVt', 'stHz'};
    // Each field gets a text of its own accord with no real size behind it, so that the update
    // leaving it alone and the update clearing it can be told apart.
    for (PaneIDT id : sizes) {
        ASSERT_NE(Pane(id), nullptr) << std::hex << id;
        Pane(id)->SetDescriptor(Text("8.50"));
    }
    window_->UpdateControls();
    for (PaneIDT id : sizes)
        EXPECT_EQ(TitleOf(id), "8.50") << "the flatbed keeps its sizes";
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16);
    window_->UpdateControls();
    for (PaneIDT id : sizes)
        EXPECT_EQ(TitleOf(id), "") << std::hex << id;
    EXPECT_EQ(TitleOf('ZomB'), "Zoom");
}

TEST_F(MainWindowControlStateTest, TheAutoToneMenuIsRebuiltOnlyUnderItsGuard) {
    auto* menu = dynamic_cast<LPopupButton*>(Pane('auTs'));
    ASSERT_NE(menu, nullptr);
    auto entries = [&] {
        std::vector<std::string> refs;
        for (long i = 1; i <= menu->GetMaxValue(); ++i) {
            const unsigned long r = UUI::GetMenuItemRefCon(menu, i);
            // The reference constant packs four characters, the first in the highest byte. Taking
            // the bytes from the top down gives the tag back as text, for example "miON".
            refs.push_back(std::string{char(r >> 24), char(r >> 16), char(r >> 8), char(r)});
        }
        return refs;
    };
    // The menu counts from 1 and the vector from 0. at() throws for a value without an entry,
    // which would fail the test instead of reading past the end.
    auto selected = [&] { return entries().at(size_t(menu->GetValue() - 1)); };
    Set(0x8001, 3);
    Set(0x8013, 0);
    CImage* image = GivePreview();
    {
        // The menu may be rebuilt while this object exists. The braces end it right after the one
        // update, so that the later call runs without the guard.
        StEnableAutoToneMenu rebuild(window_);
        window_->UpdateControls();
    }
    // Entry 0 stands for the whole menu, as "keep" being the sole entry afterwards shows. An entry
    // that a rebuild would not make is then put in, to reveal whether one took place.
    UUI::DeleteMenuItem(window_, 'auTs', 0);
    UUI::AppendMenu(window_, 'auTs', Text("Kept"), 'keep', 0, true, false);
    window_->UpdateControls();
    EXPECT_EQ(entries(), std::vector<std::string>{"keep"}) << "no guard: the menu stays";

    struct Case {
        const char* what;
        uint32_t colorMode;
        bool stadOn;
        std::vector<std::string> refs;
        std::string selected;
    };
    const Case cases[] = {
        {"available, not applied", 3, false, {"miON", "miOF"}, "miOF"},
        // The whole image is not the (empty) area automatic tone last measured.
        {"applied to another area", 3, true, {"miON", "miOF", "miOT"}, "miOT"},
        {"black and white", 0, false, {"miOF"}, "miOF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(0x8001, c.colorMode);
        // Sets whether automatic tone is applied to the preview. Together with the colour mode it
        // decides the list: in black and white just the off entry is left, and "miOT" appears when
        // the tone was measured for another area than the present one.
        image->ApplySTADGamma(c.stadOn ? 1 : 0, 0);
        {
            StEnableAutoToneMenu rebuild(window_);
            window_->UpdateControls();
        }
        EXPECT_EQ(entries(), c.refs);
        EXPECT_EQ(selected(), c.selected);
    }
}

TEST_F(MainWindowControlStateTest, TheHistogramPickersNeedAPreviewAndTheGreyOneColour) {
    LWindow* histogram = advanced_->GetToneWindow(1005);
    ASSERT_NE(histogram, nullptr);
    struct Case {
        bool image;
        uint32_t colorMode;
        bool pickers, grey;
    };
    // Without an image nothing can be picked, whatever the colour mode. With one, mode 3 allows
    // all the pickers, and mode 1 allows the three histogram pickers but not the grey one.
    for (const Case c : {Case{false, 3, false, false}, Case{true, 3, true, true},
                         Case{true, 1, true, false}}) {
        SCOPED_TRACE(testing::Message() << "image " << c.image << ", colour mode " << c.colorMode);
        window_->SetPreviewImage(nullptr);
        if (c.image)
            GivePreview();
        Set(0x8001, c.colorMode);
        window_->UpdateControls();
        // These pickers lie in tone window 1005, so the enabled state is asked of that window and
        // not of the main one.
        for (PaneIDT id : {'TnBB', 'TnBM', 'TnBW'})
            EXPECT_EQ(UUI::IsEnabled(histogram, id), c.pickers) << std::hex << id;
        EXPECT_EQ(UUI::IsEnabled(histogram, 'Gray'), c.grey);
    }
}

} // namespace main_window_test
} // namespace

namespace {
namespace main_window_test {

// Records the bus messages every handler hears.
class BusLog : public CMessageHandler {
public:
    // The test makes no call to sign the log on: creating it is enough for it to hear the bus.
    // Codes are kept in the order heard, with repeats, so Count gives a total since the log was
    // made.
    void HandleMessage(long code, unsigned long, unsigned long) override { codes.push_back(code); }
    int Count(long code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    std::vector<long> codes;
};

TEST_F(MainWindowTest, BusMessagesWaitForTheWorkQueuedBeforeThem) {
    BusLog log;
    // The print-size check tells the backlight correction at once when no image change waits.
    window_->HandleMessage(1104, 0, 0);
    EXPECT_EQ(log.Count(1105), 1);
    Queue(1000);
    // The same message as before, now with an image change (1000) waiting. The count must stay at
    // the 1 from the first call.
    window_->HandleMessage(1104, 0, 0);
    EXPECT_EQ(log.Count(1105), 1) << "an image change is queued behind it";
    sender_->RemoveMessage(-1, 1);

    // The tone windows come back first; the automatic preview follows 10 ticks later.
    window_->HandleMessage(4001, 1, 0);
    unsigned long p1 = 99;
    EXPECT_TRUE(sender_->ContainsMessage(1001, &p1, nullptr));
    sender_->RemoveMessage(-1, 1);
    window_->HandleMessage(4001, 0, 0);
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr));

    // The multi-crop reset waits for the end of a multi-photo run by posting itself again.
    CCapMgr::SetCapValue(0x8414, 1, TWTY_UINT32);
    // While 0x8414 is not 0 the message is put back on the bus for a later try. Once it is 0 the
    // message is used up, which the empty bus shows.
    window_->HandleMessage(3103, 0, 0);
    EXPECT_TRUE(sender_->ContainsMessage(3103, nullptr, nullptr));
    sender_->RemoveMessage(-1, 1);
    CCapMgr::SetCapValue(0x8414, 0, TWTY_UINT32);
    window_->HandleMessage(3103, 0, 0);
    EXPECT_FALSE(sender_->ContainsMessage(3103, nullptr, nullptr));
    for (const char* call : advanced_->mCalls)
        EXPECT_STRNE(call, "OnResetMultipleCrop") << "no multi-crop to leave";
}

TEST_F(MainWindowTest, EscapeWithoutAPreviewRunningIsNotTheWindowsKey) {
    // Compared with the count after the key, so the check does not depend on what came before. The
    // false result means the window leaves the key to others, and no scan or saving may follow
    // from it.
    const int scans = fv::test::CountNotifications('SCAN');
    EventRecord escape = Key(0x1B, 0);
    EXPECT_FALSE(window_->HandleKeyPress(escape));
    EXPECT_EQ(fv::test::CountNotifications('SCAN'), scans);
    EXPECT_EQ(window_->GetCloseSaveCount(), 0);
}


// The film progress dialog names the film types as the page in front does: the advanced page's
// short names, the simple page's long ones.
TEST_F(MainWindowTest, TheFilmProgressDialogNamesFilmTypesAsThePageInFront) {
    SetUIOff(false);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
    CCapMgr::SetCapValue(0x8067, 2, TWTY_UINT32); // gray negative
    struct Case {
        SInt32 tab;
        bool advanced;
        const char* filmType;
    };
    for (const Case& c : {Case{2, true, "B&W Negative"},
                          Case{1, false, "Black and White Negative Film"}}) {
        SCOPED_TRACE(c.tab);
        Tabs()->SetValue(c.tab);
        // A dialog is made in each round after the page has been changed. The film settings stay
        // the same throughout, so the different name can only come from the page in front.
        auto* dialog = dynamic_cast<CScanDialog*>(LWindow::CreateWindow(210, &Iop()));
        ASSERT_NE(dialog, nullptr);
        Iop().InitializelProgSetting();
        EXPECT_EQ(dialog->GetAdvancedMode(), c.advanced);
        EXPECT_EQ(fv::test::Descriptor(dialog->FindPaneByID('Mimg')), c.filmType);
        // Closed within the loop, so that the next round's progress setting meets its own dialog
        // and not this one.
        dialog->DoClose();
    }
}

// The simple page's Multi-Photo button: the window steps aside for the wizard, whose choice of
// source becomes the simple page's; Exit brings the window back.
TEST_F(MainWindowTest, TheMultiPhotoWizardTakesTheWindowsPlaceUntilExit) {
    // The photo search's settings files, which the wizard checks when it opens.
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("FV_LOCAL_PREFERENCES_DIR")) / "Quelmora 7100K";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that is closed at the end of its statement, so the files are
    // complete on disk before the click opens the wizard.
    std::ofstream(folder / "QVR7731 MultiCrop.txt") << "BasisResolution = 75\n";
    std::ofstream(folder / "QVR7731 Threshold.txt") << "0\r0\r1\r2\r3\r4\r5\r6\r7\r8\r9\r0\r";
    std::ofstream(folder / "QVR7731 Binarization.txt") << "1\r2\r3\r4\r5\r6\r7\r8\r9\r";
    // Must be in place before the button is clicked, since the wizard is made with this mode as
    // its commander, which is checked below.
    auto* mode = new CMultiMode;
    Iop().UseMultiMode(mode);
    ASSERT_TRUE(window_->IsVisible());

    dynamic_cast<LControl*>(Pane('MuPh'))->SimulateHotSpotClick(1);
    auto* wizard = dynamic_cast<CMultiWizardWindow*>(LWindow::FindWindowByID(201));
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->IsVisible());
    EXPECT_FALSE(window_->IsVisible());
    // The kind by which the controller's SaveUIFile knows a main window, as the test of the host's
    // disable shows.
    EXPECT_EQ(GetWindowKind(wizard->GetMacWindow()), 19999);
    EXPECT_EQ(wizard->GetSuperCommander(), mode);

    // Gray photos chosen in the wizard: the simple page's source follows.
    dynamic_cast<LPopupButton*>(wizard->FindPaneByID(CMultiWizardWindow::kSourcePopup))->SetValue(2);
    EXPECT_EQ(window_->GetPageSimple()->GetSourceId(), CPageSimple::kGreySource);
    EXPECT_FALSE(window_->IsVisible());

    dynamic_cast<LControl*>(wizard->FindPaneByID(CMultiWizardWindow::kExit))
        ->SimulateHotSpotClick(1);
    // The wizard is gone and not merely hidden, so the wizard pointer must not be used from here
    // on.
    EXPECT_EQ(LWindow::FindWindowByID(201), nullptr);
    EXPECT_TRUE(window_->IsVisible());
    // The mode goes with the controller's disabling.
}

} // namespace main_window_test
} // namespace

namespace {
namespace main_window_test {

// Film frames drawn beside the simple page leave their own colour behind them: the page's
// captions still erase to the page's background, so no strips of another grey show under
// "Image source:", "Purpose:" and "Output size:" nor under the status line's fields; and the
// status line names the film.
TEST_F(MainWindowFilmTest, TheSimplePagesCaptionsLieOnThePageAfterFilmFramesAreDrawn) {
    // The film source is chosen first, as the frames and the film name in the status line belong
    // to it.
    CPageSimple* page = window_->GetPageSimple();
    page->GetSimSourceMenuPtr()->SetValue(SInt32(SourceEntry(CPageSimple::kNegativeFilmSource)));
    ASSERT_EQ(page->GetSourceId(), CPageSimple::kNegativeFilmSource);

    fv::test::TempDir cache;
    // Notes whether this test set up the image cache. One that exists already is used as it is and
    // left alone at the end.
    bool ownCache = false;
    if (CImage::GetCacheFolder().empty()) {
        int32_t dirID = 0;
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
        ownCache = true;
    }
    CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    uint32_t frames = 2;
    // The count goes ahead of the frames, as the records that follow give their place in it, from
    // 1 to 2. Both messages carry pointers to locals, which stay valid for the length of each
    // call.
    window_->ListenToMessage(CThumbnailThread::kMsgCount, &frames);
    for (uint32_t i = 1; i <= frames; ++i) {
        auto* image =
            new CFImage(true, Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
        SThumbnailRecord record{int32_t(i), frames, image, 1};
        window_->ListenToMessage(CThumbnailThread::kMsgThumbnail, &record);
    }
    ASSERT_EQ(window_->GetImageCount(), 2);
    // Marks the whole window for drawing and then draws it at once, so that the pixels read below
    // show the state with the frames in place.
    window_->Refresh();
    window_->UpdatePort();

    Rect r{};
    page->CalcPortFrameRect(r);
    auto pixel = [&](int h, int v) {
        // Drops the top byte, which is not part of the colour.
        return fv::test::WindowPixel(window_->GetMacWindow(), short(h), short(v)) & 0xFFFFFF;
    };
    // The captions lie 10 to 300 across the 310-wide page, 16 high, from 14, 72 and 130 down;
    // their texts are short, so their right ends are bare. The page's right margin is the
    // page's own background.
    for (const int top : {14, 72, 130}) {
        SCOPED_TRACE(top);
        // The middle row of a caption 16 high. At 295 the point is inside the caption's 10 to 300,
        // and at 305 it is in the page's margin. For the caption at 72 both are read in row 80 of
        // the page.
        const int v = r.top + top + 8;
        EXPECT_EQ(pixel(r.left + 295, v), pixel(r.left + 305, v));
        // A second point near the caption's upper left corner, 2 pixels in and 1 down, against the
        // same margin.
        EXPECT_EQ(pixel(r.left + 12, r.top + top + 1), pixel(r.left + 305, v));
    }
    // The status line's captions, 16 high, likewise: the right end of each (short texts, or
    // none) against the line's own background two pixels right of the last.
    Rect line{};
    window_->FindPaneByID('stPl')->CalcPortFrameRect(line);
    for (const PaneIDT id : {PaneIDT('stPt'), PaneIDT('stCM'), PaneIDT('stRs'), PaneIDT('stHz'),
                             PaneIDT('stVt')}) {
        Rect f{};
        window_->FindPaneByID(id)->CalcPortFrameRect(f);
        EXPECT_EQ(pixel(f.right - 2, f.top + 8), pixel(line.right - 2, f.top + 8));
    }
    Str255 source;
    window_->FindPaneByID('stPt')->GetDescriptor(source);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(source) + 1, source[0]), "Flatbed");

    CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
    // The frames' panes go before the cache is released, and the release comes before the
    // temporary folder is removed at the end of the test.
    window_->DeleteThumbnailPanes();
    if (ownCache)
        CImage::ReleaseImageCache();
}

} // namespace main_window_test
} // namespace
