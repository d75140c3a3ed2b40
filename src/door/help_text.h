// The door's --help text: its two command lines, its options and every exit code it ends with.
#pragma once

#include <string>

// The text "verdex --help" writes on standard output.
std::string DoorHelpText();
