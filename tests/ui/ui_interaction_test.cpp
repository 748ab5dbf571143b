// The window's pointer handlers and the file dialog's outcome, called on the real window built
// through the framework's UI exporter on a virtual display, with the real plug-in behind it.
// No test opens the file dialog: a press that would open it sets browseSlot first, so a
// browseSlot still at -1 shows that no dialog was asked for.
#include "TandroBridge.hpp"
#include "TandroLitePlugin.hpp"
#include "analysis/clip_analysis.hpp"
#include "plugin/parameters.hpp"
#include "plugin_host.hpp"
#include "ui/animation_clock.hpp"
#include "ui/display_text.hpp"
#include "ui/controls.hpp"
#include "ui/pointer.hpp"
#include "ui/ui_layout.hpp"
#include "ui_host.hpp"
#include "ui_test_access.hpp"
#include "clip_files.hpp"
#include "known_clip.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using DISTRHO_NAMESPACE::TandroBridge;
using DISTRHO_NAMESPACE::TandroLiteUI;
using DISTRHO_NAMESPACE::TandroLiteUITestAccess;
using Writes = std::vector<std::pair<uint32_t, float>>;

constexpr uint primaryButton = 1;
constexpr uint rightButton = 3;

class UiInteraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns before the window is built. TearDown still runs then, and resetting the
        // null pointers does nothing.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run through run_with_xvfb.sh)";
        // Each write is recorded twice: with its value in `writes`, and by order among the
        // gestures in `hostLog`. It is then passed on to the plug-in, so host.getParameter shows
        // what the window sent.
        ui.reset(new tandro_test::UiHost(host.instance(), [this](uint32_t i, float v) {
            writes.emplace_back(i, v);
            hostLog.push_back("set " + std::to_string(i));
            host.setParameter(i, v);
        }));
        ui->onEditParameter([this](uint32_t i, bool started) {
            hostLog.push_back((started ? "begin " : "end ") + std::to_string(i));
        });
        // As the stand-alone host does: the window's state reaches the plug-in at once.
        ui->onSetState([this](const char* key, const char* value) {
            hostLog.push_back(std::string("state ") + key + " " + value);
            host.setState(key, value);
        });
        // The listeners are connected before the window is shown, so nothing it reports from here
        // on is missed. The few idle turns after it let the window process its first events before
        // a test touches it.
        ui->show();
        spin(5);
        // UiHost::window() turned a UI pointer into void*, so it has to be cast back to exactly
        // that type before the dynamic_cast can look for the derived window.
        auto* window = dynamic_cast<TandroLiteUI*>(static_cast<DISTRHO_NAMESPACE::UI*>(ui->window()));
        ASSERT_NE(window, nullptr);
        access.reset(new TandroLiteUITestAccess(*window));
    }
    void TearDown() override
    {
        // The access object refers to the window that `ui` owns, so it goes first.
        access.reset();
        ui.reset();
    }

    void spin(int turns)
    {
        for (int i = 0; i < turns; ++i) {
            ui->idle();
            // Each turn takes at least 10 ms, which gives the loader's work and the X server time
            // to get on between ticks.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Idle ticks until the window's copy of the slot holds an analysis; false if it never does.
    bool spinUntilAnalysed(int slot)
    {
        // Gives up after 3000 turns, at least 30 seconds. It watches the window's own copy rather
        // than the plug-in's slot, so on success the window has also seen the result. A slot that
        // already holds an analysis returns at once, so this cannot wait for a second clip to
        // replace the first.
        for (int i = 0; i < 3000 && !access->slotCopy(slot).holdsAnalysis(); ++i)
            spin(1);
        return access->slotCopy(slot).holdsAnalysis();
    }
    TandroBridge& bridge() { return *static_cast<TandroBridge*>(host.instance()); }
    tandro::SyncEngine& engine() { return static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance())->engine(); }
    // Loads the known clip at `bpm` into slot 0 and lets the window see it.
    void loadKnownClip(float bpm)
    {
        // The job body and the clip's tempo are both set before the request, since the load may
        // start as soon as it is made.
        engine().setJobBody(&tandro_test::knownClipBody);
        tandro_test::knownClip.bpm = bpm;
        bridge().requestLoad(0, "/clips/known.wav");
        // Waiting for the load to finish first is what makes the single tick below enough for the
        // window to pick it up. A failed ASSERT in this helper leaves only the helper: the calling
        // test carries on.
        ASSERT_TRUE(engine().waitForLoads(std::chrono::seconds(20)));
        spin(1);
        ASSERT_EQ(access->clipCopy(0).bpm, bpm);
    }
    // A primary press on a panel control's middle.
    bool press(int slot, tandro::ui::PanelControl control)
    {
        const tandro::ui::CanvasRect r = tandro::ui::panelControlRect(slot, control);
        // Returns what the handler reports. That is true for a disabled control as well, so a test
        // has to look at the tempo to learn whether the press had an effect.
        return access->mouse(primaryButton, true, r.x + r.w / 2.0f, r.y + r.h / 2.0f);
    }
    tandro::SlotState pluginSlotState(int slot)
    {
        tandro::SlotSnapshot s;
        // Asks the plug-in directly, so a load that was requested shows even if the window has not
        // ticked since.
        bridge().pollSlot(slot, &s);
        return s.state;
    }
    // The window's two copies' analyses, as the summary reads them.
    void summary(tandro::ui::SummaryTexts& out)
    {
        const tandro::ClipAnalysis clips[2] = {access->clipCopy(0), access->clipCopy(1)};
        tandro::ui::formatSummary(out, clips, access->planCopy());
    }

    // Declared before `ui`, so the plug-in outlives the window that works on it.
    tandro_test::PluginHost host;
    std::unique_ptr<tandro_test::UiHost> ui;
    std::unique_ptr<TandroLiteUITestAccess> access;
    Writes writes;
    // Entries read "begin 1", "set 1", "end 1" or "state file_b /path". Because all three
    // callbacks share this one list, a test can check the order across them, which `writes` alone
    // could not show.
    std::vector<std::string> hostLog; // what the host heard from the window, in order
};

