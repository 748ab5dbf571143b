// Key names and the two wheel notations, against the published wheels.
#include "labels/key_labels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace tandro;

// Roots count semitones up from C, so 9 is A. Names must repeat every 12 in both directions: -1
// lands on 11 (B) and 13 on 1 (C#). Negative roots need care because % in C++ keeps the sign: -1 %
// 12 is -1, not a usable index.
TEST(KeyLabels, KeyNamesWrapAroundTwelve)
{
    const std::pair<int32_t, const char*> cases[] = {{0, "C"}, {1, "C#"}, {9, "A"}, {11, "B"}, {-1, "B"},
                                                     {13, "C#"}, {-12, "C"}, {24, "C"}};
    for (const auto& c : cases)
        EXPECT_STREQ(keyName(c.first), c.second) << c.first;
    // Mode 1 is the minor one; an unexpected value such as 7 falls back to major.
    EXPECT_STREQ(modeName(1), "MIN");
    EXPECT_STREQ(modeName(0), "MAJ");
    EXPECT_STREQ(modeName(7), "MAJ");
}

// One row of the wheel: root in semitones above C, mode 1 for minor and 0 for major, then the
// label expected in each notation.
struct WheelCase {
    int32_t root;
    int32_t mode;
    const char* camelot;
    const char* openKey;
};

// The 24 keys as the Camelot and Open Key wheels print them.
const WheelCase wheel[] = {
    {0, 0, "8B", "1d"},   {7, 0, "9B", "2d"},   {2, 0, "10B", "3d"},  {9, 0, "11B", "4d"},
    {4, 0, "12B", "5d"},  {11, 0, "1B", "6d"},  {6, 0, "2B", "7d"},   {1, 0, "3B", "8d"},
    {8, 0, "4B", "9d"},   {3, 0, "5B", "10d"},  {10, 0, "6B", "11d"}, {5, 0, "7B", "12d"},
    {9, 1, "8A", "1m"},   {4, 1, "9A", "2m"},   {11, 1, "10A", "3m"}, {6, 1, "11A", "4m"},
    {1, 1, "12A", "5m"},  {8, 1, "1A", "6m"},   {3, 1, "2A", "7m"},   {10, 1, "3A", "8m"},
    {5, 1, "4A", "9m"},   {0, 1, "5A", "10m"},  {7, 1, "6A", "11m"},  {2, 1, "7A", "12m"},
};

TEST(KeyLabels, EveryKeyHasItsWheelNames)
{
    // Collects the distinct Camelot labels, so that the count at the end shows no two keys share
    // one.
    std::set<std::string> seen;
    for (const WheelCase& c : wheel) {
        // Four chars hold the longest label, such as "12B" or "12d", and its terminating null.
        char camelot[4];
        char openKey[4];
        formatCamelot(camelot, c.root, c.mode);
        formatOpenKey(openKey, c.root, c.mode);
        EXPECT_STREQ(camelot, c.camelot) << keyName(c.root) << " " << modeName(c.mode);
        EXPECT_STREQ(openKey, c.openKey) << keyName(c.root) << " " << modeName(c.mode);
        seen.insert(camelot);
    }
    EXPECT_EQ(seen.size(), 24u);
}

TEST(KeyLabels, RootsOutsideOneOctaveWrapLikeTheirNames)
{
    // Each pair is a root and another root twelve or twenty-four semitones apart or equal to it in
    // pitch class: -3 + 12 = 9, and 12 - 12 = 0. The 23 row wraps to 11.
    const std::pair<int32_t, int32_t> sameKeys[] = {{-3, 9}, {12, 0}, {23, 11}, {-12, 0}};
    for (int32_t mode = 0; mode < 2; ++mode) {
        for (const auto& k : sameKeys) {
            char a[4];
            char b[4];
            formatCamelot(a, k.first, mode);
            formatCamelot(b, k.second, mode);
            EXPECT_STREQ(a, b) << k.first;
            formatOpenKey(a, k.first, mode);
            formatOpenKey(b, k.second, mode);
            EXPECT_STREQ(a, b) << k.first;
        }
    }
}

TEST(KeyLabels, AnyModeOtherThanMinorReadsAsMajor)
{
    // C with mode 5 must give the same 8B as C major, and the bare number must agree with the
    // text.
    char camelot[4];
    formatCamelot(camelot, 0, 5);
    EXPECT_STREQ(camelot, "8B");
    EXPECT_EQ(camelotNumber(0, 5), 8);
}

} // namespace

namespace {

TEST(KeyLabels, TagKeysAreRootAndMinorSuffix)
{
    // Mode 7 adds no suffix, as only minor gets the "m", and root -1 wraps to B before the suffix
    // is added.
    const struct {
        int32_t root;
        int32_t mode;
        const char* tag;
    } cases[] = {{9, 1, "Am"}, {0, 0, "C"}, {1, 1, "C#m"}, {6, 0, "F#"}, {-1, 1, "Bm"}, {10, 7, "A#"}};
    for (const auto& c : cases) {
        char tag[4];
        formatTagKey(tag, c.root, c.mode);
        EXPECT_STREQ(tag, c.tag) << c.root << " " << c.mode;
    }
}

// Flats name the five black keys by the white key above; the white keys keep their names.
TEST(KeyLabels, FlatNamesForEveryPitchClass)
{
    const char* const flats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    // Three octaves, from -12 to 23, so each pitch class is met below zero, within the first
    // octave and above it.
    for (int32_t root = -12; root < 24; ++root) {
        // Adding 12 after the first % lifts negative remainders: -1 gives -1, then 11, which the
        // last % leaves at 11.
        const int32_t pc = ((root % 12) + 12) % 12;
        EXPECT_STREQ(flatKeyName(root), flats[pc]) << root;
        // A two-character sharp name marks a black key; its flat name must have two characters
        // too, and a white key's must have one.
        const bool black = std::string(keyName(root)).size() == 2;
        EXPECT_EQ(std::string(flatKeyName(root)).size() == 2, black) << root;
    }
    const struct {
        int32_t root;
        int32_t mode;
        const char* tag;
    } cases[] = {{3, 1, "Ebm"}, {3, 0, "Eb"}, {10, 1, "Bbm"}, {0, 0, "C"}, {-1, 1, "Bm"}};
    for (const auto& c : cases) {
        char tag[4];
        // The fourth argument asks for flats: root 3 minor is "Ebm" here.
        formatTagKey(tag, c.root, c.mode, true);
        EXPECT_STREQ(tag, c.tag) << c.root << " " << c.mode;
    }
}

} // namespace
