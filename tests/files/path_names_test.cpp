// Paths split and joined by their slashes: the output names a render plans and the folders its
// staged files go to.
#include "files/path_names.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro;

// The expected parts of one path; the stem is the base name up to its last dot.
struct PathCase {
    const char* path;
    const char* folder;
    const char* baseName;
    const char* stem;
};

TEST(PathNames, SplitsAPathAtItsLastSlashAndItsStemAtTheLastDot)
{
    // The edges: no slash gives the folder ".", and a slash in first place stays as "/". A dot
    // that starts the base name cuts nothing, nor does a dot in the folder's name. A trailing
    // slash leaves base name and stem empty.
    const PathCase cases[] = {
        {"clip.wav", ".", "clip.wav", "clip"},
        {"songs/clip.wav", "songs", "clip.wav", "clip"},
        {"/clip.wav", "/", "clip.wav", "clip"},
        {"/a/b/clip.tar.gz", "/a/b", "clip.tar.gz", "clip.tar"},
        {"songs/.hidden", "songs", ".hidden", ".hidden"},
        {"songs.d/clip", "songs.d", "clip", "clip"},
        {"songs/", "songs", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOf(c.path), c.folder);
        EXPECT_EQ(baseNameOf(c.path), c.baseName);
        EXPECT_EQ(stemOf(c.path), c.stem);
    }
}

// Also checks that folderOf gives back the folder that joinPath was given.
TEST(PathNames, JoinsWithOneSlashWhetherOrNotTheFolderEndsInOne)
{
    EXPECT_EQ(joinPath("out", "a.wav"), "out/a.wav");
    EXPECT_EQ(joinPath("out/", "a.wav"), "out/a.wav");
    EXPECT_EQ(joinPath("/", "a.wav"), "/a.wav");
    EXPECT_EQ(joinPath(".", "a.wav"), "./a.wav");
    EXPECT_EQ(folderOf(joinPath("/a/b", "c.wav")), "/a/b");
}

} // namespace
