// The receiving side of the message bus: every object that receives numbered messages lists
// this class among its bases and is registered from construction to destruction.
#pragma once

#include "classlib/TArray.h"

class CMessageHandler {
public:
    CMessageHandler();
    // Leaves the registry; messages still queued for it are dropped, never delivered.
    virtual ~CMessageHandler();
    CMessageHandler(const CMessageHandler&) = delete;
    CMessageHandler& operator=(const CMessageHandler&) = delete;

    // Receivers ignore codes they do not know.
    virtual void HandleMessage(long code, unsigned long param1, unsigned long param2) = 0;

    // In order of construction.
    static const TArray<CMessageHandler*>& GetMessageHandlers();
};
