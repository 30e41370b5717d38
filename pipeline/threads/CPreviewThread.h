// The worker that reads a preview into the device's preview buffer, one band at a time, each
// time it is resumed.
#pragma once

#include "pipeline/threads/CDeviceWorker.h"

class CPreviewThread : public CDeviceWorker {
public:
    CPreviewThread(CScanner* scanner, unsigned long options, unsigned long stackSize)
        : CDeviceWorker(scanner, options, stackSize) {}
    void* Run() override;
};
