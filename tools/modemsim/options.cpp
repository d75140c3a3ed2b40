// Reading the modem's command line and the files it names.
#include "modemsim/options.h"

#include <charconv>

#include "modemsim/caller_script.h"
#include "modemsim/phone_book.h"

namespace modemsim {

// The text is put together from four pieces: the options, the phone book format, the caller script
// format and the exit codes. The defaults, ranges and exit codes in it are typed by hand, so a
// change to Options, to ParseOptions or to the kExit constants must be repeated here.
std::string UsageText() {
    std::string text = R"(Usage: modemsim [OPTIONS]
A Hayes-compatible modem behind an RFC 2217 (Telnet COM port) server on 127.0.0.1, with a
phone book of simulated callers. Point the door at it with COM1=rfc2217://127.0.0.1:PORT.

Options:
  --port N            the door's RFC 2217 port (0, the default: any free port). The port is
                      printed on standard output as "modemsim: listening on port N".
  --phonebook FILE    what happens when a number is dialled (format below)
  --call FILE         start in a call, carrier on, with caller script FILE; the script
                      starts when the door first connects
  --call-human        start in a call played by the person on the caller port
  --call-silent       start in a call with a caller who says nothing
  --speed N           the speed of the call the modem starts in (default 2400)
  --init COMMANDS     AT commands applied to the factory settings at start, e.g. "AT&D0"
                      for a modem that ignores DTR, or "ATS12=5" for a short escape guard
  --caller-port N     open a port where a person with telnet or nc plays the caller (0: any
                      free port, printed as "modemsim: caller port N"). It speaks Telnet:
                      the client sends each key at once and shows only the door's echo;
                      Enter (CR LF, CR NUL or LF) arrives as one CR. When the call is over
                      the port says so and closes the connection; while a dial in the phone
                      book can reach the person, a hang-up keeps it for the call back
  --caller-charset CS how the caller port shows the door's code page 437: utf8 (the
                      default, for a terminal of today) or cp437 (the bytes unchanged, for a
                      BBS terminal program); typed UTF-8 is turned back into code page 437
  --log FILE          append the log of every command, reply and line change to FILE
                      (default: standard error)
  --trace             log the call's data as well
  --once              end when the first door connection closes
  --help              show this text and exit
  --version           show the version and exit

The modem serves one door connection at a time. It answers AT commands when not in a call:
AT, ATZ, AT&F, ATE0/1, ATV0/1, ATQ0/1, ATX0-4, ATM, ATL, ATB, ATH0/1, ATO, ATSn=v, ATSn?,
AT&C0/1, AT&D0-3, AT&W, AT&K, ATD[T|P]number, A/; anything else answers ERROR. Word replies
(V1) are framed by CR LF; numeric ones (V0) end with CR: 0 OK, 1 CONNECT, 2 RING, 3 NO
CARRIER, 4 ERROR, 5 CONNECT 1200, 6 NO DIALTONE, 7 BUSY, 8 NO ANSWER, 10 CONNECT 2400, 11
RINGING, 12 VOICE, 13 CONNECT 9600, 18 CONNECT 4800, 20 CONNECT 7200, 21 CONNECT 12000,
25 CONNECT 14400 (other speeds: 1). With &D2 (the default) dropping DTR ends a call with NO
CARRIER, and no commands are taken while DTR is off; &D1 drops to command mode, &D0 ignores
DTR. DCD follows the carrier with &C1 (the default) and is always on with &C0. Any key while
dialling stops the dial with NO CARRIER. In a call, a guard time of silence (S12, in 50ths
of a second; default 1 s), three escape characters (S2, "+") and the guard time again bring
the modem to command mode with OK, the call kept: ATH hangs up, ATO goes back on line.

)";
    text += kPhoneBookHelp;
    text += "\n";
    text += kCallerScriptHelp;
    text += R"(
Exit status:
    0  done
    1  a caller script failed
    2  a bad command line
    3  a phone book, caller script or log file cannot be read or is wrong (with the reason)
    4  a port cannot be opened
)";
    return text;
}

namespace {

// The whole text must be a decimal number: "80a" stops before the end, "" and "-1" do not parse,
// and a number too big for unsigned is an error too. value may be written even when the answer is
// false, as with "70000" against a limit of 65535, so use it only after true.
bool ToNumber(const std::string& text, unsigned max, unsigned& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value <= max;
}

}  // namespace

