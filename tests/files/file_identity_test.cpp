// A file's identity changes with any rewrite, move or touch, and not otherwise.
#include "files/file_identity.hpp"

#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// Rewrites the file in place: truncation keeps the same file under the path, unlike the rename in
// the last case below. The unnamed stream closes at the end of the statement, so the bytes are out
// before a caller sets the time.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the file's modification time back to `when`, as a copy that keeps times would.
void setModified(const std::string& path, const struct timespec& when)
{
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Follows symbolic links, so it gives the time of the file that a link leads to.
struct timespec modifiedOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

TEST(FileIdentity, Fnv1aKnownValues)
{
    EXPECT_EQ(fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64(reinterpret_cast<const unsigned char*>("a"), 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64(reinterpret_cast<const unsigned char*>("foobar"), 6), 0x85944171f73967e8ull);
}

// One change to a fresh file; `same` tells whether its identity must survive it.
struct ChangeCase {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> change;
    bool same;
};

TEST(FileIdentity, EveryKindOfChangeIsSeen)
{
    // 100 bytes longer than identityHeadBytes, so the file does not end within that length.
    const std::string head(identityHeadBytes + 100, 'h');
    const ChangeCase cases[] = {
        {"untouched", [](const TempDir&, const std::string&) {}, true},
        {"read_through_a_link",
         [](const TempDir& dir, const std::string& path) {
             // The rename keeps the file itself, its bytes and its time. The link's target is
             // relative, so it is resolved from the link's own folder.
             std::filesystem::rename(path, dir.file("real"));
             std::filesystem::create_symlink("real", path);
         },
         true},
        {"same_size_same_time_new_head",
         [&](const TempDir&, const std::string& path) {
             // The time must be read before the rewrite, which changes it. One byte is swapped
             // without changing the length, then the time is put back, so size and modification
             // time both match the first reading.
             const struct timespec before = modifiedOf(path);
             std::string changed = head;
             changed[10] = 'X';
             writeBytes(path, changed);
             setModified(path, before);
         },
         false},
        {"appended", [](const TempDir&, const std::string& path) { std::ofstream(path, std::ios::app) << "more"; },
         false},
        {"touched",
         [](const TempDir&, const std::string& path) {
             struct timespec t = modifiedOf(path);
             // The remainder keeps the nanoseconds in the range utimensat accepts: 999999999
             // becomes 0, which is still a different time.
             t.tv_nsec = (t.tv_nsec + 1) % 1000000000;
             setModified(path, t);
         },
         false},
        {"replaced_by_a_copy",
         [&](const TempDir& dir, const std::string& path) {
             // The copy has equal bytes, size and time. Both files exist until the rename, so they
             // cannot be one and the same, and only that tells them apart.
             const struct timespec before = modifiedOf(path);
             writeBytes(dir.file("copy"), head);
             setModified(dir.file("copy"), before);
             std::filesystem::rename(dir.file("copy"), path);
         },
         false},
    };
    for (const ChangeCase& c : cases) {
        // A new folder per case, as some changes leave renamed files or links behind.
        TempDir dir;
        const std::string path = dir.file("clip.wav");
        writeBytes(path, head);
        FileIdentity before, after;
        ASSERT_TRUE(readFileIdentity(path, before));
        EXPECT_EQ(before.bytes, static_cast<int64_t>(head.size()));
        c.change(dir, path);
        ASSERT_TRUE(readFileIdentity(path, after)) << c.name;
        EXPECT_EQ(before == after, c.same) << c.name;
    }
}

TEST(FileIdentity, MissingFileHasNone)
{
    TempDir dir;
    FileIdentity identity;
    FileKey key;
    EXPECT_FALSE(readFileIdentity(dir.file("absent"), identity));
    EXPECT_FALSE(fileKeyOf(dir.file("absent"), key));
}

} // namespace
