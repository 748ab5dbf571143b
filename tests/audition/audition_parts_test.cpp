// The beat clock and the loop grid: the arithmetic audition keeps time by.
#include "audition/beat_clock.hpp"
#include "audition/loop_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tandro;

namespace {
HostBeatInput rolling(int32_t bar, int32_t beat, double tick, double bpm)
{
    HostBeatInput in;
    in.playing = true;
    in.bbtValid = true;
    in.bar = bar;
    in.beat = beat;
    in.tick = tick;
    in.ticksPerBeat = 1920.0;
    in.beatsPerBar = 4.0;
    in.beatsPerMinute = bpm;
    return in;
}
} // namespace

TEST(BeatClock, FollowsTheHostAndSeesItsJumps)
{
    BeatClock clock;
    HostBeatInput at[3] = {rolling(2, 3, 960.0, 120.0), rolling(2, 4, 960.0, 120.0), rolling(1, 1, 0.0, 120.0)};
    at[0].frame = 312000;
    at[1].frame = 336000;
    at[2].frame = 0;
    // 48 kHz, 24000 frames = half a second = one beat at 120 BPM.
    BeatSpan a = clock.advance(at[0], 90.0, 24000, 48000.0);
    EXPECT_DOUBLE_EQ(a.startBeat, 6.5);
    EXPECT_EQ(a.bpm, 120.0);
    EXPECT_TRUE(a.jumped) << "the first block";
    BeatSpan b = clock.advance(at[1], 90.0, 24000, 48000.0);
    EXPECT_DOUBLE_EQ(b.startBeat, 7.5);
    EXPECT_FALSE(b.jumped);
    BeatSpan c = clock.advance(at[2], 90.0, 24000, 48000.0);
    EXPECT_TRUE(c.jumped) << "a loop back to bar 1";
    EXPECT_EQ(c.startBeat, 0.0);
}

// The host's reports against the clock's continuation: one block of 12000 frames at 48 kHz is a
// quarter of a second, half a beat at 120 BPM. Each case plays a steady bar 2 beat 1 for three
// blocks, then the blocks of `next`, each a report (beat position, tempo, metre, frame) and what the
// clock must make of it.
struct Report {
    double beat;        // beats from bar 1 beat 1
    double bpm;
    double beatsPerBar;
    int64_t frame;      // negative: the host gives none
    bool jumped;
    double startBeat;   // what the clock gives
};

HostBeatInput report(const Report& r)
{
    HostBeatInput in = rolling(1, 1, 0.0, r.bpm);
    in.beatsPerBar = r.beatsPerBar;
    const double whole = std::floor(r.beat);
    in.bar = static_cast<int32_t>(whole / r.beatsPerBar) + 1;
    in.beat = static_cast<int32_t>(whole - (in.bar - 1) * r.beatsPerBar) + 1;
    in.tick = (r.beat - whole) * in.ticksPerBeat;
    in.frame = r.frame;
    return in;
}

