// The choice of the tempo in use from the analysis, its candidates, the clip's length and what
// the file states.
#include "pipeline/tempo_in_use.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tandro;

namespace {

// An analysis of a clip of `durationSec` whose candidates are `candidates` (strongest first), each
// with its grid starting on the clip's start unless `offBeat`.
TempoEvidence evidence(float durationSec, std::vector<TempoCandidate> candidates, bool reliable,
                       bool offBeat = false)
{
    TempoEvidence e;
    e.detectedBpm = candidates.empty() ? 120.0f : candidates.front().bpm;
    e.analysisReliable = reliable;
    e.analysisConfidence = reliable ? 0.5f : 0.3f;
    e.durationSec = durationSec;
    e.candidates = std::move(candidates);
    for (const TempoCandidate& c : e.candidates)
        e.candidateFirstBeatSec.push_back(offBeat ? 0.3f * 60.0f / c.bpm : 0.004f);
    return e;
}

TempoCandidate candidate(float bpm, float score) { return TempoCandidate{bpm, score}; }

// Band onsets of drums at `bpm` over `seconds`: per beat, 'k' a kick (low band), 's' a snare (mid
// band), '.' nothing, the pattern repeated.
void drums(TempoEvidence& e, double bpm, const char* beats, double seconds)
{
    e.bandRate = 11025.0 / 128.0;
    const size_t n = size_t(seconds * e.bandRate);
    e.lowOnsets.assign(n, 0.0f);
    e.midOnsets.assign(n, 0.0f);
    const size_t steps = std::char_traits<char>::length(beats);
    for (size_t k = 0;; ++k) {
        const size_t i = size_t(double(k) * 60.0 / bpm * e.bandRate + 0.5);
        if (i >= n)
            break;
        if (beats[k % steps] == 'k')
            e.lowOnsets[i] = 1.0f;
        else if (beats[k % steps] == 's')
            e.midOnsets[i] = 1.0f;
    }
}

} // namespace

