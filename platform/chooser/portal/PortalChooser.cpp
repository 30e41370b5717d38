/*
 * Asks the desktop portal for a file or folder over D-Bus and waits for the user's choice.
 * AskPortal subscribes to the request's Response signal, sends the call that OpenFileCall builds,
 * then polls the connection until the signal comes or the bus is lost. Failures before that wait
 * give kAbsent, which leaves the caller free to use another chooser; from then on the outcome is
 * kAnswered or kFailed.
 */
#include "chooser/portal/PortalChooser.h"

#include "chooser/portal/PortalResponse.h"
#include "dbus/DBus.h"
#include "toolbox/MacErrors.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cctype>
#include <string>
#include <sys/stat.h>

namespace fv::chooser {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kFileChooser[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kResponse[] = "Response";
constexpr std::chrono::milliseconds kWaitStep{20};

// "*.[wW][aA][vV]": the portal's globs are matched as they are written.
std::string AnyCaseGlob(const std::string& extension) {
    std::string glob = "*.";
    for (char c : extension) {
        // The <cctype> functions are undefined for negative values, which a plain char can hold
        // for UTF-8 bytes. Digits and the like pass through unbracketed: mp3 becomes *.[mM][pP]3.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u))
            glob += std::string("[") + char(std::tolower(u)) + char(std::toupper(u)) + "]";
        else
            glob += c;
    }
    return glob;
}

// Builders of the method call's arguments.
class Writer {
public:
    explicit Writer(DBusMessageIter* iter) : iter_(iter) {}

    void String(const std::string& text) {
        // libdbus takes the address of the pointer, not of the text, and copies the text into the
        // message.
        const char* p = text.c_str();
        dbus_message_iter_append_basic(iter_, DBUS_TYPE_STRING, &p);
    }

    // One filter, (sa(us)), with globs (kind 0).
    static void Filter(DBusMessageIter* into, const ChooserFilter& filter) {
        // Containers must be closed in the reverse order of opening, and a parent must not be
        // written to while its child is open.
        DBusMessageIter entry;
        dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &entry);
        const char* name = filter.name.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        DBusMessageIter patterns;
        // An array has to state its element signature up front, which also covers a filter without
        // extensions; a struct takes null because its fields define it.
        dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "(us)", &patterns);
        for (const std::string& extension : filter.extensions) {
            DBusMessageIter pattern;
            dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
            const dbus_uint32_t kind = 0;
            dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &kind);
            const std::string glob = AnyCaseGlob(extension);
            const char* g = glob.c_str();
            dbus_message_iter_append_basic(&pattern, DBUS_TYPE_STRING, &g);
            dbus_message_iter_close_container(&patterns, &pattern);
        }
        dbus_message_iter_close_container(&entry, &patterns);
        dbus_message_iter_close_container(into, &entry);
    }

private:
    DBusMessageIter* iter_;
};

// One a{sv} entry whose value `fill` writes into the variant of signature `signature`.
template <typename Fill>
void Option(DBusMessageIter* dict, const char* key, const char* signature, Fill fill) {
    // The dict must be an open a{sv} array, and fill has to append exactly one complete value of
    // the given signature before the variant is closed.
    DBusMessageIter entry;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    DBusMessageIter variant;
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

fv::dbus::Message OpenFileCall(const ChooserRequest& request, const std::string& token) {
    // A folder request overrides save: it goes out as OpenFile with the "directory" option.
    const bool save = request.save && !request.folder;
    auto call = fv::dbus::Message::MethodCall(kPortalName, kPortalPath, kFileChooser,
                                              save ? "SaveFile" : "OpenFile");
    if (!call)
        return call;
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    // The arguments go in the order the portal's method declares them: parent window, title,
    // options.
    Writer writer(&args);
    writer.String(""); // no parent window the portal knows
    writer.String(request.title);
    DBusMessageIter options;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    // The portal ends the request's object path with this token, so it must be the one AskPortal
    // used to predict that path.
    Option(&options, "handle_token", "s", [&](DBusMessageIter* v) {
        const char* t = token.c_str();
        dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &t);
    });
    Option(&options, "modal", "b", [](DBusMessageIter* v) {
        // libdbus reads a boolean as a 32-bit dbus_bool_t; the address of a one-byte C++ bool
        // would make it read past the variable.
        const dbus_bool_t yes = true;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    if (save && !request.saveName.empty())
        Option(&options, "current_name", "s", [&](DBusMessageIter* v) {
            const char* n = request.saveName.c_str();
            dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &n);
        });
    if (request.folder)
        Option(&options, "directory", "b", [](DBusMessageIter* v) {
            const dbus_bool_t yes = true;
            dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
        });
    // Sent as bytes because a path need not be UTF-8, which D-Bus strings must be. "/tmp" goes out
    // as 5 bytes.
    if (!request.startFolder.empty())
        Option(&options, "current_folder", "ay", [&](DBusMessageIter* v) {
            DBusMessageIter bytes;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &bytes);
            // The path's bytes with their terminating zero.
            const char* p = request.startFolder.c_str();
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &p,
                                                 int(request.startFolder.size() + 1));
            dbus_message_iter_close_container(v, &bytes);
        });
    if (!request.folder && !request.filters.empty()) {
        Option(&options, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
            DBusMessageIter list;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
            for (const ChooserFilter& filter : request.filters)
                Writer::Filter(&list, filter);
            dbus_message_iter_close_container(v, &list);
        });
        // An index past the end falls back to the first filter: with 3 filters, 5 becomes 0. The
        // filter is then written by the same code as the list, so it equals one of the entries
        // offered.
        const size_t current =
            request.currentFilter < request.filters.size() ? request.currentFilter : 0;
        Option(&options, "current_filter", "(sa(us))",
               [&](DBusMessageIter* v) { Writer::Filter(v, request.filters[current]); });
    }
    dbus_message_iter_close_container(&args, &options);
    return call;
}

