#include "pipeline/threads/CScanThread.h"

#include "pipeline/device/CScanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

void* CScanThread::Run() {
    for (;;) {
        short status = mScanner->StartScan();
        if (status == 0) {
            SScanInfo info{};
            mScanner->GetScanInfo(&info);
            std::vector<unsigned char> row(mScanner->GetImageWidthBytes());
            const size_t copy = std::min<size_t>(row.size(), info.rowBytes);
            status = ReadBands(1, [&](unsigned char* band, unsigned long) {
                std::memcpy(row.data(), band, copy);
                return !mScanner->AppendImageData(row.data());
            });
            mScanner->FinishScan();
        }
        KeepError(status);
        Suspend();
    }
}
