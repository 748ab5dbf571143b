// A process ended by SIGINT, SIGTERM or SIGHUP removes its staged files in its handler and still
// ends with that signal; what it had already placed stays. Each case runs in a child process,
// since a handler that has run marks the whole process as ending.
#include "files/staged_file.hpp"
#include "files/staged_registry.hpp"

#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tandro;
using tandro_test::TempDir;

extern "C" void removeAndStop(int signal)
{
    // As the command-line tool's handler does.
    removeStagedFilesNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::set<std::string> names(const std::string& folder)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

// Stages `open` files (the first `placed` of them placed), then raises `signal`.
[[noreturn]] void child(const std::string& folder, int open, int placed, int signal)
{
    struct sigaction action {};
    action.sa_handler = removeAndStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    StagedFile files[3];
    for (int i = 0; i < open; ++i) {
        if (files[i].open(folder + "/out" + std::to_string(i)) != FileError::none ||
            files[i].write("data", 4) != FileError::none)
            ::_exit(3);
        if (i < placed && files[i].commit() != FileError::none)
            ::_exit(4);
    }
    std::raise(signal);
    ::_exit(5); // only when the signal did not end the process
}

TEST(StagedSignal, HandlerRemovesStagedFilesAndTheSignalEndsTheProcess)
{
    const struct {
        int signal;
        int open;
        int placed;
    } cases[] = {{SIGINT, 1, 0}, {SIGTERM, 3, 0}, {SIGHUP, 3, 1}, {SIGTERM, 2, 2}};
    for (const auto& c : cases) {
        TempDir dir;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            child(dir.path(), c.open, c.placed, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::set<std::string> expected;
        for (int i = 0; i < c.placed; ++i)
            expected.insert("out" + std::to_string(i));
        EXPECT_EQ(names(dir.path()), expected) << "signal " << c.signal << ", " << c.open << " open";
    }
}

TEST(StagedSignal, SectionHoldsTheSignalsOffUntilItEnds)
{
    TempDir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct sigaction action {};
        action.sa_handler = removeAndStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        StagedFile file;
        if (file.open(dir.file("out")) != FileError::none || file.finishWriting() != FileError::none)
            ::_exit(3);
        {
            StagingSection section;
            std::raise(SIGTERM); // pending until the section ends
            if (file.place(CommitMode::keepExisting) != FileError::none)
                ::_exit(4);
        }
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"out"})) << "placed before the signal was taken";
}

} // namespace
