// A slot as the window gets it: its state, progress and failure from what the slot holds and
// asks for, its file name from its path, and two snapshots equal only when every field is.
#include "plugin/slot.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace tandro;

namespace {

// Builds a slot as it looks after a load has landed: path, analysis and view all filled. The tempo
// in use and the detected tempo start out equal, and one non-zero column gives the view
// comparisons something to find.
Slot heldClip(const std::string& path, float bpm)
{
    Slot s;
    s.path = path;
    s.analysis.hasAnalysis = true;
    s.analysis.bpm = s.analysis.detectedBpm = bpm;
    s.view.durationSec = 6.0f;
    s.view.columnCount = 10;
    s.view.high[3] = 40;
    return s;
}

// Takes the slot by value and returns the altered copy, so these builders can be nested, as in
// requested(heldClip(...), path). The asked-for path goes into the request and leaves the slot's
// own path alone, which is why the old file name can stay on show during a load.
Slot requested(Slot s, const std::string& path)
{
    s.request.path = path;
    s.request.inFlight = true;
    return s;
}

// Adds a failure on top of whatever the slot already holds, since a failed load may leave a clip
// or a missing clip in place.
Slot failed(Slot s, LoadFailure reason)
{
    s.failure.reason = reason;
    return s;
}

// A slot that knows its path but has no analysis. The flag is what sets it apart from an empty
// slot.
Slot missing(const std::string& path)
{
    Slot s;
    s.path = path;
    s.missing = true;
    return s;
}

} // namespace

TEST(SlotSnapshot, StateProgressAndFailureFollowWhatTheSlotHoldsAndAsksFor)
{
    const int32_t none = SlotSnapshot::noFailure;
    const int32_t cannotOpen = static_cast<int32_t>(LoadFailure::cannotOpen);
    struct Case {
        const char* what;
        Slot slot;
        // The value passed to snapshot(): -1 for a request still queued, otherwise the running
        // job's percentage. The progress field below is what the window should get from it.
        int32_t jobProgress;
        SlotState state;
        int32_t progress;
        int32_t failure;
        const char* fileName;
        bool analysis;
    };
    // A request in flight wins over everything else: the state is loading and an older failure is
    // hidden, while the file name and analysis still describe the clip that is held. Without a
    // request the failure shows beside the state ready, missing or empty. Progress of a running
    // job is capped at 99, so a job reporting 100 does not look finished before its result has
    // landed.
    const Case cases[] = {
        {"empty", Slot{}, 0, SlotState::empty, 0, none, "", false},
        {"a clip", heldClip("/m/a.wav", 120.0f), 0, SlotState::ready, 0, none, "a.wav", true},
        {"a missing clip", missing("/m/gone.wav"), 0, SlotState::missing, 0, none, "gone.wav", false},
        {"queued into an empty slot", requested(Slot{}, "/m/b.wav"), -1, SlotState::loading, -1, none, "", false},
        {"running at its start", requested(Slot{}, "/m/b.wav"), 0, SlotState::loading, 0, none, "", false},
        {"running", requested(Slot{}, "/m/b.wav"), 55, SlotState::loading, 55, none, "", false},
        {"a job past its last mark", requested(Slot{}, "/m/b.wav"), 100, SlotState::loading, 99, none, "", false},
        {"loading over a clip, which stays shown", requested(heldClip("/m/a.wav", 120.0f), "/m/b.wav"), 55,
         SlotState::loading, 55, none, "a.wav", true},
        {"loading over a missing clip", requested(missing("/m/gone.wav"), "/m/b.wav"), 10, SlotState::loading, 10,
         none, "gone.wav", false},
        {"a failure hidden while another load runs", requested(failed(Slot{}, LoadFailure::cannotOpen), "/m/b.wav"),
         10, SlotState::loading, 10, none, "", false},
        {"a failed load into an empty slot", failed(Slot{}, LoadFailure::cannotOpen), 0, SlotState::empty, 0,
         cannotOpen, "", false},
        {"a failed load that kept the clip", failed(heldClip("/m/a.wav", 120.0f), LoadFailure::cannotOpen), 0,
         SlotState::ready, 0, cannotOpen, "a.wav", true},
        {"a failed load that kept the missing clip", failed(missing("/m/gone.wav"), LoadFailure::cannotOpen), 0,
         SlotState::missing, 0, cannotOpen, "gone.wav", false},
    };
    for (const Case& c : cases) {
        const SlotSnapshot s = c.slot.snapshot(c.jobProgress);
        EXPECT_EQ(s.state, c.state) << c.what;
        // The slot's own state() has to agree with the snapshot's, or code asking the slot
        // directly would act on a different state than the window shows.
        EXPECT_EQ(c.slot.state(), c.state) << c.what;
        EXPECT_EQ(s.progressPercent, c.progress) << c.what;
        EXPECT_EQ(s.failure, c.failure) << c.what;
        EXPECT_STREQ(s.fileName, c.fileName) << c.what;
        EXPECT_EQ(s.holdsAnalysis(), c.analysis) << c.what;
        EXPECT_TRUE(s.analysis == c.slot.analysis) << c.what;
        EXPECT_TRUE(s.view == c.slot.view) << c.what;
    }
}