TEST_F(UiInteraction, OnlyPrimaryPressesAreHandledAndTheGapDoesNothing)
{
    struct Case {
        const char* what;
        uint button;
        float x, y;
        bool handled;
    };
    // A right press is declined, while a primary press in the gap is reported as handled although
    // it changes nothing. The return value therefore does not tell whether a press did something.
    const Case cases[] = {
        {"right press on panel A", rightButton, 144.0f, 150.0f, false},
        {"right press on panel B", rightButton, 408.0f, 150.0f, false},
        {"primary press between the panels", primaryButton, 276.0f, 150.0f, true},
    };
    for (const Case& c : cases) {
        // Preset to a value that none of these points would give, so a handler that recomputed the
        // hover on a press would be noticed.
        access->hoverTarget() = 1;
        EXPECT_EQ(access->mouse(c.button, true, c.x, c.y), c.handled) << c.what;
        EXPECT_EQ(access->browseSlot(), -1) << c.what << ": no file dialog";
        EXPECT_EQ(access->hoverTarget(), 1) << c.what;
        EXPECT_STREQ(access->statusLine(), "") << c.what;
        EXPECT_EQ(access->statusUntil(), 0.0) << c.what;
        EXPECT_EQ(access->awaitingResult(0), 0) << c.what;
        EXPECT_EQ(access->awaitingResult(1), 0) << c.what;
    }
    EXPECT_TRUE(writes.empty());
}

TEST_F(UiInteraction, PrimaryReleaseRecomputesTheHoverExceptLeftOfTheCanvas)
{
    struct Case {
        float x, y;
        int32_t before, after;
    };
    // The point left of the canvas appears with two starting values. One row alone could also pass
    // if the handler set a fixed target there; both together show that the old one is kept.
    const Case cases[] = {
        {-4.0f, 150.0f, 1, 1},   // left of the canvas, at panel height: kept
        {-4.0f, 150.0f, 0, 0},
        {8.0f, 150.0f, 1, -1},   // on the canvas, left of panel A
        {144.0f, 150.0f, 1, 0},  // panel A
        {408.0f, 150.0f, 0, 1},  // panel B
        {276.0f, 150.0f, 0, -1}, // the gap
    };
    for (const Case& c : cases) {
        // Written directly instead of through a motion, so that each row starts from its own
        // target regardless of the row before it.
        access->hoverTarget() = c.before;
        EXPECT_TRUE(access->mouse(primaryButton, false, c.x, c.y)) << c.x;
        EXPECT_EQ(access->hoverTarget(), c.after) << c.x << " from " << c.before;
        EXPECT_EQ(access->browseSlot(), -1) << c.x << ": a release opens no dialog";
    }
}

