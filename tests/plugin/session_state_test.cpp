// The session state as a host sees it: through the framework's exporter.
#include "plugin_host.hpp"

#include "TandroLitePlugin.hpp"
#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using tandro_test::PluginHost;
using tandro_test::TempDir;

namespace {

// Reaches past the exporter for what a host cannot do: poll slots as the window does, request
// loads and wait on the engine.
DISTRHO_NAMESPACE::TandroLitePlugin& pluginOf(PluginHost& host)
{
    return *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
}

// Reads the slot as the window does.
tandro::SlotSnapshot polled(PluginHost& host, int slot)
{
    tandro::SlotSnapshot out;
    pluginOf(host).pollSlot(slot, &out);
    return out;
}

// Waits for the loads to end by themselves (nothing polls), then reads the slot.
tandro::SlotSnapshot settle(PluginHost& host, int slot)
{
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a timeout the test is marked failed and the slot is still read.
    EXPECT_TRUE(pluginOf(host).engine().waitForLoads(std::chrono::seconds(20))) << "the loads never ended";
    return polled(host, slot);
}

// Field `index` (0-based) of the saved session text.
double sessionField(PluginHost& host, int index)
{
    // Kept in a local so that the pointer given to strtod stays valid.
    const std::string text = host.getState("session");
    // Steps past one separator per round: in "120.000|2.00|..." index 1 gives at = 8, the '2'.
    // strtod stops by itself at the next '|'. The field must exist, since a search that finds
    // nothing wraps `at` back to 0.
    size_t at = 0;
    for (int i = 0; i < index; ++i)
        at = text.find('|', at) + 1;
    return std::strtod(text.c_str() + at, nullptr);
}

// Holds a job at its start until the test lets it go, so that a save lands mid-load.
struct Gate {
    // Guards `open` and `started`. The one condition variable serves both directions: the job
    // announces its start, the test announces the opening.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Counts the jobs that reached the gate, which also lets a test prove that no second load was
    // begun.
    int started = 0;
};
// A global because the job body is a free function with no argument to carry a context. SetUp
// closes it again for each test.
Gate gate;

tandro::ClipResult gatedBody(const std::string& path, std::atomic<int32_t>* progress,
                             const std::atomic<bool>* stop)
{
    {
        std::unique_lock<std::mutex> lock(gate.m);
        ++gate.started;
        gate.cv.notify_all();
        // The wait runs in 1 ms slices because `stop` is not tied to this condition variable:
        // setting it need not wake the job. Once through, the real analysis runs without the lock.
        while (!gate.open && !stop->load())
            gate.cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return tandro::analyzeClipFile(path, progress, stop);
}

// Gives each test two real clips in a directory of its own, one at 100 BPM and one at 130, far
// enough apart that a saved tempo tells which clip it came from.
class SessionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("loop a.wav");
        pathB = dir.file("loop b.wav");
        ASSERT_TRUE(tandro_test::writeFloatWav(path, tandro_test::clickChordClip(100.0, 62, true, 4.0, 22050), 22050));
        ASSERT_TRUE(tandro_test::writeFloatWav(pathB, tandro_test::clickChordClip(130.0, 60, false, 4.0, 22050), 22050));
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = false;
        gate.started = 0;
    }
    TempDir dir;
    std::string path;
    std::string pathB;
};

} // namespace

TEST_F(SessionStateTest, ANewInstanceSavesDefaults)
{
    PluginHost host;
    EXPECT_EQ(host.getState("file_a"), "");
    EXPECT_EQ(host.getState("file_b"), "");
    // The session text has seven fields: project BPM, shift A, shift B, tempo A, tempo B, phase A,
    // phase B. Shifts have two decimals, the others three. A slot without a clip saves 0 for its
    // tempo and phase.
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|0.000|0.000|0.000|0.000");
}

