// "analyze": the same decode-and-analyse the plug-in runs, for many files, N at a time.
#pragma once

#include "cli/cli_output.hpp"
#include "cli/tempo_options.hpp"

#include <string>
#include <vector>

namespace tandro::cli {

struct AnalyzeOptions {
    bool json = false;
    unsigned jobs = 1;
    bool progress = false; // a progress line on standard error
    KeyNotation notation = KeyNotation::standard;
    bool audioOnly = false; // leave out files whose content is in no supported format
    TempoChoices tempo;     // only its range: analyze has no clip A or B
};

// Prints one line per file in input order; returns 0 when every file was analysed (or left out as
// not audio), else 1.
int runAnalyze(const std::vector<std::string>& files, const AnalyzeOptions& options);

} // namespace tandro::cli