TEST(TempoInUse, EachSourceWinsWhereItsEvidenceHolds)
{
    struct Case {
        const char* what;
        TempoEvidence e;
        float tagged, named;
        float bpm;
        TempoSource source;
        bool reliable;
    };
    // 1.92 s is 4 beats at 125 BPM; 3.75 s is 8 beats at 128.
    const Case cases[] = {
        {"a 1-bar loop read at 76: its runner-up fits the length; the estimate's own peak, at 3:5, "
         "is no metre's other count of it: unsure",
         evidence(1.92f, {candidate(76.0f, 1.0f), candidate(124.2f, 0.8f)}, false), 0, 0, 125.0f,
         TempoSource::loopLength, false},
        {"a 1-bar loop read at 83: its runner-up fits the length, the estimate a 2:3 count of it",
         evidence(1.92f, {candidate(83.0f, 1.0f), candidate(124.2f, 0.8f)}, false), 0, 0, 125.0f,
         TempoSource::loopLength, true},
        {"the estimate fits: refined by the length",
         evidence(3.75f, {candidate(127.6f, 1.0f), candidate(85.0f, 0.6f)}, true), 0, 0, 128.0f,
         TempoSource::loopLength, true},
        {"a weak peak that fits is no loop tempo",
         evidence(1.92f, {candidate(76.0f, 1.0f), candidate(124.2f, 0.3f)}, false), 0, 0, 76.0f,
         TempoSource::analysis, false},
        {"an excerpt that fits by chance but starts off the beat",
         evidence(1.92f, {candidate(76.0f, 1.0f), candidate(124.2f, 0.8f)}, false, true), 0, 0, 76.0f,
         TempoSource::analysis, false},
        {"a short clip whose length fits no candidate, another reading close, is unsure",
         evidence(5.1f, {candidate(101.0f, 1.0f), candidate(77.0f, 0.7f)}, true), 0, 0, 101.0f,
         TempoSource::analysis, false},
        {"a short clip whose length fits no candidate, no other reading close, keeps its verdict",
         evidence(5.1f, {candidate(101.0f, 1.0f), candidate(151.5f, 0.45f)}, true), 0, 0,
         101.0f, TempoSource::analysis, true},
        {"a long clip keeps the analysis and its verdict",
         evidence(95.0f, {candidate(101.0f, 1.0f)}, true), 0, 0, 101.0f, TempoSource::analysis, true},
        {"a clip over 30 s is no loop",
         evidence(31.0f, {candidate(127.6f, 1.0f)}, true), 0, 0, 127.6f, TempoSource::analysis, true},
        {"tags that agree with a candidate",
         evidence(95.0f, {candidate(101.0f, 1.0f), candidate(87.2f, 0.4f)}, true), 87.0f, 0, 87.0f,
         TempoSource::tags, true},
        {"tags in the octave family of the estimate",
         evidence(95.0f, {candidate(87.0f, 1.0f)}, true), 174.0f, 0, 174.0f, TempoSource::tags, true},
        {"tags before the name",
         evidence(95.0f, {candidate(87.0f, 1.0f)}, true), 174.0f, 87.0f, 174.0f, TempoSource::tags, true},
        {"the name when there are no tags",
         evidence(95.0f, {candidate(87.0f, 1.0f)}, true), 0, 174.0f, 174.0f, TempoSource::fileName, true},
        {"a rounded stated tempo refined by the loop's length",
         evidence(3.75f, {candidate(90.0f, 1.0f), candidate(127.9f, 0.5f)}, false), 0, 128.0f, 128.0f,
         TempoSource::fileName, true},
        {"a rounded stated tempo refined by the length alone: arithmetic, not sure",
         evidence(3.75f, {candidate(90.0f, 1.0f)}, false), 0, 128.0f, 128.0f, TempoSource::fileName, false},
        {"a stated tempo only the length backs",
         evidence(3.7515f, {candidate(90.0f, 1.0f)}, true), 0, 128.0f, float(60.0 * 8 / 3.7515),
         TempoSource::fileName, false},
        {"a stated tempo against a confident analysis: the analysis stays, unsure",
         evidence(95.0f, {candidate(101.0f, 1.0f), candidate(87.2f, 0.2f)}, true), 160.0f, 0, 101.0f,
         TempoSource::analysis, false},
        {"a stated tempo with nothing to back it and an unsure analysis",
         evidence(95.0f, {candidate(101.0f, 1.0f)}, false), 140.0f, 0, 140.0f, TempoSource::tags, false},
    };
    for (const Case& c : cases) {
        TempoEvidence e = c.e;
        e.taggedBpm = c.tagged;
        e.namedBpm = c.named;
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 1e-3f) << c.what;
        EXPECT_EQ(chosen.source, c.source) << c.what;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.what;
        EXPECT_EQ(chosen.keptOutBpm, 0.0f) << c.what;
    }
}

TEST(TempoInUse, AnotherCountOfTheBarsStatedIsKeptOut)
{
    struct Case {
        const char* what;
        TempoEvidence e;
        float tagged, named;
        float bpm;
        TempoSource source;
    };
    // 3.75 s is 8 beats at 128, 6 at 96, 12 at 192.
    const TempoEvidence loop = evidence(3.75f, {candidate(127.6f, 1.0f), candidate(96.1f, 0.4f)}, true);
    const Case cases[] = {
        {"a name 3:4 off a loop", loop, 0, 96.0f, 128.0f, TempoSource::loopLength},
        {"tags 3:2 off a loop", loop, 192.0f, 0, 128.0f, TempoSource::loopLength},
        {"tags 4:3 off a loop", loop, 170.67f, 0, 128.0f, TempoSource::loopLength},
        {"a name 2:3 off a confident estimate of a song",
         evidence(95.0f, {candidate(120.0f, 1.0f)}, true), 0, 80.0f, 120.0f, TempoSource::analysis},
    };
    for (const Case& c : cases) {
        TempoEvidence e = c.e;
        e.taggedBpm = c.tagged;
        e.namedBpm = c.named;
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 1e-3f) << c.what;
        EXPECT_EQ(chosen.source, c.source) << c.what;
        EXPECT_FALSE(chosen.reliable) << c.what;
        EXPECT_EQ(chosen.keptOutBpm, c.tagged > 0.0f ? c.tagged : c.named) << c.what;
    }
}

