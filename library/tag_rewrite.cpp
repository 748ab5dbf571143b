#include "library/tag_rewrite.hpp"

#include "files/path_names.hpp"
#include "files/staged_file.hpp"
#include "files/staged_registry.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr size_t copyChunkBytes = 256 * 1024;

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

// Copies the whole file from its start, whatever its descriptor's offset; `copied` the bytes.
TagRewriteError copyInto(int from, StagedFile& to, int64_t& copied)
{
    std::vector<unsigned char> buffer(copyChunkBytes);
    copied = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), static_cast<off_t>(copied));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fromErrno(errno);
        if (n == 0)
            return TagRewriteError::none;
        copied += n;
        const RenderError e = to.write(buffer.data(), static_cast<size_t>(n));
        if (e != RenderError::none)
            return fromRenderError(e);
    }
}

// The desktop's tags, ratings and the like live in the user.* extended attributes; the copy
// carries them over. A file system without them has none to copy.
TagRewriteError copyUserAttributes(int from, int to)
{
    std::vector<char> names(4096);
    ssize_t listed = ::flistxattr(from, names.data(), names.size());
    if (listed < 0 && errno == ERANGE) {
        listed = ::flistxattr(from, nullptr, 0);
        names.resize(listed > 0 ? static_cast<size_t>(listed) : 0);
        listed = listed > 0 ? ::flistxattr(from, names.data(), names.size()) : listed;
    }
    if (listed < 0)
        return errno == ENOTSUP ? TagRewriteError::none : fromErrno(errno);
    std::vector<char> value;
    for (ssize_t at = 0; at < listed;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0)
            continue;
        const ssize_t bytes = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (bytes < 0)
            return fromErrno(errno);
        value.resize(static_cast<size_t>(bytes) + 1);
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0)
            return fromErrno(errno);
    }
    return TagRewriteError::none;
}

// Whether this process can give a new file the owner and group of `original`.
bool canKeepOwner(const struct stat& original)
{
    const uid_t self = ::geteuid();
    if (self == 0)
        return true;
    if (original.st_uid != self)
        return false;
    if (original.st_gid == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == original.st_gid)
            return true;
    return false;
}

// Syncs the edited copy and gives it the original's mode, owner, extended attributes and times.
TagRewriteError settleCopy(const std::string& copy, int originalFd, const struct stat& original,
                           const TagRewriteOptions& options)
{
    OpenFile file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return fromErrno(errno);
    const TagRewriteError attributes = copyUserAttributes(originalFd, file.fd);
    if (attributes != TagRewriteError::none)
        return attributes;
    if (::fsync(file.fd) != 0 && errno != EINVAL)
        return fromErrno(errno);
    // A file that changed hands would be a file its owner can no longer manage.
    if (::fchown(file.fd, original.st_uid, original.st_gid) != 0)
        return errno == EPERM ? TagRewriteError::ownerNotKept : fromErrno(errno);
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

// chattr's flags of an open file or folder; 0 where the file system keeps none.
int inodeFlags(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

TagRewriteError fromChunkProblem(ChunkProblem problem)
{
    switch (problem) {
    case ChunkProblem::none:
        return TagRewriteError::none;
    case ChunkProblem::sizeDisagrees:
        return TagRewriteError::chunkSizeDisagrees;
    case ChunkProblem::pastTheEnd:
        return TagRewriteError::chunkPastTheEnd;
    case ChunkProblem::unknownSize:
        return TagRewriteError::chunkUnknownSize;
    case ChunkProblem::emptySize:
        return TagRewriteError::chunkEmptySize;
    case ChunkProblem::missingPad:
        return TagRewriteError::chunkMissingPad;
    case ChunkProblem::noAudio:
        return TagRewriteError::chunkNoAudio;
    }
    return TagRewriteError::chunkNoAudio;
}

// Every reason not to rewrite the open file `fd` (at `target`) that can be known before copying.
TagRewriteError checkBeforeCopy(const std::string& target, int fd, const struct stat& before, TagContainer& container)
{
    const int flags = inodeFlags(fd);
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return TagRewriteError::fileImmutable;
    if ((flags & FS_APPEND_FL) != 0)
        return TagRewriteError::fileAppendOnly;
    // The write bits, not only access(): a privileged process could write any file, and a
    // read-only file says its owner wants it left alone.
    if ((before.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return TagRewriteError::fileReadOnly;
    const std::string folder = folderOf(target);
    {
        OpenFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int folderFlags = dir.fd >= 0 ? inodeFlags(dir.fd) : 0;
        if ((folderFlags & FS_IMMUTABLE_FL) != 0)
            return TagRewriteError::folderImmutable;
        if ((folderFlags & FS_APPEND_FL) != 0)
            return TagRewriteError::folderAppendOnly;
    }
    const RenderError folderState = checkOutputFolder(folder);
    if (folderState != RenderError::none)
        return folderState == RenderError::folderNotWritable ? TagRewriteError::folderReadOnly
                                                             : TagRewriteError::writeFailed;
    // The same rule for the folder as for the file: no write bits, no new file in it.
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || (folderInfo.st_mode & 0222) == 0)
        return TagRewriteError::folderReadOnly;
    if (!canKeepOwner(before))
        return TagRewriteError::ownerNotKept;
    container = tagContainerOf(fd);
    if (container == TagContainer::none)
        return TagRewriteError::unsupportedFormat;
    return fromChunkProblem(chunkProblemOf(fd, container));
}

// Whether a process other than this one has the file open, by its descriptors in /proc. Only
// what this process may look at is seen: a fallback where no lease can be had.
bool openInAnotherProcess(const struct stat& file)
{
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return false;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const struct dirent* entry = ::readdir(processes);
        if (entry == nullptr)
            break;
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || self == entry->d_name)
            continue;
        const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
        DIR* list = ::opendir(fds.c_str());
        if (list == nullptr)
            continue;
        while (const struct dirent* fd = ::readdir(list)) {
            struct stat info {};
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &info) == 0 &&
                info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(list);
    }
    ::closedir(processes);
    return found;
}

// A write lease is granted only while no other process has the file open, and is broken (the
// other's open waits for us) when one opens it meanwhile. Its signal must not end the run.
enum class Lease { held, refused, unavailable };

Lease takeLease(int fd)
{
    struct sigaction current {};
    if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGIO, SIG_IGN);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
        return Lease::held;
    return errno == EAGAIN || errno == EBUSY ? Lease::refused : Lease::unavailable;
}

