// The film multi-frame mode: one preview of the whole film adapter, the frame search on it, then
// one final scan and one transfer per frame found. The film controller makes it in place of the
// flatbed multi-photo mode; with the flatbed light path it does what that mode does.
//
// A host without the window runs it from its first image information (multi-frame mode on):
// `PreScan` previews and searches, `SetImageCaps` puts the current frame's area into the output
// area before each image, and `MultiGetPendingXfer` moves on after each transfer.
//
// In index mode (film mode 6) the same host gets one image instead: the index sheet of every
// frame found, built once after the search into the sheet's raw file and read back from it
// band by band; the file goes with the run.
#pragma once

#include "core/messages/MessageCodes.h"
#include "core/types/TRect.h"
#include "film/CIndexImage.h"
#include "ui/simple/CMultiMode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CFIop;

// One frame the search found: its area in the preview's pixels, whether it is a negative, its
// film base, and its quarter turns. A frame a window chose also has its thumbnail image (whose
// tone curves, automatic tone and exposure its scan takes) and its monitor gammas.
struct SFMultiInfo {
    TRect<uint32_t> area;
    bool negative = false;
    uint32_t baseRed = 0, baseGreen = 0, baseBlue = 0;
    int32_t rotation = 0;
    CImage* image = nullptr;
    double monitorGamma[4] = {};
};

class CFMultiMode : public CMultiMode {
public:
    explicit CFMultiMode(CFIop& controller) : mController(controller) {}
    // The capability store may be gone by now: the window's settings are not given back.
    ~CFMultiMode() override { ReleaseRun(); }

    // The film light path is served by the film controller itself, not by the flatbed mode's
    // attachments.
    bool IsAttachmentsActive() const override;

    // True while a run holds its frames (from the pre-scan to the last transfer).
    bool IsRunning() const { return !mFrames.empty(); }
    // The film preview and the frame search: 0 with at least one frame, kNothingFound when the
    // search found none (the transfer steps then have no frame to scan), -128 when cancelled,
    // or the error. The frame list starts at frame 1.
    short OnMultiPreScan();
    // The current frame's area, at the final resolutions, becomes the output area, and the
    // preview's selection, so that the final scan's exposure is the frame's own.
    short SetImageCaps();
    // After a transfer (or a frame passed over): moves to the next frame and answers how many
    // remain; the run ends after the last.
    uint32_t MultiGetPendingXfer();
    // Ends the run: the window's turn, mirror and inversion that the frames' scans replaced
    // are given back, the frame list is emptied and the index sheet, with its file, deleted.
    void FreeBuffer();

    // The index sheet of the frames the pre-scan found, for a host without the window: one
    // thumbnail of each frame from the film preview, drawn into the sheet's file. 0, -128 when
    // the host or the device cancelled, or the error; the sheet's description in `data`. The
    // frame list is let go once the sheet holds the frames.
    short MakeUIOffIndexImages(SIndexData& data);
    // True from a finished index sheet until the run ends.
    bool IsIndexMode() const { return mIndexImage != nullptr; }
    const SIndexData& GetIndexData() const { return mIndexData; }
    const CIndexImage* GetIndexImage() const { return mIndexImage.get(); }
    // In index mode the next `lines` rows of the sheet, `rowBytes` each: 0 or the file's
    // error; otherwise the multi-photo mode's own file.
    short ReadFileImage(uint32_t lines, uint32_t rowBytes, unsigned char* buffer) override;

    uint32_t GetMaxBlockNum() const { return uint32_t(mFrames.size()); }
    // The thumbnail image of the current frame when a window chose it; null otherwise.
    CImage* GetCurrentImage() const {
        return mCurrent != 0 && mCurrent <= mFrames.size() ? mFrames[mCurrent - 1].image : nullptr;
    }
    uint32_t& GetCurrentNum() { return mCurrent; }
    const std::vector<SFMultiInfo>& Frames() const { return mFrames; }

    // The frame search on a film preview; a test may stand in for it.
    virtual short SearchFrames(std::vector<SFMultiInfo>& frames);

    // On film: the frames the reduced film window chose become the run, scanned from its
    // preview (which the window keeps), and the host is told an image is ready.
    bool StartChosenFrames(const std::vector<SChosenFrame>& frames, CImage* preview,
                           bool fromMainWindow) override;
    // Whether the scanning window (not the reduced film window) started the run.
    bool IsStartedByMainWindow() const { return mFromMainWindow; }

    // The gamma record of a scan. A preview's is the multi-photo mode's, and the film is read
    // through the identity first gamma. A chosen frame's final scan takes its thumbnail's tone
    // curves, automatic tone, exposure and corrections, and the device gets its first gamma
    // and exposure record here. 0 or the error (shown).
    short MakeMultiGammaInfo(GammaInfo& info, bool preview) override;
    // The preview of the chosen frames while they are scanned; null otherwise.
    CImage* GetChosenPreview() const { return mChosenPreview; }

private:
    // The scanning window's own settings that each frame's scan replaces.
    struct SWindowState {
        uint32_t orientation = 0;
        uint32_t mirror = 0;
        uint32_t inverted = 0;
    };
    void ReleaseRun();

    CFIop& mController;
    std::optional<SWindowState> mWindowState; // set from the run's first frame to its end
    std::vector<SFMultiInfo> mFrames;
    uint32_t mCurrent = 0; // 1-based; 0 without frames
    CImage* mChosenPreview = nullptr;
    bool mFromMainWindow = false;
    std::unique_ptr<CIndexImage> mIndexImage;
    SIndexData mIndexData{};
};
