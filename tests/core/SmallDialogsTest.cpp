/*
 * Opens the framework's small dialogs from their layouts and checks their panes, progress display,
 * abort handling and closing key. The fixture registers the classes, opens the resource file and
 * loads the icons before any window is built, because building a layout draws on all three. The
 * tests then drive windows directly or through ShowDlog, StProgDiolog and CAbortDialog, whose
 * windows have to disappear with the object. Input is posted to the shared event queue, which is
 * emptied before and after each test, and time is simulated. A window left open fails the test in
 * TearDown.
 */
#include "core/controller/CIop.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "core/messages/CAbortCheckAttachment.h"
#include "core/messages/CAbortDialog.h"
#include "core/messages/CDefaultCommandKeyAttachment.h"
#include "core/messages/ShowDlog.h"
#include "core/messages/StProgDiolog.h"

#include "classlib/LCaption.h"
#include "classlib/LCheckBox.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LProgressBar.h"
#include "classlib/LPushButton.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

using fv::test::PStr;

// The framework's layouts, with the classes of the framework on record.
class SmallDialogsTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. It therefore has to cope
    // with a file that was not opened and an icon table that was not made.
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        // The framework's dialog classes and edit field, as the controller registers them.
        URegistrar::RegisterClass<CFVEditText>();
        fv::ui::RunClassRegistrations();
        fv::ui::RunMainWindowRegistrations();
        FSRef ref{};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(FV_FRAMEWORK_RSRC), &ref, nullptr),
                  noErr);
        // Opened for reading only, so a test cannot change the layouts. Opening also makes this
        // the current resource file, on which the count in the first test depends.
        ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file_), noErr);
        // The icons the controller registers, which some panes take when they are built.
        icons_ = std::make_unique<CIconDB>('UIof', file_);
        icons_->RegisterIcons(SInt32(std::size(CIop::kIconIDs)), CIop::kIconIDs);
    }
    void TearDown() override {
        // The icon table has to go before its file is closed. Left to the member's destructor, it
        // would outlive the file, because members are destroyed only after TearDown.
        icons_.reset();
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        // Checked last, so a test that leaves a window open fails even when its own expectations
        // passed.
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    // GetDescriptor fills a Pascal string, with the length in byte 0 and the text from byte 1 on.
    static std::string Text(LPane* pane) {
        Str255 text;
        pane->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }

    fv::clock::ScopedSimulatedTime simulated_;
    LEventDispatcher dispatcher_;
    ResFileRefNum file_ = kResFileNotOpened;
    std::unique_ptr<CIconDB> icons_;
};

