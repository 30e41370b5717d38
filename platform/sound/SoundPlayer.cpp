#include "sound/SoundPlayer.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::sound {

namespace {

constexpr const char* kSinkVariable = "FV_AUDIO_SINK";

std::once_flag sInitOnce;
bool sInitialized = false;
std::string sInitError;

// A sink element by name; a fake sink plays in real time, as a device would.
GstElement* MakeSink(const char* name) {
    GstElement* sink = gst_element_factory_make(name, nullptr);
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

} // namespace

struct SoundPlayer::Pipeline {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    ~Pipeline() {
        if (playbin)
            gst_element_set_state(playbin, GST_STATE_NULL);
        if (bus)
            gst_object_unref(bus);
        if (playbin)
            gst_object_unref(playbin);
    }
};

bool SoundPlayer::Initialize(std::string* why) {
    std::call_once(sInitOnce, [] {
        GError* error = nullptr;
        sInitialized = gst_init_check(nullptr, nullptr, &error);
        if (!sInitialized)
            sInitError = error ? error->message : "the sound system cannot be started";
        if (error)
            g_error_free(error);
    });
    if (!sInitialized && why)
        *why = sInitError;
    return sInitialized;
}

std::unique_ptr<SoundPlayer> SoundPlayer::Open(const std::string& path, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return std::unique_ptr<SoundPlayer>();
    };
    if (!Initialize(why))
        return nullptr;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.c_str(), R_OK) != 0)
        return fail("no readable file at " + path);

    auto pipeline = std::make_unique<Pipeline>();
    pipeline->playbin = gst_element_factory_make("playbin", nullptr);
    if (!pipeline->playbin)
        return fail("the sound system has no player (GStreamer's playbin)");
    gst_object_ref_sink(pipeline->playbin);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
        const std::string reason = error ? error->message : "the file has no address";
        if (error)
            g_error_free(error);
        return fail(reason);
    }
    g_object_set(pipeline->playbin, "uri", uri, nullptr);
    g_free(uri);
    // Only the sound is wanted: a movie's pictures go nowhere.
    if (GstElement* video = gst_element_factory_make("fakesink", nullptr))
        g_object_set(pipeline->playbin, "video-sink", video, nullptr);
    if (const char* sinkName = std::getenv(kSinkVariable); sinkName && *sinkName) {
        GstElement* sink = MakeSink(sinkName);
        if (!sink)
            return fail(std::string("no sound output named ") + sinkName);
        g_object_set(pipeline->playbin, "audio-sink", sink, nullptr);
    }
    pipeline->bus = gst_element_get_bus(pipeline->playbin);
    return std::unique_ptr<SoundPlayer>(new SoundPlayer(std::move(pipeline)));
}

SoundPlayer::SoundPlayer(std::unique_ptr<Pipeline> pipeline) : mPipeline(std::move(pipeline)) {}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::Start() {
    if (mDone)
        return false;
    if (gst_element_set_state(mPipeline->playbin, GST_STATE_PLAYING) ==
        GST_STATE_CHANGE_FAILURE) {
        mDone = true;
        mFailed = true;
        return false;
    }
    return true;
}

bool SoundPlayer::IsDone() {
    while (!mDone) {
        GstMessage* message = gst_bus_pop_filtered(
            mPipeline->bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message)
            break;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            mFailed = true;
        mDone = true;
        gst_message_unref(message);
    }
    return mDone;
}

void SoundPlayer::Stop() {
    gst_element_set_state(mPipeline->playbin, GST_STATE_NULL);
    mDone = true;
}

} // namespace fv::sound
