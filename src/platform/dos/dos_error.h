// DOS error numbers. The system records the result of every file operation and program run
// as DOS reported it (LastDosError, PendingIoError), so host errors are mapped to those
// numbers in one place.
#pragma once

#include <cstdint>
#include <iosfwd>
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

// The result of a DOS service: its error number, 0 for success. It must be looked at (a caller
// that drops one on purpose says so with Ignore()), it compares with the kDos numbers above,
// and, like std::error_code, it is true when the service failed. Code() gives the number for
// what keeps it (LastDosError, PendingIoError, the records).
class [[nodiscard]] DosResult {
public:
    constexpr DosResult() = default;
    // Implicit: a service answers with one of the kDos numbers.
    constexpr DosResult(uint16_t code) : code_(code) {}

    constexpr uint16_t Code() const { return code_; }
    constexpr bool Ok() const { return code_ == kDosOk; }
    constexpr explicit operator bool() const { return code_ != kDosOk; }
    // Drops the result on purpose; the caller says why beside it.
    constexpr void Ignore() const {}

    friend constexpr bool operator==(DosResult, DosResult) = default;

private:
    uint16_t code_ = kDosOk;
};

// Prints the number (for test messages).
std::ostream& operator<<(std::ostream& out, DosResult result);

// The DOS error number for a host errno value (0 gives 0).
DosResult DosErrorFromErrno(int err);

// A short English description of a DOS error number, for messages.
std::string DosErrorText(DosResult dosError);

// The system's reason for the last failed host call of this thread that the file layer
// mapped to a DOS error ("No such file or directory"); empty when there was none.
std::string LastSystemErrorText();
// Remembers err as the reason of the last failure (also done by DosErrorFromErrno). The
// failing call notes it at once, so a later call cannot put its own reason in its place.
void NoteSystemError(int err);
// Remembers a reason the system gives no number for ("short read: 100 of 599 bytes").
void NoteSystemReason(std::string reason);
