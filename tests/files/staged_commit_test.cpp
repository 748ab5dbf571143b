// Files that must appear together: all placed, or none left under a final name.
#include "files/staged_commit.hpp"

#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// Gives an empty string for a missing file too, so the tests check the names in the folder as
// well.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A set, because directory_iterator lists entries in no fixed order. Temporary files count too, so
// comparing the whole set also shows leftovers.
std::set<std::string> names(const std::string& folder)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

// Three staged files "a", "b", "c" in `dir`, each holding its own name.
void stageThree(const TempDir& dir, std::unique_ptr<StagedFile> (&files)[3], StagedFile* (&order)[3])
{
    // Each final name doubles as the one byte written, so a file placed under the wrong name would
    // show in its content.
    const char* const finals[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        files[i] = std::make_unique<StagedFile>();
        ASSERT_EQ(files[i]->open(dir.file(finals[i])), FileError::none);
        ASSERT_EQ(files[i]->write(finals[i], 1), FileError::none);
        // `files` keeps the ownership; `order` only lends the pointers, in the order
        // commitTogether is given them.
        order[i] = files[i].get();
    }
}

TEST(StagedCommit, AllPlacedTogether)
{
    TempDir dir;
    std::unique_ptr<StagedFile> files[3];
    StagedFile* order[3];
    stageThree(dir, files, order);
    // The null pointer and 0 mean that there are no inputs to protect.
    const CommitOutcome outcome = commitTogether(order, 3, CommitMode::keepExisting, nullptr, 0);
    EXPECT_EQ(outcome.error, FileError::none);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(contents(dir.file("b")), "b");
}

TEST(StagedCommit, ALaterNameTakenWithdrawsTheEarlierOnes)
{
    TempDir dir;
    std::unique_ptr<StagedFile> files[3];
    StagedFile* order[3];
    stageThree(dir, files, order);
    // Appears after the staging started, as another program's file would.
    std::ofstream(dir.file("c")) << "theirs";
    // "a" and "b" are free and "c" is taken, so the commit fails at index 2 and the two earlier
    // files must not stay placed.
    const CommitOutcome outcome = commitTogether(order, 3, CommitMode::keepExisting, nullptr, 0);
    EXPECT_EQ(outcome.error, FileError::outputExists);
    EXPECT_EQ(outcome.failedFile, 2);
    EXPECT_FALSE(files[0]->placed());
    EXPECT_FALSE(files[1]->placed());
    // Destroying the staged files removes their temporary files, so the listing below shows just
    // what the commit left.
    for (auto& f : files)
        f.reset();
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"c"}));
    EXPECT_EQ(contents(dir.file("c")), "theirs");
}

TEST(StagedCommit, AFileThatReplacedAnotherStaysWhenALaterOneFails)
{
    TempDir dir;
    // Must exist before the commit, so that placing "a" replaces something.
    std::ofstream(dir.file("a")) << "old";
    std::unique_ptr<StagedFile> files[3];
    StagedFile* order[3];
    stageThree(dir, files, order);
    std::filesystem::create_directory(dir.file("b")); // a file never replaces a folder
    // "a" replaces the old file, then "b" meets the folder and fails at index 1. Withdrawing "a"
    // would leave nothing under that name, so it stays with its new content, while "c" does not
    // appear at all.
    const CommitOutcome outcome = commitTogether(order, 3, CommitMode::replaceExisting, nullptr, 0);
    EXPECT_NE(outcome.error, FileError::none);
    EXPECT_EQ(outcome.failedFile, 1);
    EXPECT_TRUE(files[0]->placed()) << "the old content is gone either way";
    for (auto& f : files)
        f.reset();
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(contents(dir.file("a")), "a");
}

TEST(StagedCommit, AnInputIsNeverReplacedWhateverTheMode)
{
    // With replaceExisting a taken name alone would be no obstacle, so that mode shows the input's
    // protection by itself.
    for (const CommitMode mode : {CommitMode::keepExisting, CommitMode::replaceExisting}) {
        TempDir dir;
        std::ofstream(dir.file("input.wav")) << "input";
        // The third output's name is a link to the input: the names differ, and only the file's
        // key gives the clash away.
        std::filesystem::create_symlink("input.wav", dir.file("c"));
        FileKey input;
        // The key is taken through the input's own path, while the commit meets the same file
        // through the link "c".
        ASSERT_TRUE(fileKeyOf(dir.file("input.wav"), input));
        std::unique_ptr<StagedFile> files[3];
        StagedFile* order[3];
        stageThree(dir, files, order);
        const CommitOutcome outcome = commitTogether(order, 3, mode, &input, 1);
        EXPECT_EQ(outcome.error, FileError::outputIsInput);
        EXPECT_EQ(outcome.failedFile, 2);
        for (auto& f : files)
            f.reset();
        // The link itself is still there, and "a" and "b" are gone from the folder.
        EXPECT_EQ(names(dir.path()), (std::set<std::string>{"c", "input.wav"}));
        EXPECT_EQ(contents(dir.file("input.wav")), "input");
    }
}

} // namespace
