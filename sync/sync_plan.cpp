/*
 * Turns the host's state, the settings and two clip records into a plan. recomputePlan picks the
 * target, then gets each slot's ratio through workingTempo and foldedRatio; averageTempo reads
 * clips through workingTempo too, so both agree on a clip's tempo. No state is kept here: the
 * revision counter lives in the caller's plan.
 */
#include "sync/sync_plan.hpp"

#include "analysis/tempo_range.hpp"

#include <cmath>

namespace tandro {

float workingTempo(const ClipAnalysis& clip)
{
    if (!clip.hasAnalysis)
        return 0.0f;
    if (clip.bpm > 1.0f)
        return clip.bpm;
    return clip.detectedBpm > 1.0f ? clip.detectedBpm : 0.0f;
}

float foldedRatio(float targetBpm, float clipBpm)
{
    double q = static_cast<double>(targetBpm) / static_cast<double>(clipBpm);
    // The positive range test also catches NaN and infinity from odd tempos.
    if (!(q > 0.0) || std::isinf(q))
        return 1.0f;
    // A target of 170 over a clip at 80 gives 2.125, halved to 1.0625; 60 over 100 gives 0.6,
    // doubled to 1.2. Zero or infinity would loop forever here, hence the test above.
    while (q < 0.75)
        q *= 2.0;
    while (q > 1.5)
        q *= 0.5;
    return static_cast<float>(q);
}

PlanInputs planInputsWithoutHost(const SyncSettings& settings)
{
    PlanInputs in;
    in.hostTempo = 0.0f;
    in.hostPlaying = false;
    in.hostBeatsPerBar = 4;
    in.hostBeatType = 4;
    in.projectBpm = settings.get(SyncSetting::projectBpm);
    in.shiftA = settings.get(SyncSetting::shiftA);
    in.shiftB = settings.get(SyncSetting::shiftB);
    in.followProject = settings.get(SyncSetting::followProject);
    return in;
}

// Revision counts too, so recomputing from unchanged inputs still yields an unequal plan.
bool operator==(const SyncPlan& a, const SyncPlan& b)
{
    return a.hostBpm == b.hostBpm && a.targetBpm == b.targetBpm && a.shiftA == b.shiftA && a.shiftB == b.shiftB &&
           a.ratio[0] == b.ratio[0] && a.ratio[1] == b.ratio[1] && a.playing == b.playing &&
           a.loaded[0] == b.loaded[0] && a.loaded[1] == b.loaded[1] && a.followHost == b.followHost &&
           a.beatsPerBar == b.beatsPerBar && a.beatType == b.beatType && a.revision == b.revision;
}

void recomputePlan(SyncPlan& plan, const PlanInputs& in, const ClipAnalysis clips[2])
{
    const float h = in.hostTempo;
    const bool follow = in.followProject > 0.5f;
    plan.hostBpm = h;
    plan.targetBpm = (h > 1.0f && follow) ? h : in.projectBpm;
    plan.followHost = follow;
    plan.playing = in.hostPlaying;
    plan.beatsPerBar = in.hostBeatsPerBar;
    plan.beatType = in.hostBeatType;
    // Added as unsigned because signed overflow would be undefined.
    plan.revision = static_cast<int32_t>(static_cast<uint32_t>(plan.revision) + 1u);
    for (int s = 0; s < 2; ++s) {
        plan.loaded[s] = clips[s].hasAnalysis;
        const float tempo = workingTempo(clips[s]);
        plan.ratio[s] = tempo > 0.0f ? foldedRatio(plan.targetBpm, tempo) : 1.0f;
    }
    plan.shiftA = in.shiftA;
    plan.shiftB = in.shiftB;
}

void correctClipTempo(ClipAnalysis& clip, TempoSource& source, float bpm)
{
    // Written out so that NaN takes the documented path: !(NaN < max) gives the maximum.
    float chosen = bpm < maxTempoBpm ? bpm : maxTempoBpm;
    chosen = chosen > minTempoBpm ? chosen : minTempoBpm;
    // Must run before the assignment below, and compares the clamped value, not the requested one.
    if (chosen != clip.bpm)
        source = TempoSource::user;
    clip.bpm = chosen;
}

float averageTempo(const ClipAnalysis clips[2])
{
    const bool a = clips[0].hasAnalysis != 0;
    const bool b = clips[1].hasAnalysis != 0;
    float x;
    // Tempos of 90 and 160 give 120. An analysed clip without a usable tempo makes the product 0,
    // which the test below turns into no average.
    if (a && b)
        x = std::sqrt(workingTempo(clips[0]) * workingTempo(clips[1]));
    else if (a)
        x = workingTempo(clips[0]);
    else if (b)
        x = workingTempo(clips[1]);
    else
        return 0.0f;
    if (!(x > 1.0f))
        return 0.0f;
    x = x < maxTempoBpm ? x : maxTempoBpm;
    return x > minTempoBpm ? x : minTempoBpm;
}

} // namespace tandro
