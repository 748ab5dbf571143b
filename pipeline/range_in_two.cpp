/*
 * Splits a range at the cut between a helper and the calling thread, which returns once both parts
 * are done.
 */
#include "pipeline/range_in_two.hpp"

#include <system_error>
#include <thread>

namespace tandro {

void TwoThreadRanges::run(int64_t cut, int64_t count, const std::function<void(int64_t, int64_t)>& work) const
{
    if (cut > 0 && cut < count) {
        std::thread helper;
        try {
            helper = std::thread([&work, cut] { work(int64_t(0), cut); });
        } catch (const std::system_error&) {
            work(int64_t(0), count);
            return;
        }
        work(cut, count);
        // The helper uses `work` by reference, so it must end first.
        helper.join();
        return;
    }
    work(int64_t(0), count);
}

} // namespace tandro
