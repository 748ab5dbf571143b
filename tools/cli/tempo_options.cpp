/*
 * Reads the tempo options into a TempoChoices and later answers from it which tempo a clip and the
 * project should use. Texts are parsed strictly and checked against the shared bounds before
 * anything is stored, so a refused value leaves the choices as they were. The usage messages are
 * built from the same bounds.
 */
#include "cli/tempo_options.hpp"

#include "analysis/tempo_range.hpp"

#include <cstdio>
#include <cstdlib>

namespace tandro::cli {

namespace {

std::string bpmText(float bpm)
{
    char buf[32];
    // %g drops trailing zeros, so a bound of 50 reads "50" and not "50.000000".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(bpm));
    return buf;
}

std::string tempoBoundsText()
{
    return "from " + bpmText(minTempoBpm) + " to " + bpmText(maxTempoBpm) + " BPM";
}

// A plain decimal number ("120", "87.5"): no sign, exponent, spaces or words that strtod would
// also take.
bool parseBpm(const std::string& text, float& bpm)
{
    size_t digits = 0;
    size_t points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    // An empty text and a lone "." have no digit and fail; ".5" and "120." pass.
    if (digits == 0 || points > 1)
        return false;
    bpm = static_cast<float>(std::strtod(text.c_str(), nullptr));
    return true;
}

bool withinTempoBounds(float bpm)
{
    return bpm >= minTempoBpm && bpm <= maxTempoBpm;
}

bool parseTempoRange(const std::string& text, TempoRange& range)
{
    // Splits at the first dash. In "80-160-200" the second half keeps a dash, which parseBpm
    // refuses; a missing half is empty and fails as well.
    const size_t dash = text.find('-');
    if (dash == std::string::npos)
        return false;
    TempoRange parsed;
    if (!parseBpm(text.substr(0, dash), parsed.lowBpm) || !parseBpm(text.substr(dash + 1), parsed.highBpm))
        return false;
    // Both ends must lie within the bounds, and the range must span an octave so that halving or
    // doubling can bring a tempo into it: 70-140 does, 90-170 does not.
    if (!withinTempoBounds(parsed.lowBpm) || !withinTempoBounds(parsed.highBpm) || !holdsEveryOctave(parsed))
        return false;
    range = parsed;
    return true;
}

} // namespace

float TempoChoices::tempoFor(int clip, float bpmInUse) const
{
    if (setsClip(clip))
        return clipBpm[clip];
    // Zero tells the caller to leave the clip's tempo alone.
    return folds ? foldTempoIntoRange(bpmInUse, range) : 0.0f;
}

float TempoChoices::projectBpm(const ClipAnalysis clips[2], float mean) const
{
    switch (target) {
    case SyncTarget::clipA:
        return clips[0].bpm;
    case SyncTarget::clipB:
        return clips[1].bpm;
    case SyncTarget::given:
        return targetBpm;
    case SyncTarget::mean:
        break;
    }
    return mean;
}

std::string applyTempoOption(const OptionValue& option, TempoChoices& choices)
{
    const std::string& value = option.value;
    float bpm = 0.0f;
    switch (option.id) {
    case OptionId::tempoRange:
        if (option.missing || !parseTempoRange(value, choices.range))
            return "--tempo-range needs LO-HI " + tempoBoundsText() + " with HI at least twice LO";
        choices.folds = true;
        return "";
    case OptionId::bpmA:
    case OptionId::bpmB: {
        const int clip = option.id == OptionId::bpmA ? 0 : 1;
        if (option.missing || !parseBpm(value, bpm) || !withinTempoBounds(bpm))
            return std::string(clip == 0 ? "--bpm-a" : "--bpm-b") + " needs a tempo " + tempoBoundsText();
        choices.clipBpm[clip] = bpm;
        return "";
    }
    case OptionId::target:
        // The words are tried before the number. A later word leaves an earlier targetBpm in
        // place, which does no harm because projectBpm reads it only for SyncTarget::given.
        if (!option.missing && (value == "a" || value == "b" || value == "mean")) {
            choices.target = value == "a" ? SyncTarget::clipA : value == "b" ? SyncTarget::clipB : SyncTarget::mean;
            return "";
        }
        if (!option.missing && parseBpm(value, bpm) && withinTempoBounds(bpm)) {
            choices.target = SyncTarget::given;
            choices.targetBpm = bpm;
            return "";
        }
        return "--target needs a, b, mean or a tempo " + tempoBoundsText();
    default:
        return "";
    }
}

} // namespace tandro::cli
