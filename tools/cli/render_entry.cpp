// The render command's arguments and help.
#include "cli/command.hpp"
#include "cli/printed_name.hpp"
#include "cli/render_command.hpp"
#include "cli/tempo_options.hpp"

#include <unistd.h>

namespace tandro::cli {

namespace {

constexpr const char* mixLengthProblem = "--mix-length takes shortest, longest or a number of bars from 1 to 10000";

bool parseMixLength(const std::string& text, MixLength& length)
{
    if (text == "longest" || text == "shortest") {
        length.rule = text == "longest" ? MixLengthRule::longest : MixLengthRule::shortest;
        return true;
    }
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int bars = std::stoi(text);
    if (bars < 1 || bars > 10000)
        return false;
    length.rule = MixLengthRule::bars;
    length.bars = bars;
    return true;
}

int runRenderCommand(const std::vector<std::string>& args)
{
    RenderOptions options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    bool mixLengthGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        bool missing = false;
        std::string problem;
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--mix") {
            options.mix = true;
        } else if (arg == "--no-trim") {
            options.trim = false;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (readValueOption(args, i, "--out", value, missing)) {
            if (missing)
                return usageError(renderCommand, "--out needs a value");
            if (value.empty())
                return usageError(renderCommand, "--out needs a folder");
            options.folder = value;
        } else if (readValueOption(args, i, "--format", value, missing)) {
            if (missing)
                return usageError(renderCommand, "--format needs a value");
            if (value != "wav" && value != "flac")
                return usageError(renderCommand, "--format takes wav or flac");
            options.format = value == "flac" ? OutputFormat::flac24 : OutputFormat::wavFloat;
        } else if (readValueOption(args, i, "--mix-length", value, missing)) {
            if (missing || !parseMixLength(value, options.mixLength))
                return usageError(renderCommand, mixLengthProblem);
            mixLengthGiven = true;
        } else if (readValueOption(args, i, "--engine", value, missing)) {
            if (missing)
                return usageError(renderCommand, "--engine needs a value");
            if (value != "finer" && value != "faster")
                return usageError(renderCommand, "--engine takes finer or faster");
            options.engine = value == "faster" ? StretchEngine::faster : StretchEngine::finer;
        } else if (readTempoOption(args, i, true, options.tempo, problem)) {
            if (!problem.empty())
                return usageError(renderCommand, problem);
        } else {
            return usageError(renderCommand, "unknown option " + textName(arg));
        }
    }
    if (files.size() != 2)
        return usageError(renderCommand, "render needs exactly two files");
    if (mixLengthGiven && !options.mix)
        return usageError(renderCommand, "--mix-length goes with --mix");
    options.files[0] = files[0];
    options.files[1] = files[1];
    while (options.folder.size() > 1 && options.folder.back() == '/')
        options.folder.pop_back();
    options.progress = ::isatty(STDERR_FILENO) != 0;
    return runRender(options);
}

} // namespace

const Command renderCommand = {
    "render",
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
    "ten minutes.\n"
    "\n"
    "Options:\n"
    "  --out DIR                the folder to write to (default: the current folder); made when\n"
    "                           missing, but not the folders above it\n"
    "  --format wav|flac        WAV 32-bit float (the default) or FLAC 24-bit, at the clip's own rate;\n"
    "                           a FLAC clip that would clip is scaled down as a whole\n"
    "  --mix                    also write DIR/mix.<ext>: both clips at -6 dB at clip A's rate, scaled\n"
    "                           down as a whole if the sum would clip; the shorter clip loops in\n"
    "                           whole bars (four beats at the target tempo) to the longer one's end\n"
    "  --mix-length shortest|longest|BARS\n"
    "                           the mix as long as the shorter clip, the longer one (the default)\n"
    "                           or BARS bars (1 to 10000), each clip looped or cut to fit\n"
    "  --no-trim                keep each whole clip instead of starting on its first beat\n"
    "  --engine faster|finer    the stretcher's faster engine (the default, the one the window's\n"
    "                           listen toggle plays with) or its finer one\n"
    "  --bpm-a BPM              clip A's tempo (50 to 220) instead of the analysed one, as the\n"
    "                           window's correction sets it; rendered even where the analysis\n"
    "                           found no reliable tempo\n"
    "  --bpm-b BPM              the same for clip B\n"
    "  --tempo-range LO-HI      fold each analysed tempo into LO..HI BPM by doubling or halving\n"
    "                           it; LO and HI from 50 to 220, HI at least twice LO (e.g. 95-190);\n"
    "                           a tempo given with --bpm-a or --bpm-b wins\n"
    "  --force                  replace output files that already exist (never an input)\n"
    "  --json                   one JSON object with the plan and the files written\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when a clip, the plan or a write failed or an\n"
    "output was refused (nothing is written then), 2 on a usage error; a render ended by a signal\n"
    "ends with that signal.\n",
    runRenderCommand,
};

} // namespace tandro::cli
