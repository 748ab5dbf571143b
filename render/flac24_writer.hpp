// FLAC, 24-bit, two channels, through libFLAC's stream encoder writing into the staged file.
// Samples beyond full scale are clamped: a 24-bit integer has no room above it.
#pragma once

#include "render/audio_file_writer.hpp"

#include <FLAC/stream_encoder.h>

#include <vector>

namespace tandro {

class Flac24Writer : public AudioFileWriter {
public:
    Flac24Writer(StagedFile& file, int32_t sampleRate, int64_t expectedFrames);
    ~Flac24Writer() override;
    RenderError write(const float* stereo, int64_t frames) override;
    RenderError finish() override;

private:
    RenderError start();

    StagedFile& file;
    int32_t rate;
    int64_t expected;
    FLAC__StreamEncoder* encoder = nullptr;
    bool started = false;
    bool finished = false;
    std::vector<int32_t> samples;
};

// A float sample as a 24-bit integer: scaled by 2^23, rounded, clamped; NaN becomes 0.
int32_t toPcm24(float sample);

} // namespace tandro
