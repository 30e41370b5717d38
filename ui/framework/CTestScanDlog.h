// The scanner test dialog (layout 205), opened from the preferences window: it runs the
// scanner's own test (lamp on, carriage back home) and reports the result in its message line.
// After a failed test only Close is left, and Close then marks the data source for exit.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LDialogBox.h"

class CScanner;

class CTestScanDlog : public LDialogBox, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'tsSn';
    static constexpr ResIDT kWindowID = 205;
    static constexpr PaneIDT kTitle = 'TsTl';
    static constexpr PaneIDT kMessage = 'dMes';
    static constexpr PaneIDT kStart = 'Star';
    static constexpr PaneIDT kClose = 'Clos';

    explicit CTestScanDlog(LStream* inStream);
    ~CTestScanDlog() override;

    // Takes the scan controller's scanner and names the device in the title.
    virtual void SetUpTestScanDlg();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void DoTestScanStart();
    void DoTestScanQuit();

protected:
    void FinishCreateSelf() override;

private:
    CScanner* mScanner = nullptr;
};

namespace fv::ui {

// The title format with its first "%s" replaced by the name; a format without one stays as
// it is. At most 255 characters.
void FormatWithName(const unsigned char* inFormat, const unsigned char* inName,
                    unsigned char* outText);

} // namespace fv::ui
