#include "render/analysed_clip.hpp"

#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"

#include <cerrno>
#include <climits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr const char* outOfMemory = "out of memory";

// The bytes of a file this code has opened and checked itself.
class CheckedFileSource final : public ByteSource {
public:
    CheckedFileSource(int fd, uint64_t bytes) : fd(fd), bytes(bytes) {}
    uint64_t size() const override { return bytes; }

protected:
    size_t readBytes(uint64_t offset, uint8_t* destination, size_t count) override
    {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd, destination + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int fd;
    uint64_t bytes;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

RenderError failed(DecodedClip& clip, std::string& message, const char* reason)
{
    clip.clear();
    message = reason;
    return RenderError::loadFailed;
}

} // namespace

RenderError loadAnalysedClip(const std::string& path, const FileIdentity* analysed, DecodedClip& clip,
                             std::string& loaderMessage)
{
    clip.clear();
    loaderMessage.clear();
    if (path.empty())
        return failed(clip, loaderMessage, "no file");
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return analysed != nullptr ? RenderError::inputChanged
                                   : failed(clip, loaderMessage, openFailureMessage(FileOpenStatus::CannotOpen));
    if (analysed != nullptr) {
        FileIdentity now;
        if (!readOpenFileIdentity(file.fd, now) || now != *analysed)
            return RenderError::inputChanged;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return failed(clip, loaderMessage, openFailureMessage(FileOpenStatus::CannotOpen));
    if (info.st_size <= 0)
        return failed(clip, loaderMessage, openFailureMessage(FileOpenStatus::Empty));
    if (info.st_size > INT32_MAX)
        return failed(clip, loaderMessage, openFailureMessage(FileOpenStatus::TooLarge));
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    CheckedFileSource source(file.fd, static_cast<uint64_t>(info.st_size));
    try {
        ClipCollector collector(clip.samples);
        const ClipStreamResult result = streamClip(source, collector);
        if (collector.outOfMemory())
            return failed(clip, loaderMessage, outOfMemory);
        if (result.outcome != ClipStreamOutcome::Loaded)
            return failed(clip, loaderMessage, result.message.empty() ? outOfMemory : result.message.c_str());
        // A write while the clip was being decoded would have mixed two versions.
        FileIdentity after;
        if (analysed != nullptr && (!readOpenFileIdentity(file.fd, after) || after != *analysed)) {
            clip.clear();
            return RenderError::inputChanged;
        }
        collector.finish();
        clip.frameCount = static_cast<int32_t>(result.frameCount);
        clip.sampleRate = result.sampleRate;
        return RenderError::none;
    } catch (const std::bad_alloc&) {
        return failed(clip, loaderMessage, outOfMemory);
    }
}

} // namespace tandro
