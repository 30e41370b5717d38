// The file and folder choosers of Navigation Services: the desktop's own chooser through the
// XDG desktop portal (org.freedesktop.portal.FileChooser on the session bus) when the session
// bus has one, else the chooser window of the windows' framework, which registers itself here.
#pragma once

#include "toolbox/MacTypes.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fv::chooser {

// A named group of file-name extensions (without the dot, matched regardless of case): one
// entry of the chooser's show pop-up.
struct ChooserFilter {
    std::string name; // UTF-8
    std::vector<std::string> extensions;
};

struct ChooserRequest {
    bool folder = false; // a folder is chosen rather than a file
    // A file is named to be written: it may not exist yet (saveName is the name proposed).
    bool save = false;
    std::string saveName;               // UTF-8
    std::string title;                  // UTF-8; empty: the chooser's own
    std::string startFolder;            // where the chooser opens; empty: its own choice
    std::vector<ChooserFilter> filters; // files only; none: every file
    size_t currentFilter = 0;           // the entry shown first
    // Whether the chooser window offers an item, in place of the current filter's extensions
    // (the portal shows what the desktop shows).
    std::function<bool(const std::string& path, bool isFolder)> shows;
    // Told when the user picks another entry of the show pop-up in the chooser window.
    std::function<void(size_t filter)> filterChosen;
    // Runs while the portal's chooser is up, so that the windows behind it stay drawn.
    std::function<void()> idle;
};

struct ChooserReply {
    std::string path;  // the chosen file or folder (absolute)
    size_t filter = 0; // the show entry in force when the choice was made
};

// 0 with the reply; userCanceledErr (-128) when the user cancelled; another error when no
// chooser could be shown or it failed.
OSStatus RunChooser(const ChooserRequest& request, ChooserReply& reply);

// The chooser window of the windows' framework, used when no portal answers.
using FallbackChooser = OSStatus (*)(const ChooserRequest& request, ChooserReply& reply);
void SetFallbackChooser(FallbackChooser chooser);

// Which chooser RunChooser uses: the portal first (the default), the fallback window only, or
// the portal only (tests of the portal).
enum class ChooserMode { kPortalThenWindow, kWindowOnly, kPortalOnly };
void SetChooserMode(ChooserMode mode);

// How long the session bus may take to say whether a portal is there.
inline constexpr std::chrono::milliseconds kPortalAnswerTime{5000};

} // namespace fv::chooser
