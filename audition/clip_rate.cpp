#include "audition/clip_rate.hpp"

#include <samplerate.h>

#include <cmath>
#include <limits>

namespace tandro {

bool resampleClip(const DecodedClip& in, int32_t rate, DecodedClip& out)
{
    out.clear();
    if (rate <= 0 || in.sampleRate <= 0 || in.frameCount <= 0
        || in.samples.size() < 2 * static_cast<size_t>(in.frameCount))
        return false;
    const double ratio = static_cast<double>(rate) / in.sampleRate;
    const double frames = std::round(static_cast<double>(in.frameCount) * ratio);
    if (!(frames >= 1.0 && frames < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return false;
    out.samples.assign(2 * static_cast<size_t>(frames), 0.0f);
    SRC_DATA data{};
    data.data_in = in.samples.data();
    data.input_frames = static_cast<long>(in.frameCount);
    data.data_out = out.samples.data();
    data.output_frames = static_cast<long>(frames);
    data.end_of_input = 1;
    data.src_ratio = ratio;
    // The fastest sinc converter: flat within a fraction of a dB to 80 % of the lower Nyquist
    // frequency, once per clip.
    if (src_simple(&data, SRC_SINC_FASTEST, 2) != 0) {
        out.clear();
        return false;
    }
    // The converter may end a frame or two short of the rounded length: those stay silent.
    out.frameCount = static_cast<int32_t>(frames);
    out.sampleRate = rate;
    return true;
}

} // namespace tandro
