// Shared lists are changed only under their lock: a door's append and another writer's
// rewrite (a node marking the pre-validation list, /M, the builder) never undo one another.
#include "run/shared_list.h"

#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"

void LockSharedList(ListLock& lock, std::string_view listName) {
    const uint16_t error = lock.Acquire(listName);
    if (error != kDosOk)
        RunTimeError(error == kDosLockViolation ? kIoOpenError : kIoCreateError, "lock",
                     lock.Path());
}
