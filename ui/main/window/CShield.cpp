// The input shield of the scanning window.
#include "ui/main/window/CShield.h"

#include "classlib/LCommander.h"
#include "classlib/LWindow.h"
#include "core/runtime/CMessageSender.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"

CShield::CShield(LWindow* hostWindow) : LAttachment(kEventMessage, true), mHostWindow(hostWindow) {}

void CShield::ExecuteSelf(MessageT, void* ioParam) {
    SetExecuteHost(true);
    auto* event = static_cast<EventRecord*>(ioParam);
    if (!event)
        return;
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    long pending = bus->GetMsgQCount();
    // Only the head of the queue counts: a pending thumbnail check or crop release alone
    // leaves the window usable.
    if (pending > 0 && mIgnoreCodes.ContainsItem(static_cast<unsigned long>(bus->GetNextMessage())))
        pending = 0;
    if (pending == 0)
        return;

    switch (event->what) {
    case keyDown:
        if (!LCommander::GetTarget())
            return;
        // The host's menu shortcuts stay the host's.
        if ((event->modifiers & cmdKey) &&
            MenuKey(static_cast<CharParameter>(event->message & charCodeMask)) != 0)
            return;
        SetExecuteHost(false);
        return;
    case autoKey:
        if (LCommander::GetTarget())
            SetExecuteHost(false);
        return;
    case mouseDown: {
        WindowRef window = nullptr;
        const WindowPartCode part = FindWindow(event->where, &window);
        if (part == inContent && mHostWindow && window == mHostWindow->GetMacWindow() &&
            mHostWindow->IsActive())
            SetExecuteHost(false);
        return;
    }
    default:
        return;
    }
}
