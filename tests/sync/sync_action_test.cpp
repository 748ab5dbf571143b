/*
 * Runs the sync action on two clips with fake ports, which answer its queries with fixed values
 * and log its writes. Each row sets how sure the keys are and what the ports answer, then expects
 * a message, a number of shift queries and an exact list of writes. The keys stay C major and C
 * minor throughout, so the rows differ only in confidence, key source and answers.
 */
#include "sync/sync_action.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tandro;

namespace {

// Answers the sync's queries with fixed values and records the parameter writes in order.
class RecordingPorts : public SyncActionPorts {
public:
    RecordingPorts(bool shiftsResult, float shiftB, float average)
        : shiftsResult(shiftsResult), shiftB(shiftB), average(average) {}

    bool keyShifts(float* a, float* b) override
    {
        // Counted because an unsure key must stop the action before it asks, which the writes
        // alone would not show.
        ++shiftQueries;
        *a = 0.0f;
        *b = shiftsResult ? shiftB : 0.0f;
        return shiftsResult;
    }
    float averageBpm() override { return average; }
    void write(SyncSetting setting, float value) override { writes.emplace_back(setting, value); }

    bool shiftsResult;
    float shiftB;
    float average;
    int shiftQueries = 0;
    std::vector<std::pair<SyncSetting, float>> writes;
};

ClipAnalysis withKey(float confidence, int32_t root, int32_t mode)
{
    ClipAnalysis c = emptyClipAnalysis();
    c.hasAnalysis = 1;
    c.keyConfidence = confidence;
    c.keyRoot = root;
    c.keyMode = mode;
    return c;
}

using Writes = std::vector<std::pair<SyncSetting, float>>;

constexpr SyncSetting tempo = SyncSetting::projectBpm;
constexpr SyncSetting shiftA = SyncSetting::shiftA;
constexpr SyncSetting shiftB = SyncSetting::shiftB;
constexpr SyncSetting follow = SyncSetting::followProject;

} // namespace

// Shifts are written even when they leave the keys apart, but the message then claims the tempo
// only: C minor moved by 2 is D minor, not A minor. An average of 1 counts as no tempo, like 0,
// and then neither the tempo nor the follow setting is written.
TEST(SyncAction, WritesWhatItCanAndSaysWhatItDid)
{
    struct Case {
        const char* name;
        float confidenceA, confidenceB;
        bool shiftsResult;
        float shiftB;
        float average;
        const char* message;
        int shiftQueries;
        Writes writes;
        // Last and with a default, so that only the row about tags needs to name it.
        KeySource sourceA = KeySource::analysis; // where clip A's key in use came from
    };
    // Clip A in C major, clip B in C minor: -3 puts B into A minor, C major's relative.
    const Case cases[] = {
        {"both keys sure", 0.4f, 0.9f, true, -3.0f, 124.5f, "TODO LISTO", 1,
         {{shiftA, 0.0f}, {shiftB, -3.0f}, {tempo, 124.5f}, {follow, 0.0f}}},
        {"shifts that leave the keys apart", 0.4f, 0.9f, true, 2.0f, 124.5f, "TEMPO LISTO", 1,
         {{shiftA, 0.0f}, {shiftB, 2.0f}, {tempo, 124.5f}, {follow, 0.0f}}},
        {"one key unsure", 0.3f, 0.9f, true, -3.0f, 124.5f, "TEMPO LISTO", 0, {{tempo, 124.5f}, {follow, 0.0f}}},
        {"key shifts fail", 0.8f, 0.9f, false, -3.0f, 124.5f, "TEMPO LISTO", 1, {{tempo, 124.5f}, {follow, 0.0f}}},
        {"no tempo, keys sure", 0.8f, 0.9f, true, -3.0f, 0.0f, "TONO LISTO", 1, {{shiftA, 0.0f}, {shiftB, -3.0f}}},
        {"no tempo, keys unsure", 0.1f, 0.1f, true, -3.0f, 1.0f, "TONO LISTO", 0, {}},
        // A key the file's tags state is matched however unsure the analysis's own key is.
        {"clip A's key stated by its tags", 0.1f, 0.9f, true, -3.0f, 124.5f, "TODO LISTO", 1,
         {{shiftA, 0.0f}, {shiftB, -3.0f}, {tempo, 124.5f}, {follow, 0.0f}}, KeySource::tags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipAnalysis clips[2] = {withKey(c.confidenceA, 0, 0), withKey(c.confidenceB, 0, 1)};
        const KeyInUse keys[2] = {{0, 0, c.sourceA, 0}, {0, 1, KeySource::analysis, 0}};
        // New ports for each row, since writes and the query count add up.
        RecordingPorts ports(c.shiftsResult, c.shiftB, c.average);
        EXPECT_STREQ(runSyncAction(clips, keys, ports), c.message);
        EXPECT_EQ(ports.shiftQueries, c.shiftQueries);
        // Compares order as well as values: shifts first, then the tempo, then follow off.
        EXPECT_EQ(ports.writes, c.writes);
    }
}
