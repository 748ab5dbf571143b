// The plug-in's parameters: their table and the clamping rule shared by every writer.
#pragma once

#include "sync/sync_settings.hpp"

#include <cstdint>

namespace tandro {

enum ParameterIndex : uint32_t {
    paramProjectBpm = 0,
    paramShiftA = 1,
    paramShiftB = 2,
    paramFollowProject = 3,
    // Audition: appended, so that sessions saved before them keep their indices.
    paramAudition = 4,
    paramAuditionLevel = 5,
    paramAuditionEngine = 6,
    paramCount = 7,
};

// The sync's settings are the first four parameters, in their order.
static_assert(paramProjectBpm == static_cast<uint32_t>(SyncSetting::projectBpm) &&
                  paramShiftA == static_cast<uint32_t>(SyncSetting::shiftA) &&
                  paramShiftB == static_cast<uint32_t>(SyncSetting::shiftB) &&
                  paramFollowProject == static_cast<uint32_t>(SyncSetting::followProject),
              "a sync setting's index is its parameter's");

constexpr uint32_t parameterOf(SyncSetting s)
{
    return static_cast<uint32_t>(s);
}

struct ParameterInfo {
    const char* name;
    const char* symbol;
    const char* unit;
    bool isBoolean;
    bool isInteger; // whole steps only: hosts show and automate it in steps of one
    const char* const* valueNames; // an integer parameter's value names from the minimum up, or null
    float minimum;
    float defaultValue;
    float maximum;
};

extern const ParameterInfo parameterTable[paramCount];

// A value at or above the minimum becomes min(value, maximum); anything else, NaN included,
// becomes the minimum. No rounding, so a boolean may hold 0.7.
float clampParameter(uint32_t index, float value);

} // namespace tandro
