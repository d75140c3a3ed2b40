// The caller port: a person with an ordinary terminal program (telnet, nc) plays the caller.
// It speaks Telnet towards a person: at connect it offers to echo and to suppress go-ahead,
// so the client sends each key at once and shows only what the door echoes; it answers or
// refuses the client's options, doubles and undoubles IAC, takes CR LF and CR NUL (or a bare
// LF) as the one CR the door expects, and shows the door's code page 437 as UTF-8 unless the
// person's program is a BBS terminal that wants the bytes as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modemsim/event_log.h"
#include "platform/host/telnet_codec.h"

namespace modemsim {

enum class CallerCharset { Utf8, Cp437 };

struct CallerPortEvents {
    std::function<void(std::string_view keys)> keys;  // what the person typed, as the door's bytes
    std::function<void()> left;                       // the person closed the connection
};

class CallerPort {
public:
    CallerPort(EventLog& log, CallerCharset charset, CallerPortEvents events)
        : log_(log), charset_(charset), events_(std::move(events)) {}
    ~CallerPort();
    CallerPort(const CallerPort&) = delete;
    CallerPort& operator=(const CallerPort&) = delete;

    // A person is the caller (a connection that is only closing does not count).
    bool connected() const { return fd_ >= 0 && !hangingUp_; }
    int fd() const { return fd_; }
    bool WantsWrite() const { return !out_.empty(); }

    // Takes a person's connection, or turns it away while someone else is the caller.
    bool Accept(int fd);
    // The connection polled as polledFd is ready for what revents says.
    void OnReady(int polledFd, short revents);

    // The door's bytes, in the person's character set.
    void FromDoor(std::string_view bytes);
    // The modem's own notices (ASCII), as they stand.
    void Say(std::string_view text);
    // Says text and closes the connection once it has gone out, so the person's program ends.
    void Hangup(std::string_view text);
    // The same at once, at the modem's end: what the socket takes now goes out.
    void CloseNow(std::string_view text);

    // When OnTime next has something to do: ending a connection that is closing.
    std::optional<std::chrono::steady_clock::time_point> Deadline() const { return closeAt_; }
    void OnTime(std::chrono::steady_clock::time_point now);

private:
    void Readable();
    void Negotiate(uint8_t verb, uint8_t option);
    void Key(uint8_t b, std::string& keys);
    void Queue(std::string_view telnetBytes);
    void FlushOut();
    void ShutDown();
    void Closed(const char* why);
    void Log(const std::string& text) { log_.Line(text); }

    EventLog& log_;
    const CallerCharset charset_;
    CallerPortEvents events_;
    int fd_ = -1;
    std::string out_;
    bool hangingUp_ = false;  // closes once out_ has gone
    bool draining_ = false;   // our side is shut; reading what is left until the person closes
    std::optional<std::chrono::steady_clock::time_point> closeAt_;  // ... or until then
    int closeChecks_ = 0;
    telnet::Decoder decoder_;
    bool will_[256] = {};        // options we do, offered or agreed
    bool do_[256] = {};          // options the client does at our asking or agreement
    bool refused_[2][256] = {};  // WONT and DONT, each sent once so negotiation cannot loop
    bool lastCr_ = false;        // the last key was CR: a LF or NUL behind it belongs to it
    char32_t utf8Char_ = 0;      // a UTF-8 sequence being read from the person
    int utf8Left_ = 0;           // its continuation bytes still to come
};

}  // namespace modemsim