TEST(SlotSnapshot, TwoSnapshotsAreEqualOnlyWhenEveryFieldIs)
{
    SlotSnapshot base = heldClip("/m/a.wav", 120.0f).snapshot(0);
    // The root, mode and reliability given here are non-zero, so the rows below that set one of
    // them to 0 make a real change.
    base.view.keyInUse = KeyInUse{9, 1, KeySource::analysis, 1};
    struct Case {
        const char* what;
        std::function<void(SlotSnapshot&)> change;
        bool equal;
    };
    // Each row alters one field to a value that base does not have; a field added to the snapshot
    // needs a row of its own. The file name compares as a string: "a.wav" ends at byte 5, so
    // writing byte 100 changes nothing. The columns compare over the whole array: base counts 10
    // columns, yet a change in the last one must show. A failure of 0 differs from base because 0
    // is a real code, not the "no failure" value.
    const Case cases[] = {
        {"nothing", [](SlotSnapshot&) {}, true},
        {"the bytes after the file name's end", [](SlotSnapshot& s) { s.fileName[100] = 'x'; }, true},
        {"the state", [](SlotSnapshot& s) { s.state = SlotState::loading; }, false},
        {"the progress", [](SlotSnapshot& s) { s.progressPercent = 1; }, false},
        {"the failure", [](SlotSnapshot& s) { s.failure = 0; }, false},
        {"the file name", [](SlotSnapshot& s) { s.fileName[0] = 'b'; }, false},
        {"the tempo in use", [](SlotSnapshot& s) { s.analysis.bpm = 121.0f; }, false},
        {"the tempo found", [](SlotSnapshot& s) { s.analysis.detectedBpm = 121.0f; }, false},
        {"the phase", [](SlotSnapshot& s) { s.analysis.beatPhaseSec = 0.1f; }, false},
        {"the key", [](SlotSnapshot& s) { s.analysis.keyRoot = 2; }, false},
        {"the mode", [](SlotSnapshot& s) { s.analysis.keyMode = 1; }, false},
        {"the key confidence", [](SlotSnapshot& s) { s.analysis.keyConfidence = 0.5f; }, false},
        {"the analysis flag", [](SlotSnapshot& s) { s.analysis.hasAnalysis = false; }, false},
        {"the tempo's reliability", [](SlotSnapshot& s) { s.analysis.tempoReliable = true; }, false},
        {"the duration", [](SlotSnapshot& s) { s.view.durationSec = 7.0f; }, false},
        {"the column length", [](SlotSnapshot& s) { s.view.secondsPerColumn = 0.1f; }, false},
        {"the grid start", [](SlotSnapshot& s) { s.view.firstBeatSec = 0.2f; }, false},
        {"the column count", [](SlotSnapshot& s) { s.view.columnCount = 11; }, false},
        {"the tempo's source", [](SlotSnapshot& s) { s.view.tempoSource = TempoSource::user; }, false},
        {"the key in use", [](SlotSnapshot& s) { s.view.keyInUse.root = 0; }, false},
        {"the key in use's mode", [](SlotSnapshot& s) { s.view.keyInUse.mode = 0; }, false},
        {"the key in use's source", [](SlotSnapshot& s) { s.view.keyInUse.source = KeySource::tags; }, false},
        {"the key in use's reliability", [](SlotSnapshot& s) { s.view.keyInUse.reliable = 0; }, false},
        {"a column's low", [](SlotSnapshot& s) { s.view.low[3] = -1; }, false},
        {"the last column's high", [](SlotSnapshot& s) { s.view.high[overviewColumns - 1] = 1; }, false},
        {"the slowest tempo of its beats", [](SlotSnapshot& s) { s.view.slowestBpm = 118.0f; }, false},
        {"the fastest tempo of its beats", [](SlotSnapshot& s) { s.view.fastestBpm = 126.0f; }, false},
    };
    for (const Case& c : cases) {
        SlotSnapshot changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
        // Both operators are checked, so that != cannot drift from being the exact opposite of ==.
        EXPECT_EQ(changed != base, !c.equal) << c.what;
    }
}

