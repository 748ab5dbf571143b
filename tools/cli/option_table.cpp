/*
 * Keeps one table of command-line options and drives both parsing and help from it, so an option
 * accepted for a command is also listed in its help. Parsing walks the arguments once, matches
 * each against the rows of the given command and hands the result to a callback, which judges the
 * value; what is no option is collected as an operand. The help walk filters the same rows by
 * command and lays them out in two columns. Neither keeps state between calls.
 */
#include "cli/option_table.hpp"

#include "cli/printed_name.hpp"

#include <cstring>

namespace tandro::cli {

namespace {

// Rows are matched by command and name together, so --json can stand here three times with a
// different help text each. A null value name marks a flag; any other makes the parser look for a
// value and the help print the name after the option. Rows of one command appear in the help in
// this order. Help texts break their own lines with \n and end without one, since optionsHelp adds
// the last.
const OptionRow optionRows[] = {
    {CommandId::analyze, OptionId::json, "--json", nullptr,
        "one JSON object per line instead; it always has a \"camelot\" field\n"
        "and \"firstBeatSec\" (the first beat's attack in seconds, within\n"
        "one beat period), and a \"fileBytes\" field for a name that is not\n"
        "UTF-8"},
    {CommandId::analyze, OptionId::jobs, "-j", "N",
        "analyse N files at a time (default: one per core); fewer when\n"
        "there are fewer files or the open-file limit would not hold them"},
    {CommandId::analyze, OptionId::keyNotation, "--key-notation", "NOTATION",
        "write keys as standard or sharps (\"D# MAJ\", the default), flats\n"
        "(\"Eb MAJ\"), camelot (\"5B\") or openkey (\"10d\"); the JSON's\n"
        "\"key\" and \"mode\" stay standard"},
    {CommandId::analyze, OptionId::tempoRange, "--tempo-range", "LO-HI",
        "fold each tempo into LO..HI BPM by doubling or halving it; LO and\n"
        "HI from 50 to 220, HI at least twice LO (e.g. 95-190); the JSON's\n"
        "\"detectedBpm\" keeps the tempo as analysed"},
    {CommandId::analyze, OptionId::audioOnly, "--audio-only", nullptr,
        "leave out files whose content is in no supported format, instead\n"
        "of reporting \"error: unsupported format\""},
    {CommandId::analyze, OptionId::writeTags, "--write-tags", nullptr,
        "write each file's tempo and key into its own tags: MP3 ID3v2.4\n"
        "TBPM and TKEY, FLAC and Ogg Vorbis comments BPM and INITIALKEY,\n"
        "WAV and AIFF an ID3 chunk with TBPM and TKEY. The key in the\n"
        "--key-notation chosen (standard writes \"Am\", \"C#\", flats \"Db\"). An unreliable\n"
        "tempo or a key below 0.40 confidence is not written. The file is\n"
        "copied beside itself, tagged and renamed over the original, so a\n"
        "failure leaves it as it was; its audio, permissions and\n"
        "modification time are kept. A line follows each analysis line:\n"
        "FILE<TAB>tags written<TAB>BPM 128<TAB>KEY Am (\"BPM not written:\n"
        "REASON\" for a tag left out); with --json a \"tags\" object"},
    {CommandId::analyze, OptionId::dryRun, "--dry-run", nullptr,
        "with --write-tags: show what would be written, write nothing"},
    {CommandId::analyze, OptionId::touch, "--touch", nullptr,
        "with --write-tags: give tagged files the time of the write"},
    {CommandId::analyze, OptionId::bpmDecimals, "--bpm-decimals", "N",
        "decimals of the tempo tag, 0 to 3 (default 0: whole BPM)"},
    {CommandId::analyze, OptionId::id3, "--id3", "2.3|2.4",
        "with --write-tags: the ID3v2 version of a new tag (default 2.4);\n"
        "an existing 2.3 or 2.4 tag keeps its own, a 2.2 tag becomes 2.3"},
    {CommandId::analyze, OptionId::cache, "--cache", "FILE",
        "keep results in FILE (default:\n"
        "$XDG_CACHE_HOME/tandro-lab-lite/analyses.sqlite, or\n"
        "~/.cache/tandro-lab-lite/ without XDG_CACHE_HOME); a file whose path,\n"
        "size and times are unchanged is not analysed again and prints\n"
        "exactly what a fresh analysis would; FILE must be new, empty or a\n"
        "cache of this program"},
    {CommandId::analyze, OptionId::noCache, "--no-cache", nullptr,
        "analyse every file afresh and keep nothing"},
    {CommandId::analyze, OptionId::noHeader, "--no-header", nullptr,
        "no header line, even at a terminal"},
    {CommandId::analyze, OptionId::verbose, "--verbose", nullptr,
        "at the end, say on standard error how many files were analysed\n"
        "and how many came from the cache"},
    {CommandId::sync, OptionId::json, "--json", nullptr,
        "one JSON object instead, also on failure (\"ok\" says which); each\n"
        "clip always has a \"camelot\" field"},
    {CommandId::sync, OptionId::keyNotation, "--key-notation", "NOTATION",
        "write keys as standard or sharps (\"D# MAJ\", the default), flats\n"
        "(\"Eb MAJ\"), camelot (\"5B\") or openkey (\"10d\"); a key under 0.40\n"
        "confidence is \"?\" in text, as in the window"},
    {CommandId::sync, OptionId::bpmA, "--bpm-a", "BPM",
        "clip A's tempo (50 to 220) instead of the analysed one, as the\n"
        "window's correction sets it; no warning for the clip then"},
    {CommandId::sync, OptionId::bpmB, "--bpm-b", "BPM",
        "the same for clip B"},
    {CommandId::sync, OptionId::tempoRange, "--tempo-range", "LO-HI",
        "fold each analysed tempo into LO..HI BPM by doubling or halving\n"
        "it; LO and HI from 50 to 220, HI at least twice LO (e.g. 95-190);\n"
        "a tempo given with --bpm-a or --bpm-b wins"},
    {CommandId::sync, OptionId::target, "--target", "a|b|mean|BPM",
        "the tempo both clips go to: clip A's (a DJ matching B to A), clip\n"
        "B's, the geometric mean of the two (the default, as the window's\n"
        "button does) or BPM (50 to 220)"},
    {CommandId::render, OptionId::out, "--out", "DIR",
        "the folder to write to (default: the current folder); made when\n"
        "missing, but not the folders above it"},
    {CommandId::render, OptionId::format, "--format", "wav|flac",
        "WAV 32-bit float (the default) or FLAC 24-bit, at the clip's own rate;\n"
        "a FLAC clip that would clip is scaled down as a whole"},
    {CommandId::render, OptionId::mix, "--mix", nullptr,
        "also write DIR/mix.<ext>: both clips at -6 dB at clip A's rate, scaled\n"
        "down as a whole if the sum would clip; the shorter clip loops in\n"
        "whole bars (four beats at the target tempo) to the longer one's end"},
    {CommandId::render, OptionId::mixLength, "--mix-length", "shortest|longest|BARS",
        "the mix as long as the shorter clip, the longer one (the default)\n"
        "or BARS bars (1 to 10000), each clip looped or cut to fit"},
    {CommandId::render, OptionId::noTrim, "--no-trim", nullptr,
        "keep each whole clip instead of starting on its first beat"},
    {CommandId::render, OptionId::engine, "--engine", "faster|finer",
        "the stretcher's faster engine (the default, the one the window's\n"
        "listen toggle plays with) or its finer one"},
    {CommandId::render, OptionId::bpmA, "--bpm-a", "BPM",
        "clip A's tempo (50 to 220) instead of the analysed one, as the\n"
        "window's correction sets it; rendered even where the analysis\n"
        "found no reliable tempo"},
    {CommandId::render, OptionId::bpmB, "--bpm-b", "BPM",
        "the same for clip B"},
    {CommandId::render, OptionId::tempoRange, "--tempo-range", "LO-HI",
        "fold each analysed tempo into LO..HI BPM by doubling or halving\n"
        "it; LO and HI from 50 to 220, HI at least twice LO (e.g. 95-190);\n"
        "a tempo given with --bpm-a or --bpm-b wins"},
    {CommandId::render, OptionId::force, "--force", nullptr,
        "replace output files that already exist (never an input)"},
    {CommandId::render, OptionId::json, "--json", nullptr,
        "one JSON object with the plan and the files written"},
};

// The option column of the help: two spaces in, descriptions from this column on.
constexpr size_t helpIndent = 2;
// Must stay larger than helpIndent plus the ten characters of "-h, --help", or the unsigned
// subtraction in optionsHelp's last line wraps around.
constexpr size_t descriptionColumn = 27;

// Looks at the second character only: "-j" is short, "--json" is long. Table names therefore need
// their leading dash.
bool isShortOption(const OptionRow& row)
{
    return row.name[1] != '-';
}

} // namespace

// Returns an empty string on success, else the first problem, at which parsing stops. Options
// reach apply in the order given, and operands keep theirs. For analyze, "-j 4 a.wav --json --
// -b.wav" calls apply with jobs and "4", then with json, and leaves a.wav and -b.wav as operands.
// On a problem, earlier options have already been applied and earlier operands already added.
std::string readOptions(CommandId command, const std::vector<std::string>& args, const OptionApplier& apply,
                        std::vector<std::string>& operands)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as operands. Testing optionsEnded first lets a
        // file whose name starts with a dash through after "--", and makes a second "--" an
        // operand too.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Long options first, exactly or as --name=VALUE; then a short one, its value separate or
        // attached.
        const OptionRow* found = nullptr;
        // Fresh for each argument, so that no value or missing mark carries over from the option
        // before.
        OptionValue option{};
        for (const OptionRow& row : optionRows) {
            if (row.command != command || isShortOption(row))
                continue;
            const size_t length = std::strlen(row.name);
            if (arg == row.name) {
                found = &row;
                if (row.valueName != nullptr) {
                    // The next argument is taken whatever it looks like: "--cache --json" makes
                    // "--json" the cache's value. arg still refers to the option itself after i
                    // has moved on.
                    if (i + 1 < args.size())
                        option.value = args[++i];
                    else
                        option.missing = true;
                }
                break;
            }
            // Only options that take a value match here, so "--json=1" ends as an unknown option.
            // The test for '=' right after the name keeps a longer word that merely begins with it
            // from matching.
            if (row.valueName != nullptr && arg.size() > length && arg.compare(0, length, row.name) == 0 &&
                arg[length] == '=') {
                found = &row;
                // "--cache=" gives an empty value without setting missing; apply has to judge it.
                option.value = arg.substr(length + 1);
                break;
            }
        }
        // Runs only when no long option matched, and stops at its first match because found is
        // part of the condition.
        for (size_t r = 0; found == nullptr && r < sizeof optionRows / sizeof optionRows[0]; ++r) {
            const OptionRow& row = optionRows[r];
            const size_t length = std::strlen(row.name);
            // A prefix is enough here: "-j8" matches "-j" and leaves "8" as the value, while
            // "-j=8" would leave "=8".
            if (row.command != command || !isShortOption(row) || arg.compare(0, length, row.name) != 0)
                continue;
            found = &row;
            // The value name is not consulted, so every short row must be an option with a value;
            // a short flag added to the table would swallow the next argument.
            if (arg.size() > length)
                option.value = arg.substr(length);
            else if (i + 1 < args.size())
                option.value = args[++i];
            else
                option.missing = true;
        }
        if (found == nullptr)
            return "unknown option " + textName(arg);
        // A missing value is not refused here but passed on as option.missing, which leaves the
        // wording of that problem to apply.
        option.id = found->id;
        std::string problem = apply(option);
        if (!problem.empty())
            return problem;
    }
    return "";
}

