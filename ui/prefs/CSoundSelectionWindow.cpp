/*
 * Runs the sound controls of the preferences window and holds their two settings, the sound file
 * and whether it plays. Setup copies both in from the preferences record and GetSoundData copies
 * them out; in between, ListenToMessage turns a control's message into a new box state or a run of
 * the file chooser. The chooser's callbacks work on one static filter shared by the whole class,
 * which decides what files are listed. A new file reaches mFile only after the chooser succeeds
 * and its path converts.
 */
#include "ui/prefs/CSoundSelectionWindow.h"

#include "chooser/FileChooser.h"
#include "classlib/UDesktop.h"
#include "core/messages/ShowMessage.h"
#include "toolbox/Folders.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/PathText.h"
#include "ui/framework/UUI.h"

#include <filesystem>

namespace {

constexpr SInt16 kShowEntries = 16027;
constexpr short kPathSlack = 10;

// The system's sounds (XDG data folders' sounds/), else the desktop.
std::string DefaultSoundFolder() {
    // The error_code form of is_directory makes an unreadable folder count as absent instead of
    // throwing, so the search goes on to the next one.
    std::error_code ec;
    for (const std::string& base : fv::folders::DataFolders())
        if (std::filesystem::is_directory(base + "/sounds", ec))
            return base + "/sounds";
    std::string desktop;
    if (fv::folders::FindFolderPath(kOnSystemDisk, kDesktopFolderType, false, desktop) == noErr)
        return desktop;
    return {};
}

} // namespace

fv::sound::SoundFileFilter CSoundSelectionWindow::sSupportFiles;

CSoundSelectionWindow::CSoundSelectionWindow(LStream* inStream) : LView(inStream) {}

CSoundSelectionWindow::~CSoundSelectionWindow() = default;

void CSoundSelectionWindow::FinishCreateSelf() {
    LView::FinishCreateSelf();
    InitializeSetting();
}

void CSoundSelectionWindow::Setup(const SPrefsData& inRecord) {
    mFile = inRecord.soundFile;
    mPlayAtEnd = inRecord.soundOn != 0;
    // Going through the box's own handler makes the box, the button and the path pane agree with
    // the record from the start.
    OnCheckplayfinishScan(mPlayAtEnd ? 1 : 0);
    if (mFile.name[0] != 0)
        DrowFullPathName(mFile);
}

// Writes just the two sound fields; the rest of the record stays as the caller filled it.
void CSoundSelectionWindow::GetSoundData(SPrefsData& ioRecord) const {
    ioRecord.soundFile = mFile;
    ioRecord.soundOn = mPlayAtEnd ? 1 : 0;
}

void CSoundSelectionWindow::OnCheckplayfinishScan(long inValue) {
    // This method also handles the box's message, so listening is off while the box is set;
    // otherwise the change could lead straight back in here.
    StopListening();
    UUI::SetValue(this, kPlayAtEnd, inValue == 1 ? 1 : 0);
    StartListening();
    UUI::Enable(this, kChooseButton, inValue == 1 ? 1 : 0);
    UUI::Enable(this, kPath, inValue == 1 ? 1 : 0);
    mPlayAtEnd = inValue != 0;
}

void CSoundSelectionWindow::DrowFullPathName(FSSpec inFile) {
    std::string path;
    if (fv::files::SpecToPath(inFile, path) != noErr)
        return;
    fv::ui::ShowPathInPane(FindPaneByID(kPath), path, kPathSlack);
}

void CSoundSelectionWindow::OnPlayMusicAtfinishScan() {
    using fv::sound::ESoundFileTable;
    // Matches currentFilter 0 below, whatever table the last run left in the shared filter.
    sSupportFiles.SetCurrent(ESoundFileTable::kMedia);

    fv::chooser::ChooserRequest request;
    // Strings and tables count from 1, the chooser's filters from 0: entry 3 becomes filter 2, and
    // filter + 1 leads back to table 3.
    for (SInt16 entry = 1; entry <= 4; ++entry) {
        Str255 name{};
        GetIndString(name, kShowEntries, entry);
        request.filters.push_back({fv::text::PStringToUtf8(name),
                                   fv::sound::SoundFileFilter::Extensions(ESoundFileTable(entry))});
    }
    request.currentFilter = 0;
    std::string current;
    if (mFile.name[0] != 0 && fv::files::SpecToPath(mFile, current) == noErr)
        request.startFolder = std::filesystem::path(current).parent_path().string();
    else
        request.startFolder = DefaultSoundFolder();
    // The chooser window's filter follows its show pop-up: the table its entry names is
    // current. A file is offered by its type as well as by its name's extension.
    request.filterChosen = [](size_t filter) {
        if (filter < 4)
            sSupportFiles.SetCurrent(ESoundFileTable(filter + 1));
    };
    request.shows = [](const std::string& path, bool isFolder) {
        // A file whose type can't be read is passed on with type 0, which leaves its name to
        // decide.
        OSType type = 0;
        FSSpec spec{};
        FInfo info{};
        if (!isFolder && fv::files::PathToSpec(path, spec) == noErr &&
            FSpGetFInfo(&spec, &info) == noErr)
            type = info.fdType;
        return sSupportFiles.Shows(isFolder, type, std::filesystem::path(path).filename().string());
    };
    request.idle = [] { CFVWindow::ProcessEvent(); };

    fv::chooser::ChooserReply reply;
    UDesktop::Deactivate();
    const OSStatus result = fv::chooser::RunChooser(request, reply);
    // Comes before the result is looked at, so that the cancel and error returns also leave the
    // desktop active.
    UDesktop::Activate();
    if (result == userCanceledErr)
        return;
    if (result != noErr) {
        // A chooser that could not run is told, and nothing changes.
        ShowMessage(short(result), nullptr, 0, 0);
        return;
    }
    if (reply.filter < 4)
        sSupportFiles.SetCurrent(ESoundFileTable(reply.filter + 1));
    // Converted into a local first: a path that gives no spec leaves the former file in place.
    FSSpec chosen{};
    if (fv::files::PathToSpec(reply.path, chosen) != noErr)
        return;
    mFile = chosen;
    DrowFullPathName(mFile);
}

void CSoundSelectionWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    if (inMessage == kChooseButton)
        OnPlayMusicAtfinishScan();
    else if (inMessage == kPlayAtEnd && ioParam)
        OnCheckplayfinishScan(*static_cast<SInt32*>(ioParam));
}
