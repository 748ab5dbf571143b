// Two ways of reading a ByteSource without holding the file: a window for
// the header walks (small reads here and there, served from one buffer) and
// a front-to-back stream for the decoders (large reads into one buffer).
// A source that lies in memory is used in place by both.
#pragma once

#include "loading/byte_source.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tandro {

class SourceWindow {
public:
    // Refills read `windowBytes` at a time (more when a view is longer).
    explicit SourceWindow(ByteSource& source, size_t windowBytes = 64 * 1024);

    uint64_t size() const { return source_.size(); }
    ByteSource& source() { return source_; }

    // `length` bytes at `offset`, valid until the next call; null when they
    // pass the end of the source or cannot be read.
    const uint8_t* at(uint64_t offset, size_t length);

private:
    ByteSource& source_;
    const uint8_t* memory_;
    size_t windowBytes_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

class SourceStream {
public:
    // Reads `bufferBytes` at a time; requests that large go straight to the
    // caller's memory.
    explicit SourceStream(ByteSource& source, uint64_t start = 0, size_t bufferBytes = 1024 * 1024);

    uint64_t size() const { return source_.size(); }
    uint64_t position() const { return position_; }
    ByteSource& source() { return source_; }

    // Copies up to `bytes` bytes from the position on and moves past them;
    // returns how many (0 at the end, on a read error or once cancelled).
    size_t read(void* destination, size_t bytes);

    // Moves to `offset` (at most the size). False when it lies beyond.
    bool seek(uint64_t offset);

private:
    ByteSource& source_;
    const uint8_t* memory_;
    size_t bufferBytes_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
    uint64_t position_;
};

} // namespace tandro
