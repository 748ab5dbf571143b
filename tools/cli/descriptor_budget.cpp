#include "cli/descriptor_budget.hpp"

#include <fcntl.h>
#include <sys/resource.h>

namespace tandro::cli {

namespace {

// A limit this far above what the jobs need is not worth counting the open descriptors for.
constexpr rlim_t countBelowHeadroom = 4096;

} // namespace

unsigned descriptorRoom(unsigned wanted, unsigned reserved)
{
    const rlim_t needed = static_cast<rlim_t>(wanted) * descriptorsPerJob + spareDescriptors + reserved;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= needed + countBelowHeadroom)
        return wanted;
    // A new descriptor takes the lowest free number, and fails once that reaches the limit: what
    // counts is how many numbers below it are free.
    rlim_t freeNumbers = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) == -1)
            ++freeNumbers;
    const rlim_t taken = spareDescriptors + reserved;
    const rlim_t room = freeNumbers > taken ? (freeNumbers - taken) / descriptorsPerJob : 0;
    return room < wanted ? static_cast<unsigned>(room) : wanted;
}

unsigned jobsWithinDescriptorLimit(unsigned wanted)
{
    if (wanted <= 1)
        return 1;
    const unsigned room = descriptorRoom(wanted, 0);
    return room < 1 ? 1 : room;
}

} // namespace tandro::cli