TEST(BeatClock, TellsAHostsSlipsFromItsRelocations)
{
    struct Case { const char* name; bool frames; std::vector<Report> next; };
    // Three steady blocks end at beat 5.5 and frame 36000 + 12000 x 3 = 72000.
    const Case cases[] = {
        {"next bar a block early, same beat, then back", true,
         {{9.5, 120, 4, 72000, false, 5.5}, {6.0, 120, 4, 84000, false, 6.0}, {6.5, 120, 4, 96000, false, 6.5}}},
        {"the same slip from a host without frames", false,
         {{9.5, 120, 4, -1, false, 5.5}, {6.0, 120, 4, -1, false, 6.0}}},
        {"a tick jittered for one block", true, {{5.62, 120, 4, 72000, false, 5.5}, {6.0, 120, 4, 84000, false, 6.0}}},
        {"a relocation: the frame jumps", true, {{41.0, 120, 4, 400000, true, 41.0}, {41.5, 120, 4, 412000, false, 41.5}}},
        {"a host loop back to bar 1", true, {{0.0, 120, 4, 0, true, 0.0}, {0.5, 120, 4, 12000, false, 0.5}}},
        {"a tempo change with a new position", true, {{7.0, 90, 4, 72000, true, 7.0}}},
        {"a metre change with a new position", true, {{6.0, 120, 3, 72000, true, 6.0}}},
        {"without frames a move that stays is taken a block later", false,
         {{41.0, 120, 4, -1, false, 5.5}, {41.5, 120, 4, -1, true, 41.5}, {42.0, 120, 4, -1, false, 42.0}}},
        {"a tempo ramp is followed without a jump", true, {{5.5, 118, 4, 72000, false, 5.5}, {5.99, 116, 4, 84000, false, 5.99}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatClock clock;
        for (int32_t b = 0; b < 3; ++b)
            clock.advance(report({4.0 + 0.5 * b, 120, 4, c.frames ? 36000 + 12000 * b : -1, false, 0}), 90.0, 12000,
                          48000.0);
        for (size_t i = 0; i < c.next.size(); ++i) {
            SCOPED_TRACE(i);
            const BeatSpan span = clock.advance(report(c.next[i]), 90.0, 12000, 48000.0);
            EXPECT_EQ(span.jumped, c.next[i].jumped);
            EXPECT_NEAR(span.startBeat, c.next[i].startBeat, 1e-9);
        }
    }
}

TEST(BeatClock, TellsTheSlipFromARelocationInAnyMetre)
{
    // The framework's one-block slip moves to the next bar, the beat unchanged: a whole bar ahead,
    // however many beats the host's bar holds. Steady blocks from beat 2 * metre (bar 3), a slip,
    // the report back on the continuation, then a real relocation in the same metre.
    for (const double metre : {2.0, 3.0, 5.0, 6.0, 7.0, 12.0}) {
        SCOPED_TRACE(metre);
        BeatClock clock;
        const double start = 2.0 * metre;
        for (int32_t b = 0; b < 3; ++b)
            clock.advance(report({start + 0.5 * b, 120, metre, 36000 + 12000 * b, false, 0}), 90.0, 12000, 48000.0);
        const Report next[] = {{start + 1.5 + metre, 120, metre, 72000, false, start + 1.5},
                               {start + 2.0, 120, metre, 84000, false, start + 2.0},
                               {start + 7.0 * metre, 120, metre, 500000, true, start + 7.0 * metre}};
        for (const Report& r : next) {
            const BeatSpan span = clock.advance(report(r), 90.0, 12000, 48000.0);
            EXPECT_EQ(span.jumped, r.jumped);
            EXPECT_NEAR(span.startBeat, r.startBeat, 1e-9);
        }
    }
}

TEST(BeatClock, RunsByItselfWithoutARollingPosition)
{
    struct Case { const char* name; HostBeatInput in; };
    HostBeatInput stopped = rolling(3, 1, 0.0, 120.0);
    stopped.playing = false;
    HostBeatInput noPosition = rolling(3, 1, 0.0, 120.0);
    noPosition.bbtValid = false;
    HostBeatInput noTicks = rolling(3, 1, 0.0, 120.0);
    noTicks.ticksPerBeat = 0.0;
    HostBeatInput nanTempo = rolling(3, 1, 0.0, std::numeric_limits<double>::quiet_NaN());
    const Case cases[] = {{"stopped", stopped}, {"no position", noPosition}, {"no ticks", noTicks}, {"NaN tempo", nanTempo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatClock clock;
        BeatSpan first = clock.advance(c.in, 90.0, 48000, 48000.0);
        EXPECT_EQ(first.startBeat, 0.0);
        EXPECT_EQ(first.bpm, 90.0);
        EXPECT_TRUE(first.jumped);
        BeatSpan second = clock.advance(c.in, 90.0, 48000, 48000.0);
        EXPECT_DOUBLE_EQ(second.startBeat, 1.5);
        EXPECT_FALSE(second.jumped);
    }

    // A transport that starts rolling takes over: a jump to its position.
    BeatClock clock;
    clock.advance(stopped, 90.0, 48000, 48000.0);
    BeatSpan host = clock.advance(rolling(3, 1, 0.0, 120.0), 90.0, 256, 48000.0);
    EXPECT_TRUE(host.jumped);
    EXPECT_EQ(host.startBeat, 8.0);
    // restart() begins the own clock at beat 0 again.
    clock.restart();
    EXPECT_EQ(clock.advance(stopped, 100.0, 256, 48000.0).startBeat, 0.0);
}

TEST(LoopGrid, WholeBarsFromTheFirstBeat)
{
    // `length` 0: beats x frames per beat, rounded.
    struct Case { const char* name; int64_t frames; int32_t rate; double bpm, first; int32_t bar, beats; int64_t start, length; };
    const Case cases[] = {
        {"exact four bars", 48000 * 8, 48000, 120.0, 0.0, 4, 16, 0, 0},
        {"first beat late: 15 beats make three bars", 441000, 44100, 100.0, 0.61, 4, 12, 26901, 0},
        {"the same in triple metre: five bars", 441000, 44100, 100.0, 0.61, 3, 15, 26901, 0},
        {"a few ms short of the last beat: ends at the clip's end", 48000 * 8 - 100, 48000, 120.0, 0.0, 4, 16, 0,
         48000 * 8 - 100},
        {"a twelfth of a beat short: ends at the clip's end", 48000 * 8 - 2000, 48000, 120.0, 0.0, 4, 16, 0,
         48000 * 8 - 2000},
        {"a fifth of a beat short: the last bar goes", 48000 * 8 - 4800, 48000, 120.0, 0.0, 4, 12, 0, 0},
        {"shorter than a bar: its whole beats", 48000 * 3 / 2 + 100, 48000, 120.0, 0.0, 4, 3, 0, 0},
        {"less than one beat", 20000, 48000, 120.0, 0.0, 4, 0, 0, 0},
        {"first beat past the end", 48000, 48000, 120.0, 2.0, 4, 0, 0, 0},
        {"no tempo", 48000, 48000, 0.0, 0.0, 4, 0, 0, 0},
        {"NaN first beat", 48000, 48000, 120.0, std::nan(""), 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopGrid g = loopGridOf(c.frames, c.rate, c.bpm, c.first, c.bar);
        EXPECT_EQ(g.beats, c.beats);
        if (c.beats > 0) {
            const int64_t length = c.length > 0 ? c.length : std::llround(c.beats * 60.0 / c.bpm * c.rate);
            EXPECT_EQ(g.startFrame, c.start);
            EXPECT_EQ(g.lengthFrames, length);
            EXPECT_LE(g.startFrame + g.lengthFrames, c.frames) << "never past the clip's end";
            EXPECT_DOUBLE_EQ(g.framesPerBeat, static_cast<double>(length) / c.beats);
        }
    }
}

TEST(LoopGrid, TripleMetreFromTheName)
{
    struct Case { const char* path; int32_t bar; };
    const Case cases[] = {
        {"/loops/Waltz Strings 90.wav", 3}, {"/loops/jazz_3-4_120bpm.wav", 3}, {"/loops/brush 3_4 kit.flac", 3},
        {"/loops/house 124.wav", 4},        {"/loops/take 13-45.wav", 4},      {"/3-4/house 124.wav", 4},
        {"", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(barBeatsOfName(c.path), c.bar) << c.path;
}

TEST(LoopGrid, BeatsWrapIntoTheLoop)
{
    EXPECT_DOUBLE_EQ(beatInLoop(17.25, 16), 1.25);
    EXPECT_DOUBLE_EQ(beatInLoop(-0.5, 16), 15.5);
    EXPECT_DOUBLE_EQ(beatInLoop(32.0, 16), 0.0);
    EXPECT_EQ(beatInLoop(std::nan(""), 16), 0.0);
    EXPECT_EQ(beatInLoop(3.0, 0), 0.0);
}
