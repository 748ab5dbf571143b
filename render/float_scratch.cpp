/*
 * Stores raw float frames in a file without a name, whose space is released when the descriptor
 * closes. After a successful open, append adds at the end given by the frame count and read takes
 * its own start frame. Both use positioned I/O, so reading never moves the place where the next
 * append goes.
 */
#include "render/float_scratch.hpp"

#include "files/staged_file.hpp"
#include "files/staged_registry.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr int64_t bytesPerFrame = 2 * sizeof(float);

} // namespace

FloatScratch::~FloatScratch()
{
    if (fd >= 0)
        ::close(fd);
}

RenderError FloatScratch::open(const std::string& folder)
{
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return RenderError::none;
    // These codes can mean that the kernel or file system does not support O_TMPFILE; other
    // failures, such as a missing folder, are returned as they are.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errorFromErrno(errno);
    // A file system without unnamed files: a staged name, removed at once (and by a signal
    // handler or the next run if the process ends in between).
    StagedCreation made = createStagedFile(folder, O_RDWR);
    if (made.error != RenderError::none)
        return made.error;
    StagingSection section;
    ::unlink(made.path.c_str());
    // Forgotten only after the unlink, so the name stays registered for as long as it exists.
    forgetStagedPath(made.slot);
    fd = made.fd;
    return RenderError::none;
}

RenderError FloatScratch::append(const float* stereo, int64_t count)
{
    const auto* p = reinterpret_cast<const unsigned char*>(stereo);
    size_t left = static_cast<size_t>(count * bytesPerFrame);
    off_t at = static_cast<off_t>(frames * bytesPerFrame);
    // pwrite may take fewer bytes than asked, so the rest is offered again from the new position.
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errorFromErrno(errno);
        }
        if (n == 0)
            return RenderError::diskFull;
        p += n;
        left -= static_cast<size_t>(n);
        at += n;
    }
    // Counted only once all bytes are in: after a failed append the old count stands, and a later
    // append starts at the same place.
    frames += count;
    return RenderError::none;
}

int64_t FloatScratch::read(int64_t first, float* stereo, int64_t count) const
{
    if (first >= frames)
        return 0;
    // With 10000 frames stored, a request for 4096 from frame 8192 returns 1808.
    if (count > frames - first)
        count = frames - first;
    auto* p = reinterpret_cast<unsigned char*>(stereo);
    size_t left = static_cast<size_t>(count * bytesPerFrame);
    off_t at = static_cast<off_t>(first * bytesPerFrame);
    while (left > 0) {
        const ssize_t n = ::pread(fd, p, left, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // The range was already cut to the stored frames, so an early end of file is an error and
        // not a normal end.
        if (n == 0)
            return -1;
        p += n;
        left -= static_cast<size_t>(n);
        at += n;
    }
    return count;
}

} // namespace tandro
