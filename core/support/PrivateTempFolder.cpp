#include "core/support/PrivateTempFolder.h"

#include "toolbox/FileNodes.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fv::support {

namespace {

// The folder made by this process, removed with the process (or the library's unloading). A
// child process forked from this one inherits the record but not the folder.
class MadeFolder {
public:
    MadeFolder() = default;
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;
    ~MadeFolder() { Remove(); }

    void Remove() {
        std::lock_guard lock(mMutex);
        if (!mPath.empty() && mOwner == ::getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
        mPath.clear();
    }

    short Get(const std::string& parent, std::string& path) {
        std::lock_guard lock(mMutex);
        if (mPath.empty() || mOwner != ::getpid()) {
            if (short err = Make(parent))
                return err;
        }
        path = mPath;
        return noErr;
    }

private:
    short Make(const std::string& chosen) {
        std::string parent = chosen;
        if (parent.empty()) {
            if (OSErr err = fv::folders::FindFolderPath(kOnSystemDisk, kTemporaryFolderType,
                                                        false, parent))
                return err;
        }
        std::string pattern = parent + "/Quelmora 7100K.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp makes the folder with mode 0700 under a name no other process holds.
        if (!::mkdtemp(buffer.data()))
            return fv::files::ErrnoToOSErr(errno);
        mPath.assign(buffer.data());
        mOwner = ::getpid();
        return noErr;
    }

    std::mutex mMutex;
    std::string mPath;
    pid_t mOwner = 0;
};

MadeFolder sMadeFolder;

} // namespace

short PrivateTempFolder(const std::string& parent, std::string& path) {
    path.clear();
    return sMadeFolder.Get(parent, path);
}

void RemovePrivateTempFolder() {
    sMadeFolder.Remove();
}

} // namespace fv::support
