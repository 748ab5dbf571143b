/*
 * Serves byte ranges of a ByteSource, straight from memory when the source offers a pointer,
 * otherwise through one buffer. The window hands out pointers into that buffer, while the stream
 * copies bytes out and advances a position. In both, bufferStart_ and bufferLength_ say which
 * source bytes are held; the vector's own size does not, as a read may fill only part of it.
 */
#include "loading/source_reader.hpp"

#include <algorithm>
#include <cstring>

namespace tandro {

SourceWindow::SourceWindow(ByteSource& source, size_t windowBytes)
    : source_(source), memory_(source.memory()), windowBytes_(windowBytes)
{
}

const uint8_t* SourceWindow::at(uint64_t offset, size_t length)
{
    const uint64_t size = source_.size();
    // Subtracting instead of adding keeps a huge offset or length from wrapping past the check.
    if (offset > size || length > size - offset)
        return nullptr;
    if (memory_ != nullptr)
        return memory_ + offset;
    if (offset >= bufferStart_ && offset + length <= bufferStart_ + bufferLength_)
        return buffer_.data() + (offset - bufferStart_);
    // With 100000 bytes in the source, a 4-byte view at 90000 reads the remaining 10000, not a
    // full window.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(std::max(length, windowBytes_), size - offset));
    if (buffer_.size() < wanted)
        buffer_.resize(wanted);
    bufferStart_ = offset;
    bufferLength_ = source_.readAt(offset, buffer_.data(), wanted);
    if (bufferLength_ < length)
        return nullptr;
    return buffer_.data();
}

SourceStream::SourceStream(ByteSource& source, uint64_t start, size_t bufferBytes)
    : source_(source), memory_(source.memory()), bufferBytes_(bufferBytes), position_(std::min(start, source.size()))
{
}

size_t SourceStream::read(void* destination, size_t bytes)
{
    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t size = source_.size();
    // The constructor clamps position_ and seek refuses offsets past the end, so this difference
    // cannot wrap.
    bytes = static_cast<size_t>(std::min<uint64_t>(bytes, size - position_));
    if (memory_ != nullptr) {
        std::memcpy(out, memory_ + position_, bytes);
        position_ += bytes;
        return bytes;
    }
    size_t done = 0;
    while (done < bytes) {
        if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
            const size_t offset = static_cast<size_t>(position_ - bufferStart_);
            const size_t count = std::min(bytes - done, bufferLength_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, count);
            done += count;
            position_ += count;
            continue;
        }
        // A direct read leaves the buffer and its recorded range as they were, and a short result
        // ends the call.
        if (bytes - done >= bufferBytes_) {
            const size_t got = source_.readAt(position_, out + done, bytes - done);
            done += got;
            position_ += got;
            break;
        }
        if (buffer_.empty())
            buffer_.resize(bufferBytes_);
        bufferStart_ = position_;
        bufferLength_ = source_.readAt(position_, buffer_.data(), bufferBytes_);
        if (bufferLength_ == 0)
            break;
    }
    return done;
}

bool SourceStream::seek(uint64_t offset)
{
    if (offset > source_.size())
        return false;
    // The buffer is kept, so a move within its range needs no new read.
    position_ = offset;
    return true;
}

} // namespace tandro
