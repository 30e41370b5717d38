// The worker that turns a film preview into frame thumbnails: it runs the film frame search on
// the whole preview, keeps the usable frames and makes one thumbnail film image per frame that
// shares the preview's pixels. Everything is told to the listeners by broadcasts on this
// thread: 'TmPg', 'TmFt' or 'TmFs' (and 'CpFs'), 'TmCt', then 'ThSz' and 'TmIm' per frame, or
// 'TmAb' when an interactive run fails. Created suspended, resumed once per preview; it
// suspends itself after each run.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/TArray.h"
#include "core/messages/MessageCodes.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CThread.h"
#include "core/types/TRect.h"
#include "imaging/regions/film/CapsTypes.h"

#include <cstdint>
#include <vector>

class CImage;
class CFImage;
class CScanner;

// What the owner gives a run: the preview, the final scan's resolutions (carried), four flag
// bytes (interactive, no user interface, search only, unused), the progress object to
// announce and byte 0 of word 6: take the film type from the search.
struct SThumbnailParam {
    CImage* preview = nullptr;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint8_t interactive = 0;
    uint8_t noUserInterface = 0;
    uint8_t searchOnly = 0;
    uint8_t unused = 0;
    void* progress = nullptr;
    uint8_t takeFilmType = 0;
};

struct SCapsResult {
    TRect<uint32_t> area; // preview pixels, clipped to the preview
    uint8_t negative;
    int32_t rotation;
    uint32_t baseRed, baseGreen, baseBlue;
};

// The record of 'TmIm'.
struct SThumbnailRecord {
    int32_t frame; // 1-based
    uint32_t frames;
    CImage* image; // the listener takes it over
    uint8_t one;
};

class CThumbnailThread : public CThread, public LBroadcaster {
public:
    static constexpr MessageT kMsgProgress = 'TmPg';
    static constexpr MessageT kMsgFilmType = 'TmFt';
    static constexpr MessageT kMsgFilmSize = 'TmFs';
    static constexpr MessageT kMsgFirstCrop = 'CpFs';
    static constexpr MessageT kMsgCount = 'TmCt';
    static constexpr MessageT kMsgFrameRect = 'ThSz';
    static constexpr MessageT kMsgThumbnail = 'TmIm';
    static constexpr MessageT kMsgAbort = 'TmAb';
    static constexpr size_t kMaxFrames = 12;

    CThumbnailThread(unsigned long options, unsigned long stackSize);

    // Copies the parameters and takes the device from the controller (or the one given).
    void SetThumbnailParam(const SThumbnailParam& param, CScanner* scanner = nullptr);
    void* Run() override;
    // One run's work, without the suspension at its end (the tests call it on their thread).
    void RunOnce();

    short GetCAPSCrop(std::vector<SCapsResult>& results, uint32_t& filmSize);
    short GetCAPSResult(CAPS2_SEARCH_RESULT& result);
    // The frame search proper; a subclass may stand in for it.
    virtual short ExecuteCAPS(CAPS2_IMAGE_INFO& info, unsigned char* pixels,
                              CAPS2_SEARCH_RESULT& result);
    CFImage* CreateNewThumbnailImage(const TRect<uint32_t>& area, long resolution, long rotation,
                                     bool negative, uint32_t red, uint32_t green, uint32_t blue);
    uint32_t GetDetectedNegative() const { return mDetectedNegative; }

private:
    CScanner* mScanner = nullptr;
    SThumbnailParam mParam{};
    uint32_t mDetectedNegative = 1;
    std::vector<SCapsResult> mResults;
};
