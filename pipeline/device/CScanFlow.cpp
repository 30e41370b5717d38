#include "pipeline/device/CScanFlow.h"

// kind, film, colour modes, masking, second gamma, device format, widening, soft masking,
// soft gamma, to gray, to black and white.
SScanFlow sScanFlow[] = {
    {0, 0, 0x3, 0, 2, 0, 3, 1, 2, 0, 0},     {0, 0, 0x30, 0, 2, 0, 3, 0, 2, 1, 0},
    {0, 0, 0x1000, 0, 2, 0, 1, 0, 0, 1, 1},  {6, 0, 0x1, 0, 3, 0, 4, 1, 2, 0, 0},
    {6, 0, 0x2, 0, 1, 1, 0, 1, 2, 0, 0},     {6, 0, 0x10, 0, 3, 2, 4, 0, 2, 0, 0},
    {6, 0, 0x1000, 0, 1, 2, 0, 0, 0, 0, 1},  {9, 0, 0x1, 0, 2, 0, 3, 1, 2, 0, 0},
    {9, 0, 0x10, 0, 2, 2, 3, 0, 2, 0, 0},    {9, 0, 0x1000, 0, 2, 2, 0, 0, 0, 0, 3},
    {1, 0, 0x3, 0, 2, 0, 3, 0, 3, 0, 0},     {7, 0, 0x1, 0, 2, 0, 0, 0, 0, 0, 0},
    {7, 0, 0x2, 0, 1, 1, 0, 0, 3, 0, 0},     {2, 0, 0x3, 0, 2, 0, 3, 0, 2, 0, 0},
    {2, 0, 0x30, 0, 2, 0, 3, 0, 2, 1, 0},    {2, 0, 0x1000, 0, 2, 0, 1, 0, 0, 1, 1},
    {8, 0, 0x1, 0, 1, 1, 0, 0, 2, 0, 0},     {8, 0, 0x2, 0, 1, 1, 0, 0, 2, 0, 0},
    {8, 0, 0x10, 0, 1, 1, 0, 0, 2, 1, 0},    {8, 0, 0x1000, 0, 1, 2, 0, 0, 0, 0, 1},
    {10, 0, 0x1, 0, 2, 0, 0, 0, 0, 0, 0},    {10, 0, 0x10, 0, 2, 2, 0, 0, 0, 0, 0},
    {10, 0, 0x1000, 0, 2, 2, 0, 0, 0, 0, 3}, {0, 1, 0x3, 0, 1, 1, 0, 1, 2, 0, 0},
    {0, 1, 0x30, 0, 1, 1, 0, 0, 2, 1, 0},    {3, 1, 0x1, 0, 5, 1, 0, 1, 2, 0, 0},
    {3, 1, 0x2, 0, 5, 1, 0, 1, 2, 0, 0},     {3, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},
    {3, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},    {6, 1, 0x1, 0, 5, 1, 0, 1, 2, 0, 0},
    {6, 1, 0x2, 0, 5, 1, 0, 1, 2, 0, 0},     {6, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},
    {6, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},    {9, 1, 0x1, 0, 5, 1, 0, 1, 2, 0, 0},
    {9, 1, 0x2, 0, 5, 1, 0, 1, 2, 0, 0},     {9, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},
    {9, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},    {1, 1, 0x3, 0, 1, 1, 0, 0, 3, 0, 0},
    {4, 1, 0x1, 0, 5, 1, 0, 0, 3, 0, 0},     {4, 1, 0x2, 0, 5, 1, 0, 0, 3, 0, 0},
    {7, 1, 0x1, 0, 5, 1, 0, 0, 3, 0, 0},     {7, 1, 0x2, 0, 5, 1, 0, 0, 3, 0, 0},
    {2, 1, 0x3, 0, 1, 1, 0, 0, 2, 0, 0},     {2, 1, 0x30, 0, 1, 1, 0, 0, 2, 1, 0},
    {5, 1, 0x1, 0, 5, 1, 0, 0, 2, 0, 0},     {5, 1, 0x2, 0, 5, 1, 0, 0, 2, 0, 0},
    {5, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},    {5, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},
    {8, 1, 0x1, 0, 5, 1, 0, 0, 2, 0, 0},     {8, 1, 0x2, 0, 5, 1, 0, 0, 2, 0, 0},
    {8, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},    {8, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},
    {10, 1, 0x1, 0, 5, 1, 0, 0, 2, 0, 0},    {10, 1, 0x2, 0, 5, 1, 0, 0, 2, 0, 0},
    {10, 1, 0x10, 0, 5, 1, 0, 0, 2, 1, 0},   {10, 1, 0x20, 0, 5, 1, 0, 0, 2, 1, 0},
    // 16-bit gray final scans of the flatbed: without these rows a final scan the source takes
    // in 16-bit gray found no row and reached the driver with no format at all. As on film and
    // as the flatbed's 8-bit gray of the last colour setting, the device delivers 48-bit colour
    // that the final chain turns to gray.
    {6, 0, 0x20, 0, 1, 1, 0, 0, 2, 1, 0},    {8, 0, 0x20, 0, 1, 1, 0, 0, 2, 1, 0},
};
const uint32_t sNumOfScanFlow = sizeof(sScanFlow) / sizeof(sScanFlow[0]);

CScanFlow* CScanFlow::sCurrentScanFlow = nullptr;

CScanFlow::CScanFlow() {
    delete sCurrentScanFlow;
    sCurrentScanFlow = this;
}

CScanFlow::~CScanFlow() {
    if (sCurrentScanFlow == this)
        sCurrentScanFlow = nullptr;
}

SScanFlow* CScanFlow::Get(const SFlowHeader& header) {
    for (uint32_t i = 0; i < sNumOfScanFlow; ++i) {
        SScanFlow& row = sScanFlow[i];
        if (row.kind == header.kind && row.film == header.film &&
            (row.colorModes & header.colorMode) != 0)
            return &row;
    }
    return nullptr;
}

SScanFlow* CScanFlow::Change(const SFlowHeader& header) {
    mCurrent = Get(header);
    return mCurrent;
}
