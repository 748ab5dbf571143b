// The onset and pitch analysis of one stretch of a clip: the onset stream, the pitch stream and
// the waveform overview, fed the channel sums of the stretch's clip frames by a BlockFeeder, and a finish
// that hands what they made over as an AnalysisPart. A clip analysed on one thread is one
// stretch, from its start to its end; a clip split in two (ClipSplit) has one state per half,
// each on its own thread, and mergeHalves joins their parts. A state is one thread's at a
// time, but for pushOnset and pushPitch.
#pragma once

#include "analysis/band_onsets.hpp"
#include "analysis/key_detector.hpp"
#include "analysis/onset_stream.hpp"
#include "analysis/pitch_stream.hpp"
#include "analysis/waveform_overview.hpp"
#include "pipeline/analysis_part.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tandro {

class AnalysisState {
public:
    // Starts a stretch of a clip at `sampleRate` Hz (above 0) whose header states
    // `statedFrames` frames, from the clip's start to its end.
    void begin(int32_t sampleRate, int64_t statedFrames);

    // Right after begin: the stretch starts at onset frame `onsetFrame` and key frame
    // `keyFrame` (both above 0) instead, takes no tuning, and holds its key frames' peaks
    // for the part.
    void startAt(int64_t onsetFrame, int64_t keyFrame);

    // Right after begin: the stretch ends before key frame `keyFrame`, whose clip frames and
    // those after wait, and holds its key frames' peaks for the part. Onset frames go on being
    // made as the frames come in: whatever the stretch makes past the cut is left to the merge.
    void endBefore(int64_t keyFrame);
    // Undoes endBefore: the stretch goes on to the clip's end, and the peaks held go to the key.
    void reachClipEnd();

    // The first clip frame the stretch reads; the sums of the frames before are not needed.
    int64_t firstClipFrame() const { return std::min(onsetFrom_, keyFrom_); }

    // Whether every onset frame before `onsetFrame`, and (when the clip has a key) every key
    // frame before `keyFrame` and none after, has been made.
    bool madeFramesBefore(int64_t onsetFrame, int64_t keyFrame) const;

    // The channel sums (left + right) of clip frames [clipFrame, clipFrame + count), the clip's
    // frames in order; those before firstClipFrame() are skipped.
    void push(const float* sums, int64_t count, int64_t clipFrame);
    // push's parts apart, for a stretch from the clip's start: each touches its own stream only,
    // so one thread may run pushOnset while another runs pushPitch (OnsetWorker) and pushOverview.
    void pushOnset(const float* sums, int64_t count) { onset_.push(sums, count); }
    void pushPitch(const float* sums, int64_t count) { pitch_.push(sums, count); }
    void pushOverview(const float* sums, int64_t count, int64_t clipFrame);
    // The band onsets take the first seconds of a stretch from the clip's start (BandOnsets).
    void pushBands(const float* sums, int64_t count, int64_t clipFrame) { bands_.push(sums, count, clipFrame); }
    const BandOnsets& bands() const { return bands_; }

    // The stretch's part once the clip's `frameCount` frames were all pushed; for a stretch
    // that ends early, once the frames to its end were. False when a stretch that starts later
    // made no onset value of its own.
    bool finish(int64_t frameCount, AnalysisPart& part);

    // The clip's key, from a stretch that starts at the clip's start: its tuning and the key
    // frames it added as it went, then `heldPeaks` (the peaks of the clip's later key frames,
    // in order: those parts held). False when the hop chosen at begin is not the one the clip's
    // `frameCount` gives (see PitchStream::finish).
    // `laterEvidence`: the key estimate's sums over those later frames; `estimate` is the key
    // estimate of the whole clip (none when the key is not settled).
    bool finishKey(int64_t frameCount, const std::vector<std::vector<KeyPeak>>& heldPeaks,
                   const KeyEvidence& laterEvidence, int32_t& root, int32_t& mode, float& confidence,
                   KeyEstimate& estimate);

private:
    int32_t sampleRate_ = 0;
    OnsetStream onset_;
    PitchStream pitch_;
    WaveformOverview overview_;
    BandOnsets bands_;
    // The first clip frames the two streams read.
    int64_t onsetFrom_ = 0;
    int64_t keyFrom_ = 0;
    bool startsLater_ = false;
    bool endsEarly_ = false;
};

} // namespace tandro
