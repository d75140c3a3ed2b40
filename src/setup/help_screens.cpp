// Help texts. Every line is indented by nine spaces, as the screens were laid out.
#include "setup/help_screens.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/pc/console.h"
#include "setup/menu_input.h"

namespace {

// Shows two fixed help pages. A page starts on a cleared screen, sends its text through WriteLines
// and stops in PressEnter, so that it stays readable until the reader is done. No setting is read
// or changed here, but the caller's screen is gone afterwards and has to be drawn again.
constexpr std::string_view kIndent = "         ";

// Writes the lines, an empty one for each empty text.
void WriteLines(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
        // An empty entry skips the indent and only ends the line.
        if (line.empty()) {
            ConsoleWriteLine();
        } else {
            // Behind the nine spaces, an entry of 71 characters would reach column 80, so new
            // lines must stay shorter to avoid wrapping.
            ConsoleWrite(kIndent);
            ConsoleWriteLine(line);
        }
    }
}

void PressEnter() {
    ConsoleWrite(kIndent);
    ConsoleWrite("- Press ENTER -");
    WaitForEnter();
}

void StartHelp() {
    ClrScr();
    ConsoleWriteLine();
    ConsoleWriteLine();
}

}  // namespace

void ValidationHelp() {
    StartHelp();
    // Two line ends from StartHelp and 23 from these entries make 25, so on a 25-row screen one
    // blank top row has scrolled off when the prompt appears. One more entry costs the other blank
    // row; a second would push out text before it is read.
    WriteLines({
        "Verdex allows you to split your Validations into three parts,",
        "one for ADULT users another validation for KIDS and the third",
        "for \"Long Distance (No Age Checking Done)\". If you don't care",
        "to split your Validations up then simply specify the same",
        "validation KEYS and for \"Age of ADULT users\" put a 0 (ZERO)",
        "to disable age checking.",
        "",
        "For the sake of explaination lets say that you want to use",
        "this feature. Pick one validation key for ADULTS and another",
        "one for KIDS. Lets assume that they are \"A\"dult and \"K\"ids.",
        "Now lets assume that you want Verdex to consider anyone 21",
        "years of age or older to be an ADULT, anyone under 21 years",
        "of age would then be considered to be a KID. Enter 21 for the",
        "[A]ge assigned as an ADULT user.",
        "",
        "How when a user goes into Verdex an age check will be done",
        "and the validation key will be chosen based on the result",
        "of that check.",
        "",
        "To prevent possible type-o's from causing problems the ages",
        "are limited to the range of 4-99 years, although I can't",
        "imagine anyone setting this either that high or that low.",
        "",
    });
    PressEnter();
    // There is no StartHelp before this portion: it continues below the first one, whose top
    // scrolls away. The first prompt must therefore be answered before these lines are written.
    WriteLines({
        "As far as \"Long Distance\" validation is concerned, if it is",
        "disabled Verdex will default to the age-checking method, if",
        "that is also disabled we will use the validation key specified",
        "as the ADULT validation key.",
        "",
    });
    PressEnter();
}

void NuisanceHelp() {
    StartHelp();
    // Here 2 + 22 line ends put the prompt on row 25, so the page just fits a 25-row screen
    // without scrolling.
    WriteLines({
        "The Nuisance Feature allows Verdex to keep track of calls that",
        "never reconnect with your BBS. In most cases if the user is",
        "unable to reconnect it is because the \"Phone Number\" that was",
        "specified by the user is NOT thier own number. That is why Verdex",
        "allows this feature. Once you have tried to dial a number 2-3",
        "times you can assume that there is definately a problem. Now you",
        "can stop dialing the number and even lower that users SL to keep",
        "them not only out of Verdex but off the BBS if you disire.",
        "",
        "The [T]rack Nuisance Calls option simply tells Verdex to use",
        "this feature. If you toggle it OFF all other choices will be",
        "disabled.",
        "",
        "The [N]umber of Nuisance Calls will tell Verdex how many times to",
        "attempt to dial a particular phone number before it is considered",
        "a NUISANCE call/number.",
        "",
        "The [F]ile to display to Nuisance Callers is simply a text file,",
        ".MSG or .CLR files are allowed. You will need to create this file",
        "yourself but that is the beauty of Verdex, the ability to",
        "personalize your screens",
        "",
    });
    PressEnter();
}
