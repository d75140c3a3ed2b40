// The record viewers of the board stand-in: what a SysOp's user editor would show.
#include "tagbbs/record_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/date_time.h"
#include "common/text.h"
#include "platform/dos/paths.h"
#include "tagbbs/demo_board.h"
#include "tagbbs/readable_text.h"

namespace {

std::string Field(const char* name, const std::string& value) {
    std::string line = "  ";
    line += name;
    line.resize(16, ' ');
    // A field from the user file may hold anything: it is shown, never sent to the terminal.
    return line + ": " + Readable(value) + "\n";
}

std::string Num(long long v) {
    return std::to_string(v);
}

std::string DateOf(PackedDate d) {
    // 0 stands for no date and must not reach the month, day and year functions.
    if (d == 0) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", PackedMonth(d), PackedDay(d), PackedYear(d));
    return text;
}

std::string Letters(const LetterFlags& flags) {
    std::string s;
    // Walks the 32 character codes from '@' to '_', so a few punctuation marks can show up among
    // the letters.
    for (char c = '@'; c <= '_'; ++c)
        if (flags.Has(c)) s += c;
    return s.empty() ? "none" : s;
}

std::string Numbers(const NumberedFlags& flags) {
    std::string s;
    for (int n = 0; n < 24; ++n)
        if (flags.Has(n)) s += (s.empty() ? "" : " ") + std::to_string(n);
    return s.empty() ? "none" : s;
}

// Reads record n of a file of fixed-size records; false when the file or the record is
// missing.
// why, when given, gets the reason of a failure: the system's, taken at the failing call, or
// how short the read was.
template <typename Record>
bool ReadRecord(const std::string& path, long n, Record& record, std::string* why = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    in.seekg(static_cast<std::streamoff>(n) * static_cast<std::streamoff>(sizeof record));
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == sizeof record) return true;
    if (why)
        *why = in.bad() ? std::string(std::strerror(errno))
                        : "short read: " + std::to_string(got) + " of " +
                              std::to_string(sizeof record) + " bytes";
    return false;
}

}  // namespace

std::string BoardFile(const std::string& dir, const char* sub, const char* name) {
    std::filesystem::path path = std::filesystem::absolute(dir) / sub / name;
    return ResolvePath(path.lexically_normal().string());
}

std::string DescribeUser(const UserRecord& u, int number, uint8_t newUserLevel) {
    std::string out = "User " + Num(number) + "\n";
    out += Field("UserName", u.UserName.str());
    out += Field("RealName", u.RealName.str());
    out += Field("Location", u.Location.str());
    out += Field("SysOpNote", u.SysOpNote.str());
    // The password stays unreadable even here: the viewer only says how long it is.
    out += Field("Password", std::string(u.Password.size(), '*') + " (" +
                                 Num(static_cast<long long>(u.Password.size())) + " characters)");
    out += Field("VoicePhone", u.VoicePhone.str());
    out += Field("DataPhone", u.DataPhone.str());
    std::string birth = DateOf(u.BirthDate);
    if (u.BirthDate != 0) birth += ", age " + Num(AgeFromBirthDate(u.BirthDate));
    out += Field("BirthDate", birth);
    out += Field("SL", Num(u.SL));
    out += Field("DSL", Num(u.DSL));
    out += Field("TimeUsed", Num(u.TimeUsed));
    out += Field("ValueA", Num(u.ValueA));
    out += Field("ValueB", Num(u.ValueB));
    out += Field("ValueC", Num(u.ValueC));
    out += Field("LetterFlags", Letters(u.LetterFlags));
    out += Field("NumberedFlags", Numbers(u.NumberedFlags));
    out += Field("RecordNumber", Num(u.RecordNumber) + (u.RecordNumber == 0 ? " (deleted)" : ""));
    std::string state;
    if (number == 0)
        state = "new-user template";
    else if (u.SL == newUserLevel)
        state = "not yet validated";
    else
        state = "validated";
    out += Field("State", state);
    return out;
}

int ShowUser(const std::string& dir, int number) {
    std::string path = BoardFile(dir, kBoardDataDir, "USER.LST");
    UserRecord templ{}, user{};
    std::string why;
    if (!ReadRecord(path, 0, templ, &why)) {
        std::cerr << "tagbbs: cannot read " << path << ": " << why << "\n";
        return 2;
    }
    if (number < 0 || !ReadRecord(path, number, user)) {
        std::cerr << "tagbbs: " << path << " has no user " << number << "\n";
        return 2;
    }
    std::cout << DescribeUser(user, number, templ.SL);
    return 0;
}

int ShowNotices(const std::string& dir, int number) {
    std::string path = BoardFile(dir, kBoardDataDir, "SHORTMSG.DAT");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "tagbbs: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    ShortMessageRecord record{};
    int shown = 0;
    for (long n = 0; ReadRecord(path, n, record); ++n) {
        if (record.UserNumber != number) continue;
        ++shown;
        std::cout << "  " << record.Text.str() << "\n";
    }
    if (shown == 0) std::cout << "No notices for user " << number << "\n";
    return 0;
}
