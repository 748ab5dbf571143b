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

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries(const std::string& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(StagedFile, NothingUnderTheFinalNameUntilCommitted)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    StagedFile file;
    ASSERT_EQ(file.open(target), RenderError::none);
    ASSERT_EQ(file.write("abcdef", 6), RenderError::none);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(entries(dir.path()), 1u) << "the temporary file";
    ASSERT_EQ(file.seek(2), RenderError::none);
    ASSERT_EQ(file.write("XY", 2), RenderError::none);
    EXPECT_EQ(file.position(), 4u);
    ASSERT_EQ(file.commit(), RenderError::none);
    EXPECT_EQ(contents(target), "abXYef");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, AbandonedFileLeavesNothingAndKeepsAnOlderFile)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    std::ofstream(target) << "old";
    {
        StagedFile file;
        ASSERT_EQ(file.open(target), RenderError::none);
        ASSERT_EQ(file.write("new", 3), RenderError::none);
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, LargeWritesArriveWhole)
{
    TempDir dir;
    std::vector<char> data(1000003);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    StagedFile file;
    ASSERT_EQ(file.open(dir.file("big")), RenderError::none);
    ASSERT_EQ(file.write(data.data(), 10), RenderError::none);
    ASSERT_EQ(file.write(data.data() + 10, data.size() - 10), RenderError::none);
    ASSERT_EQ(file.commit(), RenderError::none);
    EXPECT_EQ(contents(dir.file("big")), std::string(data.begin(), data.end()));
}

TEST(StagedFile, ErrnoValuesMapToTheirErrors)
{
    const std::pair<int, RenderError> cases[] = {
        {ENOENT, RenderError::folderMissing},     {ENOTDIR, RenderError::folderMissing},
        {EACCES, RenderError::folderNotWritable}, {EROFS, RenderError::folderNotWritable},
        {ENOSPC, RenderError::diskFull},          {EDQUOT, RenderError::diskFull},
        {EFBIG, RenderError::outputTooLarge},     {EIO, RenderError::writeFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorFromErrno(c.first), c.second) << c.first;
}

TEST(StagedFile, OutputFolderChecks)
{
    TempDir dir;
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_EQ(checkOutputFolder(dir.path()), RenderError::none);
    EXPECT_EQ(checkOutputFolder(dir.file("absent")), RenderError::folderMissing);
    EXPECT_EQ(checkOutputFolder(dir.file("plain")), RenderError::notAFolder);
    StagedFile file;
    EXPECT_EQ(file.open(dir.file("plain/out.wav")), RenderError::folderMissing);
    EXPECT_EQ(file.write("x", 1), RenderError::folderMissing) << "the first failure sticks";
}

TEST(StagedFile, TakenFinalNameIsKeptUnlessReplacingIsAsked)
{
    for (const CommitMode mode : {CommitMode::keepExisting, CommitMode::replaceExisting}) {
        TempDir dir;
        const std::string target = dir.file("out.wav");
        std::ofstream(target) << "old";
        {
            StagedFile file;
            ASSERT_EQ(file.open(target), RenderError::none);
            ASSERT_EQ(file.write("new", 3), RenderError::none);
            const RenderError e = file.commit(mode);
            if (mode == CommitMode::keepExisting) {
                EXPECT_EQ(e, RenderError::outputExists);
                EXPECT_FALSE(file.placed());
            } else {
                EXPECT_EQ(e, RenderError::none);
                EXPECT_TRUE(file.replacedExisting());
            }
        }
        EXPECT_EQ(contents(target), mode == CommitMode::keepExisting ? "old" : "new");
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
    }
}

TEST(StagedFile, TemporaryNameStaysShortForALongFinalName)
{
    TempDir dir;
    const std::string longName(250, 'n');
    StagedFile file;
    ASSERT_EQ(file.open(dir.file(longName)), RenderError::none);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_LT(entry.path().filename().string().size(), 48u) << entry.path();
    ASSERT_EQ(file.commit(), RenderError::none);
    EXPECT_EQ(contents(dir.file(longName)), "");
}

TEST(StagedFile, FinalNameBeyondTheFileSystemLimitIsAnError)
{
    TempDir dir;
    StagedFile file;
    ASSERT_EQ(file.open(dir.file(std::string(300, 'n'))), RenderError::none) << "the temporary name is short";
    EXPECT_EQ(file.commit(), RenderError::nameTooLong);
    EXPECT_EQ(file.commit(), RenderError::nameTooLong) << "the first failure sticks";
}

TEST(StagedFile, WithdrawRemovesOnlyItsOwnFile)
{
    TempDir dir;
    const std::string target = dir.file("out.wav");
    StagedFile file;
    ASSERT_EQ(file.open(target), RenderError::none);
    ASSERT_EQ(file.write("new", 3), RenderError::none);
    ASSERT_EQ(file.commit(), RenderError::none);
    file.withdraw();
    EXPECT_EQ(entries(dir.path()), 0u);

    // Another file under the name by then is someone else's: it stays.
    StagedFile second;
    ASSERT_EQ(second.open(target), RenderError::none);
    ASSERT_EQ(second.commit(), RenderError::none);
    std::filesystem::rename(target, dir.file("moved"));
    std::ofstream(target) << "theirs";
    second.withdraw();
    EXPECT_EQ(contents(target), "theirs");
}

TEST(StagedFile, ReadOnlyFileSystemIsNotWritable)
{
    SmallTmpfs readOnly("ro");
    if (!readOnly.ready())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    EXPECT_EQ(checkOutputFolder(readOnly.path()), RenderError::folderNotWritable);
    StagedFile file;
    EXPECT_EQ(file.open(readOnly.file("out.wav")), RenderError::folderNotWritable);
}

TEST(StagedFile, FullDiskFailsTheWriteAndLeavesNothing)
{
    SmallTmpfs tiny("size=64k");
    if (!tiny.ready())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    std::vector<char> data(256 * 1024, 'x');
    {
        StagedFile file;
        ASSERT_EQ(file.open(tiny.file("out.wav")), RenderError::none);
        RenderError e = file.write(data.data(), data.size());
        if (e == RenderError::none)
            e = file.commit();
        EXPECT_EQ(e, RenderError::diskFull);
        EXPECT_EQ(file.commit(), RenderError::diskFull);
    }
    EXPECT_EQ(entries(tiny.path()), 0u);
}

} // namespace
