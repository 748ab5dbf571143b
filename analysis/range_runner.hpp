// How a stage's index range is worked through: here in one go, or cut in two by a runner the
// caller owns (the pipeline's may put one part on a thread). Analysis code itself never starts
// a thread. Each index's result must depend only on the index, so a cut changes nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace tandro {

class RangeRunner {
public:
    virtual ~RangeRunner() = default;
    // Runs work(begin, end) over [0, count), each index once, possibly as [0, cut) and
    // [cut, count) at the same time; returns when all of it is done.
    virtual void run(int64_t cut, int64_t count, const std::function<void(int64_t, int64_t)>& work) const = 0;
};

// work over [0, count): through `runner` when there is one, otherwise here in one call.
template <typename Work>
void runRange(const RangeRunner* runner, int64_t cut, int64_t count, const Work& work)
{
    if (runner != nullptr)
        runner->run(cut, count, work);
    else
        work(int64_t(0), count);
}

} // namespace tandro
