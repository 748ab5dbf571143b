// Two halves' parts of a clip join into the whole clip's: the first half's onset values up to
// the cut and none it made past it, the second half's from the cut on and its rate, and every
// key frame's peaks once, in order.
#include "pipeline/merge_halves.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tandro {
namespace {

struct MergeCase {
    const char* name;
    int64_t onsetValues; // the whole clip's
    int64_t onsetFrame;  // the cut
    int64_t firstMade;   // onset values the first half made, from the clip's start
    int64_t keyFrames;   // the whole clip's held key frames: 0 when the clip has no key
    int64_t keyFrame;    // the cut
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

float wholeOnsetValue(int64_t frame)
{
    return 0.25f * float(frame) + 1.0f;
}

// A different number of peaks per frame, so that frames cannot be swapped unseen.
std::vector<KeyPeak> wholeKeyPeaks(int64_t frame)
{
    std::vector<KeyPeak> peaks;
    for (int64_t i = 0; i <= frame % 3; ++i)
        peaks.push_back(KeyPeak { int32_t(10 * frame + i), 0.5 * double(frame) + double(i) });
    return peaks;
}

bool samePeaks(const std::vector<KeyPeak>& a, const std::vector<KeyPeak>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bin != b[i].bin || a[i].power != b[i].power)
            return false;
    return true;
}

class MergeCases : public testing::TestWithParam<MergeCase> { };

TEST_P(MergeCases, PartsOfAKnownClipJoinIntoTheWhole)
{
    const MergeCase& c = GetParam();
    ClipSplit split;
    split.onsetFrame = c.onsetFrame;
    split.keyFrame = c.keyFrame;

    AnalysisPart first;
    for (int64_t i = 0; i < c.firstMade; ++i)
        // Past the cut, values the merge must not take: the second half's stand for those frames.
        first.onsetValues.push_back(i < c.onsetFrame ? wholeOnsetValue(i) : -1.0f);
    AnalysisPart second;
    for (int64_t i = c.onsetFrame; i < c.onsetValues; ++i)
        second.onsetValues.push_back(wholeOnsetValue(i));
    second.onsetRate = 86.1328125;
    for (int64_t i = 0; i < c.keyFrames; ++i)
        (i < c.keyFrame ? first : second).keyPeaks.push_back(wholeKeyPeaks(i));

    const AnalysisPart whole = mergeHalves(first, second, split);
    ASSERT_EQ(int64_t(whole.onsetValues.size()), c.onsetValues);
    for (int64_t i = 0; i < c.onsetValues; ++i)
        EXPECT_EQ(whole.onsetValues[size_t(i)], wholeOnsetValue(i)) << "onset frame " << i;
    EXPECT_EQ(whole.onsetRate, 86.1328125);
    ASSERT_EQ(int64_t(whole.keyPeaks.size()), c.keyFrames);
    for (int64_t i = 0; i < c.keyFrames; ++i)
        EXPECT_TRUE(samePeaks(whole.keyPeaks[size_t(i)], wholeKeyPeaks(i))) << "key frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, MergeCases,
    testing::Values(
        MergeCase { "first_made_just_its_frames", 12, 5, 5, 7, 3 },
        // The first half reads on to the end of its last key frame and makes onset values past the cut.
        MergeCase { "first_ran_past_the_cut", 12, 5, 9, 7, 4 },
        MergeCase { "second_made_one_value", 6, 5, 6, 2, 1 },
        MergeCase { "no_key", 10, 4, 7, 0, 3 }),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandro
