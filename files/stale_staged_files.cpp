/*
 * Scans one folder and unlinks staged leftovers whose owner is gone. An entry that fails a check
 * or cannot be unlinked is passed over, and the scan goes on.
 */
#include "files/stale_staged_files.hpp"

#include "files/staged_name.hpp"

#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

bool processIsGone(pid_t pid)
{
    // EPERM means it exists under another user: not ours to judge.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

int removeStaleStagedFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    const pid_t self = ::getpid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = stagedNameOwner(entry->d_name);
        // Owner 0 must be dropped before kill is reached, because pid 0 there means the caller's
        // own process group.
        if (owner == 0 || owner == self || !processIsGone(owner))
            continue;
        struct stat info {};
        // Links are not followed, so a symbolic link under a staged name fails the regular file
        // test and stays.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace tandro