TEST_F(SessionStateTest, SessionTextSetsParametersAndAnalysedClipsOnly)
{
    PluginHost host;
    // Three fields are enough; the clip values may be left out.
    host.setState("session", "130|2|-1");
    EXPECT_EQ(host.getParameter(0), 130.0f);
    EXPECT_EQ(host.getParameter(1), 2.0f);
    EXPECT_EQ(host.getParameter(2), -1.0f);

    // The parameters are clamped (300 to 220, 9 to 6, -9 to -6), but the tempo of 90 has no clip
    // to belong to and is dropped.
    host.setState("session", "300|9|-9|90|0|0.1|0");
    EXPECT_EQ(host.getParameter(0), 220.0f);
    EXPECT_EQ(host.getParameter(1), 6.0f);
    EXPECT_EQ(host.getParameter(2), -6.0f);
    EXPECT_EQ(host.getState("session"), "220.000|6.00|-6.00|0.000|0.000|0.000|0.000") << "no slot is analysed";

    // "125|1" has too few fields and is refused whole: the BPM stays 220 and does not become 125.
    for (const char* bad : {"abc", "125|1", ""}) {
        host.setState("session", bad);
        EXPECT_EQ(host.getParameter(0), 220.0f) << bad;
    }
    // A null value is ignored, and so is an unknown key, even though its text would be a valid
    // session.
    host.setState("session", nullptr);
    host.setState("unknown", "1|2|3");
    EXPECT_EQ(host.getParameter(0), 220.0f);

    // With an analysed clip in the slot, the tempo and phase that were dropped above now take
    // hold.
    host.setState("file_a", path.c_str());
    ASSERT_TRUE(settle(host, 0).holdsAnalysis());
    host.setState("session", "120|0|0|90|0|0.1|0");
    tandro::ClipAnalysis a = polled(host, 0).analysis;
    EXPECT_EQ(a.bpm, 90.0f);
    EXPECT_FLOAT_EQ(a.beatPhaseSec, 0.1f);
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|90.000|0.000|0.100|0.000");

    // Text that ends after the tempo resets the phase to 0; the 0.1 from before is not kept.
    host.setState("session", "120|0|0|95");
    a = polled(host, 0).analysis;
    EXPECT_EQ(a.bpm, 95.0f);
    EXPECT_EQ(a.beatPhaseSec, 0.0f) << "a missing phase reads as 0";

    // Values this program could not have saved leave what the instance holds.
    host.setState("session", "120|0|0|90|0|0.25|0");
    // Each field is judged by itself: nan and inf leave the parameters alone, while -3 is taken. A
    // phase goes with its tempo, so 0.3 is dropped twice along with the refused inf and 1e30. In
    // the last text the tempo of 100 is accepted and only the phase of -5 is refused, which leaves
    // 0.25.
    host.setState("session", "nan|inf|-3|inf|0|0.3|0");
    host.setState("session", "125|1|-3|1e30|0|0.3|0");
    host.setState("session", "130|1|-3|100|0|-5|0");
    a = polled(host, 0).analysis;
    EXPECT_EQ(a.bpm, 100.0f);
    EXPECT_FLOAT_EQ(a.beatPhaseSec, 0.25f);
    EXPECT_EQ(host.getParameter(0), 130.0f);
    EXPECT_EQ(host.getState("session"), "130.000|1.00|-3.00|100.000|0.000|0.250|0.000");
    // A clip tempo out of range is refused, not clamped: 300 leaves 100 in place, whereas a
    // project BPM of 300 became 220 earlier.
    host.setState("session", "nan|inf|-inf|300|0|0|0");
    EXPECT_EQ(host.getState("session"), "130.000|1.00|-3.00|100.000|0.000|0.250|0.000");
}

TEST_F(SessionStateTest, FilePathsLoadOnceAndRoundTripByteForByte)
{
    PluginHost host;
    host.setState("file_a", path.c_str());
    // Read straight after the request, without waiting, so the path must not depend on the load
    // having ended.
    EXPECT_EQ(host.getState("file_a"), path) << "saved as restored, landed or not";
    ASSERT_EQ(settle(host, 0).state, tandro::SlotState::ready);
    EXPECT_EQ(host.getState("file_a"), path);

    // The same path again, with the clip in place: nothing happens.
    host.setState("file_a", path.c_str());
    // Polled without settling, because a needless second load would show here as a slot that is no
    // longer ready.
    EXPECT_EQ(polled(host, 0).state, tandro::SlotState::ready);

    // A restore into a fresh instance loads the clip again.
    PluginHost restored;
    // The session goes in before the paths here, so its clip values arrive while the slots are
    // still empty.
    restored.setState("session", host.getState("session").c_str());
    restored.setState("file_a", host.getState("file_a").c_str());
    restored.setState("file_b", host.getState("file_b").c_str());
    EXPECT_EQ(settle(restored, 0).state, tandro::SlotState::ready);
    EXPECT_EQ(restored.getState("file_a"), path);
    EXPECT_EQ(restored.getState("file_b"), "");

    host.setState("file_a", "");
    // Compared with a default snapshot, so that a leftover from the old clip shows up as a
    // difference.
    EXPECT_TRUE(polled(host, 0) == tandro::SlotSnapshot{}) << "emptied whole";
    EXPECT_EQ(host.getState("file_a"), "");
    tandro::SyncPlan plan{};
    pluginOf(host).pollPlan(&plan);
    EXPECT_FALSE(plan.loaded[0]);
    EXPECT_FALSE(plan.loaded[1]);
}

