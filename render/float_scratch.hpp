// An unnamed temporary file of raw interleaved stereo floats in a given folder: somewhere to
// keep a rendered clip for a later pass without holding it in memory. It vanishes when closed.
#pragma once

#include "files/file_error.hpp"

#include <cstdint>
#include <string>

namespace tandro {

class FloatScratch {
public:
    FloatScratch() = default;
    ~FloatScratch();
    FloatScratch(const FloatScratch&) = delete;
    FloatScratch& operator=(const FloatScratch&) = delete;

    RenderError open(const std::string& folder);
    RenderError append(const float* stereo, int64_t frames);
    int64_t frameCount() const { return frames; }
    // Reads up to `count` frames from frame `first`; returns the number read, or -1 on an error.
    int64_t read(int64_t first, float* stereo, int64_t count) const;

private:
    int fd = -1;
    int64_t frames = 0;
};

} // namespace tandro