TEST(TempoInUse, NoPulseNoSureTempoFromTheName)
{
    TempoEvidence noise = evidence(2.0f, {candidate(120.0f, 1.0f), candidate(90.0f, 0.9f)}, false);
    noise.analysisConfidence = 0.05f;
    TempoEvidence silence = evidence(2.0f, {}, false);
    silence.analysisConfidence = 0.0f;
    for (TempoEvidence* e : {&noise, &silence}) {
        e->namedBpm = 120.0f;
        const TempoInUse chosen = chooseTempoInUse(*e);
        EXPECT_EQ(chosen.bpm, 120.0f);
        EXPECT_EQ(chosen.source, TempoSource::fileName);
        EXPECT_FALSE(chosen.reliable);
    }
}

TEST(TempoInUse, TheDrumsDecideTheOctaveOfALoop)
{
    // 5.647 s holds 8 beats at 85 and 16 at 170; the prior put 85 first.
    const float length = float(8 * 60.0 / 85.0);
    struct Case {
        const char* what;
        const char* beatsAt170;
        float bpm;
        bool reliable;
    };
    const Case cases[] = {
        {"kick and snare alternate at 170: the beat is 170", "ksks", 170.0f, true},
        {"a snare once a bar of 170: the drums do not rule 170 out, the prior's 85 stays, unsure", "k.s.", 85.0f,
         false},
        {"no drums: the prior's reading, unsure", "....", 85.0f, false},
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(length, {candidate(85.0f, 1.0f), candidate(170.0f, 0.6f)}, true);
        drums(e, 170.0, c.beatsAt170, length);
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 1e-2f) << c.what;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << c.what;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.what;
    }
}

TEST(TempoInUse, TheLoopTempoIsAWholeNumberOfBeatsInTheLength)
{
    // 2 s: 4 beats at 120, 3 at 90, 6 at 180.
    EXPECT_NEAR(nearestLoopTempo(121.0, 2.0), 120.0, 1e-9);
    EXPECT_NEAR(nearestLoopTempo(89.0, 2.0), 90.0, 1e-9);
    EXPECT_NEAR(nearestLoopTempo(178.0, 2.0), 180.0, 1e-9);
    EXPECT_EQ(nearestLoopTempo(105.0, 2.0), 0.0) << "3.5 beats";
    EXPECT_EQ(nearestLoopTempo(124.0, 2.0), 0.0) << "3 % off";
    EXPECT_EQ(nearestLoopTempo(118.2, 2.0), 0.0) << "1.5 % off";
    EXPECT_EQ(nearestLoopTempo(120.0, 0.0), 0.0);
    EXPECT_EQ(nearestLoopTempo(120.0, 32.0), 0.0) << "longer than a loop";
}

TEST(TempoInUse, AShortBreakCutOffItsBarKeepsTheTempoItsHitsKeep)
{
    // 1.65 s: four beats at 150 BPM and 3 % more; the estimate read 100.
    TempoEvidence e = evidence(1.65f, {candidate(100.0f, 1.0f), candidate(150.4f, 0.7f)}, false);
    const TempoInUse plain = chooseTempoInUse(e);
    EXPECT_EQ(plain.source, TempoSource::analysis) << "no onsets to check the hits against";
    drums(e, 300.0, "k.sk.ks.", 1.65);
    const TempoInUse chosen = chooseTempoInUse(e);
    EXPECT_NEAR(chosen.bpm, 150.0f, 1.0f);
    EXPECT_EQ(chosen.source, TempoSource::loopLength);
    EXPECT_FALSE(chosen.reliable) << "the length fits only loosely";
    e.durationSec = 3.4f;
    EXPECT_EQ(chooseTempoInUse(e).source, TempoSource::analysis) << "longer than a short break";
}

