#include "cli/tempo_options.hpp"

#include "analysis/tempo_range.hpp"
#include "cli/command.hpp"

#include <cstdio>
#include <cstdlib>

namespace tandro::cli {

namespace {

std::string bpmText(float bpm)
{
    char buf[32];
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
    const size_t dash = text.find('-');
    if (dash == std::string::npos)
        return false;
    TempoRange parsed;
    if (!parseBpm(text.substr(0, dash), parsed.lowBpm) || !parseBpm(text.substr(dash + 1), parsed.highBpm))
        return false;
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
    return folds ? foldTempoIntoRange(bpmInUse, range) : 0.0f;
}

bool readTempoOption(const std::vector<std::string>& args, size_t& i, bool clipTempos, TempoChoices& choices,
                     std::string& problem)
{
    std::string value;
    bool missing = false;
    problem.clear();
    if (readValueOption(args, i, "--tempo-range", value, missing)) {
        if (missing || !parseTempoRange(value, choices.range))
            problem = "--tempo-range needs LO-HI " + tempoBoundsText() + " with HI at least twice LO";
        else
            choices.folds = true;
        return true;
    }
    if (!clipTempos)
        return false;
    const char* const names[2] = {"--bpm-a", "--bpm-b"};
    for (int clip = 0; clip < 2; ++clip) {
        if (!readValueOption(args, i, names[clip], value, missing))
            continue;
        float bpm = 0.0f;
        if (missing || !parseBpm(value, bpm) || !withinTempoBounds(bpm))
            problem = std::string(names[clip]) + " needs a tempo " + tempoBoundsText();
        else
            choices.clipBpm[clip] = bpm;
        return true;
    }
    return false;
}

bool readTargetOption(const std::vector<std::string>& args, size_t& i, TempoChoices& choices, std::string& problem)
{
    std::string value;
    bool missing = false;
    problem.clear();
    if (!readValueOption(args, i, "--target", value, missing))
        return false;
    float bpm = 0.0f;
    if (missing) {
        problem = "--target needs a, b, mean or a tempo " + tempoBoundsText();
    } else if (value == "a" || value == "b" || value == "mean") {
        choices.target = value == "a" ? SyncTarget::clipA : value == "b" ? SyncTarget::clipB : SyncTarget::mean;
    } else if (parseBpm(value, bpm) && withinTempoBounds(bpm)) {
        choices.target = SyncTarget::given;
        choices.targetBpm = bpm;
    } else {
        problem = "--target needs a, b, mean or a tempo " + tempoBoundsText();
    }
    return true;
}

} // namespace tandro::cli
