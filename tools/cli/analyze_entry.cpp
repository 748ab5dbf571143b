// The analyze command's arguments and help.
#include "cli/analyze_command.hpp"
#include "cli/cli_output.hpp"
#include "cli/command.hpp"
#include "cli/input_files.hpp"
#include "cli/printed_name.hpp"
#include "cli/tempo_options.hpp"
#include "loading/load_outcome.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace tandro::cli {

namespace {

const char* const jobsProblem = "-j needs a number of files from 1 to 1024";

const char* const bpmDecimalsProblem = "--bpm-decimals needs a number from 0 to 3";

bool parseBpmDecimals(const std::string& text, int& decimals)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '3')
        return false;
    decimals = text[0] - '0';
    return true;
}

bool parseJobs(const std::string& text, unsigned& jobs)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 1024)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

int runAnalyzeCommand(const std::vector<std::string>& args)
{
    AnalyzeOptions options;
    options.jobs = std::thread::hardware_concurrency();
    if (options.jobs == 0)
        options.jobs = 1;
    std::vector<std::string> paths;
    bool noHeader = false;
    const std::string problem = readOptions(
        CommandId::analyze, args,
        [&](const OptionValue& option) -> std::string {
            const std::string& value = option.value;
            switch (option.id) {
            case OptionId::json:
                options.json = true;
                return "";
            case OptionId::audioOnly:
                options.audioOnly = true;
                return "";
            case OptionId::writeTags:
                options.writeTags = true;
                return "";
            case OptionId::dryRun:
                options.dryRun = true;
                return "";
            case OptionId::touch:
                options.touch = true;
                return "";
            case OptionId::noCache:
                options.useCache = false;
                return "";
            case OptionId::verbose:
                options.verbose = true;
                return "";
            case OptionId::noHeader:
                noHeader = true;
                return "";
            case OptionId::bpmDecimals:
                return option.missing || !parseBpmDecimals(value, options.bpmDecimals) ? bpmDecimalsProblem : "";
            case OptionId::id3:
                if (option.missing || (value != "2.3" && value != "2.4"))
                    return "--id3 takes 2.3 or 2.4";
                options.id3Version = value == "2.3" ? Id3Version::v3 : Id3Version::v4;
                options.id3Given = true;
                return "";
            case OptionId::cache:
                if (option.missing || value.empty())
                    return "--cache needs a file name";
                options.cacheFile = value;
                return "";
            case OptionId::keyNotation:
                return option.missing || !parseKeyNotation(value, options.notation) ? keyNotationProblem : "";
            case OptionId::jobs:
                return option.missing || !parseJobs(value, options.jobs) ? jobsProblem : "";
            default:
                return applyTempoOption(option, options.tempo);
            }
        },
        paths);
    if (!problem.empty())
        return usageError(analyzeCommand, problem);
    if (paths.empty())
        return usageError(analyzeCommand, "analyze needs at least one file or folder");
    if ((options.dryRun || options.touch || options.id3Given) && !options.writeTags)
        return usageError(analyzeCommand, "--dry-run, --touch and --id3 go with --write-tags");
    if (!options.useCache && !options.cacheFile.empty())
        return usageError(analyzeCommand, "--cache and --no-cache exclude each other");

    const InputFiles inputs = expandInputs(paths);
    for (const UnreadableFolder& folder : inputs.unreadableFolders)
        std::fprintf(stderr, "%s: %s: %s\n", programName, textName(folder.path).c_str(),
                     folder.outOfDescriptors ? loadFailureText(LoadFailure::tooManyOpenFiles) : "cannot read folder");
    const int walkStatus = inputs.unreadableFolders.empty() ? 0 : 1;
    if (inputs.files.empty())
        return walkStatus;
    options.progress = ::isatty(STDERR_FILENO) != 0;
    // The header is for a reader at a terminal; a pipe or a file gets the bare lines scripts read.
    options.header = !options.json && !noHeader && ::isatty(STDOUT_FILENO) != 0;
    const int status = runAnalyze(inputs.files, options);
    return status != 0 ? status : walkStatus;
}

} // namespace

const Command analyzeCommand = {
    "analyze",
    CommandId::analyze,
    "tempo, beat phase and key of each file, one line per file",
    "analyze [--json] [-j N] [--key-notation NOTATION] [--tempo-range LO-HI] [--audio-only] "
    "[--write-tags [--dry-run] [--touch] [--bpm-decimals N] [--id3 2.3|2.4]] [--cache FILE | --no-cache] "
    "[--no-header] [--verbose] FILE|FOLDER...",
    "Decodes and analyses each file as the plug-in does and prints one line per file, in the order\n"
    "given:\n"
    "  FILE<TAB>BPM<TAB>reliable|unreliable<TAB>FIRST<TAB>KEY<TAB>KEYCONF<TAB>SOURCE\n"
    "  FILE<TAB>error: MESSAGE\n"
    "BPM is the tempo in use, FIRST where the beat grid starts (the first beat, in seconds), KEY \"?\"\n"
    "under 0.40 key confidence as in the window, KEYCONF the key confidence, SOURCE where the tempo\n"
    "came from: analysis, tags, filename, loop (the clip's length in whole bars) or user\n"
    "(--tempo-range moved it). At a terminal a header line names the columns first. Files of up to\n"
    "three hours are analysed, streamed (the plug-in takes ten minutes). A FOLDER stands for every\n"
    "file under it, walked recursively and sorted by\n"
    "path, byte by byte; names starting with a dot are left out. In a name, a backslash is written\n"
    "\\\\, tab, newline and carriage return \\t, \\n and \\r, other control characters and bytes that\n"
    "are not UTF-8 \\xHH.\n",
    "Exit status: 0 when every file was analysed (and tagged), 1 when one failed or the output could\n"
    "not be written, 2 on a usage error.\n",
    runAnalyzeCommand,
};

} // namespace tandro::cli
