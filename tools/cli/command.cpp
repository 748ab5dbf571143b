/*
 * Builds what subcommands share when talking to the user: usage errors on standard error with
 * their exit status, and help text joined from the command's own strings around optionsHelp's
 * listing.
 */
#include "cli/command.hpp"

#include <cstdio>

namespace tandro::cli {

int usageError(const Command& command, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    std::fprintf(stderr, "usage: %s %s\nTry '%s %s --help' for more.\n", programName, command.synopsis,
                 programName, command.name);
    return usageErrorStatus;
}

std::string commandHelp(const Command& command)
{
    return std::string(command.intro) + "\nOptions:\n" + optionsHelp(command.id) + "\n" + command.exitStatus;
}

} // namespace tandro::cli
