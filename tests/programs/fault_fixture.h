// What the fault tests share: a demo board whose COM1 is a modemsim that starts in a call
// with a caller script and answers the callback with a second script, and checks that a run
// that went wrong left nothing behind it should not have.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "programs/program_fixture.h"

namespace programs {

constexpr int kAdultCaller = 2;  // RUSTY NAIL (MARTIN KELLER), 404-555-1212, password SECRET

// The caller on the first call: opening screen, his number confirmed, "Yes" to continue.
inline std::string FirstCallScript(const std::string& more = {}) {
    return "timeout 60\n"
           "expect \"Press any Key\"\n"
           "send \" \"\n"
           "expect \"(Y/N) \"\n"
           "send \"Y\"\n"
           "expect \"Continue ? (Y/N) \"\n"
           "send \"Y\"\n" +
           more;
}

// The caller answering the callback: a key at the greeting, then the password, right the
// first time.
inline std::string CallbackScript(const std::string& more = {}) {
    return "timeout 60\n"
           "expect \"Press any Key\"\n"
           "send \" \"\n"
           "expect \"Enter Your Password : \"\n"
           "send \"SECRET\\r\"\n" +
           more;
}

class FaultRun : public ::testing::Test {
protected:
    // Starts modemsim in a call with firstCall; a callback to the caller's number is
    // answered by callback (none: nobody answers). Short dial waits keep the run quick.
    void Call(const std::string& firstCall, const std::string& callback = {},
              std::vector<std::string> modemArgs = {}) {
        WriteWholeFile(scripts.Path() / "first.scr", firstCall);
        std::string book = "* NO ANSWER delay=200\n";
        if (!callback.empty()) {
            WriteWholeFile(scripts.Path() / "callback.scr", callback);
            book = "555-1212 CONNECT 2400 script=callback.scr delay=2000\n" + book;
        }
        WriteWholeFile(scripts.Path() / "phone.book", book);
        modemArgs.insert(modemArgs.begin(),
                         {"--call", (scripts.Path() / "first.scr").string(), "--phonebook",
                          (scripts.Path() / "phone.book").string()});
        modem.emplace(modemArgs, scripts.Path());
        board.SetComLine(modem->Url());
        Configure([](ConfigRecord& c) {
            c.DialAttempts = 2;
            c.WaitBeforeDial = 0;
            c.PreInitString.assign("^-`^+`");
            c.HangupString.assign("^-~");
            c.RecycleSeconds = 5;
        });
    }
    void Configure(const std::function<void(ConfigRecord&)>& change) {
        ConfigRecord c = board.Config();
        change(c);
        board.WriteConfig(c);
    }
    std::vector<std::string> DoorArgs(int user = kAdultCaller) const {
        return {"19200", "60", std::to_string(user), "0", "1"};
    }
    RunResult Door(int user = kAdultCaller) {
        RunResult r = board.RunDoor(DoorArgs(user), {}, 180s);
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    // The activity log's lines from the last run's header on.
    std::vector<std::string> LastLogBlock() const {
        const std::vector<std::string> lines = DosLines(board.ReadDoorFile("VERDEX.LOG"));
        std::size_t start = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("Verdex") != std::string::npos &&
                lines[i].find("Started") != std::string::npos)
                start = i;
        return {lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end()};
    }

    TempDir scripts;
    Board board;
    std::optional<ModemSim> modem;
};

}  // namespace programs
