// The about box: the device's name and the version of the driver plug-in in window 204. It
// brings its own top commander and event step, so that it can show the window where no other
// commander of the data source exists; while it lives it is the top commander.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"

class AboutDlg : public LCommander, public LEventDispatcher {
public:
    static constexpr ResIDT kWindowID = 204;
    static constexpr PaneIDT kDeviceName = 'devN';
    static constexpr PaneIDT kDriverVersion = 'vLLD';
    static constexpr CommandT cmd_CloseAbout = -1000;

    AboutDlg();
    ~AboutDlg() override;

    void Initialize();
    // One event step; answers true.
    Boolean ProcessNextEvent(EventRecord& ioEvent);
    void CreateAboutDialog();
    void DeleteAboutDialog();
    void SetDeviceName();
    void DrowLLDVersion();

    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;
    // The about window may always go.
    Boolean AllowSubRemoval(LCommander* inSub);

    // Borrows the device from the button monitor and asks the driver for its version: 0 and
    // the version, or an error. Tests put their own in place (null restores this one).
    using VersionSource = short (*)(unsigned char* outVersion);
    static void SetVersionSource(VersionSource inSource);

private:
    LCommander* mPreviousTop = nullptr;
};
