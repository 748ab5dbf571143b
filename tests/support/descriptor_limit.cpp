/*
 * Lowers the soft descriptor limit to the lowest free number, and restores the saved limit only if
 * that worked.
 */
#include "descriptor_limit.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tandro_test {

NoDescriptorLeft::NoDescriptorLeft()
{
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0)
        return;
    // open() returns the lowest free number, so a probe finds it.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0)
        return;
    ::close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

NoDescriptorLeft::~NoDescriptorLeft()
{
    if (active_)
        ::setrlimit(RLIMIT_NOFILE, &saved_);
}

} // namespace tandro_test
