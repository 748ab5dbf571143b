#include "files/staged_file.hpp"

#include "files/path_names.hpp"
#include "files/staged_name.hpp"
#include "files/staged_registry.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr size_t bufferBytes = 256 * 1024;

// Distinguishes temporary names made by one process at once (two clips render in parallel).
std::atomic<unsigned> temporaryCounter{0};

// rename() that never replaces: 0, or the errno (EEXIST when `to` is taken).
int renameWithoutReplacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing: a second name, made only if free, then
    // the first removed.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return errno;
    // Nor can it link (FAT): check, then rename. A file created in between would be lost, but no
    // call on such a file system closes that gap.
    struct stat info {};
    if (::lstat(to, &info) == 0)
        return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

} // namespace

FileError errorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return FileError::folderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::folderNotWritable;
    case ENOSPC:
    case EDQUOT:
        return FileError::diskFull;
    case EFBIG:
        return FileError::outputTooLarge;
    case ENAMETOOLONG:
        return FileError::nameTooLong;
    case EEXIST:
        return FileError::outputExists;
    default:
        return FileError::writeFailed;
    }
}

FileError checkOutputFolder(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno == EACCES ? FileError::folderNotWritable : FileError::folderMissing;
    if (!S_ISDIR(info.st_mode))
        return FileError::notAFolder;
    // access() also answers for a read-only file system, which permission bits do not show.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errorFromErrno(errno) == FileError::folderMissing ? FileError::folderMissing
                                                                   : FileError::folderNotWritable;
    return FileError::none;
}

StagedCreation createStagedFile(const std::string& folder, int accessFlags)
{
    StagedCreation made;
    const pid_t pid = ::getpid();
    // Exclusive creation with mode 0666 keeps the user's umask, which mkstemp's 0600 would not.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[stagedNameBytes];
        formatStagedName(pid, temporaryCounter.fetch_add(1, std::memory_order_relaxed), name);
        const std::string candidate = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
        // Registered before it exists and created in one step that a signal cannot split, so a
        // handler never misses it.
        StagingSection section;
        if (section.interrupted()) {
            made.error = FileError::interrupted;
            return made;
        }
        const int slot = registerStagedPath(candidate.c_str());
        if (slot < 0) {
            made.error = candidate.size() >= PATH_MAX ? FileError::nameTooLong : FileError::writeFailed;
            return made;
        }
        const int fd = ::open(candidate.c_str(), accessFlags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            made.fd = fd;
            made.slot = slot;
            made.path = candidate;
            return made;
        }
        const int e = errno;
        forgetStagedPath(slot);
        if (e != EEXIST) {
            made.error = errorFromErrno(e);
            return made;
        }
    }
    made.error = FileError::writeFailed;
    return made;
}

StagedFile::~StagedFile()
{
    if (fd >= 0)
        ::close(fd);
    // The replaced file is under the temporary name: it goes back before that name is removed.
    if (exchanged)
        undoExchange();
    if (!isPlaced)
        removeTemporary();
}

void StagedFile::removeTemporary()
{
    if (registrySlot < 0)
        return;
    StagingSection section;
    ::unlink(temporaryPath.c_str());
    forgetStagedPath(registrySlot);
    registrySlot = -1;
}

FileError StagedFile::fail(FileError e)
{
    if (failure == FileError::none)
        failure = e;
    return failure;
}

FileError StagedFile::open(const std::string& finalPath)
{
    finalName = finalPath;
    StagedCreation made = createStagedFile(folderOf(finalPath), O_WRONLY);
    if (made.error != FileError::none)
        return fail(made.error);
    fd = made.fd;
    registrySlot = made.slot;
    temporaryPath = std::move(made.path);
    buffer.reserve(bufferBytes);
    return FileError::none;
}

FileError StagedFile::flush()
{
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            buffer.clear();
            return fail(errorFromErrno(errno));
        }
        if (n == 0) {
            buffer.clear();
            return fail(FileError::diskFull);
        }
        done += static_cast<size_t>(n);
    }
    buffer.clear();
    return FileError::none;
}

