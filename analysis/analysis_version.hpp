// The analysis's own version: stored results (the command line's cache) are only reused by the
// same version. Raise it with every change that alters any result the analysis gives.
#pragma once

#include <cstdint>

namespace tandro {

constexpr int32_t analysisVersion = 3;

} // namespace tandro
