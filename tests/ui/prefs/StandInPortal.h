// A stand-in for the desktop portal's file chooser, on a bus of the test's own: it owns the
// portal's name, reads what OpenFile asks, answers with the request's handle and then sends the
// response it was told to; just before, an impostor (a client that does not own the name)
// sends a response of its own to the same handle.
#pragma once

#include "dbus/DBus.h"

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fv::test {

// Plays the desktop portal's side of an OpenFile call over D-Bus, so that a file chooser's client
// code can run without a desktop. The constructor claims the portal's name and starts a thread in
// Serve, which parses each call with ReadCall, stores the result under a mutex, and answers with
// the request handle and then the signals built by Response. Check ready() before making the call;
// asked() holds empty defaults until a call has come in.
inline constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// What the stand-in portal read from an OpenFile call.
struct SAsked {
    std::string title;
    std::string token;
    bool directory = false;
    std::string currentFolder;
    std::vector<std::string> filterNames;
    // Filled from the first filter alone; the filters after it leave only their names.
    std::vector<std::string> firstFilterGlobs;
};

// Reads the a{sv} options of OpenFile the way a portal does.
inline SAsked ReadCall(DBusMessage* call) {
    // The strings libdbus hands out point into the message, so each is copied into a std::string
    // and the result can outlive the call.
    SAsked asked;
    DBusMessageIter args;
    dbus_message_iter_init(call, &args);
    dbus_message_iter_next(&args); // parent window
    const char* title = nullptr;
    dbus_message_iter_get_basic(&args, &title);
    asked.title = title ? title : "";
    dbus_message_iter_next(&args);
    DBusMessageIter entries;
    dbus_message_iter_recurse(&args, &entries);
    // The argument type turns invalid past the last entry, which ends the loop; with no options at
    // all the fields keep their defaults.
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        // Each value is wrapped in a variant, so it takes one more step inward before the value
        // itself can be read.
        dbus_message_iter_recurse(&entry, &value);
        const std::string k = key;
        if (k == "handle_token") {
            const char* t = nullptr;
            dbus_message_iter_get_basic(&value, &t);
            asked.token = t;
        } else if (k == "directory") {
            // libdbus writes a 32-bit dbus_bool_t, so reading straight into a C++ bool would write
            // past it.
            dbus_bool_t b = false;
            dbus_message_iter_get_basic(&value, &b);
            asked.directory = b;
        } else if (k == "current_folder") {
            DBusMessageIter bytes;
            dbus_message_iter_recurse(&value, &bytes);
            const char* data = nullptr;
            int n = 0;
            dbus_message_iter_get_fixed_array(&bytes, &data, &n);
            // The folder comes as bytes with a closing zero, which is dropped: "/tmp" arrives as 5
            // bytes and gives 4 characters. An empty array gives length 0, where n - 1 would turn
            // into a huge size_t.
            asked.currentFolder = std::string(data, size_t(n > 0 ? n - 1 : 0));
        } else if (k == "filters") {
            DBusMessageIter list;
            dbus_message_iter_recurse(&value, &list);
            for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&list)) {
                DBusMessageIter filter, patterns;
                dbus_message_iter_recurse(&list, &filter);
                const char* name = nullptr;
                dbus_message_iter_get_basic(&filter, &name);
                asked.filterNames.push_back(name);
                dbus_message_iter_next(&filter);
                dbus_message_iter_recurse(&filter, &patterns);
                // The filter's name was pushed just above, so the size is 1 only while the first
                // filter is being read.
                for (; asked.filterNames.size() == 1 &&
                       dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT;
                     dbus_message_iter_next(&patterns)) {
                    DBusMessageIter pattern;
                    dbus_message_iter_recurse(&patterns, &pattern);
                    // Steps over the pattern's leading number; the string after it is kept
                    // whatever that number says.
                    dbus_message_iter_next(&pattern);
                    const char* glob = nullptr;
                    dbus_message_iter_get_basic(&pattern, &glob);
                    asked.firstFilterGlobs.push_back(glob);
                }
            }
        }
    }
    return asked;
}

