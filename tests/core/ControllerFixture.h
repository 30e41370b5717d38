// A scan controller over a stand-in device, with the capability store built from the
// descriptor table, the framework's resources current and the notifications to the host
// recorded.
#pragma once

#include "FrameworkFixture.h"

#include "classlib/LWindow.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/params/CParamDB.h"
#include "core/runtime/CThread.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/device/CScanner.h"
#include "ui/simple/CMultiMode.h"

#include <gtest/gtest.h>
#include <string>
#include <cstdio>
#include <vector>

namespace fv::test {

class StandInScanner : public CScanner {
public:
    short Initialize() override {
        ++initializations;
        return initError != 0 ? initError : CScanner::Initialize();
    }
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    // The model name the device reports when it opens.
    void SetModel(const char* name) {
        std::snprintf(mDeviceName, sizeof mDeviceName, "%s", name);
    }

    short initError = 0;
    int initializations = 0;
};

class StandInMultiMode : public CMultiMode {
public:
    explicit StandInMultiMode(short error) : mError(error) {}
    short Initialize() override { return mError; }
    void DoMultipleMode(unsigned short mode, void* param) override {
        modes.push_back(mode);
        params.push_back(param);
    }
    std::vector<unsigned short> modes;
    std::vector<void*> params;

private:
    short mError;
};

// One notification the controller sent the host.
struct Notification {
    unsigned long code;
    void* param;
    EventKind eventKind; // for 'DEVT'
};

inline std::vector<Notification>& Notifications() {
    static std::vector<Notification> sent;
    return sent;
}

inline void RecordNotification(unsigned long code, void* param) {
    EventKind kind = 0;
    if (code == 'DEVT' && param)
        kind = static_cast<EventRecord*>(param)->what;
    Notifications().push_back({code, param, kind});
}

inline int CountNotifications(unsigned long code) {
    int n = 0;
    for (const Notification& note : Notifications())
        n += note.code == code;
    return n;
}

class StandInIop : public CIop {
public:
    StandInIop() : CIop(&RecordNotification) { mScanner = &scanner; }
    ~StandInIop() override {
        Disable();
        mScanner = nullptr;
    }

    CMultiMode* CreateMultiObject() override {
        if (noMultiMode)
            return nullptr;
        lastMultiMode = new StandInMultiMode(multiModeError);
        return lastMultiMode;
    }
    void BuildScannerParam() override { new CParamDB; }
    void SaveUIFile() override { ++saves; }

    void SetTransferEnded() { mXferEnded = 1; }
    // A multi-photo mode of the test's in place of the enabling's (null: none).
    void UseMultiMode(CMultiMode* mode) { mMultiMode = mode; }
    // Another device in place of the stand-in.
    void SetScannerForTest(CScanner* device) { mScanner = device; }
    bool IsCancelRequested() const { return mCancelRequested != 0; }
    void* GetSecondGamma() const { return mSecondGamma; }

    StandInScanner scanner;
    bool noMultiMode = false;
    short multiModeError = 0;
    StandInMultiMode* lastMultiMode = nullptr;
    int saves = 0;
};

class ControllerFixture : public FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        Notifications().clear();
        CThread::SetMainThreadID(0);
        caps_ = new CCapMgr;
        caps_->MakeCapability(sCapDesc, sNumOfCapDesc);
    }
    void TearDown() override {
        delete iop_;
        iop_ = nullptr;
        delete caps_;
        CIop::sExitDriverFlag = false;
        CIop::sIsMultiSendMode = false;
        FrameworkFixture::TearDown();
    }

    StandInIop& Iop() {
        if (!iop_)
            iop_ = new StandInIop;
        return *iop_;
    }
    // Runs without (true) or with the user interface.
    static void SetUIOff(bool off) { CCapMgr::SetCapValue(kCapUIOffMode, off ? 1 : 0, TWTY_BOOL); }

    TempDir runtime_;
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
    CCapMgr* caps_ = nullptr;
    StandInIop* iop_ = nullptr;
};

// A window of the class library standing in for one of the data source's windows, shown.
inline LWindow* MakeSourceWindow(PaneIDT id, LCommander* super, WindowClass windowClass,
                                 SInt32 left = 100, SInt32 top = 100) {
    SPaneInfo pane;
    pane.paneID = id;
    pane.width = 200;
    pane.height = 150;
    pane.left = left;
    pane.top = top;
    SWindowInfo info;
    info.windowClass = windowClass;
    auto* window = new LWindow(pane, info, super);
    window->Show();
    return window;
}

} // namespace fv::test
