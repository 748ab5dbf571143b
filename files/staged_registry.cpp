#include "files/staged_registry.hpp"

#include <atomic>
#include <climits>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tandro {

namespace {

// A render stages three files at most (two clips and the mix) plus two scratch files.
constexpr int slotCount = 16;

enum SlotState : int {
    slotFree,
    slotFilling, // the path is being copied in
    slotLive,    // the file may exist and is removed by a handler
    slotTaken,   // a handler has claimed it; it is never reused
};

struct Slot {
    std::atomic<int> state{slotFree};
    char path[PATH_MAX];
};

Slot slots[slotCount];
std::atomic<int> sectionsOpen{0};
std::atomic<bool> ending{false};

// How long a handler waits for a step under way on another thread: a rename or an unlink
// takes microseconds, but a hung network file system must not keep the process alive.
constexpr int sectionWaitMs = 2000;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

sigset_t cleanupSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : stagedCleanupSignals)
        sigaddset(&set, s);
    return set;
}

} // namespace

StagingSection::StagingSection()
{
    const sigset_t set = cleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    sectionsOpen.fetch_add(1);
}

StagingSection::~StagingSection()
{
    sectionsOpen.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool StagingSection::interrupted() const
{
    // Sequentially consistent with the handler's store and its read of sectionsOpen: either the
    // handler waits for this section, or this section sees that the handler has started.
    return ending.load();
}

int registerStagedPath(const char* path)
{
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < slotCount; ++i) {
        int expected = slotFree;
        if (!slots[i].state.compare_exchange_strong(expected, slotFilling))
            continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].state.store(slotLive);
        return i;
    }
    return -1;
}

void forgetStagedPath(int slot)
{
    if (slot < 0 || slot >= slotCount)
        return;
    int expected = slotLive;
    slots[slot].state.compare_exchange_strong(expected, slotFree);
}

void removeStagedFilesNow()
{
    ending.store(true);
    for (int waited = 0; waited < sectionWaitMs && sectionsOpen.load() > 0; ++waited)
        ::poll(nullptr, 0, 1);
    for (Slot& slot : slots) {
        int expected = slotLive;
        if (slot.state.compare_exchange_strong(expected, slotTaken))
            ::unlink(slot.path);
    }
}

} // namespace tandro
