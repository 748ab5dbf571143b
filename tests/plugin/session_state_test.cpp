// The session state as a host sees it: through the framework's exporter.
#include "plugin_host.hpp"

#include "TandroLitePlugin.hpp"
#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using tandro_test::PluginHost;
using tandro_test::TempDir;

namespace {

DISTRHO_NAMESPACE::TandroLitePlugin& pluginOf(PluginHost& host)
{
    return *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
}

tandro::ClipAnalysis settle(PluginHost& host, int slot)
{
    tandro::ClipAnalysis out{};
    for (int i = 0; i < 2000; ++i) {
        pluginOf(host).pollSlot(slot, &out);
        if (out.status != tandro::statusLoading)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

class SessionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("loop a.wav");
        ASSERT_TRUE(tandro_test::writeFloatWav(path, tandro_test::clickChordClip(100.0, 62, true, 4.0, 22050), 22050));
    }
    TempDir dir;
    std::string path;
};

} // namespace

TEST_F(SessionStateTest, ANewInstanceSavesDefaults)
{
    PluginHost host;
    EXPECT_EQ(host.getState("file_a"), "");
    EXPECT_EQ(host.getState("file_b"), "");
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|0.000|0.000|0.000|0.000");
}

TEST_F(SessionStateTest, SessionTextSetsParametersAndAnalysedClipsOnly)
{
    PluginHost host;
    host.setState("session", "130|2|-1");
    EXPECT_EQ(host.getParameter(0), 130.0f);
    EXPECT_EQ(host.getParameter(1), 2.0f);
    EXPECT_EQ(host.getParameter(2), -1.0f);

    host.setState("session", "300|9|-9|90|0|0.1|0");
    EXPECT_EQ(host.getParameter(0), 220.0f);
    EXPECT_EQ(host.getParameter(1), 6.0f);
    EXPECT_EQ(host.getParameter(2), -6.0f);
    EXPECT_EQ(host.getState("session"), "220.000|6.00|-6.00|0.000|0.000|0.000|0.000") << "no slot is analysed";

    for (const char* bad : {"abc", "125|1", ""}) {
        host.setState("session", bad);
        EXPECT_EQ(host.getParameter(0), 220.0f) << bad;
    }
    host.setState("session", nullptr);
    host.setState("unknown", "1|2|3");
    EXPECT_EQ(host.getParameter(0), 220.0f);

    host.setState("file_a", path.c_str());
    ASSERT_EQ(settle(host, 0).hasAnalysis, 1);
    host.setState("session", "120|0|0|90|0|0.1|0");
    tandro::ClipAnalysis a{};
    pluginOf(host).pollSlot(0, &a);
    EXPECT_EQ(a.bpm, 90.0f);
    EXPECT_FLOAT_EQ(a.beatPhaseSec, 0.1f);
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|90.000|0.000|0.100|0.000");

    host.setState("session", "120|0|0|95");
    pluginOf(host).pollSlot(0, &a);
    EXPECT_EQ(a.bpm, 95.0f);
    EXPECT_EQ(a.beatPhaseSec, 0.0f) << "a missing phase reads as 0";

    // Values this program could not have saved leave what the instance holds.
    host.setState("session", "120|0|0|90|0|0.25|0");
    host.setState("session", "nan|inf|-3|inf|0|0.3|0");
    host.setState("session", "125|1|-3|1e30|0|0.3|0");
    host.setState("session", "130|1|-3|100|0|-5|0");
    pluginOf(host).pollSlot(0, &a);
    EXPECT_EQ(a.bpm, 100.0f);
    EXPECT_FLOAT_EQ(a.beatPhaseSec, 0.25f);
    EXPECT_EQ(host.getParameter(0), 130.0f);
    EXPECT_EQ(host.getState("session"), "130.000|1.00|-3.00|100.000|0.000|0.250|0.000");
    host.setState("session", "nan|inf|-inf|300|0|0|0");
    EXPECT_EQ(host.getState("session"), "130.000|1.00|-3.00|100.000|0.000|0.250|0.000");
}

TEST_F(SessionStateTest, FilePathsLoadOnceAndRoundTripByteForByte)
{
    PluginHost host;
    host.setState("file_a", path.c_str());
    EXPECT_EQ(host.getState("file_a"), "") << "the path changes only when the analysis lands";
    ASSERT_EQ(settle(host, 0).status, tandro::statusReady);
    EXPECT_EQ(host.getState("file_a"), path);

    // The same path again, with the clip in place: nothing happens.
    host.setState("file_a", path.c_str());
    tandro::ClipAnalysis a{};
    pluginOf(host).pollSlot(0, &a);
    EXPECT_EQ(a.status, tandro::statusReady);

    // A restore into a fresh instance loads the clip again.
    PluginHost restored;
    restored.setState("session", host.getState("session").c_str());
    restored.setState("file_a", host.getState("file_a").c_str());
    restored.setState("file_b", host.getState("file_b").c_str());
    EXPECT_EQ(settle(restored, 0).status, tandro::statusReady);
    EXPECT_EQ(restored.getState("file_a"), path);
    EXPECT_EQ(restored.getState("file_b"), "");

    host.setState("file_a", "");
    pluginOf(host).pollSlot(0, &a);
    EXPECT_EQ(a.hasAnalysis, 0);
    EXPECT_EQ(a.status, tandro::statusNone);
    EXPECT_EQ(host.getState("file_a"), "");
    tandro::SyncPlan plan{};
    pluginOf(host).pollPlan(&plan);
    EXPECT_EQ(plan.loadedMask, 0);
}