TEST_F(UiInteraction, MovingFromPanelAIntoTheGapClearsTheHover)
{
    // Sets the hover through the real handler first, so the -1 below is a change and not the
    // initial value.
    EXPECT_TRUE(access->motion(144.0f, 150.0f));
    EXPECT_EQ(access->hoverTarget(), 0);
    EXPECT_TRUE(access->motion(276.0f, 150.0f));
    EXPECT_EQ(access->hoverTarget(), -1);
}

TEST_F(UiInteraction, FileChoiceWithoutANameOrSlotChangesNothing)
{
    struct Case {
        const char* what;
        int32_t slot;
        const char* filename;
    };
    // A load needs both a name and a pressed panel; each row lacks one of them.
    const Case cases[] = {
        {"cancelled for panel A", 0, nullptr},
        {"cancelled for panel B", 1, nullptr},
        {"no panel pressed", -1, "/tmp/clip.wav"},
    };
    for (const Case& c : cases) {
        access->browseSlot() = c.slot;
        access->fileSelected(c.filename);
        // The slot stays as it was, whereas a choice that goes through sets it back to -1.
        EXPECT_EQ(access->browseSlot(), c.slot) << c.what;
        EXPECT_EQ(access->awaitingResult(0), 0) << c.what;
        EXPECT_EQ(access->awaitingResult(1), 0) << c.what;
        EXPECT_STREQ(access->statusLine(), "") << c.what;
        EXPECT_EQ(pluginSlotState(0), tandro::SlotState::empty) << c.what << ": no load requested";
        EXPECT_EQ(pluginSlotState(1), tandro::SlotState::empty) << c.what << ": no load requested";
        EXPECT_TRUE(hostLog.empty()) << c.what << ": the host hears nothing";
    }
}

TEST_F(UiInteraction, FileChosenForPanelBRequestsItsLoad)
{
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/tandro-ui-interaction-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string path = dir + "/b.wav";
    ASSERT_TRUE(tandro_test::writeFloatWav(path, tandro_test::clickChordClip(100.0, 60, false, 6.0, 22050), 22050));

    // Stands in for the press on panel B, which would set this and open the dialog.
    access->browseSlot() = 1;
    access->fileSelected(path.c_str());
    // Read after the call, so the time left on the status line is slightly shorter than its full
    // duration. The bounds of 2.0 and 2.6 seconds leave room for that delay.
    const double now = tandro::ui::monotonicSeconds();
    // No idle turn has run since the choice, so everything checked from here to the saved state
    // happened inside fileSelected itself.
    EXPECT_EQ(access->awaitingResult(1), 1);
    EXPECT_EQ(access->awaitingResult(0), 0);
    EXPECT_STREQ(access->statusLine(), "ANALIZANDO");
    EXPECT_GT(access->statusUntil(), now + 2.0);
    EXPECT_LE(access->statusUntil(), now + 2.6);
    EXPECT_EQ(access->browseSlot(), -1);
    EXPECT_EQ(hostLog, (std::vector<std::string>{"state file_b " + path})) << "the host learns of the new clip";
    EXPECT_EQ(host.getState("file_b"), path) << "a save right away keeps it";

    // The plug-in loaded that very path into slot 1 and left slot 0 alone.
    const bool analysed = spinUntilAnalysed(1);
    // Removed only after the wait, because the loader reads the file while the window idles.
    std::remove(path.c_str());
    rmdir(dir.c_str());
    EXPECT_TRUE(analysed);
    EXPECT_EQ(host.getState("file_b"), path);
    EXPECT_EQ(pluginSlotState(0), tandro::SlotState::empty);
}

