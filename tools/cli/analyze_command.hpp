// "analyze": the same decode-and-analyse the plug-in runs, for many files, N at a time.
#pragma once

#include <string>
#include <vector>

namespace tandro::cli {

struct AnalyzeOptions {
    bool json = false;
    unsigned jobs = 1;
    bool progress = false; // a progress line on standard error
};

// Prints one line per file in input order; returns 0 when every file was analysed, else 1.
int runAnalyze(const std::vector<std::string>& files, const AnalyzeOptions& options);

} // namespace tandro::cli
