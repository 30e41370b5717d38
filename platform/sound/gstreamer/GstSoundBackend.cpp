// The sound system over GStreamer: a playbin pipeline per file, polled for its end.
//
// The sound goes to the system's audio output, or to the GStreamer element that the
// environment variable FV_AUDIO_SINK names (for example "fakesink", which consumes the sound
// in real time without a device; tests use it).
#include "sound/SoundBackend.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>

namespace fv::sound {

namespace {

constexpr const char* kSinkVariable = "FV_AUDIO_SINK";

// A sink element by name; a fake sink plays in real time, as a device would.
GstElement* MakeSink(const char* name) {
    GstElement* sink = gst_element_factory_make(name, nullptr);
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

class GstPlayback final : public Playback {
public:
    GstPlayback() = default;
    ~GstPlayback() override {
        if (playbin)
            gst_element_set_state(playbin, GST_STATE_NULL);
        if (bus)
            gst_object_unref(bus);
        if (playbin)
            gst_object_unref(playbin);
    }
    GstPlayback(const GstPlayback&) = delete;
    GstPlayback& operator=(const GstPlayback&) = delete;

    bool Start() override {
        return gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    Progress Poll() override {
        GstMessage* message =
            gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message)
            return Progress::kPlaying;
        const bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        gst_message_unref(message);
        return failed ? Progress::kFailed : Progress::kEnded;
    }

    void Stop() override { gst_element_set_state(playbin, GST_STATE_NULL); }

    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
};

class GstSoundBackend final : public SoundBackend {
public:
    bool Initialize(std::string* why) override {
        std::call_once(initOnce_, [this] {
            GError* error = nullptr;
            initialized_ = gst_init_check(nullptr, nullptr, &error);
            if (!initialized_)
                initError_ = error ? error->message : "the sound system cannot be started";
            if (error)
                g_error_free(error);
        });
        if (!initialized_ && why)
            *why = initError_;
        return initialized_;
    }

    std::unique_ptr<Playback> Open(const std::string& path, std::string* why) override {
        auto fail = [&](const std::string& reason) {
            if (why)
                *why = reason;
            return std::unique_ptr<Playback>();
        };
        if (!Initialize(why))
            return nullptr;
        auto playback = std::make_unique<GstPlayback>();
        playback->playbin = gst_element_factory_make("playbin", nullptr);
        if (!playback->playbin)
            return fail("the sound system has no player (GStreamer's playbin)");
        gst_object_ref_sink(playback->playbin);
        GError* error = nullptr;
        gchar* uri = gst_filename_to_uri(path.c_str(), &error);
        if (!uri) {
            const std::string reason = error ? error->message : "the file has no address";
            if (error)
                g_error_free(error);
            return fail(reason);
        }
        g_object_set(playback->playbin, "uri", uri, nullptr);
        g_free(uri);
        // Only the sound is wanted: a movie's pictures go nowhere.
        if (GstElement* video = gst_element_factory_make("fakesink", nullptr))
            g_object_set(playback->playbin, "video-sink", video, nullptr);
        if (const char* sinkName = std::getenv(kSinkVariable); sinkName && *sinkName) {
            GstElement* sink = MakeSink(sinkName);
            if (!sink)
                return fail(std::string("no sound output named ") + sinkName);
            g_object_set(playback->playbin, "audio-sink", sink, nullptr);
        }
        playback->bus = gst_element_get_bus(playback->playbin);
        return playback;
    }

private:
    std::once_flag initOnce_;
    bool initialized_ = false;
    std::string initError_;
};

} // namespace

} // namespace fv::sound

extern "C" fv::sound::SoundBackend* FvSoundBackend() {
    static fv::sound::GstSoundBackend backend;
    return &backend;
}