// The lease, or where it cannot be had (another owner, a file system without leases) a look
// for other processes that have the file open.
TagRewriteError makeSureNobodyElseHasIt(int fd, const struct stat& before, bool& leased)
{
    const Lease lease = takeLease(fd);
    leased = lease == Lease::held;
    if (lease == Lease::refused || (lease == Lease::unavailable && openInAnotherProcess(before)))
        return TagRewriteError::openElsewhere;
    return TagRewriteError::none;
}

// Opens the file a link leads to; `target` its resolved path.
TagRewriteError openOriginal(const std::string& path, std::string& target, int& fd, struct stat& before)
{
    // The rename replaces the name it is given: a link must lead to its file, not be replaced.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? TagRewriteError::missing : TagRewriteError::writeFailed;
    target = resolved;
    std::free(resolved);
    fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return fd < 0 && errno != ENOENT ? TagRewriteError::writeFailed : TagRewriteError::missing;
    return TagRewriteError::none;
}

} // namespace

TagRewriteError checkTagging(const std::string& path)
{
    std::string target;
    int fd = -1;
    struct stat before {};
    TagRewriteError e = openOriginal(path, target, fd, before);
    OpenFile original(fd);
    TagContainer container = TagContainer::none;
    if (e == TagRewriteError::none)
        e = checkBeforeCopy(target, original.fd, before, container);
    bool leased = false;
    if (e == TagRewriteError::none)
        e = makeSureNobodyElseHasIt(original.fd, before, leased);
    if (leased)
        ::fcntl(original.fd, F_SETLEASE, F_UNLCK);
    return e;
}

TagContainer tagContainerOfPath(const std::string& path)
{
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.fd < 0 ? TagContainer::none : tagContainerOf(file.fd);
}

