/*
 * Runs tuning and key analysis over channel sums pushed in blocks. Each push appends what is still
 * needed to sums_, then runFrames transforms complete frames in order of start and hands each
 * spectrum to the tuning estimate, the key, or both. Key peaks queue in heldPeaks_ while the
 * tuning is open or a hold is set. Call begin first, then push, and finish last.
 */
#include "analysis/pitch_stream.hpp"

#include "analysis/pitch_frame.hpp"

#include <algorithm>
#include <climits>

namespace tandro {

PitchStream::PitchStream() = default;

void PitchStream::begin(int32_t sampleRate, int64_t expectedFrames)
{
    // Made on first use, so that a thread started before can make its own meanwhile.
    if (window_.empty()) {
        makeFftPlan(pitchFrameBits, plan_);
        makePitchWindow(window_);
        re_.assign(size_t(pitchFrameLength), 0.0f);
        im_.assign(size_t(pitchFrameLength), 0.0f);
    }
    sampleRate_ = sampleRate;
    // Clamped before narrowing; finish caps its count at the same INT32_MAX, so the two hops
    // compare alike.
    keyHop_ = keyFrameHop(int32_t(std::clamp<int64_t>(expectedFrames, 0, INT32_MAX)));
    tuning_ = std::make_unique<TuningEstimate>(sampleRate);
    chroma_ = std::make_unique<KeyChroma>(sampleRate);
    evidence_ = KeyEvidence(sampleRate);
    tuningFrames_ = 0;
    tuningSettled_ = false;
    keyFrames_ = 0;
    heldPeaks_.clear();
    keyFrameLimit_ = INT64_MAX;
    holdAllPeaks_ = false;
    sums_.clear();
    sumsStart_ = 0;
    sumsBase_ = 0;
    received_ = 0;
}

int64_t PitchStream::nextStart() const
{
    int64_t next = INT64_MAX;
    if (!tuningSettled_)
        next = int64_t(tuningFrames_) * tuningHop;
    if (chroma_->hasBand())
        next = std::min(next, keyFrames_ * keyHop_);
    return next;
}

void PitchStream::startAtKeyFrame(int64_t firstKeyFrame)
{
    // Marked settled though no offset is set, which stops tuning frames; the peaks leave through
    // takeHeldPeaks. begin must come first, since it sets keyHop_ and resets these fields.
    tuningSettled_ = true;
    holdAllPeaks_ = true;
    keyFrames_ = firstKeyFrame;
    sumsBase_ = keyFrameStart(firstKeyFrame);
    received_ = sumsBase_;
}

void PitchStream::limitKeyFrames(int64_t limit)
{
    keyFrameLimit_ = limit;
}

void PitchStream::liftKeyFrameLimit()
{
    keyFrameLimit_ = INT64_MAX;
    runFrames();
}

void PitchStream::holdKeyPeaks()
{
    holdAllPeaks_ = true;
}

void PitchStream::releaseHeldPeaks()
{
    holdAllPeaks_ = false;
    if (tuningSettled_)
        addHeldPeaks();
}

void PitchStream::takeHeldPeaks(std::vector<std::vector<KeyPeak>>& peaks)
{
    peaks.swap(heldPeaks_);
    heldPeaks_.clear();
}

void PitchStream::settleTuning()
{
    tuningSettled_ = true;
    chroma_->setTuning(tuning_->offset());
    if (!holdAllPeaks_)
        addHeldPeaks();
}

void PitchStream::addHeldPeaks()
{
    for (const std::vector<KeyPeak>& peaks : heldPeaks_)
        chroma_->addFrame(peaks);
    heldPeaks_.clear();
    heldPeaks_.shrink_to_fit();
}

void PitchStream::push(const float* sums, int64_t count)
{
    if (sampleRate_ <= 0 || count <= 0)
        return;
    // Only frames from the next frame start on are kept: with a wide key hop most of a
    // long clip is never looked at.
    const int64_t next = nextStart();
    const int64_t end = received_ + count;
    // Nothing kept reaches the next start, so the buffer restarts there, or at the block's end if
    // that is sooner. With 18192 received, next 20000 and a block of 4096, the base becomes 20000
    // and copying starts 1808 into the block.
    if (sumsBase_ + int64_t(sums_.size() - sumsStart_) < next) {
        sums_.clear();
        sumsStart_ = 0;
        sumsBase_ = std::min(next, end);
    }
    const int64_t from = std::max(sumsBase_ + int64_t(sums_.size() - sumsStart_), received_);
    if (from < end)
        sums_.insert(sums_.end(), sums + (from - received_), sums + count);
    received_ = end;
    runFrames();
}

void PitchStream::runFrames()
{
    for (;;) {
        const int64_t start = nextStart();
        if (start == INT64_MAX || start + pitchFrameLength > received_)
            break;
        // Leaves the loop before the limited key frame is consumed, so its samples stay in sums_
        // for liftKeyFrameLimit.
        if (chroma_->hasBand() && keyFrames_ >= keyFrameLimit_ && start == keyFrames_ * keyHop_)
            break;
        loadPitchFrameFromSums(sums_.data() + sumsStart_ + (start - sumsBase_), window_, plan_.bitReverse,
                               re_.data(), im_.data());
        forwardTransformPermuted(plan_, re_.data(), im_.data());
        // Both estimates are tested against the one start, so where their starts coincide, as at
        // clip frame 0, a single transform serves both.
        if (!tuningSettled_ && start == int64_t(tuningFrames_) * tuningHop) {
            tuning_->addFrame(re_.data(), im_.data());
            ++tuningFrames_;
        }
        if (chroma_->hasBand() && start == keyFrames_ * keyHop_) {
            chroma_->framePeaks(re_.data(), im_.data(), peaks_);
            evidence_.addFrame(re_.data(), im_.data());
            if (tuningSettled_ && !holdAllPeaks_)
                chroma_->addFrame(peaks_);
            else
                heldPeaks_.push_back(peaks_);
            ++keyFrames_;
        }
        if (!tuningSettled_ && tuningFrames_ == tuningMaxFrames)
            settleTuning();
        // Frames before the next start are never read again.
        const int64_t next = std::min(nextStart(), received_);
        // next is capped at received_ because the next start may lie beyond the data; the buffer's
        // end thus stays equal to received_.
        const size_t drop = size_t(std::max<int64_t>(0, next - sumsBase_));
        sumsStart_ += drop;
        sumsBase_ += int64_t(drop);
        // Erasing only once half the vector is dead keeps the moved samples about as few as the
        // dropped ones.
        if (sumsStart_ >= sums_.size() / 2) {
            sums_.erase(sums_.begin(), sums_.begin() + std::ptrdiff_t(sumsStart_));
            sumsStart_ = 0;
        }
    }
}

bool PitchStream::finish(int64_t frameCount, int32_t& root, int32_t& mode, float& confidence,
                         const std::vector<std::vector<KeyPeak>>* laterPeaks)
{
    root = 0;
    mode = 0;
    confidence = 0.0f;
    if (sampleRate_ <= 0 || frameCount <= pitchFrameLength - 1 || !chroma_->hasBand())
        return true;
    if (keyFrameHop(int32_t(std::min<int64_t>(frameCount, INT32_MAX))) != keyHop_)
        return false;
    // A clip too short for tuningMaxFrames frames settles here on those it had. Peaks under
    // holdKeyPeaks stay out of the result unless releaseHeldPeaks ran before.
    if (!tuningSettled_)
        settleTuning();
    if (laterPeaks != nullptr)
        for (const std::vector<KeyPeak>& peaks : *laterPeaks)
            chroma_->addFrame(peaks);
    chroma_->result(root, mode, confidence);
    return true;
}

KeyEstimate PitchStream::keyEstimate(const KeyEvidence* later) const
{
    // The rate is tested first: before begin it is 0 and chroma_ is null.
    if (sampleRate_ <= 0 || !chroma_->hasBand())
        return KeyEstimate {};
    KeyEvidence whole = evidence_;
    if (later != nullptr)
        whole.add(*later);
    return whole.estimate(tuningSettled_ && tuning_ ? tuning_->offset() : 0.0f);
}

} // namespace tandro
