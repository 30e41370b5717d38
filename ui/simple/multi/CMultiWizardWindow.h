// The multi-photo wizard: the small window in which the user starts the multi-photo mode from
// the scanning window. It offers the image source (flatbed colour, gray or black and white, or
// one of two film types with the film adapter), the resolution and descreening, and Start and
// Exit. Start hides it and sends 'MlSn' to the mode, its super commander; after the run it
// closes, shows itself again (cancel) or has the source ask to be closed (error). It tells its
// listeners (the scanning window) with 'MlWi' which source was chosen and whether the user
// left with Exit.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "core/types/EColorMode.h"
#include "ui/framework/CFVWindow.h"

#include <cstdint>

class CBalloon;
class CScanner;

struct SMultiParam {
    uint32_t lightPath = 0; // 0 flatbed, 1 film
    uint32_t filmType = 0;
    uint32_t colorMode = kColor8Mode;
};

struct SMultiWizardData {
    uint8_t exit = 0;          // the user left with Exit
    uint8_t sourceChanged = 0; // only during the broadcast after a change of the source
    SMultiParam param;
};

class CMultiWizardWindow : public CFVWindow,
                           public LBroadcaster,
                           public LListener,
                           public CMessageHandler {
public:
    static constexpr ClassIDT class_ID = 'mulW';
    static constexpr ResIDT kLayout = 201;
    static constexpr MessageT msg_Wizard = 'MlWi';
    static constexpr PaneIDT kSourcePopup = 'Mudb';
    static constexpr PaneIDT kRes75 = 'mRs1';
    static constexpr PaneIDT kRes150 = 'mRs2';
    static constexpr PaneIDT kRes300 = 'mRs3';
    static constexpr PaneIDT kFilmDisplay = 'mMDi';
    static constexpr PaneIDT kFilmPrint = 'mMlp';
    static constexpr PaneIDT kDescreen = 'mMag';
    static constexpr PaneIDT kStart = 'MuSt';
    static constexpr PaneIDT kExit = 'MuNo';
    static constexpr PaneIDT kCaption = 'MutX';
    static constexpr PaneIDT kFlatbedGroup = 'Mulw';
    static constexpr PaneIDT kFilmGroup = 'Mufw';

    explicit CMultiWizardWindow(LStream* inStream);
    ~CMultiWizardWindow() override;

    // Sets the choices from the capabilities before the window is shown.
    void InitializeSetting();

    void ListenToMessage(MessageT message, void* param) override;
    void HandleMessage(long code, unsigned long param1, unsigned long param2) override;
    Boolean HandleKeyPress(const EventRecord& event) override;

    void OnMultiImageSource(long item, bool apply);
    void OnMultiResolution(PaneIDT button);
    void OnMultiDescreen(long on);
    void OnMultiStart();
    void OnMultiExit();
    void DoReflectOnUI();

    const SMultiWizardData& GetData() const { return mData; }
    // The film entries are offered (film adapter there).
    bool IsFilmOffered() const { return mFilmOffered; }

protected:
    void FinishCreateSelf() override;

private:
    LControl* Control(PaneIDT id);
    void SetButton(PaneIDT id, bool on);
    static uint32_t Resolution(uint32_t mode);

    CBalloon* mBalloon = nullptr;
    CScanner* mScanner = nullptr;
    SMultiWizardData mData;
    bool mFilmOffered = false;
};
