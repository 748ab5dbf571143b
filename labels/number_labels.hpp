// Numbers as the program prints them, in the window and on the command line alike. Each function
// writes into a caller's buffer (snprintf truncates), so painting can use them without allocating.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandro {

// Half away from zero: truncates |s| + 0.49999997 and puts the sign back. 0 for NaN and for
// magnitudes no shift can have.
int32_t roundSemitones(float semitones);

// "%+d" of the rounded shift.
void formatSemitones(char* out, std::size_t size, float semitones);

// "%.1f" of a tempo above 1 BPM, else "--.-".
void formatTempo(char* out, std::size_t size, float bpm);

} // namespace tandro
