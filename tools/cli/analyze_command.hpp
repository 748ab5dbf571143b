// "analyze": the same decode-and-analyse the plug-in runs, for many files, N at a time, with
// results kept in a cache between runs and, when asked, written into the files' tags.
#pragma once

#include "cli/cli_output.hpp"
#include "cli/tag_plan.hpp"
#include "cli/tempo_options.hpp"
#include "library/tag_fields.hpp"

#include <string>
#include <vector>

namespace tandro::cli {

struct AnalyzeOptions {
    bool json = false;
    unsigned jobs = 1;
    bool progress = false; // a progress line on standard error
    bool header = false;   // a line naming the text columns first
    KeyNotation notation = KeyNotation::standard;
    bool audioOnly = false; // leave out files whose content is in no supported format
    TempoChoices tempo;     // only its range: analyze has no clip A or B
    bool useCache = true;
    std::string cacheFile;  // empty: the default place
    bool writeTags = false;
    bool dryRun = false;    // with writeTags: report what would be written, write nothing
    bool touch = false;     // with writeTags: the tagged file gets a new modification time
    int bpmDecimals = 0;
    Id3Version id3Version = Id3Version::v4; // with writeTags: the version of a new ID3v2 tag
    bool id3Given = false;
    bool verbose = false;   // how many files were analysed and how many came from the cache
};

// Prints one line per file in input order (and one tag line after it with writeTags); returns
// 0 when every file was analysed (or left out as not audio) and tagged, else 1.
int runAnalyze(const std::vector<std::string>& files, const AnalyzeOptions& options);

} // namespace tandro::cli
