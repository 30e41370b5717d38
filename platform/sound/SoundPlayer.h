// Playback of one sound or movie file's sound, in place of the movie toolbox: a GStreamer
// playbin pipeline that the caller starts and then polls, giving it time between polls, until
// the file has ended, failed or the caller stops it. GStreamer is loaded with the first sound
// (see SoundBackend.h), never by a process that plays none.
//
// The sound goes to the system's audio output, or to the GStreamer element that the
// environment variable FV_AUDIO_SINK names (for example "fakesink", which consumes the sound
// in real time without a device; tests use it).
#pragma once

#include <memory>
#include <string>

namespace fv::sound {

class Playback;

class SoundPlayer {
public:
    // Readies the sound system for the process (once; later calls answer the first result).
    // False, with the reason, when there is none.
    static bool Initialize(std::string* why = nullptr);

    // A player for the file: null, with the reason, when the file is not a readable regular
    // file or the pipeline cannot be made. Nothing plays until Start.
    static std::unique_ptr<SoundPlayer> Open(const std::string& path, std::string* why = nullptr);

    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing; false when the pipeline refuses (then IsDone is true at once).
    bool Start();
    // Takes what the pipeline reported since the last call: true once the file has played to
    // its end or playing failed (a damaged file, a format without a decoder).
    bool IsDone();
    // Whether playing ended with an error rather than at the end of the file.
    bool Failed() const { return mFailed; }
    // Stops at once; the player is done.
    void Stop();

private:
    explicit SoundPlayer(std::unique_ptr<Playback> playback);

    std::unique_ptr<Playback> mPlayback;
    bool mDone = false;
    bool mFailed = false;
};

} // namespace fv::sound
