// What the desktop portal's file chooser answered: the Response signal of its request, (u
// response, a{sv} results) with the chosen URIs and the filter in force. The answer comes from
// another process and is checked before it is used.
#pragma once

#include "chooser/FileChooser.h"

#include <string>
#include <vector>

struct DBusMessage;

namespace fv::chooser {

// noErr with the reply's path and filter; userCanceledErr when the user cancelled; paramErr for
// an answer that is damaged, names no file or names one that is not local.
OSStatus ParsePortalResponse(DBusMessage* response, const std::vector<ChooserFilter>& filters,
                             ChooserReply& reply);

// The absolute path of a local file:// URI (host empty or "localhost", %XX escapes decoded);
// false for any other URI, a NUL byte or a relative path.
bool FileUriToPath(const std::string& uri, std::string& path);

} // namespace fv::chooser
