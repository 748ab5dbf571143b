// Writes small audio files for tests that go through the real loaders and analysis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandro_test {

// Interleaved stereo float samples, `rate` Hz, written as a 32-bit float WAV.
bool writeFloatWav(const std::string& path, const std::vector<float>& stereo, int32_t rate);

// A clip with a confident tempo and key: clicks at `bpm` over a sustained triad whose root is
// the MIDI note `rootNote` (minor when `minor`), `seconds` long, stereo at `rate` Hz.
std::vector<float> clickChordClip(double bpm, int rootNote, bool minor, double seconds, int32_t rate);

// Like clickChordClip, with tones rich in harmonics (odd harmonics falling as 1/k^2) and the root
// an octave lower as well, and the first click at `firstBeatSec`: material whose key survives a
// formant-preserving pitch shift, as real instruments do and pure sine tones do not.
std::vector<float> clickHarmonicChordClip(double bpm, double firstBeatSec, int rootNote, bool minor, double seconds,
                                          int32_t rate);

// A private scratch directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

} // namespace tandro_test
