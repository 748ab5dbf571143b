#include "cli/sync_command.hpp"

#include "cli/cli_output.hpp"
#include "cli/host_sync.hpp"

#include <cstdio>

namespace tandro::cli {

int runSync(const std::string& fileA, const std::string& fileB, bool json, bool progress, KeyNotation notation)
{
    const HostSyncOutcome outcome = analyseAndSync(fileA, fileB, progress);
    const std::string files[2] = {fileA, fileB};
    if (!outcome.analysed()) {
        for (int s = 0; s < 2; ++s) {
            if (outcome.failure[s].empty())
                continue;
            const std::string line =
                json ? errorJsonLine(files[s], outcome.failure[s]) : errorTextLine(files[s], outcome.failure[s]);
            std::printf("%s\n", line.c_str());
        }
        return 1;
    }
    const std::string out = json ? syncJson(files, outcome.clips, outcome.plan, outcome.message, notation)
                                 : syncText(files, outcome.clips, outcome.plan, outcome.message, notation);
    std::fputs(out.c_str(), stdout);
    return 0;
}

} // namespace tandro::cli
