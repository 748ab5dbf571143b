#include "cli/tag_plan.hpp"

#include "labels/key_labels.hpp"
#include "plugin/sync_action.hpp"

#include <cmath>
#include <cstdio>

namespace tandro::cli {

std::string tagKeyText(int32_t keyRoot, int32_t keyMode, KeyNotation notation)
{
    if (notation == KeyNotation::camelot || notation == KeyNotation::openKey)
        return keyText(keyRoot, keyMode, notation);
    char tag[4];
    formatTagKey(tag, keyRoot, keyMode, notation == KeyNotation::flats);
    return tag;
}

std::string tagBpmText(float bpm, int decimals)
{
    // Rounded here rather than by printf, whose ties go to even: 127.5 becomes 128 as a DJ
    // program would show it.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(static_cast<double>(bpm) * scale) / scale;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    return buf;
}

TagPlan planTags(const ClipAnalysis& a, const TagChoices& choices)
{
    TagPlan plan;
    if (a.tempoReliable != 0)
        plan.texts.bpm = tagBpmText(a.bpm, choices.bpmDecimals);
    else
        plan.bpmLeftOut = "tempo unreliable";
    if (a.keyConfidence >= keyConfidenceThreshold) {
        plan.texts.key = tagKeyText(a.keyRoot, a.keyMode, choices.notation);
    } else {
        char buf[96];
        std::snprintf(buf, sizeof buf, "key confidence %.2f below %.2f", static_cast<double>(a.keyConfidence),
                      static_cast<double>(keyConfidenceThreshold));
        plan.keyLeftOut = buf;
    }
    return plan;
}

} // namespace tandro::cli
