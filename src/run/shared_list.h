// The lock a door takes on one of the lists the nodes share (the trashcan list, the
// pre-validation list, the nuisance and user-abort lists) while it changes it.
#pragma once

#include <string_view>

#include "platform/dos/list_lock.h"

// Waits until lock holds the list's lock (its lock file beside the file the list's links
// name); a lock that cannot be had (its file cannot be made, the host keeps no locks) ends the
// run through the run-time error path, as a list that cannot be opened would.
void LockSharedList(ListLock& lock, std::string_view listName);
