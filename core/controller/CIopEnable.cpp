#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until enabling is built: the source refuses to enable.
short CIop::Enable() { return unimpErr; }
void CIop::Disable() {}
short CIop::GetMainUIWindowID() { return 128; }
void CIop::Idle(LTimerTask*) {}
void CIop::HandleMessage(long, unsigned long, unsigned long) {}
void CIop::InstallEventHandlers() {}
void CIop::RemoveEventHandlers() {}
OSStatus CIop::DoSuspend(EventHandlerCallRef, EventRef) { return eventNotHandledErr; }
OSStatus CIop::DoResume(EventHandlerCallRef, EventRef) { return eventNotHandledErr; }
OSStatus CIop::DoKeyDown(EventHandlerCallRef, EventRef) { return eventNotHandledErr; }
OSStatus CIop::HandleShowMessage(EventHandlerCallRef, EventRef) { return eventNotHandledErr; }
Boolean CIop::ObeyCommand(CommandT command, void* param) {
    return LCommander::ObeyCommand(command, param);
}
