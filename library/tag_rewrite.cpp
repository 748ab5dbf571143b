#include "library/tag_rewrite.hpp"

#include "files/path_names.hpp"
#include "files/staged_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr size_t copyChunkBytes = 256 * 1024;

// Set by the tests: the process kills itself between the finished copy and the rename, the
// moment a crash would hurt most if the original were edited in place.
constexpr const char* killBeforeRenameVariable = "TANDRO_TEST_KILL_BEFORE_RENAME";

// A descriptor closed whichever way the function leaves.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(int d) : fd(d) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

TagRewriteError fromRenderError(RenderError e)
{
    switch (e) {
    case RenderError::none:
        return TagRewriteError::none;
    case RenderError::folderNotWritable:
        return TagRewriteError::folderReadOnly;
    case RenderError::diskFull:
        return TagRewriteError::diskFull;
    case RenderError::interrupted:
        return TagRewriteError::interrupted;
    default:
        return TagRewriteError::writeFailed;
    }
}

TagRewriteError fromErrno(int e)
{
    return e == ENOSPC || e == EDQUOT ? TagRewriteError::diskFull : TagRewriteError::writeFailed;
}

bool sameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// TagLib reports a failed save only as false; a full disk is the likeliest reason to name.
bool folderIsFull(const std::string& folder)
{
    struct statvfs info {};
    return ::statvfs(folder.c_str(), &info) == 0 && info.f_bavail == 0;
}

TagRewriteError copyInto(int from, StagedFile& to)
{
    std::vector<unsigned char> buffer(copyChunkBytes);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fromErrno(errno);
        if (n == 0)
            return TagRewriteError::none;
        const RenderError e = to.write(buffer.data(), static_cast<size_t>(n));
        if (e != RenderError::none)
            return fromRenderError(e);
    }
}

// Syncs the edited copy and gives it the original's mode, owner and times.
TagRewriteError settleCopy(const std::string& copy, const struct stat& original, const TagRewriteOptions& options)
{
    OpenFile file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return fromErrno(errno);
    if (::fsync(file.fd) != 0 && errno != EINVAL)
        return fromErrno(errno);
    // Only a privileged process can give the file back to another owner; the others keep theirs.
    if (::fchown(file.fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
        return fromErrno(errno);
    if (::fchmod(file.fd, original.st_mode & 07777) != 0)
        return fromErrno(errno);
    if (options.keepModificationTime) {
        const struct timespec times[2] = {original.st_atim, original.st_mtim};
        if (::futimens(file.fd, times) != 0)
            return fromErrno(errno);
    }
    return TagRewriteError::none;
}

// The rename is only durable once the folder's entry is on the device too.
void syncFolder(const std::string& folder)
{
    OpenFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

} // namespace

TagContainer tagContainerOfPath(const std::string& path)
{
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.fd < 0 ? TagContainer::none : tagContainerOf(file.fd);
}

TagRewriteError rewriteTags(const std::string& path, const TagTexts& texts, const TagRewriteOptions& options)
{
    // The rename replaces the name it is given: a link must lead to its file, not be replaced.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? TagRewriteError::missing : TagRewriteError::writeFailed;
    const std::string target = resolved;
    std::free(resolved);

    OpenFile original(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat before {};
    if (original.fd < 0 || ::fstat(original.fd, &before) != 0 || !S_ISREG(before.st_mode))
        return original.fd < 0 && errno != ENOENT ? TagRewriteError::writeFailed : TagRewriteError::missing;
    // The write bits, not only access(): a privileged process could write any file, and a
    // read-only file says its owner wants it left alone.
    if ((before.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return TagRewriteError::fileReadOnly;
    const std::string folder = folderOf(target);
    const RenderError folderState = checkOutputFolder(folder);
    if (folderState != RenderError::none)
        return folderState == RenderError::folderNotWritable ? TagRewriteError::folderReadOnly
                                                             : TagRewriteError::writeFailed;
    // The same rule for the folder as for the file: no write bits, no new file in it.
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || (folderInfo.st_mode & 0222) == 0)
        return TagRewriteError::folderReadOnly;
    const TagContainer container = tagContainerOf(original.fd);
    if (container == TagContainer::none)
        return TagRewriteError::unsupportedFormat;

    StagedFile copy;
    if (copy.open(target) != RenderError::none)
        return fromRenderError(copy.error());
    TagRewriteError e = copyInto(original.fd, copy);
    if (e != TagRewriteError::none)
        return e;
    if (copy.finishWriting() != RenderError::none)
        return fromRenderError(copy.error());
    if (!writeTagFields(copy.stagedPath(), container, texts))
        return folderIsFull(folder) ? TagRewriteError::diskFull : TagRewriteError::tagsNotSaved;
    e = settleCopy(copy.stagedPath(), before, options);
    if (e != TagRewriteError::none)
        return e;
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0 || !sameFileState(before, now))
        return TagRewriteError::fileChanged;
    if (std::getenv(killBeforeRenameVariable) != nullptr)
        std::raise(SIGKILL);
    if (copy.place(CommitMode::replaceExisting) != RenderError::none)
        return fromRenderError(copy.error());
    syncFolder(folder);
    return TagRewriteError::none;
}

const char* tagRewriteErrorText(TagRewriteError error)
{
    switch (error) {
    case TagRewriteError::none:
        return "no error";
    case TagRewriteError::missing:
        return "cannot open file";
    case TagRewriteError::fileReadOnly:
        return "file is read-only; tags not written";
    case TagRewriteError::folderReadOnly:
        return "folder is read-only; tags not written";
    case TagRewriteError::unsupportedFormat:
        return "no tags written: format not supported for tags";
    case TagRewriteError::tagsNotSaved:
        return "tags could not be saved; file unchanged";
    case TagRewriteError::diskFull:
        return "disk full; tags not written";
    case TagRewriteError::fileChanged:
        return "file changed while tags were written; file left as it was";
    case TagRewriteError::writeFailed:
        return "cannot write tags; file unchanged";
    case TagRewriteError::interrupted:
        return "interrupted; tags not written";
    }
    return "error";
}

} // namespace tandro
