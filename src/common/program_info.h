// What every program of the package answers to --help and --version: the text on standard
// output and exit 0, before it reads or writes a file of the door's directory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#ifndef VERDEX_VERSION
#define VERDEX_VERSION "1.01"
#endif

// The package's version, as the build sets it.
inline constexpr std::string_view kPackageVersion = VERDEX_VERSION;

enum class StandardOption { None, Help, Version };

// Which of --help and --version the first argument is (None for anything else, which the
// program's own command-line rules then judge).
inline StandardOption StandardOptionOf(int argc, char** argv) {
    if (argc < 2) return StandardOption::None;
    const std::string_view first = argv[1];
    if (first == "--help") return StandardOption::Help;
    if (first == "--version") return StandardOption::Version;
    return StandardOption::None;
}

// The --version text of program: its name and the package's version, then the package line.
inline std::string VersionText(std::string_view program) {
    return std::string(program) + " (Verdex) " + std::string(kPackageVersion) +
           "\nPart of Verdex, the callback verification door for a TAG BBS.\n";
}

// Answers --help with help or --version with the version of program on standard output.
// Returns true when it answered: the caller then ends with 0 at once.
inline bool AnswerStandardOption(int argc, char** argv, std::string_view program,
                                 std::string_view help) {
    const StandardOption option = StandardOptionOf(argc, argv);
    if (option == StandardOption::None) return false;
    const std::string text =
        option == StandardOption::Help ? std::string(help) : VersionText(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}