TEST_F(SessionStateTest, ARestoreIntoAFreshInstanceLandsBothClipsWithNobodyPolling)
{
    PluginHost host;
    // Zero clip tempos mean that nothing was saved for the slots, so the analyses must supply the
    // values checked at the end.
    host.setState("session", "120|0|0|0|0|0|0");
    host.setState("file_a", path.c_str());
    host.setState("file_b", pathB.c_str());
    EXPECT_EQ(host.getState("file_a"), path);
    EXPECT_EQ(host.getState("file_b"), pathB);

    // Waits on the engine directly, since settle would poll the slot and so hide a save that
    // depends on polling.
    ASSERT_TRUE(pluginOf(host).engine().waitForLoads(std::chrono::seconds(20)));
    // Only saves from here: no poll has run, yet both analyses are in the saved text.
    EXPECT_EQ(host.getState("file_a"), path);
    EXPECT_EQ(host.getState("file_b"), pathB);
    // Exact equality would be too strict for a detected tempo. A value of 0 would mean the save
    // had not taken in the finished analysis.
    EXPECT_NEAR(sessionField(host, 3), 100.0, 1.5);
    EXPECT_NEAR(sessionField(host, 4), 130.0, 1.5);
}

TEST_F(SessionStateTest, ASaveDuringALoadKeepsTheNewClipAndAFailedLoadFallsBack)
{
    PluginHost host;
    host.setState("file_a", path.c_str());
    ASSERT_EQ(settle(host, 0).state, tandro::SlotState::ready);

    // Installed only after the first clip has landed, so the gate holds the next load and not that
    // one.
    pluginOf(host).engine().setJobBody(&gatedBody);
    host.setState("file_a", pathB.c_str());
    {
        std::unique_lock<std::mutex> lock(gate.m);
        // Once `started` is above 0 the job stands at the closed gate, so the save below surely
        // falls inside the load. The predicate also covers a job that started before this wait
        // began.
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(20), [] { return gate.started > 0; }));
    }
    EXPECT_EQ(host.getState("file_a"), pathB) << "a save in the middle of the load";
    // The same path again while it loads (a window's choice coming back as state): no second load.
    host.setState("file_a", pathB.c_str());
    {
        std::lock_guard<std::mutex> lock(gate.m);
        // Set under the mutex, so the job cannot miss the change between testing `open` and going
        // to sleep.
        gate.open = true;
        gate.cv.notify_all();
    }
    EXPECT_EQ(settle(host, 0).state, tandro::SlotState::ready);
    EXPECT_EQ(host.getState("file_a"), pathB);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        // Checked after the loads have ended, so that a second job, had the repeated path queued
        // one, would have been counted.
        EXPECT_EQ(gate.started, 1);
    }

    // A file that fails at once: held at its start so that the save sees it on its way.
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = false;
        gate.started = 0;
    }
    // The window's choice: asked of the plug-in, then handed back by the host as state.
    const std::string missing = dir.file("gone.wav");
    // The path arrives twice, once from the window and once from the host, and has to count as a
    // single choice.
    pluginOf(host).requestLoad(0, missing.c_str());
    host.setState("file_a", missing.c_str());
    {
        std::unique_lock<std::mutex> lock(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(20), [] { return gate.started > 0; }));
    }
    // The file does not exist, but that is not yet known: until the load fails, a save names the
    // path that was asked for.
    EXPECT_EQ(host.getState("file_a"), missing);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
        gate.cv.notify_all();
    }
    const tandro::SlotSnapshot a = settle(host, 0);
    // A failed load does not cost the user the clip in place. The slot stays ready with pathB and
    // carries the reason in `failure`, and the saved path goes back from the missing file to
    // pathB.
    EXPECT_EQ(a.state, tandro::SlotState::ready) << "the earlier clip stays";
    EXPECT_EQ(a.failure, static_cast<int32_t>(tandro::LoadFailure::cannotOpen));
    EXPECT_EQ(host.getState("file_a"), pathB) << "a later save returns what the slot holds";
    EXPECT_STREQ(pluginOf(host).statusMessage(), "cannot open file");
}