// The Response signal: (u response, a{sv} results) with "uris" and "current_filter".
inline fv::dbus::Message Response(const std::string& path, uint32_t code, const std::string& uri,
                                  const std::string& filter) {
    auto signal =
        fv::dbus::Message::Signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args, dict;
    // Containers have to be closed innermost first and each against its own parent, or the message
    // is malformed. An empty uri or filter leaves its key out, and with both empty the dictionary
    // is still written, with no entries.
    dbus_message_iter_init_append(signal.get(), &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (!uri.empty()) {
        DBusMessageIter entry, variant, list;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        // The value is a list even for one file, so the single URI goes into an array of its own.
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
        const char* u = uri.c_str();
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &u);
        dbus_message_iter_close_container(&variant, &list);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    if (!filter.empty()) {
        DBusMessageIter entry, variant, fields, patterns;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "current_filter";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(sa(us))", &variant);
        // libdbus wants a null signature for structs and dictionary entries; their types follow
        // from what is appended.
        dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &fields);
        const char* f = filter.c_str();
        dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &f);
        dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "(us)", &patterns);
        // The pattern array is left empty but must be present, since the variant's signature
        // (sa(us)) promises it. A reader can go by the filter's name alone.
        dbus_message_iter_close_container(&fields, &patterns);
        dbus_message_iter_close_container(&variant, &fields);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
    return signal;
}

class StandInPortal {
public:
    StandInPortal(const std::string& address, uint32_t code, std::string uri, std::string filter)
        : code_(code), uri_(std::move(uri)), filter_(std::move(filter)) {
        bus_ = fv::dbus::Connection::Open(address);
        // A second connection has a unique bus name of its own, so its signals carry a different
        // sender from the portal's.
        impostor_ = fv::dbus::Connection::Open(address);
        if (bus_.connected()) {
            DBusError error;
            dbus_error_init(&error);
            // Reaching the bus's own name service through the raw connection is the one
            // thing the layer does not wrap.
            auto call =
                fv::dbus::Message::MethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName");
            const char* name = kPortalName;
            // If another client holds the name, the request then fails at once instead of waiting
            // in line, and ready() reports false.
            dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
            dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
                                     DBUS_TYPE_INVALID);
            auto reply = bus_.Call(call, std::chrono::seconds(5));
            dbus_uint32_t result = 0;
            // The checks run left to right, so the arguments are read only from a reply that
            // exists and is no error.
            owned_ = reply && !reply.IsError() &&
                     dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &result,
                                           DBUS_TYPE_INVALID) &&
                     result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
            dbus_error_free(&error);
        }
        // Started last, when the connections and owned_ are set; nothing writes owned_ afterwards,
        // so ready() reads it without the lock.
        thread_ = std::thread([this] { Serve(); });
    }
    ~StandInPortal() {
        // The flag must be set before the join, or Serve would keep looping and the join would not
        // return. The join in turn keeps the thread from using members that are being destroyed.
        stop_ = true;
        thread_.join();
    }
    bool ready() const { return owned_ && impostor_.connected(); }
    // Returns a copy made under the lock, as Serve may be storing another call at the same moment.
    SAsked asked() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    void Serve() {
        while (!stop_) {
            // The short timeout brings the loop back to stop_ regularly even when no message
            // comes.
            fv::dbus::Message m = bus_.Next(std::chrono::milliseconds(20));
            if (!m || dbus_message_get_type(m.get()) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
                !dbus_message_is_method_call(m.get(), "org.freedesktop.portal.FileChooser",
                                             "OpenFile"))
                continue;
            SAsked asked = ReadCall(m.get());
            // The handle is built from the caller's unique name without its colon and with dots as
            // underscores: ":1.42" with token "t1" gives
            // "/org/freedesktop/portal/desktop/request/1_42/t1". A client can therefore work out
            // the path and subscribe before it calls.
            std::string sender = m.Sender().substr(1);
            for (char& c : sender)
                if (c == '.')
                    c = '_';
            const std::string handle =
                std::string(kPortalPath) + "/request/" + sender + "/" + asked.token;
            {
                // Stored before anything is sent, so a test that has its answer also finds the
                // call in asked().
                std::lock_guard<std::mutex> lock(mutex_);
                asked_ = asked;
            }
            fv::dbus::Message reply(dbus_message_new_method_return(m.get()));
            const char* h = handle.c_str();
            dbus_message_append_args(reply.get(), DBUS_TYPE_OBJECT_PATH, &h, DBUS_TYPE_INVALID);
            bus_.Send(reply);
            // Uses the right handle and the success code 0 with a different URI, so only the
            // sender tells it from the real response. A client that took it would return this path
            // instead of uri_.
            impostor_.Send(Response(handle, 0, "file:///etc/passwd", ""));
            // The bus keeps no order between two connections; the pause lets the other client's
            // signal arrive first.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            bus_.Send(Response(handle, code_, uri_, filter_));
        }
    }

    fv::dbus::Connection bus_;
    fv::dbus::Connection impostor_;
    bool owned_ = false;
    uint32_t code_;
    std::string uri_;
    std::string filter_;
    std::mutex mutex_;
    SAsked asked_;
    // Atomic because the destructor sets it on one thread while Serve reads it on another.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace fv::test
