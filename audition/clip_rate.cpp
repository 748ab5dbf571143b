#include "audition/clip_rate.hpp"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace tandro {

namespace {

// The polyphase converter's filter: a Kaiser-windowed sinc whose pass band is flat to about 80 %
// of the lower Nyquist frequency and whose stop band starts there, about 80 dB down (the
// stretcher's own resampler is no better). Half its length in zero crossings of the lower rate:
// 25 each side for that band's transition (0.2 of the lower Nyquist frequency) at 80 dB.
constexpr double cutoffOfNyquist = 0.90;
constexpr int32_t zeroCrossings = 25;
constexpr double kaiserBeta = 8.0;
// Rates whose ratio reduces to more output phases than this go through libsamplerate (a table of
// this many phases holds a few MB at most; common rates need 1 to 640).
constexpr int64_t maxPhases = 2048;
// The lanes the dot product is summed in: each lane keeps its own order of additions, so the
// compiler may vectorise it without reassociating anything. Even: left and right alternate.
constexpr int32_t lanes = 8;
// Clips shorter than this many output frames per piece are converted in one piece.
constexpr int64_t minPartFrames = 1 << 18;

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

struct PhaseTable {
    int64_t up = 1;             // output frames per `down` input frames
    int64_t down = 1;
    int32_t taps = 0;           // per phase, in input frames
    int32_t before = 0;         // taps before the input frame at or left of the output's position
    std::vector<float> weights; // per phase, each tap twice (left, right), padded to whole lanes
    int32_t stride = 0;         // floats per phase
};

PhaseTable phaseTableFor(int64_t up, int64_t down)
{
    PhaseTable t;
    t.up = up;
    t.down = down;
    // Downsampling narrows the filter to the output's band, widening it in input frames.
    const double scale = std::min(1.0, static_cast<double>(up) / static_cast<double>(down));
    const double cutoff = cutoffOfNyquist * scale; // of the input's Nyquist frequency
    const double halfWidth = zeroCrossings / scale; // input frames each side
    t.before = static_cast<int32_t>(std::ceil(halfWidth)) - 1;
    t.taps = 2 * (t.before + 1);
    t.stride = (2 * t.taps + lanes - 1) / lanes * lanes;
    t.weights.assign(static_cast<size_t>(up * t.stride), 0.0f);
    const double i0Beta = besselI0(kaiserBeta);
    std::vector<double> w(static_cast<size_t>(t.taps));
    for (int64_t p = 0; p < up; ++p) {
        const double frac = static_cast<double>(p) / static_cast<double>(up);
        double sum = 0.0;
        for (int32_t k = 0; k < t.taps; ++k) {
            const double x = static_cast<double>(k - t.before) - frac; // input frames from the output
            const double r = x / halfWidth;
            const double window = std::fabs(r) < 1.0 ? besselI0(kaiserBeta * std::sqrt(1.0 - r * r)) / i0Beta : 0.0;
            const double arg = M_PI * cutoff * x;
            const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
            w[static_cast<size_t>(k)] = cutoff * sinc * window;
            sum += w[static_cast<size_t>(k)];
        }
        // Each phase passes a steady level exactly.
        float* row = t.weights.data() + p * t.stride;
        for (int32_t k = 0; k < t.taps; ++k)
            row[2 * k] = row[2 * k + 1] = static_cast<float>(w[static_cast<size_t>(k)] / sum);
    }
    return t;
}

// Output frames [from, to) of the loop `in` converted by `t`, into `out` (interleaved). The
// input is read as a loop: indices before 0 or past the end wrap.
void convertRange(const PhaseTable& t, const DecodedClip& in, int64_t from, int64_t to, float* out)
{
    const int64_t frames = in.frameCount;
    const float* x = in.samples.data();
    std::vector<float> wrapped(static_cast<size_t>(t.stride), 0.0f);
    for (int64_t j = from; j < to; ++j) {
        const int64_t position = j * t.down; // in input frames times `up`
        const int64_t first = position / t.up - t.before;
        const int64_t phase = position % t.up;
        const float* row = t.weights.data() + phase * t.stride;
        const float* src = nullptr;
        if (first >= 0 && first + t.stride / 2 <= frames) {
            src = x + 2 * first;
        } else {
            for (int32_t k = 0; k < t.stride / 2; ++k) {
                int64_t f = (first + k) % frames;
                if (f < 0)
                    f += frames;
                wrapped[static_cast<size_t>(2 * k)] = x[2 * f];
                wrapped[static_cast<size_t>(2 * k + 1)] = x[2 * f + 1];
            }
            src = wrapped.data();
        }
        float acc[lanes] = {};
        for (int32_t i = 0; i < t.stride; i += lanes)
            for (int32_t q = 0; q < lanes; ++q)
                acc[q] += row[i + q] * src[i + q];
        float left = 0.0f;
        float right = 0.0f;
        for (int32_t q = 0; q < lanes; q += 2) {
            left += acc[q];
            right += acc[q + 1];
        }
        out[2 * (j - from)] = left;
        out[2 * (j - from) + 1] = right;
    }
}

bool resampleWithLibrary(const DecodedClip& in, int32_t rate, double frames, DecodedClip& out)
{
    const double ratio = static_cast<double>(rate) / in.sampleRate;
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
    if (src_simple(&data, SRC_SINC_FASTEST, 2) != 0 || data.output_frames_gen < static_cast<long>(lead + frames))
        return false;
    const auto from = converted.begin() + static_cast<std::ptrdiff_t>(2.0 * lead);
    out.samples.assign(from, from + static_cast<std::ptrdiff_t>(2.0 * frames));
    return true;
}

} // namespace

bool resampleClip(const DecodedClip& in, int32_t rate, DecodedClip& out, const PartRunner& runParts)
{
    out.clear();
    if (rate <= 0 || in.sampleRate <= 0 || in.frameCount <= 0
        || in.samples.size() < 2 * static_cast<size_t>(in.frameCount))
        return false;
    const double ratio = static_cast<double>(rate) / in.sampleRate;
    const double frames = std::round(static_cast<double>(in.frameCount) * ratio);
    if (!(frames >= 1.0 && frames < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return false;
    const int64_t common = std::gcd(static_cast<int64_t>(rate), static_cast<int64_t>(in.sampleRate));
    const int64_t up = rate / common;
    const int64_t down = in.sampleRate / common;
    bool done = false;
    if (up <= maxPhases) {
        // A whole number of phases: each output frame is a short dot product with one of them,
        // several times quicker than the library's interpolated filter.
        const PhaseTable table = phaseTableFor(up, down);
        const int64_t total = static_cast<int64_t>(frames);
        out.samples.assign(2 * static_cast<size_t>(total), 0.0f);
        // Output frames are independent of each other: pieces of them can be converted at once.
        const int32_t parts = runParts && total >= 2 * minPartFrames ? 2 : 1;
        float* into = out.samples.data();
        auto part = [&](int32_t k) {
            const int64_t from = total * k / parts;
            const int64_t to = total * (k + 1) / parts;
            convertRange(table, in, from, to, into + 2 * from);
        };
        if (parts > 1)
            runParts(parts, part);
        else
            part(0);
        done = true;
    } else {
        done = resampleWithLibrary(in, rate, frames, out);
    }
    if (!done) {
        out.clear();
        return false;
    }
    out.frameCount = static_cast<int32_t>(frames);
    out.sampleRate = rate;
    return true;
}

} // namespace tandro
