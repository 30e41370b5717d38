// What becomes invalid in a window comes back from the event loop as one update event for the
// window, after the user's events, and only while something is left to draw.
#include "QdTestSupport.h"

#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::test::Color;
using fv::test::PixelOf;

class UpdateEventsTest : public ::testing::Test {
protected:
    void SetUp() override { FlushEventQueue(GetMainEventQueue()); }
    void TearDown() override {
        for (WindowRef w : made_)
            DisposeWindow(w);
        FlushEventQueue(GetMainEventQueue());
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    // A window 240 wide and 130 high, shown and drawn (nothing left invalid).
    WindowRef Make(short left = 100, short top = 80) {
        const Rect content{top, left, short(top + 130), short(left + 240)};
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &content, &w), noErr);
        made_.push_back(w);
        ShowWindow(w);
        BeginUpdate(w);
        EndUpdate(w);
        return w;
    }

    // The windows named by the update events the loop gives until it has nothing but a null
    // event; each update is answered by `answer` (when set) between BeginUpdate and EndUpdate.
    static std::vector<WindowRef> Updates(void (*answer)(WindowRef) = nullptr) {
        std::vector<WindowRef> windows;
        for (int i = 0; i < 20; ++i) {
            EventRecord e{};
            if (!WaitNextEvent(everyEvent, &e, 0, nullptr))
                break;
            if (e.what != updateEvt)
                continue;
            auto* w = reinterpret_cast<WindowRef>(e.message);
            windows.push_back(w);
            if (answer) {
                BeginUpdate(w);
                answer(w);
                EndUpdate(w);
            }
        }
        return windows;
    }

    // Paints the whole window black: only what the update allows is drawn.
    static void PaintAll(WindowRef w) {
        CGrafPtr saved;
        GDHandle savedDevice;
        GetGWorld(&saved, &savedDevice);
        SetPortWindowPort(w);
        const RGBColor black = Color(0x000000);
        RGBForeColor(&black);
        Rect all{};
        GetWindowPortBounds(w, &all);
        PaintRect(&all);
        SetGWorld(saved, savedDevice);
    }

    std::vector<WindowRef> made_;
};

TEST_F(UpdateEventsTest, TwoInvalidAreasComeBackAsOneUpdateThatDrawsTheirUnion) {
    WindowRef w = Make();
    // Two areas apart, wider than high and higher than wide.
    const Rect wide{10, 20, 30, 120};  // v 10-30, h 20-120
    const Rect tall{40, 180, 120, 200}; // v 40-120, h 180-200
    InvalWindowRect(w, &wide);
    InvalWindowRect(w, &tall);
    EXPECT_EQ(Updates(&PaintAll), std::vector<WindowRef>{w});
    CGrafPtr port = GetWindowPort(w);
    EXPECT_EQ(PixelOf(port, 21, 11), 0x000000u);  // inside the first area
    EXPECT_EQ(PixelOf(port, 119, 29), 0x000000u); // its far corner
    EXPECT_EQ(PixelOf(port, 190, 100), 0x000000u); // inside the second
    EXPECT_EQ(PixelOf(port, 190, 20), 0xFFFFFFu);  // above the second, beside the first
    EXPECT_EQ(PixelOf(port, 60, 100), 0xFFFFFFu);  // below the first
    EXPECT_EQ(PixelOf(port, 121, 15), 0xFFFFFFu);  // just right of the first
    // Answered: nothing more comes.
    EXPECT_TRUE(Updates().empty());
}

