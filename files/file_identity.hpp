// What tells that a file is still the one that was read: the file itself (device and inode, so
// that links and renames are seen through), its size and last change to the nanosecond, and a
// hash of its first bytes, which also catches a rewrite that kept the size and the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandro {

// One file, whatever names or links lead to it.
struct FileKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileKey& o) const { return device == o.device && inode == o.inode; }
};

struct FileIdentity {
    FileKey key;
    int64_t bytes = 0;
    int64_t modifiedSec = 0;
    int64_t modifiedNsec = 0;
    uint64_t headHash = 0; // FNV-1a of the first identityHeadBytes (the whole file when shorter)
    bool operator==(const FileIdentity& o) const
    {
        return key == o.key && bytes == o.bytes && modifiedSec == o.modifiedSec && modifiedNsec == o.modifiedNsec &&
               headHash == o.headHash;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

constexpr size_t identityHeadBytes = 64 * 1024;

// 64-bit FNV-1a over `bytes` bytes.
uint64_t fnv1a64(const unsigned char* data, size_t bytes);

// The file `path` names, links followed; false when nothing is there.
bool fileKeyOf(const std::string& path, FileKey& key);

// The identity of the file `path` names, links followed; false when it cannot be opened or read.
bool readFileIdentity(const std::string& path, FileIdentity& identity);

// The identity of an open file, read through its descriptor (the file offset is not moved).
bool readOpenFileIdentity(int fd, FileIdentity& identity);

} // namespace tandro
