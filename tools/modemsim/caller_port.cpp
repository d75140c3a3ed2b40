// The caller port's Telnet session with a person.
#include "modemsim/caller_port.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "modemsim/socket_io.h"
#include "platform/pc/cp437.h"

namespace modemsim {

using namespace telnet;

namespace {

// A terminal that stops reading loses output rather than the modem its memory.
constexpr size_t kMaxQueued = size_t(1) << 20;
// How often a closing connection is looked at, and how many times before it is ended anyway.
constexpr auto kCloseCheck = std::chrono::milliseconds(100);
constexpr int kCloseChecks = 50;

}  // namespace

CallerPort::~CallerPort() {
    if (fd_ >= 0) close(fd_);
}

bool CallerPort::Accept(int fd) {
    if (fd_ >= 0 && draining_) Closed("closed for the next person");
    if (fd_ >= 0) {
        const std::string busy = "modemsim: someone else is the caller already\r\n";
        (void)!send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
        close(fd);
        return false;
    }
    fd_ = fd;
    out_.clear();
    hangingUp_ = draining_ = false;
    decoder_ = Decoder{};
    decoder_.onCommand = [this](uint8_t verb, uint8_t option) { Negotiate(verb, option); };
    // Nothing the person's client could tell us in a subnegotiation changes the call.
    decoder_.onSubnegotiation = nullptr;
    std::fill(&will_[0], &will_[0] + 256, false);
    std::fill(&do_[0], &do_[0] + 256, false);
    std::fill(&refused_[0][0], &refused_[0][0] + 2 * 256, false);
    lastCr_ = false;
    utf8Left_ = 0;
    Log("caller port: a person connected");
    // The door echoes what the caller types, and a prompt wants single keys: the client is
    // asked to leave both to us.
    will_[kOptEcho] = will_[kOptSuppressGoAhead] = true;
    Queue(Command(kWill, kOptEcho) + Command(kWill, kOptSuppressGoAhead));
    return true;
}

void CallerPort::OnReady(int polledFd, short revents) {
    if (!revents || polledFd < 0 || polledFd != fd_) return;
    if (revents & POLLOUT) FlushOut();
    if (fd_ >= 0 && (revents & (POLLIN | POLLHUP | POLLERR))) Readable();
}

void CallerPort::Readable() {
    uint8_t buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (draining_) {
        if (n <= 0) Closed("closed after the call");
        return;
    }
    if (n <= 0) {
        Closed("the person left");
        if (events_.left) events_.left();
        return;
    }
    std::string keys;
    decoder_.onData = [this, &keys](uint8_t b) { Key(b, keys); };
    decoder_.Feed(buffer, size_t(n));
    decoder_.onData = nullptr;
    if (!keys.empty() && !hangingUp_ && events_.keys) events_.keys(keys);
}

void CallerPort::Negotiate(uint8_t verb, uint8_t option) {
    const bool weDo = option == kOptEcho || option == kOptSuppressGoAhead || option == kOptBinary;
    // Never the client's own echo: with the door's echo every key would show twice.
    const bool theyMay = option == kOptSuppressGoAhead || option == kOptBinary;
    // Answer only what changes the agreement, so the two sides can never loop.
    switch (verb) {
        case kDo:
            if (weDo && !will_[option]) {
                will_[option] = true;
                Queue(Command(kWill, option));
            } else if (!weDo && !refused_[0][option]) {
                refused_[0][option] = true;
                Queue(Command(kWont, option));
            }
            break;
        case kDont:
            if (will_[option]) {
                will_[option] = false;
                Queue(Command(kWont, option));
            }
            break;
        case kWill:
            if (theyMay && !do_[option]) {
                do_[option] = true;
                Queue(Command(kDo, option));
            } else if (!theyMay && !refused_[1][option]) {
                refused_[1][option] = true;
                Queue(Command(kDont, option));
            }
            break;
        case kWont:
            if (do_[option]) {
                do_[option] = false;
                Queue(Command(kDont, option));
            }
            break;
        default:
            break;
    }
}

void CallerPort::Key(uint8_t b, std::string& keys) {
    // A terminal sends Enter as CR LF, CR NUL or a bare LF; the door wants one CR.
    if ((b == '\n' || b == 0) && lastCr_) {
        lastCr_ = false;
        return;
    }
    if (b == '\n') b = '\r';
    lastCr_ = b == '\r';
    if (charset_ == CallerCharset::Cp437 || b < 0x80) {
        utf8Left_ = 0;
        keys += char(b);
        return;
    }
    // A typed letter that is not ASCII arrives as UTF-8 and goes on as the PC's byte for it.
    if ((b & 0xC0) == 0x80) {
        if (utf8Left_ == 0) return;  // a stray continuation byte
        utf8Char_ = utf8Char_ << 6 | (b & 0x3F);
        if (--utf8Left_ == 0) {
            const int pc = UnicodeToCp437(utf8Char_);
            keys += pc > 0 ? char(pc) : '?';
        }
    } else if ((b & 0xE0) == 0xC0) {
        utf8Char_ = b & 0x1F;
        utf8Left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8Char_ = b & 0x0F;
        utf8Left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8Char_ = b & 0x07;
        utf8Left_ = 3;
    } else {
        utf8Left_ = 0;
    }
}

void CallerPort::FromDoor(std::string_view bytes) {
    if (charset_ == CallerCharset::Cp437) return Queue(Escape(bytes));
    // The control codes stay what they are to a terminal (CR, LF, BS, BEL, ANSI's ESC); the
    // upper half is the PC's box lines, blocks and letters.
    std::string text;
    text.reserve(bytes.size() + 16);
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) {
            text += c;
        } else {
            AppendCp437Utf8(text, b);
        }
    }
    Queue(Escape(text));
}

