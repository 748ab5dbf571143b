// Every option of analyze, sync and render in one table: which command takes it, how it is
// spelled, and the lines its command's --help prints for it, in the order printed. The commands'
// argument reading and their help's option list both come from here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tandro::cli {

enum class CommandId : uint8_t { analyze, sync, render };

enum class OptionId : uint8_t {
    json,
    jobs,
    keyNotation,
    tempoRange,
    audioOnly,
    writeTags,
    dryRun,
    touch,
    bpmDecimals,
    id3,
    cache,
    noCache,
    noHeader,
    verbose,
    bpmA,
    bpmB,
    target,
    out,
    format,
    mix,
    mixLength,
    noTrim,
    engine,
    force,
};

struct OptionRow {
    CommandId command;
    OptionId id;
    // "--json", or a short "-j" that also takes its value attached ("-j4").
    const char* name;
    // The value's name in the help ("N"), or null for a switch. A long option takes its value as
    // "--name VALUE" or "--name=VALUE".
    const char* valueName;
    // The help's description, lines separated by '\n', printed in a column after the option.
    const char* help;
};

// One option met in an argument list, handed to the command.
struct OptionValue {
    OptionId id;
    std::string value;    // empty for a switch
    bool missing = false; // the option takes a value and the arguments ended first
};

// Takes one option as the command reads it; returns the usage problem's words, or empty.
using OptionApplier = std::function<std::string(const OptionValue& option)>;

// Reads `args` (the arguments after the command's name) against the command's rows: each option
// goes to `apply`, each other argument ("-" and "" included, and everything after "--") to
// `operands`, in order. Stops at the first problem, an unknown option or one `apply` refuses, and
// returns its words; empty when there is none.
std::string readOptions(CommandId command, const std::vector<std::string>& args, const OptionApplier& apply,
                        std::vector<std::string>& operands);

// The command's option list as its --help prints it: one entry per row, then -h, --help.
std::string optionsHelp(CommandId command);

} // namespace tandro::cli
