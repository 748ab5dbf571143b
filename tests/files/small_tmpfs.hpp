// A tiny tmpfs mounted on a scratch folder, for writes that must run out of space or meet a
// read-only file system. Mounting needs root; without it the tests that need one skip.
#pragma once

#include "clip_files.hpp"

#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace tandro_test {

class SmallTmpfs {
public:
    // `options` as for mount(8), e.g. "size=64k" or "ro".
    explicit SmallTmpfs(const char* options)
    {
        if (::geteuid() == 0)
            mounted = ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted)
            ::umount(dir.path().c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool ready() const { return mounted; }
    std::string file(const std::string& name) const { return dir.file(name); }
    const std::string& path() const { return dir.path(); }

private:
    TempDir dir;
    bool mounted = false;
};

} // namespace tandro_test
