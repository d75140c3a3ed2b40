// DOS error numbers. The system records the result of every file operation and program run
// as DOS reported it (LastDosError, PendingIoError), so host errors are mapped to those
// numbers in one place.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kDosOk = 0;
constexpr uint16_t kDosInvalidFunction = 1;
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosNotEnoughMemory = 8;
constexpr uint16_t kDosInvalidFormat = 11;
constexpr uint16_t kDosInvalidAccessCode = 12;
constexpr uint16_t kDosInvalidDrive = 15;
constexpr uint16_t kDosNotSameDevice = 17;
constexpr uint16_t kDosNoMoreFiles = 18;
constexpr uint16_t kDosWriteProtected = 19;
constexpr uint16_t kDosSeekError = 25;
constexpr uint16_t kDosWriteFault = 29;
constexpr uint16_t kDosReadFault = 30;
constexpr uint16_t kDosGeneralFailure = 31;
constexpr uint16_t kDosSharingViolation = 32;
constexpr uint16_t kDosLockViolation = 33;
constexpr uint16_t kDosDiskFull = 39;
constexpr uint16_t kDosFileExists = 80;
// What the run-time library reports for a transfer that moved fewer bytes than asked.
constexpr uint16_t kDosShortRead = 100;
constexpr uint16_t kDosShortWrite = 101;

// The DOS error number for a host errno value (0 gives 0).
uint16_t DosErrorFromErrno(int err);

// A short English description of a DOS error number, for messages.
std::string DosErrorText(uint16_t dosError);

// The system's reason for the last failed host call of this thread that the file layer
// mapped to a DOS error ("No such file or directory"); empty when there was none.
std::string LastSystemErrorText();
// Remembers err as the reason of the last failure (also done by DosErrorFromErrno). The
// failing call notes it at once, so a later call cannot put its own reason in its place.
void NoteSystemError(int err);
// Remembers a reason the system gives no number for ("short read: 100 of 599 bytes").
void NoteSystemReason(std::string reason);
