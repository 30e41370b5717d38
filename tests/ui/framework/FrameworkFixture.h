// A small world for the window framework's tests: a top commander (as the scan controller is)
// carrying the edit-confirmation attachment, the class library's dispatcher, and helpers that
// build windows and run the posted events.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LListener.h"
#include "classlib/LPushButton.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "ui/framework/CFVEditConfirmAttachment.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fv::test {

inline std::string TextOf(const LPane* pane) {
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

class TopCommander : public LCommander, public LEventDispatcher {
public:
    TopCommander() { LCommander::SetTopCommander(this); }
    ~TopCommander() override {
        if (LCommander::GetTopCommander() == this)
            LCommander::SetTopCommander(nullptr);
    }
};

// Records every message it hears; with `reject` it sets the result of a 'CoDc' record.
class MessageLog : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
        messages.push_back(inMessage);
        if (inMessage == CFVEditText::msg_Confirm) {
            auto* record = static_cast<SFVEditConfirm*>(ioParam);
            interactive.push_back(record->interactive);
            Str255 text;
            record->field->GetDescriptor(text);
            confirmedTexts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
            if (reject)
                record->result = true;
        }
    }
    int Count(MessageT inMessage) const {
        int n = 0;
        for (MessageT m : messages)
            n += m == inMessage;
        return n;
    }
    std::vector<MessageT> messages;
    std::vector<bool> interactive;
    std::vector<std::string> confirmedTexts;
    bool reject = false;
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        FlushEventQueue(GetMainEventQueue());
        fv::events::SetInputState(Point{0, 0}, 0, false);
        CFVWindow::Initialize();
        confirm_ = new CFVEditConfirmAttachment(msg_Event, true);
        top_.AddAttachment(confirm_, nullptr, true);
    }
    void TearDown() override {
        FlushEventQueue(GetMainEventQueue());
        for (WindowRef w : hostWindows_)
            DisposeWindow(w);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
    }

    // A document window of the framework with a close box, made in code and finished.
    CFVWindow* NewWindow(short width = 240, short height = 120,
                         WindowClass windowClass = kDocumentWindowClass) {
        SPaneInfo pane{};
        pane.paneID = 'Win ';
        pane.width = width;
        pane.height = height;
        pane.left = 60;
        pane.top = 80;
        SWindowInfo info;
        info.windowClass = windowClass;
        info.attributes = windAttr_Targetable | windAttr_Enabled | windAttr_CloseBox;
        return new CFVWindow(pane, info, &top_);
    }
    static SPaneInfo PaneIn(LView* view, PaneIDT id, short left, short top, short width,
                            short height) {
        return PaneInfoIn(view, id, left, top, width, height);
    }
    // A window of the host (not the class library's), shown in front.
    WindowRef NewHostWindow(WindowClass windowClass) {
        Rect bounds{300, 300, 380, 460};
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(windowClass, kWindowNoAttributes, &bounds, &w), noErr);
        ShowWindow(w);
        SelectWindow(w);
        hostWindows_.push_back(w);
        return w;
    }
    // Dispatches the posted events through the class library, as the host's loop hands them.
    void RunEvents(int rounds = 20) {
        for (int i = 0; i < rounds && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
    }
    static void PostClickAt(Point global) {
        PostMouse(kEventMouseDown, global);
        PostMouse(kEventMouseUp, global);
    }

    fv::clock::ScopedSimulatedTime simulated_;
    TopCommander top_;
    CFVEditConfirmAttachment* confirm_ = nullptr;
    std::vector<WindowRef> hostWindows_;
};

} // namespace fv::test
