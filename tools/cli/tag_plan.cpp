/*
 * Turns one clip's analysis and its key in use into the texts to be written as tags. Tempo and key
 * are judged separately, so one can be planned while the other is left out with a reason. The mark
 * is made last, from the finished texts.
 */
#include "cli/tag_plan.hpp"

#include "labels/key_labels.hpp"
#include "pipeline/own_tags.hpp"

#include <cmath>
#include <cstdio>

namespace tandro::cli {

std::string tagKeyText(int32_t keyRoot, int32_t keyMode, KeyNotation notation)
{
    if (notation == KeyNotation::camelot || notation == KeyNotation::openKey)
        return keyText(keyRoot, keyMode, notation);
    // Room for three characters and the closing null, as in "C#m".
    char tag[4];
    formatTagKey(tag, keyRoot, keyMode, notation == KeyNotation::flats);
    return tag;
}

std::string tagBpmText(float bpm, int decimals)
{
    // Rounded here rather than by printf, whose ties go to even: 127.5 becomes 128 as a DJ
    // program would show it.
    const double scale = std::pow(10.0, decimals);
    // With one decimal, 127.46 is scaled to 1274.6, rounded to 1275 and scaled back to 127.5.
    const double rounded = std::round(static_cast<double>(bpm) * scale) / scale;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    return buf;
}

TagPlan planTags(const ClipAnalysis& a, const KeyInUse& key, const TagChoices& choices)
{
    TagPlan plan;
    if (a.tempoReliable != 0)
        plan.texts.bpm = tagBpmText(a.bpm, choices.bpmDecimals);
    else
        plan.bpmLeftOut = "tempo unreliable";
    if (key.reliable != 0)
        plan.texts.key = tagKeyText(key.root, key.mode, choices.notation);
    else
        plan.keyLeftOut = "key unreliable";
    // With both texts empty there is nothing to mark, so the mark stays empty too.
    if (plan.writesAny())
        plan.texts.mark = ownTagsMark(plan.texts.bpm, plan.texts.key);
    return plan;
}

} // namespace tandro::cli
