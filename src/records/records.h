// The board's record layouts, as far as the door and the list builder touch them. Everything
// not named is opaque: read with the record and written back byte for byte, and the bytes
// behind a text's length are kept as read. Fields the system only shows are named after their
// offset (Text74, Word480). Field order and widths are the file format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"
#include "common/packed_date.h"

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

#pragma pack(push, 1)

// A 6-byte real: byte 0 the exponent biased by 129 (0: the value 0), bytes 1..4 and bits 0..6
// of byte 5 the fraction below an implicit leading 1 (byte 5 most significant), bit 7 of
// byte 5 the sign.
struct Real48 {
    uint8_t bytes[6];
};
static_assert(sizeof(Real48) == 6);

// The value as a double.
double Real48ToDouble(const Real48& r);
// The value truncated toward zero to a whole number (as the screens show it).
int64_t Real48ToWhole(const Real48& r);
// The nearest Real48 to value (0, or values too small, give 0; too large saturate).
Real48 Real48FromDouble(double value);

// Flags for the characters 64..95 ("A".."Z" among them): character c is bit c mod 8 of byte
// (c div 8) - 8.
struct LetterFlags {
    uint8_t bytes[4];
    bool Has(char c) const;
    void Set(char c, bool on = true);
};
static_assert(sizeof(LetterFlags) == 4);

// Flags 0..23: flag n is bit n mod 8 of byte n div 8.
struct NumberedFlags {
    uint8_t bytes[3];
    bool Has(int n) const;
    void Set(int n, bool on = true);
};
static_assert(sizeof(NumberedFlags) == 3);

// STATUS.DAT: one record; the door never writes it.
struct StatusRecord {
    CountedString<255> Text0;
    uint8_t unused256[4];
    CountedString<80> Text260;
    CountedString<21> Text341;
    CountedString<255> Text363;
    uint8_t unused619[143];
    CountedString<51> DataDirFallback;  // ends with a backslash
    CountedString<41> DataDirPrimary;   // ends with a backslash; tried first
    uint8_t Byte856;
    uint8_t Byte857;
    CountedString<48> BbsName;
    uint8_t unused907[2];
    CountedString<77> SysOpDisplayName;
    CountedString<16> Text987;
    CountedString<255> BbsVersion;
    uint8_t unused1260[2291];
    Real48 Real3551;
    Real48 Real3557;
    uint8_t unused3563[22];
    uint16_t Word3585;
    uint16_t Word3587;
    uint16_t Word3589;
    uint16_t Word3591;
    uint16_t Word3593;
    uint8_t unused3595[8];
    uint16_t Word3603;
    uint8_t unused3605[2];
    uint16_t Word3607;
    uint8_t unused3609[4];
    int16_t SysOpUserNumber;  // the SysOp's record in USER.LST
    uint8_t unused3615[13];
    uint8_t Byte3628;
    uint8_t unused3629[2624];
};
static_assert(sizeof(StatusRecord) == 6253);
static_assert(offsetof(StatusRecord, Text0) == 0);
static_assert(offsetof(StatusRecord, Text260) == 260);
static_assert(offsetof(StatusRecord, Text341) == 341);
static_assert(offsetof(StatusRecord, Text363) == 363);
static_assert(offsetof(StatusRecord, DataDirFallback) == 762);
static_assert(offsetof(StatusRecord, DataDirPrimary) == 814);
static_assert(offsetof(StatusRecord, Byte856) == 856);
static_assert(offsetof(StatusRecord, Byte857) == 857);
static_assert(offsetof(StatusRecord, BbsName) == 858);
static_assert(offsetof(StatusRecord, SysOpDisplayName) == 909);
static_assert(offsetof(StatusRecord, Text987) == 987);
static_assert(offsetof(StatusRecord, BbsVersion) == 1004);
static_assert(offsetof(StatusRecord, Real3551) == 3551);
static_assert(offsetof(StatusRecord, Real3557) == 3557);
static_assert(offsetof(StatusRecord, Word3585) == 3585);
static_assert(offsetof(StatusRecord, Word3587) == 3587);
static_assert(offsetof(StatusRecord, Word3589) == 3589);
static_assert(offsetof(StatusRecord, Word3591) == 3591);
static_assert(offsetof(StatusRecord, Word3593) == 3593);
static_assert(offsetof(StatusRecord, Word3603) == 3603);
static_assert(offsetof(StatusRecord, Word3607) == 3607);
static_assert(offsetof(StatusRecord, SysOpUserNumber) == 3613);
static_assert(offsetof(StatusRecord, Byte3628) == 3628);

