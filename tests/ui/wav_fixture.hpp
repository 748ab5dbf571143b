// Small analysable clips written by the tests themselves: a click track at a tempo over a
// sustained triad, 16-bit stereo WAV.
#pragma once

#include <string>

namespace tandro_test {

// Writes `seconds` of clicks at `bpm` over the triad on `rootHz` (minor when `minor`).
// Returns false when the file cannot be written.
bool writeClickChordWav(const std::string& path, float bpm, float rootHz, bool minor, float seconds);

} // namespace tandro_test
