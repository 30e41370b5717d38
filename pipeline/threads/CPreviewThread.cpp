#include "pipeline/threads/CPreviewThread.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StBundleRes.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <algorithm>

namespace {
// The worker gives the processor away at most this often between bands.
constexpr UInt32 kYieldTicks = 30;
constexpr uint64_t kMicrosPerTick = 1000000 / 60 + 1;

void SendToAll(long code, unsigned long first, unsigned long last) {
    CMessageSender::GetCurrentSender()->SendMessage(nullptr, code, first, last);
}
} // namespace

void* CPreviewThread::Run() {
    for (;;) {
        RunOnePreview();
        Suspend();
    }
}

void CPreviewThread::RunOnePreview() {
    short error = 0;
    try {
        ReadPreview(error);
    } catch (...) {
        // A throw from the device or the image ends the preview; the error the loop had
        // reached is the one kept.
    }
    StCurResAndSetFVResFile resFile;
    mScanner->SetScanError(error);
    mScanner->FinishScan();
    SendToAll(kMsgPreviewRows, 0, 0);
}

void CPreviewThread::ReadPreview(short& error) {
    StCurResAndSetFVResFile resFile;
    mScanner->ClearScanError();
    CImage* image = nullptr;
    mScanner->GetPreviewImage(&image);

    {
        StDisableErr noAlerts;
        StStopMainThread stopMain(CThread::GetMainThreadID());
        error = mScanner->StartPreview(!(image && image->GetImageClass() == kImageClassFilmZoom));
        if (error != 0)
            CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgShowAlert,
                                                            (unsigned long)(long)error, 0, 0);
    }
    if (error != 0)
        return;

    const long bandLines = std::max<long>(1, mScanner->GetBandPixel(true));
    SScanInfo info{};
    mScanner->GetScanInfo(&info);
    const unsigned long rowBytes = info.rowBytes;
    const double height = std::clamp(info.height, 0.0, 4294967295.0);
    unsigned long remaining = (unsigned long)height;
    short previewLines = 0;
    unsigned char* const buffer = mScanner->GetPreviewImage(&previewLines);
    // The device writes its own rows into the preview buffer, which holds rows of the output
    // width: rows wider than those would run past it.
    if (remaining != 0 && (!buffer || rowBytes > mScanner->GetImageWidthBytes())) {
        error = paramErr;
        return;
    }
    unsigned char* write = buffer;

    // Give the processor away once before the first band, for at least one tick: after a
    // round of the other threads, what is left of the tick is waited out on the clock.
    const UInt32 start = TickCount();
    CThread::Yield(nullptr);
    while (TickCount() == start)
        fv::clock::WaitMicros(kMicrosPerTick);
    UInt32 nextYield = 0;

    while (remaining != 0) {
        if (TickCount() > nextYield) {
            CThread::Yield(nullptr);
            nextYield = TickCount() + kYieldTicks;
        }
        {
            StCurResAndSetFVResFile bandResFile;
            error = mScanner->GetScanError();
        }
        if (error == 0) {
            StStopMainThread stopMain(CThread::GetMainThreadID());
            const unsigned long n = std::min<unsigned long>((unsigned long)bandLines, remaining);
            error = mScanner->ContinueScan(long(n), write);
            if (error == 0) {
                remaining -= n;
                if (image) {
                    CImage* current = nullptr;
                    const long first = mScanner->GetPreviewImage(&current);
                    const long last = first + long(n);
                    error = short(image->SetRawData(first, last, buffer));
                    if (error == 0) {
                        error = image->ImageProcessing(first, last, 0, 1);
                        write += rowBytes * n;
                        mScanner->SetPreviewLineCount(last);
                        if (remaining == 0)
                            mScanner->FinishScan();
                        SendToAll(kMsgPreviewRows, (unsigned long)first, (unsigned long)last);
                    }
                    if (error != 0)
                        ShowMessage(error, nullptr, 0, 1);
                } else {
                    write += rowBytes * n;
                    short lines = 0;
                    mScanner->GetPreviewImage(&lines);
                    mScanner->SetPreviewLineCount(long(lines) + long(n));
                    if (remaining == 0)
                        mScanner->FinishScan();
                }
            }
        }
        if (error != 0) {
            mScanner->SetScanError(error);
            break;
        }
    }
}