TEST_F(SessionStateTest, AnEmptyPathAFolderOrTheHostsStateFileRestoresAnEmptySlotWithoutALoad)
{
    const std::string folder = dir.file("state");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // An LV2 host that saved an empty path as "<>" hands back its own state file.
    const std::string stateFile = folder + "/state.ttl";
    std::FILE* f = std::fopen(stateFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n<> state:state [ ] .\n", f);
    std::fclose(f);
    // The state file exists and can be read, so it must be turned away for its kind and not
    // because opening fails. Preset.TTL is never created, which shows that the name decides and
    // that its case does not matter.
    const std::string cases[] = {std::string(), folder, folder + "/", stateFile, folder + "/Preset.TTL"};
    for (const std::string& restored : cases) {
        PluginHost host;
        // Slot B gets a clip first, so the restore must empty a filled slot as well as leave the
        // unused slot A empty.
        host.setState("file_b", pathB.c_str());
        ASSERT_TRUE(settle(host, 1).holdsAnalysis());

        host.setState("file_a", restored.c_str());
        host.setState("file_b", restored.c_str());
        for (int slot = 0; slot < 2; ++slot) {
            // The immediate poll shows that no load was begun; the settled read after it shows
            // that nothing lands later either.
            EXPECT_EQ(polled(host, slot).state, tandro::SlotState::empty) << restored << ": no load";
            EXPECT_FALSE(settle(host, slot).holdsAnalysis()) << restored;
        }
        // Such a path counts as an empty slot and not as a failed load, so the user sees no error.
        EXPECT_STREQ(pluginOf(host).statusMessage(), "") << restored << ": no message";
        EXPECT_EQ(host.getState("file_a"), "") << restored;
        EXPECT_EQ(host.getState("file_b"), "") << restored;
    }
}

namespace {

// What a host saved, handed back to a fresh instance key by key in `order`; returns what that
// instance then saves, once its loads have ended.
struct SavedState {
    std::string fileA;
    std::string fileB;
    std::string session;
};

SavedState reopenAndSave(const SavedState& saved, const std::vector<std::string>& order,
                         tandro::SlotSnapshot* slotA = nullptr)
{
    PluginHost host;
    // Any key other than the two file keys is given the session text, so `order` should hold only
    // the three known keys.
    for (const std::string& key : order)
        host.setState(key.c_str(), (key == "file_a" ? saved.fileA : key == "file_b" ? saved.fileB : saved.session).c_str());
    // The wait is for the engine's loads and not for one slot, so clip B has ended too before the
    // saves below are read.
    const tandro::SlotSnapshot a = settle(host, 0);
    if (slotA != nullptr)
        *slotA = a;
    return SavedState{host.getState("file_a"), host.getState("file_b"), host.getState("session")};
}

std::vector<std::string> fieldsOf(const std::string& sessionText)
{
    // Starts with one empty field so that back() is valid from the first character. Six separators
    // give seven fields, and an empty text gives one empty field.
    std::vector<std::string> out(1);
    for (char c : sessionText) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace

TEST_F(SessionStateTest, AClipMissingAtReopenKeepsItsPathTempoAndPhaseThroughSavesAndLoadsOnceBack)
{
    const std::string gone = dir.file("take on an unmounted drive.wav");
    // Saved while the clip was there: its tempo and phase in the session text.
    SavedState saved{gone, pathB, "125.000|1.00|-2.00|98.500|0.000|0.210|0.000"};
    // Each cycle restores what the previous one saved, so a value lost or altered once would stay
    // wrong to the end. The orders put the session text both before and after the paths.
    const std::vector<std::vector<std::string>> orders = {
        {"file_a", "file_b", "session"}, // the framework's order
        {"session", "file_b", "file_a"},
        {"file_a", "file_b", "session"},
    };
    for (size_t cycle = 0; cycle < orders.size(); ++cycle) {
        tandro::SlotSnapshot a;
        saved = reopenAndSave(saved, orders[cycle], &a);
        // The slot is `missing`, not `empty`: it has no analysis, but still knows its file's name
        // and keeps the path for the next save.
        EXPECT_EQ(a.state, tandro::SlotState::missing) << cycle;
        EXPECT_FALSE(a.holdsAnalysis()) << cycle;
        EXPECT_STREQ(a.fileName, "take on an unmounted drive.wav") << cycle;
        EXPECT_EQ(saved.fileA, gone) << cycle;
        EXPECT_EQ(saved.fileB, pathB) << cycle;
        const std::vector<std::string> fields = fieldsOf(saved.session);
        ASSERT_EQ(fields.size(), 7u) << saved.session;
        EXPECT_EQ(fields[0] + "|" + fields[1] + "|" + fields[2], "125.000|1.00|-2.00") << cycle;
        // Nothing was analysed for clip A in this instance, so these values can only come from the
        // restored text.
        EXPECT_EQ(fields[3], "98.500") << cycle << ": clip A's tempo kept";
        EXPECT_EQ(fields[5], "0.210") << cycle << ": clip A's phase kept";
        // Clip B's tempo was 0.000 in the first text, so here the analysis fills the field, while
        // A's restored values remain.
        EXPECT_NEAR(std::strtod(fields[4].c_str(), nullptr), 130.0, 1.5) << cycle << ": clip B analysed";
    }

    // The file is back (the take re-rendered at 100 BPM): the next reopen loads and analyses it.
    ASSERT_TRUE(tandro_test::writeFloatWav(gone, tandro_test::clickChordClip(100.0, 62, true, 4.0, 22050), 22050));
    tandro::SlotSnapshot a;
    saved = reopenAndSave(saved, orders[0], &a);
    EXPECT_EQ(a.state, tandro::SlotState::ready);
    // The detected tempo comes from the new file, while the session field still gives the restored
    // 98.5: the two are held separately, and a load does not replace the tempo in use.
    EXPECT_NEAR(a.analysis.detectedBpm, 100.0f, 1.5f);
    EXPECT_EQ(saved.fileA, gone);
    EXPECT_EQ(fieldsOf(saved.session)[3], "98.500") << "the saved tempo stays the one in use";
}

TEST_F(SessionStateTest, ASaveWhileARestoredClipIsOnItsWayKeepsItsSessionValues)
{
    PluginHost host;
    // Set before the first load, so that the restored clip itself is held at the gate.
    pluginOf(host).engine().setJobBody(&gatedBody);
    host.setState("file_a", path.c_str());
    host.setState("session", "120|0|0|98.5|0|0.21|0");
    {
        std::unique_lock<std::mutex> lock(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(20), [] { return gate.started > 0; }));
    }
    EXPECT_EQ(host.getState("file_a"), path);
    // The slot has no analysis yet, and still the save must return the restored 98.5 and 0.21.
    // Writing zeros here would lose the user's values if the project were closed during a load.
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|98.500|0.000|0.210|0.000");
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
        gate.cv.notify_all();
    }
    const tandro::SlotSnapshot a = settle(host, 0);
    EXPECT_EQ(a.state, tandro::SlotState::ready);
    EXPECT_NEAR(a.analysis.detectedBpm, 100.0f, 1.5f);
    // 98.5 is exact in a float, so plain equality works; 0.21 is not, hence the float comparison
    // for the phase.
    EXPECT_EQ(a.analysis.bpm, 98.5f) << "the restored tempo is the one in use once the clip lands";
    EXPECT_FLOAT_EQ(a.analysis.beatPhaseSec, 0.21f);
    EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|98.500|0.000|0.210|0.000");
}

TEST_F(SessionStateTest, ACorrectedTempoSurvivesReopenAndSaveWhateverOrderTheHostRestoresIn)
{
    // Declared outside the block so that the first host is gone before its saved state is opened
    // again.
    SavedState saved;
    {
        PluginHost host;
        host.setState("file_a", path.c_str());
        ASSERT_TRUE(settle(host, 0).holdsAnalysis());
        pluginOf(host).setSlotBpm(0, 150.0f); // the user's tempo for a clip analysed at 100 BPM
        saved = SavedState{host.getState("file_a"), host.getState("file_b"), host.getState("session")};
    }
    ASSERT_EQ(fieldsOf(saved.session)[3], "150.000");
    const std::vector<std::vector<std::string>> orders = {
        {"file_a", "file_b", "session"}, // the framework's order
        {"session", "file_a", "file_b"},
        {"file_a", "file_b", "session"},
    };
    // As each save feeds the next reopen, the correction has to survive repeated saving and not
    // just one round.
    for (size_t cycle = 0; cycle < orders.size(); ++cycle) {
        tandro::SlotSnapshot a;
        saved = reopenAndSave(saved, orders[cycle], &a);
        EXPECT_EQ(a.state, tandro::SlotState::ready) << cycle;
        EXPECT_NEAR(a.analysis.detectedBpm, 100.0f, 1.5f) << cycle << ": the analysis itself is unchanged";
        EXPECT_EQ(a.analysis.bpm, 150.0f) << cycle;
        // The session text carries only the number 150, yet the reopened slot must again report
        // the tempo as the user's and not as detected.
        EXPECT_EQ(a.view.tempoSource, tandro::TempoSource::user) << cycle;
        EXPECT_EQ(fieldsOf(saved.session)[3], "150.000") << cycle;
    }
    PluginHost host;
    for (const std::string& key : orders[0])
        host.setState(key.c_str(), (key == "file_a" ? saved.fileA : key == "file_b" ? saved.fileB : saved.session).c_str());
    ASSERT_EQ(settle(host, 0).analysis.bpm, 150.0f);
    tandro::SyncPlan plan{};
    pluginOf(host).pollPlan(&plan);
    // 120 / 150 = 0.8. Had the plan used the detected 100, the ratio would be 1.2.
    EXPECT_FLOAT_EQ(plan.ratio[0], 0.8f) << "the plan follows the corrected tempo to the project's 120";
}

TEST_F(SessionStateTest, AMissingClipGoesOnlyWhenAnotherLandsOrTheSlotIsEmptied)
{
    // `replace` is a plain function pointer, so the lambdas below cannot capture; the host and the
    // other clip's path are passed in.
    struct Case {
        const char* what;
        void (*replace)(PluginHost& host, const std::string& other);
        bool otherLands;
    };
    const Case cases[] = {
        {"chosen in the window",
         [](PluginHost& host, const std::string& other) {
             pluginOf(host).requestLoad(0, other.c_str());
             host.setState("file_a", other.c_str());
         },
         true},
        {"restored by the host", [](PluginHost& host, const std::string& other) { host.setState("file_a", other.c_str()); },
         true},
        {"restored empty", [](PluginHost& host, const std::string&) { host.setState("file_a", ""); }, false},
        {"cleared", [](PluginHost& host, const std::string&) { pluginOf(host).clearSlot(0); }, false},
    };
    const std::string gone = dir.file("gone.wav");
    for (const Case& c : cases) {
        PluginHost host;
        host.setState("file_a", gone.c_str());
        // Gives the missing clip a tempo and phase, so that each case can show what becomes of
        // them along with the path.
        host.setState("session", "120|0|0|98.5|0|0.21|0");
        ASSERT_EQ(settle(host, 0).state, tandro::SlotState::missing) << c.what;

        c.replace(host, path);
        const tandro::SlotSnapshot a = settle(host, 0);
        // The first two ways put a real clip in the slot and must end ready; the other two must
        // leave it empty and not `missing`.
        EXPECT_EQ(a.state, c.otherLands ? tandro::SlotState::ready : tandro::SlotState::empty) << c.what;
        EXPECT_EQ(host.getState("file_a"), c.otherLands ? path : "") << c.what;
        // A clip that lands brings its own analysed tempo. An emptied slot must save zeros, so
        // that 98.5 and 0.21 do not outlive the clip they belonged to.
        if (c.otherLands)
            EXPECT_NEAR(sessionField(host, 3), 100.0, 1.5) << c.what;
        else
            EXPECT_EQ(host.getState("session"), "120.000|0.00|0.00|0.000|0.000|0.000|0.000") << c.what;
        EXPECT_STREQ(pluginOf(host).statusMessage(), "") << c.what;
    }
}

TEST_F(SessionStateTest, AMissingClipLoadsWhenTheHostRestoresItAgainWithTheFileBack)
{
    PluginHost host;
    const std::string gone = dir.file("gone.wav");
    host.setState("file_a", gone.c_str());
    ASSERT_EQ(settle(host, 0).state, tandro::SlotState::missing);
    ASSERT_TRUE(tandro_test::writeFloatWav(gone, tandro_test::clickChordClip(100.0, 62, true, 4.0, 22050), 22050));
    // The same path is ignored while its clip is in place or loading, but a missing slot must try
    // again, or the file could not come back without a reopen.
    host.setState("file_a", gone.c_str());
    EXPECT_EQ(settle(host, 0).state, tandro::SlotState::ready);
    EXPECT_EQ(host.getState("file_a"), gone);
    // The retry succeeded, so no message about the earlier failure may remain.
    EXPECT_STREQ(pluginOf(host).statusMessage(), "");
}
