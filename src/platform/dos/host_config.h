// Host settings: how this machine is wired (serial devices, what each DOS drive letter means,
// what the file-sharing check answers). They live in VRDXHOST.CFG in the start directory,
// apart from VRDX100.DAT, which says how the system behaves.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view kHostConfigName = "VRDXHOST.CFG";

class HostConfig {
public:
    HostConfig();  // the defaults: /dev/ttyS0.., every drive at "/", SHARE yes

    // Reads KEY=VALUE lines; blank lines and lines starting with ";" or "#" are skipped, keys
    // are matched ignoring case. Each malformed line is left out and described in problems.
    static HostConfig Parse(std::string_view text, std::vector<std::string>* problems = nullptr);

    // The line device or "rfc2217://HOST:PORT" behind COM port 1..4; empty for other ports.
    std::string ComDevice(int port) const;
    // Where the device of port 1..4 was set, for messages: "set in VRDXHOST.CFG line N" when
    // a line of the file gave it, else that it is the default and how to change it.
    std::string ComDeviceOrigin(int port) const;
    // The directory drive letter (either case) maps to.
    std::string DriveDirectory(char letter) const;
    // What the file-sharing check reports.
    bool Share() const { return share_; }

    // line: the VRDXHOST.CFG line that set it (0: set by the program).
    void SetComDevice(int port, std::string device, int line = 0);
    void SetDriveDirectory(char letter, std::string directory);
    void SetShare(bool share) { share_ = share; }

private:
    std::array<std::string, 4> com_;
    std::array<int, 4> comLine_{};
    std::array<std::string, 26> drives_;
    bool share_ = true;
};

// The host settings, read from VRDXHOST.CFG in the start directory on first use (defaults when
// the file is missing; malformed lines are reported on the local screen with their number).
const HostConfig& Host();

// Forgets the loaded settings; the next Host() reads the file again.
void ForgetHostConfig();

// Inside the platform: where the loading shows each malformed line's description. The local
// screen above this room hands it in (console.cpp); without it they are not shown.
void SetHostConfigProblemSink(void (*show)(std::string_view line));
