// The sleep queue on a private bus of the test's own: a stand-in for logind owns its name and
// sends PrepareForSleep; the monitor lets the scanner go before sleep and takes it back after.
// The same signal from a client that does not own the name changes nothing.
#include "buttons/monitor/SleepWatcher.h"
#include "buttons/monitor/ButtonMonitor.h"

#include "ButtonsTestSupport.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dbus/dbus.h>
#include <filesystem>
#include <thread>

using namespace fv::buttons;
using namespace fv::test;
namespace fs = std::filesystem;

namespace {

constexpr DeviceObject kWatchedScanner = 0x51;

// A client of the private bus, optionally owning a name.
class BusClient {
public:
    BusClient(const std::string& address, const char* name) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && !dbus_bus_register(connection_, &error)) {
            Close();
        }
        if (connection_ && name &&
            dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            Close();
        dbus_error_free(&error);
    }
    ~BusClient() { Close(); }
    bool ok() const { return connection_ != nullptr; }

    // Sends PrepareForSleep with `argument` (to `destination` alone when given), then waits
    // until the bus has routed it.
    void Signal(bool sleeping, bool asText = false, const char* destination = nullptr) {
        DBusMessage* signal =
            dbus_message_new_signal(kLogindPath, kLogindManager, kPrepareForSleep);
        if (destination)
            dbus_message_set_destination(signal, destination);
        dbus_bool_t value = sleeping;
        const char* text = "yes";
        if (asText)
            dbus_message_append_args(signal, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        else
            dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
        dbus_connection_send(connection_, signal, nullptr);
        dbus_message_unref(signal);
        // The bus handles each client's messages in order: once it answered a call sent after
        // the signal, the signal went where it goes.
        DBusMessage* call = dbus_message_new_method_call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(connection_, call, 5000, nullptr);
        dbus_message_unref(call);
        if (reply)
            dbus_message_unref(reply);
    }

    // The unique names of the bus's other clients, as any client may list them.
    std::vector<std::string> Others() {
        std::vector<std::string> names;
        DBusMessage* call = dbus_message_new_method_call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(connection_, call, 5000, nullptr);
        dbus_message_unref(call);
        char** list = nullptr;
        int count = 0;
        if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list,
                                           &count, DBUS_TYPE_INVALID)) {
            for (int i = 0; i < count; ++i) {
                if (list[i][0] == ':' &&
                    std::string(list[i]) != dbus_bus_get_unique_name(connection_))
                    names.push_back(list[i]);
            }
            dbus_free_string_array(list);
        }
        if (reply)
            dbus_message_unref(reply);
        return names;
    }

private:
    void Close() {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
    }
    DBusConnection* connection_ = nullptr;
};

class SleepWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        devices.devices[kWatchedScanner] = {NameProperty(kScannerDeviceName)};
        for (int t = 0; t < 4; ++t)
            monitor.BM_Event();
        ASSERT_EQ(monitor.state().gInitializePolling, 1);
        driver.calls.clear();
    }

    // Delivers what came in, for at most `millis` or until `count` messages came.
    std::vector<int> Heard(SleepWatcher& watcher, size_t count, int millis) {
        std::vector<int> messages;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (messages.size() < count && std::chrono::steady_clock::now() < until) {
            watcher.Deliver([&](int m) {
                messages.push_back(m);
                monitor.SleepMessage(m);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return messages;
    }

    TempDir dir;
    PrivateBus bus{dir.path()};
    ScopedEnv systemBus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
    fv::clock::ScopedSimulatedTime time;
    FakeDirectory devices;
    ScriptedDriver driver;
    ButtonMonitor monitor{devices, driver, MonitorSetup{"/transport", {}, {}}};
};

TEST_F(SleepWatcherTest, LogindsSignalSendsTheMonitorToSleepAndWakesItUp) {
    SleepWatcher watcher;
    ASSERT_TRUE(watcher.connected()) << watcher.problem();
    BusClient logind(bus.address(), kLogindName);
    BusClient impostor(bus.address(), nullptr);
    ASSERT_TRUE(logind.ok());
    ASSERT_TRUE(impostor.ok());

    // Another client's signal, broadcast or sent to each client by name (the match rule does
    // not filter those), and a damaged one of logind's, are not the sleep queue's.
    impostor.Signal(true);
    const std::vector<std::string> others = impostor.Others();
    EXPECT_GE(others.size(), 2u); // the watcher and logind's stand-in
    for (const std::string& name : others)
        impostor.Signal(true, false, name.c_str());
    logind.Signal(true, /*asText=*/true);
    EXPECT_TRUE(Heard(watcher, 1, 300).empty());
    EXPECT_TRUE(driver.loaded);

    logind.Signal(true);
    EXPECT_EQ(Heard(watcher, 1, 5000), std::vector<int>{kSleepDemand});
    EXPECT_FALSE(driver.loaded);
    EXPECT_EQ(monitor.state().gContinuePolling, 0);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"terminate", "unload"}));

    logind.Signal(false);
    EXPECT_EQ(Heard(watcher, 1, 5000), std::vector<int>{kSleepWakeUp});
    EXPECT_EQ(monitor.state().gContinuePolling, 1);
    monitor.BM_Event();
    EXPECT_TRUE(driver.loaded);
}

TEST(SleepWatcherNoBusTest, WithoutASystemBusTheMonitorRunsOn) {
    TempDir dir;
    ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path() + "/none");
    SleepWatcher watcher;
    EXPECT_FALSE(watcher.connected());
    EXPECT_FALSE(watcher.problem().empty());
    int messages = 0;
    watcher.Deliver([&](int) { ++messages; });
    EXPECT_EQ(messages, 0);
}

} // namespace
