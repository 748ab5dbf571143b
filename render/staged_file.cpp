/*
 * Collects output bytes in memory, writes them to a hidden sibling of the target and renames that
 * over the target at commit. The calls go open, then writes and seeks, then commit; an object
 * destroyed without a successful commit unlinks its sibling. Failed system calls become
 * RenderError values, and write, seek and commit test the stored one before they touch the
 * descriptor.
 */
#include "render/staged_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr size_t bufferBytes = 256 * 1024;

// Distinguishes temporary names made by one process at once (two clips render in parallel).
std::atomic<unsigned> temporaryCounter{0};

// "out.wav" gives ".", "/out.wav" gives "/" and "/a/out.wav" gives "/a".
std::string folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string baseNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

RenderError errorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return RenderError::folderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return RenderError::folderNotWritable;
    case ENOSPC:
    case EDQUOT:
        return RenderError::diskFull;
    case EFBIG:
        return RenderError::outputTooLarge;
    default:
        return RenderError::writeFailed;
    }
}

RenderError checkOutputFolder(const std::string& folder)
{
    struct stat info {};
    // A parent that may not be searched does not prove the folder missing, so EACCES counts as a
    // permission problem.
    if (::stat(folder.c_str(), &info) != 0)
        return errno == EACCES ? RenderError::folderNotWritable : RenderError::folderMissing;
    if (!S_ISDIR(info.st_mode))
        return RenderError::folderMissing;
    // access() also answers for a read-only file system, which permission bits do not show.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errorFromErrno(errno) == RenderError::folderMissing ? RenderError::folderMissing
                                                                   : RenderError::folderNotWritable;
    return RenderError::none;
}

StagedFile::~StagedFile()
{
    if (fd >= 0)
        ::close(fd);
    // The path is empty when open never succeeded. After a failed rename committed is still false,
    // so the temporary file goes too.
    if (!committed && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
}

// Keeps the first cause: a write after a full disk passes writeFailed in here but gets diskFull
// back.
RenderError StagedFile::fail(RenderError e)
{
    if (failure == RenderError::none)
        failure = e;
    return failure;
}

RenderError StagedFile::open(const std::string& finalPath)
{
    finalName = finalPath;
    const std::string folder = folderOf(finalPath);
    const std::string base = baseNameOf(finalPath);
    // Exclusive creation with mode 0666 keeps the user's umask, which mkstemp's 0600 would not.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned n = temporaryCounter.fetch_add(1, std::memory_order_relaxed);
        // For "/m/a.wav", process 812 and counter 3 this is "/m/.a.wav.812.3.part". It must share
        // the target's folder because rename cannot cross file systems.
        const std::string candidate =
            folder + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".part";
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporaryPath = candidate;
            buffer.reserve(bufferBytes);
            return RenderError::none;
        }
        // A name already taken, perhaps left by an earlier process with the same id, only moves on
        // to the next counter value.
        if (errno != EEXIST)
            return fail(errorFromErrno(errno));
    }
    return fail(RenderError::writeFailed);
}

RenderError StagedFile::flush()
{
    size_t done = 0;
    while (done < buffer.size()) {
        // A write may take fewer bytes than offered, so the loop resumes at done; an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            buffer.clear();
            return fail(errorFromErrno(errno));
        }
        // Without this case a write that takes nothing would loop forever.
        if (n == 0) {
            buffer.clear();
            return fail(RenderError::diskFull);
        }
        done += static_cast<size_t>(n);
    }
    buffer.clear();
    return RenderError::none;
}

RenderError StagedFile::write(const void* data, size_t bytes)
{
    if (failure != RenderError::none || fd < 0)
        return fail(RenderError::writeFailed);
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        // Room is never zero, as a full buffer is flushed at once. With 262000 of 262144 bytes
        // held, 1000 more split into 144, a flush, and 856 left in the buffer.
        const size_t room = bufferBytes - buffer.size();
        const size_t take = bytes < room ? bytes : room;
        buffer.insert(buffer.end(), p, p + take);
        p += take;
        bytes -= take;
        writePosition += take;
        if (buffer.size() == bufferBytes && flush() != RenderError::none)
            return failure;
    }
    return RenderError::none;
}

RenderError StagedFile::seek(uint64_t offset)
{
    if (failure != RenderError::none || fd < 0)
        return fail(RenderError::writeFailed);
    // Buffered bytes belong at the old position, so they must reach the file before the offset
    // moves.
    if (flush() != RenderError::none)
        return failure;
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(errorFromErrno(errno));
    writePosition = offset;
    return RenderError::none;
}

RenderError StagedFile::commit()
{
    if (failure != RenderError::none || fd < 0)
        return fail(RenderError::writeFailed);
    if (flush() != RenderError::none)
        return failure;
    // Space on some file systems is only claimed at write-back: sync before the file gets its name.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return fail(errorFromErrno(errno));
    // The member is cleared before closing so the destructor cannot close the same number again,
    // when another thread's file may already own it.
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return fail(errorFromErrno(errno));
    // Rename replaces an existing target in one step: a reader finds the old file or the whole new
    // one.
    if (::rename(temporaryPath.c_str(), finalName.c_str()) != 0)
        return fail(errorFromErrno(errno));
    committed = true;
    return RenderError::none;
}

} // namespace tandro
