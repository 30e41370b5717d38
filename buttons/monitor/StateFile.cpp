#include "buttons/monitor/StateFile.h"

#include "toolbox/Folders.h"
#include "toolbox/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::buttons {

int DeleteFile(const std::string& name) {
    std::string prefs;
    if (fv::folders::FindFolderPath(kOnSystemDisk, kPreferencesFolderType, true, prefs) != noErr)
        return 0;
    const std::string folder = prefs + "/" + kModelFolderName;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return 0;
    // A folder that is a link, another user's or open to others' writing is not the model's
    // folder of this user: a file there is someone else's, and the data source refuses the
    // folder as well.
    if (const std::string problem =
            fv::files::OwnFolderProblem(folder, fv::files::kWritableByOthers);
        !problem.empty()) {
        fv::files::ReportRefused(folder, problem);
        return -1;
    }
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    if (::unlink(path.c_str()) != 0)
        return -1;
    // Make the removal last: flush the folder that held the file.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return 1;
}

} // namespace fv::buttons
