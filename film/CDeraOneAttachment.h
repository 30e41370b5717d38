// The infrared dust-removal step of the final-scan thread. With the film adapter in use and
// dust removal on, it takes the start of the scan over: it scans the visible image and then an
// infrared image of the same area (wider by a tenth of an inch, resampled to the visible
// resolution) into two private temporary files, has the infrared library correct the visible
// file, and serves the thread's chunk reads from the corrected file. The visible scan's lines
// get the corrections the final chain leaves to this step on this path (gray conversion,
// software masking, the tone curves and colour matching, as the scan flow and the host's
// settings ask) before they are written, so the library cleans the image the host will get.
//
// The temporary files are the process's own (created exclusively, readable by their owner
// alone, in the private folder for temporary files): the infrared file never outlives the
// start, the visible one is removed at the scan's end, on an error and on a cancel.
#pragma once

#include "classlib/LAttachment.h"
#include "colorsync/ColorSync.h"
#include "core/messages/MessageCodes.h"
#include "irclean/Dera1.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/imageops/SImageParam.h"
#include "pipeline/processing/CBandFile.h"

#include <cstdint>
#include <memory>

namespace fv::film {
class CleaningReduction;
}

class CDeraOneAttachment : public LAttachment {
public:
    static constexpr const char* kVisibleFile = "~VisFile.tmp";
    static constexpr const char* kInfraredFile = "~IrFile.tmp";
    // A frame asked for below the cleaning scan's resolution: the pictures at the output size
    // and the merged result the host reads.
    static constexpr const char* kReducedFile = "~VisReduced.tmp";
    static constexpr const char* kResultFile = "~VisResult.tmp";
    static constexpr uint16_t kDeraOff = 3;

    explicit CDeraOneAttachment(CScanner* scanner);
    ~CDeraOneAttachment() override;
    CScanner* GetScanner() const { return mScanner; }

    // Both scans, the library and its result: 0 or an error.
    short HandleStartScan();
    // Scans one image of src pixels into `file`, resampled to dst; the visible scan may report
    // a gray result. With `reduction` the visible lines come in linear light and go through the
    // film's tone curve here, and the reduction takes each of them. 0 or an error (the file then
    // removed).
    short Scan(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
               uint8_t& scanClass, uint8_t& bitsPerPixel, uint32_t& rowBytes, bool infrared,
               CBandFile& file, fv::film::CleaningReduction* reduction = nullptr);
    // The next rows of the corrected file.
    short HandleReadScan(uint32_t rows, uint32_t rowBytes, unsigned char* buffer);

    // The per-line corrections of the visible scan, by the scan-flow row and the scanner's
    // settings taken when the scan starts (TakeCorrections). Each leaves the line as it was
    // when it cannot run; gray conversion packs the line and changes its bits.
    void TakeCorrections();
    void SoftConvertGray(SImageParam* line) const;
    void SoftMasking(SImageParam* line) const;
    void SoftGamma(SImageParam* line) const;
    void SoftColorSync(SImageParam* line) const;
    // The film's tone curve as the device applies it to 16-bit samples (each sample through
    // its colour's table, a gray sample through the green one); no change without the tables.
    void DeviceTone(SImageParam* line) const;

    static uint8_t DeraProgressProc(uint8_t percent);
    // Progress between the infrared scan and 80 %; answers 1 (stop) once the scan has an
    // error, such as the user's cancel.
    uint8_t DeraProgressSelf(uint8_t percent);
    static CDeraOneAttachment* GetCurrentDeraObject() { return sCurDeraObj; }

    // --- The rules of the step ------------------------------------------------------------
    // The library's result after both scans: 0, 2 and 3 succeed, 21 succeeds only for a pair
    // whose sizes match (an image too small to clean), 1 and 128 are a cancel (-128), 80 is
    // memory (-108), anything else -20005.
    static short MapResult(uint8_t code, bool pairMatches);
    // Correction level of the dust-removal setting: 1 -> 1, 2 -> 0, 0 -> 2, else 1.
    static uint16_t CorrectionLevel(uint16_t setting);
    // 20 MiB from 2400 dpi on, else 10 MiB.
    static uint32_t MemoryBudget(uint32_t xResolution, uint32_t yResolution);
    // The two records from the visible scan's information (after both scans), its row bytes,
    // channels and bits, and the film adapter's left edge at the x resolution.
    static void MakeRecords(const SScanInfo& visible, uint32_t visibleRowBytes, uint8_t channels,
                            uint8_t bitsPerPixel, double adapterLeft, bool negative,
                            tagDERA1_IMAGE_INFO& vis, tagDERA1_IMAGE_INFO& ir);
    // Whether the two files hold the images their records describe.
    static bool PairMatches(const tagDERA1_IMAGE_INFO& vis, uint64_t visBytes,
                            const tagDERA1_IMAGE_INFO& ir, uint64_t irBytes);

protected:
    void ExecuteSelf(MessageT message, void* param) override;

private:
    bool Active() const;
    void DeleteResult();

    void CorrectLine(SImageParam* line) const;

    CScanner* mScanner;
    // The corrections in force for the visible scan; the colour world only while it runs.
    SScanFlow mRow{};
    uint16_t* mTone[3] = {};
    uint16_t mColorSetting = 0;
    CMWorldRef mColorWorld = nullptr;
    std::unique_ptr<CBandFile> mResult;
    uint64_t mReadPosition = 0;
    uint32_t mBase = 0;
    uint32_t mSpan = 0;
    static CDeraOneAttachment* sCurDeraObj;
};
