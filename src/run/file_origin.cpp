// The origin of a file, found by comparing host paths: the names in the configuration record
// first, as a log or list may lie anywhere, then the directories the files of the board and
// of the door lie in.
#include "run/file_origin.h"

#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "run/door_state.h"

namespace {

bool SamePath(const std::string& path, std::string_view setting) {
    return !setting.empty() && path == HostPathOf(setting);
}

// A directory setting may end in a separator ("C:\BBS\DATA\"); its host path does not.
bool SameDirectory(const std::string& directory, std::string setting) {
    while (!setting.empty() && (setting.back() == '\\' || setting.back() == '/'))
        setting.pop_back();
    return !setting.empty() && directory == HostPathOf(setting);
}

}  // namespace

std::string DoorFileOrigin(std::string_view file) {
    const DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    const std::string path = HostPathOf(file);
    if (SamePath(path, config.LogFile.str())) return "LogFile in VRDX100.DAT";
    if (SamePath(path, config.TrashcanList.str())) return "TrashcanList in VRDX100.DAT";
    if (SamePath(path, config.RulesFile.str())) return "RulesFile in VRDX100.DAT";
    const std::string directory = NativeDirectoryOf(path);
    if (SameDirectory(directory, door.Status.DataDirPrimary.str()))
        return "DataDirPrimary in STATUS.DAT";
    if (SameDirectory(directory, door.Status.DataDirFallback.str()))
        return "DataDirFallback in STATUS.DAT";
    if (SameDirectory(directory, config.BbsPath.str())) return "BbsPath in VRDX100.DAT";
    if (!door.StartDirectory.empty() && directory == door.StartDirectory)
        return std::string(kDoorDirectoryOrigin);
    return {};
}

void UseDoorFileOrigins() {
    SetFileOriginNamer(DoorFileOrigin);
}
