/*
 * Feeds one stretch of a clip to the onset, pitch, overview and band streams and gathers their
 * results into an AnalysisPart. begin comes first, then startAt or endBefore if the stretch is not
 * the whole clip, then push for each block, and finish last. onsetFrom_ and keyFrom_ decide where
 * the onset and pitch streams start reading, while startsLater_ and endsEarly_ decide what finish
 * collects.
 */
#include "pipeline/analysis_state.hpp"

#include <algorithm>

namespace tandro {

namespace {

// Pushes the sums of clip frames [from, from + count) that lie at or after `start`.
template <typename Stream>
void pushFrom(Stream& stream, int64_t start, const float* sums, int64_t from, int64_t count)
{
    // With start 1000, a block of 256 frames from 900 skips 100 and pushes 156. A block wholly
    // before start skips everything, and one after it skips nothing.
    const int64_t skip = std::clamp<int64_t>(start - from, 0, count);
    if (skip < count)
        stream.push(sums + skip, count - skip);
}

} // namespace

void AnalysisState::begin(int32_t sampleRate, int64_t statedFrames)
{
    sampleRate_ = sampleRate;
    onset_.begin(sampleRate);
    pitch_.begin(sampleRate, statedFrames);
    overview_.begin(sampleRate, statedFrames);
    bands_.begin(sampleRate);
    onsetFrom_ = 0;
    keyFrom_ = 0;
    startsLater_ = false;
    endsEarly_ = false;
}

void AnalysisState::startAt(int64_t onsetFrame, int64_t keyFrame)
{
    // The onset frame before the first is made too: the first has to be compared with it.
    onset_.begin(sampleRate_, onsetFrame - 1);
    pitch_.startAtKeyFrame(keyFrame);
    onsetFrom_ = onset_.firstClipFrame(onsetFrame - 1);
    keyFrom_ = pitch_.keyFrameStart(keyFrame);
    startsLater_ = true;
}

void AnalysisState::endBefore(int64_t keyFrame)
{
    pitch_.limitKeyFrames(keyFrame);
    pitch_.holdKeyPeaks();
    endsEarly_ = true;
}

void AnalysisState::reachClipEnd()
{
    endsEarly_ = false;
    // The held peaks belong to key frames before the limit, so they go to the key before the limit
    // is lifted for later ones.
    pitch_.releaseHeldPeaks();
    pitch_.liftKeyFrameLimit();
}

bool AnalysisState::madeFramesBefore(int64_t onsetFrame, int64_t keyFrame) const
{
    // Onset frames may run past the cut, hence at least; key frames are stopped by the limit, so
    // their count must match exactly.
    return onset_.framesMade() >= onsetFrame && (!pitch_.hasKeyBand() || pitch_.keyFramesTaken() == keyFrame);
}

void AnalysisState::push(const float* sums, int64_t count, int64_t clipFrame)
{
    pushFrom(onset_, onsetFrom_, sums, clipFrame, count);
    pushFrom(pitch_, keyFrom_, sums, clipFrame, count);
    pushOverview(sums, count, clipFrame);
    pushBands(sums, count, clipFrame);
}

void AnalysisState::pushOverview(const float* sums, int64_t count, int64_t clipFrame)
{
    // The overview starts at the earlier of the two streams' starts, and the skip is added to its
    // position too, so the sums keep their place in the clip.
    const int64_t skip = std::clamp<int64_t>(firstClipFrame() - clipFrame, 0, count);
    if (skip < count)
        overview_.addSums(sums + skip, count - skip, clipFrame + skip);
}

bool AnalysisState::finish(int64_t frameCount, AnalysisPart& part)
{
    part = AnalysisPart {};
    // A stretch that ends early only takes the values made so far, without finishing the onset
    // stream, so onsetRate stays 0.
    if (endsEarly_)
        part.onsetValues = onset_.madeValues();
    else
        onset_.finish(frameCount, part.onsetValues, part.onsetRate);
    if (startsLater_) {
        // The first value had no frame before it to compare with.
        if (part.onsetValues.empty())
            return false;
        part.onsetValues.erase(part.onsetValues.begin());
    }
    if (startsLater_ || endsEarly_)
        pitch_.takeHeldPeaks(part.keyPeaks);
    if (startsLater_)
        part.keyEvidence = pitch_.keyEvidence();
    part.overview = overview_;
    return true;
}

bool AnalysisState::finishKey(int64_t frameCount, const std::vector<std::vector<KeyPeak>>& heldPeaks,
                              const KeyEvidence& laterEvidence, int32_t& root, int32_t& mode, float& confidence,
                              KeyEstimate& estimate)
{
    const bool settled = pitch_.finish(frameCount, root, mode, confidence, &heldPeaks);
    // Read only after finish has settled the key; otherwise the caller's estimate is reset rather
    // than left with old values.
    estimate = settled ? pitch_.keyEstimate(&laterEvidence) : KeyEstimate {};
    return settled;
}

} // namespace tandro
