// Folder Manager: the Mac's special folders, found in their XDG places.
//
//   type                   user domain                         local and system domains
//   'pref' preferences     $XDG_CONFIG_HOME (~/.config)        $FV_LOCAL_PREFERENCES_DIR, else the
//                                                              first of $XDG_CONFIG_DIRS (/etc/xdg)
//   'temp' temporary items $TMPDIR (/tmp)                      the same
//   'desk' desktop         $XDG_DESKTOP_DIR, else ~/Desktop    the same
//                          when it exists, else ~
//   'prof' colour profiles $XDG_DATA_HOME/icc                  $FV_LOCAL_PROFILES_DIR, else
//                          (~/.local/share/icc)                /usr/share/color/icc
//   'fram' frameworks      ~/.local/lib                        $FV_LOCAL_FRAMEWORKS_DIR, else
//                                                              /usr/local/lib
//
// kOnSystemDisk (and a volume reference number of the one volume, or 0) looks in the user
// domain for preferences, temporary items and the desktop, and in the local domain for
// profiles and frameworks. Environment values that are not absolute paths are ignored, as
// XDG asks; ~ is $HOME, or the account's home folder when HOME is not set. A missing folder
// is created (with its missing parents) when createFolder is true, else fnfErr. An unknown
// type or the network domain gives fnfErr.
#pragma once

#include "toolbox/Files.h"

#include <string>
#include <vector>

enum : SInt16 {
    kOnSystemDisk = -32768,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kNetworkDomain = -32764,
    kUserDomain = -32763,
};

enum : OSType {
    kPreferencesFolderType = 'pref',
    kTemporaryFolderType = 'temp',
    kDesktopFolderType = 'desk',
    kColorSyncProfilesFolderType = 'prof',
    kFrameworksFolderType = 'fram',
};

constexpr Boolean kCreateFolder = 1;
constexpr Boolean kDontCreateFolder = 0;

OSErr FindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                 SInt16* foundVRefNum, long* foundDirID);
OSErr FindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                 SInt16* foundVRefNum, SInt32* foundDirID);
OSErr FSFindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                   FSRef* foundRef);

namespace fv::folders {

// The POSIX path of a special folder, by the rules above.
OSErr FindFolderPath(SInt16 vRefNumOrDomain, OSType folderType, bool createFolder,
                     std::string& path);

// The folders the system's installed data (the driver data) is looked for in, first to last:
// $FV_LOCAL_PREFERENCES_DIR alone when it is set (an explicit choice, as for the local
// preferences); else the data folder of the prefix this system runs from (<prefix>/share),
// $XDG_DATA_HOME (~/.local/share), each of $XDG_DATA_DIRS (/usr/local/share:/usr/share), and
// last the system's configuration folder (the first of $XDG_CONFIG_DIRS, /etc/xdg), where
// earlier installations put the driver data. Relative entries are ignored, as XDG asks; none
// is checked for existence.
std::vector<std::string> DataFolders();

// The user's home folder: $HOME when absolute, else the account's, else "/".
std::string HomeFolder();

// The folder where TWAIN source managers look for data sources: $FV_TWAIN_DIR when set, else
// /usr/local/lib/twain (the Mac's "/Library/Image Capture/TWAIN Data Sources").
std::string TwainDataSourcesDir();

} // namespace fv::folders