TEST_F(UpdateEventsTest, MoreInvalidationWhileTheUpdateWaitsJoinsIt) {
    WindowRef w = Make();
    const Rect first{5, 5, 15, 25};
    InvalWindowRect(w, &first);
    // The loop turns it into an event, which waits behind a key the user typed meanwhile.
    EventRecord e{};
    EXPECT_EQ(fv::events::WaitForPostAfter(fv::events::PostCount(), 0), noErr);
    ASSERT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
    const Rect second{100, 200, 125, 230};
    InvalWindowRect(w, &second);
    // The loop idles again (as one waiting for the mouse does): the waiting update stands
    // for both areas.
    const EventTypeSpec mouseUp{kEventClassMouse, kEventMouseUp};
    EventRef none = nullptr;
    EXPECT_EQ(ReceiveNextEvent(1, &mouseUp, 0, true, &none), eventLoopTimedOutErr);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
    EventRef key = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, kEventAttributeUserEvent, &key);
    const unsigned char ch = 'a';
    SetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    PostEventToQueue(GetMainEventQueue(), key, kEventPriorityStandard);
    ReleaseEvent(key);

    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
    EXPECT_EQ(e.what, keyDown) << "the user's key comes before the update";
    EXPECT_EQ(Updates(&PaintAll), std::vector<WindowRef>{w});
    EXPECT_EQ(PixelOf(GetWindowPort(w), 10, 10), 0x000000u);
    EXPECT_EQ(PixelOf(GetWindowPort(w), 215, 110), 0x000000u);
    EXPECT_EQ(PixelOf(GetWindowPort(w), 100, 60), 0xFFFFFFu);
}

TEST_F(UpdateEventsTest, WhatNeedsNoDrawingBringsNoUpdate) {
    struct Case {
        const char* what;
        void (*act)(WindowRef);
    };
    static const Rect sArea{20, 30, 60, 90};
    const Case cases[] = {
        {"made valid again", [](WindowRef w) {
             InvalWindowRect(w, &sArea);
             ValidWindowRect(w, &sArea);
         }},
        {"drawn at once", [](WindowRef w) {
             InvalWindowRect(w, &sArea);
             BeginUpdate(w);
             EndUpdate(w);
         }},
        {"hidden", [](WindowRef w) {
             HideWindow(w);
             InvalWindowRect(w, &sArea);
         }},
        {"outside the window", [](WindowRef w) {
             const Rect outside{300, 400, 320, 420};
             InvalWindowRect(w, &outside);
         }},
        {"validated after the loop posted its update", [](WindowRef w) {
             InvalWindowRect(w, &sArea);
             fv::events::WaitForPostAfter(fv::events::PostCount(), 0);
             ValidWindowRect(w, &sArea);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRef w = Make();
        c.act(w);
        EXPECT_TRUE(Updates().empty());
        EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
    }
}

TEST_F(UpdateEventsTest, AnUnansweredUpdateIsAskedAgainOnlyWhenMoreBecomesInvalid) {
    WindowRef w = Make();
    const Rect area{20, 30, 60, 90};
    InvalWindowRect(w, &area);
    EXPECT_EQ(Updates(), std::vector<WindowRef>{w}) << "given once, not over and over";
    const Rect more{70, 150, 80, 160};
    InvalWindowRect(w, &more);
    EXPECT_EQ(Updates(&PaintAll), std::vector<WindowRef>{w});
    // The answer drew what the first update left as well.
    EXPECT_EQ(PixelOf(GetWindowPort(w), 40, 30), 0x000000u);
    EXPECT_EQ(PixelOf(GetWindowPort(w), 155, 75), 0x000000u);
}

TEST_F(UpdateEventsTest, EachWindowGetsItsOwnUpdateFrontFirst) {
    WindowRef back = Make(100, 80);
    WindowRef front = Make(400, 300);
    SelectWindow(front);
    const Rect area{10, 10, 20, 40};
    InvalWindowRect(back, &area);
    InvalWindowRect(front, &area);
    EXPECT_EQ(Updates(&PaintAll), (std::vector<WindowRef>{front, back}));
}

TEST_F(UpdateEventsTest, FlushingTheUsersEventsKeepsTheUpdateAndDisposingTheWindowTakesIt) {
    WindowRef w = Make();
    const Rect area{20, 30, 60, 90};
    InvalWindowRect(w, &area);
    fv::events::WaitForPostAfter(fv::events::PostCount(), 0);
    ASSERT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);

    DisposeWindow(w);
    made_.clear();
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u) << "no update for a window gone";
}

} // namespace
