/*
 * Lets the user pick a folder or a file, or name a file to save, in a modal dialog. Run builds the
 * window, fills it through Setup and loops until Cancel or until Answer accepts the path in the
 * field. Each change of folder or filter goes through OpenFolder, which reads the disc and
 * rebuilds the entries, the list and the path field. Row data are indices into the entries, so the
 * two must be rebuilt together. A static initialiser registers the class and offers Run as the
 * fallback chooser.
 */
#include "ui/framework/chooser/CChooserWindow.h"

#include "classlib/LEditText.h"
#include "classlib/LPopupButton.h"
#include "classlib/StDialogHandler.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "toolbox/Folders.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/PathText.h"
#include "ui/framework/UUI.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The window's texts: its title for a folder and for a file, and its Choose button's.
constexpr SInt16 kTexts = 17090;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Works on the text alone, without touching the disc: "/a/b/../" becomes "/a/" and then "/a". The
// length test keeps the root from being stripped to nothing.
std::string Normalised(const std::string& path) {
    std::string out = fs::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The error_code form answers false for a missing or unreadable path instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

CChooserWindow::CChooserWindow(LStream* inStream) : LDialogBox(inStream) {}

// The list and the path field are required, because later code uses mList without a null check.
void CChooserWindow::FinishCreateSelf() {
    LDialogBox::FinishCreateSelf();
    mList = dynamic_cast<CSimpleList*>(FindPaneByID(kList));
    if (!mList || !FindPaneByID(kPath))
        throw LException(err_NilPointer);
    mList->AddListener(this);
}

OSStatus CChooserWindow::Run(const fv::chooser::ChooserRequest& inRequest,
                             fv::chooser::ChooserReply& outReply) {
    try {
        StDialogHandler handler(kLayoutID, LCommander::GetTopCommander());
        auto* window = dynamic_cast<CChooserWindow*>(handler.GetDialog());
        if (!window)
            return paramErr;
        window->Setup(inRequest);
        window->Show();
        window->Select();
        window->TargetPath();
        // Drawn whole at once: a dialog's own panes otherwise wait for their update.
        window->UpdatePort();
        for (;;) {
            // Choose ends the loop only when Answer accepts the field; otherwise the dialog stays
            // open for another try.
            const MessageT message = handler.DoDialog();
            if (message == msg_Cancel)
                return userCanceledErr;
            if (message == msg_OK && window->Answer(outReply))
                return noErr;
        }
    } catch (const LException& e) {
        return OSStatus(e.GetErrorCode());
    }
}

void CChooserWindow::Setup(const fv::chooser::ChooserRequest& inRequest) {
    mRequest = inRequest;
    Str255 text{};
    // The layout's own title text serves when the request has none or its title cannot be
    // converted.
    if (mRequest.title.empty() || !fv::text::Utf8ToPString(mRequest.title, text))
        GetIndString(text, kTexts, mRequest.folder ? 1 : Saving() ? 5 : 2);
    UUI::SetDescriptor(this, kTitle, text, false);
    GetIndString(text, kTexts, mRequest.folder ? 3 : Saving() ? 6 : 4);
    UUI::SetDescriptor(this, kChoose, text, false);

    if (auto* show = dynamic_cast<LPopupButton*>(FindPaneByID(kShow))) {
        MenuRef menu = show->GetMacMenuH();
        if (mRequest.folder || mRequest.filters.empty() || !menu ||
            menu == LMenuController::GetEmptyMenuH()) {
            show->Hide();
        } else {
            // Item 0 lies outside the menu's range, which makes DeleteMenuItem clear the whole
            // menu before the filters go in.
            UUI::DeleteMenuItem(this, kShow, 0);
            for (const auto& filter : mRequest.filters) {
                Str255 name{};
                fv::text::Utf8ToPString(filter.name, name);
                UUI::AppendMenu(this, kShow, name, 0, 0, true, false);
            }
            // An index beyond the filters falls back to the first: with 3 filters, 3 becomes 0 and
            // the pop-up shows item 1.
            mFilter = mRequest.currentFilter < mRequest.filters.size() ? mRequest.currentFilter : 0;
            // Setting the value must not come back as a kShow message: ChooseFilter would report a
            // choice the user never made and open mFolder before it is set.
            StopListening();
            show->SetValue(SInt32(mFilter + 1));
            StartListening();
        }
    }
    // Only the last part of the proposed name is kept, so "/tmp/a.tif" proposes "a.tif" in
    // whatever folder is shown.
    mSaveName = Saving() ? fs::path(mRequest.saveName).filename().string() : std::string();
    std::string start = mRequest.startFolder;
    // Tries the requested folder, then the home folder, then the root, stopping at the first that
    // can be read.
    if (start.empty() || !OpenFolder(start))
        if (!OpenFolder(fv::folders::HomeFolder()))
            OpenFolder("/");
    TargetPath();
}

void CChooserWindow::TargetPath() {
    // Typing replaces the path.
    UUI::SwitchTarget(this, kPath);
    if (auto* field = dynamic_cast<LEditText*>(FindPaneByID(kPath)))
        field->SelectAll();
}

// Dot names are hidden first, whatever the request says. The request's own test then decides alone
// if there is one; without it folders always pass and files must match the current filter. The
// path is built from mFolder, which must already be the folder being listed.
bool CChooserWindow::Offers(const SEntry& inEntry) const {
    if (inEntry.name.empty() || inEntry.name[0] == '.')
        return false;
    const std::string path = Joined(mFolder, inEntry.name);
    if (mRequest.shows)
        return mRequest.shows(path, inEntry.folder);
    if (inEntry.folder)
        return true;
    if (mRequest.folder)
        return false;
    if (mRequest.filters.empty())
        return true;
    // Case is ignored and the wanted extension carries no dot: "Scan.TIF" gives ".tif", which
    // matches a wanted "TIF".
    const std::string extension = Lower(fs::path(inEntry.name).extension().string());
    for (const std::string& wanted : mRequest.filters[mFilter].extensions)
        if (extension == std::string(".").append(Lower(wanted)))
            return true;
    return false;
}

bool CChooserWindow::OpenFolder(const std::string& inFolder) {
    const std::string folder = Normalised(inFolder);
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec || !IsFolder(folder))
        return false;
    // Entries are gathered in a local list first, so a folder that cannot be opened leaves the
    // window as it was. An error midway ends the walk with what was read so far.
    std::vector<SEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code kind;
        const bool folderEntry = it->is_directory(kind);
        if (!folderEntry && mRequest.folder)
            continue;
        entries.push_back({it->path().filename().string(), folderEntry});
    }
    // Set before the filtering below, because Offers joins each name to mFolder.
    mFolder = folder;
    mEntries.clear();
    for (const SEntry& e : entries)
        if (Offers(e))
            mEntries.push_back(e);
    // Folders come before files, and each group is sorted without regard to case.
    std::sort(mEntries.begin(), mEntries.end(), [](const SEntry& a, const SEntry& b) {
        if (a.folder != b.folder)
            return a.folder;
        return Lower(a.name) < Lower(b.name);
    });
    FillList();
    // Saving, the field proposes the name in the folder shown.
    SetPathText(mSaveName.empty() ? mFolder : Joined(mFolder, mSaveName));
    UUI::Enable(this, kUp, mFolder != "/" ? 1 : 0);
    // During Setup the window is still hidden, and Run draws it once after showing it.
    if (IsVisible())
        UpdatePort();
    return true;
}

