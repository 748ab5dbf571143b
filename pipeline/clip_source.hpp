// The bytes of one clip file, opened once for a job: the file itself, or for a Vorbis file
// that two threads decode, an image of it read once. Every later reader of the clip (the
// second half's decoder, a key pass) is opened from here, so all of them read the same bytes.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/load_outcome.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tandro {

class ClipSource {
public:
    // Opens `path`; a failure leaves openFailure() set. `cancelRequested` (may be null) stops
    // the reads of source(). With `imageForVorbis`, a Vorbis file is read whole into memory
    // (through a reader of its own, so a failed read leaves the file open as it was).
    void open(const std::string& path, const std::atomic<bool>* cancelRequested, bool imageForVorbis);
    // The reason the file could not be opened; none when it was.
    std::optional<LoadFailure> openFailure() const { return openFailure_; }

    // What the first decoder reads.
    ByteSource& source() { return memory_ ? static_cast<ByteSource&>(*memory_) : file_; }
    // A fresh reader of the same bytes, told to stop on nothing yet; null when none can be had.
    std::unique_ptr<ByteSource> reopen() const;

private:
    std::optional<LoadFailure> openFailure_ = LoadFailure::noFile;
    FileByteSource file_;
    std::unique_ptr<uint8_t[]> image_;
    std::unique_ptr<MemoryByteSource> memory_;
};

} // namespace tandro
