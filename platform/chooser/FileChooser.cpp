/*
 * Decides which chooser serves a request, from the mode and the fallback kept in two file-wide
 * variables. The portal's code is reached through a symbol looked up at run time. Only its kAbsent
 * outcome lets a request go on to the fallback; a cancelled or failed portal chooser is final.
 */
#include "chooser/FileChooser.h"

#include "chooser/portal/PortalChooser.h"
#include "toolbox/LazyLibrary.h"
#include "toolbox/MacErrors.h"

namespace fv::chooser {

namespace {

FallbackChooser sFallback = nullptr;
ChooserMode sMode = ChooserMode::kPortalThenWindow;

// A portal that cannot be loaded is one that is not there.
PortalOutcome AskPortal(const ChooserRequest& request, ChooserReply& reply, OSStatus& status) {
    static fv::loader::LazyLibrary sLibrary(kFvPortalLibrary);
    auto ask = reinterpret_cast<decltype(&FvAskPortal)>(sLibrary.Symbol(kFvPortalEntry));
    return ask ? ask(request, reply, status) : PortalOutcome::kAbsent;
}

} // namespace

void SetFallbackChooser(FallbackChooser chooser) {
    sFallback = chooser;
}

void SetChooserMode(ChooserMode mode) {
    sMode = mode;
}

OSStatus RunChooser(const ChooserRequest& request, ChooserReply& reply) {
    if (sMode != ChooserMode::kWindowOnly) {
        OSStatus status = noErr;
        switch (AskPortal(request, reply, status)) {
        case PortalOutcome::kAnswered:
        case PortalOutcome::kFailed:
            return status;
        case PortalOutcome::kAbsent:
            break;
        }
        // Under kPortalOnly an absent portal ends in fnfErr even when a fallback is registered.
        if (sMode == ChooserMode::kPortalOnly)
            return fnfErr;
    }
    if (!sFallback)
        return fnfErr;
    return sFallback(request, reply);
}

} // namespace fv::chooser
