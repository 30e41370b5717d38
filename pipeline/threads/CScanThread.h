// The worker that performs one final scan each time the device resumes it: it starts the
// device, copies the whole scan into a spool file, then walks the image band by band through
// the final chain (resampling, corrections, the two-pass backlight correction) and hands the
// finished rows to the device's line buffer, from which the memory transfer serves the host.
//
// Every phase is first offered to the thread's attachments (the infrared dust removal of film
// scans, the multi-scan of the simple mode), which may take it over: see the messages below.
// Cancelling: any thread sets the device's scan error; the thread polls it between chunks and
// bands and while it waits for room in the line buffer, and ends the scan with it.
#pragma once

#include "classlib/LAttachable.h"
#include "core/runtime/CThread.h"
#include "pipeline/processing/CFinalChain.h"

#include <cstdint>
#include <memory>
#include <string>

class CScanner;
class CBandFile;

// The messages of a final scan offered to the attachments.
enum : MessageT {
    msg_ScanStart = 10001,      // start the device; record; result is the status when taken
    msg_ScanSpool = 10002,      // copy the scan into the spool file; null parameter
    msg_ScanReadChunk = 10003,  // one chunk of the spool copy; record (count, row bytes, buffer)
    msg_ScanReadBand = 10004,   // the rows of one band; record (count, row bytes, buffer)
    msg_ScanProcessBand = 10005, // the correction chain of one band; record (flags byte)
    msg_ScanEnd = 10006,        // the end of every scan, also after a failure; record
};

// The record that goes with the messages; zero before each message unless said.
struct SScanAttachParam {
    uint32_t count = 0;    // lines asked for (10003, 10004); 10005: its first byte is flags
    uint32_t rowBytes = 0; // bytes per row of the buffer (10003, 10004)
    unsigned char* buffer = nullptr;
    uint32_t spare = 0;
    bool abort = false; // set by an attachment: the scan stops with -128
    uint8_t abortPad[3] = {};
    int16_t result = 0; // 10001: the status when an attachment did the work itself
    uint8_t resultPad[2] = {};

    // The flags byte of 10005: non-zero asks for the descreen-and-scale path.
    uint8_t& Flags() { return *reinterpret_cast<uint8_t*>(&count); }
};

class CScanThread : public CThread, public LAttachable, public CFinalChainHost {
public:
    // Created suspended; runs a scan each time it is resumed.
    CScanThread(CScanner* scanner, unsigned long options, unsigned long stackSize);
    ~CScanThread() override;

    void* Run() override;
    // True when there are no attachments; otherwise the AND of their answers in list order,
    // stopping at the first false (that attachment did the work).
    Boolean ExecuteAttachments(MessageT message, void* parameter) override;

    // One whole final scan, from message 10001 to 10006; the error, also left as the device's
    // scan error.
    short RunScan();

    // Copies the scan of geometry `info` into the spool file; 0 or the error.
    short ReadImage(const SImageInfo& info);
    // The next `lines` rows of the scan into `buffer`, `rowBytes` apart; 0 or the error.
    short GetImageData(unsigned long lines, unsigned char* buffer, unsigned long rowBytes) override;
    // Hands the final image's rows to the device's line buffer; 0 or the error.
    short SetImage();
    // The band height for the working geometry: 24 to 64 rows.
    uint32_t CalcBandPixel() const;
    static void SetImageInfo(uint32_t colourClass, uint32_t bits, SImageInfo& info) {
        CFinalChain::SetImageInfo(colourClass, bits, info);
    }
    // The x and y reductions of the descreen path: x in the low, y in the high 16 bits.
    uint32_t GetDescreenScaleRatio() const;
    bool CheckAbort() const;
    void SendPercentVal(unsigned long percent);
    // The end-of-scan release: the spool file deleted, the chain (final image, resamplers,
    // colour world, temporary files of the backlight correction) freed.
    void FreeBufferMemory();

    void SetDocmenType(uint16_t type) { mDocumentType = type; }
    void SetUSMRmsFlag(bool flag) { mUSMRmsFlag = flag; }
    void SetFilmModeParam(bool filmMode, unsigned long parameter) {
        mFilmMode = filmMode;
        mFilmParameter = filmMode ? uint32_t(parameter) : 0;
    }

    // The geometries of the last scan: the working one (the device's, then rewritten into the
    // working geometry), the host's size at the scan's depth, and the delivered format.
    const SImageInfo& GetScanInfo() const { return mScanInfo; }
    const SImageInfo& GetOutputInfo() const { return mOutputInfo; }
    const SImageInfo& GetFinalInfo() const { return mFinalInfo; }
    bool IsSpooled() const { return mSpoolFlag; }
    CFinalChain* GetChain() const { return mChain.get(); }
    // The rows handed to the line buffer in this scan.
    uint64_t GetRowsDelivered() const { return mRowsDelivered; }

private:
    // The steps of a scan: each throws the class library's exception with its error.
    void Start();
    void SetGeometry();
    void Spool();
    void Prepare();
    void Passes();
    void End(short error);

    // What the final chain asks of the thread.
    short OpenColorWorld(CMWorldRef* world) override;
    void DeleteSpool() override;
    void Yield() override;
    short GetScanError() override;
    void SetScanError(short error) override;

    SFinalChainSettings MakeSettings() const;
    short TempFolder(std::string& folder) const;
    // An error of 0 becomes -128 when the record's abort flag is set.
    static short ApplyAbort(short error, const SScanAttachParam& record);

    CScanner* mScanner;
    bool mSpoolFlag = false;
    SImageInfo mScanInfo;
    SImageInfo mOutputInfo;
    SImageInfo mFinalInfo;
    // The device geometry, kept before it is rewritten into the working geometry.
    SImageInfo mReadInfo;
    // An attachment asked at the start for the scan to stop.
    bool mStartAbort = false;
    uint16_t mDocumentType = 0;
    bool mFilmMode = false;
    uint32_t mFilmParameter = 1;
    bool mUSMRmsFlag = false;
    std::unique_ptr<CBandFile> mSpool;
    std::unique_ptr<CFinalChain> mChain;
    std::string mDeviceName;
    double mProgress = 0;
    double mProgressStep = 0;
    uint64_t mRowsDelivered = 0;
    std::unique_ptr<unsigned char[]> mRowScratch;
    size_t mRowScratchSize = 0;
};
