// How analyze --write-tags reports each file's tags: a text line after the file's analysis line,
// or a "tags" object inside its JSON object.
#pragma once

#include "cli/tag_plan.hpp"
#include "library/tag_rewrite.hpp"

#include <string>

namespace tandro::cli {

struct TagOutcome {
    TagPlan plan;
    bool dryRun = false;
    TagRewriteError error = TagRewriteError::none;
    bool written() const { return !dryRun && error == TagRewriteError::none && plan.writesAny(); }
};

// FILE<TAB>tags written|tags to write|no tags written|no tags to write<TAB>BPM ...<TAB>KEY ...,
// where a tag left out reads "BPM not written: REASON"; or FILE<TAB>error: MESSAGE.
std::string tagTextLine(const std::string& file, const TagOutcome& outcome);

// ,"tags":{"written":BOOL,"dryRun":BOOL,"bpm":TEXT|null,"key":TEXT|null,"notWritten":[REASON...]}
// with "error":MESSAGE in it when the write failed.
std::string tagJsonField(const TagOutcome& outcome);

} // namespace tandro::cli
