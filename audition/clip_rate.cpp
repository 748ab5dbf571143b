#include "audition/clip_rate.hpp"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <vector>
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
    // Audition loops the clip, so the converter sees it as a loop: a second of its end before it
    // and of its start after it (a second: that many input frames are a whole number of output
    // frames). Its edges then join as they do in the clip, instead of fading as the converter's
    // filter runs into silence.
    const size_t clipFrames = static_cast<size_t>(in.frameCount);
    const size_t pad = std::min(static_cast<size_t>(in.sampleRate), clipFrames);
    std::vector<float> looped(2 * (clipFrames + 2 * pad));
    std::copy(in.samples.begin() + 2 * (clipFrames - pad), in.samples.begin() + 2 * clipFrames, looped.begin());
    std::copy(in.samples.begin(), in.samples.begin() + 2 * clipFrames, looped.begin() + 2 * pad);
    std::copy(in.samples.begin(), in.samples.begin() + 2 * pad, looped.begin() + 2 * (pad + clipFrames));
    const double lead = std::round(static_cast<double>(pad) * ratio);
    std::vector<float> converted(2 * static_cast<size_t>(frames + 2.0 * lead + 4.0), 0.0f);
    SRC_DATA data{};
    data.data_in = looped.data();
    data.input_frames = static_cast<long>(clipFrames + 2 * pad);
    data.data_out = converted.data();
    data.output_frames = static_cast<long>(converted.size() / 2);
    data.end_of_input = 1;
    data.src_ratio = ratio;
    // The fastest sinc converter: flat within a fraction of a dB to 80 % of the lower Nyquist
    // frequency, once per clip.
    if (src_simple(&data, SRC_SINC_FASTEST, 2) != 0 || data.output_frames_gen < static_cast<long>(lead + frames)) {
        out.clear();
        return false;
    }
    const auto from = converted.begin() + static_cast<std::ptrdiff_t>(2.0 * lead);
    out.samples.assign(from, from + static_cast<std::ptrdiff_t>(2.0 * frames));
    out.frameCount = static_cast<int32_t>(frames);
    out.sampleRate = rate;
    return true;
}

} // namespace tandro
