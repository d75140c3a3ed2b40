// E-mail into the board's e-mail area as FidoNet stored messages (*.MSG), built from
// SysOp-editable templates whose first line is the subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one FidoNet address the door writes as origin and destination.
inline constexpr uint16_t kFidoZone = 1;
inline constexpr uint16_t kFidoNet = 1;
inline constexpr uint16_t kFidoNode = 1;
inline constexpr uint16_t kFidoPoint = 0;

// Private, crash, sent.
inline constexpr uint16_t kMessageAttribute = 0x000B;

// The work file an expanded template is written to and consumed from.
inline constexpr std::string_view kMailWorkFile = "$VRDX$.TPL";

// The 190-byte header of a stored message. Text fields are padded with spaces, no NUL.
#pragma pack(push, 1)
struct StoredMessageHeader {
    char FromUserName[36];
    char ToUserName[36];
    char Subject[72];
    char DateTime[20];
    uint16_t TimesRead;
    uint16_t DestNode;
    uint16_t OrigNode;
    uint16_t Cost;
    uint16_t OrigNet;
    uint16_t DestNet;
    uint16_t DestZone;
    uint16_t OrigZone;
    uint16_t DestPoint;
    uint16_t OrigPoint;
    uint16_t ReplyTo;
    uint16_t Attribute;
    uint16_t NextReply;
};
#pragma pack(pop)
static_assert(sizeof(StoredMessageHeader) == 190);
static_assert(offsetof(StoredMessageHeader, DateTime) == 144);
static_assert(offsetof(StoredMessageHeader, TimesRead) == 164);
static_assert(offsetof(StoredMessageHeader, DestNode) == 166);
static_assert(offsetof(StoredMessageHeader, OrigNode) == 168);
static_assert(offsetof(StoredMessageHeader, Cost) == 170);
static_assert(offsetof(StoredMessageHeader, OrigNet) == 172);
static_assert(offsetof(StoredMessageHeader, DestNet) == 174);
static_assert(offsetof(StoredMessageHeader, DestZone) == 176);
static_assert(offsetof(StoredMessageHeader, ReplyTo) == 184);
static_assert(offsetof(StoredMessageHeader, Attribute) == 186);
static_assert(offsetof(StoredMessageHeader, NextReply) == 188);

// The 20 characters of the date field: "Tue 05 Jan 93 14:03:" (the year always two digits).
std::string MessageDateField(int year, int month, int day, int dayOfWeek, int hour, int minute,
                             int second);

// A filled header for message number n from sender to addressee; its reply links hold n when
// it fits in their 16 bits, else 0 (no link).
StoredMessageHeader MakeMessageHeader(std::string_view sender, std::string_view addressee,
                                      std::string_view subject, std::string_view dateField,
                                      uint32_t number);

// The number the next message in directory gets: one more than the largest "N.MSG" there.
// The search's DOS result is left in Door().LastDosError, as every directory search's is.
uint32_t NextMessageNumber(std::string_view directory);

// Expands the template into $VRDX$.TPL (its first line becoming Config.MessageSubject) and
// sends it; returns SendMail's result text for the log.
std::string MailFromTemplate(std::string_view templateName, std::string_view sender,
                             std::string_view addressee);

// Writes one stored message from the expanded template into the e-mail area and deletes the
// template; returns the result text for the log.
std::string SendMail(std::string_view sender, std::string_view addressee,
                     std::string_view templateName);
