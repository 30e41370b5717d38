/*
 * Turns the portal's Response message into a local path, a filter index and an OSStatus.
 * ParsePortalResponse reads the response code, walks the result entries for the first URI and the
 * filter's name, and has FileUriToPath decode the URI. D-Bus types are checked before values are
 * read, and the reply is written only after the URI has been accepted.
 */
#include "chooser/portal/PortalResponse.h"

#include "toolbox/MacErrors.h"
#include "toolbox/HexDigits.h"

#include <dbus/dbus.h>

#include <cstring>

namespace fv::chooser {

namespace {

constexpr uint32_t kResponseSuccess = 0;
constexpr uint32_t kResponseCancelled = 1;

// The first string inside a container of the given kind: the first of an array of strings
// (as), or the name leading a filter (sa(us)).
bool FirstStringIn(DBusMessageIter* variant, int container, std::string& out) {
    if (dbus_message_iter_get_arg_type(variant) != container)
        return false;
    if (container == DBUS_TYPE_ARRAY &&
        dbus_message_iter_get_element_type(variant) != DBUS_TYPE_STRING)
        return false;
    DBusMessageIter inner;
    dbus_message_iter_recurse(variant, &inner);
    // An empty array shows up here as DBUS_TYPE_INVALID.
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_STRING)
        return false;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&inner, &text);
    if (!text)
        return false;
    out = text;
    return true;
}

} // namespace

bool FileUriToPath(const std::string& uri, std::string& path) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    const size_t hostEnd = uri.find('/', kScheme.size());
    if (hostEnd == std::string::npos)
        return false;
    const std::string host = uri.substr(kScheme.size(), hostEnd - kScheme.size());
    if (!host.empty() && host != "localhost")
        return false;
    std::string decoded;
    for (size_t i = hostEnd; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            // Both hex digits must be present: a URI ending in "%4" is refused.
            if (i + 2 >= uri.size())
                return false;
            const int high = HexDigitValue(uri[i + 1]);
            const int low = HexDigitValue(uri[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%2F" gives 2 * 16 + 15 = 47, a slash; the loop's own step then moves past the last
            // digit.
            c = char(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so that %00 is caught as well; a NUL would cut the path short in
        // C calls such as stat.
        if (c == '\0')
            return false;
        decoded += c;
    }
    if (decoded.empty() || decoded.front() != '/')
        return false;
    path = decoded;
    return true;
}

OSStatus ParsePortalResponse(DBusMessage* response, const std::vector<ChooserFilter>& filters,
                             ChooserReply& reply) {
    DBusMessageIter args;
    if (!response || !dbus_message_iter_init(response, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        return paramErr;
    dbus_uint32_t code = 0;
    dbus_message_iter_get_basic(&args, &code);
    if (code == kResponseCancelled)
        return userCanceledErr;
    if (code != kResponseSuccess)
        return paramErr;
    if (!dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY)
        return paramErr;

    // Stays empty when no usable "uris" entry is found, and FileUriToPath then refuses it, which
    // gives paramErr.
    std::string uri;
    std::string filterName;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&args, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (!key || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (std::strcmp(key, "uris") == 0)
            FirstStringIn(&value, DBUS_TYPE_ARRAY, uri);
        else if (std::strcmp(key, "current_filter") == 0)
            FirstStringIn(&value, DBUS_TYPE_STRUCT, filterName);
    }
    std::string path;
    if (!FileUriToPath(uri, path))
        return paramErr;
    reply.path = path;
    reply.filter = 0;
    // A name that matches no filter leaves 0, the first entry; among filters of the same name the
    // last one wins.
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].name == filterName)
            reply.filter = i;
    return noErr;
}

} // namespace fv::chooser
