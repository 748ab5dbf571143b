/*
 * Reads what tells one file from another through stat calls and a hash of the opening bytes.
 * readFileIdentity opens the path and hands the descriptor to readOpenFileIdentity, which fills
 * the fields from fstat and then passes the head to fnv1a64. fileKeyOf needs only stat, so it
 * works without opening the file.
 */
#include "files/file_identity.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

constexpr uint64_t fnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t fnvPrime = 1099511628211ull;

} // namespace

uint64_t fnv1a64(const unsigned char* data, size_t bytes)
{
    uint64_t hash = fnvOffsetBasis;
    for (size_t i = 0; i < bytes; ++i) {
        // The byte goes in before the multiplication, which makes this FNV-1a rather than FNV-1;
        // with no bytes the result is the offset basis.
        hash ^= data[i];
        hash *= fnvPrime;
    }
    return hash;
}

bool fileKeyOf(const std::string& path, FileKey& key)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // Written only after stat succeeds, so on failure the caller's key keeps its old value.
    key.device = static_cast<uint64_t>(info.st_dev);
    key.inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool readOpenFileIdentity(int fd, FileIdentity& identity)
{
    identity = FileIdentity{};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    identity.key.device = static_cast<uint64_t>(info.st_dev);
    identity.key.inode = static_cast<uint64_t>(info.st_ino);
    identity.bytes = static_cast<int64_t>(info.st_size);
    identity.modifiedSec = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNsec = static_cast<int64_t>(info.st_mtim.tv_nsec);
    if (!S_ISREG(info.st_mode))
        return true; // no content to hash; the loader refuses such a file anyway
    std::vector<unsigned char> head(identityHeadBytes);
    size_t got = 0;
    // pread may return less than asked, so the loop goes on from `got` until the head is full or
    // the file ends; a 10-byte file leaves `got` at 10.
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    identity.headHash = fnv1a64(head.data(), got);
    return true;
}

bool readFileIdentity(const std::string& path, FileIdentity& identity)
{
    identity = FileIdentity{};
    // Non-blocking, as the loader opens: a pipe with no writer must not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readOpenFileIdentity(fd, identity);
    ::close(fd);
    return ok;
}

} // namespace tandro
