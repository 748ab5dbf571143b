#include "labels/number_labels.hpp"

#include <cmath>
#include <cstdio>

namespace tandro {

int32_t roundSemitones(float semitones)
{
    // Shifts live in -12..12; anything past a million (or NaN) cannot come from the plug-in and
    // must not reach an int conversion.
    if (!(std::fabs(semitones) < 1.0e6f))
        return 0;
    const float magnitude = std::fabs(semitones) + 0.49999997f;
    const int32_t whole = static_cast<int32_t>(magnitude);
    return semitones < 0.0f ? -whole : whole;
}

void formatSemitones(char* out, std::size_t size, float semitones)
{
    std::snprintf(out, size, "%+d", static_cast<int>(roundSemitones(semitones)));
}

void formatTempo(char* out, std::size_t size, float bpm)
{
    if (bpm > 1.0f)
        std::snprintf(out, size, "%.1f", static_cast<double>(bpm));
    else
        std::snprintf(out, size, "%s", "--.-");
}

} // namespace tandro
