#include "plugin/parameters.hpp"

#include "analysis/tempo_range.hpp"

namespace tandro {

namespace {
const char* const auditionEngineNames[] = {"faster", "finer", nullptr};
} // namespace

const ParameterInfo parameterTable[paramCount] = {
    {"Project BPM", "project_bpm", "BPM", false, false, nullptr, minTempoBpm, defaultTempoBpm, maxTempoBpm},
    {"Shift A", "shift_a", "st", false, true, nullptr, -6.0f, 0.0f, 6.0f},
    {"Shift B", "shift_b", "st", false, true, nullptr, -6.0f, 0.0f, 6.0f},
    {"Follow Project", "follow_project", "", true, false, nullptr, 0.0f, 1.0f, 1.0f},
    {"Audition", "audition", "", true, false, nullptr, 0.0f, 0.0f, 1.0f},
    {"Audition Level", "audition_level", "dB", false, false, nullptr, -60.0f, -6.0f, 0.0f},
    {"Audition Engine", "audition_engine", "", false, true, auditionEngineNames, 0.0f, 0.0f, 1.0f},
};

float clampParameter(uint32_t index, float value)
{
    const ParameterInfo& p = parameterTable[index];
    if (value >= p.minimum)
        return value < p.maximum ? value : p.maximum;
    return p.minimum;
}

float clampMinThenMax(float value, float lo, float hi)
{
    // Written out so that NaN takes the documented path: !(NaN < hi) gives hi.
    float v = value < hi ? value : hi;
    return v > lo ? v : lo;
}

} // namespace tandro
