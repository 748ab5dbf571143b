// The beat clock and the loop grid: the arithmetic audition keeps time by.
#include "audition/beat_clock.hpp"
#include "audition/loop_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    // 48 kHz, 24000 frames = half a second = one beat at 120 BPM.
    BeatSpan a = clock.advance(rolling(2, 3, 960.0, 120.0), 90.0, 24000, 48000.0);
    EXPECT_DOUBLE_EQ(a.startBeat, 6.5);
    EXPECT_EQ(a.bpm, 120.0);
    EXPECT_TRUE(a.jumped) << "the first block";
    BeatSpan b = clock.advance(rolling(2, 4, 960.0, 120.0), 90.0, 24000, 48000.0);
    EXPECT_DOUBLE_EQ(b.startBeat, 7.5);
    EXPECT_FALSE(b.jumped);
    BeatSpan c = clock.advance(rolling(1, 1, 0.0, 120.0), 90.0, 24000, 48000.0);
    EXPECT_TRUE(c.jumped) << "a loop back to bar 1";
    EXPECT_EQ(c.startBeat, 0.0);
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

TEST(LoopGrid, WholeBeatsFromTheFirstBeat)
{
    struct Case { const char* name; int64_t frames; int32_t rate; double bpm, first; int32_t beats; int64_t start; };
    const Case cases[] = {
        {"exact four bars", 48000 * 8, 48000, 120.0, 0.0, 16, 0},
        {"first beat late, part beat at the end", 441000, 44100, 100.0, 0.61, 15, 26901},
        {"a few ms short of the last beat", 48000 * 8 - 100, 48000, 120.0, 0.0, 16, 0},
        {"a tenth of a beat short", 48000 * 8 - 2400, 48000, 120.0, 0.0, 15, 0},
        {"less than one beat", 20000, 48000, 120.0, 0.0, 0, 0},
        {"first beat past the end", 48000, 48000, 120.0, 2.0, 0, 0},
        {"no tempo", 48000, 48000, 0.0, 0.0, 0, 0},
        {"NaN first beat", 48000, 48000, 120.0, std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopGrid g = loopGridOf(c.frames, c.rate, c.bpm, c.first);
        EXPECT_EQ(g.beats, c.beats);
        if (c.beats > 0) {
            EXPECT_EQ(g.startFrame, c.start);
            EXPECT_NEAR(g.framesPerBeat, 60.0 / c.bpm * c.rate, 0.5 / c.beats);
            EXPECT_EQ(g.lengthFrames, std::llround(c.beats * 60.0 / c.bpm * c.rate));
        }
    }
}

TEST(LoopGrid, BeatsWrapIntoTheLoop)
{
    EXPECT_DOUBLE_EQ(beatInLoop(17.25, 16), 1.25);
    EXPECT_DOUBLE_EQ(beatInLoop(-0.5, 16), 15.5);
    EXPECT_DOUBLE_EQ(beatInLoop(32.0, 16), 0.0);
    EXPECT_EQ(beatInLoop(std::nan(""), 16), 0.0);
    EXPECT_EQ(beatInLoop(3.0, 0), 0.0);
}
