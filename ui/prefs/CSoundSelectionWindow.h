// The scan-end sound pane of the preferences window: the play-at-end-of-scan box, the sound
// file's path and the button that chooses the file among the sound files the sound system
// plays, with a show pop-up of all media, MIDI, audio (WAVE and AIFF) and MP3 files.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "toolbox/Files.h"
#include "ui/framework/SoundFileFilter.h"
#include "ui/prefs/SPrefsData.h"

class CSoundSelectionWindow : public LView, public LBroadcaster, public LListener {
public:
    static constexpr ClassIDT class_ID = 'SndD';
    static constexpr PaneIDT kPlayAtEnd = 'FinS';
    static constexpr PaneIDT kChooseButton = 'FinB';
    static constexpr PaneIDT kPath = 'FinE';

    explicit CSoundSelectionWindow(LStream* inStream);
    ~CSoundSelectionWindow() override;

    void Setup(const SPrefsData& inRecord);
    void GetSoundData(SPrefsData& ioRecord) const;

    void OnCheckplayfinishScan(long inValue);
    void OnPlayMusicAtfinishScan();
    virtual void DrowFullPathName(FSSpec inFile);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // The table the chooser's show pop-up made current.
    static fv::sound::SoundFileFilter& CurrentFilter() { return sSupportFiles; }
    const FSSpec& GetSoundFile() const { return mFile; }
    bool GetPlayAtEnd() const { return mPlayAtEnd; }

protected:
    void FinishCreateSelf() override;

private:
    void InitializeSetting() {}

    FSSpec mFile{};
    bool mPlayAtEnd = false;

    static fv::sound::SoundFileFilter sSupportFiles;
};
