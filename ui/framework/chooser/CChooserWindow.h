// The file and folder chooser of our own, for a desktop without the portal's chooser: a list
// of the folder's subfolders (and, when a file is chosen, of the files the request shows), the
// folder's path in a field where a path can be typed, Up to the enclosing folder, the show
// pop-up of the request's filters, and Choose and Cancel.
//
// A click on a folder opens it; a click on a file puts its path in the field. Choose answers
// the path in the field: a folder when a folder is chosen, a file when a file is (a folder
// typed there is opened instead). Saving, the field proposes a name in the folder shown, and
// a file that does not exist yet may be chosen.
#pragma once

#include "chooser/FileChooser.h"
#include "classlib/LDialogBox.h"

#include <string>
#include <vector>

class CSimpleList;

class CChooserWindow : public LDialogBox {
public:
    static constexpr ClassIDT class_ID = 'Chsr';
    static constexpr ResIDT kLayoutID = 450;
    static constexpr PaneIDT kTitle = 'ChTl';
    static constexpr PaneIDT kList = 'ChLs';
    static constexpr PaneIDT kPath = 'ChPa';
    static constexpr PaneIDT kUp = 'ChUp';
    static constexpr PaneIDT kShow = 'ChFl';
    static constexpr PaneIDT kChoose = 'ChOK';
    static constexpr PaneIDT kCancel = 'ChCn';

    explicit CChooserWindow(LStream* inStream);

    // Runs the chooser as a modal dialog: noErr with the reply, userCanceledErr on Cancel, or
    // the error that kept the window from being made.
    static OSStatus Run(const fv::chooser::ChooserRequest& inRequest,
                        fv::chooser::ChooserReply& outReply);

    void Setup(const fv::chooser::ChooserRequest& inRequest);
    // Shows the folder's items; false (and nothing changes) when it cannot be read.
    bool OpenFolder(const std::string& inFolder);
    // Choose: true with the reply when the field names what is chosen.
    bool Answer(fv::chooser::ChooserReply& outReply);
    // The path field becomes the keyboard target with its text selected.
    void TargetPath();

    const std::string& GetFolder() const { return mFolder; }
    // The names the list shows, in order (folders end in '/').
    std::vector<std::string> GetShownNames() const;
    size_t GetFilter() const { return mFilter; }

    void ListenToMessage(MessageT inMessage, void* ioParam) override;

protected:
    void FinishCreateSelf() override;

private:
    struct SEntry {
        std::string name;
        bool folder;
    };
    bool Saving() const { return mRequest.save && !mRequest.folder; }
    bool Offers(const SEntry& inEntry) const;
    void FillList();
    void SetPathText(const std::string& inPath);
    std::string PathText();
    void ChooseFilter(size_t inIndex);
    void ClickedRow();

    fv::chooser::ChooserRequest mRequest;
    std::string mFolder;
    std::vector<SEntry> mEntries; // what the list shows, row by row
    size_t mFilter = 0;
    std::string mSaveName; // saving: the file's name as last proposed or chosen
    CSimpleList* mList = nullptr;
};
