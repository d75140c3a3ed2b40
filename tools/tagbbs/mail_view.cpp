// The e-mail area viewer of the board stand-in. A stored message is a 190-byte header
// followed by its text; in the text a CR ends a line and a LF means nothing, which is how
// mail readers show the door's "LF CR LF" line ends as plain lines.
#include "tagbbs/mail_view.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "bbsdata/mail.h"
#include "platform/dos/paths.h"
#include "platform/pc/cp437.h"
#include "records/records.h"
#include "tagbbs/demo_board.h"
#include "tagbbs/readable_text.h"
#include "tagbbs/record_view.h"

namespace fs = std::filesystem;

namespace {

// The attribute bits of a stored message, bit 0 first.
constexpr const char* kAttributeNames[16] = {
    "private",        "crash",        "received",          "sent",       "file-attached",
    "in-transit",     "orphan",       "kill-sent",         "local",      "hold",
    "unused-10",      "file-request", "receipt-requested", "is-receipt", "audit-request",
    "update-request",
};

// Gives the number first, then the names of the set bits: 257 has bits 0 and 8 and reads "257
// (private local)", while 0 reads just "0".
std::string Attributes(uint16_t attribute) {
    std::string names;
    for (int bit = 0; bit < 16; ++bit)
        if (attribute & (1u << bit))
            names += (names.empty() ? "" : " ") + std::string(kAttributeNames[bit]);
    return std::to_string(attribute) + (names.empty() ? "" : " (" + names + ")");
}

// The FidoNet form zone:net/node.point, for example 1:2/3.4.
std::string Address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
           std::to_string(point);
}

// Lines up the colons by padding the indent and name to 14 columns. A name may have at most 12
// characters, since resize would cut a longer one; "From address" fits exactly.
std::string Line(const char* name, const std::string& value) {
    std::string line = "  ";
    line += name;
    line.resize(14, ' ');
    return line + ": " + value + "\n";
}

// The number a file name stands for ("12.MSG" is 12), or -1.
long NumberOf(const std::string& name) {
    // Without a dot, find gives npos and the whole name is taken as the stem.
    const std::string stem = name.substr(0, name.find('.'));
    // The empty stem needs its own test because all_of is true for an empty range. Nine digits at
    // most keep the value within a 32-bit long, so stol cannot throw.
    if (stem.empty() || stem.size() > 9 ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(stem);
}

}  // namespace

// Decodes the header from a copy, then splits the rest into lines. It works on bytes alone, so it
// can be used without a file.
std::string DescribeStoredMessage(const std::string& bytes, long number) {
    std::string out;
    // Must come before the copy below, which reads a full header. A file of exactly header size
    // passes and shows an empty text.
    if (bytes.size() < sizeof(StoredMessageHeader)) {
        return "  (only " + std::to_string(bytes.size()) +
               " bytes: shorter than a message header)\n";
    }
    StoredMessageHeader h{};
    std::memcpy(&h, bytes.data(), sizeof h);
    // The header's text fields have a fixed width and need not end in a NUL, so each is passed
    // with its size. Readable drops the padding.
    out += Line("From", Readable({h.FromUserName, sizeof h.FromUserName}));
    out += Line("To", Readable({h.ToUserName, sizeof h.ToUserName}));
    out += Line("Subject", Readable({h.Subject, sizeof h.Subject}));
    out += Line("Date", Readable({h.DateTime, sizeof h.DateTime}));
    out += Line("From address", Address(h.OrigZone, h.OrigNet, h.OrigNode, h.OrigPoint));
    out += Line("To address", Address(h.DestZone, h.DestNet, h.DestNode, h.DestPoint));
    out += Line("Attributes", Attributes(h.Attribute));
    std::string replies = std::to_string(h.ReplyTo) + ", next reply " + std::to_string(h.NextReply);
    // The note appears when either field differs from the file's own number. With number -1 there
    // is nothing to compare, so it is left out.
    if (number >= 0 && (h.ReplyTo != number || h.NextReply != number))
        replies += " (the file is number " + std::to_string(number) + ")";
    out += Line("Reply to", replies);
    out += Line("Times read", std::to_string(h.TimesRead) + ", cost " + std::to_string(h.Cost));
    out += "  Text:\n";

    // The text ends at a NUL when a program wrote one, else with the file.
    std::string_view text(bytes.data() + sizeof h, bytes.size() - sizeof h);
    // When there is no NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::string line;
    // True while line holds characters not yet printed. For "Hi", CR, LF, "Bye" the CR prints
    // "Hi", the LF is skipped, and "Bye" is printed after the loop because no CR followed it.
    bool pending = false;
    for (char c : text) {
        if (c == '\n') continue;
        if (c == '\r') {
            out += "    " + Readable(line) + "\n";
            line.clear();
            pending = false;
            continue;
        }
        line += c;
        pending = true;
    }
    if (pending) out += "    " + Readable(line) + "\n";
    return out;
}

