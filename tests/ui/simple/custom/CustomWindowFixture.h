// The custom-size window over a purpose item for either class that holds the built-in sizes the
// window takes its templates from (4 x 6 in for print, 640 x 480 for the screen), with the
// framework's resources current, the classes registered and a top commander that confirms the
// edit fields; the window's 'ROsm' verdict is recorded as the opener sees it at once.
#pragma once

#include "core/FrameworkFixture.h"

#include "classlib/LCommander.h"
#include "classlib/LControl.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LListener.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVEditConfirmAttachment.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/simple/custom/CCustomItemWindow.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <functional>
#include <string>
#include <vector>

namespace fv::test {

inline std::string PaneText(const LPane* pane) {
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

inline std::string ItemName(const CSimItem* item) {
    Str255 name;
    item->GetItemName(name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

class CustomTop : public LCommander, public LEventDispatcher {};

// What the opener copies from the verdict.
struct SVerdict {
    bool changed = false;
    uint32_t currentItemID = 0;
    uint32_t currentPurpose = 0;
    std::vector<std::string> print;
    std::vector<std::string> screen;
    std::vector<uint32_t> sameNameIDs;
};

class VerdictLog : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
        if (inMessage != CCustomItemWindow::msg_Result)
            return;
        const auto* data = static_cast<const SCustomItemData*>(ioParam);
        SVerdict v;
        v.changed = data->changed;
        v.currentItemID = data->currentItemID;
        v.currentPurpose = data->currentPurpose;
        for (COutputSizeItem* item : *data->printItems)
            v.print.push_back(ItemName(item));
        for (COutputSizeItem* item : *data->screenItems)
            v.screen.push_back(ItemName(item));
        v.sameNameIDs = data->sameNameIDs;
        verdicts.push_back(v);
        if (onVerdict)
            onVerdict(*data);
    }
    std::vector<SVerdict> verdicts;
    std::function<void(const SCustomItemData&)> onVerdict;
};

class CustomWindowFixture : public FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        fv::ui::RunClassRegistrations();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        top_.AddAttachment(new CFVEditConfirmAttachment(msg_Event, true));
        purpose_ = MakePurpose(0xA0000008);
    }
    void TearDown() override {
        RunEvents();
        for (WindowRef w = GetWindowList(); w; w = GetWindowList()) {
            LWindow* window = LWindow::FetchWindowObject(w);
            if (!window)
                break;
            window->DoClose();
        }
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        CSimItem::Release();
        FrameworkFixture::TearDown();
    }

    // A purpose item with its built-in sizes (free crop, the two templates, one more of each
    // class).
    static CPurposeItem* MakePurpose(uint32_t id) {
        auto* purpose = new CPurposeItem(
            SSimItemDesc(id, 0, "Purpose", UDataType(300u), UDataType(), UDataType(), 0));
        AddSize(purpose, 0x4B000001, "Free Crop", 0, 0, 0, 0);
        AddSize(purpose, 0x41000004, "4 x 6 in", 4800.0, 7200.0, 0, 0xA0000001);
        AddSize(purpose, 0x41000040, "A4", 9921.0, 14031.0, 1, 0xA0000001);
        AddSize(purpose, 0x43004000, "640 x 480", 640.0, 480.0, 5, 0xA3000002);
        AddSize(purpose, 0x43000100, "800 x 600", 800.0, 600.0, 5, 0xA3000002);
        return purpose;
    }
    static COutputSizeItem* AddSize(CSimItem* purpose, uint32_t id, const char* name, double w,
                                    double h, uint32_t units, uint32_t purposeClass) {
        auto* item = new COutputSizeItem(
            SSimItemDesc(id, 0, name, UDataType(w), UDataType(h), UDataType(units), 0));
        item->SetPourType(purposeClass);
        purpose->AddSubItem(item);
        return item;
    }

    CCustomItemWindow* Open(ResIDT layout, uint32_t units, uint32_t resolution,
                            CSimItem* purpose = nullptr) {
        LWindow* made = LWindow::CreateWindow(layout, &top_);
        auto* window = dynamic_cast<CCustomItemWindow*>(made);
        if (!window)
            return nullptr;
        window->AddListener(&log_);
        window->Setup(SUISettingInfo{purpose ? purpose : purpose_, units, resolution});
        window->Show();
        window->Select();
        return window;
    }

    // Dispatches the posted events through the class library, as the host's loop does.
    void RunEvents(int rounds = 200) {
        for (int i = 0; i < rounds && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
        // The repeaters' turn (a deferred close).
        for (int i = 0; i < 3; ++i)
            top_.ProcessNextEvent(0);
    }

    CustomTop top_;
    VerdictLog log_;
    CPurposeItem* purpose_ = nullptr;
};

} // namespace fv::test
