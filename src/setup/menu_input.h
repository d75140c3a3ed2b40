// Keyboard reading for the menus: single keys without echo, and the line input the age and
// the "Press ENTER" waits use.
#pragma once

#include <string>
#include <string_view>

constexpr char kKeyEnterChar = 13;
constexpr char kKeyEscChar = 27;

// The next key's character, upper-cased. Extended keys (cursor and function keys) carry no
// character and are passed over.
char ReadMenuKey();

// Reads keys until one, upper-cased, is ESC or among keys; answers it.
char ReadChoice(std::string_view keys);

// Reads a line with echo until Enter, the way the console's line input does: Backspace takes
// back the last character; the Enter is echoed as a line end.
std::string ReadLineEcho();

// Waits for Enter, echoing what is typed meanwhile.
void WaitForEnter();
