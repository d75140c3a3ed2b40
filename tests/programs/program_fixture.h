// What the black-box tests share: temporary directories, child processes with their output
// collected, a modemsim on a loopback port, a demo board made by "tagbbs init", and a door run
// in the board's door directory with VRDXHOST.CFG pointing COM1 at the modem.
//
// Typical use:
//
//     programs::ModemSim modem({"--script", script});       // a caller on line
//     programs::Board board(modem.Url());                    // tagbbs init, COM1 = the modem
//     programs::RunResult r = board.RunDoor({"2400", "60", "2", "1", "1"}, "\r");
//     EXPECT_EQ(r.exitCode, 0);
//     EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("Returning user to TAG"));
#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "records/records.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace programs {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::BinPath;
using support::DosLines;
using support::Process;
using support::ReadWholeFile;
using support::RunProgramToEnd;
using support::RunResult;
using support::WriteWholeFile;

// A fresh directory under the temporary directory, removed with everything in it at the end.
class TempDir : public support::TempDir {
public:
    TempDir() : support::TempDir("verdex-bb") {}
};

// modemsim on a loopback port it picks itself (port 0), run from dir. args are the rest of
// its command line (the call's script, a phone book, ...; see modemsim --help). The port is
// read from its "listening on port N" line.
class ModemSim {
public:
    explicit ModemSim(std::vector<std::string> args = {}, const fs::path& dir = "/tmp") {
        std::vector<std::string> argv = {BinPath("modemsim"), "--port", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        process_.emplace(argv, dir);
        if (!process_->WaitForOutput("listening on port ", 20s))
            throw std::runtime_error("modemsim did not start: " + process_->Errors());
        const std::string out = process_->Output();
        const std::size_t at = out.find("listening on port ") + 18;
        port_ = std::atoi(out.c_str() + at);
        if (port_ <= 0) throw std::runtime_error("modemsim gave no port: " + out);
    }
    ~ModemSim() {
        if (process_) {
            process_->Signal(SIGTERM);
            process_->Wait(10s);
        }
    }
    int Port() const { return port_; }
    std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // What modemsim has logged so far (its commands and replies go to standard error).
    std::string Log() const { return process_->Errors() + process_->Output(); }
    // Waits until modemsim has logged text (a command it took, a reply, a call's step).
    bool WaitForLog(std::string_view text, std::chrono::milliseconds timeout = support::kPatience) {
        return process_->WaitForAnyOutput(text, timeout);
    }
    // Waits until every door connection modemsim logged has been logged closed too: by then
    // it has logged all the call data the door sent before it let go of the line. A door that
    // has ended may still be in flight in modemsim's reading; this is the event to wait on
    // before reading the log. True at once when no door ever connected.
    bool WaitForDoorToLeave(std::chrono::milliseconds timeout = support::kPatience) {
        return process_->WaitForOutputs(
            [](const std::string& out, const std::string& err) {
                return Occurrences(out + err, "door: connected") <=
                       Occurrences(out + err, "door: disconnected");
            },
            timeout);
    }
    Process& Raw() { return *process_; }

private:
    static std::size_t Occurrences(const std::string& text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    std::optional<Process> process_;
    int port_ = 0;
};

// A demo board made by "tagbbs init" in a temporary directory, COM1 of the door directory's
// VRDXHOST.CFG set to comLine (empty: left as tagbbs writes it, no line).
class Board {
public:
    explicit Board(const std::string& comLine = {}) {
        std::vector<std::string> argv = {BinPath("tagbbs"), "init", dir_.Path().string()};
        if (!comLine.empty()) {
            argv.push_back("--com1");
            argv.push_back(comLine);
        }
        RunResult r = RunProgramToEnd(argv, dir_.Path());
        if (r.exitCode != 0) throw std::runtime_error("tagbbs init failed: " + r.err);
    }

    fs::path Root() const { return dir_.Path(); }
    fs::path DoorDir() const { return dir_.Path() / "DOORS/VERDEX"; }
    fs::path DataDir() const { return dir_.Path() / "BBS/DATA"; }
    fs::path BbsDir() const { return dir_.Path() / "BBS"; }

    std::string ReadDoorFile(std::string_view name) const {
        return ReadWholeFile(DoorDir() / name);
    }
    void WriteDoorFile(std::string_view name, std::string_view bytes) const {
        WriteWholeFile(DoorDir() / name, bytes);
    }
    bool DoorFileExists(std::string_view name) const { return fs::exists(DoorDir() / name); }
    void RemoveDoorFile(std::string_view name) const { fs::remove(DoorDir() / name); }

    // Points COM1 at another line (or none: empty) in VRDXHOST.CFG, keeping the other lines.
    void SetComLine(const std::string& comLine) const {
        std::string cfg;
        for (const std::string& line : DosLines(ReadDoorFile("VRDXHOST.CFG"))) {
            if (line.rfind("COM1=", 0) == 0 || line.rfind("; COM1=", 0) == 0) continue;
            cfg += line + "\r\n";
        }
        if (!comLine.empty()) cfg += "COM1=" + comLine + "\r\n";
        WriteDoorFile("VRDXHOST.CFG", cfg);
    }

    // VRDX100.DAT as a record, and back.
    ConfigRecord Config() const {
        ConfigRecord c{};
        std::string bytes = ReadDoorFile("VRDX100.DAT");
        std::memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof c));
        return c;
    }
    void WriteConfig(const ConfigRecord& c) const {
        WriteDoorFile("VRDX100.DAT", std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
    }

    // Record n of USER.LST, and back.
    UserRecord User(int n) const {
        UserRecord u{};
        std::string bytes = ReadWholeFile(DataDir() / "USER.LST");
        if (bytes.size() >= (n + 1) * sizeof u)
            std::memcpy(&u, bytes.data() + n * sizeof u, sizeof u);
        return u;
    }
    void WriteUser(int n, const UserRecord& u) const {
        std::string bytes = ReadWholeFile(DataDir() / "USER.LST");
        if (bytes.size() < (n + 1) * sizeof u) bytes.resize((n + 1) * sizeof u, '\0');
        std::memcpy(bytes.data() + n * sizeof u, &u, sizeof u);
        WriteWholeFile(DataDir() / "USER.LST", bytes);
    }

    // Starts verdex in the door directory with args; keys go to its standard input (the
    // local keyboard), which stays open until the run ends unless closeInput is set.
    std::unique_ptr<Process> StartDoor(const std::vector<std::string>& args,
                                       std::string_view keys = {}, bool closeInput = false) const {
        std::vector<std::string> argv = {BinPath("verdex")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto p = std::make_unique<Process>(argv, DoorDir(), Process::Environment{}, keys);
        if (closeInput) p->CloseInput();
        return p;
    }
    // Runs verdex to its end.
    RunResult RunDoor(const std::vector<std::string>& args, std::string_view keys = {},
                      std::chrono::milliseconds timeout = 120s) const {
        return StartDoor(args, keys, true)->Wait(timeout);
    }

private:
    TempDir dir_;
};

// A caller's script that presses a key at the opening screen and confirms his number; then
// the steps particular to the test.
inline std::string ConfirmingCallerScript(const std::string& more = {}) {
    return "timeout 60\n"
           "expect \"Press any Key\"\n"
           "send \" \"\n"
           "expect \"(Y/N) \"\n"
           "send \"Y\"\n" +
           more;
}

}  // namespace programs
