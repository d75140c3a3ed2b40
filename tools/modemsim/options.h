// The modem's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modemsim/modem_server.h"

namespace modemsim {

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitScriptFailed = 1;  // a caller script did not run to its end
constexpr int kExitUsage = 2;         // a bad command line
constexpr int kExitBadFile = 3;       // a phone book or caller script cannot be read or is wrong
constexpr int kExitNoListen = 4;      // a port cannot be opened

struct Options {
    bool help = false;
    bool version = false;
    uint16_t port = 0;
    std::optional<uint16_t> callerPort;
    CallerCharset callerCharset = CallerCharset::Utf8;
    std::string phoneBook;
    enum class Start { Idle, Script, Human, Silent } start = Start::Idle;
    std::string callScript;
    unsigned speed = 2400;
    std::string logFile;
    std::string init;  // AT commands for the start, without the AT
    bool once = false;
    bool trace = false;
};

// The --help text: command line, phone book and caller script formats.
std::string UsageText();

// Reads the arguments after the program name. False with error on a bad command line.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// Loads the files the options name into a server configuration. False with error when a file
// cannot be read or is wrong.
bool BuildServerConfig(const Options& options, ServerConfig& config, std::string& error);

}  // namespace modemsim
