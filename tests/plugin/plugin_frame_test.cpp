/*
 * Drives the plug-in through an in-process host and checks what a host can observe: declared
 * identity, parameters and states, value clamping, audio pass-through and silence. Host time goes
 * in with each block; the tempo and metre tests then read the engine's host-time state straight
 * from the plug-in object, so their steps depend on the blocks before them. Every test builds its
 * own host, so nothing carries over between tests. The last test counts allocations around the run
 * calls, which must stay at zero.
 */
#include "plugin_host.hpp"
#include "allocation_counter.hpp"

#include "TandroLitePlugin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using tandro_test::HostTimeStep;
using tandro_test::PluginHost;

namespace {

// instance() returns a void pointer, so this cast is unchecked and relies on the exporter holding
// exactly this class. The reference is valid only while the host lives.
DISTRHO_NAMESPACE::TandroLitePlugin& pluginOf(PluginHost& host)
{
    return *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
}

// Gives a playing block with valid musical time; tests vary single values or clear `valid`
// afterwards to get the odd cases.
HostTimeStep tempoStep(double bpm, float beatsPerBar = 4.0f, float beatType = 4.0f)
{
    HostTimeStep t;
    t.playing = true;
    t.valid = true;
    t.bpm = bpm;
    t.beatsPerBar = beatsPerBar;
    t.beatType = beatType;
    return t;
}

// The audio result is thrown away: callers want only the effect of the block's time on the
// plug-in. The vectors allocate on each call, so the allocation test cannot use this helper.
void runOnce(PluginHost& host, const HostTimeStep& time, uint32_t frames = 64)
{
    std::vector<float> in0(frames, 0.25f), in1(frames, -0.5f), out0(frames), out1(frames);
    const float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    host.run(inputs, outputs, frames, time);
}

} // namespace

TEST(PluginFrame, Identity)
{
    PluginHost host;
    EXPECT_STREQ(host.name(), "TANDRO LAB LITE");
    EXPECT_STREQ(host.label(), "TandroLabLite");
    EXPECT_STREQ(host.description(), "One-button tempo and key sync for clips");
    EXPECT_STREQ(host.license(), "GPL-2.0-or-later"); // it links the GPL stretcher
    EXPECT_STRNE(host.maker(), "");
    EXPECT_STRNE(host.homePage(), "");
    EXPECT_EQ(host.version(), 0x10000u);
    // Four characters packed one per byte with 'T' highest, which gives 0x546E6472.
    EXPECT_EQ(host.uniqueId(), ('T' << 24) | ('n' << 16) | ('d' << 8) | 'r');
}

TEST(PluginFrame, ParametersAndStatesAreDeclared)
{
    PluginHost host;
    struct Row { const char* name; const char* symbol; const char* unit; bool boolean, integer; float min, def, max; };
    // Row order is parameter index order. Other tests address parameters by bare index (0 for the
    // project BPM, 1 and 2 for the shifts), so a reordering has to be carried through to them as
    // well.
    const Row rows[] = {
        {"Project BPM", "project_bpm", "BPM", false, false, 50, 120, 220},
        {"Shift A", "shift_a", "st", false, true, -6, 0, 6},
        {"Shift B", "shift_b", "st", false, true, -6, 0, 6},
        {"Follow Project", "follow_project", "", true, false, 0, 1, 1},
        {"Audition", "audition", "", true, false, 0, 0, 1},
        {"Audition Level", "audition_level", "dB", false, false, -60, -6, 0},
        {"Audition Engine", "audition_engine", "", false, true, 0, 0, 1},
    };
    // ASSERT ends the test here on a wrong count, before the loop asks for an index that may not
    // exist.
    ASSERT_EQ(host.parameterCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].symbol);
        EXPECT_EQ(host.parameterName(i), rows[i].name);
        EXPECT_EQ(host.parameterSymbol(i), rows[i].symbol);
        EXPECT_EQ(host.parameterUnit(i), rows[i].unit);
        EXPECT_TRUE(host.parameterHints(i) & DISTRHO_NAMESPACE::kParameterIsAutomatable);
        // The masked bit is turned into a bool and compared both ways, so a hint that is set where
        // the row says false fails too.
        EXPECT_EQ((host.parameterHints(i) & DISTRHO_NAMESPACE::kParameterIsBoolean) != 0, rows[i].boolean);
        EXPECT_EQ((host.parameterHints(i) & DISTRHO_NAMESPACE::kParameterIsInteger) != 0, rows[i].integer);
        EXPECT_EQ(host.parameterMin(i), rows[i].min);
        EXPECT_EQ(host.parameterDefault(i), rows[i].def);
        EXPECT_EQ(host.parameterMax(i), rows[i].max);
        // A fresh instance must already hold the declared default, not just announce it.
        EXPECT_EQ(host.getParameter(i), rows[i].def);
    }

    ASSERT_EQ(host.stateCount(), 3u);
    EXPECT_EQ(host.stateKey(0), "file_a");
    EXPECT_EQ(host.stateLabel(0), "Clip A");
    EXPECT_EQ(host.stateKey(1), "file_b");
    EXPECT_EQ(host.stateLabel(1), "Clip B");
    EXPECT_EQ(host.stateKey(2), "session");
    EXPECT_EQ(host.stateLabel(2), "Sync session");
    EXPECT_EQ(host.stateHints(0), DISTRHO_NAMESPACE::kStateIsFilenamePath);
    EXPECT_EQ(host.stateHints(2), 0u);
}

