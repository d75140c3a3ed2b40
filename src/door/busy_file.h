// The busy file VRDXNODE.BSY: it exists while a node runs the door and keeps a second node out.
#pragma once

#include <string_view>

inline constexpr std::string_view kBusyFileName = "VRDXNODE.BSY";

// True when a live node's door holds the busy file in dir (one whose door is gone does not
// count).
bool BusyFileExists(std::string_view dir);

// Claims the busy file in dir for this run: true when the run is in, the file made and held by
// it; false when another node's door holds it. A busy file whose door is gone is taken over,
// and that is logged. A busy file that cannot be made takes the run-time error path.
bool ClaimBusyFile(std::string_view dir);

// True while this run holds the busy file.
bool OwnsBusyFile();

// Removes the busy file this run made (with unlink); a run that did not make it, refused or
// ended before it got in, leaves the file alone.
void RemoveBusyFile();