// The first loop checks the panes that code looks up by id, the second only that the remaining
// layouts can be built. Ids are four characters and spaces count, so 'Yes ' and ' No ' have to be
// written exactly so.
TEST_F(SmallDialogsTest, EveryLayoutOpensWithTheIdsCodeAddresses) {
    enum Kind { Caption, Button, CheckBox, Bar };
    struct Layout {
        ResIDT id;
        std::vector<std::pair<PaneIDT, Kind>> panes;
    };
    const Layout layouts[] = {
        {200, {{'Prog', Bar}, {'Perc', Caption}}},
        {209, {{'pPrg', Bar}, {'pPrc', Caption}}},
        {208, {{'lpCl', Button}, {'auTo', Caption}}},
        {602, {{'IFni', Button}}},
        {301, {{'Chek', CheckBox}, {'Yes ', Button}, {' No ', Button}}},
        {302, {{'Chek', CheckBox}, {'Yes ', Button}, {' No ', Button}}},
        {303, {{'Chek', CheckBox}, {'Yes ', Button}, {' No ', Button}}},
        {304, {{'Chek', CheckBox}, {'Yes ', Button}, {' No ', Button}, {'reTe', Caption}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.id);
        LWindow* window = LWindow::CreateWindow(layout.id, nullptr);
        ASSERT_NE(window, nullptr);
        // The window kind matters later: the command-W attachment ignores a window of another
        // kind.
        EXPECT_EQ(GetWindowKind(window->GetMacWindow()), kFrameworkWindowKind);
        EXPECT_TRUE(window->HasAttribute(windAttr_Modal));
        for (const auto& [id, kind] : layout.panes) {
            SCOPED_TRACE(id);
            LPane* pane = window->FindPaneByID(id);
            ASSERT_NE(pane, nullptr);
            switch (kind) {
            case Caption:
                // The exact class is tested because callers cast the found pane without a check,
                // as ProgressShowsItsShareAndText does with its bar.
                EXPECT_NE(dynamic_cast<LCaption*>(pane), nullptr);
                break;
            case Button:
                EXPECT_NE(dynamic_cast<LPushButton*>(pane), nullptr);
                break;
            case CheckBox:
                EXPECT_NE(dynamic_cast<LCheckBox*>(pane), nullptr);
                break;
            case Bar:
                EXPECT_NE(dynamic_cast<LProgressBar*>(pane), nullptr);
                // With a maximum of 100 the bar's value is the percentage itself.
                EXPECT_EQ(static_cast<LControl*>(pane)->GetMaxValue(), 100);
                break;
            }
        }
        delete window;
    }
    // Every layout of the resource file opens.
    const SInt16 count = Count1Resources('PPob');
    EXPECT_GE(count, SInt16(std::size(layouts)));
    // Resource indexes start at 1 and cover the current file only.
    for (SInt16 i = 1; i <= count; ++i) {
        Handle h = Get1IndResource('PPob', i);
        ResID id = 0;
        ResType type = 0;
        Str255 name;
        GetResInfo(h, &id, &type, name);
        SCOPED_TRACE(id);
        // A window opens as one; a layout made inside a view (a panel, a section) opens inside
        // a window's view; the scanning window's pages open only inside the scanning window.
        const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
        // Builds the class id from the first four bytes with the highest byte first, whatever the
        // byte order of the machine: 'v', 'i', 'e', 'w' give 0x76696577, which is 'view'. Data
        // shorter than four bytes gives 0, which matches none of the ids below and is opened as a
        // window.
        const uint32_t classID = GetHandleSize(h) >= 4 ? uint32_t(bytes[0]) << 24 |
                                                             uint32_t(bytes[1]) << 16 |
                                                             uint32_t(bytes[2]) << 8 | bytes[3]
                                                       : 0;
        if (classID == 'PgSm' || classID == 'PgAd')
            continue;
        // The preferences window's sound pane is such a view too (it lives in a panel).
        if (classID == 'view' || classID == 'SndD') {
            // The host owns the views read into it, so deleting it at the end of the block removes
            // them as well.
            std::unique_ptr<LWindow> host(LWindow::CreateWindow(204, nullptr));
            EXPECT_NO_THROW(UReanimator::ReadObjects('PPob', id, nullptr, host.get()));
        } else {
            EXPECT_NO_THROW(delete LWindow::CreateWindow(id, nullptr));
        }
    }
}

TEST_F(SmallDialogsTest, ShowDlogOpensAndClosesItsWindow) {
    GrafPtr before = nullptr;
    GetPort(&before);
    {
        // Starts at 1 so that the 0 below proves that the constructor wrote a result.
        short err = 1;
        ShowDlog dialog(208, &err, 1);
        EXPECT_EQ(err, 0);
        ASSERT_NE(dialog.GetWindow(), nullptr);
        EXPECT_TRUE(IsWindowVisible(dialog.GetWindow()->GetMacWindow()));
        EXPECT_TRUE(IsWindowActive(dialog.GetWindow()->GetMacWindow()));
        // Moves the current port to the dialog, so that the destructor has something to restore.
        // Otherwise the comparison after the block would prove little.
        SetPortWindowPort(dialog.GetWindow()->GetMacWindow());
    }
    EXPECT_EQ(LWindow::FindWindowByID(208), nullptr);
    GrafPtr after = nullptr;
    GetPort(&after);
    EXPECT_EQ(after, before);

    short err = 0;
    // A layout that does not exist gives an error code and a null window, not an exception, so
    // callers have to test one of them before they use the window.
    ShowDlog missing(4242, &err, 1);
    EXPECT_EQ(err, -108);
    EXPECT_EQ(missing.GetWindow(), nullptr);
}

TEST_F(SmallDialogsTest, ProgressShowsItsShareAndText) {
    short err = 0;
    StProgDiolog progress(209, &err, 'pMsg', PStr("Calibrating"), 1);
    ASSERT_EQ(err, 0);
    LWindow* window = progress.GetWindow();
    // The message goes into the window title, and its own pane is hidden.
    EXPECT_FALSE(window->FindPaneByID('pMsg')->IsVisible());
    Str255 title;
    window->GetDescriptor(title);
    EXPECT_TRUE(fv::pstr::Equal(title, PStr("Calibrating")));
    auto* bar = static_cast<LControl*>(window->FindPaneByID('pPrg'));
    LPane* percent = window->FindPaneByID('pPrc');

    struct Case {
        long done;
        unsigned long total;
        SInt32 value;
        const char* text;
    };
    // The share is done * 100 / total without the fraction, so 1 of 3 gives 33. A total of 0 gives
    // 0 and no division, and a negative count also gives 0. The case with 50% has to stay last,
    // because the pixel count below measures what it leaves on screen.
    const Case cases[] = {{50, 200, 25, "25%"}, {0, 0, 0, "0%"},   {7, 0, 0, "0%"},
                          {-5, 10, 0, "0%"},    {1, 3, 33, "33%"}, {1, 2, 50, "50%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        progress.SetProgress(c.done, c.total);
        EXPECT_EQ(bar->GetValue(), c.value);
        EXPECT_EQ(Text(percent), c.text);
    }
    // Half the bar's interior (248 pixels) is filled in the window's pixels.
    Rect frame;
    bar->CalcPortFrameRect(frame);
    const short row = short((frame.top + frame.bottom) / 2);
    // Looks at a single row through the middle of the bar, without the border pixel at either end,
    // so the count equals the filled width: 248 / 2 = 124.
    EXPECT_EQ(fv::test::CountPixels(
                  GetWindowPort(window->GetMacWindow()),
                  Rect{row, short(frame.left + 1), short(row + 1), short(frame.right - 1)},
                  [](uint32_t px) { return px == 0x3366CC; }),
              124);

    // Reaching 100% holds the window in sight for half a second, once.
    UInt32 start = TickCount();
    progress.SetProgress(200, 200);
    EXPECT_EQ(Text(percent), "100%");
    // A tick is a sixtieth of a second, so 30 ticks make the half second, counted on the simulated
    // clock. The second call has to stay below that, since the bar is already full.
    EXPECT_GE(TickCount() - start, 30u);
    start = TickCount();
    progress.SetProgress(200, 200);
    EXPECT_LT(TickCount() - start, 30u);
}

// Escape and command-period abort with the flag off, and a plain period does not. Return (13) and
// Enter (3) abort only when the constructor's last argument is true.
TEST_F(SmallDialogsTest, AbortDialogAnswersKeysAndItsButton) {
    enum Action { None, Key, Click };
    struct Case {
        const char* name;
        Action action;
        unsigned char ch;
        UInt32 modifiers;
        bool returnKeyAborts;
        bool aborted;
    };
    const Case cases[] = {
        {"nothing", None, 0, 0, false, false},
        {"escape", Key, 27, 0, false, true},
        {"command-period", Key, '.', cmdKey, false, true},
        {"period", Key, '.', 0, false, false},
        {"return, not enabled", Key, 13, 0, false, false},
        {"return, enabled", Key, 13, 0, true, true},
        {"enter, enabled", Key, 3, 0, true, true},
        {"other key", Key, 'a', 0, true, false},
        {"button", Click, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        short err = 0;
        CAbortDialog dialog(208, &err, 1, 'lpCl', c.returnKeyAborts);
        ASSERT_EQ(err, 0);
        // Makes the dialog the active window before the input is posted, so that keys go to it.
        dialog.GetWindow()->Select();
        if (c.action == Key)
            fv::test::PostKeyDown(c.ch, c.modifiers);
        if (c.action == Click) {
            Rect frame;
            dialog.GetWindow()->FindPaneByID('lpCl')->CalcPortFrameRect(frame);
            // Four pixels inside the corner of the frame, so the click falls on the button and not
            // on its edge.
            fv::test::PostClick(dialog.GetWindow()->GetMacWindow(), short(frame.left + 4),
                                short(frame.top + 4));
        }
        bool aborted = false;
        // IsAbort is also what lets the dialog handle waiting events, and several calls give it
        // time for all of them. Keeping just the last result is enough, because an abort is not
        // taken back.
        for (int i = 0; i < 4; ++i)
            aborted = dialog.IsAbort();
        EXPECT_EQ(aborted, c.aborted);
        // Once aborted, it stays so.
        EXPECT_EQ(dialog.IsAbort(), c.aborted);
    }
}

TEST_F(SmallDialogsTest, AbortWatchStopsAtItsEndAndWorksWithoutAWindow) {
    short err = 0;
    CAbortDialog dialog(208, &err, 1, 'lpCl', false);
    // Ends the watch, after which Escape no longer counts as an abort.
    dialog.ExecuteAttachments(msg_EndAbortCheck, nullptr);
    fv::test::PostKeyDown(27);
    EXPECT_FALSE(dialog.IsAbort());
    // The Escape may still be waiting in the queue, and the next dialog would take it for its own
    // before its first check.
    FlushEventQueue(GetMainEventQueue());

    CAbortDialog missing(4242, &err, 1, 'lpCl', false);
    EXPECT_EQ(err, -108);
    // Asked once before the key is posted, so that the later true can come only from the key. The
    // watch works although the layout is missing and err is set.
    EXPECT_FALSE(missing.IsAbort());
    fv::test::PostKeyDown(27);
    EXPECT_TRUE(missing.IsAbort());
}

// Closing needs three things together: a close box, the framework's window kind and the command
// key. Each case that stays open differs from the first in one of them.
TEST_F(SmallDialogsTest, CommandWClosesAFrameworkWindowWithACloseBox) {
    struct Case {
        const char* name;
        bool closeBox;
        short kind;
        UInt32 modifiers;
        bool closes;
    };
    const Case cases[] = {
        {"close box", true, kFrameworkWindowKind, cmdKey, true},
        {"no close box", false, kFrameworkWindowKind, cmdKey, false},
        {"other kind", true, kApplicationWindowKind, cmdKey, false},
        {"control key", true, kFrameworkWindowKind, controlKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LWindow* window = LWindow::CreateWindow(209, nullptr);
        if (c.closeBox)
            window->SetAttribute(windAttr_CloseBox);
        SetWindowKind(window->GetMacWindow(), c.kind);
        // The window takes over the attachment and deletes it, so there is no delete here.
        window->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress, true));
        window->Show();
        window->Select();
        EventRecord key{keyDown, 'w', TickCount(), Point{}, EventModifiers(c.modifiers)};
        // The key is handed straight to the window and does not pass through the queue.
        window->ProcessKeyPress(key);
        EventRecord event{};
        WaitNextEvent(everyEvent, &event, 2, nullptr);
        // Looks the window up by id, because the pointer above is no longer valid once the window
        // has closed.
        LWindow* left = LWindow::FindWindowByID(209);
        EXPECT_EQ(left == nullptr, c.closes);
        // Removes a window that stayed open, so that the next case does not find it under the same
        // id. Deleting null does nothing.
        delete left;
    }
}

} // namespace
