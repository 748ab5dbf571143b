// WAV with 32-bit IEEE float samples, two channels: a format chunk with its extension size, a
// fact chunk with the frame count, and the data chunk. Sizes are patched in at finish.
#pragma once

#include "render/audio_file_writer.hpp"

#include <vector>

namespace tandro {

class WavFloatWriter : public AudioFileWriter {
public:
    WavFloatWriter(StagedFile& file, int32_t sampleRate);
    RenderError write(const float* stereo, int64_t frames) override;
    RenderError finish() override;

private:
    StagedFile& file;
    int32_t rate;
    int64_t framesWritten = 0;
    bool headerWritten = false;
    std::vector<unsigned char> bytes;
};

} // namespace tandro
