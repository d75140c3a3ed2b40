// A whole callback on the demo board: a caller on line asks for validation, hangs up, and the
// phone book of modemsim says what happens when the door dials him back. Each test gives the
// phone book's outcomes and the script of the called-back caller; the first call's script is
// the same for all (confirm the number, continue).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programs/program_fixture.h"

namespace callback_bb {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo board's new caller, user 2, and the number the door dials for him. The line runs at
// 19200: no test here looks at the line's speed, and the screens reach the caller eight times
// as fast as at 2400.
constexpr int kCaller = 2;
constexpr const char* kCallerArgs[] = {"19200", "60", "2", "1", "1"};

// The first call: past the opening screen, the number confirmed, the callback accepted.
inline constexpr const char* kFirstCall =
    "timeout 60\n"
    "expect \"Press any Key\"\n"
    "send \" \"\n"
    "expect \"(Y/N)\"\n"
    "send \"Y\"\n"
    "expect \"Press any Key\"\n"
    "send \" \"\n"
    "expect \"Continue ? (Y/N)\"\n"
    "send \"Y\"\n";

// The called-back caller gives his password (typed in lower case; the door upper-cases it).
inline constexpr const char* kAnswerWithPassword =
    "timeout 90\n"
    "expect \"Enter Your Password : \"\n"
    "send \"secret\\r\"\n"
    "expect \"HOME RUN\"\n";

// After the password: the download screen's pause, the page pause within the menu, the
// Zmodem choice; then whatever the test adds.
inline std::string CalledBackChoosingZmodem(const std::string& then) {
    return std::string(kAnswerWithPassword) +
           "expect \"Press any Key\"\n"
           "send \" \"\n"
           "expect \"[X]modem\"\n"
           "expect \"Press any Key\"\n"
           "send \" \"\n"
           "expect \"Choices:\"\n"
           "send \"z\"\n" +
           then;
}

class CallbackProgramTest : public ::testing::Test {
protected:
    // Writes the scripts and the phone book ("555-1212 <outcomes>"), starts the modem in the
    // first call and makes the board with COM1 on it.
    // modemArgs go to modemsim as well (--trace, say).
    void Prepare(const std::string& outcomes, const std::string& calledBack = kAnswerWithPassword,
                 const std::vector<std::string>& modemArgs = {}) {
        programs::WriteWholeFile(work.Path() / "first.scr", kFirstCall);
        programs::WriteWholeFile(work.Path() / "back.scr", calledBack);
        programs::WriteWholeFile(work.Path() / "phones.txt", "555-1212 " + outcomes + "\n");
        std::vector<std::string> args = {"--call", (work.Path() / "first.scr").string(),
                                         "--phonebook", (work.Path() / "phones.txt").string()};
        args.insert(args.end(), modemArgs.begin(), modemArgs.end());
        modem.emplace(args, work.Path());
        board.emplace(modem->Url());
        // The shortest waits the setup allows where no test here looks at them: no pause
        // between busying the modem and dialling, and DTR dropped for a tenth of a second
        // (half a second to hang up) instead of two seconds and more.
        Configure([](ConfigRecord& c) {
            c.WaitBeforeDial = 0;
            c.PreInitString.assign("^-`^+`");
            c.HangupString.assign("^-~");
        });
    }

    // Changes VRDX100.DAT.
    template <typename Change>
    void Configure(Change change) {
        ConfigRecord c = board->Config();
        change(c);
        board->WriteConfig(c);
    }

    // Starts the door for the caller with the built programs (the dsz adapter among them)
    // first on PATH, unless path is given. Its standard input is the SysOp's keyboard.
    std::unique_ptr<programs::Process> StartDoor(std::optional<std::string> path = std::nullopt) {
        if (!path) {
            const char* inherited = std::getenv("PATH");
            path = fs::path(programs::BinPath("dsz")).parent_path().string() + ":" +
                   (inherited ? inherited : "/usr/bin:/bin");
        }
        std::vector<std::string> argv = {programs::BinPath("verdex")};
        argv.insert(argv.end(), std::begin(kCallerArgs), std::end(kCallerArgs));
        return std::make_unique<programs::Process>(
            argv, board->DoorDir(),
            std::vector<std::pair<std::string, std::string>>{{"PATH", *path}});
    }
    // Runs the door to its end with no SysOp keys, and waits until modemsim has logged the
    // door's line closed (so its log holds everything the door sent).
    programs::RunResult RunDoor(std::optional<std::string> path = std::nullopt) {
        auto door = StartDoor(std::move(path));
        door->CloseInput();
        programs::RunResult result = door->Wait(280s);
        modem->WaitForDoorToLeave();
        return result;
    }

    // Waits until modemsim has logged text; false after the time-out.
    bool WaitForModemLog(const std::string& text) { return modem->WaitForLog(text, 120s); }

    std::string Log() const { return board->ReadDoorFile("VERDEX.LOG"); }

    programs::TempDir work;
    std::optional<programs::ModemSim> modem;
    std::optional<programs::Board> board;
};

}  // namespace callback_bb