std::string MailAreaDirectory(const std::string& dir, std::string& error) {
    std::string boards = BoardFile(dir, kBoardDataDir, "MBOARDS.DAT");
    // The primary data directory wins; the board's main directory is only tried when the file is
    // not there.
    if (!fs::exists(boards)) boards = BoardFile(dir, kBoardBbsDir, "MBOARDS.DAT");
    std::ifstream in(boards, std::ios::binary);
    if (!in) {
        error = "cannot read " + boards + ": " + std::strerror(errno);
        return {};
    }
    MailBoardRecord area{};
    // A partial record at the end of the file fails the read and ends the loop, so only complete
    // records are looked at.
    while (in.read(reinterpret_cast<char*>(&area), sizeof area)) {
        if (area.Byte65 != 1 || area.Byte66 != 1) continue;
        std::string name = area.Directory.str();
        // "C:\BBS\MAIL\" lies under the board directory; a native path stands as it is.
        if (name.size() >= 2 && name[1] == ':') {
            // "C:\BBS\MAIL\" becomes "/BBS/MAIL/" here. The drive letter is dropped unread, so any
            // drive maps to the board directory.
            name = name.substr(2);
            std::replace(name.begin(), name.end(), '\\', '/');
            // relative_path removes the leading slash. Joining a path that still had it would
            // replace the board directory instead of extending it.
            name = (fs::absolute(dir) / fs::path(name).relative_path()).lexically_normal().string();
        }
        return ResolvePath(name);
    }
    error = boards + " has no e-mail area";
    return {};
}

int ShowMailArea(const std::string& dir) {
    std::string error;
    const std::string area = MailAreaDirectory(dir, error);
    if (area.empty()) {
        std::cerr << "tagbbs: " << error << "\n";
        return 2;
    }
    std::error_code ec;
    std::vector<std::pair<long, std::string>> messages;
    // If the directory cannot be opened, ec is set and the loop body never runs; the test after
    // the loop reports it.
    for (const auto& entry : fs::directory_iterator(area, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && WildcardMatch("*.MSG", name))
            messages.emplace_back(NumberOf(name), name);
    }
    if (ec) {
        std::cerr << "tagbbs: cannot read the e-mail area " << area << ": " << ec.message() << "\n";
        return 2;
    }
    // Numbered messages in their order, then any other names.
    std::sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
        // When just one of the two has a number, that one comes first. Otherwise the numbers
        // decide, then the names: 2.MSG, 10.MSG, NOTE.MSG, where plain name order would put 10
        // before 2.
        if ((a.first < 0) != (b.first < 0)) return a.first >= 0;
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    std::cout << "E-mail area " << area << ": " << messages.size()
              << (messages.size() == 1 ? " message\n" : " messages\n");
    for (const auto& [number, name] : messages) {
        std::ifstream in(fs::path(area) / name, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::cout << "\nMessage " << name << " (" << bytes.size() << " bytes)\n"
                  << DescribeStoredMessage(bytes, number);
    }
    return 0;
}