TEST(PluginFrame, ParameterValuesAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { uint32_t index; float value; float stored; };
    // NaN must land on the minimum (50 for the BPM, -6 for a shift), not on the default and not
    // stay NaN. Values inside the range are stored unrounded even for integer and boolean
    // parameters: -2.5 and 0.7 come back as they went in.
    const Case cases[] = {
        {0, 10.0f, 50.0f}, {0, 500.0f, 220.0f}, {0, 133.5f, 133.5f}, {0, nan, 50.0f},
        {1, nan, -6.0f}, {1, 7.0f, 6.0f}, {2, -9.0f, -6.0f}, {2, -2.5f, -2.5f},
        {3, 0.7f, 0.7f}, {3, -1.0f, 0.0f}, {3, 3.0f, 1.0f},
    };
    for (const Case& c : cases) {
        PluginHost host;
        host.setParameter(c.index, c.value);
        EXPECT_EQ(host.getParameter(c.index), c.stored) << "index " << c.index << " value " << c.value;
    }

    PluginHost host;
    // Index 7 is one past the last parameter. Writing there must do no harm, and reading an
    // unknown index gives 0.
    host.setParameter(7, 1.0f); // ignored
    EXPECT_EQ(host.getParameter(9), 0.0f);
}

TEST(PluginFrame, PassesAudioThroughInAndOutOfPlace)
{
    PluginHost host;
    host.activate();
    const uint32_t n = 100;
    std::vector<float> l(n), r(n);
    // The channels carry different signals, a sine and a ramp from -0.5 to 0.49, so swapped
    // channels would show.
    for (uint32_t i = 0; i < n; ++i) {
        l[i] = std::sin(0.1f * i);
        r[i] = -0.5f + 0.01f * i;
    }

    // The 9.0 fill lies outside both signals, so any sample the run leaves unwritten fails the
    // comparison.
    std::vector<float> outL(n, 9.0f), outR(n, 9.0f);
    const float* inputs[2] = {l.data(), r.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    host.run(inputs, outputs, n, HostTimeStep());
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);

    // The same memory as input and output, as many hosts do.
    std::vector<float> ioL = l, ioR = r;
    const float* ioIn[2] = {ioL.data(), ioR.data()};
    float* ioOut[2] = {ioL.data(), ioR.data()};
    host.run(ioIn, ioOut, n, HostTimeStep());
    EXPECT_EQ(ioL, l);
    EXPECT_EQ(ioR, r);

    // Crossed channels in place: output 0 is input 1's buffer and the other way round.
    std::vector<float> a = l, b = r;
    const float* crossIn[2] = {a.data(), b.data()};
    float* crossOut[2] = {b.data(), a.data()};
    host.run(crossIn, crossOut, n, HostTimeStep());
    // With crossed buffers the first copy overwrites the other channel's input. If output 0 is
    // written first, b takes the left signal, and the second copy then reads that same signal back
    // into a. The test accepts either channel surviving, but not a mixture.
    EXPECT_EQ(a, b) << "both buffers end up holding the same channel, no garbage";
}

TEST(PluginFrame, NoInputsGiveSilence)
{
    PluginHost host;
    std::vector<float> outL(64, 1.0f), outR(64, 1.0f);
    float* outputs[2] = {outL.data(), outR.data()};
    host.run(nullptr, outputs, 64, HostTimeStep());
    EXPECT_EQ(outL, std::vector<float>(64, 0.0f));
    EXPECT_EQ(outR, std::vector<float>(64, 0.0f));

    // Refilled with ones so that the zeros have to come from the second run. That run passes a
    // real array holding null channel pointers, where the first passed no array at all.
    std::fill(outL.begin(), outL.end(), 1.0f);
    const float* noFirst[2] = {nullptr, nullptr};
    host.run(noFirst, outputs, 64, HostTimeStep());
    EXPECT_EQ(outL, std::vector<float>(64, 0.0f));
}

