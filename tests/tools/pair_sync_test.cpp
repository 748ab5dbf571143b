// The command line's sync is the button's: the same two clips loaded into the plug-in, corrected
// and synced as the window does it, and analysed and synced by the command line's own functions,
// give the same records, tempo sources, plan and message, or the same failure.
#include "cli/pair_sync.hpp"

#include "TandroLitePlugin.hpp"
#include "clip_files.hpp"
#include "same_bits.hpp"
#include "plugin/parameters.hpp"
#include "plugin_host.hpp"
#include "sync/sync_action.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace tandro;
using tandro::cli::SyncTarget;
using tandro::cli::TempoChoices;

namespace {

// Samples per second, used both to generate a clip and to write its file. If the two differed, the
// file would play at another speed and its tempo would not be the one asked for.
constexpr int32_t rate = 22050;

// The window's side of the button: the plug-in's queries, settings written as a host writes
// parameters; the tempo as the command line's --target chooses it.
class ButtonPorts : public SyncActionPorts {
public:
    // Keeps references and a bare pointer to the two records, copying nothing: the host, the
    // plug-in, the choices and the array must all outlive this object.
    ButtonPorts(tandro_test::PluginHost& host, DISTRHO_NAMESPACE::TandroLitePlugin& plugin, const TempoChoices& tempo,
                const ClipAnalysis clips[2])
        : host(host), plugin(plugin), tempo(tempo), clips(clips)
    {
    }
    bool keyShifts(float* a, float* b) override { return plugin.keyShifts(a, b); }
    // The plug-in's own average passes through the choices, so a --target takes effect at the
    // point where the sync action asks for the average tempo.
    float averageBpm() override { return tempo.projectBpm(clips, plugin.averageBpm()); }
    void write(SyncSetting setting, float value) override { host.setParameter(parameterOf(setting), value); }

private:
    tandro_test::PluginHost& host;
    DISTRHO_NAMESPACE::TandroLitePlugin& plugin;
    const TempoChoices& tempo;
    const ClipAnalysis* clips;
};

// The button's side of the comparison. If either failure text is filled, the sync was not run:
// plan stays zeroed and message null.
struct ButtonOutcome {
    ClipAnalysis clips[2]{};
    TempoSource sources[2] = {TempoSource::analysis, TempoSource::analysis};
    float firstBeatSec[2] = {0.0f, 0.0f};
    // Empty for a clip that was analysed.
    std::string failure[2];
    SyncPlan plan{};
    const char* message = nullptr;
};

// Both clips through the plug-in: loaded, each tempo corrected where the choices set one, then
// the button pressed.
ButtonOutcome pressTheButton(const std::string files[2], const TempoChoices& tempo)
{
    ButtonOutcome out;
    tandro_test::PluginHost host;
    host.activate();
    // The cast is unchecked and relies on the host's instance being this plug-in class. The host
    // owns the scope: it is declared first and lives until the function returns.
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    for (int s = 0; s < 2; ++s)
        plugin.requestLoad(s, files[s].c_str());
    // Requests only start the loads, so nothing may be polled before they end. This is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(plugin.engine().waitForLoads(std::chrono::seconds(60))) << "the loads never ended";
    // A failed clip's entry stays zeroed, but it is never used, as the function returns before the
    // sync.
    KeyInUse keys[2] = {};
    for (int s = 0; s < 2; ++s) {
        SlotSnapshot snap;
        plugin.pollSlot(s, &snap);
        out.clips[s] = snap.analysis;
        if (!out.clips[s].hasAnalysis) {
            out.failure[s] = loadFailureText(static_cast<LoadFailure>(snap.failure));
            // Goes on to the other clip, so that both failure texts are there to compare.
            continue;
        }
        // The analysed tempo goes in because the choices may fold it into a range. A result of 0
        // or less leaves the clip as it is.
        const float bpm = tempo.tempoFor(s, out.clips[s].bpm);
        if (bpm > 0.0f) {
            plugin.setSlotBpm(s, bpm);
            // The first snapshot dates from before the correction. Without a second poll, the
            // record and the first beat taken from the view below would still belong to the old
            // tempo.
            plugin.pollSlot(s, &snap);
            out.clips[s] = snap.analysis;
        }
        // A tempo set for this clip is marked reliable by hand, before the sync action reads the
        // record and the test compares it bit for bit. A tempo that was only folded keeps the flag
        // it had.
        if (tempo.setsClip(s))
            out.clips[s].tempoReliable = true;
        out.sources[s] = tempo.setsClip(s) ? TempoSource::user : snap.view.tempoSource;
        out.firstBeatSec[s] = snap.view.firstBeatSec;
        keys[s] = snap.view.keyInUse;
    }
    if (!out.failure[0].empty() || !out.failure[1].empty())
        return out;
    ButtonPorts ports(host, plugin, tempo, out.clips);
    out.message = runSyncAction(out.clips, keys, ports);
    // Read after the action, because the action's settings reach the plug-in as host parameters
    // and the plan has to include them.
    plugin.pollPlan(&out.plan);
    return out;
}

// Zero stands for "not given": a clip tempo of 0 leaves that clip alone, and a low of 0 turns
// folding off.
TempoChoices choices(float bpmA, float bpmB, float low, float high, SyncTarget target, float targetBpm)
{
    TempoChoices t;
    t.clipBpm[0] = bpmA;
    t.clipBpm[1] = bpmB;
    // The lower bound alone decides: 110 to 220 folds, 0 to 0 does not.
    t.folds = low > 0.0f;
    t.range = TempoRange{low, high};
    t.target = target;
    t.targetBpm = targetBpm;
    return t;
}

} // namespace

