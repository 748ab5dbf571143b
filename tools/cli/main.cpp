// tandro-lab-lite-cli: tempo, beat phase and key of clip files from the command line, and the
// one-button sync of two clips.
#include "cli/command.hpp"
#include "cli/printed_name.hpp"
#include "cli/standard_output.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tandro::cli::Command;
using tandro::cli::programName;

// Every subcommand, in the order the help lists them.
const Command* const commands[] = {
    &tandro::cli::analyzeCommand,
    &tandro::cli::syncCommand,
    &tandro::cli::renderCommand,
};

void printOverview(std::FILE* out)
{
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i)
        std::fprintf(out, "%s %s %s\n", i == 0 ? "usage:" : "      ", programName, commands[i]->synopsis);
    std::fprintf(out, "       %s --version | --help\n", programName);
    std::fprintf(out, "\nCommands:\n");
    for (const Command* c : commands)
        std::fprintf(out, "  %-9s %s\n", c->name, c->summary);
    std::fprintf(out,
                 "\n'%s COMMAND --help' tells more about a command.\n"
                 "Exit status: 0 on success, 1 when a file failed or the output could not be written, 2 on a\n"
                 "usage error.\n",
                 programName);
}

bool asksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "-h" || arg == "--help")
            return true;
    }
    return false;
}

int runProgram(int argc, char** argv)
{
    if (argc < 2) {
        printOverview(stderr);
        return tandro::cli::usageErrorStatus;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        printOverview(stdout);
        return 0;
    }
    if (first == "-V" || first == "--version") {
        std::printf("%s %s\n", programName, TANDRO_VERSION);
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command* c : commands) {
        if (first != c->name)
            continue;
        if (asksForHelp(args)) {
            // Through writeOutput, which keeps the first failure's reason: a help longer than the
            // stream's buffer fails part-way, and a later error would only be its consequence.
            tandro::cli::writeOutput(std::string("usage: ") + programName + " " + c->synopsis + "\n\n" +
                                      tandro::cli::commandHelp(*c));
            return 0;
        }
        return c->run(args);
    }
    std::fprintf(stderr, "%s: unknown command %s\n", programName, tandro::cli::textName(first).c_str());
    printOverview(stderr);
    return tandro::cli::usageErrorStatus;
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever a command printed only counts once it is out: a full disk or a failed reader
    // turns a success into a failure here.
    return tandro::cli::closeOutput(runProgram(argc, argv));
}