TEST(PluginFrame, HostTempoIsSmoothedAndRestarts)
{
    PluginHost host;
    host.activate();
    auto& plugin = pluginOf(host);

    struct Step { HostTimeStep time; float tempo; };
    HostTimeStep invalid;
    invalid.playing = true;
    // Each valid step moves the tempo a fifth of the way to the host's value: 120 + 0.2 * 10 =
    // 122, then 122 + 0.2 * 8 = 123.6. The rows run on one instance, so their order matters: a row
    // that yields 0 also clears the history, and the 100 after it is taken whole.
    const Step steps[] = {
        {tempoStep(120.0), 120.0f},
        {tempoStep(130.0), 122.0f},
        {tempoStep(130.0), 123.6f},
        {invalid, 0.0f},              // no valid block: forgotten
        {tempoStep(100.0), 100.0f},   // taken unsmoothed after the gap
        {tempoStep(40.0), 0.0f},      // bounds are exclusive
        {tempoStep(100.0), 100.0f},
        {tempoStep(260.0), 0.0f},
        {tempoStep(std::nan("")), 0.0f},
        {tempoStep(40.0001), 40.0001f},
    };
    for (const Step& s : steps) {
        runOnce(host, s.time);
        EXPECT_FLOAT_EQ(plugin.engine().hostTimeState().tempo(), s.tempo) << "host tempo " << s.time.bpm;
    }
    EXPECT_EQ(plugin.engine().hostTimeState().playing(), 1);

    host.deactivate();
    host.activate();
    EXPECT_EQ(plugin.engine().hostTimeState().tempo(), 0.0f);
    EXPECT_EQ(plugin.engine().hostTimeState().playing(), 0);
    // Had the last tempo of 40.0001 survived the restart, smoothing would give about 50 here
    // instead of 90.
    runOnce(host, tempoStep(90.0));
    EXPECT_EQ(plugin.engine().hostTimeState().tempo(), 90.0f) << "activation restarts the smoothing";
}

TEST(PluginFrame, MetreIsRoundedWithFallback)
{
    PluginHost host;
    host.activate();
    auto& plugin = pluginOf(host);
    EXPECT_EQ(plugin.engine().hostTimeState().beatsPerBar(), 4);
    EXPECT_EQ(plugin.engine().hostTimeState().beatType(), 4);

    runOnce(host, tempoStep(120.0, 7.6f, 8.0f));
    EXPECT_EQ(plugin.engine().hostTimeState().beatsPerBar(), 8);
    EXPECT_EQ(plugin.engine().hostTimeState().beatType(), 8);

    // The metre differs from the stored 8/8, so a block that wrongly got through would be seen.
    HostTimeStep invalid = tempoStep(120.0, 3.0f, 2.0f);
    invalid.valid = false;
    runOnce(host, invalid);
    EXPECT_EQ(plugin.engine().hostTimeState().beatsPerBar(), 8) << "an invalid block keeps the metre";
    EXPECT_EQ(plugin.engine().hostTimeState().beatType(), 8);

    // Values that are not positive fall back to 4, not to the 8 held from before.
    runOnce(host, tempoStep(120.0, 0.0f, -2.0f));
    EXPECT_EQ(plugin.engine().hostTimeState().beatsPerBar(), 4);
    EXPECT_EQ(plugin.engine().hostTimeState().beatType(), 4);

    // 1e30 does not fit an integer, so only a positive result is demanded of it; 6.49 rounds down
    // to 6.
    runOnce(host, tempoStep(120.0, 1e30f, 6.49f));
    EXPECT_GT(plugin.engine().hostTimeState().beatsPerBar(), 0);
    EXPECT_EQ(plugin.engine().hostTimeState().beatType(), 6);
}

TEST(PluginFrame, RunAllocatesNothing)
{
    PluginHost host;
    host.activate();
    std::vector<float> in0(512, 0.1f), in1(512, 0.2f), out0(512), out1(512);
    const float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const HostTimeStep time = tempoStep(128.0);

    // Buffers and the time step are built before the count is taken, since setting them up
    // allocates. Only the difference across the runs counts, and it includes the path without
    // inputs.
    const long before = tandro_test::allocationCount();
    for (int i = 0; i < 100; ++i)
        host.run(inputs, outputs, 512, time);
    host.run(nullptr, outputs, 512, HostTimeStep());
    EXPECT_EQ(tandro_test::allocationCount() - before, 0);

    // An atomic that is not lock-free may take a lock inside the library, which could stall the
    // audio thread; this stops the build instead.
    static_assert(std::atomic<float>::is_always_lock_free, "audio thread needs lock-free atomics");
    static_assert(std::atomic<int32_t>::is_always_lock_free, "audio thread needs lock-free atomics");
}
