// The sound system behind SoundPlayer: GStreamer, in a library of its own (libfvsound_gst.so)
// that SoundPlayer loads when the first sound is wanted, so that a process that never plays
// one never loads GStreamer and the libraries below it.
#pragma once

#include <memory>
#include <string>

namespace fv::sound {

// One file's playing.
class Playback {
public:
    enum class Progress { kPlaying, kEnded, kFailed };

    virtual ~Playback() = default;
    // False when the pipeline refuses to start.
    virtual bool Start() = 0;
    // What the pipeline reported since the last call.
    virtual Progress Poll() = 0;
    virtual void Stop() = 0;
};

class SoundBackend {
public:
    // Readies the sound system for the process (once; later calls answer the first result).
    virtual bool Initialize(std::string* why) = 0;
    // A playback of the readable file at `path`; null, with the reason, when it cannot be made.
    virtual std::unique_ptr<Playback> Open(const std::string& path, std::string* why) = 0;

protected:
    ~SoundBackend() = default;
};

} // namespace fv::sound

// The library's one entry: its back end, made once and kept for the process.
extern "C" fv::sound::SoundBackend* FvSoundBackend();
inline constexpr char kFvSoundBackendLibrary[] = "libfvsound_gst.so";
inline constexpr char kFvSoundBackendEntry[] = "FvSoundBackend";