// Each row becomes a label and its description starting at descriptionColumn. "  --json" is 8
// characters and gets 19 spaces; "  --key-notation NOTATION" is 25 and just fits with two; "
// --mix-length shortest|longest|BARS" is 36, so its description starts on the next line. That
// length test also keeps the padding's unsigned subtraction from wrapping.
std::string optionsHelp(CommandId command)
{
    const std::string indent(descriptionColumn, ' ');
    std::string out;
    for (const OptionRow& row : optionRows) {
        if (row.command != command)
            continue;
        std::string label = std::string(helpIndent, ' ') + row.name;
        if (row.valueName != nullptr)
            label += std::string(" ") + row.valueName;
        // A label that leaves less than two spaces before the column gets a line of its own.
        if (label.size() + 2 > descriptionColumn)
            out += label + "\n" + indent;
        else
            out += label + std::string(descriptionColumn - label.size(), ' ');
        // Copied by character so that each line break inside a description is followed by the
        // indent, which keeps continuation lines in the column.
        for (const char* c = row.help; *c != '\0'; ++c) {
            out += *c;
            if (*c == '\n')
                out += indent;
        }
        out += "\n";
    }
    // Help has no row in the table, because the dispatcher answers it before a command runs, so
    // its line is added by hand. The 10 is the length of "-h, --help": 27 - 2 - 10 leaves 15
    // spaces, and it must change along with that label.
    return out + std::string(helpIndent, ' ') + "-h, --help" + std::string(descriptionColumn - helpIndent - 10, ' ') +
           "show this help\n";
}

} // namespace tandro::cli
