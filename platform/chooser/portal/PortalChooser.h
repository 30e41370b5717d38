// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on the session bus),
// in a library of its own with libdbus-1 and what that stands on: RunChooser loads it the first
// time a chooser is wanted, so that a process that never shows one never loads them.
#pragma once

#include "chooser/FileChooser.h"

namespace fv::chooser {

// Why the portal gave no answer: none there (the fallback window takes over), or it failed.
enum class PortalOutcome { kAnswered, kAbsent, kFailed };

} // namespace fv::chooser

// Asks the portal; with kAnswered and kFailed, `status` is the chooser's result and `reply`
// what the user chose.
extern "C" fv::chooser::PortalOutcome FvAskPortal(const fv::chooser::ChooserRequest& request,
                                                  fv::chooser::ChooserReply& reply,
                                                  OSStatus& status);
inline constexpr char kFvPortalLibrary[] = "libfvportal.so";
inline constexpr char kFvPortalEntry[] = "FvAskPortal";
