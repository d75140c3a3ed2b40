// The re-login after the callback: the caller answers the password prompts over the line.
#include "callback/relogin.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "callback/callback_fixture.h"
#include "common/config_record.h"
#include "run/exit_codes.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kCoach =
    "Your Coach YELLS, Wake up, 3 Balls / 2 Strikes, The Game Rides on You!!!";
constexpr const char* kHomeRun = "HOME RUN the crowd goes WILD!";

class ReloginTest : public callback::CallbackTest {
protected:
    void SetUp() override {
        callback::CallbackTest::SetUp();
        Door().Status.SysOpDisplayName.assign("Sam SysOp");
        Door().Caller.Password.assign("SECRET");
    }
    int Relogin(std::vector<std::string> passwords) {
        modem->passwords = std::move(passwords);
        LineCount() = 0;  // no paging pause inside the exchange
        return Run([] { WelcomeBack(); });
    }
    // What the caller saw, in order.
    const std::string& Caller() { return modem->Heard(); }
};

TEST_F(ReloginTest, RightPasswordFirstTimeValidates) {
    EXPECT_EQ(Relogin({"SECRET"}), 0);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Correct PASSWORD entered"));
    EXPECT_THAT(log, Not(HasSubstr("Incorrect")));
    EXPECT_THAT(log, Not(HasSubstr("SECRET")));
    EXPECT_THAT(log, HasSubstr("Validated using Validation Key of [A]"));
    EXPECT_EQ(UserOnDisk(3).SL, 50);
    for (const std::string* side :
         std::initializer_list<const std::string*>{&transcript, &modem->Heard()}) {
        EXPECT_THAT(*side, HasSubstr("Welcome back to Test Board"));
        EXPECT_THAT(*side, HasSubstr("Your pitcher for today will be Sam SysOp,  Throws HEAT!"));
        EXPECT_THAT(*side, HasSubstr("At the plate is John Q. Public a known power hitter!"));
        EXPECT_THAT(*side,
                    HasSubstr("The count is \"3 Balls\", \"No Strikes\" with \"2 outs\" in the "
                              "9th inning!"));
        EXPECT_THAT(*side, HasSubstr(kHomeRun));
    }
    EXPECT_LT(Caller().find('\f'), Caller().find("Welcome back"));
}

TEST_F(ReloginTest, WrongWrongThenRightInLowerCase) {
    EXPECT_EQ(Relogin({"GUESS", "WRONG", "secret"}), 0);
    const std::string& said = Caller();
    const std::size_t one = said.find("Incorrect Password Entered - Strike 1");
    const std::size_t two = said.find("Incorrect Password Entered - Strike 2");
    const std::size_t coach = said.find(kCoach);
    const std::size_t homeRun = said.find(kHomeRun);
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(coach, std::string::npos);
    ASSERT_NE(homeRun, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_LT(two, coach);
    EXPECT_LT(coach, homeRun);
    EXPECT_EQ(said.find(kCoach, coach + 1), std::string::npos);  // only after strike 2
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Incorrect Password Attempt #1"));
    EXPECT_THAT(log, HasSubstr("Incorrect Password Attempt #2"));
    EXPECT_THAT(log, Not(HasSubstr("GUESS")));
    EXPECT_THAT(log, HasSubstr("Correct PASSWORD entered"));
    EXPECT_EQ(UserOnDisk(3).SL, 50);
}

struct StrikeOutCase {
    uint8_t hangupOnUser;
    bool hangsUp;
};
const StrikeOutCase kStrikeOuts[] = {
    {kHangupBadPwOnly, true},
    {kHangupBadPwOrLd, true},
    {kHangupNever, false},
    {kHangupLdOnly, false},
};

TEST_F(ReloginTest, ThreeWrongEndWithCodeEightAndTheConfiguredHangUp) {
    for (const StrikeOutCase& c : kStrikeOuts) {
        SCOPED_TRACE(int{c.hangupOnUser});
        Door().Config.HangupOnUser = c.hangupOnUser;
        Door().HangUpAtExit = false;
        line->TakeSent();
        modem = std::make_unique<callback::FakeModem>(line);
        EXPECT_EQ(Relogin({"ONE1", "TWO2", "THREE"}), kExitBadPassword);
        EXPECT_EQ(Door().HangUpAtExit, c.hangsUp);
        EXPECT_THAT(Caller(), HasSubstr("Incorrect Password Entered - Strike 3"));
        EXPECT_THAT(Caller(),
                    HasSubstr("Sam SysOp just retired you to save the game for Test Board"));
        EXPECT_THAT(Caller(), Not(HasSubstr(kHomeRun)));
    }
    EXPECT_THAT(LogText(), HasSubstr("Incorrect Password Attempt #3"));
    EXPECT_EQ(UserOnDisk(3).SL, 10);  // never validated
}

// The masked password comes from the re-login itself: the try that was accepted decides the
// count, in the screen after validation and in the mail template alike.
TEST_F(ReloginTest, MaskedPasswordCodeShowsTheAcceptedTrysLength) {
    Door().Config.PostValidateScreen.assign("AFTERVAL");
    WriteLines("AFTERVAL.MSG", {"Your password [\x14P] worked"});
    WriteLines("VALDUSER.TPL", {"You typed [\x14p]"});
    EXPECT_EQ(Relogin({"MUCHTOOLONG", "secret"}), 0);
    const std::string mask(6, '\xB2');
    EXPECT_THAT(Caller(), HasSubstr("Your password [" + mask + "] worked"));
    std::string mail;
    for (const auto& entry : std::filesystem::directory_iterator(root / "mail"))
        mail += vtest::ReadFileBytes(entry.path());
    EXPECT_THAT(mail, HasSubstr("You typed [" + mask + "]"));
}

// CTS held low for 65 s in the call: the greeting stalls once, that stall is logged once, and
// what the door says meanwhile is dropped at once instead of waiting 30 s a character. The
// run goes on and ends by its own rules: the caller, who never saw the prompt, types nothing
// and the inactivity limit ends it, its message reaching him with CTS back up.
TEST_F(ReloginTest, CtsLowForAMinuteInTheCallIsOneStallAndTheRunGoesOn) {
    modem->ctsLowAfter = "\f";
    modem->ctsLowMs = 65000;
    EXPECT_EQ(Relogin({"SECRET"}), kExitInactivity);
    uint64_t ranMs = 0;
    for (unsigned ms : modem->delays) ranMs += ms;
    EXPECT_GT(ranMs, 300'000u);  // the 5 minute limit, counted from the prompt
    EXPECT_LT(ranMs, 400'000u);
    const std::string log = LogText();
    const std::string stall = "Modem held CTS low for 30 seconds";
    ASSERT_THAT(log, HasSubstr(stall));
    EXPECT_EQ(log.find(stall, log.find(stall) + 1), std::string::npos);
    EXPECT_THAT(Caller(), HasSubstr("5 Minute Inactivity Timer has expired!"));
}

TEST_F(ReloginTest, GreetingWaitsLongerAtLowSpeeds) {
    const std::pair<uint16_t, unsigned> kWaits[] = {{2400, 4000}, {9600, 4000}, {14400, 500}};
    for (const auto& [baud, wait] : kWaits) {
        Door().Baud = baud;
        modem = std::make_unique<callback::FakeModem>(line);
        Relogin({"SECRET"});
        ASSERT_FALSE(modem->delays.empty());
        EXPECT_EQ(modem->delays.front(), wait) << baud;
    }
}

}  // namespace
