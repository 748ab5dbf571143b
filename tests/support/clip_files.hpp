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
