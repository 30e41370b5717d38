// The scan progress dialog. For a film scan made with the user interface it lists the settings
// of the running scan in eight information lines below its bar, and an expand button shows or
// hides them (the choice is kept in the settings file for the next film scan); a film scan
// without the user interface gets a reduced form; any other scan keeps the layout as it is.
// Its controls' cancel message stops the scan as cancelled by the user.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LDialogBox.h"
#include "core/controller/CScanProgressLink.h"
#include "core/messages/ProgressWindows.h"
#include "core/types/EColorMode.h"
#include "core/types/TItem.h"
#include "toolbox/MacErrors.h"

class CScanner;

class CScanDialog : public LDialogBox, public LBroadcaster, public CScanProgressLink {
public:
    static constexpr ClassIDT class_ID = 'FSdg';
    // What the dialog's controls send to cancel the scan, and the scan error it sets.
    static constexpr MessageT msg_CancelScan = -1000;
    static constexpr MessageT msg_Expand = 'mExp';
    static constexpr PaneIDT kExpandButton = 'vExp';
    static constexpr PaneIDT kSeparator = 'SepL';
    static constexpr PaneIDT kReducedBottom = 'MlnD';
    // The saved expanded state: resource 'Info' 210 of the settings file.
    static constexpr ResType kStateType = 'Info';
    static constexpr ResIDT kStateID = 210;

    // {value text, line view} of the eight information lines, top to bottom.
    struct SInfoPair {
        PaneIDT text;
        PaneIDT line;
    };
    static const SInfoPair kInfoTags[8];

    explicit CScanDialog(LStream* inStream);
    ~CScanDialog() override;

    void SetUIOffFilmScanDialog();
    void SetAdvancedMode(bool inAdvanced) { mAdvancedMode = inAdvanced; }
    bool GetAdvancedMode() const { return mAdvancedMode; }
    void InitialProgressText();
    void DrowProgressText();
    // The value text of one line; false for a tag that is not one of the eight value texts.
    bool GetFScanprogInfo(long inTag, unsigned char* outText);
    // Sets a value text of the open film dialog; nothing without the dialog or the pane.
    static void SetFScanprogInfo(long inTag, const unsigned char* inText);
    void InitialProgBestControl();
    void InitialProgBestControlForm();
    void InitialProgressForm();
    // The saved expanded state (0 collapsed); a state that cannot be read is written back as 0.
    static long GetProgressState();
    static void SetProgressState(long inState);
    SDimension16 GetExpandedSize() const { return mExpandedSize; }

    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // CScanProgressLink
    void SetUpFilmProgress(bool inAdvancedMode) override;
    void DrawFilmProgressText() override;

protected:
    void FinishCreateSelf() override;

private:
    void OnTransformProgDialog();
    // Expanded or collapsed, as the button's user value then says.
    void ApplyForm(bool inExpanded);
    // The film dialog is open and this scan is a film scan with the user interface.
    bool IsFilmScanWithUI() const;

    CScanner* mScanner = nullptr;
    bool mAdvancedMode = false;
    SDimension16 mExpandedSize{0, 0};
};

// The colour modes of the film dialog's colour-mode line, in menu order.
extern const TItem<EColorMode> sColoFilmColorModeItems;
