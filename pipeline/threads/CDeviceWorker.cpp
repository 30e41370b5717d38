/*
 * Pulls the scan through one reused buffer, measuring each band by how far the device's line count
 * moved, not by what was asked for. The main thread is held only for the device read, so delivery
 * and yielding run outside that hold. KeepError records a status only when no earlier error is
 * pending.
 */
#include "pipeline/threads/CDeviceWorker.h"

#include "pipeline/device/CScanner.h"
#include "toolbox/Timer.h"

#include <vector>

namespace {
constexpr UInt32 kYieldTicks = 30;
}

short CDeviceWorker::ReadBands(long bandLines,
                               const std::function<bool(unsigned char*, unsigned long)>& deliver) {
    SScanInfo info{};
    mScanner->GetScanInfo(&info);
    const unsigned long height = info.height > 0 ? (unsigned long)(info.height) : 0;
    if (bandLines < 1)
        bandLines = 1;
    std::vector<unsigned char> band(size_t(bandLines) * info.rowBytes);
    UInt32 lastYield = TickCount();
    short status = 0;
    while (status == 0 && mScanner->GetLinesRead() < height && mScanner->GetScanError() == 0) {
        const unsigned long before = mScanner->GetLinesRead();
        {
            StStopMainThread stopMain(CThread::GetMainThreadID());
            status = mScanner->ContinueScan(bandLines, band.data());
        }
        const unsigned long got = mScanner->GetLinesRead() - before;
        if (status == 0 && got > 0 && !deliver(band.data(), got))
            break;
        if (TickCount() - lastYield >= kYieldTicks) {
            CThread::Yield(nullptr);
            lastYield = TickCount();
        }
    }
    // A loop ended by a pending scan error still has status 0, so that error is fetched here.
    if (status == 0)
        status = mScanner->GetScanError();
    return status;
}

void CDeviceWorker::KeepError(short status) {
    if (status != 0 && mScanner->GetScanError() == 0)
        mScanner->SetScanError(status);
}
