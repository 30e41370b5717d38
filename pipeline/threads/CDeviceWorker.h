// What the preview and scan workers share while the full preview and final-scan chains are
// still to come: one pass that reads the device band by band, with the main thread stopped
// around every device read, yielding at most every 30 ticks, and the scan error as the way
// out. The pass ends the scan on the device whatever happens.
#pragma once

#include "core/runtime/CThread.h"

#include <functional>

class CScanner;

class CDeviceWorker : public CThread {
public:
    CDeviceWorker(CScanner* scanner, unsigned long options, unsigned long stackSize)
        : CThread(options, stackSize), mScanner(scanner) {}

protected:
    // Reads bands of `bandLines` device lines until the device's scan height is read; each
    // band goes to `deliver` (rows, count), which answers false to stop. Returns the status.
    short ReadBands(long bandLines, const std::function<bool(unsigned char*, unsigned long)>& deliver);
    // A failing start or read becomes the scan error, unless one is pending already.
    void KeepError(short status);

    CScanner* mScanner;
};