TEST(TempoInUse, ABarePulseRulesTheLevelAboveOut)
{
    // 8 s: 12 beats at 90, 24 at 180. A click on each beat at 90, nothing between: sure. The same
    // with hats between the clicks (a half-time groove): 180 stays possible, unsure.
    for (const bool hats : {false, true}) {
        TempoEvidence e = evidence(8.0f, {candidate(90.0f, 1.0f), candidate(180.0f, 0.6f)}, true);
        drums(e, 90.0, "k", 8.0);
        e.highOnsets.assign(e.lowOnsets.size(), 0.0f);
        if (hats) {
            TempoEvidence between = e;
            drums(between, 180.0, ".k", 8.0);
            e.highOnsets = between.lowOnsets;
        }
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, 90.0f, 1e-3f) << hats;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << hats;
        EXPECT_EQ(chosen.reliable, !hats) << hats;
    }
}

TEST(TempoInUse, AReadingNoMetreGivesKeepsALoopUnsure)
{
    // 9.47 s: 12 beats at 76.03, and a click on each of them alone (the drums rule both neighbours
    // out). A reading as strong at 5:3 (a loop of fifteen beats counted as twelve) leaves it
    // unsure; at 3:2 (another count of the same bars) or weak it does not.
    struct Case {
        const char* what;
        float rivalBpm, rivalScore;
        bool reliable;
    };
    const Case cases[] = {
        {"5:3, as strong", 126.7f, 0.71f, false},
        {"5:4, as strong", 95.0f, 0.6f, false},
        {"5:3, weak", 126.7f, 0.3f, true},
        {"3:2, as strong", 114.0f, 0.8f, true},
        {"the octave above, as strong", 152.0f, 0.9f, true},
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(9.47f, {candidate(76.02f, 1.0f), candidate(c.rivalBpm, c.rivalScore)}, true);
        drums(e, 60.0 * 12 / 9.47, "k", 9.47);
        e.highOnsets.assign(e.lowOnsets.size(), 0.0f);
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, 76.03f, 1e-2f) << c.what;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << c.what;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.what;
    }
}

TEST(TempoInUse, AShortBreakNoPeakHoldsTakesTheWholeBarTempoItsHitsKeep)
{
    // 2.7 s: eight beats at 177.8 BPM (cut 1.2 % long of eight at 180), snare hits on sixteenths; the
    // autocorrelation's peaks (too few periods) lie nowhere near.
    struct Case {
        const char* what;
        double hitsPerMinute; // the snare's sixteenths
        float estimate;
        float bpm;
        TempoSource source;
    };
    const Case cases[] = {
        {"sixteenths at 180, the estimate 3:2 off: the length's 8 beats at the hits' tempo", 720.0, 112.0f, 180.0f,
         TempoSource::loopLength},
        {"the same, the estimate at half: the length says nothing of the octave", 720.0, 90.0f, 90.0f,
         TempoSource::analysis},
        {"sixteenths at 160: no whole bar of the length within 5 %", 640.0, 112.0f, 112.0f, TempoSource::analysis},
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(2.7f, {candidate(c.estimate, 1.0f), candidate(c.estimate * 0.67f, 0.9f)}, false);
        drums(e, c.hitsPerMinute, "s", 2.7);
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 1.0f) << c.what;
        EXPECT_EQ(chosen.source, c.source) << c.what;
        EXPECT_FALSE(chosen.reliable) << c.what;
    }
}

TEST(TempoInUse, ASwungOneBarBreakKeepsItsGrid)
{
    // 1.76 s: one bar at 138 BPM and 22 ms of padding; the autocorrelation's peaks fit no whole
    // bar of it. Kick and snare on sixteenths 0, 3, 4, 7, 8, 10, 13, 14, the odd ones `late`.
    struct Case {
        const char* what;
        double late; // sixteenths
    };
    const Case cases[] = {{"straight", 0.0}, {"a light swing", 0.16}, {"a heavy swing", 0.32}};
    const double sixteenth = 15.0 / 138.0;
    const int steps[] = {0, 3, 4, 7, 8, 10, 13, 14};
    for (const Case& c : cases) {
        TempoEvidence e = evidence(1.76f, {candidate(73.8f, 1.0f), candidate(111.1f, 0.77f), candidate(97.3f, 0.6f)},
                                   false);
        drums(e, 138.0, ".", 1.76);
        for (const int s : steps) {
            const double at = 0.004 + sixteenth * (s + (s % 2 ? c.late : 0.0));
            (s % 4 == 0 ? e.lowOnsets : e.midOnsets)[size_t(at * e.bandRate + 0.5)] = 1.0f;
        }
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, 138.0f, 1.5f) << c.what;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << c.what;
        EXPECT_FALSE(chosen.reliable) << c.what;
    }
}

