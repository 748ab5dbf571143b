// Helpers for the loading tests: byte images, fixtures and scratch files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace tandro::test {

using Bytes = std::vector<uint8_t>;

// Stops at the terminating null without storing it, so "RIFF" adds exactly four bytes.
inline void appendText(Bytes& b, const char* text)
{
    while (*text)
        b.push_back(static_cast<uint8_t>(*text++));
}
// Emits the low byte first: 0x8000 with bytes = 2 becomes 00 80. Bits above the requested width
// are dropped, and bytes must not exceed 8, because a shift by 64 is undefined.
inline void appendLe(Bytes& b, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The same shifts in falling order, so 0x0102 with bytes = 2 becomes 01 02.
inline void appendBe(Bytes& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void appendBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline std::string fixturePath(const std::string& name) { return std::string(TANDRO_SOURCE_DIR) + "/tests/fixtures/" + name; }

// A file that cannot be opened gives an empty vector, not an error.
inline Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private directory for files a test writes; removed with its files.
class ScratchDir {
public:
    ScratchDir()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/tandro_loading_XXXXXX";
        path_ = ::mkdtemp(name) ? name : "/tmp";
    }
    ~ScratchDir()
    {
        // Files go first, since rmdir removes only an empty directory.
        for (const auto& f : files_)
            ::unlink(f.c_str());
        ::rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string file = path_ + "/" + name;
        // The stream's destructor flushes and closes the file before the caller goes on.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        files_.push_back(file);
        return file;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

} // namespace tandro::test
