// The analysis cache: a stored result comes back bit for bit under its own key only; runs that
// start together all open a new file; a damaged file is set aside and rebuilt, a stranger's left
// alone.
#include "library/analysis_cache.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tandro;

// Gives each test its own temporary folder, so cache files never carry over from one test to
// another.
class AnalysisCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/analysis_cache_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/cache.sqlite";
    }
    // Removes the folder whole, since a test may leave more than the cache file in it, such as
    // files set aside as damaged.
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string folder;
    std::string file;
};

// Starts from emptyClipAnalysis() so that fields not set below still have defined values to
// compare.
CachedAnalysis sample()
{
    CachedAnalysis c;
    c.analysis = emptyClipAnalysis();
    // Values with no short decimal form: a round trip through text would change them.
    c.analysis.detectedBpm = 127.68412f;
    c.analysis.bpm = 63.84206f;
    c.analysis.beatPhaseSec = 0.1f / 3.0f;
    c.analysis.keyRoot = 9;
    c.analysis.keyMode = 1;
    c.analysis.keyConfidence = 0.39999998f;
    c.analysis.hasAnalysis = true;
    c.analysis.tempoReliable = true;
    c.firstBeatSec = 0.46580001f;
    return c;
}

// Only the path varies; size and times are fixed, so a test can change one field and know what
// caused a miss. The times are near 1.8e18, where neighbouring doubles lie 256 apart: a time
// passed through a double would lose the single nanosecond that a later test adds.
CacheKey key(const char* path)
{
    CacheKey k;
    k.path = path;
    k.bytes = 1059512;
    k.modifiedNs = 1797386165170544136;
    k.changedNs = 1797386165170544999;
    return k;
}

TEST_F(AnalysisCacheTest, ResultsComeBackBitForBit)
{
    AnalysisCache cache;
    ASSERT_EQ(cache.open(file, "1/1.0.0"), CacheOpenOutcome::opened);
    // The byte e9 followed by a dot is not valid UTF-8, so the path has to be stored and matched
    // as raw bytes.
    const CachedAnalysis stored = sample();
    // A name that is not UTF-8 is a key like any other.
    ASSERT_TRUE(cache.store(key("/music/caf\xe9.wav"), stored));
    CachedAnalysis found;
    ASSERT_TRUE(cache.lookup(key("/music/caf\xe9.wav"), found));
    // Compares the bytes from detectedBpm to the end of the struct, including fields sample() left
    // at their empty values. Members before detectedBpm are not compared.
    EXPECT_EQ(std::memcmp(&found.analysis.detectedBpm, &stored.analysis.detectedBpm,
                          sizeof(ClipAnalysis) - offsetof(ClipAnalysis, detectedBpm)),
              0);
    // firstBeatSec sits outside the analysis struct, so it needs its own comparison.
    EXPECT_EQ(std::memcmp(&found.firstBeatSec, &stored.firstBeatSec, sizeof(float)), 0);
}

TEST_F(AnalysisCacheTest, AnyChangeOfTheKeyOrVersionMisses)
{
    {
        // The inner scope destroys this cache before the next one opens. There is no flush() call,
        // so the row must have reached the file by the time the object is gone.
        AnalysisCache cache;
        ASSERT_EQ(cache.open(file, "1/1.0.0"), CacheOpenOutcome::opened);
        ASSERT_TRUE(cache.store(key("/music/a.wav"), sample()));
    }
    AnalysisCache cache;
    ASSERT_EQ(cache.open(file, "1/1.0.0"), CacheOpenOutcome::opened);
    CachedAnalysis found;
    // This hit comes first, so that the misses below can only be due to the changed field.
    EXPECT_TRUE(cache.lookup(key("/music/a.wav"), found)) << "kept across connections";
    CacheKey other = key("/music/a.wav");
    other.bytes += 1;
    EXPECT_FALSE(cache.lookup(other, found)) << "size";
    other = key("/music/a.wav");
    other.modifiedNs += 1;
    EXPECT_FALSE(cache.lookup(other, found)) << "time, to the nanosecond";
    other = key("/music/a.wav");
    other.changedNs += 1;
    EXPECT_FALSE(cache.lookup(other, found)) << "change time";
    EXPECT_FALSE(cache.lookup(key("/music/b.wav"), found)) << "path";
    // Opens the same file while the first connection is still open; the row stored under "1/1.0.0"
    // must not answer for "2/1.0.0".
    AnalysisCache newer;
    ASSERT_EQ(newer.open(file, "2/1.0.0"), CacheOpenOutcome::opened);
    EXPECT_FALSE(newer.lookup(key("/music/a.wav"), found)) << "analysis version";
    // Done through the connection with the old version, under which the row was still found above.
    ASSERT_TRUE(cache.forget(key("/music/a.wav")));
    ASSERT_TRUE(cache.flush());
    EXPECT_FALSE(cache.lookup(key("/music/a.wav"), found)) << "forgotten";
}

