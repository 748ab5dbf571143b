/*
 * Makes the audio the render tests feed in and the folders they work in. The generators return
 * interleaved stereo with the same signal in both channels, a steady chord with a decaying click
 * on each beat, so tempo, key and first beat are known beforehand. The WAV writer stores such a
 * buffer unchanged as 32-bit float, header first. A temporary folder lasts as long as its object,
 * so it must outlive all use of the files in it.
 */
#include "clip_files.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tandro_test {

namespace {

// Low byte first, as RIFF wants it, whatever the byte order of the machine.
void put32(std::FILE* f, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

} // namespace

bool writeFloatWav(const std::string& path, const std::vector<float>& stereo, int32_t rate)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3); // IEEE float
    put16(f, 2);
    put32(f, static_cast<uint32_t>(rate));
    // Bytes per second: a frame is two channels of 4 bytes, the 8 that also follows as the block
    // size.
    put32(f, static_cast<uint32_t>(rate) * 8);
    put16(f, 8);
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    std::fwrite(stereo.data(), sizeof(float), stereo.size(), f);
    // Closing flushes what is still buffered, so a write that fails only then is reported too.
    return std::fclose(f) == 0;
}

std::vector<float> clickChordClip(double bpm, int rootNote, bool minor, double seconds, int32_t rate)
{
    const int64_t frames = static_cast<int64_t>(seconds * rate);
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    const int third = minor ? 3 : 4;
    // Root, third and fifth. Three notes at 0.12 and a click at 0.6 add up to at most 0.96, below
    // full scale.
    const int notes[3] = {rootNote, rootNote + third, rootNote + 7};
    const double beat = 60.0 / bpm;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int n : notes)
            v += 0.12 * std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (n - 69) / 12.0) * t);
        // Time since the last beat restarts the click; its envelope is down to about 5% after 50
        // ms.
        const double sinceBeat = std::fmod(t, beat);
        v += 0.6 * std::exp(-sinceBeat * 60.0) * std::sin(2.0 * M_PI * 1800.0 * sinceBeat);
        out[static_cast<size_t>(2 * i)] = static_cast<float>(v);
        out[static_cast<size_t>(2 * i + 1)] = static_cast<float>(v);
    }
    return out;
}

std::vector<float> clickHarmonicChordClip(double bpm, double firstBeatSec, int rootNote, bool minor, double seconds,
                                          int32_t rate)
{
    const int64_t frames = static_cast<int64_t>(seconds * rate);
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    const int third = minor ? 3 : 4;
    const int notes[4] = {rootNote - 12, rootNote, rootNote + third, rootNote + 7};
    const double beat = 60.0 / bpm;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int n : notes) {
            const double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);
            double sign = 1.0;
            // Odd harmonics with alternating signs, falling with the square of their number, build
            // a triangle wave. The limit of 0.4 of the rate, 8820 Hz at 22050, stays below half
            // the rate so that no harmonic aliases.
            for (int k = 1; k * f < 0.4 * rate; k += 2, sign = -sign)
                v += sign * 0.08 / (k * k) * std::sin(2.0 * M_PI * k * f * t);
        }
        // The chord sounds from the very start, the clicks only from the first beat on.
        if (t >= firstBeatSec) {
            const double sinceBeat = std::fmod(t - firstBeatSec, beat);
            v += 0.6 * std::exp(-sinceBeat * 60.0) * std::sin(2.0 * M_PI * 1800.0 * sinceBeat);
        }
        out[static_cast<size_t>(2 * i)] = static_cast<float>(v);
        out[static_cast<size_t>(2 * i + 1)] = static_cast<float>(v);
    }
    return out;
}

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char name[] = "/tmp/tandro_test_XXXXXX";
    const char* made = ::mkdtemp(name);
    dir = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The fallback is the shared /tmp itself, which must never be removed. Errors go into the code
    // because a destructor should not throw.
    if (dir != "/tmp")
        std::filesystem::remove_all(dir, ec);
}

} // namespace tandro_test
