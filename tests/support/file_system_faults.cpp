// Preloaded into the command-line tool by the tagging tests, to stand for what a test cannot make
// a real file system or a real user do at the right moment. The moment is the call that gives a
// staged copy (".tandro-…") a file's name: the first rename or name swap from such a name.
//   TANDRO_TEST_KILL_BEFORE_RENAME   the process kills itself just before that call.
//   TANDRO_TEST_WRITER_BEFORE_RENAME just before it, another process opens the file for appending
//                                    and writes a line; a lease on the file is waited out (the
//                                    writer's open() breaks it), without one the write is.
//   TANDRO_TEST_NO_LEASE             no lease is granted, as on a file system without leases.
//   TANDRO_TEST_NO_EXCHANGE          two names cannot be swapped, as on such a file system.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char writerText[] = "appended by another program\n";

std::atomic<bool> momentPassed{false};

bool isSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

bool fromStagedName(const char* from)
{
    const char* slash = std::strrchr(from, '/');
    const char* base = slash != nullptr ? slash + 1 : from;
    return std::strncmp(base, ".tandro-", 8) == 0;
}

using FcntlFunction = int (*)(int, int, ...);

FcntlFunction realFcntl()
{
    static const auto real = reinterpret_cast<FcntlFunction>(dlsym(RTLD_NEXT, "fcntl"));
    return real;
}

// A descriptor of the process that holds a write lease on `path`'s file, or -1.
int leasedDescriptorOf(const char* path)
{
    struct stat file {};
    if (::stat(path, &file) != 0)
        return -1;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    int found = -1;
    while (const struct dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        if (entry->d_name[0] != '.' && ::fstat(fd, &info) == 0 && info.st_dev == file.st_dev &&
            info.st_ino == file.st_ino && realFcntl()(fd, F_GETLEASE) == F_WRLCK) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

void startWriter(const char* target)
{
    const int leasedFd = leasedDescriptorOf(target);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(target, O_WRONLY | O_APPEND | O_CLOEXEC);
        const bool wrote = fd >= 0 && ::write(fd, writerText, sizeof writerText - 1) == sizeof writerText - 1;
        // Straight to the kernel: a sanitizer's exit hook would judge the parent's threads, which
        // the fork copied but did not start, as leaked.
        ::syscall(SYS_exit_group, wrote ? 0 : 1);
    }
    if (child < 0)
        return;
    if (leasedFd < 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    // The child's open() breaks the lease and then waits for it; ten seconds at most.
    for (int i = 0; i < 10000 && realFcntl()(leasedFd, F_GETLEASE) == F_WRLCK; ++i)
        ::usleep(1000);
}

// What happens at the moment, once per process.
void atTheMoment(const char* from, const char* to)
{
    if (!fromStagedName(from) || momentPassed.exchange(true))
        return;
    if (isSet("TANDRO_TEST_KILL_BEFORE_RENAME"))
        std::raise(SIGKILL);
    if (isSet("TANDRO_TEST_WRITER_BEFORE_RENAME"))
        startWriter(to);
}

int forwardFcntl(int fd, int cmd, va_list args)
{
    void* arg = va_arg(args, void*);
    if (cmd == F_SETLEASE && reinterpret_cast<intptr_t>(arg) != F_UNLCK && isSet("TANDRO_TEST_NO_LEASE")) {
        errno = EINVAL;
        return -1;
    }
    return realFcntl()(fd, cmd, arg);
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    atTheMoment(from, to);
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    atTheMoment(from, to);
    if ((flags & RENAME_EXCHANGE) != 0 && isSet("TANDRO_TEST_NO_EXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(dlsym(RTLD_NEXT, "renameat2"));
    return real(fromDir, from, toDir, to, flags);
}

int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    const int result = forwardFcntl(fd, cmd, args);
    va_end(args);
    return result;
}

int fcntl64(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    const int result = forwardFcntl(fd, cmd, args);
    va_end(args);
    return result;
}

} // extern "C"
