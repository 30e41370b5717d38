// The worker that runs a final scan into the device's line buffer each time it is resumed.
// Attachments (the film subsystem's dust removal) may take its phases over.
#pragma once

#include "classlib/LAttachable.h"
#include "pipeline/threads/CDeviceWorker.h"

class CScanThread : public CDeviceWorker, public LAttachable {
public:
    CScanThread(CScanner* scanner, unsigned long options, unsigned long stackSize)
        : CDeviceWorker(scanner, options, stackSize) {}
    void* Run() override;
};
