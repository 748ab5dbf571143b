// Names of pitch classes and modes as the program shows them ("C#", "MIN").
#pragma once

#include <cstdint>

namespace tandro {

// "C", "C#", ... "B" for any integer, taken modulo 12 (so -1 names "B").
const char* keyName(int32_t keyRoot);

// "MIN" for mode 1, "MAJ" otherwise.
const char* modeName(int32_t keyMode);

} // namespace tandro
