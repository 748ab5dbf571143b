#include "cli/sync_command.hpp"

#include "cli/cli_output.hpp"
#include "cli/command.hpp"
#include "cli/pair_sync.hpp"
#include "cli/standard_output.hpp"

#include <cstdio>

namespace tandro::cli {

int runSync(const std::string& fileA, const std::string& fileB, bool json, bool progress, KeyNotation notation,
            const TempoChoices& tempo)
{
    const PairSyncOutcome outcome = analyseAndSync(fileA, fileB, progress, tempo);
    const std::string files[2] = {fileA, fileB};
    if (!outcome.analysed()) {
        // One JSON object whatever happened, so that a script parses one thing.
        std::string out = json ? "{\"ok\":false,\"errors\":[" : "";
        bool first = true;
        for (int s = 0; s < 2; ++s) {
            if (outcome.failure[s].empty())
                continue;
            if (json)
                out += (first ? "" : ",") + errorJsonEntry(files[s], outcome.failure[s]);
            else
                out += errorTextLine(files[s], outcome.failure[s]) + "\n";
            first = false;
        }
        if (json)
            out += "]}\n";
        writeOutput(out);
        return 1;
    }
    // A tempo the analysis does not vouch for still gives a plan (the keys may be right), but
    // the plan says so, and so does standard error for whoever reads only the output's fields.
    for (const std::string& warning : tempoWarnings(outcome.clips))
        std::fprintf(stderr, "%s: warning: %s\n", programName, warning.c_str());
    writeOutput(json ? syncSuccessJson(files, outcome.clips, outcome.tempoSource, outcome.plan, outcome.message, notation)
                     : syncText(files, outcome.clips, outcome.tempoSource, outcome.plan, outcome.message, notation));
    return 0;
}

} // namespace tandro::cli
