/*
 * Builds the whole clip in memory, then writes it out behind a 44-byte RIFF header. Both size
 * fields follow from the frame count, so the header goes out first and is never revisited. The two
 * small writers fix the byte order of every number.
 */
#include "wav_fixture.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tandro_test {

namespace {

void put32(std::FILE* f, uint32_t v)
{
    // Least significant byte first on any host: 22050 (0x5622) becomes 22 56 00 00.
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

bool writeClickChordWav(const std::string& path, float bpm, float rootHz, bool minor, float seconds)
{
    const uint32_t rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(seconds * static_cast<float>(rate));
    const double pi = 3.14159265358979323846;
    // Equal-tempered ratios: three semitones give about 1.189, four about 1.260.
    const double third = std::pow(2.0, (minor ? 3.0 : 4.0) / 12.0);
    const double fifth = std::pow(2.0, 7.0 / 12.0);
    const double beat = 60.0 / static_cast<double>(bpm);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Restarts at zero on each beat: at 120 BPM a beat lasts 0.5 s, so t = 1.2 gives 0.2.
        const double sinceBeat = std::fmod(t, beat);
        const double click = std::exp(-sinceBeat * 60.0) * std::sin(2.0 * pi * 1800.0 * sinceBeat);
        double chord = 0.0;
        for (double ratio : {1.0, third, fifth, 2.0})
            chord += std::sin(2.0 * pi * rootHz * ratio * t);
        // Four partials at 0.08 plus the click stay within 0.92, below the clamp.
        const double v = 0.6 * click + 0.08 * chord;
        const int16_t s = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32000.0));
        pcm[2 * static_cast<size_t>(i)] = s;
        pcm[2 * static_cast<size_t>(i) + 1] = s;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t dataBytes = frames * 4;
    std::fwrite("RIFF", 1, 4, f);
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the samples.
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, 2);
    put32(f, rate);
    put32(f, rate * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (int16_t s : pcm)
        put16(f, static_cast<uint16_t>(s));
    return std::fclose(f) == 0;
}

} // namespace tandro_test
