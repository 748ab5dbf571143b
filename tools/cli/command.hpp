// A subcommand of tandro-lab-lite-cli as the dispatcher in main.cpp sees it, and the helpers every
// command's argument parsing shares.
#pragma once

#include "cli/option_table.hpp"

#include <string>
#include <vector>

namespace tandro::cli {

struct Command {
    const char* name;       // "analyze"
    CommandId id;           // its rows in the option table
    const char* summary;    // one line for the command list
    const char* synopsis;   // the usage line after the program name
    const char* intro;      // what --help prints before the options
    const char* exitStatus; // what --help prints after them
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

// What --help prints after the usage line: the introduction, the options from the option table,
// the exit status.
std::string commandHelp(const Command& command);

} // namespace tandro::cli
