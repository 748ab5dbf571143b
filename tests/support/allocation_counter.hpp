// Counts calls of the global operator new, so a test can show that a path allocates nothing.
#pragma once

namespace tandro_test {

long allocationCount();

// Calls of malloc and its kin from any code, C libraries too, in a sanitizer build; -1 where the
// build cannot count them.
long mallocCount();

// The same, counted on the calling thread only: what an audio callback allocates while other
// threads of the same program go about their work.
long threadAllocationCount();
long threadMallocCount();

} // namespace tandro_test
