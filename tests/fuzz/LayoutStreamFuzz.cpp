// Window layouts as the reanimator reads them: every class the layouts may name is
// registered; a damaged stream must end in the class library's exception, never a crash. A
// window read whole is drawn and its controls are offered a click and a key. A window built
// from a damaged layout may lack a pane its own code asks for: that is the class library's
// exception too, which the source's entry turns into a failed call, so the click and the key
// are taken as the entry takes them.
#include "classlib/LDialogBox.h"
#include "classlib/LDataStream.h"
#include "classlib/LException.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "toolbox/EventQueue.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<LDialogBox>();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        // The framework's dialogs, the information window, the separator and its controls.
        fv::ui::RunClassRegistrations();
        return true;
    }();
    (void)registered;
    if (size > 1 << 16)
        return 0;
    LDataStream stream(const_cast<uint8_t*>(data), SInt32(size));
    std::unique_ptr<LPane> root;
    try {
        root.reset(UReanimator::ObjectsFromStream(&stream, nullptr));
    } catch (const LException&) {
        return 0;
    }
    if (auto* window = dynamic_cast<LWindow*>(root.get())) {
        window->Show();
        window->UpdatePort();
        // Every pane takes a click at its top-left corner and the window a key.
        window->ForEachPane([](LPane* pane) {
            Rect frame{};
            pane->CalcPortFrameRect(frame);
            SMouseDownEvent click{};
            click.wherePort = Point{frame.top, frame.left};
            click.macEvent.what = mouseDown;
            try {
                pane->Click(click);
            } catch (const LException&) {
            }
        });
        EventRecord key{};
        key.what = keyDown;
        key.message = '7';
        try {
            if (LCommander* target = LCommander::GetTarget())
                target->ProcessKeyPress(key);
        } catch (const LException&) {
        }
        LCommander::SwitchTarget(nullptr);
    }
    root.reset();
    FlushEventQueue(GetMainEventQueue());
    return 0;
}
