// Staged names, and the removal of those a killed process left: only exact names of processes
// that are gone, only regular files.
#include "files/stale_staged_files.hpp"

#include "clip_files.hpp"
#include "files/staged_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// Above any pid_max Linux allows (4194304), so never a live process.
constexpr pid_t gonePid = 2147483646;

// A set lets the tests compare folders without depending on the order the iterator gives. The
// iterator does not descend, and it lists directories and links too, so an entry of the wrong kind
// that was removed shows up as missing.
std::set<std::string> names(const std::string& folder)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

TEST(StagedName, FormatsAndReadsBack)
{
    // The last row holds the largest 32-bit pid and the largest 32-bit counter, which gives the
    // longest name: 8 + 10 + 1 + 10 + 5 = 34 characters. stagedNameBytes must therefore be at
    // least 35, with the terminating NUL.
    const struct {
        pid_t pid;
        unsigned n;
        const char* name;
    } cases[] = {{1, 0, ".tandro-1-0.part"}, {4321, 17, ".tandro-4321-17.part"},
                 {2147483647, 4294967295u, ".tandro-2147483647-4294967295.part"}};
    for (const auto& c : cases) {
        char name[stagedNameBytes];
        formatStagedName(c.pid, c.n, name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(stagedNameOwner(name), c.pid) << c.name;
    }
}

TEST(StagedName, OnlyExactNamesHaveAnOwner)
{
    // An owner of 0 means the name is not a staged one. The refused rows each differ from an
    // accepted form in a small way: a leading zero, a pid one above 2147483647, an empty counter,
    // text after the suffix, or nothing before ".synced.wav".
    const struct {
        const char* name;
        pid_t owner;
    } cases[] = {
        {".tandro-123-4.part", 123},
        {".alpha.synced.wav.123.4.part", 123}, // named by earlier versions
        {".a b.synced.flac.77.0.part", 77},
        {".mix.wav.9.1.part", 9},
        {".mix.flac.9.1.part", 9},
        {".tandro-123-4.part.bak", 0},
        {"tandro-123-4.part", 0},
        {".tandro-123.part", 0},
        {".tandro--4.part", 0},
        {".tandro-0123-4.part", 0},
        {".tandro-12a-4.part", 0},
        {".tandro-123-4x.part", 0},
        {".tandro-0-4.part", 0},
        {".tandro-99999999999-4.part", 0},
        {".tandro-2147483648-4.part", 0},
        {".tandro-123-.part", 0},
        {".notes.txt.123.4.part", 0},
        {".synced.wav.123.4.part", 0},
        {".remix.wav.123.4.part", 0},
        {".alpha.synced.wav.123.part", 0},
        {".part", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stagedNameOwner(c.name), c.owner) << '"' << c.name << '"';
}

TEST(StaleStagedFiles, OnlyRegularFilesOfGoneProcessesAreRemoved)
{
    TempDir dir;
    const std::string gone = std::to_string(gonePid);
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    const std::set<std::string> stale = {".tandro-" + gone + "-0.part", ".tandro-" + gone + "-31.part",
                                         ".beat.synced.wav." + gone + ".2.part"};
    // The first two names are well formed and are kept because their processes are running; the
    // parent stands for a live process other than this one. The next three carry the gone pid but
    // are not exact staged names.
    const std::set<std::string> kept = {
        ".tandro-" + self + "-0.part",   // this process
        ".tandro-" + parent + "-0.part", // a live one
        ".tandro-" + gone + "-0.part.bak",
        ".tandro-" + gone + "-x.part",
        ".notes.txt." + gone + ".1.part",
        "song.wav",
    };
    for (const std::string& n : stale)
        std::ofstream(dir.file(n)) << "x";
    for (const std::string& n : kept)
        std::ofstream(dir.file(n)) << "x";
    // From here two entries have exact names of the gone process but are not regular files. They
    // are in neither set above, so they are added to the expected names separately.
    std::filesystem::create_directory(dir.file(".tandro-" + gone + "-1.part"));
    // The link points at song.wav beside it, which exists and is a regular file. A check that
    // followed the link would take it for a regular file and remove it.
    std::filesystem::create_symlink("song.wav", dir.file(".tandro-" + gone + "-2.part"));

    // The count covers removed files, here the three in `stale`, and not the entries looked at.
    EXPECT_EQ(removeStaleStagedFiles(dir.path()), 3);
    std::set<std::string> expected = kept;
    expected.insert(".tandro-" + gone + "-1.part");
    expected.insert(".tandro-" + gone + "-2.part");
    EXPECT_EQ(names(dir.path()), expected);
    // A folder that does not exist counts as nothing removed, not as an error.
    EXPECT_EQ(removeStaleStagedFiles(dir.file("absent")), 0);
}

} // namespace
