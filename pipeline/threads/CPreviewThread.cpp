#include "pipeline/threads/CPreviewThread.h"

#include "pipeline/device/CScanner.h"

#include <algorithm>
#include <cstring>

void* CPreviewThread::Run() {
    for (;;) {
        short status = mScanner->StartPreview(true);
        if (status == 0) {
            SScanInfo info{};
            mScanner->GetScanInfo(&info);
            const unsigned long rowBytes = mScanner->GetImageWidthBytes();
            const unsigned long copy = std::min<unsigned long>(rowBytes, info.rowBytes);
            short ready = 0;
            unsigned char* preview = mScanner->GetPreviewImage(&ready);
            unsigned long row = 0;
            status = ReadBands(mScanner->GetBandPixel(true), [&](unsigned char* band,
                                                                 unsigned long lines) {
                for (unsigned long i = 0; i < lines && row < info.height; ++i, ++row)
                    std::memcpy(preview + row * rowBytes, band + i * info.rowBytes, copy);
                mScanner->SetPreviewLineCount(long(row));
                return true;
            });
            mScanner->FinishScan();
        }
        KeepError(status);
        Suspend();
    }
}
