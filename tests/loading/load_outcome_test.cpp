/*
 * Pins down two contracts of the load results: the text and open-time classification of each
 * failure reason, and when two outcomes compare equal. Both tests walk a local table of expected
 * values and use non-fatal checks, so one bad row does not hide the rows after it. The tests share
 * no state and can run in either order.
 */
#include "loading/load_outcome.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tandro {
namespace {

// The words each reason is shown with: the command line prints them and the window shows them,
// so they stay exactly as users and scripts have seen them.
TEST(LoadOutcome, EachFailureKeepsItsWordsAndItsMoment)
{
    // `atOpen` is the answer expected from isOpenFailure: true for the first five rows, false from
    // cannotRead on.
    struct Case { LoadFailure failure; const char* text; bool atOpen; };
    const Case cases[] = {
        { LoadFailure::noFile, "no file", true },
        { LoadFailure::cannotOpen, "cannot open file", true },
        { LoadFailure::tooManyOpenFiles, "too many open files", true },
        { LoadFailure::emptyFile, "empty file", true },
        { LoadFailure::fileTooLarge, "file too large (2 GiB or more)", true },
        { LoadFailure::cannotRead, "cannot read file", false },
        { LoadFailure::readError, "read error", false },
        { LoadFailure::unsupportedFormat, "unsupported format", false },
        { LoadFailure::notAiff, "not an AIFF file", false },
        { LoadFailure::incompleteAiff, "incomplete AIFF file", false },
        { LoadFailure::emptyAiff, "empty AIFF file", false },
        { LoadFailure::tooLong, "file longer than 10 minutes (the plug-in's limit)", false },
        { LoadFailure::tooLargeDecoded, "file too large for analysis (over 400 MB decoded)", false },
        { LoadFailure::tooLongTrack, "file longer than 3 hours", false },
        { LoadFailure::tooManyFrames, "file too long for analysis (2^31 frames or more)", false },
        { LoadFailure::outOfMemory, "out of memory", false },
        { LoadFailure::analysisThreadRefused, "cannot start analysis thread", false },
        { LoadFailure::analysisFailed, "analysis failed", false },
    };
    // Gathers the distinct texts for the count after the loop. A repeated text collapses into one
    // entry, so 18 rows with one duplicate would leave 17 and miss the expected 18. That figure is
    // the value of analysisFailed plus one, so analysisFailed must stay the last enumerator, with
    // the values running from zero without gaps.
    std::set<std::string> seen;
    for (const Case& c : cases) {
        // Compares characters, not pointers; the streamed number tells which reason failed.
        EXPECT_STREQ(loadFailureText(c.failure), c.text) << static_cast<int>(c.failure);
        EXPECT_EQ(isOpenFailure(c.failure), c.atOpen) << c.text;
        seen.insert(c.text);
    }
    // Every reason is in the table once, and no two share words: the kind alone decides.
    EXPECT_EQ(seen.size(), static_cast<size_t>(LoadFailure::analysisFailed) + 1);
}

TEST(LoadOutcome, AFailureIsTheSameOnlyWithTheSameReason)
{
    struct Case { LoadOutcome a; LoadOutcome b; bool same; };
    // Sets a reason by hand on a loaded outcome, to show that equality looks at the reason only
    // when both sides have failed.
    LoadOutcome loadedWithStaleReason = LoadOutcome::loaded();
    loadedWithStaleReason.failure = LoadFailure::tooLong;
    const Case cases[] = {
        { LoadOutcome::loaded(), LoadOutcome::loaded(), true },
        { LoadOutcome::loaded(), loadedWithStaleReason, true }, // the reason of a load is not read
        { LoadOutcome::stopped(), LoadOutcome::stopped(), true },
        { LoadOutcome::loaded(), LoadOutcome::stopped(), false },
        { LoadOutcome::failed(LoadFailure::readError), LoadOutcome::failed(LoadFailure::readError), true },
        { LoadOutcome::failed(LoadFailure::readError), LoadOutcome::failed(LoadFailure::cannotRead), false },
        { LoadOutcome::failed(LoadFailure::cannotRead), LoadOutcome::stopped(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.same);
        // Checked separately so that the two operators cannot drift apart.
        EXPECT_EQ(c.a != c.b, !c.same);
    }
    EXPECT_TRUE(LoadOutcome::failed(LoadFailure::tooLong).isFailed());
    EXPECT_EQ(LoadOutcome::failed(LoadFailure::tooLong).failure, LoadFailure::tooLong);
    EXPECT_TRUE(LoadOutcome::stopped().isStopped());
    EXPECT_TRUE(LoadOutcome::loaded().isLoaded());
}

} // namespace
} // namespace tandro
