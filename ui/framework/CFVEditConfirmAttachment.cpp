/*
 * Looks at each mouse-down before the host does and, for a click in an active window but outside
 * the dirty target field, lets Confirm decide whether the host goes on.
 */
#include "ui/framework/CFVEditConfirmAttachment.h"

#include "classlib/LCommander.h"
#include "classlib/LWindow.h"
#include "ui/framework/CFVEditText.h"

void CFVEditConfirmAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
    // Set again at every message, so that one dropped click does not hold back later events.
    SetExecuteHost(true);
    if (inMessage != msg_Event || !ioParam)
        return;
    const auto& event = *static_cast<const EventRecord*>(ioParam);
    if (event.what != mouseDown)
        return;

    WindowRef macWindow = nullptr;
    FindWindow(event.where, &macWindow);
    LWindow* window = LWindow::FetchWindowObject(macWindow);
    if (!window || !window->IsActive())
        return;
    Rect content{};
    GetWindowBounds(macWindow, kWindowContentRgn, &content);
    const SInt32 h = event.where.h - content.left;
    const SInt32 v = event.where.v - content.top;
    if (!window->Contains(h, v))
        return;

    auto* field = dynamic_cast<CFVEditText*>(LCommander::GetTarget());
    if (!field)
        return;
    if (window->FindSubPaneHitBy(h, v) == field)
        return;
    if (field->IsDirty() && field->Confirm(true))
        SetExecuteHost(false);
}
