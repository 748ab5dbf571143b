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

// Used for both spellings of the option, "-j 4" and "-j4". The bounds are written out here and
// again in parseJobs, so they have to change together.
const char* const jobsProblem = "-j needs a number of files from 1 to 1024";

// Repeats the digit range that parseBpmDecimals tests.
const char* const bpmDecimalsProblem = "--bpm-decimals needs a number from 0 to 3";

// Accepts exactly one digit, so "2" gives 2 while "", "02" and "+1" are refused. On failure
// decimals keeps its earlier value.
bool parseBpmDecimals(const std::string& text, int& decimals)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '3')
        return false;
    // Digits are consecutive character codes, so '3' - '0' is 3.
    decimals = text[0] - '0';
    return true;
}

// Reads a whole decimal number from 1 to 1024 and writes jobs only on success. strtol skips
// leading blanks and takes a plus sign, so "+8" counts as 8.
bool parseJobs(const std::string& text, unsigned& jobs)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text left over after the digits, as in "8x", leaves end short of the terminator. A number
    // too large for long comes back as the largest long (or the smallest, if negative), so the
    // range test refuses it without a look at errno.
    if (text.empty() || *end != '\0' || value < 1 || value > 1024)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

// Works in three stages: read the arguments, check the combinations, then expand the paths and
// run. Usage errors return in the first two stages, before expandInputs or runAnalyze is called,
// so a mistyped option leaves no half-done work.
int runAnalyzeCommand(const std::vector<std::string>& args)
{
    AnalyzeOptions options;
    options.jobs = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number of cores is unknown, and at least one job
    // is needed.
    if (options.jobs == 0)
        options.jobs = 1;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    // Kept apart from options.header, which also depends on --json and on the terminal and is
    // settled after the loop, so the order of the flags does not matter.
    bool noHeader = false;
    // Counts by index because an option can use up the argument after it, as "-j 4" does.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // These three start afresh for each argument, so nothing from an earlier option reaches a
        // later check.
        std::string value;
        bool missing = false;
        std::string problem;
        // A lone "-" and an empty argument count as paths, and after "--" so does a name like
        // "-intro.mp3". The empty test comes before arg[0] is examined.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            // The marker itself is not kept as a path, but a second "--" is, because optionsEnded
            // is tested first.
            optionsEnded = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--audio-only") {
            options.audioOnly = true;
        } else if (arg == "--write-tags") {
            options.writeTags = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--touch") {
            options.touch = true;
        } else if (arg == "--no-cache") {
            options.useCache = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--no-header") {
            noHeader = true;
        } else if (readValueOption(args, i, "--bpm-decimals", value, missing)) {
            if (missing || !parseBpmDecimals(value, options.bpmDecimals))
                return usageError(analyzeCommand, bpmDecimalsProblem);
        } else if (readValueOption(args, i, "--id3", value, missing)) {
            if (missing || (value != "2.3" && value != "2.4"))
                return usageError(analyzeCommand, "--id3 takes 2.3 or 2.4");
            options.id3Version = value == "2.3" ? Id3Version::v3 : Id3Version::v4;
            // An explicit "--id3 2.4" leaves id3Version equal to its default, so only this flag
            // lets the check after the loop notice the option.
            options.id3Given = true;
        } else if (readValueOption(args, i, "--cache", value, missing)) {
            // An empty name is refused because an empty cacheFile means the default place, and the
            // check against --no-cache reads it as "not given".
            if (missing || value.empty())
                return usageError(analyzeCommand, "--cache needs a file name");
            options.cacheFile = value;
        } else if (readValueOption(args, i, "--key-notation", value, missing)) {
            if (missing || !parseKeyNotation(value, options.notation))
                return usageError(analyzeCommand, keyNotationProblem);
        } else if (readTempoOption(args, i, false, options.tempo, problem)) {
            // readTempoOption returning true only means that the option was one of its own; a bad
            // value is reported through problem, so both have to be looked at.
            if (!problem.empty())
                return usageError(analyzeCommand, problem);
        } else if (arg == "-j") {
            // The bound is tested before args[i + 1] is read, so "-j" as the last argument gives
            // the usage error. So does "-j --json", since "--json" is no number.
            if (i + 1 >= args.size() || !parseJobs(args[i + 1], options.jobs))
                return usageError(analyzeCommand, jobsProblem);
            // Steps over the number, which would otherwise be taken as a path in the next round.
            ++i;
        } else if (arg.compare(0, 2, "-j") == 0) {
            // The attached form: "-j4" passes "4" to parseJobs. This branch has to follow the
            // exact "-j" one, which it would otherwise catch with an empty number. A word such as
            // "-jobs" also lands here and gets the message about -j.
            if (!parseJobs(arg.substr(2), options.jobs))
                return usageError(analyzeCommand, jobsProblem);
        } else {
            return usageError(analyzeCommand, "unknown option " + textName(arg));
        }
    }
    // Only a lack of path arguments is an error. A folder that turns out to hold no files passes
    // here and ends quietly further down.
    if (paths.empty())
        return usageError(analyzeCommand, "analyze needs at least one file or folder");
    // Checked after the loop so that "--dry-run --write-tags" works as well as the reverse order.
    if ((options.dryRun || options.touch || options.id3Given) && !options.writeTags)
        return usageError(analyzeCommand, "--dry-run, --touch and --id3 go with --write-tags");
    if (!options.useCache && !options.cacheFile.empty())
        return usageError(analyzeCommand, "--cache and --no-cache exclude each other");

    const InputFiles inputs = expandInputs(paths);
    // Unreadable folders do not stop the run: they are named on standard error, keeping standard
    // output for the results, and the files that were found are still analysed.
    for (const UnreadableFolder& folder : inputs.unreadableFolders)
        std::fprintf(stderr, "%s: %s: %s\n", programName, textName(folder.path).c_str(),
                     folder.outOfDescriptors ? loadFailureText(LoadFailure::tooManyOpenFiles) : "cannot read folder");
    // Remembered for the end, so that a folder that was skipped shows in the exit status even if
    // every file found succeeds.
    const int walkStatus = inputs.unreadableFolders.empty() ? 0 : 1;
    if (inputs.files.empty())
        return walkStatus;
    // Each stream is tested for what it carries: with standard output sent to a file, the progress
    // line still appears on a terminal while the header is dropped.
    options.progress = ::isatty(STDERR_FILENO) != 0;
    // The header is for a reader at a terminal; a pipe or a file gets the bare lines scripts read.
    options.header = !options.json && !noHeader && ::isatty(STDOUT_FILENO) != 0;
    const int status = runAnalyze(inputs.files, options);
    // A failure from runAnalyze comes first; otherwise an unreadable folder still turns 0 into 1.
    return status != 0 ? status : walkStatus;
}

} // namespace

