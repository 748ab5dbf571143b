// The bytes of one clip file, opened once for a job. Every later reader of the clip (the
// second half's decoder, a key pass) is opened from here, on the very file, so all of them
// read the same bytes.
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
    // the reads of source().
    void open(const std::string& path, const std::atomic<bool>* cancelRequested);
    // The reason the file could not be opened; none when it was.
    std::optional<LoadFailure> openFailure() const { return openFailure_; }

    // What the first decoder reads.
    ByteSource& source() { return file_; }
    // A fresh reader of the same bytes, told to stop on nothing yet; null when none can be had.
    std::unique_ptr<ByteSource> reopen() const;

private:
    std::optional<LoadFailure> openFailure_ = LoadFailure::noFile;
    FileByteSource file_;
};

} // namespace tandro
