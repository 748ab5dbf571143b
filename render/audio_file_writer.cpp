/*
 * Turns an output format into a matching encoder on the staged file, owned by the caller through
 * the common writer interface.
 */
#include "render/audio_file_writer.hpp"

#include "render/flac24_writer.hpp"
#include "render/wav_float_writer.hpp"

namespace tandro {

std::unique_ptr<AudioFileWriter> makeAudioFileWriter(OutputFormat format, StagedFile& file, int32_t sampleRate,
                                                     int64_t expectedFrames)
{
    if (format == OutputFormat::flac24)
        return std::make_unique<Flac24Writer>(file, sampleRate, expectedFrames);
    // Any format other than flac24 ends here, and expectedFrames is then ignored.
    return std::make_unique<WavFloatWriter>(file, sampleRate);
}

} // namespace tandro
