// The render command's place in the tool's command table.
#include "cli/command.hpp"
#include "cli/render_command.hpp"

namespace tandro::cli {

namespace {

int runRenderCommand(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    return runRender(static_cast<int>(argv.size()), argv.data());
}

} // namespace

const Command renderCommand = {
    "render",
    "both clips written stretched and shifted to the sync plan",
    "render [--out DIR] [--format wav|flac] [--mix] [--no-trim] [--engine finer|faster] [--force] [--json] FILE_A FILE_B",
    "Analyses and syncs both clips as sync does and prints the plan, then writes\n"
    "DIR/<name>.synced.<ext> for each clip: stretched to the target tempo and shifted by its planned\n"
    "transposition (formants kept), starting on its first beat. Every file is written under a\n"
    "temporary name and all are renamed together once complete: an interrupted or failed render\n"
    "leaves none of them. An existing output is replaced only with --force; an input is never\n"
    "replaced, whatever links lead to it, and an input that changed after its analysis is not\n"
    "rendered.\n"
    "\n"
    "Options:\n"
    "  --out DIR                the folder to write to (default: the current folder)\n"
    "  --format wav|flac        WAV 32-bit float (the default) or FLAC 24-bit, at the clip's own rate;\n"
    "                           a FLAC clip that would clip is scaled down as a whole\n"
    "  --mix                    also write DIR/mix.<ext>: both clips at -6 dB at clip A's rate, scaled\n"
    "                           down as a whole if the sum would clip\n"
    "  --no-trim                keep each whole clip instead of starting on its first beat\n"
    "  --engine finer|faster    the stretcher's finer engine (the default) or its faster one\n"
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
