// What --write-tags writes for one analysed file, and why a tag is left out: a tempo or a key in use
// that is not reliable. What is written is marked as this program's (own_tags.hpp).
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"
#include "cli/cli_output.hpp"
#include "library/tag_fields.hpp"

#include <string>

namespace tandro::cli {

struct TagChoices {
    KeyNotation notation = KeyNotation::standard; // standard writes "Am", "C#"
    int bpmDecimals = 0;                          // DJ programs read whole BPM best
};

struct TagPlan {
    TagTexts texts;             // an empty text is not written
    std::string bpmLeftOut;     // why the tempo is not written; empty when it is
    std::string keyLeftOut;     // why the key is not written; empty when it is
    bool writesAny() const { return !texts.bpm.empty() || !texts.key.empty(); }
};

// The plan for analysis `a` (its tempo in use, folded into a --tempo-range when given) and its key
// in use.
TagPlan planTags(const ClipAnalysis& a, const KeyInUse& key, const TagChoices& choices);

// The key as a tag holds it in `notation`.
std::string tagKeyText(int32_t keyRoot, int32_t keyMode, KeyNotation notation);

// The tempo rounded to `decimals` places, half away from zero ("128", "127.5").
std::string tagBpmText(float bpm, int decimals);

} // namespace tandro::cli
