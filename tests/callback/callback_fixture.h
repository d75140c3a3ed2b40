// The callback on a simulated machine: the validation board of the bbsdata tests, COM1 on an
// in-memory line, and a fake modem that lives in the delay hook. Every Delay the door makes
// moves the test clock on by that much and lets the modem act at that moment: it hears the
// dial commands, answers each with the scripted outcome for that attempt, follows DTR (&D2)
// and presses the SysOp's keys. Runs take virtual time only, so a 60 s time-out costs
// nothing and no test depends on how fast the machine is.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/validation_fixture.h"
#include "callback/dial_screen.h"
#include "common/config_record.h"
#include "platform/host/timing.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "serial/com.h"
#include "support/test_line.h"
#include "support/wait.h"
#include "terminal/timers.h"

namespace callback {

using namespace std::chrono_literals;

// One thing the modem does after it heard a dial command.
struct ModemEvent {
    unsigned afterMs = 0;  // after the dial command's CR
    std::string bytes;     // sent to the door
    bool carrierOn = false;
    uint16_t key = 0;       // a local key the SysOp presses at that moment (BIOS key word)
    unsigned ctsLowMs = 0;  // the modem holds CTS low this long from that moment
};
// What follows one dial command; an empty outcome is a modem that says nothing.
using Outcome = std::vector<ModemEvent>;

// A word reply as a modem frames it.
inline ModemEvent Say(unsigned afterMs, const std::string& reply) {
    return {afterMs, "\r\n" + reply + "\r\n", false, 0};
}
inline ModemEvent Connect(unsigned afterMs, const std::string& reply = "CONNECT 2400") {
    return {afterMs, "\r\n" + reply + "\r\n", true, 0};
}
inline ModemEvent Press(unsigned afterMs, uint16_t key) {
    return {afterMs, "", false, key};
}
inline ModemEvent HoldCts(unsigned afterMs, unsigned lowMs) {
    return {afterMs, "", false, 0, lowMs};
}

constexpr uint16_t kKeyF1 = 0x3B00;

class FakeModem {
public:
    explicit FakeModem(std::shared_ptr<TestLine> line) : line_(std::move(line)) {}

    // The outcome of dial 1, 2, ...; the last one repeats.
    std::vector<Outcome> outcomes;
    // The caller drops the line at the re-login's password prompt...
    bool hangUpAtPrompt = true;
    // ... or, when this is not empty, types these answers to the prompts, one each.
    std::vector<std::string> passwords;
    // Every wait the door made, in order.
    std::vector<unsigned> delays;
    // When the door has sent this text (a modem string, say), CTS goes low for ctsLowMs.
    std::string ctsLowAfter;
    unsigned ctsLowMs = 0;

    void OnDelay(unsigned ms) {
        AdvanceClock(ms);
        nowMs_ += ms;
        delays.push_back(ms);
        if (ctsUpAt_ != 0 && nowMs_ >= ctsUpAt_) {
            ctsUpAt_ = 0;
            line_->SetCts(true);
        }
        Collect();
        if (!ctsLowAfter.empty() && heard_.find(ctsLowAfter) != std::string::npos) {
            ctsLowAfter.clear();
            LowerCts(ctsLowMs);
        }
        HearDialCommands();
        AnswerPrompts();
        if (carrier_ && !line_->Dtr()) SetCarrier(false);
        if (carrier_ && hangUpAtPrompt && passwords.empty() && connectedAt_ != std::string::npos &&
            heard_.find("Enter Your Password", connectedAt_) != std::string::npos)
            SetCarrier(false);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->first > nowMs_) {
                ++it;
                continue;
            }
            Fire(it->second);
            it = pending_.erase(it);
        }
    }

    int Dials() const { return static_cast<int>(dialTimes_.size()); }
    // The virtual moment of each dial command, in ms since the run began.
    const std::vector<uint64_t>& DialTimes() const { return dialTimes_; }
    // The virtual moment now, in ms since the run began.
    uint64_t Now() const { return nowMs_; }
    // Everything the door has sent so far, what is still on its way included.
    const std::string& Heard() {
        Collect();
        return heard_;
    }
    void SetCarrier(bool on) {
        carrier_ = on;
        line_->SetCarrier(on);
    }

    // The moment CTS went low each time (ms since the run began).
    const std::vector<uint64_t>& CtsLowTimes() const { return ctsLowTimes_; }

