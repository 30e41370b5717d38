/*
 * Plays a file's sound through a back end loaded on first use. Open readies the back end, checks
 * the file and wraps the playback it gets. Start then begins it, and IsDone polls it until mDone
 * is set, which is final.
 */
#include "sound/SoundPlayer.h"

#include "sound/SoundBackend.h"
#include "toolbox/LazyLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fv::sound {

namespace {

// The back end, loaded with the first call; null, with the reason, when it cannot be.
SoundBackend* Backend(std::string* why) {
    static fv::loader::LazyLibrary sLibrary(kFvSoundBackendLibrary);
    using Entry = SoundBackend* (*)();
    auto entry = reinterpret_cast<Entry>(sLibrary.Symbol(kFvSoundBackendEntry, why));
    return entry ? entry() : nullptr;
}

} // namespace

bool SoundPlayer::Initialize(std::string* why) {
    SoundBackend* backend = Backend(why);
    return backend && backend->Initialize(why);
}

std::unique_ptr<SoundPlayer> SoundPlayer::Open(const std::string& path, std::string* why) {
    if (!Initialize(why))
        return nullptr;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.c_str(), R_OK) != 0) {
        if (why)
            *why = "no readable file at " + path;
        return nullptr;
    }
    // Backend is not null here, since Initialize above succeeds only with one.
    std::unique_ptr<Playback> playback = Backend(why)->Open(path, why);
    if (!playback)
        return nullptr;
    return std::unique_ptr<SoundPlayer>(new SoundPlayer(std::move(playback)));
}

SoundPlayer::SoundPlayer(std::unique_ptr<Playback> playback) : mPlayback(std::move(playback)) {}

// Defined here because unique_ptr needs the complete Playback to delete it, and the header only
// declares that class.
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::Start() {
    if (mDone)
        return false;
    if (!mPlayback->Start()) {
        mDone = true;
        mFailed = true;
        return false;
    }
    return true;
}

bool SoundPlayer::IsDone() {
    if (mDone)
        return true;
    // Polling takes the end message off the bus, so the result is kept in mDone and mFailed;
    // another poll could answer kPlaying.
    const Playback::Progress progress = mPlayback->Poll();
    if (progress == Playback::Progress::kPlaying)
        return false;
    mFailed = progress == Playback::Progress::kFailed;
    mDone = true;
    return true;
}

// mFailed keeps its value, so stopping a playing sound does not count as a failure.
void SoundPlayer::Stop() {
    mPlayback->Stop();
    mDone = true;
}

} // namespace fv::sound
