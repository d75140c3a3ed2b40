// The door's run order and start-up: command line, port, configuration, TAG's status and user
// records, the busy file, the caller's validation key, the status bars, title and opening screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole door run. Ends through the exit handler; never returns.
[[noreturn]] void RunDoor(const std::vector<std::string>& args, std::string_view programPath);

// The run order before start-up: serial shutdown and exit handler registered, the start
// directory and the command line taken, the screen cleared, the presets set.
void PrepareRun(const std::vector<std::string>& args, std::string_view programPath);

// The start-up sequence; returns only when the caller is to be handled further.
void StartUp();

// A number parameter: optional blanks, optional sign, decimal digits or "$" and hex digits,
// cut to 16 bits; anything else counts as 0.
uint16_t ParseNumberParameter(std::string_view text);

// Takes the five parameters of Door().Arguments into DoorState.
void ParseCommandLine();

// The program's full path cut before its first "." (empty when the path has none).
std::string ProgramName(std::string_view programPath);

// The usage text on the local screen; ends with code 1.
[[noreturn]] void ShowUsage();

// The boxed title, then three line breaks and the paging pause.
void ShowTitleBanner();

// The six 80-character lines of the title box.
std::vector<std::string> TitleBannerLines();
