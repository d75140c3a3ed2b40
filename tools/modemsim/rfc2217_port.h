// The door's side of the modem: one RFC 2217 (Telnet COM port) connection at a time, its
// option negotiation, the line settings and control lines the door sets, and the modem-state
// notifications the door is sent. What the bytes mean is the Hayes modem's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/event_log.h"
#include "platform/host/telnet_codec.h"

namespace modemsim {

struct DoorPortEvents {
    std::function<void(std::string_view data)> data;  // the door's bytes, the Telnet taken out
    std::function<void(bool on)> dtr;                 // the door turned DTR on or off
    std::function<uint8_t()> modemState;              // DCD, DSR and CTS as the modem has them
    std::function<void()> closed;                     // the connection has gone
};

class Rfc2217Port {
public:
    Rfc2217Port(EventLog& log, DoorPortEvents events) : log_(log), events_(std::move(events)) {}
    ~Rfc2217Port();
    Rfc2217Port(const Rfc2217Port&) = delete;
    Rfc2217Port& operator=(const Rfc2217Port&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool WantsWrite() const { return !out_.empty(); }

    // Takes a new door connection, or turns it away while a door is on: false then.
    bool Accept(int fd);
    void Close(const char* why);
    // The connection polled as polledFd is ready for what revents says.
    void OnReady(int polledFd, short revents);

    // Bytes for the door, every IAC doubled.
    void SendData(std::string_view bytes);
    // Tells the door the modem's lines when they differ from what it was last told.
    void UpdateModemState();

private:
    void Readable();
    void DeliverInbound();
    void SendRaw(std::string_view bytes);
    void FlushOut();
    void Negotiate(uint8_t verb, uint8_t option);
    void Subnegotiation(uint8_t option, const std::vector<uint8_t>& payload);
    void Reply(uint8_t command, const std::vector<uint8_t>& params);
    void SetControl(uint8_t value);
    void Log(const std::string& text) { log_.Line(text); }

    EventLog& log_;
    DoorPortEvents events_;
    int fd_ = -1;
    std::string out_;
    telnet::Decoder decoder_;
    std::string inbound_;      // data decoded and not yet given to the modem
    bool sentWill_[256] = {};  // options we have offered or agreed to
    bool sentDo_[256] = {};    // options we have asked for or agreed to
    bool sentWont_[256] = {};  // refusals, sent once each so negotiation cannot loop
    bool sentDont_[256] = {};
    bool comPort_ = false;
    uint8_t stateMask_ = 255;
    std::optional<uint8_t> stateSent_;
    std::optional<uint8_t> stateLogged_;
    uint32_t baud_ = 0;
    uint8_t dataSize_ = 8, parity_ = 1, stopSize_ = 1;
    bool dtr_ = true, rts_ = true;
};

}  // namespace modemsim
