// Files that appear under their final name only when complete.
#include "files/staged_file.hpp"

#include "clip_files.hpp"
#include "small_tmpfs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace tandro;
using tandro_test::SmallTmpfs;
using tandro_test::TempDir;

// Gives an empty string for a missing file as well as for an empty one.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts final and temporary names alike, so after a commit 1 means that no temporary file is left
// beside the output.
size_t entries(const std::string& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(StagedFile, NothingUnderTheFinalNameUntilCommitted)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    StagedFile file;
    ASSERT_EQ(file.open(target), FileError::none);
    ASSERT_EQ(file.write("abcdef", 6), FileError::none);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(entries(dir.path()), 1u) << "the temporary file";
    // Going back to offset 2 overwrites "cd" with "XY" and leaves the position at 4, short of the
    // end at 6. The commit must still keep the "ef" behind it.
    ASSERT_EQ(file.seek(2), FileError::none);
    ASSERT_EQ(file.write("XY", 2), FileError::none);
    EXPECT_EQ(file.position(), 4u);
    ASSERT_EQ(file.commit(), FileError::none);
    EXPECT_EQ(contents(target), "abXYef");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, AbandonedFileLeavesNothingAndKeepsAnOlderFile)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    std::ofstream(target) << "old";
    {
        // The block ends the file's life without a commit, so its destructor has cleaned up before
        // the checks below.
        StagedFile file;
        ASSERT_EQ(file.open(target), FileError::none);
        ASSERT_EQ(file.write("new", 3), FileError::none);
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, LargeWritesArriveWhole)
{
    TempDir dir;
    // An odd size, written as 10 bytes and then 999993, so the second write neither starts nor
    // ends on a block boundary. The pattern 3, 10, 17 and so on runs through all 256 byte values,
    // so shifted or missing bytes would show.
    std::vector<char> data(1000003);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    StagedFile file;
    ASSERT_EQ(file.open(dir.file("big")), FileError::none);
    ASSERT_EQ(file.write(data.data(), 10), FileError::none);
    ASSERT_EQ(file.write(data.data() + 10, data.size() - 10), FileError::none);
    ASSERT_EQ(file.commit(), FileError::none);
    EXPECT_EQ(contents(dir.file("big")), std::string(data.begin(), data.end()));
}

