// The file formats a synced clip can be written in.
#pragma once

namespace tandro {

enum class OutputFormat {
    wavFloat, // WAV, 32-bit IEEE float, stereo
    flac24,   // FLAC, 24-bit integer, stereo
};

// File name extension without the dot: "wav" or "flac".
inline const char* outputExtension(OutputFormat format)
{
    return format == OutputFormat::flac24 ? "flac" : "wav";
}

} // namespace tandro