TagRewriteError rewriteTags(const std::string& path, const TagTexts& texts, const TagRewriteOptions& options)
{
    std::string target;
    int fd = -1;
    struct stat before {};
    TagRewriteError e = openOriginal(path, target, fd, before);
    OpenFile original(fd);
    if (e != TagRewriteError::none)
        return e;
    TagContainer container = TagContainer::none;
    e = checkBeforeCopy(target, original.fd, before, container);
    if (e != TagRewriteError::none)
        return e;
    // A recorder or downloader still writing the file would go on writing into the old one,
    // which the rename unlinks: whatever it wrote after the copy would be lost.
    bool leased = false;
    e = makeSureNobodyElseHasIt(original.fd, before, leased);
    if (e != TagRewriteError::none)
        return e;
    struct Release {
        int fd;
        bool leased;
        ~Release()
        {
            if (leased)
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
        }
    } release{original.fd, leased};
    const std::string folder = folderOf(target);

    StagedFile copy;
    if (copy.open(target) != RenderError::none)
        return fromRenderError(copy.error());
    int64_t copied = 0;
    e = copyInto(original.fd, copy, copied);
    if (e != TagRewriteError::none)
        return e;
    if (copied != static_cast<int64_t>(before.st_size))
        return TagRewriteError::fileChanged;
    if (copy.finishWriting() != RenderError::none)
        return fromRenderError(copy.error());
    if (!writeTagFields(copy.stagedPath(), container, texts, options.newId3Version))
        return folderIsFull(folder) ? TagRewriteError::diskFull : TagRewriteError::tagsNotSaved;
    e = settleCopy(copy.stagedPath(), original.fd, before, options);
    if (e != TagRewriteError::none)
        return e;
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0 || !sameFileState(before, now))
        return TagRewriteError::fileChanged;
    // A broken lease: another program opened the file while it was copied.
    if (leased && ::fcntl(original.fd, F_GETLEASE) != F_WRLCK)
        return TagRewriteError::openElsewhere;
    if (!leased && openInAnotherProcess(before))
        return TagRewriteError::openElsewhere;
    // The copy and the original swap names, so that the replacement can still be taken back: a
    // program that opened the original meanwhile (waiting in open() for our lease to go, or seen
    // in /proc or by what it added, where there is no lease) would go on writing into the
    // replaced file, so the original goes back under its name, as it was.
    // A signal waits until the swap is kept or taken back: its handler would remove the original,
    // which lies under the staged name meanwhile.
    StagingSection section;
    bool swapped = false;
    if (copy.exchange(swapped) != RenderError::none)
        return fromRenderError(copy.error());
    if (swapped) {
        struct stat after {};
        const bool grew = ::fstat(original.fd, &after) != 0 || after.st_size != copied;
        const bool opened = leased ? ::fcntl(original.fd, F_GETLEASE) != F_WRLCK : openInAnotherProcess(before);
        if (grew || opened) {
            // Should the swap back fail, the copy stays and the original is dropped: said loudly.
            if (copy.undoExchange() != RenderError::none) {
                copy.keepExchange();
                return TagRewriteError::grewMeanwhile;
            }
            return grew ? TagRewriteError::fileChanged : TagRewriteError::openElsewhere;
        }
        copy.keepExchange();
        syncFolder(folder);
        // Someone who found the original under its name before the swap, and reached our lease only
        // after the look above, now opens the replaced file: too late to take back, said loudly.
        if (leased && ::fcntl(original.fd, F_GETLEASE) != F_WRLCK)
            return TagRewriteError::grewMeanwhile;
        return TagRewriteError::none;
    }
    // A file system that cannot swap two names: a plain rename.
    if (copy.place(CommitMode::replaceExisting) != RenderError::none)
        return fromRenderError(copy.error());
    syncFolder(folder);
    // Said loudly if it happened anyway: what was added to the old file is not in the new one.
    struct stat after {};
    const bool opened = leased ? ::fcntl(original.fd, F_GETLEASE) != F_WRLCK : openInAnotherProcess(before);
    if ((::fstat(original.fd, &after) == 0 && after.st_size > copied) || opened)
        return TagRewriteError::grewMeanwhile;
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
    case TagRewriteError::fileAppendOnly:
        return "file is append-only; tags not written";
    case TagRewriteError::fileImmutable:
        return "file is immutable; tags not written";
    case TagRewriteError::folderAppendOnly:
        return "folder is append-only; tags not written";
    case TagRewriteError::folderImmutable:
        return "folder is immutable; tags not written";
    case TagRewriteError::openElsewhere:
        return "file is open in another program; tags not written";
    case TagRewriteError::ownerNotKept:
        return "cannot keep the file's owner; tags not written";
    case TagRewriteError::grewMeanwhile:
        return "tags written, but another program opened or added to the file meanwhile: what it writes "
               "goes into the replaced file";
    case TagRewriteError::chunkSizeDisagrees:
        return "the header's size is not the file's; tags not written";
    case TagRewriteError::chunkPastTheEnd:
        return "a chunk runs past the end of the file (an unfinished recording or download?); tags not written";
    case TagRewriteError::chunkUnknownSize:
        return "a chunk of unknown size (a streaming header); tags not written";
    case TagRewriteError::chunkEmptySize:
        return "a chunk size of 0 in the header; tags not written";
    case TagRewriteError::chunkMissingPad:
        return "an odd-sized chunk without its pad byte; tags not written";
    case TagRewriteError::chunkNoAudio:
        return "no format or audio chunk; tags not written";
    }
    return "error";
}

} // namespace tandro