private:
    void LowerCts(unsigned ms) {
        line_->SetCts(false);
        ctsLowTimes_.push_back(nowMs_);
        ctsUpAt_ = nowMs_ + ms;
    }

    // Takes what the door has sent, once the driver's ring and the chip are both empty; with
    // CTS low the ring stays as it is.
    void Collect() {
        support::WaitUntil([] { return ComPort().tx_count.load() == 0 || !ComModemLines(1).cts; },
                           5s, 1ms);
        WaitTransmitIdle(1, 5s);
        heard_ += line_->TakeSent();
    }

    void HearDialCommands() {
        for (;;) {
            const std::size_t at = heard_.find("ATDT", scanned_);
            if (at == std::string::npos) return;
            const std::size_t cr = heard_.find('\r', at);
            if (cr == std::string::npos) return;
            scanned_ = cr + 1;
            dialTimes_.push_back(nowMs_);
            if (outcomes.empty()) continue;
            const Outcome& o = outcomes[std::min(dialTimes_.size(), outcomes.size()) - 1];
            for (const ModemEvent& e : o) pending_.emplace_back(nowMs_ + e.afterMs, e);
        }
    }

    void AnswerPrompts() {
        static constexpr std::string_view kPrompt = "Enter Your Password : ";
        while (answered_ < passwords.size()) {
            const std::size_t at = heard_.find(kPrompt, promptScan_);
            if (at == std::string::npos) return;
            promptScan_ = at + kPrompt.size();
            line_->Feed(passwords[answered_++] + "\r");
            WaitReceiveDrained(1, 5s);
        }
    }

    void Fire(const ModemEvent& e) {
        if (e.carrierOn) {
            SetCarrier(true);
            connectedAt_ = heard_.size();
        }
        if (e.key != 0) QueueKey(e.key);
        if (e.ctsLowMs != 0) LowerCts(e.ctsLowMs);
        if (!e.bytes.empty()) {
            line_->Feed(e.bytes);
            WaitReceiveDrained(1, 5s);
        }
    }

    std::shared_ptr<TestLine> line_;
    std::string heard_;
    std::size_t scanned_ = 0;
    std::size_t promptScan_ = 0;
    std::size_t answered_ = 0;
    std::size_t connectedAt_ = std::string::npos;
    uint64_t nowMs_ = 0;
    bool carrier_ = true;  // the caller is on line when the door starts
    uint64_t ctsUpAt_ = 0;
    std::vector<uint64_t> ctsLowTimes_;
    std::vector<uint64_t> dialTimes_;
    std::vector<std::pair<uint64_t, ModemEvent>> pending_;
};

// The board of the validation tests with the caller on COM1 at 2400 baud and the modem above.
class CallbackTest : public vtest::BoardTest {
protected:
    void SetUp() override {
        vtest::BoardTest::SetUp();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(38400);  // the door's own bytes go out fast; replies are paced by Delay
        modem = std::make_unique<FakeModem>(line);
        SetDelayHook([this](unsigned ms) { modem->OnDelay(ms); });
        ResetDialState();

        DoorState& door = Door();
        const ConfigRecord defaults = DefaultConfig();
        ConfigRecord& c = door.Config;
        c.HangupString = defaults.HangupString;
        c.HangupAttempts = defaults.HangupAttempts;
        c.BusyString = defaults.BusyString;
        c.PreInitString = defaults.PreInitString;
        c.InitString = defaults.InitString;
        c.DialString = defaults.DialString;
        c.WaitBeforeDial = 2;
        c.RecycleSeconds = 60;
        c.DialAttempts = 5;
        c.LogLevel = 2;
        c.TimeoutMinutes = 5;
        door.TimeoutSeconds = 300;
        door.MinutesAllowed = 60;
        door.StartTime = NowSeconds();
        door.LocalConsole = false;
        door.Baud = 2400;
        door.ComPortNumber = 1;
        door.Phone.assign("404-555-1212");
        door.Caller.Password.assign("SECRET");
    }
    void TearDown() override {
        SetDelayHook({});
        ResetSerialState();
        ResetDialState();
        vtest::BoardTest::TearDown();
    }

    std::shared_ptr<TestLine> line;
    std::unique_ptr<FakeModem> modem;
};

}  // namespace callback
