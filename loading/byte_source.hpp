// Where a reader gets a file's bytes: random-access reads from an open file
// (large pread calls into the reader's own buffers, never the whole file at
// once), or a memory image standing in for one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tandro {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Bytes in the source.
    virtual uint64_t size() const = 0;

    // The whole content when it already lies in memory (readers then use it
    // in place), else null.
    virtual const uint8_t* memory() const { return nullptr; }

    // Copies up to `bytes` bytes from `offset` into `destination`; returns how
    // many were copied: fewer only at the end, on a read error or once the
    // reading was cancelled.
    size_t readAt(uint64_t offset, uint8_t* destination, size_t bytes);

    // Bytes handed out by readAt so far: what reading a file has cost.
    uint64_t bytesRead() const { return bytesRead_; }

    // True once a read came back short before the end (the file shrank or
    // could not be read), or was refused because of a cancel request.
    bool readFailed() const { return readFailed_; }

    // Reads stop (return 0) once `*flag` is set; null never stops them.
    void stopWhen(const std::atomic<bool>* flag) { stopFlag_ = flag; }
    bool stopRequested() const { return stopFlag_ != nullptr && stopFlag_->load(std::memory_order_relaxed); }

protected:
    virtual size_t readBytes(uint64_t offset, uint8_t* destination, size_t bytes) = 0;

private:
    uint64_t bytesRead_ = 0;
    bool readFailed_ = false;
    const std::atomic<bool>* stopFlag_ = nullptr;
};

// Why a file could not be opened as a byte source.
enum class FileOpenStatus {
    Ok,
    CannotOpen,  // missing, unreadable, or not a regular file (a directory, a pipe)
    TooManyOpen, // no file descriptor left, in the process or the system: says nothing of the file
    Empty,       // size 0
    TooLarge,    // 2 GiB or more: beyond the signed 32-bit byte count the readers work in
};

// A regular file opened for reading; closed when destroyed.
class FileByteSource final : public ByteSource {
public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    // Opens `path` and takes its size. Never blocks on a pipe.
    FileOpenStatus open(const char* path);

    // Reads the very file `other` has open (not whatever its path names now),
    // for another thread: each source keeps its own counts.
    FileOpenStatus openSameFile(const FileByteSource& other);

    uint64_t size() const override { return size_; }

    // The open descriptor (-1 when none), for checks on the very file being read.
    int descriptor() const { return fd_; }

protected:
    size_t readBytes(uint64_t offset, uint8_t* destination, size_t bytes) override;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// A memory image as a source; the bytes stay owned by the caller.
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) { }

    uint64_t size() const override { return size_; }
    const uint8_t* memory() const override { return data_; }

protected:
    size_t readBytes(uint64_t offset, uint8_t* destination, size_t bytes) override;

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace tandro
