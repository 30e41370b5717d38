#include "core/runtime/CMessageHandler.h"

#include "core/runtime/CMessageSender.h"

namespace {

// Exists from first use to the end of the process, so handlers with static storage may
// still leave it.
TArray<CMessageHandler*>& Registry() {
    static auto* handlers = new TArray<CMessageHandler*>;
    return *handlers;
}

} // namespace

CMessageHandler::CMessageHandler() {
    Registry().AddItem(this);
}

CMessageHandler::~CMessageHandler() {
    Registry().Remove(this);
    CMessageSender::ForgetHandler(this);
}

const TArray<CMessageHandler*>& CMessageHandler::GetMessageHandlers() {
    return Registry();
}
