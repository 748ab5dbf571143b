#include "cli/descriptor_budget.hpp"

#include <fcntl.h>
#include <sys/resource.h>

namespace tandro::cli {

namespace {

// A limit this far above what the jobs need is not worth counting the open descriptors for.
constexpr rlim_t countBelowHeadroom = 4096;

} // namespace

unsigned jobsWithinDescriptorLimit(unsigned wanted)
{
    const rlim_t needed = static_cast<rlim_t>(wanted) * descriptorsPerJob + spareDescriptors;
    rlimit limit{};
    if (wanted <= 1 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= needed + countBelowHeadroom)
        return wanted < 1 ? 1 : wanted;
    // A new descriptor takes the lowest free number, and fails once that reaches the limit: what
    // counts is how many numbers below it are free.
    rlim_t freeNumbers = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) == -1)
            ++freeNumbers;
    const rlim_t room = freeNumbers > spareDescriptors ? (freeNumbers - spareDescriptors) / descriptorsPerJob : 0;
    if (room < 1)
        return 1;
    return room < wanted ? static_cast<unsigned>(room) : wanted;
}

} // namespace tandro::cli