FileError StagedFile::write(const void* data, size_t bytes)
{
    if (failure != FileError::none || fd < 0)
        return fail(FileError::writeFailed);
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const size_t room = bufferBytes - buffer.size();
        const size_t take = bytes < room ? bytes : room;
        buffer.insert(buffer.end(), p, p + take);
        p += take;
        bytes -= take;
        writePosition += take;
        if (buffer.size() == bufferBytes && flush() != FileError::none)
            return failure;
    }
    return FileError::none;
}

FileError StagedFile::seek(uint64_t offset)
{
    if (failure != FileError::none || fd < 0)
        return fail(FileError::writeFailed);
    if (flush() != FileError::none)
        return failure;
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(errorFromErrno(errno));
    writePosition = offset;
    return FileError::none;
}

FileError StagedFile::finishWriting()
{
    if (finished)
        return failure;
    if (failure != FileError::none || fd < 0)
        return fail(FileError::writeFailed);
    if (flush() != FileError::none)
        return failure;
    // Space on some file systems is only claimed at write-back: sync before the file gets its name.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return fail(errorFromErrno(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(errorFromErrno(errno));
    device = info.st_dev;
    inode = info.st_ino;
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return fail(errorFromErrno(errno));
    finished = true;
    return FileError::none;
}

FileError StagedFile::place(CommitMode mode)
{
    if (isPlaced)
        return FileError::none;
    if (failure != FileError::none || !finished)
        return fail(FileError::writeFailed);
    StagingSection section;
    if (section.interrupted())
        return fail(FileError::interrupted);
    int e = 0;
    if (mode == CommitMode::replaceExisting) {
        struct stat info {};
        const bool existed = ::lstat(finalName.c_str(), &info) == 0;
        e = ::rename(temporaryPath.c_str(), finalName.c_str()) == 0 ? 0 : errno;
        replaced = e == 0 && existed;
    } else {
        e = renameWithoutReplacing(temporaryPath.c_str(), finalName.c_str());
    }
    if (e != 0)
        return fail(errorFromErrno(e));
    isPlaced = true;
    forgetStagedPath(registrySlot);
    registrySlot = -1;
    return FileError::none;
}

FileError StagedFile::exchange(bool& swapped)
{
    swapped = false;
    if (isPlaced || exchanged)
        return fail(FileError::writeFailed);
    if (failure != FileError::none || !finished)
        return fail(FileError::writeFailed);
    StagingSection section;
    if (section.interrupted())
        return fail(FileError::interrupted);
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalName.c_str(), RENAME_EXCHANGE) != 0)
        // Not a failure of the file: the caller may still rename it.
        return errno == EINVAL || errno == ENOSYS ? FileError::none : fail(errorFromErrno(errno));
    exchanged = true;
    swapped = true;
    return FileError::none;
}

FileError StagedFile::undoExchange()
{
    if (!exchanged)
        return fail(FileError::writeFailed);
    StagingSection section;
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalName.c_str(), RENAME_EXCHANGE) != 0)
        return fail(errorFromErrno(errno));
    exchanged = false;
    return FileError::none;
}

FileError StagedFile::keepExchange()
{
    if (!exchanged)
        return fail(FileError::writeFailed);
    StagingSection section;
    // The replaced file, under the temporary name now; a handler would remove it just the same.
    ::unlink(temporaryPath.c_str());
    exchanged = false;
    isPlaced = true;
    replaced = true;
    forgetStagedPath(registrySlot);
    registrySlot = -1;
    return FileError::none;
}

FileError StagedFile::commit(CommitMode mode)
{
    if (finishWriting() != FileError::none)
        return failure;
    return place(mode);
}

void StagedFile::withdraw()
{
    if (!isPlaced)
        return;
    StagingSection section;
    struct stat info {};
    if (::lstat(finalName.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode)
        ::unlink(finalName.c_str());
    isPlaced = false;
    replaced = false;
}

} // namespace tandro