TEST(TempoInUse, ALoopInFivesOrSevensIsUnsureOfItsOctave)
{
    // A confident estimate with its half as the runner-up, neither a whole-bar count of the length
    // in four or three; the drums per beat ('k' kick, 's' snare, '.' nothing), none when not known.
    struct Case {
        const char* what;
        float durationSec, bpm;
        const char* drumsPerBeat;
        bool reliable;
    };
    const Case cases[] = {
        {"four bars of 5/8 counted in eighths: 20 beats", 8.11f, 148.0f, nullptr, false},
        {"two bars of 5/8 counted in eighths: 10 beats", 3.85f, 155.8f, nullptr, false},
        {"two bars of 15/16 counted in eighths: 15 beats", 6.1f, 147.76f, nullptr, false},
        {"four bars of 7/8 counted in quarters: 14 beats", 9.88f, 85.0f, nullptr, false},
        {"20.7 beats: no whole number", 8.4f, 148.0f, nullptr, true},
        {"40 beats, longer than a loop", 30.4f, 79.0f, nullptr, true},
        {"two bars of 5/4 whose drums repeat by the bar", 6.0f, 100.0f, "ks.s.", false},
        {"two bars of 7/4 whose drums repeat by the bar", 8.4f, 100.0f, "k.s.ks.", false},
        {"a steady pulse cut to ten beats is no loop in fives", 6.0f, 100.0f, "k", true},
        {"a groove in four cut to ten beats is no loop in fives", 6.0f, 100.0f, "ksks", true},
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(c.durationSec, {candidate(c.bpm, 1.0f), candidate(c.bpm / 2, 0.8f)}, true);
        if (c.drumsPerBeat != nullptr)
            drums(e, c.bpm, c.drumsPerBeat, c.durationSec);
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_FLOAT_EQ(chosen.bpm, c.bpm) << c.what;
        EXPECT_EQ(chosen.source, TempoSource::analysis) << c.what;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.what;
    }
}

TEST(TempoInUse, ThirtySecondsOfAReadingMakeTheLevelAboveTheBeat)
{
    // 5.647 s holds 8 beats at 85 and 16 at 170; the prior put 85 first. A half-time snare at 170
    // (the snare once a bar) and hats: in sixteenths of 85 the drums cannot tell 85 from 170; rolls
    // or kicks between those sixteenths are thirty-seconds of 85, sixteenths of 170.
    const float loopSec = float(8 * 60.0 / 85.0);
    struct Case {
        const char* what;
        const char* hatsPerThirtySecondOf85; // 'h' a hat, '.' none
        float durationSec;
        float bpm;
        TempoSource source;
        bool reliable;
    };
    const Case cases[] = {
        {"hats in sixteenths of 85: the prior's reading stays", "h.h.h.h.", loopSec, 85.0f, TempoSource::loopLength,
         false},
        {"a roll every beat: 170", "h.h.hhhh", loopSec, 170.0f, TempoSource::loopLength, false},
        {"the same in a clip that is no loop: the estimate's double, unsure", "h.h.hhhh", 7.3f, 170.0f,
         TempoSource::analysis, false},
        {"no loop, hats in sixteenths: the estimate stays as sure as it was", "h.h.h.h.", 7.3f, 85.0f,
         TempoSource::analysis, true},
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(c.durationSec, {candidate(85.0f, 1.0f), candidate(170.0f, 0.6f)}, true);
        drums(e, 170.0, "k.s.", c.durationSec);
        TempoEvidence hats = e;
        std::string asKicks = c.hatsPerThirtySecondOf85;
        std::replace(asKicks.begin(), asKicks.end(), 'h', 'k');
        drums(hats, 85.0 * 8.0, asKicks.c_str(), c.durationSec);
        e.highOnsets.assign(e.lowOnsets.size(), 0.0f);
        for (size_t i = 0; i < e.highOnsets.size() && i < hats.lowOnsets.size(); ++i)
            e.highOnsets[i] = hats.lowOnsets[i] > 0.0f ? 1.0f : 0.0f;
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 0.05f) << c.what;
        EXPECT_EQ(chosen.source, c.source) << c.what;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.what;
    }
}

