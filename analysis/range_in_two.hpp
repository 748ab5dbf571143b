// Work over an index range cut in two, the first part on a helper thread when asked and one
// can be had. Each index's result must depend only on the index, so the cut changes nothing.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>

namespace tandro {

// Runs work(begin, end) on [0, cut) and [cut, count): the first on a helper thread when
// `twoThreads` is set, the second on this one; otherwise work(0, count) here.
template <typename Work>
void runRangeInTwo(bool twoThreads, int64_t cut, int64_t count, const Work& work)
{
    if (twoThreads && cut > 0 && cut < count) {
        std::thread helper;
        try {
            helper = std::thread([&work, cut] { work(int64_t(0), cut); });
        } catch (const std::system_error&) {
            work(int64_t(0), count);
            return;
        }
        work(cut, count);
        helper.join();
        return;
    }
    work(int64_t(0), count);
}

} // namespace tandro
