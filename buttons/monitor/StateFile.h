// The monitor's state file in the model's preferences folder. No program writes it; the
// monitor removes it at start and when its scanner is removed.
#pragma once

#include <string>

namespace fv::buttons {

constexpr char kModelFolderName[] = "Quelmora 7100K";
constexpr char kStateFileName[] = "QVR7731S.dat";

// Deletes `name` from the model's folder of the user's preferences: 0 when the folder or the
// file does not exist, 1 when it was deleted, -1 when the deletion failed or the folder was
// refused (a link, another user's, or writable by others: nothing in it is touched).
int DeleteFile(const std::string& name);

} // namespace fv::buttons
