// A door directory or list that others may write lets a local user plant links and entries
// there (a pre-validation line of his own, a link under a work file's name). The door still
// runs, refusing links for its own files, but the SysOp is told what to tighten.
#include "door/permission_check.h"

#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "run/activity_log.h"
#include "run/door_state.h"

void WarnOfFilesOthersMayWrite() {
    DoorState& door = Door();
    std::vector<std::string> names = {door.StartDirectory};
    for (const char* list :
         {"VRDX_BAD.FON", "PRE_VAL.LST", "VRDXFON.LST", "NUISANCE.LST", "USERABRT.LST"})
        names.push_back(JoinPath(door.StartDirectory, list));
    if (!door.Config.TrashcanList.str().empty()) names.push_back(door.Config.TrashcanList.str());
    for (const std::string& name : names) {
        if (!WritableByOthers(name)) continue;
        const std::string path = HostPathOf(name);
        AddHostWarning(path + " may be written by every user; make it writable by the door's " +
                       "owner only (chmod o-w)");
        if (door.Config.LogLevel >= 1) LogLine("WARNING - Anyone may write " + path);
    }
}
