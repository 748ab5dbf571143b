// The four settings the sync plan reads and the sync button writes: the project tempo, the two
// transpositions and whether the target follows the host. The plug-in keeps them as its first
// four parameters (plugin/parameters.hpp), the command line as plain values; both take a value
// by the same clamping rule, so that one button press gives one plan in either.
#pragma once

#include "analysis/tempo_range.hpp"

#include <cstdint>

namespace tandro {

enum class SyncSetting : uint32_t {
    projectBpm = 0,
    shiftA = 1,
    shiftB = 2,
    followProject = 3,
};

constexpr uint32_t syncSettingCount = 4;

struct SettingRange {
    float minimum;
    float defaultValue;
    float maximum;
};

// Indexed by SyncSetting. A shift is whole semitones within a tritone either way; Follow Project
// is on above 0.5.
constexpr SettingRange syncSettingRanges[syncSettingCount] = {
    {minTempoBpm, defaultTempoBpm, maxTempoBpm},
    {-6.0f, 0.0f, 6.0f},
    {-6.0f, 0.0f, 6.0f},
    {0.0f, 1.0f, 1.0f},
};

constexpr const SettingRange& rangeOf(SyncSetting s)
{
    return syncSettingRanges[static_cast<uint32_t>(s)];
}

// A value at or above the minimum becomes min(value, maximum); anything else, NaN included,
// becomes the minimum. No rounding, so a boolean may hold 0.7.
inline float clampToRange(const SettingRange& range, float value)
{
    if (value >= range.minimum)
        return value < range.maximum ? value : range.maximum;
    return range.minimum;
}

// The settings as plain values, starting at their defaults.
class SyncSettings {
public:
    float get(SyncSetting s) const { return values[static_cast<uint32_t>(s)]; }
    // Clamped to the setting's range.
    void set(SyncSetting s, float value) { values[static_cast<uint32_t>(s)] = clampToRange(rangeOf(s), value); }

private:
    float values[syncSettingCount] = {
        syncSettingRanges[0].defaultValue,
        syncSettingRanges[1].defaultValue,
        syncSettingRanges[2].defaultValue,
        syncSettingRanges[3].defaultValue,
    };
};

} // namespace tandro
