// The worker that reads a preview: each time the device resumes it, it reads the whole preview
// band by band into the device's preview buffer, hands every band to the preview image, which
// renders it, and tells the windows which rows are new, so the preview shows while it is being
// scanned. At the end it tells them the preview is over and suspends itself.
#pragma once

#include "core/runtime/BusMessages.h"
#include "pipeline/threads/CDeviceWorker.h"

// Its messages: kMsgShowAlert (error, 0) when the preview could not start; kMsgPreviewRows for
// every band, rows first .. last - 1 ready and rendered, (0, 0) ending the preview whether it
// succeeded or not.

class CPreviewThread : public CDeviceWorker {
public:
    // Created suspended; the device resumes it for each preview.
    CPreviewThread(CScanner* scanner, unsigned long options, unsigned long stackSize)
        : CDeviceWorker(scanner, options, stackSize) {}
    CPreviewThread(CScanner* scanner, long stackSize)
        : CDeviceWorker(scanner, kCreateOptions, (unsigned long)stackSize) {}
    void* Run() override;

private:
    static constexpr unsigned long kCreateOptions = 5; // created suspended, create if needed
    // One preview, from the start to the end message; the scan error tells how it ended.
    void RunOnePreview();
    // The start and the band loop; `error` holds the error that stopped them (0 when every
    // row was read), also when they end by a throw.
    void ReadPreview(short& error);
};
