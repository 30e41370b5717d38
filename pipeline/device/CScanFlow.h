// The scan-flow table: for every scan purpose, light path and colour mode, the format the
// device delivers and the corrections applied on the way to the image. CScanFlow selects the
// current row; one instance exists at a time.
#pragma once

#include <cstdint>

// Colour-mode flags of a header (one per colour mode of private capability 0x8001).
enum : uint32_t {
    kFlowColor24 = 0x1,
    kFlowColor48 = 0x2,
    kFlowGray8 = 0x10,
    kFlowGray16 = 0x20,
    kFlowBlackWhite = 0x1000,
};

// The key of a look-up: purpose kind (0-2 preview, 3-5 final-zoom preview, 6-8 final scan,
// 9-10 multi-photo final scan), film flag, colour-mode flag.
struct SFlowHeader {
    uint32_t kind;
    uint32_t film;
    uint32_t colorMode;
};

struct SScanFlow {
    uint32_t kind;
    uint32_t film;
    uint32_t colorModes; // the colour-mode flags the row serves
    uint32_t masking;
    uint32_t secondGamma;
    uint32_t deviceFormat; // 0 colour 24, 1 colour 48, 2 gray 8, 3 gray 16, 4 line art
    uint32_t widening;
    uint32_t softMasking;
    uint32_t softGamma;
    uint32_t toGray;
    uint32_t toBlackWhite;
};

// Rows may be adjusted in place by their readers.
extern SScanFlow sScanFlow[];
extern const uint32_t sNumOfScanFlow;

class CScanFlow {
public:
    // Replaces (deletes) the current instance.
    CScanFlow();
    ~CScanFlow();
    CScanFlow(const CScanFlow&) = delete;
    CScanFlow& operator=(const CScanFlow&) = delete;

    static CScanFlow* GetScanFlow() { return sCurrentScanFlow; }
    SScanFlow* GetCurrent() const { return mCurrent; }
    // The first row of the header's kind and film flag that serves its colour mode; null
    // when none does.
    static SScanFlow* Get(const SFlowHeader& header);
    // Makes that row (or none) current and answers it.
    SScanFlow* Change(const SFlowHeader& header);

private:
    static CScanFlow* sCurrentScanFlow;
    SScanFlow* mCurrent = nullptr;
};
