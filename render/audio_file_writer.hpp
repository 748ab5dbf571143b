// Writes stereo float frames into a staged file in one of the output formats. The writer
// streams: it holds one block, never the whole clip.
#pragma once

#include "files/file_error.hpp"
#include "files/staged_file.hpp"
#include "render/output_format.hpp"

#include <cstdint>
#include <memory>

namespace tandro {

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    // Interleaved stereo frames, nominally -1..1.
    virtual RenderError write(const float* stereo, int64_t frames) = 0;
    // Completes the headers; the staged file can then be committed.
    virtual RenderError finish() = 0;
};

// `expectedFrames` is a hint for the headers (0 when unknown); the true count is written at finish.
std::unique_ptr<AudioFileWriter> makeAudioFileWriter(OutputFormat format, StagedFile& file, int32_t sampleRate,
                                                     int64_t expectedFrames);

} // namespace tandro
