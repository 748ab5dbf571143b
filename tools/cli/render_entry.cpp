// The render command's arguments and help.
#include "cli/command.hpp"
#include "cli/printed_name.hpp"
#include "cli/render_command.hpp"
#include "cli/tempo_options.hpp"

#include <unistd.h>

namespace tandro::cli {

namespace {

// One text answers a missing value, an unknown word and a number out of range, so the limits it
// names must agree with the ones parseMixLength checks.
constexpr const char* mixLengthProblem = "--mix-length takes shortest, longest or a number of bars from 1 to 10000";

// Leaves length untouched unless it returns true. The two words set just the rule; a number sets
// the rule to bars and the count with it.
bool parseMixLength(const std::string& text, MixLength& length)
{
    if (text == "longest" || text == "shortest") {
        length.rule = text == "longest" ? MixLengthRule::longest : MixLengthRule::shortest;
        return true;
    }
    // At most five digits keep the value within the range of std::stoi, and digits alone keep it
    // from throwing, so nothing has to be caught. A sign, a point or a space fails here: "-4" and
    // "4.5" are refused, while "00016" passes and gives 16.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int bars = std::stoi(text);
    // Zero and the numbers from 10001 to 99999 get past the digit test and stop here.
    if (bars < 1 || bars > 10000)
        return false;
    length.rule = MixLengthRule::bars;
    length.bars = bars;
    return true;
}

// The callback fills options and answers with an empty text for a good value or with the usage
// problem's words for a bad one. Checks that need the whole command line wait until readOptions
// has returned, and runRender starts only after they pass.
int runRenderCommand(const std::vector<std::string>& args)
{
    RenderOptions options;
    std::vector<std::string> files;
    // options.mixLength alone would not show whether the user gave it, and the check against --mix
    // below needs to know.
    bool mixLengthGiven = false;
    const std::string problem = readOptions(
        CommandId::render, args,
        [&](const OptionValue& option) -> std::string {
            const std::string& value = option.value;
            switch (option.id) {
            case OptionId::mix:
                options.mix = true;
                return "";
            case OptionId::noTrim:
                options.trim = false;
                return "";
            case OptionId::json:
                options.json = true;
                return "";
            case OptionId::force:
                options.force = true;
                return "";
            case OptionId::out:
                if (option.missing)
                    return "--out needs a value";
                if (value.empty())
                    return "--out needs a folder";
                options.folder = value;
                return "";
            case OptionId::format:
                if (option.missing)
                    return "--format needs a value";
                if (value != "wav" && value != "flac")
                    return "--format takes wav or flac";
                options.format = value == "flac" ? OutputFormat::flac24 : OutputFormat::wavFloat;
                return "";
            case OptionId::mixLength:
                if (option.missing || !parseMixLength(value, options.mixLength))
                    return mixLengthProblem;
                mixLengthGiven = true;
                return "";
            case OptionId::engine:
                if (option.missing)
                    return "--engine needs a value";
                if (value != "finer" && value != "faster")
                    return "--engine takes finer or faster";
                options.engine = value == "faster" ? StretchEngine::faster : StretchEngine::finer;
                return "";
            default:
                return applyTempoOption(option, options.tempo);
            }
        },
        files);
    if (!problem.empty())
        return usageError(renderCommand, problem);
    if (files.size() != 2)
        return usageError(renderCommand, "render needs exactly two files");
    // Tested once the options are read, so --mix may stand before or after --mix-length.
    if (mixLengthGiven && !options.mix)
        return usageError(renderCommand, "--mix-length goes with --mix");
    options.files[0] = files[0];
    options.files[1] = files[1];
    // "out//" becomes "out". The size test keeps the last character, so "/" stays the root folder
    // instead of becoming an empty name.
    while (options.folder.size() > 1 && options.folder.back() == '/')
        options.folder.pop_back();
    // Progress depends on standard error being a terminal, so a redirected log is not filled with
    // it.
    options.progress = ::isatty(STDERR_FILENO) != 0;
    return runRender(options);
}

} // namespace

// runRenderCommand names this object above its definition and so relies on an earlier declaration
// of it.
const Command renderCommand = {
    "render",
    CommandId::render,
    "both clips written stretched and shifted to the sync plan",
    "render [--out DIR] [--format wav|flac] [--mix [--mix-length shortest|longest|BARS]] [--no-trim] "
    "[--engine faster|finer] [--bpm-a BPM] [--bpm-b BPM] [--tempo-range LO-HI] [--force] [--json] FILE_A FILE_B",
    "Analyses and syncs both clips as sync does and prints the plan, then writes\n"
    "DIR/<name>.synced.<ext> for each clip: stretched to the target tempo and shifted by its planned\n"
    "transposition (formants kept), starting on its first beat (firstBeatSec of analyze --json).\n"
    "Every file is written under a temporary name and all are renamed together once complete: an\n"
    "interrupted or failed render leaves none of them. An existing output is replaced only with\n"
    "--force; an input is never replaced, whatever links lead to it, and an input that changed\n"
    "after its analysis is not rendered. A clip whose tempo the analysis does not vouch for stops\n"
    "the render unless --bpm-a or --bpm-b gives it. Like the plug-in, render takes clips of at most\n"
    "ten minutes.\n",
    "Exit status: 0 when every file was written, 1 when a clip, the plan or a write failed or an\n"
    "output was refused (nothing is written then), 2 on a usage error; a render ended by a signal\n"
    "ends with that signal.\n",
    runRenderCommand,
};

} // namespace tandro::cli
