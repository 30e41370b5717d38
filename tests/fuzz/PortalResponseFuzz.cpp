// The desktop portal's answer to a file chooser request, as another process sends it: the
// first byte chooses what the rest is, 0 a URI the chooser turns into a path, anything else a
// marshalled Response signal.
// fuzz-link: fvportal
#include "chooser/portal/PortalResponse.h"

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    if (data[0] == 0) {
        std::string path;
        if (fv::chooser::FileUriToPath(std::string(rest, n), path) &&
            (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos))
            __builtin_trap();
        return 0;
    }
    if (n > 1 << 16)
        return 0;
    DBusMessage* message = dbus_message_demarshal(rest, int(n), nullptr);
    if (!message)
        return 0;
    const std::vector<fv::chooser::ChooserFilter> filters = {{"All", {"wav"}},
                                                             {"MP3 Files", {"mp3"}}};
    fv::chooser::ChooserReply reply;
    if (fv::chooser::ParsePortalResponse(message, filters, reply) == 0 &&
        (reply.path.empty() || reply.path[0] != '/' || reply.filter >= filters.size()))
        __builtin_trap();
    dbus_message_unref(message);
    return 0;
}
