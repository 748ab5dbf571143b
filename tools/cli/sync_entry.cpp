// The sync command's arguments and help.
#include "cli/cli_output.hpp"
#include "cli/command.hpp"
#include "cli/printed_name.hpp"
#include "cli/sync_command.hpp"
#include "cli/tempo_options.hpp"

#include <unistd.h>

namespace tandro::cli {

namespace {

// Gathers the options in locals that the callback writes through its reference capture, then hands
// them to runSync, whose return value becomes this command's.
int runSyncCommand(const std::vector<std::string>& args)
{
    bool json = false;
    KeyNotation notation = KeyNotation::standard;
    TempoChoices tempo;
    std::vector<std::string> files;
    const std::string problem = readOptions(
        CommandId::sync, args,
        [&](const OptionValue& option) -> std::string {
            switch (option.id) {
            case OptionId::json:
                json = true;
                return "";
            case OptionId::keyNotation:
                // The missing test comes first, so parseKeyNotation is not asked about an absent
                // value. Both failures give the same words; an empty text means the notation was
                // taken.
                return option.missing || !parseKeyNotation(option.value, notation) ? keyNotationProblem : "";
            default:
                // --target arrives here along with the tempo options that render also takes.
                return applyTempoOption(option, tempo);
            }
        },
        files);
    // A bad option is reported ahead of a wrong number of files.
    if (!problem.empty())
        return usageError(syncCommand, problem);
    if (files.size() != 2)
        return usageError(syncCommand, "sync needs exactly two files");
    // The order of the files matters: the first is clip A, which --bpm-a and "--target a" refer
    // to, and the second is clip B. Progress looks at standard error, so it can still show while
    // the plan on standard output goes to a pipe.
    return runSync(files[0], files[1], json, ::isatty(STDERR_FILENO) != 0, notation, tempo);
}

} // namespace

// The function above uses this object before its definition, so a declaration has to come first.
const Command syncCommand = {
    "sync",
    CommandId::sync,
    "the sync plan that brings two clips to one tempo and key",
    "sync [--json] [--key-notation NOTATION] [--bpm-a BPM] [--bpm-b BPM] [--tempo-range LO-HI] "
    "[--target a|b|mean|BPM] FILE_A FILE_B",
    "Analyses both clips at once, makes the plan the sync button makes and prints it: clip B\n"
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
    "gives FILE<TAB>error: MESSAGE instead.\n",
    "Exit status: 0 when both clips were analysed (with or without a warning), 1 when one failed\n"
    "or the output could not be written, 2 on a usage error.\n",
    runSyncCommand,
};

} // namespace tandro::cli
