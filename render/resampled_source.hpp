// Another source's frames converted to a new sample rate with band-limited (sinc) resampling,
// exactly round(frames * ratio) frames long.
#pragma once

#include "render/frame_source.hpp"

#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace tandro {

class ResampledSource : public FrameSource {
public:
    // `ratio` is the output rate over the input rate; `inputFrames` the source's length.
    ResampledSource(FrameSource& input, int64_t inputFrames, double ratio);
    ~ResampledSource() override;
    ResampledSource(const ResampledSource&) = delete;
    ResampledSource& operator=(const ResampledSource&) = delete;

    bool valid() const { return state != nullptr; }
    int64_t frameCount() const { return total; }
    int64_t read(float* stereo, int64_t count) override;

private:
    FrameSource& input;
    double ratio;
    int64_t total;
    int64_t delivered = 0;
    SRC_STATE* state = nullptr;
    std::vector<float> pending;   // input frames not yet taken by the converter
    int64_t pendingStart = 0;
    int64_t pendingFrames = 0;
    bool inputEnded = false;
    bool converterDone = false;
};

} // namespace tandro
