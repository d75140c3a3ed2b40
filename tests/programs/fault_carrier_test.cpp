// The line going away under the door: the carrier dropping at each stage of a run, the
// RFC 2217 connection closed by the server, the modem program killed, and the signals the
// board's machine sends a door it wants gone. Every one of them ends the run as a lost
// carrier (code 12) through the exit handler: busy file removed, closing log lines written,
// and the caller's record either untouched or validated in full.
#include <signal.h>

#include <thread>

#include "programs/fault_fixture.h"

using ::testing::HasSubstr;

namespace programs {
namespace {

// Where in the run the fault strikes: what the caller last saw, on the first call or on the
// callback, and whether the rules download is offered.
struct Stage {
    const char* name;
    std::string firstCall;  // script of the first call, up to the fault
    std::string callback;   // script of the callback (empty: never answered)
    bool rules = false;     // offer the rules download after validation
    const char* modemSays;  // modemsim's log line that shows the stage is reached
};

void PrintTo(const Stage& stage, std::ostream* os) {
    *os << stage.name;
}

const std::string kRulesOffer = "Would you like to download the BBS rules now? ";

std::vector<Stage> Stages(const std::string& fault) {
    return {
        {"StartUp",
         "timeout 60\nexpect \"Press any Key\"\n" + fault,
         {},
         false,
         "heard \"Press any Key\""},
        {"Confirmation",
         "timeout 60\nexpect \"Press any Key\"\nsend \" \"\nexpect \"(Y/N) \"\n" + fault,
         {},
         false,
         "heard \"(Y/N) \""},
        {"Decision",
         "timeout 60\nexpect \"Press any Key\"\nsend \" \"\nexpect \"(Y/N) \"\nsend \"Y\"\n"
         "expect \"Continue ? (Y/N) \"\n" +
             fault,
         {},
         false,
         "heard \"Continue ? (Y/N) \""},
        // A line that drops: the callback is answered and the caller is gone before the
        // greeting. A modem killed or a signal: while the number is being dialled.
        {"Dialing", FirstCallScript(), fault, false, "door> ATDT"},
        {"ReLogin", FirstCallScript(),
         "timeout 60\nexpect \"Press any Key\"\nsend \" \"\nexpect \"Enter Your Password : \"\n" +
             fault,
         false, "heard \"Enter Your Password : \""},
        {"RulesDownload", FirstCallScript(),
         CallbackScript("expect \"rules now.\"\nexpect \"Press any Key\"\nsend \" \"\n"
                        "expect \"" +
                        kRulesOffer + "\"\n" + fault),
         true, "heard \"Would you like to download"},
    };
}

class LostLine : public FaultRun {
protected:
    void Start(const Stage& stage) {
        before_ = board.User(kAdultCaller);
        Call(stage.firstCall, stage.callback);
        if (stage.rules) Configure([](ConfigRecord& c) { c.RulesDownload = 1; });
    }

    // What every lost line must leave: the code, no busy file, the closing lines of the log,
    // and a caller's record that is either as it was or validated.
    void ExpectCleanEnd(const RunResult& r, int code = 12) {
        EXPECT_EQ(r.exitCode, code) << r.out << modem->Log();
        EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
        const std::vector<std::string> block = LastLogBlock();
        ASSERT_GE(block.size(), 4u);
        const auto has = [&](const std::string& text) {
            return std::any_of(block.begin(), block.end(), [&](const std::string& l) {
                return l.find(text) != std::string::npos;
            });
        };
        if (code == 12) {
            EXPECT_TRUE(has("Dropped Carrier on Verdex...")) << board.ReadDoorFile("VERDEX.LOG");
        }
        EXPECT_TRUE(has("Verdex Busy File Deleted..."));
        EXPECT_THAT(block[block.size() - 3], HasSubstr("Returning user to TAG"));
        EXPECT_EQ(block[block.size() - 2], std::string(69, '-'));
        EXPECT_EQ(block.back(), " ");
        ExpectRecordWholeOrUntouched();
    }

    // The caller's record is either untouched, or validated with his number in the trashcan.
    void ExpectRecordWholeOrUntouched() {
        const UserRecord after = board.User(kAdultCaller);
        const bool untouched = std::memcmp(&after, &before_, sizeof after) == 0;
        if (untouched) {
            EXPECT_FALSE(board.DoorFileExists("VRDXTRSH.FON"));
            return;
        }
        EXPECT_EQ(after.SL, 30);
        EXPECT_EQ(after.DataPhone.str(), "404-555-1212");
        EXPECT_THAT(board.ReadDoorFile("VRDXTRSH.FON"), HasSubstr("404-555-1212 ;DATA"));
    }