// The option limits and defaults quoted in the help are plain text, not derived from the parsers
// above or from AnalyzeOptions, so a change to either needs an edit here too.
const Command analyzeCommand = {
    "analyze",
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
    "are not UTF-8 \\xHH.\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object per line instead; it always has a \"camelot\" field\n"
    "                           and \"firstBeatSec\" (the first beat's attack in seconds, within\n"
    "                           one beat period), and a \"fileBytes\" field for a name that is not\n"
    "                           UTF-8\n"
    "  -j N                     analyse N files at a time (default: one per core); fewer when\n"
    "                           there are fewer files or the open-file limit would not hold them\n"
    "  --key-notation NOTATION  write keys as standard or sharps (\"D# MAJ\", the default), flats\n"
    "                           (\"Eb MAJ\"), camelot (\"5B\") or openkey (\"10d\"); the JSON's\n"
    "                           \"key\" and \"mode\" stay standard\n"
    "  --tempo-range LO-HI      fold each tempo into LO..HI BPM by doubling or halving it; LO and\n"
    "                           HI from 50 to 220, HI at least twice LO (e.g. 95-190); the JSON's\n"
    "                           \"detectedBpm\" keeps the tempo as analysed\n"
    "  --audio-only             leave out files whose content is in no supported format, instead\n"
    "                           of reporting \"error: unsupported format\"\n"
    "  --write-tags             write each file's tempo and key into its own tags: MP3 ID3v2.4\n"
    "                           TBPM and TKEY, FLAC and Ogg Vorbis comments BPM and INITIALKEY,\n"
    "                           WAV and AIFF an ID3 chunk with TBPM and TKEY. The key in the\n"
    "                           --key-notation chosen (standard writes \"Am\", \"C#\", flats \"Db\"). An unreliable\n"
    "                           tempo or a key below 0.40 confidence is not written. The file is\n"
    "                           copied beside itself, tagged and renamed over the original, so a\n"
    "                           failure leaves it as it was; its audio, permissions and\n"
    "                           modification time are kept. A line follows each analysis line:\n"
    "                           FILE<TAB>tags written<TAB>BPM 128<TAB>KEY Am (\"BPM not written:\n"
    "                           REASON\" for a tag left out); with --json a \"tags\" object\n"
    "  --dry-run                with --write-tags: show what would be written, write nothing\n"
    "  --touch                  with --write-tags: give tagged files the time of the write\n"
    "  --bpm-decimals N         decimals of the tempo tag, 0 to 3 (default 0: whole BPM)\n"
    "  --id3 2.3|2.4            with --write-tags: the ID3v2 version of a new tag (default 2.4);\n"
    "                           an existing 2.3 or 2.4 tag keeps its own, a 2.2 tag becomes 2.3\n"
    "  --cache FILE             keep results in FILE (default:\n"
    "                           $XDG_CACHE_HOME/tandro-lab-lite/analyses.sqlite, or\n"
    "                           ~/.cache/tandro-lab-lite/ without XDG_CACHE_HOME); a file whose path,\n"
    "                           size and times are unchanged is not analysed again and prints\n"
    "                           exactly what a fresh analysis would; FILE must be new, empty or a\n"
    "                           cache of this program\n"
    "  --no-cache               analyse every file afresh and keep nothing\n"
    "  --no-header              no header line, even at a terminal\n"
    "  --verbose                at the end, say on standard error how many files were analysed\n"
    "                           and how many came from the cache\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status: 0 when every file was analysed (and tagged), 1 when one failed or the output could\n"
    "not be written, 2 on a usage error.\n",
    runAnalyzeCommand,
};

} // namespace tandro::cli