TEST(PairSync, TheCommandLineSyncsAsTheButtonDoes)
{
    tandro_test::TempDir dir;
    struct Clip { const char* name; double bpm; int root; bool minor; };
    // Roots are MIDI note numbers: 57 is an A, 60 a C and 64 an E, matching the keys in the file
    // names.
    const Clip clips[] = {
        {"a_minor_100.wav", 100.0, 57, true},
        {"c_major_128.wav", 128.0, 60, false},
        {"e_major_90.wav", 90.0, 64, false},
    };
    // Harmonic tones give keys sure enough to be matched; a bare sine triad's key stays unsure.
    for (const Clip& c : clips)
        ASSERT_TRUE(tandro_test::writeFloatWav(
            dir.file(c.name), tandro_test::clickHarmonicChordClip(c.bpm, 0.1, c.root, c.minor, 10.0, rate), rate));
    ASSERT_TRUE(tandro_test::writeFloatWav(dir.file("unsure_110.wav"),
                                           tandro_test::clickChordClip(110.0, 60, false, 10.0, rate), rate));
    // A .wav name with text inside, so the load has to fail on the content and not on the
    // extension.
    std::FILE* text = std::fopen(dir.file("notes.wav").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("plain text, not audio\n", text);
    // Closed before any load, so the buffered text is in the file by then.
    std::fclose(text);

    struct Case {
        const char* name;
        const char* files[2];
        TempoChoices tempo;
        bool analysed;
    };
    // The given tempos differ from those the clips were made with, 93.5 and 300 for the 90 BPM
    // clip, so a choice that was ignored would show. gone.wav is never written.
    const Case cases[] = {
        {"relative keys, the mean tempo", {"a_minor_100.wav", "c_major_128.wav"}, TempoChoices{}, true},
        {"keys apart, clip A's tempo", {"c_major_128.wav", "e_major_90.wav"},
         choices(0.0f, 0.0f, 0.0f, 0.0f, SyncTarget::clipA, 0.0f), true},
        {"clip A's tempo given, B's folded, a target given", {"e_major_90.wav", "a_minor_100.wav"},
         choices(93.5f, 0.0f, 110.0f, 220.0f, SyncTarget::given, 133.0f), true},
        {"both tempos given, clip B's target", {"a_minor_100.wav", "e_major_90.wav"},
         choices(120.0f, 300.0f, 0.0f, 0.0f, SyncTarget::clipB, 0.0f), true},
        {"clip A's key unsure", {"unsure_110.wav", "c_major_128.wav"}, TempoChoices{}, true},
        {"clip B is no audio", {"c_major_128.wav", "notes.wav"}, TempoChoices{}, false},
        {"clip A is missing", {"gone.wav", "c_major_128.wav"}, TempoChoices{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string files[2] = {dir.file(c.files[0]), dir.file(c.files[1])};
        const ButtonOutcome button = pressTheButton(files, c.tempo);
        const cli::PairSyncOutcome cli = cli::analyseAndSync(files[0], files[1], false, c.tempo);
        // Everything below depends on this answer, so a mismatch ends the test here.
        ASSERT_EQ(cli.analysed(), c.analysed);
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s == 0 ? "clip A" : "clip B");
            EXPECT_EQ(cli.failure[s], button.failure[s]);
            // A pair with one failed clip is compared by its failure texts only; the good clip's
            // record is left out.
            if (!c.analysed)
                continue;
            // Bit equality leaves no tolerance, since both sides should do the same arithmetic on
            // the same file. The message prints only tempo and key, so if those agree the
            // difference lies in another field.
            EXPECT_TRUE(tandro_test::sameBits(cli.clips[s], button.clips[s]))
                << "bpm " << cli.clips[s].bpm << " against " << button.clips[s].bpm << ", key " << cli.clips[s].keyRoot
                << " against " << button.clips[s].keyRoot;
            EXPECT_EQ(cli.tempoSource[s], button.sources[s]);
            EXPECT_EQ(cli.firstBeatSec[s], button.firstBeatSec[s]);
            EXPECT_EQ(cli.plan.ratio[s], button.plan.ratio[s]);
        }
        if (!c.analysed) {
            EXPECT_EQ(cli.message, nullptr);
            continue;
        }
        // Compares the words, not the pointers.
        EXPECT_STREQ(cli.message, button.message);
        EXPECT_EQ(cli.plan.targetBpm, button.plan.targetBpm);
        EXPECT_EQ(cli.plan.shiftA, button.plan.shiftA);
        EXPECT_EQ(cli.plan.shiftB, button.plan.shiftB);
        EXPECT_EQ(cli.plan.followHost, button.plan.followHost);
        EXPECT_EQ(cli.plan.loaded[0], button.plan.loaded[0]);
        EXPECT_EQ(cli.plan.loaded[1], button.plan.loaded[1]);
    }
}