// The bus's name of this connection as the portal writes it into request paths.
std::string SenderPathPart(const std::string& unique) {
    // ":1.42" becomes "1_42". The empty test comes first so that unique[0] is looked at only when
    // there is a character.
    std::string part = unique.empty() || unique[0] != ':' ? unique : unique.substr(1);
    for (char& c : part)
        if (c == '.')
            c = '_';
    return part;
}

std::string ResponseRule(const std::string& path) {
    return std::string("type='signal',sender='") + kPortalName + "',interface='" + kRequest +
           "',member='" + kResponse + "',path='" + path + "'";
}

// The status is left alone with kAbsent; the reply is written only by ParsePortalResponse.
PortalOutcome AskPortal(const ChooserRequest& request, ChooserReply& reply, OSStatus& status) {
    fv::dbus::Connection bus = fv::dbus::Connection::Session();
    if (!bus.connected())
        return PortalOutcome::kAbsent;
    // Counts over the whole process, so that each request has its own token and path. The first
    // one from ":1.42" listens at /org/freedesktop/portal/desktop/request/1_42/fvchooser1.
    static std::atomic<unsigned> sRequests{0};
    const std::string token = "fvchooser" + std::to_string(++sRequests);
    // The answer's path is known before the call: listening first, no answer is missed.
    std::string handle =
        std::string(kPortalPath) + "/request/" + SenderPathPart(bus.UniqueName()) + "/" + token;
    if (!bus.AddMatch(ResponseRule(handle)))
        return PortalOutcome::kAbsent;

    fv::dbus::Message call = OpenFileCall(request, token);
    // The time limit covers only this first reply, which carries the request's path; the user's
    // choice comes later as a signal and has no limit.
    fv::dbus::Message answer = bus.Call(call, kPortalAnswerTime);
    if (!answer || answer.IsError())
        return PortalOutcome::kAbsent;
    // Points into the answer's own memory: it must not be freed, and it is good only as long as
    // the answer lives.
    const char* given = nullptr;
    if (!dbus_message_get_args(answer.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &given,
                               DBUS_TYPE_INVALID) ||
        !given)
        return PortalOutcome::kAbsent;
    if (handle != given) {
        // An older portal names the request its own way.
        handle = given;
        if (!bus.AddMatch(ResponseRule(handle)))
            return PortalOutcome::kAbsent;
    }

    // The user takes as long as they take; the windows behind are kept drawn meanwhile.
    while (bus.alive()) {
        fv::dbus::Message next = bus.Next(kWaitStep);
        // Other messages are dropped. The path is compared here too, since after a change of
        // handle the rules for both paths have been added.
        if (next && next.IsSignal(kRequest, kResponse) && next.Path() == handle) {
            status = ParsePortalResponse(next.get(), request.filters, reply);
            // The answer may name something other than a directory, so this is checked on disk;
            // stat follows links, so a link to a directory passes. On dirNFErr the reply's path is
            // already filled in, so callers must go by the status.
            if (status == noErr && request.folder) {
                struct stat st {};
                if (::stat(reply.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    status = dirNFErr;
            }
            // Also the outcome for a cancelled or damaged answer, so that RunChooser does not open
            // a second chooser after the user has dealt with this one.
            return PortalOutcome::kAnswered;
        }
        if (request.idle)
            request.idle();
    }
    // The bus went away while the chooser was up: kFailed rather than kAbsent keeps the fallback
    // window from opening.
    status = ioErr;
    return PortalOutcome::kFailed;
}

} // namespace

} // namespace fv::chooser

// C linkage keeps the exported name unmangled, so that it matches kFvPortalEntry, by which
// RunChooser's side looks it up.
extern "C" fv::chooser::PortalOutcome FvAskPortal(const fv::chooser::ChooserRequest& request,
                                                  fv::chooser::ChooserReply& reply,
                                                  OSStatus& status) {
    return fv::chooser::AskPortal(request, reply, status);
}