TEST_F(UiInteraction, AMissingSessionClipShowsByNameUntilAnotherClipLands)
{
    char dirTemplate[] = "/tmp/tandro-ui-interaction-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string gone = dir + "/take on a drive that is gone.wav";
    const std::string notAudio = dir + "/notes.txt";
    const std::string good = dir + "/a.wav";
    std::FILE* f = std::fopen(notAudio.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not audio, only text that goes on for a while and then some more\n", f);
    std::fclose(f);
    ASSERT_TRUE(tandro_test::writeFloatWav(good, tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050));

    // The host restores a session whose clip A is gone.
    host.setState("file_a", gone.c_str());
    // Waits for this state in particular, since a missing clip never holds an analysis and
    // spinUntilAnalysed would run to its limit.
    for (int i = 0; i < 3000 && access->slotCopy(0).state != tandro::SlotState::missing; ++i)
        spin(1);
    EXPECT_EQ(access->slotCopy(0).state, tandro::SlotState::missing);
    EXPECT_STREQ(access->slotCopy(0).fileName, "take on a drive that is gone.wav");
    EXPECT_STREQ(access->statusLine(), "") << "no load of the window's own was awaited";

    // A choice that cannot be read: its reason shows, the missing clip stays.
    access->browseSlot() = 0;
    access->fileSelected(notAudio.c_str());
    // The slot stays `missing` when the choice fails, so its state cannot signal the end of the
    // load. The awaited flag returning to 0 does.
    for (int i = 0; i < 3000 && access->awaitingResult(0) != 0; ++i)
        spin(1);
    EXPECT_STREQ(access->statusLine(), "PISTA A: FORMATO NO ADMITIDO");
    EXPECT_EQ(access->slotCopy(0).state, tandro::SlotState::missing);
    EXPECT_STREQ(access->slotCopy(0).fileName, "take on a drive that is gone.wav");
    EXPECT_EQ(host.getState("file_a"), gone) << "the session still names the missing clip";

    // A choice that lands replaces it.
    access->browseSlot() = 0;
    access->fileSelected(good.c_str());
    // The slot has held no analysis so far, so this wait can only end with the new clip.
    const bool analysed = spinUntilAnalysed(0);
    // The files go before the results are checked, so a failed expectation does not leave them
    // behind.
    std::remove(notAudio.c_str());
    std::remove(good.c_str());
    rmdir(dir.c_str());
    EXPECT_TRUE(analysed);
    EXPECT_EQ(access->slotCopy(0).state, tandro::SlotState::ready);
    EXPECT_EQ(host.getState("file_a"), good);
}

TEST_F(UiInteraction, SyncButtonActsOnlyOnceBothClipsAreAnalysed)
{
    char dirTemplate[] = "/tmp/tandro-ui-interaction-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string pathA = dir + "/a.wav";
    const std::string pathB = dir + "/b.wav";
    ASSERT_TRUE(tandro_test::writeFloatWav(pathA, tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050));
    ASSERT_TRUE(tandro_test::writeFloatWav(pathB, tandro_test::clickChordClip(100.0, 60, false, 6.0, 22050), 22050));

    // Clip A through the dialog's outcome, as a press on panel A and a choice would do.
    access->browseSlot() = 0;
    access->fileSelected(pathA.c_str());
    const bool analysedA = spinUntilAnalysed(0);
    EXPECT_EQ(host.getState("file_a"), pathA);

    // One clip analysed: the button area, including its part right of panel B, does nothing.
    const std::string lineBefore = access->statusLine();
    const double untilBefore = access->statusUntil();
    // Neither press may count as one on a panel either, which the browseSlot check covers.
    for (const float x : {100.0f, 540.0f}) {
        EXPECT_TRUE(access->mouse(primaryButton, true, x, 270.0f)) << x;
        EXPECT_EQ(access->statusLine(), lineBefore) << x;
        EXPECT_EQ(access->statusUntil(), untilBefore) << x;
        EXPECT_EQ(access->browseSlot(), -1) << x;
    }
    EXPECT_TRUE(writes.empty());

    access->browseSlot() = 1;
    access->fileSelected(pathB.c_str());
    const bool analysedB = spinUntilAnalysed(1);
    EXPECT_EQ(host.getState("file_b"), pathB);
    std::remove(pathA.c_str());
    std::remove(pathB.c_str());
    rmdir(dir.c_str());
    // Asserted only after the cleanup, since a failure here leaves the test. Without both analyses
    // the checks below would have no values to compare.
    ASSERT_TRUE(analysedA && analysedB) << "the analyses did not finish";

    // The fixtures' keys are confident, so the sync moves the keys and then the tempo.
    ASSERT_GE(access->clipCopy(0).keyConfidence, 0.4f);
    ASSERT_GE(access->clipCopy(1).keyConfidence, 0.4f);
    float shiftA = 0.0f;
    float shiftB = 0.0f;
    // The expected values come from the plug-in itself, and they are read before the press because
    // the press writes parameters.
    ASSERT_TRUE(bridge().keyShifts(&shiftA, &shiftB));
    const float tempo = bridge().averageBpm();
    ASSERT_GT(tempo, 1.0f);

    // Drops the two "state" entries that the file choices logged. `writes` needs no clearing: it
    // was empty before clip B, and comparing it whole also shows that loading B wrote nothing.
    hostLog.clear();
    // The same point that did nothing while only one clip was analysed.
    EXPECT_TRUE(access->mouse(primaryButton, true, 540.0f, 270.0f));
    const double now = tandro::ui::monotonicSeconds();
    // The order is part of the check: both key shifts, then the tempo, then 0 to parameter 3. The
    // values are compared exactly, so the window must pass them on unrounded.
    const Writes expected = {{1, shiftA}, {2, shiftB}, {0, tempo}, {3, 0.0f}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(hostLog, (std::vector<std::string>{"begin 1", "set 1", "end 1", "begin 2", "set 2", "end 2",
                                                 "begin 0", "set 0", "end 0", "begin 3", "set 3", "end 3"}))
        << "each write is one user action";
    for (const auto& w : expected)
        EXPECT_FLOAT_EQ(host.getParameter(w.first), w.second) << "parameter " << w.first;
    EXPECT_STREQ(access->statusLine(), "TODO LISTO");
    EXPECT_GT(access->statusUntil(), now + 2.0);
    EXPECT_LE(access->statusUntil(), now + 2.6);
}

namespace {
// Time that the test moves by hand, in seconds. It sits at namespace scope because tapClock is a
// plain function and can capture nothing.
double tapNow = 0.0;
double tapClock() { return tapNow; }
} // namespace

TEST_F(UiInteraction, DoubleAndHalveSetTheTempoInUseAtOnceUnlessItWouldLeaveTheRange)
{
    using tandro::ui::PanelControl;
    struct Case {
        const char* what;
        float loaded;
        PanelControl control;
        float after;
    };
    // Both directions are tried on each side of the limits. 130 would double to 260, above 220,
    // and 99 would halve to 49.5, below 50, so in those two rows the loaded tempo has to remain.
    const Case cases[] = {
        {"×2 at 100", 100.0f, PanelControl::doubleTempo, 200.0f},
        {"÷2 at 100", 100.0f, PanelControl::halveTempo, 50.0f},
        {"×2 at 130 would leave the range: disabled", 130.0f, PanelControl::doubleTempo, 130.0f},
        {"÷2 at 130", 130.0f, PanelControl::halveTempo, 65.0f},
        {"÷2 at 99 would leave the range: disabled", 99.0f, PanelControl::halveTempo, 99.0f},
    };
    for (const Case& c : cases) {
        // Each row loads its clip afresh, which clears the correction made by the row before.
        // Without it the second row would halve 200 and not 100.
        loadKnownClip(c.loaded);
        EXPECT_TRUE(press(0, c.control)) << c.what;
        // No tick ran since the press: the window polled the plug-in itself.
        EXPECT_EQ(access->clipCopy(0).bpm, c.after) << c.what;
        // The correction replaces only the tempo in use; the detected one stays beside it.
        EXPECT_EQ(access->clipCopy(0).detectedBpm, c.loaded) << c.what;
        tandro::SlotSnapshot inPlugin;
        // Checks the plug-in as well, since a window that changed only its own copy would pass the
        // check above.
        bridge().pollSlot(0, &inPlugin);
        EXPECT_EQ(inPlugin.analysis.bpm, c.after) << c.what;
        EXPECT_EQ(access->browseSlot(), -1) << c.what << ": a control opens no file dialog, enabled or not";
    }
    EXPECT_TRUE(writes.empty()) << "a tempo correction writes no parameter";
}

TEST_F(UiInteraction, TapSetsTheTempoAndThePlanAndSummaryFollowAtOnce)
{
    // The taps are timed by this clock and not by real time, so the interval between the two
    // presses is exact however slowly the test runs.
    engine().setTapClock(&tapClock);
    loadKnownClip(100.0f);
    // Project tempo 120: clip A at 100 plays at 1.2.
    EXPECT_FLOAT_EQ(access->planCopy().ratio[0], 1.2f);
    tandro::ui::SummaryTexts before;
    summary(before);
    EXPECT_STREQ(before.clipA, "x1.200");

    tapNow = 50.0;
    EXPECT_TRUE(press(0, tandro::ui::PanelControl::tapTempo));
    EXPECT_EQ(access->clipCopy(0).bpm, 100.0f) << "one tap is no tempo yet";
    // 0.4 s after the first tap: 60 / 0.4 = 150 BPM. The difference of the two times is not
    // exactly 0.4 in binary, hence the FLOAT_EQ below.
    tapNow = 50.4;
    EXPECT_TRUE(press(0, tandro::ui::PanelControl::tapTempo));
    EXPECT_FLOAT_EQ(access->clipCopy(0).bpm, 150.0f);
    // No idle turn runs between the second tap and these checks, so the press itself must have
    // refreshed the window's plan along with its clip. The summary is formatted from those same
    // copies.
    EXPECT_FLOAT_EQ(access->planCopy().ratio[0], 0.8f) << "120 over 150";
    tandro::ui::SummaryTexts after;
    summary(after);
    EXPECT_STREQ(after.clipA, "x0.800");
    EXPECT_EQ(access->browseSlot(), -1);
}

TEST_F(UiInteraction, TheListenToggleWritesAuditionInOneGestureOnceAClipIsInAndFollowsTheHost)
{
    const tandro::ui::CanvasRect& t = tandro::ui::listenToggleRect;
    const float x = t.x + t.w / 2.0f;
    const float y = t.y + t.h / 2.0f;
    EXPECT_TRUE(access->motion(x, y));
    // The motion is still reported as handled; only the target shows that the toggle is inactive.
    EXPECT_EQ(access->hoverTarget(), tandro::ui::targetNone) << "nothing to play yet";
    EXPECT_TRUE(access->mouse(primaryButton, true, x, y));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(access->browseSlot(), -1);

    loadKnownClip(120.0f);
    EXPECT_TRUE(access->motion(x, y));
    EXPECT_EQ(access->hoverTarget(), tandro::ui::targetListenToggle);
    hostLog.clear();
    EXPECT_TRUE(access->mouse(primaryButton, true, x, y));
    // If the release toggled too, the value would be back at 0 in the next check.
    EXPECT_TRUE(access->mouse(primaryButton, false, x, y)) << "a release does not press again";
    EXPECT_EQ(access->auditionOn(), 1);
    EXPECT_FLOAT_EQ(host.getParameter(tandro::paramAudition), 1.0f);
    EXPECT_TRUE(access->mouse(primaryButton, true, x, y));
    EXPECT_EQ(access->auditionOn(), 0);
    // Compares the full list, so a write from the release or from hovering would show up as an
    // extra entry.
    EXPECT_EQ(writes, (Writes{{tandro::paramAudition, 1.0f}, {tandro::paramAudition, 0.0f}}));
    EXPECT_EQ(hostLog, (std::vector<std::string>{"begin 4", "set 4", "end 4", "begin 4", "set 4", "end 4"}))
        << "each press is one user action";
    EXPECT_EQ(access->browseSlot(), -1);

    // The host's changes: only the Audition parameter moves the toggle, and they write nothing.
    writes.clear();
    // Goes straight to the window, as a host's notification does, and leaves the plug-in's own
    // parameter untouched.
    ui->parameterChanged(tandro::paramAudition, 1.0f);
    EXPECT_EQ(access->auditionOn(), 1);
    // Sent while the toggle is on, so a handler that ignored the index would take this 0 for
    // Audition and switch it off.
    ui->parameterChanged(tandro::paramFollowProject, 0.0f);
    ui->parameterChanged(tandro::paramAuditionLevel, -60.0f);
    EXPECT_EQ(access->auditionOn(), 1);
    ui->parameterChanged(tandro::paramAudition, 0.0f);
    EXPECT_EQ(access->auditionOn(), 0);
    EXPECT_TRUE(writes.empty());
}

} // namespace
