/*
 * Holds each parameter's name, unit, kind and range in one table, and limits values to those
 * ranges.
 */
#include "plugin/parameters.hpp"

namespace tandro {

namespace {
// Listed by value: 0 is "faster", 1 is "finer"; the null ends the list.
const char* const auditionEngineNames[] = {"faster", "finer", nullptr};
} // namespace

// Rows are found by ParameterIndex, so their order must match it; a missing row would compile as
// zeros and null names.
const ParameterInfo parameterTable[paramCount] = {
    {"Project BPM", "project_bpm", "BPM", false, false, nullptr, syncSettingRanges[0].minimum,
     syncSettingRanges[0].defaultValue, syncSettingRanges[0].maximum},
    {"Shift A", "shift_a", "st", false, true, nullptr, syncSettingRanges[1].minimum, syncSettingRanges[1].defaultValue,
     syncSettingRanges[1].maximum},
    {"Shift B", "shift_b", "st", false, true, nullptr, syncSettingRanges[2].minimum, syncSettingRanges[2].defaultValue,
     syncSettingRanges[2].maximum},
    {"Follow Project", "follow_project", "", true, false, nullptr, syncSettingRanges[3].minimum,
     syncSettingRanges[3].defaultValue, syncSettingRanges[3].maximum},
    {"Audition", "audition", "", true, false, nullptr, 0.0f, 0.0f, 1.0f},
    {"Audition Level", "audition_level", "dB", false, false, nullptr, -60.0f, -6.0f, 0.0f},
    {"Audition Engine", "audition_engine", "", false, true, auditionEngineNames, 0.0f, 0.0f, 1.0f},
};

// `index` is not checked and must be below paramCount. For Audition Level, 3 becomes 0 and -80
// becomes -60.
float clampParameter(uint32_t index, float value)
{
    const ParameterInfo& p = parameterTable[index];
    return clampToRange(SettingRange{p.minimum, p.defaultValue, p.maximum}, value);
}

} // namespace tandro
