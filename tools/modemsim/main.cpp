// modemsim: a simulated Hayes modem behind an RFC 2217 port, for driving the door without a
// telephone line.
//
// Usage: modemsim [--port N] [--phonebook FILE] [--call FILE | --call-human | --call-silent]
//                 [--speed N] [--init COMMANDS] [--caller-port N] [--caller-charset CS]
//                 [--log FILE] [--trace] [--once] [--help] [--version]
//
//   --port N          the door's RFC 2217 port on 127.0.0.1 (0: any; printed on stdout as
//                     "modemsim: listening on port N")
//   --phonebook FILE  numbers and what dialling them does (BUSY, CONNECT with a caller, ...)
//   --call FILE       start in a call with a scripted caller; --call-human: the person on the
//                     caller port; --call-silent: a caller who says nothing
//   --init COMMANDS   AT settings for the start ("AT&D0": DTR does not hang up)
//   --caller-port N   where a person with telnet or nc plays the caller ("modemsim: caller
//                     port N"); it speaks Telnet to a person
//   --caller-charset CS  utf8 (default): the door's code page 437 shown as UTF-8; cp437: the
//                     bytes unchanged, for a BBS terminal program
//   --log FILE        the log of every command and reply (default stderr)
//   --once            end when the first door connection closes
// Exit codes: 0 done, 1 a caller script failed, 2 bad command line, 3 bad or unreadable file,
// 4 a port cannot be opened. --help shows the phone book and caller script formats.
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "modemsim/options.h"

namespace {

modemsim::ModemServer* g_server = nullptr;

void OnSignal(int) {
    if (g_server) g_server->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace modemsim;
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "modemsim: " << error << "\nTry modemsim --help.\n";
        return kExitUsage;
    }
    if (options.help) {
        std::cout << UsageText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << "modemsim (Verdex) " VERDEX_VERSION
                     "\nPart of Verdex, the callback verification door for a TAG BBS.\n";
        return kExitOk;
    }
    ServerConfig config;
    if (!BuildServerConfig(options, config, error)) {
        std::cerr << "modemsim: " << error << "\n";
        return kExitBadFile;
    }
    std::FILE* logFile = stderr;
    if (!options.logFile.empty()) {
        logFile = std::fopen(options.logFile.c_str(), "a");
        if (!logFile) {
            std::perror(("modemsim: " + options.logFile).c_str());
            return kExitBadFile;
        }
    }
    EventLog log(logFile);
    ModemServer server(std::move(config), log);
    if (!server.Listen(error)) {
        std::cerr << "modemsim: " << error << "\n";
        return kExitNoListen;
    }
    std::printf("modemsim: listening on port %u\n", unsigned(server.DoorPort()));
    if (options.callerPort)
        std::printf("modemsim: caller port %u\n", unsigned(server.CallerPort()));
    std::fflush(stdout);

    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a reader of standard output that goes away is no reason to stop
    const int code = server.Run();
    g_server = nullptr;
    log.Line(code == 0 ? "stopped" : "stopped; a caller script failed");
    if (logFile != stderr) std::fclose(logFile);
    return code;
}
