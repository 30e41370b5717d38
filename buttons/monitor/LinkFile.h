// The link file: the identifiers of the toolbox application, one an item of string list
// 'STR#' 128 of ":Quelmora 7100K:QVLR7731_ButtonManager.link" in the Preferences folder of the
// local domain, read until the first empty item. On this system an identifier names the
// application's desktop entry ("<identifier>.desktop").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fv::buttons {

constexpr char kLinkFileName[] = "QVLR7731_ButtonManager.link";
constexpr int16_t kLinkListID = 128;

// The items of a string list's data (big-endian u16 count, then length-prefixed strings) up to
// the first empty one; a list cut short gives the items before the cut.
std::vector<std::string> LinkListItems(const uint8_t* data, size_t size);

// The identifiers of the link file of `preferencesFolder`; false when the file or its resource
// fork cannot be opened (nothing is read then).
bool GetBundleIDFromLinkFile(const std::string& preferencesFolder, std::vector<std::string>& ids);
// The same in the local domain's Preferences folder.
bool GetBundleIDFromLinkFile(std::vector<std::string>& ids);

} // namespace fv::buttons
