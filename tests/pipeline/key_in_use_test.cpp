// The key a file states (tags' text, file name), the choice of the key in use, and the mark on the
// tags this program writes.
#include "pipeline/key_in_file_name.hpp"
#include "pipeline/key_in_use.hpp"
#include "pipeline/key_text.hpp"
#include "pipeline/own_tags.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace tandro;

namespace {

struct KeyCase {
    const char* text;
    int32_t root; // -1: no key
    int32_t mode;
};

} // namespace

TEST(KeyText, TagValuesInEveryNotation)
{
    const KeyCase cases[] = {
        {"Am", 9, 1}, {"A minor", 9, 1}, {" F#m ", 6, 1}, {"Gb", 6, 0}, {"Ebmaj", 3, 0}, {"C", 0, 0},
        {"Bbm", 10, 1}, {"8A", 9, 1}, {"8B", 0, 0}, {"12B", 4, 0}, {"1A", 8, 1}, {"1d", 0, 0}, {"1m", 9, 1},
        {"6m", 8, 1}, {"o", -1, 0}, {"", -1, 0}, {"13A", -1, 0}, {"0B", -1, 0}, {"H", -1, 0}, {"Am7", -1, 0},
        {"A dorian", -1, 0},
    };
    for (const KeyCase& c : cases) {
        int32_t root = -1;
        int32_t mode = -1;
        const bool found = keyOfText(c.text, root, mode);
        EXPECT_EQ(found, c.root >= 0) << c.text;
        if (found && c.root >= 0) {
            EXPECT_EQ(root, c.root) << c.text;
            EXPECT_EQ(mode, c.mode) << c.text;
        }
    }
}

TEST(KeyInFileName, StrictConventionsOnly)
{
    const KeyCase cases[] = {
        {"Loop_128_Am.wav", 9, 1},
        {"Bass_140_F#min.wav", 6, 1},
        {"Chords_100_Bbmaj.wav", 10, 0},
        {"bass f#m 150.wav", 6, 1},
        {"Bass_A_Major_72BPM.wav", 9, 0},
        {"Melody_B_Minor_73BPM.wav", 11, 1},
        {"Guitar_F_Harmonic_Minor_3-4_86BPM.wav", 5, 1},
        {"Track 8A house.mp3", 9, 1},
        {"/music/Am/clip.wav", -1, 0},     // a folder's name is not the file's
        {"Kick_A.wav", -1, 0},             // a note alone
        {"take C 2.wav", -1, 0},
        {"Amber_loop.wav", -1, 0},         // starts like a key, is a word
        {"I am here.wav", -1, 0},          // "am" in lower case is a word
        {"Loop_Am_Cmaj.wav", -1, 0},       // two keys that differ
        {"Loop_Am_then_Am.wav", 9, 1},     // two that agree
        {"F_Harmonic_Major.wav", -1, 0},   // a scale word only before minor
        {"808_4bars.wav", -1, 0},
    };
    for (const KeyCase& c : cases) {
        int32_t root = -1;
        int32_t mode = -1;
        const bool found = keyInFileName(c.text, root, mode);
        EXPECT_EQ(found, c.root >= 0) << c.text;
        if (found && c.root >= 0) {
            EXPECT_EQ(root, c.root) << c.text;
            EXPECT_EQ(mode, c.mode) << c.text;
        }
    }
}

TEST(KeyInUse, StatedKeysFirstAndAReliableEstimateMayDoubtThem)
{
    KeyEstimate sureE;
    sureE.found = true;
    sureE.reliable = true;
    sureE.root = 4; // E minor
    sureE.mode = 1;
    KeyEstimate unsureE = sureE;
    unsureE.reliable = false;
    const StatedKey none;
    const StatedKey gMajor {true, 7, 0}; // E minor's relative
    const StatedKey dMajor {true, 2, 0};
    struct Case {
        KeyEstimate estimate;
        StatedKey tagged;
        StatedKey named;
        int32_t root;
        int32_t mode;
        KeySource source;
        int8_t reliable;
    };
    const Case cases[] = {
        {sureE, none, none, 4, 1, KeySource::analysis, 1},
        {unsureE, none, none, 4, 1, KeySource::analysis, 0},
        {sureE, gMajor, dMajor, 7, 0, KeySource::tags, 1},     // tags first; the relative agrees
        {sureE, none, dMajor, 2, 0, KeySource::fileName, 0},   // a sure estimate doubts it
        {unsureE, none, dMajor, 2, 0, KeySource::fileName, 1}, // an unsure one does not
    };
    for (const Case& c : cases) {
        KeyInUseEvidence e;
        e.estimate = c.estimate;
        e.tagged = c.tagged;
        e.named = c.named;
        const KeyInUse k = chooseKeyInUse(e);
        EXPECT_EQ(k.root, c.root);
        EXPECT_EQ(k.mode, c.mode);
        EXPECT_EQ(k.source, c.source);
        EXPECT_EQ(k.reliable, c.reliable);
    }
    // No estimate: the analysis's own key, not vouched for.
    KeyInUseEvidence e;
    e.analysisRoot = 9;
    e.analysisMode = 1;
    const KeyInUse k = chooseKeyInUse(e);
    EXPECT_EQ(k.root, 9);
    EXPECT_EQ(k.reliable, 0);
    // The analysis's own confident key, the same as an unsure estimate's, does not vouch for it:
    // it hears the same notes and confuses the same relative keys.
    e.estimate = unsureE;
    e.analysisRoot = 4;
    e.analysisConfidence = 1.0f;
    EXPECT_EQ(chooseKeyInUse(e).root, 4);
    EXPECT_EQ(chooseKeyInUse(e).reliable, 0);
    e.estimate = sureE;
    e.analysisRoot = 7;
    e.analysisMode = 0;
    EXPECT_EQ(chooseKeyInUse(e).reliable, 1);
}

TEST(OwnTags, OnlyTheTextsTheMarkNamesAreOurs)
{
    const std::string mark = ownTagsMark("128", "Am");
    EXPECT_EQ(mark.rfind("tandro-lab-lite analysis ", 0), 0u);
    EXPECT_TRUE(writtenByUs(mark, "bpm", "128"));
    EXPECT_TRUE(writtenByUs(mark, "key", "Am"));
    EXPECT_FALSE(writtenByUs(mark, "bpm", "130"));   // changed since by someone else
    EXPECT_FALSE(writtenByUs(mark, "key", "F#m"));
    EXPECT_FALSE(writtenByUs(ownTagsMark("128", ""), "key", ""));
    EXPECT_FALSE(writtenByUs("some other program; bpm=128", "bpm", "128"));
    EXPECT_FALSE(writtenByUs("", "bpm", "128"));
}
