// One TWAIN session of the host: the source manager opened, one source opened, its
// capabilities negotiated, enabled without its user interface, and the memory transfer's
// triplets. The destructor walks the session back down from whatever state it reached
// (ending or resetting the transfer, disabling, closing the source and the manager), so a
// failure or a cancel always leaves the source closed cleanly.
#pragma once

#include "Options.h"
#include "ProgressBar.h"

#include "twain/TWAIN.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace fv::scan {

// The text of a source's condition code, for messages.
std::string ConditionText(TW_UINT16 condition);

class TwainSession {
public:
    // A capability's container as the source answered it, copied.
    struct Container {
        TW_UINT16 conType = 0;
        TW_UINT16 itemType = 0;
        std::vector<uint8_t> bytes; // from the item type on
    };
    // The bytes of one item of the type; 0 for a type fvscan does not know.
    static uint32_t ItemSize(TW_UINT16 type);

    explicit TwainSession(DSMENTRYPROC manager);
    ~TwainSession();
    TwainSession(const TwainSession&) = delete;
    TwainSession& operator=(const TwainSession&) = delete;

    void OpenManager();
    std::vector<TW_IDENTITY> Sources();
    // The source of that product name; empty: our scanner's source when the manager lists
    // one, else the manager's default. Throws ScanError: kNoScanner, kBusy.
    void OpenSource(const std::string& productName);
    const TW_IDENTITY& Source() const { return mSource; }
    std::string SourceName() const;
    // The capability's container for MSG_GET (or the message given); false when the source
    // answers none fvscan can read.
    bool GetContainer(TW_UINT16 cap, Container& container, TW_UINT16 msg = MSG_GET);

    // Our own source takes the host's progress and cancel procedures; `bar` may be null.
    void RegisterHostProcedures(ProgressBar* bar);
    // Throws ScanError (kSettingRefused) naming the refused setting.
    void Negotiate(const ScanOptions& options);
    // What the source made of the scan area when it is not what was asked ("scan area reduced
    // to 215.9 x 297.2 mm"); empty otherwise.
    const std::string& AreaNote() const { return mAreaNote; }
    // The ICC profile the image's pixels are in (empty when the source names none).
    const std::vector<uint8_t>& Profile() const { return mProfile; }
    // True when the source's zero samples are white (they are flipped before writing).
    bool PixelsInverted() const { return mInverted; }

    // Enables the source without its user interface and waits for MSG_XFERREADY: through
    // the callback for a TWAIN 2 source, the event loop for an older one. Throws ScanError
    // (kCancelled when the flag rises first).
    // With `showUI` the source shows its scanning window and the wait lasts until the user
    // scans (or closes the window, kCancelled); a source that cannot show it refuses the
    // enabling (kTransferError, with the source's condition; a missing DISPLAY is caught
    // before, as kNoDisplay).
    void EnableAndWait(bool showUI = false);

    TW_IMAGEINFO ImageInfo();
    TW_SETUPMEMXFER SetupMemXfer();
    TW_UINT16 MemXfer(TW_IMAGEMEMXFER& strip);
    // After TWRC_XFERDONE: ends the transfer and drops any further ones.
    void EndTransfer();
    // Ends the image just transferred (or, before its transfer, passes it over) and keeps the
    // images that follow: answers how many the source still holds (0: none).
    uint32_t EndImage();
    // A source may know its next image only once asked for its information (a film source
    // searches the frames then), so an image passed over is asked for first.
    uint32_t SkipImage() {
        ImageInfo();
        return EndImage();
    }
    // Cancels the transfer under way (DAT_PENDINGXFERS MSG_RESET).
    void CancelTransfer();
    // Walks back to a closed manager; safe to call more than once.
    void Close();

    // ---- The whole-image transfers (TwainSessionWholeImage.cpp) ----
    // DAT_IMAGENATIVEXFER: the source's result; with TWRC_XFERDONE the bytes of the handle it
    // gave (freed here) in `image`.
    TW_UINT16 NativeXfer(std::vector<uint8_t>& image);
    // DAT_IMAGEFILEXFER into the file at `path`, a PICT, named in our source's own file record
    // (a standard source takes none). Throws ScanError (kWriteError) for a path that record
    // cannot carry.
    TW_UINT16 FileXfer(const std::string& path);

    // The source's condition for the last failure (DAT_STATUS).
    TW_UINT16 SourceCondition();

private:
    enum State {
        kClosed = 1,
        kManagerOpen = 3,
        kSourceOpen = 4,
        kEnabled = 5,
        kReady = 6,
        kTransferring = 7
    };

    static TW_UINT16 OnCallback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                                TW_UINT16 MSG, TW_MEMREF data);
    static void OnSourceProgress(TW_UINT32 done, TW_UINT32 total);
    static void OnSourceStatus(TW_UINT32 phase);
    static void OnCancelCheck(unsigned char* flag);

    TW_UINT16 ToSource(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    TW_UINT16 ToManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
    TW_UINT16 ManagerCondition();
    bool IsOurSource() const;
    bool UsesManagerMemory() const;
    TW_HANDLE Allocate(TW_UINT32 size);
    void Free(TW_HANDLE handle);
    TW_UINT16 SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item);
    // The one-value a source answers for MSG_GETCURRENT; false for anything else.
    bool GetOneValue(TW_UINT16 cap, TW_UINT32& item);
    void SetArea(const ScanOptions& options);
    // The light path and film settings of --source and the film options (TwainSessionFilm.cpp).
    void NegotiateFilm(const ScanOptions& options);
    // Each direction's resolution. Throws ScanError (kSettingRefused) naming the option and
    // the range the source takes when it refuses one.
    void SetResolutions(const ScanOptions& options);
    // Colour matching on or off as asked, and the profile that then describes the pixels.
    void NegotiateColorMatching(const ScanOptions& options);
    // The file name in one of our source's profile records; empty when it has none.
    std::string ProfileName(TW_UINT16 cap);
    // The limits of a capability the source answers as a range.
    bool GetRange(TW_UINT16 cap, double& low, double& high);
    // The glass's size in inches: its physical size, else the default frame.
    bool GlassSize(double& width, double& height);

    // Turning the image: ICAP_ROTATION when the source takes it, else ICAP_ORIENTATION.
    // Throws ScanError (kSettingRefused) when neither takes the angle.
    void SetRotation(uint16_t degrees);
    void WaitForCallback();
    // Passes the source its events (its windows run on them) until the image is ready.
    void WaitWithWindows();
    void PollEvents();
    void DropPending(TW_UINT16 msg);

    DSMENTRYPROC mManager;
    TW_IDENTITY mApp{};
    TW_IDENTITY mSource{};
    TW_ENTRYPOINT mMemory{};
    bool mHasMemory = false;
    bool mUsesCallback = false;
    bool mPrivateProcs = false;
    bool mInverted = false;
    State mState = kClosed;
    std::string mAreaNote;
    std::vector<uint8_t> mProfile;

    std::mutex mMutex;
    std::condition_variable mSignal;
    TW_UINT16 mNotice = MSG_NULL; // the last notification, under mMutex
    // A source that scans without its window announces the image and asks to be closed in one
    // go; the image it announced is transferred first. Under mMutex.
    bool mXferReadySeen = false;
};

} // namespace fv::scan
