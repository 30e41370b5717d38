// The common base of the six floating tone windows (brightness and contrast, gamma,
// histogram, tone curve, final review, threshold): the link to the tone settings owner and
// the main window, the channel pop-up 'Chnl', the expand switch 'vExp', closing that only
// hides the window, and the remembered show-again flag.
//
// Each concrete window keeps per-channel values and an active channel (0 master to 3 blue;
// the pop-up shows it plus one); a change recomputes the curve it shows, at once or through
// its deferred message posted once, and then has the owner recompute the scan curves.
#pragma once

#include "classlib/LListener.h"
#include "core/messages/MessageCodes.h"
#include "core/runtime/CMessageHandler.h"
#include "core/twain/PrivateCaps.h"
#include "ui/framework/CBalloon.h"
#include "ui/framework/CFVWindow.h"
#include "ui/tone/owner/CToneWindowLink.h"

#include <cstdint>

class CAdvTone;
class CGammaView;
class CImage;
class CToneTargetView;
class LPopupButton;
struct SToneInfo;

class CToneWindow : public CFVWindow, public LListener, public CToneWindowLink {
public:
    // Controls every tone window may have.
    static constexpr PaneIDT kChannelPopup = 'Chnl';
    static constexpr PaneIDT kExpandSwitch = 'vExp';
    static constexpr PaneIDT kExpandedPart = 'vISt';
    static constexpr PaneIDT kBelowExpanded = 'mItm';
    static constexpr PaneIDT kResetButton = 'Rset';
    static constexpr PaneIDT kCloseButton = 'Clse';
    // The histogram view of the histogram, final review and threshold windows, the parts shown
    // in colour or in gray alone, and the delay of a histogram's recompute after a change.
    static constexpr PaneIDT kHistogramView = 'TnV3';
    static constexpr PaneIDT kColourPart = 'vCol';
    static constexpr PaneIDT kGrayPart = 'vGra';
    static constexpr uint32_t kHistogramDelayTicks = 6;
    // The channel menus: master and the three colours, or gray alone.
    static constexpr SInt16 kColourChannelMenu = 16005;
    static constexpr SInt16 kGrayChannelMenu = 5000;
    static constexpr SInt32 kExpandedIcon = 30100;
    static constexpr SInt32 kCollapsedIcon = 30200;
    // The help texts of the tone windows and the message of a typed value out of range.
    static constexpr int16_t kHelpList = 16104;

    explicit CToneWindow(LStream* inStream);
    ~CToneWindow() override;

    // --- CToneWindowLink --------------------------------------------------------------------
    void Initialize(CAdvTone* owner, CToneHost* mainUI) override;
    void SetLatentVisible(bool visible) override { mLatentVisible = visible; }
    bool GetLatentVisible() const override { return mLatentVisible; }
    void ExpandView(bool expand) override;
    bool IsViewExpanded() override;
    void GetToneValues(SToneWindowValues&) const override {}
    void ImageViewMessage(MessageT, const void*) override {}

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    virtual void ChangeToneMode(bool colour);
    virtual void InitializeSelf() {}
    virtual void RecomputeCurve() {}
    virtual void OnExpandView(long how);
    virtual void OnChannel(long) {}
    virtual void OnReset() {}
    virtual void OnClose();

    void Show() override;
    void Hide() override;
    void ClickInGoAway(const EventRecord& inMacEvent) override;
    void AttemptClose() override;

    // Whether the window is on screen (a window's pane flag says only that it may be shown).
    bool IsShown() const;
    CAdvTone* GetAdvTone() const { return mAdvTone; }
    CToneHost* GetMainUI() const { return mMainUI; }

protected:
    void DrawSelf() override;
    void ShowSelf() override {}
    void HideSelf() override {}

    // The messages the tone windows (all but the threshold window) take alike: the colour
    // mode changed, the tone windows shown or hidden together, and a record's values to take
    // (SToneInfo*, the restore-channel flag). False for any other.
    bool HandleSharedMessage(long message, unsigned long param1, unsigned long param2);
    // Takes the window's values of a record, and with `restoreChannel` its active channel.
    virtual void LoadRecord(const SToneInfo&, bool /*restoreChannel*/) {}
    // Shows the colour part of the window and hides its gray part, or the other way round.
    void ShowColourOrGrayPart(bool colour);
    // The view (when there is one) shows the channel as the active one, drawn at once when it
    // is on screen.
    static void ShowActiveChannel(CGammaView* view, short channel);
    // The curve or histogram view of pane `id`, or null.
    CGammaView* FindGammaView(PaneIDT id) const;
    // The crop of the owner's target view, for a window on screen; false when there is none.
    bool ShownTargetCrop(Rect& crop) const;
    // Shows in the view the histograms of an area of the target image (the whole image when
    // the area is empty) as read before the tone curves or, `afterTone`, after them; with
    // `clearOnly` empty ones. In colour the master's is the sum of the three colours'.
    void ShowTargetHistograms(CGammaView* view, const Rect& area, bool clearOnly,
                              bool afterTone) const;
    // Listens to every control of the window.
    void LinkToControls();
    // The owner's target image and view (either may be null).
    CImage* TargetImage(CToneTargetView** view = nullptr) const;
    static bool IsColourMode();
    static uint32_t ColourMode();
    // Posts the message unless one is already queued.
    static void PostOnce(long code, unsigned long delayTicks = 0);
    // Replaces a queued message by a new one.
    static void PostAfresh(long code);
    // Sets a control's value without it broadcasting.
    void SetQuietly(PaneIDT id, SInt32 value);
    // The help tags, made once.
    void MakeHelpTags(const SBalloonTip* tips, short count, CBalloonHandler* handler);
    // Writes a number or a text into an edit field and draws it at once.
    void SetFieldNumber(PaneIDT id, long value);
    void SetFieldText(PaneIDT id, const unsigned char* text);
    // The field's text as a C string.
    static std::string FieldText(const LPane* field);
    // Brings every part that needs drawing up to date now.
    void UpdateNow();

    CToneHost* mMainUI = nullptr;
    CAdvTone* mAdvTone = nullptr;
    bool mLatentVisible = false;
    CBalloon* mBalloonHelp = nullptr;
};

// Stops a listener for a scope.
class StStopListening {
public:
    explicit StStopListening(LListener* listener)
        : mListener(listener), mWas(listener->IsListening()) {
        listener->StopListening();
    }
    ~StStopListening() {
        if (mWas)
            mListener->StartListening();
    }
    StStopListening(const StStopListening&) = delete;
    StStopListening& operator=(const StStopListening&) = delete;

private:
    LListener* mListener;
    bool mWas;
};