    UserRecord before_{};
};

class CarrierDrop : public LostLine, public ::testing::WithParamInterface<Stage> {};

TEST_P(CarrierDrop, EndsWithCode12AndLeavesNothingHalfDone) {
    Start(GetParam());
    ExpectCleanEnd(Door());
}

INSTANTIATE_TEST_SUITE_P(EachStage, CarrierDrop, ::testing::ValuesIn(Stages("hangup\n")),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The server closes the door's connection: the line vanishes as a device would.
class ConnectionClosed : public LostLine, public ::testing::WithParamInterface<Stage> {};

TEST_P(ConnectionClosed, EndsWithCode12) {
    Start(GetParam());
    ExpectCleanEnd(Door());
}

// In the callback the door is waiting out the modem's CONNECT when the connection closes:
// it is opened again before the door looks, the call is up on it, and the call goes on
// (ConnectionClosedAsTheCalleeAnswers below). Every other stage sees the line gone.
std::vector<Stage> StagesButDialing(const std::string& fault) {
    std::vector<Stage> stages = Stages(fault);
    std::erase_if(stages, [](const Stage& s) { return std::string_view(s.name) == "Dialing"; });
    return stages;
}

INSTANTIATE_TEST_SUITE_P(EachStage, ConnectionClosed,
                         ::testing::ValuesIn(StagesButDialing("disconnect\n")),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The port server drops the door's connection as the callee answers: the connection is
// opened again, the carrier on it is the call, and the caller is validated. The outage and
// its end are in the log.
TEST_F(LostLine, ConnectionClosedAsTheCalleeAnswersIsOpenedAgainAndTheCallGoesOn) {
    before_ = board.User(kAdultCaller);
    Call(FirstCallScript(), "disconnect\n" + CallbackScript());
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    EXPECT_THAT(log, HasSubstr(" lost - reopening every second"));
    EXPECT_THAT(log, HasSubstr(", carrier on"));
}

// The modem program is killed at a stage: the connection goes with it.
class ModemKilled : public LostLine, public ::testing::WithParamInterface<Stage> {};

TEST_P(ModemKilled, EndsWithCode12) {
    Start(GetParam());
    auto door = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput(GetParam().modemSays, 120s, true)) << modem->Log();
    modem->Raw().Signal(SIGKILL);
    const RunResult r = door->Wait(180s);
    EXPECT_FALSE(r.timedOut);
    // While dialing no carrier is expected: a line that is gone answers no dial, and the
    // attempts run out.
    ExpectCleanEnd(r, std::string_view(GetParam().name) == "Dialing" ? 16 : 12);
}

INSTANTIATE_TEST_SUITE_P(EachStage, ModemKilled, ::testing::ValuesIn(Stages("pause 120000\n")),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The port server restarted while the door dials (no call up): the door opens the connection
// again and dials on it; the restart costs the attempt that was under way, not the run.
TEST_F(LostLine, ModemRestartedWhileDialingIsDialledAgain) {
    before_ = board.User(kAdultCaller);
    Call(FirstCallScript(), CallbackScript());
    auto door = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput("door> ATDT", 120s, true)) << modem->Log();
    const int port = modem->Port();
    modem->Raw().Signal(SIGKILL);
    modem->Raw().Wait(20s);
    modem.reset();
    // The same port and phone book, idle: the callback is answered by the new modem.
    modem.emplace(std::vector<std::string>{"--port", std::to_string(port), "--phonebook",
                                           (scripts.Path() / "phone.book").string()},
                  scripts.Path());
    const RunResult r = door->Wait(180s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_THAT(modem->Log(), HasSubstr("door> ATDT"));
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    // Nothing queued while the line was gone reached the new modem: every command it heard
    // is one command, none glued onto the rest of an old one.
    for (const std::string& line : DosLines(modem->Log())) {
        const size_t at = line.find("door> ");
        if (at == std::string::npos) continue;
        const std::string heard = line.substr(at + 6);
        EXPECT_EQ(heard.find("AT", 1), std::string::npos) << line;
    }
    EXPECT_THAT(modem->Log(), ::testing::Not(HasSubstr("ERROR")));
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
}

// SIGTERM and SIGHUP end the run as a lost carrier at every stage.
struct SignalCase {
    Stage stage;
    int signal;
};

std::vector<SignalCase> SignalCases() {
    std::vector<SignalCase> cases;
    for (const Stage& s : Stages("pause 120000\n")) {
        cases.push_back({s, SIGTERM});
        cases.push_back({s, SIGHUP});
    }
    return cases;
}

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.stage.name << (c.signal == SIGTERM ? " SIGTERM" : " SIGHUP");
}

class DoorSignal : public LostLine, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(DoorSignal, EndsWithCode12) {
    Start(GetParam().stage);
    auto door = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput(GetParam().stage.modemSays, 120s, true)) << modem->Log();
    door->Signal(GetParam().signal);
    const RunResult r = door->Wait(120s);
    EXPECT_FALSE(r.timedOut);
    ExpectCleanEnd(r);
}

INSTANTIATE_TEST_SUITE_P(EachStage, DoorSignal, ::testing::ValuesIn(SignalCases()),
                         [](const auto& instance) {
                             return std::string(instance.param.stage.name) +
                                    (instance.param.signal == SIGTERM ? "Term" : "Hup");
                         });

// No caller on the line when the board starts the door: code 12 before anything is written.
TEST_F(LostLine, NoCarrierAtStartEndsWithCode12) {
    before_ = board.User(kAdultCaller);
    modem.emplace(std::vector<std::string>{}, scripts.Path());  // idle, no call
    board.SetComLine(modem->Url());
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 12) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    const UserRecord after = board.User(kAdultCaller);
    EXPECT_EQ(std::memcmp(&before_, &after, sizeof after), 0);
}

// The line goes the moment the password is typed, while the caller's record, his notices, the
// mail and the trashcan entry are written. Whichever comes first, the run ends as a lost
// carrier or, when validation had finished, normally; the record is never half validated.
enum class Fault { Hangup, Disconnect, ModemKilled, Terminate };

class FaultDuringValidation : public LostLine, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultDuringValidation, LeavesTheCallerWhollyValidatedOrUntouched) {
    const Fault fault = GetParam();
    const std::string after = fault == Fault::Hangup       ? "hangup\n"
                              : fault == Fault::Disconnect ? "disconnect\n"
                                                           : "pause 120000\n";
    Start({"Validation", FirstCallScript(), CallbackScript(after), false, nullptr});
    auto door = board.StartDoor(DoorArgs(), {}, true);
    if (fault == Fault::ModemKilled || fault == Fault::Terminate) {
        ASSERT_TRUE(modem->Raw().WaitForOutput("send \"SECRET", 120s, true)) << modem->Log();
        if (fault == Fault::ModemKilled)
            modem->Raw().Signal(SIGKILL);
        else
            door->Signal(SIGTERM);
    }
    const RunResult r = door->Wait(180s);
    EXPECT_FALSE(r.timedOut);
    if (r.exitCode == 0) {
        EXPECT_EQ(board.User(kAdultCaller).SL, 30) << r.out;
        ExpectCleanEnd(r, 0);
    } else {
        ExpectCleanEnd(r, 12);
    }
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
    static const char* const kNames[] = {"Hangup", "Disconnect", "ModemKilled", "Terminate"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultDuringValidation,
                         ::testing::Values(Fault::Hangup, Fault::Disconnect, Fault::ModemKilled,
                                           Fault::Terminate),
                         FaultName);

}  // namespace
// The port server is away for 9 s while the callee answers: the door opens the connection
// again, takes the carrier on it for the callee's connection (its CONNECT went with the
// outage), and validates the caller. The outage and its end are in the log.
TEST_F(LostLine, CalleeAnsweringDuringAnOutageIsValidated) {
    before_ = board.User(kAdultCaller);
    Call(FirstCallScript(), CallbackScript());
    Configure([](ConfigRecord& c) { c.RecycleSeconds = 60; });
    auto door = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput("door> ATDT", 120s, true)) << modem->Log();
    const int port = modem->Port();
    modem->Raw().Signal(SIGKILL);
    modem->Raw().Wait(20s);
    modem.reset();
    // The length of the outage itself, not a wait for something to happen.
    std::this_thread::sleep_for(9s);
    // Back on the same port, in the call the callee answered meanwhile.
    modem.emplace(std::vector<std::string>{"--port", std::to_string(port), "--call",
                                           (scripts.Path() / "callback.scr").string()},
                  scripts.Path());
    const RunResult r = door->Wait(180s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    EXPECT_THAT(log, HasSubstr(" lost - reopening every second"));
    EXPECT_THAT(log, HasSubstr(", carrier on"));
    EXPECT_THAT(log, HasSubstr("Call reconnected"));
}

}  // namespace programs
