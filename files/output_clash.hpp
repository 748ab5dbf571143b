// The checks a render makes on its planned output names before any work: no output may be an
// input (whatever names or links lead there), no two outputs may be one file, and no output may
// already exist unless replacing was asked for. Files are compared by device and inode, not by
// name, so hard links and symbolic links are seen through.
#pragma once

#include <string>
#include <vector>

namespace tandro {

enum class OutputClash {
    none,
    nameTooLong,       // the file system refuses a name this long
    isInput,           // the name leads to one of the inputs
    sameAsOtherOutput, // the name leads to the same file as an earlier output's
    isFolder,          // a folder has the name; nothing replaces it
    exists,            // a file has the name, and replacing was not asked for
};

struct OutputCheck {
    OutputClash clash = OutputClash::none;
    size_t other = 0; // the input (isInput) or the earlier output (sameAsOtherOutput)
};

// One check per output, in order. `inputs` that do not exist are skipped (their decode reports
// them).
std::vector<OutputCheck> checkPlannedOutputs(const std::vector<std::string>& outputs,
                                             const std::vector<std::string>& inputs, bool replaceExisting);

} // namespace tandro