TEST(StagedFile, ErrnoValuesMapToTheirErrors)
{
    // Several causes share one error where the remedy is the same, such as a full disk and a
    // used-up quota. EIO stands for a failure without an error of its own.
    const std::pair<int, FileError> cases[] = {
        {ENOENT, FileError::folderMissing},     {ENOTDIR, FileError::folderMissing},
        {EACCES, FileError::folderNotWritable}, {EROFS, FileError::folderNotWritable},
        {ENOSPC, FileError::diskFull},          {EDQUOT, FileError::diskFull},
        {EFBIG, FileError::outputTooLarge},     {EIO, FileError::writeFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorFromErrno(c.first), c.second) << c.first;
}

TEST(StagedFile, OutputFolderChecks)
{
    TempDir dir;
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_EQ(checkOutputFolder(dir.path()), FileError::none);
    EXPECT_EQ(checkOutputFolder(dir.file("absent")), FileError::folderMissing);
    EXPECT_EQ(checkOutputFolder(dir.file("plain")), FileError::notAFolder);
    StagedFile file;
    // The parent is a plain file. Opening reports folderMissing here, as ENOTDIR maps to it, while
    // checkOutputFolder above tells the same case apart as notAFolder.
    EXPECT_EQ(file.open(dir.file("plain/out.wav")), FileError::folderMissing);
    EXPECT_EQ(file.write("x", 1), FileError::folderMissing) << "the first failure sticks";
}

TEST(StagedFile, TakenFinalNameIsKeptUnlessReplacingIsAsked)
{
    // The same steps in both modes; a new folder each time keeps the first result out of the
    // second run.
    for (const CommitMode mode : {CommitMode::keepExisting, CommitMode::replaceExisting}) {
        TempDir dir;
        const std::string target = dir.file("out.wav");
        std::ofstream(target) << "old";
        {
            StagedFile file;
            ASSERT_EQ(file.open(target), FileError::none);
            ASSERT_EQ(file.write("new", 3), FileError::none);
            // The clash shows only here: opening and writing succeed although the final name is
            // taken.
            const FileError e = file.commit(mode);
            if (mode == CommitMode::keepExisting) {
                EXPECT_EQ(e, FileError::outputExists);
                EXPECT_FALSE(file.placed());
            } else {
                EXPECT_EQ(e, FileError::none);
                EXPECT_TRUE(file.replacedExisting());
            }
        }
        // Checked after the block, when the destructor has removed the temporary file of the
        // refused commit.
        EXPECT_EQ(contents(target), mode == CommitMode::keepExisting ? "old" : "new");
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
    }
}

// Swapping with the file under the final name: the original lies under the temporary name until
// the swap is kept (it goes) or undone (it comes back); destroyed swapped, it comes back too.
TEST(StagedFile, ExchangeIsKeptOrTakenBack)
{
    // The ways a swapped file can end; `destroy` calls neither keepExchange nor undoExchange and
    // leaves the work to the destructor.
    enum class End { keep, undo, destroy };
    for (const End end : {End::keep, End::undo, End::destroy}) {
        TempDir dir;
        const std::string target = dir.file("out.wav");
        std::ofstream(target) << "old";
        {
            StagedFile file;
            ASSERT_EQ(file.open(target), FileError::none);
            ASSERT_EQ(file.write("new", 3), FileError::none);
            // The content has to be complete before the swap, because exchange puts it under the
            // final name at once.
            ASSERT_EQ(file.finishWriting(), FileError::none);
            // Reported apart from the error, so both are checked: the steps below hold only if the
            // names were really swapped.
            bool swapped = false;
            ASSERT_EQ(file.exchange(swapped), FileError::none);
            ASSERT_TRUE(swapped) << "the test folder's file system swaps names";
            EXPECT_EQ(contents(target), "new");
            EXPECT_EQ(contents(file.stagedPath()), "old");
            if (end == End::keep) {
                ASSERT_EQ(file.keepExchange(), FileError::none);
                EXPECT_TRUE(file.placed());
                EXPECT_TRUE(file.replacedExisting());
            } else if (end == End::undo) {
                // Undoing swaps the names back but deletes nothing: the new content lies under the
                // temporary name until the destructor removes it.
                ASSERT_EQ(file.undoExchange(), FileError::none);
                EXPECT_EQ(contents(target), "old");
                EXPECT_EQ(contents(file.stagedPath()), "new");
                EXPECT_FALSE(file.placed());
            }
        }
        EXPECT_EQ(contents(target), end == End::keep ? "new" : "old") << static_cast<int>(end);
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
    }
}

TEST(StagedFile, TemporaryNameStaysShortForALongFinalName)
{
    TempDir dir;
    // 250 bytes fit the usual limit of 255, but a temporary name made by adding more than 5 bytes
    // to it would not.
    const std::string longName(250, 'n');
    StagedFile file;
    ASSERT_EQ(file.open(dir.file(longName)), FileError::none);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_LT(entry.path().filename().string().size(), 48u) << entry.path();
    // This check shows that the file was placed; the empty content below would also be read from a
    // missing file.
    ASSERT_EQ(file.commit(), FileError::none);
    EXPECT_EQ(contents(dir.file(longName)), "");
}

TEST(StagedFile, FinalNameBeyondTheFileSystemLimitIsAnError)
{
    TempDir dir;
    StagedFile file;
    // 300 bytes are over the usual limit of 255, but the final name is not used until the commit,
    // so opening and staging still work.
    ASSERT_EQ(file.open(dir.file(std::string(300, 'n'))), FileError::none) << "the temporary name is short";
    EXPECT_EQ(file.commit(), FileError::nameTooLong);
    EXPECT_EQ(file.commit(), FileError::nameTooLong) << "the first failure sticks";
}

TEST(StagedFile, WithdrawRemovesOnlyItsOwnFile)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    StagedFile file;
    ASSERT_EQ(file.open(target), FileError::none);
    ASSERT_EQ(file.write("new", 3), FileError::none);
    ASSERT_EQ(file.commit(), FileError::none);
    // Undoes a finished commit: the file is removed from its final name, and the folder is empty
    // again.
    file.withdraw();
    EXPECT_EQ(entries(dir.path()), 0u);

    // Another file under the name by then is someone else's: it stays.
    StagedFile second;
    ASSERT_EQ(second.open(target), FileError::none);
    ASSERT_EQ(second.commit(), FileError::none);
    // The rename keeps the committed file alive under another name, so the new file under `target`
    // is certain to be a different one. The path alone must not decide what withdraw removes.
    std::filesystem::rename(target, dir.file("moved"));
    std::ofstream(target) << "theirs";
    second.withdraw();
    EXPECT_EQ(contents(target), "theirs");
}

TEST(StagedFile, ReadOnlyFileSystemIsNotWritable)
{
    // Declared before the staged file, so it is destroyed after it and the unmount comes last.
    SmallTmpfs readOnly("ro");
    if (!readOnly.ready())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Root passes ordinary permission checks, so this test, which needs root to mount, relies on
    // the read-only file system for the refusal.
    EXPECT_EQ(checkOutputFolder(readOnly.path()), FileError::folderNotWritable);
    StagedFile file;
    EXPECT_EQ(file.open(readOnly.file("out.wav")), FileError::folderNotWritable);
}

TEST(StagedFile, FullDiskFailsTheWriteAndLeavesNothing)
{
    SmallTmpfs tiny("size=64k");
    if (!tiny.ready())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // 256 KiB against a file system of 64 KiB, so the data cannot fit however it is split into
    // writes.
    std::vector<char> data(256 * 1024, 'x');
    {
        StagedFile file;
        ASSERT_EQ(file.open(tiny.file("out.wav")), FileError::none);
        // The error may come from the write or only from the commit; either will do, as long as it
        // is diskFull.
        FileError e = file.write(data.data(), data.size());
        if (e == FileError::none)
            e = file.commit();
        EXPECT_EQ(e, FileError::diskFull);
        // A further commit must repeat the first error and not place the part that was written.
        EXPECT_EQ(file.commit(), FileError::diskFull);
    }
    // The block above has destroyed the staged file while the tmpfs is still mounted, so this
    // counts what is left on the full file system itself.
    EXPECT_EQ(entries(tiny.path()), 0u);
}

} // namespace
