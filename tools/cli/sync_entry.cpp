// The sync command's arguments and help.
#include "cli/cli_output.hpp"
#include "cli/command.hpp"
#include "cli/printed_name.hpp"
#include "cli/sync_command.hpp"
#include "cli/tempo_options.hpp"

#include <unistd.h>

namespace tandro::cli {

namespace {

int runSyncCommand(const std::vector<std::string>& args)
{
    bool json = false;
    KeyNotation notation = KeyNotation::standard;
    TempoChoices tempo;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        bool missing = false;
        std::string problem;
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            json = true;
        } else if (readValueOption(args, i, "--key-notation", value, missing)) {
            if (missing || !parseKeyNotation(value, notation))
                return usageError(syncCommand, keyNotationProblem);
        } else if (readTempoOption(args, i, true, tempo, problem) || readTargetOption(args, i, tempo, problem)) {
            if (!problem.empty())
                return usageError(syncCommand, problem);
        } else {
            return usageError(syncCommand, "unknown option " + textName(arg));
        }
    }
    if (files.size() != 2)
        return usageError(syncCommand, "sync needs exactly two files");
    return runSync(files[0], files[1], json, ::isatty(STDERR_FILENO) != 0, notation, tempo);
}

} // namespace

const Command syncCommand = {
    "sync",
    "the sync plan that brings two clips to one tempo and key",
    "sync [--json] [--key-notation NOTATION] [--bpm-a BPM] [--bpm-b BPM] [--tempo-range LO-HI] "
    "[--target a|b|mean|BPM] FILE_A FILE_B",
    "Analyses both clips in a plug-in object, presses its sync button and prints the plan: clip B\n"
    "moves into clip A's key when both keys are confident, and the project tempo becomes the\n"
    "geometric mean of the two clip tempos (or the --target).\n"
    "  TARGET<TAB>BPM BPM\n"
    "  A|B<TAB>FILE<TAB>BPM BPM<TAB>KEY<TAB>xRATIO<TAB>SHIFT st<TAB>SOURCE\n"
    "  warning<TAB>clip A|B has no reliable tempo\n"
    "  TODO LISTO|TEMPO LISTO|TONO LISTO\n"
    "The warning line comes only for a clip whose tempo the analysis does not vouch for (noise,\n"
    "silence, a clip too short) and not given with --bpm-a or --bpm-b: the plan is printed all the\n"
    "same, and the warning is repeated on standard error. SOURCE is where the clip's tempo in use\n"
    "came from, as analyze prints it (user for one given or folded). A clip that cannot be analysed\n"
    "gives FILE<TAB>error: MESSAGE instead.\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object instead, also on failure (\"ok\" says which); each\n"
    "                           clip always has a \"camelot\" field\n"
    "  --key-notation NOTATION  write keys as standard or sharps (\"D# MAJ\", the default), flats\n"
    "                           (\"Eb MAJ\"), camelot (\"5B\") or openkey (\"10d\"); a key under 0.40\n"
    "                           confidence is \"?\" in text, as in the window\n"
    "  --bpm-a BPM              clip A's tempo (50 to 220) instead of the analysed one, as the\n"
    "                           window's correction sets it; no warning for the clip then\n"
    "  --bpm-b BPM              the same for clip B\n"
    "  --tempo-range LO-HI      fold each analysed tempo into LO..HI BPM by doubling or halving\n"
    "                           it; LO and HI from 50 to 220, HI at least twice LO (e.g. 95-190);\n"
    "                           a tempo given with --bpm-a or --bpm-b wins\n"
    "  --target a|b|mean|BPM    the tempo both clips go to: clip A's (a DJ matching B to A), clip\n"
    "                           B's, the geometric mean of the two (the default, as the window's\n"
    "                           button does) or BPM (50 to 220)\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status: 0 when both clips were analysed (with or without a warning), 1 when one failed\n"
    "or the output could not be written, 2 on a usage error.\n",
    runSyncCommand,
};

} // namespace tandro::cli
