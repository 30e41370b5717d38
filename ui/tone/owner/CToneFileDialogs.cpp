/*
 * Turns a save or open request into a chooser request and the chosen path back into an FSSpec.
 * Both methods fill in the title and start folder, then hand over to Run, which shows the chooser
 * and converts the reply. Saving adds a format filter, while opening adds a callback that decides
 * which items are listed.
 */
#include "ui/tone/owner/CToneFileDialogs.h"

#include "chooser/FileChooser.h"
#include "classlib/UDesktop.h"
#include "toolbox/Files.h"
#include "toolbox/TextEncoding.h"
#include "ui/framework/CFVWindow.h"
#include "ui/tone/toneinfo/ToneFile.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Where the chooser opens: the folder of the last file, or the folder given.
std::string StartFolder(const CToneFileChooser::SOptions& options) {
    if (!options.hasDefaultLocation)
        return {};
    std::string path;
    if (fv::files::SpecToPath(options.defaultLocation, path) != noErr)
        return {};
    // With an error code, a failed lookup gives false instead of throwing, so a missing path falls
    // through to its parent folder.
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return path;
    return fs::path(path).parent_path().string();
}

// The file's Finder type, 0 when it has none.
OSType FileTypeOf(const std::string& path) {
    FSSpec spec{};
    FInfo info{};
    if (fv::files::PathToSpec(path, spec) != noErr || FSpGetFInfo(&spec, &info) != noErr)
        return 0;
    return info.fdType;
}

OSErr Run(fv::chooser::ChooserRequest& request, FSSpec& chosen) {
    request.idle = [] { CFVWindow::ProcessEvent(); };
    fv::chooser::ChooserReply reply;
    // Activate follows before any return, so cancelling or failing also reactivates the desktop.
    // The caller's spec is written only on success.
    UDesktop::Deactivate();
    const OSStatus result = fv::chooser::RunChooser(request, reply);
    UDesktop::Activate();
    if (result != noErr)
        return OSErr(result);
    FSSpec spec{};
    const OSErr err = fv::files::PathToSpec(reply.path, spec);
    // A file to save need not exist yet.
    if (err != noErr && !(request.save && err == fnfErr))
        return err;
    chosen = spec;
    return noErr;
}

} // namespace

OSErr CToneFileDialogs::ChooseFileToSave(const SOptions& options, FSSpec& chosen) {
    fv::chooser::ChooserRequest request;
    request.save = true;
    request.title = options.title;
    request.saveName = options.saveName;
    request.startFolder = StartFolder(options);
    const std::string extension = fs::path(options.saveName).extension().string();
    // An extension includes its dot: "a.xyz" gives ".xyz" and the filter "xyz". "a" gives nothing
    // and "a." only a dot, so neither adds a filter.
    if (!options.formatName.empty() && extension.size() > 1)
        request.filters.push_back({options.formatName, {extension.substr(1)}});
    return Run(request, chosen);
}

OSErr CToneFileDialogs::ChooseFileToOpen(const SOptions& options, FSSpec& chosen) {
    fv::chooser::ChooserRequest request;
    request.title = options.title;
    request.startFolder = StartFolder(options);
    if (options.filter) {
        const auto filter = options.filter;
        request.shows = [filter](const std::string& path, bool isFolder) {
            SToneFileItem item;
            item.isFolder = isFolder;
            // Folders get type 0 without a Finder lookup, the same value as a file whose type
            // can't be read.
            item.fileType = isFolder ? 0 : FileTypeOf(path);
            item.name = fs::path(path).filename().string();
            return filter(item, kToneFilterBrowser);
        };
    }
    return Run(request, chosen);
}
