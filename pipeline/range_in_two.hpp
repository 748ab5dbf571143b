// A RangeRunner that puts the first part of a cut range on a helper thread, when one can be
// had; otherwise the whole range runs on the calling thread.
#pragma once

#include "analysis/range_runner.hpp"

namespace tandro {

class TwoThreadRanges final : public RangeRunner {
public:
    void run(int64_t cut, int64_t count, const std::function<void(int64_t, int64_t)>& work) const override;
};

} // namespace tandro
