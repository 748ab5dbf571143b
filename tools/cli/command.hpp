// A subcommand of tandro-lab-lite-cli as the dispatcher in main.cpp sees it, and the helpers every
// command's argument parsing shares.
#pragma once

#include <string>
#include <vector>

namespace tandro::cli {

struct Command {
    const char* name;     // "analyze"
    const char* summary;  // one line for the command list
    const char* synopsis; // the usage line after the program name
    const char* help;     // what --help prints after the usage line
    // Gets the arguments after the command's name (never --help: the dispatcher answers that) and
    // returns the exit status.
    int (*run)(const std::vector<std::string>& args);
};

extern const Command analyzeCommand;
extern const Command syncCommand;
extern const Command renderCommand;

constexpr const char* programName = "tandro-lab-lite-cli";
constexpr int usageErrorStatus = 2;

// Prints the problem and the command's usage line on standard error; returns usageErrorStatus.
int usageError(const Command& command, const std::string& problem);

// Reads an option that takes a value, as "--name VALUE" or "--name=VALUE", at args[i]. Returns
// false when args[i] is another argument; otherwise sets `value` (and moves i past a separate
// value) and sets `missing` when no value follows.
bool readValueOption(const std::vector<std::string>& args, size_t& i, const char* name, std::string& value,
                     bool& missing);

} // namespace tandro::cli
