/*
 * Encodes float stereo blocks as 24-bit FLAC: write converts them to integers for libFLAC, whose
 * bytes come back through three callbacks into the staged file. The encoder is set up on the first
 * write or, without one, in finish, because those can return an error. finish comes last and lets
 * libFLAC seek back to complete the header. A callback can tell libFLAC only that it failed, so
 * the file's own error is reported in preference to a general encoder failure.
 */
#include "render/flac24_writer.hpp"

#include <FLAC/stream_encoder.h>

#include <cmath>

namespace tandro {

namespace {

constexpr unsigned compressionLevel = 5; // libFLAC's own default: size near the best at modest cost

FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t, uint32_t, void* client)
{
    auto* file = static_cast<StagedFile*>(client);
    return file->write(buffer, bytes) == RenderError::none ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                            : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    auto* file = static_cast<StagedFile*>(client);
    return file->seek(offset) == RenderError::none ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                    : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tellPosition(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<StagedFile*>(client)->position();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

} // namespace

// 0.5 becomes 4194304 and -1.0 becomes -8388608, but 1.0 would be 8388608, one above the largest
// 24-bit value, and is held at 8388607.
int32_t toPcm24(float sample)
{
    // Only NaN differs from itself. It would pass both range checks below and reach the integer
    // cast, where its result is undefined.
    if (!(sample == sample))
        return 0;
    const double scaled = std::nearbyint(static_cast<double>(sample) * 8388608.0);
    if (scaled >= 8388607.0)
        return 8388607;
    if (scaled <= -8388608.0)
        return -8388608;
    return static_cast<int32_t>(scaled);
}

Flac24Writer::Flac24Writer(StagedFile& file, int32_t sampleRate, int64_t expectedFrames)
    : file(file), rate(sampleRate), expected(expectedFrames)
{
}

// Finishing can still write through the callbacks, so the staged file must outlive this writer.
Flac24Writer::~Flac24Writer()
{
    if (encoder != nullptr) {
        // An unfinished encoder is finished into a file that is about to be discarded.
        if (started && !finished)
            FLAC__stream_encoder_finish(encoder);
        FLAC__stream_encoder_delete(encoder);
    }
}

RenderError Flac24Writer::start()
{
    encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return RenderError::encoderFailed;
    bool ok = FLAC__stream_encoder_set_channels(encoder, 2) && FLAC__stream_encoder_set_bits_per_sample(encoder, 24) &&
              FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(rate)) &&
              FLAC__stream_encoder_set_compression_level(encoder, compressionLevel);
    // 0 means the length is unknown, and the estimate is then left unset.
    if (ok && expected > 0)
        ok = FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(expected));
    if (!ok)
        return RenderError::encoderFailed;
    // Initialising already writes the stream's opening bytes through the callbacks, so the file
    // has to be open by now.
    const auto status = FLAC__stream_encoder_init_stream(encoder, writeBytes, seekTo, tellPosition, nullptr, &file);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return file.error() != RenderError::none ? file.error() : RenderError::encoderFailed;
    // Set only after a successful initialisation, so the destructor deletes a half-configured
    // encoder without trying to finish it.
    started = true;
    return RenderError::none;
}

RenderError Flac24Writer::write(const float* stereo, int64_t frames)
{
    if (!started) {
        const RenderError e = start();
        if (e != RenderError::none)
            return e;
    }
    samples.resize(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = toPcm24(stereo[i]);
    if (frames > 0 &&
        !FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<uint32_t>(frames)))
        return file.error() != RenderError::none ? file.error() : RenderError::encoderFailed;
    return RenderError::none;
}

RenderError Flac24Writer::finish()
{
    // A clip with no blocks still gets an encoder here, and so a complete FLAC header.
    if (!started) {
        const RenderError e = start();
        if (e != RenderError::none)
            return e;
    }
    // Set before the call so that the destructor does not finish the encoder a second time, even
    // when this attempt fails.
    finished = true;
    if (!FLAC__stream_encoder_finish(encoder))
        return file.error() != RenderError::none ? file.error() : RenderError::encoderFailed;
    return file.error();
}

} // namespace tandro