// One pass over the arguments; a later option overrides an earlier one of the same name, apart
// from the start options counted in starts. Rules between options are checked after the loop, so
// their order on the command line does not matter. --help does not end the parse: a bad argument
// after it still fails. After false, options holds whatever was read up to the fault.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    options = Options{};
    int starts = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Split at the first "=" only, so that a value may hold one itself: "--init=S12=5" gives
        // the name "--init" and the value "S12=5".
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Takes the value after "=", or else the next argument, moving i past it so that the loop
        // does not read it as an option. The next argument is taken whatever it looks like: "--log
        // --once" logs to a file named "--once".
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // For options without a value: "--once=1" is an error rather than being silently read as
        // "--once".
        auto flag = [&] {
            if (inlineValue) error = name + " takes no value";
            return !inlineValue;
        };
        std::string v;
        unsigned number = 0;
        if (name == "--help" || name == "-h") {
            if (!flag()) return false;
            options.help = true;
        } else if (name == "--version") {
            if (!flag()) return false;
            options.version = true;
        } else if (name == "--port" || name == "--caller-port") {
            if (!value(v)) return false;
            // 65535 is the largest port number and what a uint16_t holds, so the casts below lose
            // nothing. 0 is accepted and asks for any free port.
            if (!ToNumber(v, 65535, number)) {
                // The message is built once, as the parse stops.
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                error = "bad port number for " + name + ": " + v;
                return false;
            }
            if (name == "--port") {
                options.port = uint16_t(number);
            } else {
                // Setting the optional is what asks for a caller port at all; 0 in it still means
                // one is wanted, unlike an empty optional.
                options.callerPort = uint16_t(number);
            }
        } else if (name == "--caller-charset") {
            if (!value(v)) return false;
            if (v == "utf8" || v == "utf-8" || v == "UTF-8") {
                options.callerCharset = CallerCharset::Utf8;
            } else if (v == "cp437" || v == "CP437") {
                options.callerCharset = CallerCharset::Cp437;
            } else {
                error = "bad --caller-charset " + v + " (utf8 or cp437)";
                return false;
            }
        } else if (name == "--phonebook") {
            if (!value(options.phoneBook)) return false;
        } else if (name == "--call") {
            if (!value(options.callScript)) return false;
            options.start = Options::Start::Script;
            // Counts the options given, not the kinds, so --call given twice is refused below as
            // well.
            ++starts;
        } else if (name == "--call-human" || name == "--call-silent") {
            if (!flag()) return false;
            options.start = name == "--call-human" ? Options::Start::Human : Options::Start::Silent;
            ++starts;
        } else if (name == "--speed") {
            if (!value(v)) return false;
            // ToNumber sets no lower limit, so 0 is refused here.
            if (!ToNumber(v, 1000000, number) || number == 0) {
                error = "bad speed: " + v;
                return false;
            }
            options.speed = number;
        } else if (name == "--init") {
            if (!value(v)) return false;
            // The settings are run without their prefix, so "AT&D0" is kept as "&D0", the same as
            // if it had been typed that way.
            if (v.size() >= 2 && (v.substr(0, 2) == "AT" || v.substr(0, 2) == "at"))
                v = v.substr(2);
            // A trial run on throwaway settings, so that a wrong command is reported now, with the
            // command line, and not when the modem starts. Only the text is kept. Commands that
            // dial or go on line are refused because they act on a call instead of changing a
            // setting.
            ModemSettings scratch = FactorySettings();
            const CommandEffect effect = RunCommandLine(scratch, v);
            if (effect.final == Result::Error || effect.dial || effect.online) {
                error = "--init takes settings only, and these are not: " + v;
                return false;
            }
            options.init = v;
        } else if (name == "--log") {
            if (!value(options.logFile)) return false;
        } else if (name == "--once" || name == "--trace") {
            // The conditional below names one of the two fields itself, not a copy, so the
            // assignment sets that field.
            if (!flag()) return false;
            (name == "--once" ? options.once : options.trace) = true;
        } else {
            // Shows the argument as it was typed, with any "=value" that was split off name.
            error = "unknown argument " + args[i];
            return false;
        }
    }
    if (starts > 1) {
        error = "--call, --call-human and --call-silent exclude each other";
        return false;
    }
    // Asks whether the port was requested, not for its number, so "--caller-port 0" is enough.
    if (options.start == Options::Start::Human && !options.callerPort) {
        error = "--call-human needs --caller-port";
        return false;
    }
    return true;
}

// Copies the plain settings, then loads the files, and stops at the first one that fails; config
// is then only partly filled and must not be used. The log file is not handled here, nor are help
// and version.
bool BuildServerConfig(const Options& options, ServerConfig& config, std::string& error) {
    config = ServerConfig{};
    config.port = options.port;
    config.callerPort = options.callerPort;
    config.callerCharset = options.callerCharset;
    config.once = options.once;
    config.trace = options.trace;
    config.init = options.init;
    // An empty name means no phone book was given; the book then stays without entries, and a dial
    // finds no outcome in it.
    if (!options.phoneBook.empty() && !LoadPhoneBook(options.phoneBook, config.book, error))
        return false;
    if (options.start != Options::Start::Idle) {
        Outcome call;
        // A start call is an outcome that has already been answered: Connect at the chosen speed.
        // --speed therefore has no effect when the modem starts idle.
        call.reply = {Result::Connect, options.speed};
        if (options.start == Options::Start::Script) {
            // Filled while still writable, then moved into the outcome's pointer to const: copies
            // of the outcome share the one script and none can change it.
            auto script = std::make_shared<CallerScript>();
            if (!LoadCallerScript(options.callScript, *script, error)) return false;
            call.caller = CallerKind::Script;
            call.script = std::move(script);
        } else if (options.start == Options::Start::Human) {
            call.caller = CallerKind::Human;
        }
        // For Silent the caller is still None here, which gives a call that is up with nobody
        // speaking. With Idle startCall stays empty, and Listen starts no call.
        config.startCall = call;
    }
    return true;
}

}  // namespace modemsim
