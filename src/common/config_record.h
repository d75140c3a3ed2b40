// The configuration record: every setting the SysOp chooses for the door, kept as one record
// of 599 bytes in VRDX100.DAT. The setup utility alone writes it; the door and the list
// builder read it once at start-up. Field order and widths are the file format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"

constexpr std::string_view kConfigFileName = "VRDX100.DAT";
// Where the door's own files are said to come from in a note for the host.
inline constexpr std::string_view kDoorDirectoryOrigin =
    "the current directory is the door's directory";
constexpr int kConfigFileFailed = 2;  // the exit code when VRDX100.DAT is missing or unopenable
constexpr uint8_t kNoKey = 13;        // a validation key of 13 (carriage return) means none

// HangupOnUser: exactly one bit is set.
constexpr uint8_t kHangupAlways = 0x01;
constexpr uint8_t kHangupNever = 0x02;
constexpr uint8_t kHangupLdOnly = 0x04;
constexpr uint8_t kHangupBadPwOnly = 0x08;
constexpr uint8_t kHangupBadPwOrLd = 0x10;
// Protocol: exactly one bit is set.
constexpr uint8_t kProtocolGsz = 0x01;
constexpr uint8_t kProtocolDsz = 0x02;

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

#pragma pack(push, 1)
struct ConfigRecord {
    CountedString<40> BbsPath;  // directory of the board, no trailing backslash
    CountedString<72> MessageSubject;
    CountedString<30> HangupString;
    uint8_t HangupAttempts;
    CountedString<30> BusyString;
    CountedString<30> PreInitString;
    CountedString<78> InitString;
    CountedString<30> DialString;
    int16_t WaitBeforeDial;  // seconds
    uint8_t RecycleSeconds;
    uint8_t AdultAge;  // 0: no age checking
    uint8_t AdultKey;
    uint8_t KidsKey;          // kNoKey: none
    uint8_t LongDistanceKey;  // kNoKey: none
    uint8_t DialAttempts;
    uint8_t PhoneValidations;
    uint8_t TimeoutMinutes;
    uint8_t AddSysOpComment;  // booleans: 0 false, any other value true
    uint8_t SendBeeps;
    uint8_t AllowFonChange;
    uint8_t AllowLdCalls;
    uint8_t AddVoiceToTrash;
    uint8_t HangupOnUser;  // kHangup... bit
    uint8_t UserAborts;    // 0: not counted
    uint8_t TrackNuisance;
    uint8_t NuisanceCalls;
    CountedString<8> NuisanceScreen;
    uint8_t LowerNuisanceSl;
    uint8_t NuisanceSl;
    CountedString<8> OpeningScreen;
    CountedString<8> PreValidateScreen;
    CountedString<8> PostValidateScreen;
    CountedString<8> AlreadyValidScreen;
    CountedString<8> NotLocalScreen;
    uint8_t RulesDownload;
    uint8_t RulesForced;
    uint8_t Protocol;  // kProtocol... bit
    CountedString<8> PreDownloadScreen;
    CountedString<78> RulesFile;
    CountedString<78> LogFile;
    uint8_t LogLevel;  // 1..3
    CountedString<30> TrashcanList;
    uint8_t reserved[4];  // kept as read; zero when created
};
#pragma pack(pop)

static_assert(sizeof(ConfigRecord) == 599);
static_assert(offsetof(ConfigRecord, BbsPath) == 0);
static_assert(offsetof(ConfigRecord, MessageSubject) == 41);
static_assert(offsetof(ConfigRecord, HangupString) == 114);
static_assert(offsetof(ConfigRecord, HangupAttempts) == 145);
static_assert(offsetof(ConfigRecord, BusyString) == 146);
static_assert(offsetof(ConfigRecord, PreInitString) == 177);
static_assert(offsetof(ConfigRecord, InitString) == 208);
static_assert(offsetof(ConfigRecord, DialString) == 287);
static_assert(offsetof(ConfigRecord, WaitBeforeDial) == 318);
static_assert(offsetof(ConfigRecord, RecycleSeconds) == 320);
static_assert(offsetof(ConfigRecord, AdultAge) == 321);
static_assert(offsetof(ConfigRecord, AdultKey) == 322);
static_assert(offsetof(ConfigRecord, KidsKey) == 323);
static_assert(offsetof(ConfigRecord, LongDistanceKey) == 324);
static_assert(offsetof(ConfigRecord, DialAttempts) == 325);
static_assert(offsetof(ConfigRecord, PhoneValidations) == 326);
static_assert(offsetof(ConfigRecord, TimeoutMinutes) == 327);
static_assert(offsetof(ConfigRecord, AddSysOpComment) == 328);
static_assert(offsetof(ConfigRecord, SendBeeps) == 329);
static_assert(offsetof(ConfigRecord, AllowFonChange) == 330);
static_assert(offsetof(ConfigRecord, AllowLdCalls) == 331);
static_assert(offsetof(ConfigRecord, AddVoiceToTrash) == 332);
static_assert(offsetof(ConfigRecord, HangupOnUser) == 333);
static_assert(offsetof(ConfigRecord, UserAborts) == 334);
static_assert(offsetof(ConfigRecord, TrackNuisance) == 335);
static_assert(offsetof(ConfigRecord, NuisanceCalls) == 336);
static_assert(offsetof(ConfigRecord, NuisanceScreen) == 337);
static_assert(offsetof(ConfigRecord, LowerNuisanceSl) == 346);
static_assert(offsetof(ConfigRecord, NuisanceSl) == 347);
static_assert(offsetof(ConfigRecord, OpeningScreen) == 348);
static_assert(offsetof(ConfigRecord, PreValidateScreen) == 357);
static_assert(offsetof(ConfigRecord, PostValidateScreen) == 366);
static_assert(offsetof(ConfigRecord, AlreadyValidScreen) == 375);
static_assert(offsetof(ConfigRecord, NotLocalScreen) == 384);
static_assert(offsetof(ConfigRecord, RulesDownload) == 393);
static_assert(offsetof(ConfigRecord, RulesForced) == 394);
static_assert(offsetof(ConfigRecord, Protocol) == 395);
static_assert(offsetof(ConfigRecord, PreDownloadScreen) == 396);
static_assert(offsetof(ConfigRecord, RulesFile) == 405);
static_assert(offsetof(ConfigRecord, LogFile) == 484);
static_assert(offsetof(ConfigRecord, LogLevel) == 563);
static_assert(offsetof(ConfigRecord, TrashcanList) == 564);
static_assert(offsetof(ConfigRecord, reserved) == 595);

// The record the setup utility writes when it creates VRDX100.DAT (padding all zero).
ConfigRecord DefaultConfig();

// Reads VRDX100.DAT from the start directory into config and sets timeoutSeconds to
// TimeoutMinutes x 60. A missing file or a failed open ends the run with code 2; a failed
// seek or read writes its line on the local screen and the run goes on with what config holds.
// shareMode is the DOS open mode (recorded only). The existence test's DOS result goes to
// *lastDosError when one is given (the door's LastDosError), as every directory search's does.
void LoadConfig(ConfigRecord& config, uint16_t& timeoutSeconds, uint8_t shareMode = 0x02,
                uint16_t* lastDosError = nullptr);