std::vector<std::string> CChooserWindow::GetShownNames() const {
    std::vector<std::string> names;
    for (const SEntry& e : mEntries)
        names.push_back(e.folder ? e.name + "/" : e.name);
    return names;
}

void CChooserWindow::FillList() {
    // Emptying and refilling the list can change its selection, which must not reach ClickedRow as
    // if the user had clicked.
    StopListening();
    mList->RemoveAllRows();
    UInt32 row = 0;
    for (const SEntry& e : mEntries) {
        Str255 text{};
        fv::ui::PathToPString(e.folder ? e.name + "/" : e.name, text);
        // The cell's data is the entry's index in mEntries; ClickedRow reads it back to find the
        // entry.
        mList->InsertCell(row, text, SInt32(row), false);
        ++row;
    }
    mList->AdjustCellSize();
    mList->Refresh();
    StartListening();
}

void CChooserWindow::SetPathText(const std::string& inPath) {
    Str255 text{};
    fv::ui::PathToPString(inPath, text);
    UUI::SetDescriptor(this, kPath, text, false);
}

std::string CChooserWindow::PathText() {
    Str255 text{};
    UUI::GetDescriptor(this, kPath, text);
    return fv::text::PStringToUtf8(text);
}

// Reopening the current folder applies the new filter, since files refused earlier are no longer
// in mEntries.
void CChooserWindow::ChooseFilter(size_t inIndex) {
    if (inIndex >= mRequest.filters.size())
        return;
    mFilter = inIndex;
    if (mRequest.filterChosen)
        mRequest.filterChosen(inIndex);
    OpenFolder(mFolder);
}