// USER.LST: record n belongs to user number n; record 0 is the new-user template.
struct UserRecord {
    CountedString<36> UserName;  // the name the board knows the user by
    CountedString<36> RealName;
    CountedString<30> Text74;
    CountedString<30> Text105;
    CountedString<30> Location;
    CountedString<30> SysOpNote;
    uint16_t Word198;
    uint8_t unused200[2];
    CountedString<16> Password;
    CountedString<12> VoicePhone;
    CountedString<10> Text232;
    CountedString<12> DataPhone;
    uint8_t unused256[190];
    Real48 Real446;
    Real48 Real452;
    Real48 Real458;
    int16_t RecordNumber;  // 0 marks a deleted record
    uint8_t unused466[6];
    uint16_t Word472;
    uint16_t Word474;
    uint16_t Word476;
    int16_t Int478;
    uint16_t Word480;
    uint16_t TimeUsed;  // minutes
    int16_t ValueA;
    uint8_t unused486[2];
    int16_t ValueB;
    int16_t ValueC;
    PackedDate BirthDate;
    uint8_t unused494[3];
    uint8_t SL;
    uint8_t DSL;
    uint8_t Byte499;
    uint8_t Byte500;
    uint8_t Byte501;
    uint8_t Byte502;
    uint8_t unused503[3];
    uint8_t Byte506;
    uint8_t unused507[2];
    ::LetterFlags LetterFlags;
    ::NumberedFlags NumberedFlags;
    uint8_t unused516[69];
};
static_assert(sizeof(UserRecord) == 585);
static_assert(offsetof(UserRecord, UserName) == 0);
static_assert(offsetof(UserRecord, RealName) == 37);
static_assert(offsetof(UserRecord, Text74) == 74);
static_assert(offsetof(UserRecord, Text105) == 105);
static_assert(offsetof(UserRecord, Location) == 136);
static_assert(offsetof(UserRecord, SysOpNote) == 167);
static_assert(offsetof(UserRecord, Word198) == 198);
static_assert(offsetof(UserRecord, Password) == 202);
static_assert(offsetof(UserRecord, VoicePhone) == 219);
static_assert(offsetof(UserRecord, Text232) == 232);
static_assert(offsetof(UserRecord, DataPhone) == 243);
static_assert(offsetof(UserRecord, Real446) == 446);
static_assert(offsetof(UserRecord, Real452) == 452);
static_assert(offsetof(UserRecord, Real458) == 458);
static_assert(offsetof(UserRecord, RecordNumber) == 464);
static_assert(offsetof(UserRecord, Word472) == 472);
static_assert(offsetof(UserRecord, Word474) == 474);
static_assert(offsetof(UserRecord, Word476) == 476);
static_assert(offsetof(UserRecord, Int478) == 478);
static_assert(offsetof(UserRecord, Word480) == 480);
static_assert(offsetof(UserRecord, TimeUsed) == 482);
static_assert(offsetof(UserRecord, ValueA) == 484);
static_assert(offsetof(UserRecord, ValueB) == 488);
static_assert(offsetof(UserRecord, ValueC) == 490);
static_assert(offsetof(UserRecord, BirthDate) == 492);
static_assert(offsetof(UserRecord, SL) == 497);
static_assert(offsetof(UserRecord, DSL) == 498);
static_assert(offsetof(UserRecord, Byte499) == 499);
static_assert(offsetof(UserRecord, Byte500) == 500);
static_assert(offsetof(UserRecord, Byte501) == 501);
static_assert(offsetof(UserRecord, Byte502) == 502);
static_assert(offsetof(UserRecord, Byte506) == 506);
static_assert(offsetof(UserRecord, LetterFlags) == 509);
static_assert(offsetof(UserRecord, NumberedFlags) == 513);

// VALIDATE.DAT: one record per validation key; the door never writes it.
struct ValidationRecord {
    char Key;
    uint8_t unused1[161];
    uint8_t SL;
    uint8_t DSL;
    int16_t ValueA;
    int16_t ValueB;
    int16_t ValueC;
    ::LetterFlags LetterFlags;      // replaces the user's
    ::NumberedFlags NumberedFlags;  // added to the user's
    uint8_t unused177[2];
};
static_assert(sizeof(ValidationRecord) == 179);
static_assert(offsetof(ValidationRecord, Key) == 0);
static_assert(offsetof(ValidationRecord, SL) == 162);
static_assert(offsetof(ValidationRecord, DSL) == 163);
static_assert(offsetof(ValidationRecord, ValueA) == 164);
static_assert(offsetof(ValidationRecord, ValueB) == 166);
static_assert(offsetof(ValidationRecord, ValueC) == 168);
static_assert(offsetof(ValidationRecord, LetterFlags) == 170);
static_assert(offsetof(ValidationRecord, NumberedFlags) == 174);

// MBOARDS.DAT: one record per message area; read only. The e-mail area kept as FidoNet
// messages has both Byte65 and Byte66 equal to 1.
struct MailBoardRecord {
    uint8_t unused0[65];
    uint8_t Byte65;
    uint8_t Byte66;
    uint8_t unused67[1];
    CountedString<255> Directory;  // ends with a backslash; the door uses at most 79 characters
    uint8_t unused324[181];
};
static_assert(sizeof(MailBoardRecord) == 505);
static_assert(offsetof(MailBoardRecord, Byte65) == 65);
static_assert(offsetof(MailBoardRecord, Byte66) == 66);
static_assert(offsetof(MailBoardRecord, Directory) == 68);

// SHORTMSG.DAT: one notice line for a user; the door only appends.
struct ShortMessageRecord {
    CountedString<160> Text;
    int16_t UserNumber;
};
static_assert(sizeof(ShortMessageRecord) == 163);
static_assert(offsetof(ShortMessageRecord, Text) == 0);
static_assert(offsetof(ShortMessageRecord, UserNumber) == 161);

#pragma pack(pop)