TEST(SlotFileName, FileNameIsThePathsLastComponentCut)
{
    struct Case { std::string path; std::string name; };
    const std::string longName(200, 'n');
    // Both slash styles separate on any platform, and the later one wins: "dir/sub\loop.wav" gives
    // "loop.wav". A path ending in a separator has an empty name. A 200-byte name keeps its first
    // 159 bytes, leaving room for the terminator.
    const Case cases[] = {
        {"/music/loops/loop.wav", "loop.wav"},
        {"C:\\music\\loop.wav", "loop.wav"},
        {"dir/sub\\loop.wav", "loop.wav"},
        {"loop.wav", "loop.wav"},
        {"/music/", ""},
        {"music\\", ""},
        {"/x/" + longName, longName.substr(0, 159)},
    };
    for (const Case& c : cases) {
        char out[slotFileNameBytes];
        // Filling the buffer with a visible byte first means a terminator the function forgets to
        // write cannot be there by luck.
        std::memset(out, 'z', sizeof out);
        fileNameOfPath(c.path, out);
        EXPECT_EQ(std::string(out), c.name) << c.path;
        // Holds for short names too, so the byte at the limit is written even when the name ends
        // long before it.
        EXPECT_EQ(out[159], '\0');
    }
}

TEST(SlotFileName, FileNameIsCutBetweenUtf8Characters)
{
    // `before` ASCII bytes, then `ch`, then filler: where `ch` sits against the 159-byte limit
    // decides whether it is kept whole or dropped whole.
    struct Case { size_t before; std::string ch; size_t kept; };
    const std::string e2 = "\xC3\xA9";             // U+00E9, two bytes
    const std::string e3 = "\xE2\x82\xAC";         // U+20AC, three bytes
    const std::string e4 = "\xF0\x9F\x8E\xB5";     // U+1F3B5, four bytes
    // With 157 bytes before it, a two-byte character ends exactly at 159 and is kept. With 158
    // before it, it would need 160, so the cut falls back to 158. With 159 before it, the limit is
    // already full of plain bytes and the character drops out whole.
    const Case cases[] = {
        {157, e2, 159}, {158, e2, 158}, {159, e2, 159},
        {156, e3, 159}, {157, e3, 157}, {158, e3, 158},
        {155, e4, 159}, {156, e4, 156}, {157, e4, 157}, {158, e4, 158},
    };
    for (const Case& c : cases) {
        // The 40 filler bytes push every name past the limit (the shortest is 155 + 4 + 40 = 199),
        // so each row really goes through the cut.
        const std::string name = std::string(c.before, 'a') + c.ch + std::string(40, 'b');
        char out[slotFileNameBytes];
        fileNameOfPath("/music/" + name, out);
        EXPECT_EQ(std::string(out), name.substr(0, c.kept)) << c.before << " + " << c.ch.size();
    }

    std::string wide;
    // The 200 bytes have their limit in the middle of the 80th character: 79 * 2 = 158 fits and
    // 160 does not.
    for (int i = 0; i < 100; ++i)
        wide += e2;
    char out[slotFileNameBytes];
    fileNameOfPath(wide, out);
    EXPECT_EQ(std::string(out), wide.substr(0, 158)) << "79 whole characters";

    // Not UTF-8 at all: at most three bytes are given up.
    fileNameOfPath(std::string(200, '\x80'), out);
    // A UTF-8 character has at most three continuation bytes, so stepping back stops after three:
    // 159 - 3 = 156. Without that bound, a name made of nothing but continuation bytes would
    // shrink to nothing.
    EXPECT_EQ(std::strlen(out), 156u);
}
