// Counts calls of the global operator new, so a test can show that a path allocates nothing.
#pragma once

namespace tandro_test {

long allocationCount();

} // namespace tandro_test
