/*
 * Checks the rule that moves clip B into clip A's key or its relative, with a key given as a root
 * from 0 to 11 and a mode, 0 major and 1 minor. Hand-worked shifts come first, then all pairs of
 * keys against note sets built here, then keysShareNotes alone. The last test is for keyShiftsFor,
 * which adds the conditions under which shifts are given at all.
 */
#include "sync/key_match.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tandro;

// The shift is root A minus root B, brought by octaves into -5 to +6: 0 - 7 = -7 becomes 5, and 11
// - 0 = 11 becomes -1. A tritone is as far either way and goes up, so both orders of 0 and 6 give
// 6.
TEST(KeyMatch, KeyShiftOfOneModeMovesTonicOntoTonic)
{
    struct Case { int32_t rootA, rootB, shift; };
    const Case cases[] = {{2, 0, 2}, {0, 7, 5}, {0, 5, -5}, {6, 0, 6}, {0, 6, 6}, {11, 0, -1}, {3, 3, 0}};
    for (int32_t mode = 0; mode < 2; ++mode)
        for (const Case& c : cases)
            EXPECT_EQ(keyShiftBetween({c.rootA, mode}, {c.rootB, mode}), c.shift)
                << c.rootA << " " << c.rootB << " mode " << mode;
}

// With unlike modes B aims at A's relative: three semitones below a major root, three above a
// minor one. F major with B minor aims at D minor, so 2 - 11 = -9 becomes 3.
TEST(KeyMatch, KeyShiftOfTwoModesMovesTheRelativeKeyOntoClipAsKey)
{
    constexpr int32_t major = 0;
    constexpr int32_t minor = 1;
    struct Case { const char* pair; MusicalKey a, b; int32_t shift; MusicalKey bAfter; };
    const Case cases[] = {
        {"C major, A minor: the same notes", {0, major}, {9, minor}, 0, {9, minor}},
        {"A minor, C major: the same notes", {9, minor}, {0, major}, 0, {0, major}},
        {"C major, C minor", {0, major}, {0, minor}, -3, {9, minor}},
        {"A major, A minor", {9, major}, {9, minor}, -3, {6, minor}},
        {"A minor, A major", {9, minor}, {9, major}, 3, {0, major}},
        {"E minor, B major", {4, minor}, {11, major}, -4, {7, major}},
        {"F major, B minor", {5, major}, {11, minor}, 3, {2, minor}},
        {"C major, D# minor: six either way, up", {0, major}, {3, minor}, 6, {9, minor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        const int32_t shift = keyShiftBetween(c.a, c.b);
        EXPECT_EQ(shift, c.shift);
        const MusicalKey after = transposedKey(c.b, shift);
        EXPECT_EQ(after.root, c.bAfter.root);
        EXPECT_EQ(after.mode, c.bAfter.mode);
    }
}

// Every pair of the 24 keys: the shift lies in -5..+6, same-mode pairs move tonic onto tonic,
// and B ends in A's key or its relative.
TEST(KeyMatch, EveryKeyPairEndsInOneKeyOrItsRelative)
{
    int pairs = 0;
    int clashing = 0;
    for (int32_t rootA = 0; rootA < 12; ++rootA)
        for (int32_t modeA = 0; modeA < 2; ++modeA)
            for (int32_t rootB = 0; rootB < 12; ++rootB)
                for (int32_t modeB = 0; modeB < 2; ++modeB) {
                    const MusicalKey a{rootA, modeA};
                    const MusicalKey b{rootB, modeB};
                    const int32_t shift = keyShiftBetween(a, b);
                    ++pairs;
                    EXPECT_GE(shift, -5);
                    EXPECT_LE(shift, 6);
                    const MusicalKey after = transposedKey(b, shift);
                    EXPECT_EQ(after.mode, modeB) << "a shift keeps the mode";
                    // With unlike modes the roots differ even when the notes agree, so only the
                    // sets below can judge them.
                    if (modeA == modeB) {
                        EXPECT_EQ(after.root, rootA);
                    }
                    // Counted from the notes themselves: the scales' pitch-class sets agree.
                    const int32_t steps[2][7] = {{0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}};
                    // One mark for each pitch class, so the scale's starting note drops out: C
                    // major and A minor mark the same seven.
                    bool notesA[12] = {};
                    bool notesB[12] = {};
                    for (int i = 0; i < 7; ++i) {
                        notesA[(rootA + steps[modeA][i]) % 12] = true;
                        notesB[(after.root + steps[after.mode][i]) % 12] = true;
                    }
                    const bool same = std::equal(notesA, notesA + 12, notesB);
                    // The sets should agree for every pair once B is shifted, so this covers true
                    // answers only; the next test has the false ones.
                    EXPECT_EQ(keysShareNotes(a, after), same);
                    if (!same)
                        ++clashing;
                }
    EXPECT_EQ(pairs, 24 * 24);
    EXPECT_EQ(clashing, 0) << "pairs whose clip B ends in a key that is neither A's nor its relative";
}

// The false cases are near misses: a major key and the minor on the same root differ in three
// notes, C major and G major in one.
TEST(KeyMatch, KeysShareNotesOnlyWithThemselvesAndTheirRelative)
{
    EXPECT_TRUE(keysShareNotes({0, 0}, {0, 0}));
    EXPECT_TRUE(keysShareNotes({0, 0}, {9, 1}));
    EXPECT_TRUE(keysShareNotes({9, 1}, {0, 0}));
    EXPECT_FALSE(keysShareNotes({0, 0}, {0, 1}));
    EXPECT_FALSE(keysShareNotes({9, 0}, {9, 1}));
    EXPECT_FALSE(keysShareNotes({0, 0}, {7, 0}));
}

// The shifts the button asks for: only with both clips analysed and both keys in use matchable,
// and then clip A stays and clip B moves by the key rule.
TEST(KeyMatch, ShiftsNeedBothClipsAndMatchableKeys)
{
    struct Case {
        const char* name;
        int32_t hasA, hasB;
        float confidenceA;  // the analysis's own key of clip A; clip B's is sure
        KeyInUse keyA;      // clip B's key in use is C minor from the analysis
        bool given;
        float shiftB;
    };
    // C major's relative is A minor, and 9 - 0 = 9 becomes -3. In the last row G major's relative
    // is E minor, so the shift is 4 - 0 = 4, and the low confidence does not count because the key
    // comes from the name.
    const Case cases[] = {
        {"both analysed and sure", 1, 1, 0.9f, {0, 0, KeySource::analysis, 0}, true, -3.0f},
        {"clip A empty", 0, 1, 0.9f, {0, 0, KeySource::analysis, 0}, false, 0.0f},
        {"clip B empty", 1, 0, 0.9f, {0, 0, KeySource::analysis, 0}, false, 0.0f},
        {"clip A's key unsure", 1, 1, 0.2f, {0, 0, KeySource::analysis, 0}, false, 0.0f},
        {"clip A's unsure key judged reliable", 1, 1, 0.2f, {0, 0, KeySource::analysis, 1}, true, -3.0f},
        {"clip A's key from its name", 1, 1, 0.2f, {7, 0, KeySource::fileName, 0}, true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipAnalysis clips[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
        clips[0].hasAnalysis = c.hasA;
        clips[1].hasAnalysis = c.hasB;
        clips[0].keyConfidence = c.confidenceA;
        clips[1].keyConfidence = 0.9f;
        const KeyInUse keys[2] = {c.keyA, {0, 1, KeySource::analysis, 0}};
        // Both start at a value no case expects, so a 0 shows that it was written, also when no
        // shifts are given.
        float a = 5.0f;
        float b = 5.0f;
        EXPECT_EQ(keyShiftsFor(clips, keys, &a, &b), c.given);
        EXPECT_EQ(a, 0.0f);
        EXPECT_EQ(b, c.shiftB);
    }
}