void CallerPort::Say(std::string_view text) {
    Queue(Escape(text));
}

void CallerPort::Hangup(std::string_view text) {
    if (!connected()) return;
    Say(text);
    hangingUp_ = true;
    FlushOut();
}

void CallerPort::CloseNow(std::string_view text) {
    if (fd_ < 0) return;
    if (!hangingUp_) Say(text);
    if (fd_ >= 0) (void)Flush(fd_, out_);
    if (fd_ < 0) return;
    // The last lines are let go out (for half a second at most: the modem is stopping), then
    // the connection is reset, so that nc, which would stay after the end of the stream while
    // its own input is open, ends as well.
    int unsent = 0;
    for (int check = 0;
         check < kCloseChecks / 5 && ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0; ++check)
        std::this_thread::sleep_for(kCloseCheck / 2);
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    Closed("the modem stopped");
}

void CallerPort::Queue(std::string_view telnetBytes) {
    if (fd_ < 0 || hangingUp_ || out_.size() > kMaxQueued) return;
    out_.append(telnetBytes);
    FlushOut();
}

void CallerPort::FlushOut() {
    if (fd_ < 0 || draining_) return;
    if (!Flush(fd_, out_)) {
        const bool wasHangingUp = hangingUp_;
        Closed("the connection was lost");
        if (!wasHangingUp && events_.left) events_.left();
        return;
    }
    if (hangingUp_ && out_.empty()) ShutDown();
}

// Our side ends here. telnet ends when it reads the end of the stream; nc reads it too but
// stays while its own input is open, so once the last lines have been taken (nothing of ours
// left unacknowledged) the connection is reset, and that ends nc as well. What the person
// sends meanwhile is read and dropped.
void CallerPort::ShutDown() {
    shutdown(fd_, SHUT_WR);
    draining_ = true;
    closeChecks_ = 0;
    closeAt_ = std::chrono::steady_clock::now() + kCloseCheck;
    Log("caller port: closing, the call has ended");
}

void CallerPort::OnTime(std::chrono::steady_clock::time_point now) {
    if (!closeAt_ || now < *closeAt_) return;
    int unsent = 0;
    if (fd_ >= 0 && ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0 &&
        ++closeChecks_ < kCloseChecks) {
        closeAt_ = now + kCloseCheck;
        return;
    }
    if (fd_ >= 0) {
        const linger reset{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Closed("closed after the call");
}

void CallerPort::Closed(const char* why) {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    out_.clear();
    hangingUp_ = draining_ = false;
    closeAt_.reset();
    Log(std::string("caller port: ") + why);
}

}  // namespace modemsim