void CChooserWindow::ClickedRow() {
    const STableCell cell = mList->GetSelectedCell();
    SInt32 data = -1;
    if (cell.row == 0 || !mList->GetItemData(cell, &data) || data < 0 ||
        size_t(data) >= mEntries.size())
        return;
    // A copy, because OpenFolder rebuilds mEntries.
    const SEntry entry = mEntries[size_t(data)];
    const std::string path = Joined(mFolder, entry.name);
    if (entry.folder) {
        OpenFolder(path);
        return;
    }
    // Remembered so that the next folder opened proposes the same name.
    if (Saving())
        mSaveName = entry.name;
    SetPathText(path);
}

bool CChooserWindow::Answer(fv::chooser::ChooserReply& outReply) {
    std::string typed = PathText();
    // Text without a leading slash is taken relative to the folder shown: "b/c.tif" in "/a" means
    // "/a/b/c.tif". An empty field therefore means the folder itself.
    if (typed.empty() || typed[0] != '/')
        typed = mFolder + "/" + typed;
    const std::string path = Normalised(typed);
    if (mRequest.folder) {
        if (!IsFolder(path))
            return false;
        outReply.path = path;
        outReply.filter = 0;
        return true;
    }
    // Typing a folder navigates to it, and false keeps Run's loop going.
    if (IsFolder(path)) {
        OpenFolder(path);
        return false;
    }
    if (Saving()) {
        // A new file, or one to replace, in a folder that is there.
        const fs::path named(path);
        if (named.filename().empty() || !IsFolder(named.parent_path().string()))
            return false;
        mSaveName = named.filename().string();
        outReply.path = path;
        outReply.filter = mFilter;
        return true;
    }
    if (!IsFile(path))
        return false;
    outReply.path = path;
    outReply.filter = mFilter;
    return true;
}

void CChooserWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    switch (inMessage) {
    case CSimpleList::msg_SelectionChanged:
        ClickedRow();
        return;
    case kUp:
        OpenFolder(fs::path(mFolder).parent_path().string());
        return;
    case kShow:
        // Pop-up values count from 1 and filters from 0. A value of 0 wraps to a huge index, which
        // ChooseFilter refuses.
        if (ioParam)
            ChooseFilter(size_t(*static_cast<SInt32*>(ioParam) - 1));
        return;
    default:
        LDialogBox::ListenToMessage(inMessage, ioParam);
        return;
    }
}

namespace {

void RegisterChooserClasses() {
    URegistrar::RegisterClass<CChooserWindow>();
}

// The initialiser runs for its side effects before the chooser is needed; the constant only gives
// it a place to happen.
const bool sAdded = [] {
    fv::ui::AddClassRegistration(&RegisterChooserClasses);
    fv::chooser::SetFallbackChooser(&CChooserWindow::Run);
    return true;
}();

} // namespace