TEST_F(AnalysisCacheTest, EveryRowOfSeveralBatchesReachesAnotherConnection)
{
    // Two full batches and five rows over, so the last rows do not fill a batch and depend on
    // flush(). The writer stays open while the reader looks, so closing it cannot be what makes
    // them visible.
    const size_t rows = AnalysisCache::storeBatchRows * 2 + 5;
    AnalysisCache writer;
    ASSERT_EQ(writer.open(file, "1/1.0.0"), CacheOpenOutcome::opened);
    for (size_t i = 0; i < rows; ++i)
        ASSERT_TRUE(writer.store(key(("/music/" + std::to_string(i) + ".wav").c_str()), sample()));
    ASSERT_TRUE(writer.flush());
    AnalysisCache reader;
    ASSERT_EQ(reader.open(file, "1/1.0.0"), CacheOpenOutcome::opened);
    CachedAnalysis found;
    for (size_t i = 0; i < rows; ++i)
        EXPECT_TRUE(reader.lookup(key(("/music/" + std::to_string(i) + ".wav").c_str()), found)) << i;
}

// Processes released together onto a file nobody has made yet: each opens it (none goes without)
// and its row reaches the file.
TEST_F(AnalysisCacheTest, ProcessesStartingTogetherAllOpenANewFile)
{
    // In memory where there is one: syncs to a disk would make each round slow, not the race likelier.
    std::string memoryFolder = folder;
    // If no folder can be made here, the race runs in the fixture's folder instead.
    char pattern[] = "/dev/shm/analysis_cache_test.XXXXXX";
    if (::mkdtemp(pattern) != nullptr)
        memoryFolder = pattern;
    // Each round uses a new file name, because the race is over creating the file and can happen
    // only once per file.
    constexpr int rounds = 60;
    constexpr int processes = 3;
    constexpr int runs = 1;
    for (int round = 0; round < rounds; ++round) {
        const std::string shared = memoryFolder + "/race" + std::to_string(round) + ".sqlite";
        // A pipe used as a starting gate: nothing is ever written to it, and closing its write end
        // releases the children.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t children[processes];
        for (int p = 0; p < processes; ++p) {
            children[p] = ::fork();
            ASSERT_GE(children[p], 0);
            if (children[p] == 0) {
                ::close(gate[1]);
                char byte;
                // Every child blocks here until the parent closes the pipe: they start at once.
                const bool released = ::read(gate[0], &byte, 1) == 0;
                bool stored = released;
                for (int run = 0; run < runs && stored; ++run) {
                    AnalysisCache cache;
                    CachedAnalysis found;
                    // Process and run number make the path unique, so the lookup before the store
                    // must miss.
                    const std::string path = "/music/" + std::to_string(p) + "/" + std::to_string(run);
                    stored = cache.open(shared, "1/1.0.0") == CacheOpenOutcome::opened;
                    stored = stored && !cache.lookup(key(path.c_str()), found) && cache.store(key(path.c_str()), sample()) &&
                             cache.flush();
                }
                // The exit code carries the result, as a failed expectation in a child would not
                // reach the parent's report. _Exit also skips exit handlers and the flushing of
                // stdio buffers copied by fork.
                std::_Exit(stored ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // Waits for all children before reading, so each row must already be in the file when the
        // reader opens it.
        for (int p = 0; p < processes; ++p) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << " process " << p;
        }
        AnalysisCache reader;
        ASSERT_EQ(reader.open(shared, "1/1.0.0"), CacheOpenOutcome::opened);
        CachedAnalysis found;
        for (int p = 0; p < processes; ++p)
            for (int run = 0; run < runs; ++run)
                EXPECT_TRUE(reader.lookup(key(("/music/" + std::to_string(p) + "/" + std::to_string(run)).c_str()), found))
                    << p;
    }
    // TearDown knows only the fixture's folder, so the one in memory is removed here.
    if (memoryFolder != folder)
        std::system(("rm -rf '" + memoryFolder + "'").c_str());
}

// Reads in binary so the comparison is byte for byte; a file that cannot be opened gives an empty
// string.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the same 4096 bytes each time. As 37 is odd, the low byte runs through all 256 values
// before repeating: 0, 37, 74 and so on. The first byte is 0, so the file cannot pass for a SQLite
// database, which starts with text.
void writeJunk(const std::string& path)
{
    std::ofstream junk(path, std::ios::binary);
    for (int i = 0; i < 4096; ++i)
        junk.put(static_cast<char>(i * 37));
}

TEST_F(AnalysisCacheTest, ADamagedFileInOurFolderIsSetAsideNeverOverAnother)
{
    // The second pass damages the file again while ".damaged" still exists, so the new junk must
    // go to ".damaged.2" and leave the earlier one in place.
    for (const char* aside : {".damaged", ".damaged.2"}) {
        writeJunk(file);
        // Kept before opening, to show that the file set aside holds the original bytes.
        const std::string junk = contentOf(file);
        AnalysisCache cache;
        EXPECT_EQ(cache.open(file, "1/1.0.0", CacheFileOrigin::ourFolder), CacheOpenOutcome::rebuilt);
        EXPECT_EQ(cache.setAsideAs(), file + aside);
        EXPECT_EQ(contentOf(file + aside), junk);
        ASSERT_TRUE(cache.store(key("/music/a.wav"), sample()));
        CachedAnalysis found;
        EXPECT_TRUE(cache.lookup(key("/music/a.wav"), found));
    }
}

TEST_F(AnalysisCacheTest, AFileTheUserNamedIsUsedOnlyWhenItIsOurs)
{
    writeJunk(file);
    const std::string junk = contentOf(file);
    AnalysisCache cache;
    // Without ourFolder the same junk is refused, not rebuilt: the cache stays closed, the bytes
    // are unchanged and no ".damaged" file appears.
    EXPECT_EQ(cache.open(file, "1/1.0.0"), CacheOpenOutcome::notACache);
    EXPECT_FALSE(cache.isOpen());
    EXPECT_EQ(contentOf(file), junk);
    EXPECT_NE(::access((file + ".damaged").c_str(), F_OK), 0);
    // Ours once made here; taken again after its connection closed.
    const std::string ours = folder + "/ours.sqlite";
    // The object that just failed to open one file must still be able to open another.
    ASSERT_EQ(cache.open(ours, "1/1.0.0"), CacheOpenOutcome::opened);
    ASSERT_TRUE(cache.store(key("/music/a.wav"), sample()));
    // Opens again on the same object with no flush() in between, so the stored row has to survive
    // the change of connection.
    ASSERT_EQ(cache.open(ours, "1/1.0.0"), CacheOpenOutcome::opened);
    CachedAnalysis found;
    EXPECT_TRUE(cache.lookup(key("/music/a.wav"), found));
}

TEST_F(AnalysisCacheTest, AFolderThatIsNotThereLeavesNoCache)
{
    // The missing parent folder is not created. Lookup and store on the closed cache return false,
    // so a caller can carry on without one.
    AnalysisCache cache;
    EXPECT_EQ(cache.open(folder + "/missing/cache.sqlite", "1/1.0.0"), CacheOpenOutcome::unavailable);
    EXPECT_FALSE(cache.isOpen());
    CachedAnalysis found;
    EXPECT_FALSE(cache.lookup(key("/music/a.wav"), found));
    EXPECT_FALSE(cache.store(key("/music/a.wav"), sample()));
}

} // namespace