TEST(TempoInUse, OnlyClearlyAlternatingDrumsMakeTheLevelAboveSure)
{
    // 5.647 s: 8 beats at 85, 16 at 170; the prior put 85 first. Kick and snare alternate on the
    // beats of 170, the mid band clean on the kicks or with a little on them too, so that the
    // off-beats of 85 hold a little less than its beats (as hats in eighths reaching the mid band
    // beside kicks on the "and"s of 85 look): 170 either way, sure only when they alternate
    // clearly.
    const float length = float(8 * 60.0 / 85.0);
    struct Case {
        float midOnKicks;
        bool reliable;
    };
    const Case cases[] = {{0.0f, true}, {0.11f, false}};
    for (const Case& c : cases) {
        TempoEvidence e = evidence(length, {candidate(85.0f, 1.0f), candidate(170.0f, 0.6f)}, true);
        drums(e, 170.0, "ks", length);
        for (size_t i = 0; i < e.lowOnsets.size(); ++i)
            if (e.lowOnsets[i] > 0.0f)
                e.midOnsets[i] = c.midOnKicks;
        // Something on every value: no bare pulse, the level above stays possible.
        e.highOnsets.assign(e.lowOnsets.size(), 0.5f);
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, 170.0f, 1e-2f) << c.midOnKicks;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << c.midOnKicks;
        EXPECT_EQ(chosen.reliable, c.reliable) << c.midOnKicks;
    }
}

TEST(TempoInUse, APulseNothingDividesIsTheEighthsOfTheLevelBelow)
{
    // 5.647 s holds 8 beats at 85 and 16 at 170; the prior put 170 first. Per beat of 170, what
    // each band holds ('x' a hit, '.' nothing), and whether the off-beats of 170 hold hats too.
    const float length = float(8 * 60.0 / 85.0);
    struct Case {
        const char* what;
        const char* low;
        const char* mid;
        const char* high;
        bool hatsBetween;
        float bpm;
    };
    const Case cases[] = {
        {"kick and snare on the beats of 85, hats in its eighths, nothing between: 85", "x...", "..x.", "xxxx", false,
         85.0f},
        {"hats between the beats of 170 too: the prior's 170 stays", "x...", "..x.", "xxxx", true, 170.0f},
        {"kick and snare alternate on the beats of 170: 170 stays", "x.x.", ".x.x", "xxxx", false, 170.0f},
        {"a bare pulse, every beat of 170 alike: 170 stays", "xxxx", "....", "xxxx", false, 170.0f},
    };
    const auto place = [](std::vector<float>& band, double rate, double bpm, const char* hits) {
        const size_t steps = std::char_traits<char>::length(hits);
        for (size_t k = 0;; ++k) {
            const size_t i = size_t(double(k) * 60.0 / bpm * rate + 0.5);
            if (i >= band.size())
                break;
            if (hits[k % steps] == 'x')
                band[i] = 1.0f;
        }
    };
    for (const Case& c : cases) {
        TempoEvidence e = evidence(length, {candidate(170.0f, 1.0f), candidate(85.0f, 0.6f)}, true);
        drums(e, 170.0, "....", length);
        e.highOnsets.assign(e.lowOnsets.size(), 0.0f);
        place(e.lowOnsets, e.bandRate, 170.0, c.low);
        place(e.midOnsets, e.bandRate, 170.0, c.mid);
        place(e.highOnsets, e.bandRate, 170.0, c.high);
        if (c.hatsBetween)
            place(e.highOnsets, e.bandRate, 340.0, ".x");
        const TempoInUse chosen = chooseTempoInUse(e);
        EXPECT_NEAR(chosen.bpm, c.bpm, 1e-2f) << c.what;
        EXPECT_EQ(chosen.source, TempoSource::loopLength) << c.what;
        if (c.bpm == 85.0f) {
            EXPECT_FALSE(chosen.reliable) << c.what;
        }
    }
}
