/*
 * Catches Command-W among the key presses sent to its host and closes the front window through a
 * timer. The key handler only picks the window and arms the timer; the close command runs later
 * from the event loop.
 */
#include "core/messages/CDefaultCommandKeyAttachment.h"

#include "classlib/LWindow.h"
#include "core/messages/ShowDlog.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/EventQueue.h"

namespace {

// The window is closed from the event loop, once the key's handling is over: the window may
// own the attachment that is handling the key.
void CloseWindowLater(EventLoopTimerRef timer, void* userData) {
    RemoveEventLoopTimer(timer);
    // The timer carries the WindowRef and looks the window object up again, because the window may
    // have gone since the key press.
    if (LWindow* window = LWindow::FetchWindowObject(static_cast<WindowRef>(userData)))
        window->ProcessCommand(cmd_Close);
}

} // namespace

CDefaultCommandKeyAttachment::CDefaultCommandKeyAttachment(long message, unsigned char executeHost)
    : LAttachment(message, executeHost != 0) {}

void CDefaultCommandKeyAttachment::ExecuteSelf(long message, void* param) {
    mExecuteHost = true;
    if (message != msg_KeyPress || !param)
        return;
    const auto& event = *static_cast<const EventRecord*>(param);
    const unsigned char ch = static_cast<unsigned char>(event.message & charCodeMask);
    if (!(event.modifiers & cmdKey) || (ch != 'W' && ch != 'w'))
        return;
    LWindow* window = LWindow::FetchWindowObject(FrontWindow());
    if (!window || GetWindowKind(window->GetMacWindow()) != kFrameworkWindowKind ||
        !window->HasAttribute(windAttr_CloseBox))
        return;
    EventLoopTimerRef timer = nullptr;
    // With delay and interval both 0 the timer fires once, on a later pass of the loop.
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0, CloseWindowLater, window->GetMacWindow(),
                          &timer);
    // Keeps the host from handling the same key; the next message sets it back to true.
    mExecuteHost = false;
}
