// E-mail from templates into the board's e-mail area. The area keeps FidoNet stored messages,
// one N.MSG file each: a 190-byte header, then the text with CR LF line ends. The door only
// adds messages; it never reads or changes one that is there.
#include "bbsdata/mail.h"

#include <cstring>

#include "bbsdata/tag_files.h"
#include "common/date_time.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/host/timing.h"
#include "run/door_state.h"
#include "terminal/display_file.h"

namespace {

constexpr std::size_t kLineWidth = 80;  // a message line is cut to this many characters
constexpr std::size_t kSubjectWidth = 72;
constexpr std::size_t kMailDirectoryWidth = 79;

void PutField(char* field, std::size_t width, std::string_view text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// The subject in force: the template's first line, or the built-in one naming the number.
std::string MessageSubject() {
    const std::string stored = Door().Config.MessageSubject.str();
    std::string subject;
    if (!stored.empty() && stored != "\x1b")
        subject = ExpandMacrosInline(TrimTrailing('\r', TrimTrailing(' ', stored)));
    else
        subject =
            ExpandMacrosInline(std::string("Verdex Validation attempt on ") + kCodeDoor + "V");
    // The subject is one header field: no line break of the template or a value stays in it.
    subject = WithoutLineBreaks(subject);
    if (subject.size() > kSubjectWidth) subject.resize(kSubjectWidth);
    return subject;
}

// The lines of the expanded template: each is what stands before its CR LF, so it still
// ends with the line feed the expansion put there.
bool ReadTemplateLines(const std::string& name, std::vector<std::string>& lines) {
    uint64_t size = 0;
    if (GetFileSize(name, size) != kDosOk) return false;
    std::string bytes(size, '\0');
    if (size > 0) {
        RecordFile file(size);
        if (file.Open(name) != kDosOk) RunTimeError(kIoOpenError, "open", name);
        if (file.Read(bytes.data()) != kDosOk) RunTimeError(kIoReadError, "read", name);
        file.Close();
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return true;
}

// One template line of the body, expanded. A line that a value put a control-line keyword
// at the start of (the template's own line did not begin so) is set in by a space, so a
// mail processor never reads it as an AREA or SEEN-BY line.
std::string BodyLine(std::string_view templateLine) {
    std::string line = ExpandMacrosInline(templateLine);
    for (std::string_view keyword : {"AREA:", "SEEN-BY:"})
        if (line.starts_with(keyword) && !templateLine.starts_with(keyword)) line.insert(0, " ");
    return line;
}

std::string MessageText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line.substr(0, kLineWidth) + "\r\n";
    text += "\r\n";
    text += ExpandMacrosInline("[> Verdex : \"\" <]") + "\r\n";
    text += "\r\n";
    return text;
}

// The number a message file name stands for, or -1 when its part before the first "." is
// not a decimal number.
long MessageNumberOf(std::string_view fileName) {
    const std::string_view stem = fileName.substr(0, fileName.find('.'));
    if (stem.empty() || stem.size() > 9) return -1;
    long value = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string MessageDateField(int year, int month, int day, int dayOfWeek, int hour, int minute,
                             int second) {
    // Mail readers parse a two-digit year here, so the year is written modulo 100 also from
    // 2000 on, where the lists would write 100 and more.
    std::string field = std::string(ShortDayName(dayOfWeek)) + " " + TwoDigits(day) + " " +
                        std::string(ShortMonthName(month)) + " " + TwoDigits(year % 100) + " " +
                        TimeTextOf(hour, minute, second);
    field.resize(20, ' ');
    return field;
}

StoredMessageHeader MakeMessageHeader(std::string_view sender, std::string_view addressee,
                                      std::string_view subject, std::string_view dateField,
                                      uint32_t number) {
    // The reply links are 16-bit message numbers: a message past 65535 cannot be linked to
    // itself, and 0 is the header's "no link".
    const uint16_t link = number <= 0xFFFF ? static_cast<uint16_t>(number) : 0;
    StoredMessageHeader header{};
    PutField(header.FromUserName, sizeof header.FromUserName, sender);
    PutField(header.ToUserName, sizeof header.ToUserName, addressee);
    PutField(header.Subject, sizeof header.Subject, subject);
    PutField(header.DateTime, sizeof header.DateTime, dateField);
    header.TimesRead = 0;
    header.DestNode = kFidoNode;
    header.OrigNode = kFidoNode;
    header.Cost = 0;
    header.OrigNet = kFidoNet;
    header.DestNet = kFidoNet;
    header.DestZone = kFidoZone;
    header.OrigZone = kFidoZone;
    header.DestPoint = kFidoPoint;
    header.OrigPoint = kFidoPoint;
    header.ReplyTo = link;
    header.Attribute = kMessageAttribute;
    header.NextReply = link;
    return header;
}

uint32_t NextMessageNumber(std::string_view directory) {
    std::vector<DirEntry> found;
    long largest = 0;
    // Like every directory search of the door, its result stays behind for the exit report.
    Door().LastDosError = FindFiles(std::string(directory) + "*.MSG", found);
    if (Door().LastDosError == kDosOk)
        for (const DirEntry& entry : found) {
            const long number = MessageNumberOf(entry.name);
            if (number > largest) largest = number;
        }
    return static_cast<uint32_t>(largest + 1);
}

std::string MailFromTemplate(std::string_view templateName, std::string_view sender,
                             std::string_view addressee) {
    TextReader source;
    if (source.Open(templateName) != kDosOk) RunTimeError(kIoOpenError, "open", templateName);
    TextWriter work;
    if (work.CreateWorkFile(kMailWorkFile) != kDosOk)
        RunTimeError(kIoCreateError, "create", kMailWorkFile);

    std::string line;
    if (source.ReadLine(line)) {
        Door().Config.MessageSubject.assign(line.substr(0, kSubjectWidth));
        while (source.ReadLine(line))
            if (work.WriteLine(BodyLine(line)) != kDosOk)
                RunTimeError(kIoWriteError, "write", kMailWorkFile);
    } else {
        Door().Config.MessageSubject.assign("");
    }
    if (source.Error() != kDosOk) RunTimeError(kIoReadError, "read", templateName);
    source.Close();
    if (work.Close() != kDosOk) RunTimeError(kIoCloseError, "close", kMailWorkFile);
    return SendMail(sender, addressee, kMailWorkFile);
}

std::string SendMail(std::string_view sender, std::string_view addressee,
                     std::string_view templateName) {
    const DoorState& door = Door();
    const std::string subject = MessageSubject();
    std::string directory = FindMailDirectory(door.Status, door.FileShareMode);
    if (directory.size() > kMailDirectoryWidth) directory.resize(kMailDirectoryWidth);

    const std::string workFile(templateName);
    if (!FileExists(workFile, Door().LastDosError))
        return "Unable to locate TEMPLETE file for sending EMAIL...";
    if (directory.empty()) return "Unable to access EMAIL! Verdex only supports FIDO formats!";
    if (directory.back() != '\\' && directory.back() != '/') directory += '\\';

    // The next free number, and a file created only if that name is still free: should another
    // program take the number between the search and the create, the next one is tried. A
    // message that is there is never overwritten.
    TextWriter message;
    uint32_t number = NextMessageNumber(directory);
    std::string fileName;
    for (;;) {
        fileName = directory + IntToText(static_cast<int32_t>(number)) + ".MSG";
        const uint16_t created = message.CreateNew(fileName);
        if (created == kDosOk) break;
        if (created != kDosFileExists) RunTimeError(kIoCreateError, "create", fileName);
        const uint32_t next = NextMessageNumber(directory);
        number = next > number ? next : number + 1;
    }

    std::vector<std::string> lines;
    if (!ReadTemplateLines(workFile, lines)) RunTimeError(kIoOpenError, "open", workFile);

    const DosDateTime now = Now();
    const StoredMessageHeader header =
        MakeMessageHeader(sender, addressee, subject,
                          MessageDateField(now.year, now.month, now.day, now.dayOfWeek, now.hour,
                                           now.minute, now.second),
                          number);
    const bool written = message.Write(std::string_view(reinterpret_cast<const char*>(&header),
                                                        sizeof header)) == kDosOk &&
                         message.Write(MessageText(lines)) == kDosOk;
    const bool closed = message.Close() == kDosOk;
    if (!written || !closed || DeleteFile(workFile) != kDosOk) return "Error creating " + fileName;
    return fileName + " successfully created...";
}
